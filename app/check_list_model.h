// The items, check states and enabled flags of a check list, and the rules for
// changing them: what the list control adds to a plain list box, kept free of
// any widget so that it can be driven and tested on its own.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fr {

enum TCheckKind : std::uint8_t { ckCheckBoxes = 0, ckRadioButtons = 1, ckCheckMarks = 2 };
enum TCheckBoxState : std::uint8_t { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

// Raised for an item index outside the list.
class EListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

struct TJvCheckListBoxItem {
  std::intptr_t Data = 0;
  TCheckBoxState State = cbUnchecked;
  bool Enabled = true;
};

// One item as the window's stored layout keeps it. Stored forms before
// version 202 carry a checked flag and, from version 1 on, the state after it.
struct TStoredCheckItem {
  std::string Text;
  TCheckBoxState State = cbUnchecked;
  bool Checked = false;  // read only from versions before 202
  bool Enabled = true;
};

class TCheckListModel {
 public:
  static constexpr int CurrentVersion = 202;

  std::function<void(int index)> OnStateChange;  // after item Index's state changed
  std::function<void()> OnClickCheck;            // after every user toggle
  std::function<void(int index)> OnRepaintCheck; // the item's check area needs drawing
  std::function<void(int index)> OnRepaintItem;  // the whole item needs drawing

  // Items
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Text(int index) const;
  void SetText(int index, std::string text);
  int Add(std::string text);
  void Insert(int index, std::string text);
  void Delete(int index);
  void Clear();
  // Exchanging or moving items carries their state and enabled flag along.
  void Exchange(int a, int b);
  void Move(int from, int to);

  TCheckKind CheckKind() const { return kind_; }
  void SetCheckKind(TCheckKind kind);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool on) { allowGrayed_ = on; }

  int CheckedIndex() const;
  void SetCheckedIndex(int index);
  TCheckBoxState ItemState(int index) const;
  void SetItemState(int index, TCheckBoxState state);
  bool ItemChecked(int index) const { return ItemState(index) == cbChecked; }
  void SetItemChecked(int index, bool on) { SetItemState(index, on ? cbChecked : cbUnchecked); }
  bool ItemEnabled(int index) const;
  void SetItemEnabled(int index, bool on);
  std::intptr_t ItemData(int index) const;
  void SetItemData(int index, std::intptr_t data);

  // While the stored form is being read no state-change event is fired.
  bool Reading() const { return reading_; }
  void BeginReading() { reading_ = true; }
  void EndReading() { reading_ = false; }
  // Gives a radio list without a tick its first item ticked.
  void ApplyRadioConsistency();
  // Reads items from a stored form; the list is cleared first.
  void ReadStoredItems(int version, const std::vector<TStoredCheckItem>& items);
  std::vector<TStoredCheckItem> StoredItems() const;

  // User actions: toggling item `index` (mouse on its check area, Space on the
  // current item) and the plus or minus key.
  void UserToggle(int index);
  void UserSetAll(bool checked);

 private:
  struct Item {
    std::string text;
    TJvCheckListBoxItem record;
  };
  void CheckIndex(int index) const;
  void Changed(int index);

  std::vector<Item> items_;
  TCheckKind kind_ = ckCheckBoxes;
  bool allowGrayed_ = false;
  bool forcing_ = false;
  bool reading_ = false;
};

}  // namespace fr
