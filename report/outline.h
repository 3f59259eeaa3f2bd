// The outline tree of prepared pages, kept as "item" elements under one root.
#pragma once

#include <string>

namespace fr {

class TfrxXMLItem;

struct TfrxOutlineEntry {
  std::string Text;
  int Page = 0;  // 0-based
  int Top = 0;
};

class TfrxOutline {
 public:
  // The root element is owned by the document; it may be replaced on loading.
  void SetRoot(TfrxXMLItem* root);
  TfrxXMLItem* Root() const { return FRoot; }
  TfrxXMLItem* CurItem() const { return FCurItem; }

  // A child of the current item that becomes current.
  void AddItem(const std::string& text, int page, int top);
  void EnterItem(int index);
  void LevelUp();
  void LevelRoot();
  int Count() const;  // children of the current item
  TfrxOutlineEntry ItemAt(int index) const;
  TfrxXMLItem* LastItem() const;
  // The sibling after `from` and its descendants move to the next page, by
  // the distance between its top and NewTop.
  void MoveItems(int from, int newTop);
  // Items of the whole tree in document order.
  int TotalCount() const;
  void DeleteFrom(int totalIndex);

 private:
  TfrxXMLItem* FRoot = nullptr;
  TfrxXMLItem* FCurItem = nullptr;
};

}  // namespace fr
