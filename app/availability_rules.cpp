/*
 * Decides, per series and per current ticks, which options of the questionnaire's groups may be
 * ticked and which rows are shown, as small rule functions that call Enable and SetRowVisible on a
 * TRuleHost. ApplySeriesRules and ApplyDependentRules run these rules on the live host,
 * interleaved with CorrectChecks so that each later rule reads ticks already moved off disabled
 * options. Allowed replays the same rules on a TScratchHost holding hypothetical ticks.
 * DisabledReason uses it to probe which tick changes would free an option, without touching the
 * real questionnaire.
 */
#include "app/availability_rules.h"

#include <array>
#include <vector>

#include "app/catalogue.h"

namespace fr {
namespace {

// Linear membership test; an empty set yields false.
bool In(int v, std::initializer_list<int> set) {
  for (int x : set)
    if (v == x) return true;
  return false;
}

// Options at or past the group's count are skipped, so a rule naming option 6 does nothing in a
// group with fewer options.
void Enable(TRuleHost& h, int group, int option, bool on) {
  if (option < h.OptionCount(group)) h.SetOptionEnabled(group, option, on);
}

// Depends on the series alone. For example, with s == 2 only option 1 of group 1 and options 2 to
// 4 of group 2 stay enabled.
void SeriesGroups1And2(TRuleHost& h, int s) {
  Enable(h, 1, 0, s == 0);
  Enable(h, 1, 1, s == 1 || s == 2);
  Enable(h, 2, 0, s == 0);
  Enable(h, 2, 1, s == 0 || s == 1);
  for (int k : {2, 3, 4}) Enable(h, 2, k, s == 0 || s == 1 || s == 2);
  for (int k : {5, 6}) Enable(h, 2, k, s == 0);
}

void SeriesAc120(TRuleHost& h, int s) {
  for (int g : {9, 10, 12, 13}) Enable(h, g, 3, s == 0 || s == 1);
  Enable(h, 14, 4, s == 0 || s == 1);
}

// Groups not listed here are never touched, so their rows keep whatever visibility the host
// already gives them.
void RowVisibility(TRuleHost& h, int s) {
  for (int g : {5, 6, 7, 8, 11, 15, 16, 17, 18}) {
    const bool shown = (g == 16 || g == 18) ? s == 0 : (s == 0 || s == 1);
    h.SetRowVisible(g, shown);
  }
}

// g2 is -1 when group 2 has no tick. Then only option 2 can be enabled: In fails for -1, g2 <= 5
// holds and g2 >= 1 does not.
void RuleB3(TRuleHost& h, int s) {
  const int g2 = h.Checked(2);
  Enable(h, 3, 0, s == 0 && In(g2, {0, 1, 2}));
  Enable(h, 3, 1, In(s, {0, 1}) && In(g2, {0, 1, 2}));
  Enable(h, 3, 2, In(s, {0, 1, 2}) && g2 <= 5);
  Enable(h, 3, 3, s == 0 && g2 >= 1);
}

void RuleB7a(TRuleHost& h, int s) {
  const int g2 = h.Checked(2);
  Enable(h, 7, 0, s == 0 && g2 == 1);
  Enable(h, 7, 1, s == 0 && In(g2, {0, 1, 2}));
}

// Reads the ticks of groups 2 and 3. ApplySeriesRules therefore runs it a second time once those
// ticks have been corrected.
void RuleB7b(TRuleHost& h, int s) {
  const int g2 = h.Checked(2), g3 = h.Checked(3);
  Enable(h, 7, 2, (s == 0 && g2 >= 3) || (s == 1 && In(g2, {1, 2})));
  Enable(h, 7, 3, s == 1 && In(g2, {1, 2, 3, 4}) && In(g3, {1, 2}));
}

// Reads group 7's tick, so each caller runs it only after a CorrectChecks that follows the group 7
// rules.
void RuleB8(TRuleHost& h, int s) {
  const int g2 = h.Checked(2), g7 = h.Checked(7);
  Enable(h, 8, 0, s == 0 && In(g2, {0, 1, 2}));
  Enable(h, 8, 1, s == 0 && g2 >= 3);
  Enable(h, 8, 2, s == 1 && g7 == 2);
  Enable(h, 8, 3, s == 1 && g7 == 3);
}

// The rules' verdict for hypothetical ticks: every option starts enabled and
// only the rules change it; no tick moves.
class TScratchHost : public TRuleHost {
 public:
  // Every option starts enabled and every row shown. The option counts are taken from the
  // catalogue, so OptionCount and Enable's bound match the real groups.
  TScratchHost(int series, const TChoices& ticks) : series_(series), ticks_(ticks) {
    for (int g = 1; g <= GroupCount; ++g) enabled_[g - 1].assign(OptionGroups()[g - 1].Options.size(), true);
    shown_.fill(true);
  }
  int Series() const override { return series_; }
  int OptionCount(int group) const override { return static_cast<int>(enabled_[group - 1].size()); }
  // Returns the given tick unchanged, -1 included, because SetChecked and CorrectChecks do nothing
  // here.
  int Checked(int group) const override { return ticks_[group - 1]; }
  bool OptionEnabled(int group, int option) const override { return enabled_[group - 1][option]; }
  void SetOptionEnabled(int group, int option, bool on) override { enabled_[group - 1][option] = on; }
  void SetChecked(int, int) override {}
  void SetRowVisible(int group, bool on) override { shown_[group - 1] = on; }
  bool RowVisible(int group) const { return shown_[group - 1]; }
  void CorrectChecks() override {}
  void BuildOrderCode() override {}

