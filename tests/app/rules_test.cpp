// The availability rules and the tick correction, driven through twenty radio
// lists wired like the window's, without a window.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "tests/app/questionnaire_fixture.h"

namespace fr::test {
namespace {

// A step is "S<n>" (the series rules for series n) or "C<g>:<k>" (a click on option k of group g).
void RunSteps(Questionnaire& q, const std::vector<std::string>& steps) {
  for (const std::string& step : steps) {
    if (step[0] == 'S') {
      q.ApplySeries(std::stoi(step.substr(1)));
    } else {
      const auto colon = step.find(':');
      q.Click(std::stoi(step.substr(1, colon - 1)), std::stoi(step.substr(colon + 1)));
    }
  }
}

struct Scenario {
  const char* name;
  int createdSeries;  // the hidden selector's index while the window is created
  std::vector<std::string> steps;
  const char* ticks;    // groups 1 to 20
  std::map<int, const char*> enabled;  // group -> flags of its options
  const char* visible;  // rows 1 to 20
  const char* code;
  const char* designation;
};

const char* kShown35Indoor = "11111111111111101011";
const char* kShown35Outdoor = "11110000110111000011";
const char* kAllShown = "11111111111111111111";

const Scenario kScenarios[] = {
    {"StartIndoor35", 0, {"S1"}, "11101022000000000000",
     {{1, "01"}, {2, "0111100"}, {3, "0110"}, {7, "0011"}, {8, "0010"}, {9, "1111"}, {14, "11111"}},
     kShown35Indoor, "ВВЗАРН235С021250У3", "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    {"StartWithTrolley", 0, {"S1", "C5:0"}, "11100022000000000000", {}, kShown35Indoor, "ВВЗАРН235С021250У31",
     "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    {"OutdoorAfterStart", 0, {"S1", "S2"}, "12201022000000000000",
     {{1, "01"}, {2, "0011100"}, {3, "0010"}, {7, "0000"}, {8, "0000"}, {9, "1110"}, {10, "1110"}, {12, "1110"},
      {13, "1110"}, {14, "11110"}},
     kShown35Outdoor, "ВВНЗАРН235031600УХЛ1", "ВВН-ЗАРН-35-31,5/1600 УХЛ1"},
    // Enabled again by the tables, but no tick that is still allowed moves back.
    {"BackToIndoor", 0, {"S1", "S2", "S1"}, "12201022000000000000",
     {{2, "0111100"}, {3, "0110"}, {7, "0011"}, {8, "0010"}, {9, "1111"}, {14, "11111"}}, kShown35Indoor,
     "ВВЗАРН235С031600У3", "ВВ-ЗАРН-2-35-С-31,5/1600 У3"},
    {"Indoor2000A", 0, {"S1", "C2:3"}, "13201033000000000000", {{3, "0010"}, {7, "0001"}, {8, "0001"}},
     kShown35Indoor, "ВВЗАРН235Е032000У3", "ВВ-ЗАРН-2-35-Е-31,5/2000 У3"},
    {"Indoor2500A", 0, {"S1", "C2:4"}, "14201033000000000000", {{3, "0010"}, {7, "0001"}, {8, "0001"}},
     kShown35Indoor, "ВВЗАРН235Е032500У3", "ВВ-ЗАРН-2-35-Е-31,5/2500 У3"},
    {"Indoor1600A", 0, {"S1", "C2:2"}, "12101022000000000000", {{3, "0110"}, {7, "0011"}, {8, "0010"}},
     kShown35Indoor, "ВВЗАРН235С021600У3", "ВВ-ЗАРН-2-35-С-25/1600 У3"},
    {"Indoor1600A280mm", 0, {"S1", "C2:2", "C7:3"}, "12101033000000000000", {{7, "0011"}, {8, "0001"}},
     kShown35Indoor, "ВВЗАРН235Е021600У3", "ВВ-ЗАРН-2-35-Е-25/1600 У3"},
    {"Indoor1600A275mmAgain", 0, {"S1", "C2:2", "C7:3", "C7:2"}, "12101022000000000000", {{8, "0010"}},
     kShown35Indoor, "ВВЗАРН235С021600У3", "ВВ-ЗАРН-2-35-С-25/1600 У3"},
    {"DisabledClicksChangeNothing", 0, {"S1", "C2:0", "C1:0", "C7:0", "C3:3", "C8:0"}, "11101022000000000000",
     {{2, "0111100"}, {3, "0110"}, {7, "0011"}, {8, "0010"}}, kShown35Indoor, "ВВЗАРН235С021250У3",
     "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    // Outdoor: groups 7 and 8 have no enabled option; their ticks stay where they were.
    {"OutdoorClicksInSharedGroups", 0, {"S1", "S2", "C2:4", "C3:2"}, "14201022000000000000",
     {{3, "0010"}, {7, "0000"}, {8, "0000"}}, kShown35Outdoor, "ВВНЗАРН235032500УХЛ1",
     "ВВН-ЗАРН-35-31,5/2500 УХЛ1"},
    {"Series0Defaults", 0, {"S0"}, "00001010000000000000",
     {{1, "10"}, {2, "1111111"}, {3, "1110"}, {7, "0100"}, {8, "1000"}, {9, "1111"}, {14, "11111"}}, kAllShown,
     "ВВЗАРН2В10010630У33", "ВВ-ЗАРН-2-В-10-20/630 У3"},
    {"Series0AcControls", 0, {"S0", "C9:1", "C10:1", "C12:1", "C13:1"}, "00001010110110000000", {}, kAllShown,
     "ВВЗАРН2В10010630У32", "ВВ-ЗАРН-2-В-10-20/630 У3"},
    {"Series0NoDigit", 0, {"S0", "C9:2"}, "00001010200000000000", {}, kAllShown, "ВВЗАРН2В10010630У3",
     "ВВ-ЗАРН-2-В-10-20/630 У3"},
    {"Series0MotorAcOnly", 0, {"S0", "C9:1"}, "00001010100000000000", {}, kAllShown, "ВВЗАРН2В10010630У34",
     "ВВ-ЗАРН-2-В-10-20/630 У3"},
    {"Series0UndervoltageDc", 0, {"S0", "C9:2", "C14:1"}, "00001010200001000000", {}, kAllShown,
     "ВВЗАРН2В10010630У35", "ВВ-ЗАРН-2-В-10-20/630 У3"},
    // 2000 А under series 0: only 275 mm and 310/252 fit.
    {"Series0High", 0, {"S0", "C2:3"}, "03201021000000000000", {{3, "0011"}, {7, "0010"}, {8, "0100"}},
     kAllShown, "ВВЗАРН2С10032000У33", "ВВ-ЗАРН-2-С-10-31,5/2000 У3"},
    {"Series0At1250AllowsAll3", 0, {"S0", "C2:1", "C7:0"}, "01001000000000000000",
     {{3, "1111"}, {7, "1100"}, {8, "1000"}}, kAllShown, "ВВЗАРН2А10011250У33", "ВВ-ЗАРН-2-А-10-20/1250 У3"},
};

// Parameters print as their names in failure messages.
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

class RulesTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(RulesTest, TicksFlagsRowsAndStrings) {
  const Scenario& s = GetParam();
  Questionnaire q(s.createdSeries);
  RunSteps(q, s.steps);
  EXPECT_EQ(q.Ticks(), s.ticks);
  for (const auto& [group, flags] : s.enabled) EXPECT_EQ(q.Enabled(group), flags) << "group " << group;
  EXPECT_EQ(q.Visible(), s.visible);
  EXPECT_EQ(q.Code().Code, s.code);
  EXPECT_EQ(q.Code().Designation, s.designation);
  // The choices always follow the lists' ticks, hidden rows included.
  for (int g = 1; g <= GroupCount; ++g) EXPECT_EQ(q.Choices()[g - 1], q.List(g).CheckedIndex()) << "group " << g;
}

// The reason a tooltip gives is empty exactly for the options the rules leave
// enabled, in every row the customer can see.
TEST_P(RulesTest, DisabledReasonsAgreeWithTheRules) {
  const Scenario& s = GetParam();
  Questionnaire q(s.createdSeries);
  RunSteps(q, s.steps);
  for (int g = 1; g <= GroupCount; ++g) {
    if (q.Visible()[g - 1] != '1') continue;
    for (int k = 0; k < q.List(g).Count(); ++k)
      EXPECT_EQ(DisabledReason(q.Series(), q.Choices(), g, k).empty(), q.List(g).ItemEnabled(k))
          << "group " << g << " option " << k << ": " << DisabledReason(q.Series(), q.Choices(), g, k);
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RulesTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DisabledReason, NamesTheSeriesOrTheTicksInTheWay) {
  struct Case {
    int series;
    const char* ticks;  // groups 1 to 20
    int group, option;
    const char* reason;
  };
  const Case cases[] = {
      {1, "11101022000000000000", 1, 0, "недоступно для серии ВВ-ЗАРН-35"},
      {1, "11101022000000000000", 3, 0, "недоступно для серии ВВ-ЗАРН-35"},
      {1, "11101022000000000000", 8, 0, "недоступно для серии ВВ-ЗАРН-35"},
      {1, "11101022000000000000", 8, 3, "недоступно при межфазном расстоянии 275 mm"},
      {1, "13201033000000000000", 3, 1, "недоступно при номинальном токе 2000 А"},
      {1, "13201033000000000000", 7, 2, "недоступно при номинальном токе 2000 А"},
      {2, "12201022000000000000", 9, 3, "недоступно для серии ВВН-ЗАРН-35"},
      {0, "00001010000000000000", 3, 3, "недоступно при номинальном токе 630 А"},
      // Neither tick alone stands in the way of 280 mm: both are named.
      {1, "10001000000000000000", 7, 3, "недоступно при номинальном токе 630 А и номинальном токе отключения 20 kA"},
      // Allowed, or not an option at all: no reason.
      {1, "11101022000000000000", 3, 1, ""},
      {1, "11101022000000000000", 4, 0, ""},
      {1, "11101022000000000000", 2, 7, ""},
      {1, "11101022000000000000", 21, 0, ""},
  };
  for (const Case& c : cases) {
    TChoices ticks{};
    for (int i = 0; i < GroupCount; ++i) ticks[i] = static_cast<std::int8_t>(c.ticks[i] - '0');
    EXPECT_EQ(DisabledReason(c.series, ticks, c.group, c.option), c.reason)
        << "series " << c.series << " group " << c.group << " option " << c.option;
  }
}

TEST(RulesOrder, FirstRulesReadTicksBeforeTheirCorrection) {
  // At start "630 А" is still ticked when B3 and B7 run: B3 leaves "20 kA" off
  // although "1250 А" ends up ticked, and only the second B7b pass enables 275/280 mm.
  Questionnaire q(0);
  q.ApplySeries(1);
  EXPECT_EQ(q.Enabled(3), "0110");
  EXPECT_EQ(q.Enabled(7), "0011");
  EXPECT_EQ(q.Corrections(), 3);
}

TEST(RulesOrder, ClicksOutsideGroups2_3_7RunNoRule) {
  Questionnaire q(0);
  q.ApplySeries(1);
  const int corrections = q.Corrections();
  for (int g : {1, 4, 5, 6, 8, 9, 19, 20}) q.Click(g, 0);
  EXPECT_EQ(q.Corrections(), corrections);
  for (int g : {2, 3, 7}) q.Click(g, q.List(g).CheckedIndex());
  EXPECT_EQ(q.Corrections(), corrections + 6);
}

TEST(RulesOrder, SeriesChangeRecomposesWithoutTickMoves) {
  Questionnaire q(0);
  q.ApplySeries(1);
  q.Click(2, 2);  // 1600 А is allowed under both 35 kV series
  q.Click(3, 2);
  const int changes = q.StateChanges();
  q.ApplySeries(2);
  EXPECT_EQ(q.StateChanges(), changes) << "no tick had to move";
  EXPECT_EQ(q.Code().Code, "ВВНЗАРН235031600УХЛ1");
}

TEST(CorrectChecks, MovesToLowestEnabledOrLeavesTick) {
  Questionnaire q(0);
  TCheckListModel& g7 = q.List(7);
  g7.SetCheckedIndex(3);
  for (int k : {0, 3}) g7.SetItemEnabled(k, false);
  MoveTicksToEnabled(q);
  EXPECT_EQ(g7.CheckedIndex(), 1);
  EXPECT_EQ(q.Choices()[6], 1) << "the move passes through the state-change handler";

  for (int k = 0; k < 4; ++k) g7.SetItemEnabled(k, false);
  MoveTicksToEnabled(q);
  EXPECT_EQ(g7.CheckedIndex(), 1) << "no enabled option: the tick stays";
}

TEST(CorrectChecks, ListWithoutTickGetsFirstOption) {
  Questionnaire q(0);
  TCheckListModel& g5 = q.List(5);
  g5.SetCheckKind(ckCheckBoxes);  // a check-box list reads no checked index
  g5.SetItemChecked(1, false);
  g5.SetCheckKind(ckRadioButtons);
  ASSERT_EQ(g5.CheckedIndex(), 0) << "the consistency step ticks item 0";
  g5.SetItemEnabled(0, false);
  MoveTicksToEnabled(q);
  EXPECT_EQ(g5.CheckedIndex(), 1);
}

}  // namespace
}  // namespace fr::test
