/*
 * Holds each item's text and its record (state, enabled flag, data), with index-checked access
 * that throws EListError. Radio lists keep a single tick: checking an item clears every other
 * checked one, and unchecking the tick is refused. Repaint callbacks fire on visible changes.
 * OnStateChange fires except while stored items are being read, and OnClickCheck fires after each
 * user action.
 */
#include "app/check_list_model.h"

#include <utility>

namespace fr {

void TCheckListModel::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TCheckListModel::Text(int index) const {
  CheckIndex(index);
  return items_[index].text;
}

void TCheckListModel::SetText(int index, std::string text) {
  CheckIndex(index);
  items_[index].text = std::move(text);
  if (OnRepaintItem) OnRepaintItem(index);
}

int TCheckListModel::Add(std::string text) {
  items_.push_back({std::move(text), {}});
  return Count() - 1;
}

void TCheckListModel::Insert(int index, std::string text) {
  // Count itself is accepted, which appends.
  if (index != Count()) CheckIndex(index);
  items_.insert(items_.begin() + index, Item{std::move(text), {}});
}

void TCheckListModel::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

void TCheckListModel::Clear() { items_.clear(); }

void TCheckListModel::Exchange(int a, int b) {
  CheckIndex(a);
  CheckIndex(b);
  std::swap(items_[a], items_[b]);
}

// Both indexes must name existing items, so Move cannot append.
void TCheckListModel::Move(int from, int to) {
  CheckIndex(from);
  CheckIndex(to);
  if (from == to) return;
  Item moved = std::move(items_[from]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(moved));
}

void TCheckListModel::SetCheckKind(TCheckKind kind) {
  if (kind_ == kind) return;
  kind_ = kind;
  ApplyRadioConsistency();
}

int TCheckListModel::CheckedIndex() const {
  // Only radio lists report a tick; other kinds return -1.
  if (kind_ != ckRadioButtons) return -1;
  for (int i = 0; i < Count(); ++i)
    if (items_[i].record.State == cbChecked) return i;
  return -1;
}

void TCheckListModel::SetCheckedIndex(int index) {
  if (kind_ != ckRadioButtons || items_.empty()) return;
  // A negative index ticks the first item.
  SetItemState(index < 0 ? 0 : index, cbChecked);
}

TCheckBoxState TCheckListModel::ItemState(int index) const {
  CheckIndex(index);
  TCheckBoxState s = items_[index].record.State;
  // In a radio list a grayed state reads as unchecked.
  if (kind_ == ckRadioButtons && s != cbChecked) return cbUnchecked;
  return s;
}

void TCheckListModel::SetItemState(int index, TCheckBoxState state) {
  CheckIndex(index);
  // forcing_ skips this early return, so ApplyRadioConsistency still clears the other ticks when
  // the kept one is already checked.
  if (items_[index].record.State == state && !forcing_) return;
  // A radio list never loses its tick by unchecking it.
  if (kind_ == ckRadioButtons && state == cbUnchecked && index == CheckedIndex()) return;
  items_[index].record.State = state;
  if (kind_ == ckRadioButtons && state == cbChecked) {
    // Clears every other checked item, repainting each one.
    for (int i = Count() - 1; i >= 0; --i) {
      if (i != index && items_[i].record.State == cbChecked) {
        items_[i].record.State = cbUnchecked;
        if (OnRepaintCheck) OnRepaintCheck(i);
      }
    }
  }
  Changed(index);
}

void TCheckListModel::Changed(int index) {
  if (OnRepaintCheck) OnRepaintCheck(index);
  // While reading, only repaints happen; OnStateChange stays silent.
  if (!reading_ && OnStateChange) OnStateChange(index);
}

bool TCheckListModel::ItemEnabled(int index) const {
  CheckIndex(index);
  return items_[index].record.Enabled;
}

void TCheckListModel::SetItemEnabled(int index, bool on) {
  CheckIndex(index);
  if (items_[index].record.Enabled == on) return;
  items_[index].record.Enabled = on;
  if (OnRepaintItem) OnRepaintItem(index);
}

std::intptr_t TCheckListModel::ItemData(int index) const {
  CheckIndex(index);
  return items_[index].record.Data;
}

void TCheckListModel::SetItemData(int index, std::intptr_t data) {
  CheckIndex(index);
  items_[index].record.Data = data;
}

void TCheckListModel::ApplyRadioConsistency() {
  if (kind_ != ckRadioButtons || items_.empty()) return;
  const int checked = CheckedIndex();
  forcing_ = true;
  // forcing_ is reset even when a callback throws, so later calls take the normal path.
  try {
    SetItemState(checked < 0 ? 0 : checked, cbChecked);
  } catch (...) {
    forcing_ = false;
    throw;
  }
  forcing_ = false;
}

void TCheckListModel::ReadStoredItems(int version, const std::vector<TStoredCheckItem>& stored) {
  const bool wasReading = reading_;
  reading_ = true;
  Clear();
  for (const TStoredCheckItem& s : stored) {
    const int i = Add(s.Text);
    TCheckBoxState state = s.State;
    // Version 0 or lower keeps only the Checked flag. A state past cbGrayed becomes unchecked.
    if (version <= 0) state = s.Checked ? cbChecked : cbUnchecked;
    if (state > cbGrayed) state = cbUnchecked;
    // Stored ticks are taken as they are; the consistency step below settles radio lists.
    items_[i].record.State = state;
    items_[i].record.Enabled = s.Enabled;
  }
  // Settles radio lists while reading_ is still set, so no OnStateChange fires. The earlier flag
  // is restored afterwards, which lets nested reads work.
  ApplyRadioConsistency();
  reading_ = wasReading;
}

std::vector<TStoredCheckItem> TCheckListModel::StoredItems() const {
  std::vector<TStoredCheckItem> out;
  out.reserve(items_.size());
  for (const Item& it : items_)
    out.push_back({it.text, it.record.State, it.record.State == cbChecked, it.record.Enabled});
  return out;
}

void TCheckListModel::UserToggle(int index) {
  // Disabled and out-of-range items ignore user toggles.
  if (index < 0 || index >= Count() || !items_[index].record.Enabled) return;
  TCheckBoxState next = cbChecked;
  switch (ItemState(index)) {
    case cbUnchecked:
      // The cycle is unchecked, then grayed (only with allowGrayed_ outside radio lists), then
      // checked, then unchecked. A radio tick refuses to uncheck.
      next = (allowGrayed_ && kind_ != ckRadioButtons) ? cbGrayed : cbChecked;
      break;
    case cbChecked:
      next = cbUnchecked;
      break;
    case cbGrayed:
      next = cbChecked;
      break;
  }
  SetItemState(index, next);
  // OnClickCheck fires even when SetItemState changed nothing.
  if (OnClickCheck) OnClickCheck();
}

void TCheckListModel::UserSetAll(bool checked) {
  // Radio lists are left alone, but OnClickCheck still fires.
  if (kind_ != ckRadioButtons) {
    for (int i = 0; i < Count(); ++i)
      if (items_[i].record.Enabled) SetItemState(i, checked ? cbChecked : cbUnchecked);
  }
  if (OnClickCheck) OnClickCheck();
}

}  // namespace fr