 private:
  int series_;
  TChoices ticks_;
  std::array<std::vector<bool>, GroupCount> enabled_;
  std::array<bool, GroupCount> shown_;
};

// Runs the enabling rules in ApplySeriesRules's order and reads one flag. A second RuleB7b pass is
// not needed because the ticks never move.
bool Allowed(int s, const TChoices& ticks, int group, int option) {
  TScratchHost h(s, ticks);
  SeriesGroups1And2(h, s);
  RuleB3(h, s);
  RuleB7a(h, s);
  RuleB7b(h, s);
  SeriesAc120(h, s);
  RuleB8(h, s);
  return h.OptionEnabled(group, option);
}

// The groups whose ticks the dependent rules read, and how a reason names them
// ("при номинальном токе 2000 А").
struct TDependency {
  int group;
  const char* phrase;
};
// The order of this table sets both the order of phrases in a reason and the order in which
// AllowedWithSomeTicks tries combinations.
constexpr TDependency kDependencies[] = {
    {2, "номинальном токе"},
    {3, "номинальном токе отключения"},
    {7, "межфазном расстоянии"},
};

int OptionCountOf(int group) { return static_cast<int>(OptionGroups()[group - 1].Options.size()); }

// A tick outside the group's options, such as -1, is printed as "?".
std::string TickPhrase(const TDependency& d, const TChoices& ticks) {
  const int k = ticks[d.group - 1];
  const auto& options = OptionGroups()[d.group - 1].Options;
  std::string text = k >= 0 && k < static_cast<int>(options.size()) ? std::string(options[k]) : "?";
  return std::string(d.phrase) + " " + text;
}

// Some choice of the dependencies' ticks under which the option is allowed.
bool AllowedWithSomeTicks(int s, TChoices ticks, int group, int option, std::size_t from, TChoices& found) {
  // Depth-first search over every combination of the dependency groups' ticks. The first allowing
  // combination in table order, with lower options first, goes into found. The worst case costs
  // one Allowed call per combination.
  if (from == std::size(kDependencies)) {
    if (!Allowed(s, ticks, group, option)) return false;
    found = ticks;
    return true;
  }
  const int d = kDependencies[from].group;
  // The option's own group keeps its given tick and is not varied.
  if (d == group) return AllowedWithSomeTicks(s, ticks, group, option, from + 1, found);
  for (int k = 0; k < OptionCountOf(d); ++k) {
    ticks[d - 1] = static_cast<std::int8_t>(k);
    if (AllowedWithSomeTicks(s, ticks, group, option, from + 1, found)) return true;
  }
  return false;
}

}  // namespace

bool RowShown(int s, int group) {
  if (group < 1 || group > GroupCount) return false;
  // RowVisibility reads no ticks, so an empty tick set is enough.
  TScratchHost h(s, TChoices{});
  RowVisibility(h, s);
  return h.RowVisible(group);
}

std::string DisabledReason(int s, const TChoices& ticks, int group, int option) {
  // An out-of-range group or option yields an empty string, the same as an allowed option.
  if (group < 1 || group > GroupCount || option < 0 || option >= OptionCountOf(group)) return {};
  if (Allowed(s, ticks, group, option)) return {};
  // The ticks that, changed alone, would let the option be ticked.
  std::string blockers;
  // First pass: vary one dependency at a time and keep the others as given. TickPhrase names the
  // current tick that stands in the way, not the one that would help.
  for (const TDependency& d : kDependencies) {
    if (d.group == group) continue;
    TChoices other = ticks;
    for (int k = 0; k < OptionCountOf(d.group); ++k) {
      other[d.group - 1] = static_cast<std::int8_t>(k);
      if (Allowed(s, other, group, option)) {
        blockers += (blockers.empty() ? "" : " и ") + TickPhrase(d, ticks);
        break;
      }
    }
  }
  // Second pass: a full search. Each dependency whose tick differs in the found combination is
  // named, joined by the same separator.
  if (blockers.empty()) {
    // No single change helps: either the series rules it out, or only several
    // ticks changed together would.
    TChoices found{};
    if (!AllowedWithSomeTicks(s, ticks, group, option, 0, found))
      return "недоступно для серии " + std::string(SeriesShortNames[s >= 0 && s < SeriesCount ? s : 0]);
    for (const TDependency& d : kDependencies)
      if (d.group != group && found[d.group - 1] != ticks[d.group - 1])
        blockers += (blockers.empty() ? "" : " и ") + TickPhrase(d, ticks);
  }
  return "недоступно при " + blockers;
}

void ApplySeriesRules(TRuleHost& h) {
  const int s = h.Series();
  SeriesGroups1And2(h, s);
  RuleB3(h, s);
  RuleB7a(h, s);
  RuleB7b(h, s);
  SeriesAc120(h, s);
  RowVisibility(h, s);
  // Moves the ticks of groups 2 and 3 off options the rules above disabled, before RuleB7b reads
  // them again.
  h.CorrectChecks();
  RuleB7b(h, s);  // again, now with the corrected ticks of groups 2 and 3
  h.CorrectChecks();
  // Group 7's tick was settled by the preceding CorrectChecks, so RuleB8 sees its final value.
  RuleB8(h, s);
  h.CorrectChecks();
  // The strings follow the series even when no tick had to move.
  h.BuildOrderCode();
}

void ApplyDependentRules(TRuleHost& h, int group) {
  // Only groups 2, 3 and 7 feed later rules, so a click anywhere else changes nothing.
  if (group != 2 && group != 3 && group != 7) return;
  const int s = h.Series();
  RuleB3(h, s);
  RuleB7a(h, s);
  RuleB7b(h, s);
  h.CorrectChecks();
  RuleB8(h, s);
  h.CorrectChecks();
}

// Groups without options are skipped. A group whose options are all disabled keeps its tick.
void MoveTicksToEnabled(TRuleHost& h) {
  for (int g = 1; g <= GroupCount; ++g) {
    const int n = h.OptionCount(g);
    if (n == 0) continue;
    int checked = h.Checked(g);
    if (checked < 0) {
      // A list without a tick first gets option 0. Checked is read back because the host decides
      // whether the tick took.
      h.SetChecked(g, 0);
      checked = h.Checked(g);
    }
    if (checked >= 0 && h.OptionEnabled(g, checked)) continue;
    for (int k = 0; k < n; ++k) {
      if (h.OptionEnabled(g, k)) {
        h.SetChecked(g, k);
        break;
      }
    }
  }
}

}  // namespace fr
