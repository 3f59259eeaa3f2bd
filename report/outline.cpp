/*
 * Builds and walks the outline tree, kept as XML "item" elements that store text, page and top as
 * string attributes. SetRoot must come first. One cursor, FCurItem, is moved by AddItem,
 * EnterItem, LevelUp and LevelRoot, and Count, ItemAt, LastItem and MoveItems work on its
 * children. TotalCount and DeleteFrom instead use the whole tree in pre-order. Without a root or a
 * cursor, the calls do nothing or return empty results.
 */
#include "report/outline.h"

#include <functional>
#include <string>
#include <vector>

#include "base/xml_document.h"
#include "report/page_numbers.h"

namespace fr {

void TfrxOutline::SetRoot(TfrxXMLItem* root) {
  FRoot = root;
  FCurItem = root;
}

void TfrxOutline::AddItem(const std::string& text, int page, int top) {
  if (!FCurItem) return;
  TfrxXMLItem& item = FCurItem->Add("item");
  item.SetProp("text", text);
  item.SetProp("page", std::to_string(page));
  item.SetProp("top", std::to_string(top));
  // The new item becomes the cursor, so further items nest under it until LevelUp is called.
  FCurItem = &item;
}

void TfrxOutline::EnterItem(int index) {
  if (FCurItem && index >= 0 && index < FCurItem->Count()) FCurItem = &FCurItem->Items(index);
}

void TfrxOutline::LevelUp() {
  if (FCurItem && FCurItem != FRoot && FCurItem->Parent()) FCurItem = FCurItem->Parent();
}

void TfrxOutline::LevelRoot() { FCurItem = FRoot; }

int TfrxOutline::Count() const { return FCurItem ? FCurItem->Count() : 0; }

TfrxOutlineEntry TfrxOutline::ItemAt(int index) const {
  TfrxOutlineEntry e;
  if (!FCurItem || index < 0 || index >= FCurItem->Count()) return e;
  TfrxXMLItem& item = FCurItem->Items(index);
  e.Text = item.Prop("text");
  e.Page = AttrToInt(item.Prop("page"));
  e.Top = AttrToInt(item.Prop("top"));
  return e;
}

TfrxXMLItem* TfrxOutline::LastItem() const {
  if (!FCurItem || FCurItem->Count() == 0) return nullptr;
  return &FCurItem->Items(FCurItem->Count() - 1);
}

void TfrxOutline::MoveItems(int from, int newTop) {
  if (!FCurItem) return;
  int index = from + 1;
  if (index < 0 || index >= FCurItem->Count()) return;
  TfrxXMLItem& first = FCurItem->Items(index);
  // Example: from = 2, item 3 at top 700 and newTop 0 give delta -700. Item 3 moves to top 0 and
  // its child at 750 moves to 50, both one page later.
  int delta = newTop - AttrToInt(first.Prop("top"));
  std::function<void(TfrxXMLItem&)> move = [&](TfrxXMLItem& item) {
    item.SetProp("top", std::to_string(AttrToInt(item.Prop("top")) + delta));
    item.SetProp("page", std::to_string(AttrToInt(item.Prop("page")) + 1));
    for (int i = 0; i < item.Count(); ++i) move(item.Items(i));
  };
  move(first);
}

namespace {

// Pre-order, with each item before its children; the indexes of TotalCount and DeleteFrom follow
// this order.
void collect(TfrxXMLItem& item, std::vector<TfrxXMLItem*>& out) {
  for (int i = 0; i < item.Count(); ++i) {
    out.push_back(&item.Items(i));
    collect(item.Items(i), out);
  }
}

}  // namespace

int TfrxOutline::TotalCount() const {
  if (!FRoot) return 0;
  std::vector<TfrxXMLItem*> all;
  collect(*FRoot, all);
  return static_cast<int>(all.size());
}

void TfrxOutline::DeleteFrom(int totalIndex) {
  if (!FRoot) return;
  std::vector<TfrxXMLItem*> all;
  collect(*FRoot, all);
  // A negative index deletes every item below the root.
  if (totalIndex < 0) totalIndex = 0;
  // Later items come after their ancestors, so deleting from the back never
  // touches an item already freed with its parent.
  for (int i = static_cast<int>(all.size()) - 1; i >= totalIndex; --i) {
    TfrxXMLItem* item = all[static_cast<std::size_t>(i)];
    // If the cursor is this item or lies inside it, the cursor moves to the item's parent so it
    // never refers to a deleted item.
    for (TfrxXMLItem* p = FCurItem; p; p = p->Parent())
      if (p == item) {
        FCurItem = item->Parent();
        break;
      }
    delete item;
  }
}

}  // namespace fr
