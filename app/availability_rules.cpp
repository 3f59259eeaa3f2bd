#include "app/availability_rules.h"

#include "app/catalogue.h"

namespace fr {
namespace {

bool In(int v, std::initializer_list<int> set) {
  for (int x : set)
    if (v == x) return true;
  return false;
}

void Enable(TRuleHost& h, int group, int option, bool on) {
  if (option < h.OptionCount(group)) h.SetOptionEnabled(group, option, on);
}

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

void RowVisibility(TRuleHost& h, int s) {
  for (int g : {5, 6, 7, 8, 11, 15, 16, 17, 18}) {
    const bool shown = (g == 16 || g == 18) ? s == 0 : (s == 0 || s == 1);
    h.SetRowVisible(g, shown);
  }
}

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

void RuleB7b(TRuleHost& h, int s) {
  const int g2 = h.Checked(2), g3 = h.Checked(3);
  Enable(h, 7, 2, (s == 0 && g2 >= 3) || (s == 1 && In(g2, {1, 2})));
  Enable(h, 7, 3, s == 1 && In(g2, {1, 2, 3, 4}) && In(g3, {1, 2}));
}

void RuleB8(TRuleHost& h, int s) {
  const int g2 = h.Checked(2), g7 = h.Checked(7);
  Enable(h, 8, 0, s == 0 && In(g2, {0, 1, 2}));
  Enable(h, 8, 1, s == 0 && g2 >= 3);
  Enable(h, 8, 2, s == 1 && g7 == 2);
  Enable(h, 8, 3, s == 1 && g7 == 3);
}

}  // namespace

void ApplySeriesRules(TRuleHost& h) {
  const int s = h.Series();
  SeriesGroups1And2(h, s);
  RuleB3(h, s);
  RuleB7a(h, s);
  RuleB7b(h, s);
  SeriesAc120(h, s);
  RowVisibility(h, s);
  h.CorrectChecks();
  RuleB7b(h, s);  // again, now with the corrected ticks of groups 2 and 3
  h.CorrectChecks();
  RuleB8(h, s);
  h.CorrectChecks();
  // The strings follow the series even when no tick had to move.
  h.BuildOrderCode();
}

void ApplyDependentRules(TRuleHost& h, int group) {
  if (group != 2 && group != 3 && group != 7) return;
  const int s = h.Series();
  RuleB3(h, s);
  RuleB7a(h, s);
  RuleB7b(h, s);
  h.CorrectChecks();
  RuleB8(h, s);
  h.CorrectChecks();
}

void MoveTicksToEnabled(TRuleHost& h) {
  for (int g = 1; g <= GroupCount; ++g) {
    const int n = h.OptionCount(g);
    if (n == 0) continue;
    int checked = h.Checked(g);
    if (checked < 0) {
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
