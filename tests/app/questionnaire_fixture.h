// Twenty radio lists, row flags and the choices, wired as the window wires
// them, so that the rules and the order code can be driven without a window.
#pragma once

#include <array>
#include <string>

#include "app/availability_rules.h"
#include "app/catalogue.h"
#include "app/check_list_model.h"
#include "app/order_code.h"

namespace fr::test {

// The rules see the window only through these overrides. Group numbers 1 to 20 map to lists_[group
// - 1].
class Questionnaire : public TRuleHost {
 public:
  // Each list gets its group's options with only the default ticked. The handler then keeps
  // choices_ equal to the list's tick and recomposes code_ on every change. code_ stays empty
  // until the first change or BuildOrderCode.
  explicit Questionnaire(int series) : series_(series) {
    for (int slot = 0; slot < GroupCount; ++slot) {
      const TOptionGroupInfo& info = OptionGroups()[slot];
      TCheckListModel& list = lists_[slot];
      list.SetCheckKind(ckRadioButtons);
      std::vector<TStoredCheckItem> items;
      for (int k = 0; k < static_cast<int>(info.Options.size()); ++k)
        items.push_back({std::string(info.Options[k]), k == info.DefaultOption ? cbChecked : cbUnchecked, false, true});
      list.ReadStoredItems(TCheckListModel::CurrentVersion, items);
      // The handler captures this, which is why copying is deleted below. A copy's handlers would
      // still update the original.
      list.OnStateChange = [this, slot](int) {
        choices_[slot] = static_cast<std::int8_t>(lists_[slot].CheckedIndex());
        ++stateChanges_;
        BuildOrderCode();
      };
      // The handler is installed after ReadStoredItems, so the initial tick has to be mirrored
      // here by hand.
      choices_[slot] = static_cast<std::int8_t>(list.CheckedIndex());
      visible_[slot] = true;
    }
  }

  Questionnaire(const Questionnaire&) = delete;
  Questionnaire& operator=(const Questionnaire&) = delete;

  void ApplySeries(int series) {
    // series_ must be set before the rules run, because they read it through Series().
    series_ = series;
    ApplySeriesRules(*this);
  }
  // The click handler: tick the clicked option if it is enabled, then the dependent rules.
  void Click(int group, int option) {
    TCheckListModel& list = lists_[group - 1];
    // A click on a disabled option moves no tick, but the dependent rules of that group still run.
    if (list.ItemEnabled(option)) list.SetItemChecked(option, true);
    ApplyDependentRules(*this, group);
  }

  TCheckListModel& List(int group) { return lists_[group - 1]; }
  const TChoices& Choices() const { return choices_; }
  const TOrderCode& Code() const { return code_; }
  int StateChanges() const { return stateChanges_; }
  int Corrections() const { return corrections_; }

  // "1110..." : the tick of each group 1 to 20.
  std::string Ticks() const {
    std::string s;
    // Each group gives one digit, its ticked option's index, for example '2' for the third option.
    for (const auto& l : lists_) s += static_cast<char>('0' + l.CheckedIndex());
    return s;
  }
  // "0110": the enabled flag of each option of one group.
  std::string Enabled(int group) const {
    std::string s;
    const TCheckListModel& l = lists_[group - 1];
    for (int k = 0; k < l.Count(); ++k) s += l.ItemEnabled(k) ? '1' : '0';
    return s;
  }
  std::string Visible() const {
    std::string s;
    // Every row starts visible. Only SetRowVisible hides one.
    for (bool v : visible_) s += v ? '1' : '0';
    return s;
  }

  int Series() const override { return series_; }
  int OptionCount(int group) const override { return lists_[group - 1].Count(); }
  int Checked(int group) const override { return lists_[group - 1].CheckedIndex(); }
  bool OptionEnabled(int group, int option) const override { return lists_[group - 1].ItemEnabled(option); }
  void SetOptionEnabled(int group, int option, bool on) override { lists_[group - 1].SetItemEnabled(option, on); }
  void SetChecked(int group, int option) override { lists_[group - 1].SetItemChecked(option, true); }
  void SetRowVisible(int group, bool on) override { visible_[group - 1] = on; }
  void CorrectChecks() override {
    // Counting each request lets the tests check how many correction passes the rules make. Ticks
    // moved here pass through OnStateChange.
    ++corrections_;
    MoveTicksToEnabled(*this);
  }
  // The code is built from choices_, which the state-change handler keeps equal to the lists'
  // ticks.
  void BuildOrderCode() override { code_ = ComposeOrderCode(series_, choices_); }

 private:
  int series_;
  std::array<TCheckListModel, GroupCount> lists_;
  std::array<bool, GroupCount> visible_{};
  TChoices choices_{};
  TOrderCode code_;
  int stateChanges_ = 0;
  int corrections_ = 0;
};

}  // namespace fr::test
