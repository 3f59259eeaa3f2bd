// Which options can be ordered together: the series rules, the rules that
// depend on the ticks of groups 2, 3 and 7, and the tick correction, in the
// order the questionnaire applies them.
#pragma once

#include <string>

#include "app/order_code.h"

namespace fr {

// What the rules read and change. Groups are numbered 1 to 20, options from 0.
class TRuleHost {
 public:
  virtual ~TRuleHost() = default;
  virtual int Series() const = 0;
  virtual int OptionCount(int group) const = 0;
  virtual int Checked(int group) const = 0;  // -1 when the list has no tick
  virtual bool OptionEnabled(int group, int option) const = 0;
  virtual void SetOptionEnabled(int group, int option, bool on) = 0;
  virtual void SetChecked(int group, int option) = 0;
  virtual void SetRowVisible(int group, bool on) = 0;
  // The full tick correction: MoveTicksToEnabled, then whatever keeps the rows in order.
  virtual void CorrectChecks() = 0;
  virtual void BuildOrderCode() = 0;
};

// The series rules, run after every series change.
void ApplySeriesRules(TRuleHost& host);
// The dependent rules after a click in the list of `group`; other groups run none.
void ApplyDependentRules(TRuleHost& host, int group);
// Moves every tick that sits on a disabled option to the first enabled option.
void MoveTicksToEnabled(TRuleHost& host);

// Whether the series rules show the row of `group` under `series`.
bool RowShown(int series, int group);

// Why the rules disable option `option` of `group` under `series` with these
// ticks (slot i = group i + 1): "недоступно для серии ВВН-ЗАРН-35" when no
// choice in the other groups would allow it, else the ticks that stand in its
// way, "недоступно при номинальном токе 2000 А". Empty when it is allowed.
std::string DisabledReason(int series, const TChoices& ticks, int group, int option);

}  // namespace fr
