// Check states, ticks and enabled flags of the check list, without a widget.
#include <gtest/gtest.h>

#include <functional>

#include "app/check_list_model.h"

namespace fr {
namespace {

// A list of items "a", "b", ... with the given kind, states ("0102": one digit
// per item) and disabled items ("0010": 1 = disabled); events are logged as
// "S<i>" for a state change of item i and "C" for a click-check.
struct Fixture {
  // The model is used directly, with no widget around it.
  TCheckListModel list;
  // Collects the event markers ("S<i>", "C") in the order they are raised.
  std::string log;

  // Each item gets a text 'a' + i, the numeric state taken from its digit, a false third field,
  // and enabled unless its digit in disabled is '1'. A disabled string shorter than states leaves
  // the remaining items enabled. The handlers are attached after ReadStoredItems, so log records
  // only what the tested action raises.
  Fixture(TCheckKind kind, const std::string& states, const std::string& disabled = "", bool grayed = false) {
    std::vector<TStoredCheckItem> items;
    for (std::size_t i = 0; i < states.size(); ++i)
      items.push_back({std::string(1, static_cast<char>('a' + i)), static_cast<TCheckBoxState>(states[i] - '0'), false,
                       i >= disabled.size() || disabled[i] != '1'});
    list.SetAllowGrayed(grayed);
    list.SetCheckKind(kind);
    list.ReadStoredItems(TCheckListModel::CurrentVersion, items);
    list.OnStateChange = [this](int i) { log += "S" + std::to_string(i); };
    list.OnClickCheck = [this] { log += "C"; };
  }
  // Builds one digit per item from the numeric ItemState, the same encoding the constructor reads.
  std::string States() const {
    std::string s;
    for (int i = 0; i < list.Count(); ++i) s += static_cast<char>('0' + list.ItemState(i));
    return s;
  }
};

// One table-driven case: the starting list, an action on the model, and the states and event log
// expected afterwards.
struct Case {
  const char* name;
  TCheckKind kind;
  const char* states;
  const char* disabled;
  bool allowGrayed;
  std::function<void(TCheckListModel&)> action;
  const char* expectStates;
  const char* expectLog;
};

// In radio mode a ticked item cannot be unchecked, and moving the tick to the already ticked item
// raises no event. An index of -1 ticks item 0. A user toggle adds "C" after any "S" it raises. In
// checkbox modes, the states after toggling come from the cycle traced in the action lambdas.
// UserSetAll raises one "S" per changed enabled item, followed by one "C".
const Case kCases[] = {
    {"RadioMoveTick", ckRadioButtons, "0100", "", false, [](auto& l) { l.SetCheckedIndex(3); }, "0001", "S3"},
    {"RadioSameTickNoEvent", ckRadioButtons, "0100", "", false, [](auto& l) { l.SetCheckedIndex(1); }, "0100", ""},
    {"RadioNegativeTicksFirst", ckRadioButtons, "0010", "", false, [](auto& l) { l.SetCheckedIndex(-1); }, "1000",
     "S0"},
    {"RadioUncheckTickedRefused", ckRadioButtons, "0100", "", false, [](auto& l) { l.SetItemChecked(1, false); },
     "0100", ""},
    {"RadioUncheckOtherNoChange", ckRadioButtons, "0100", "", false, [](auto& l) { l.SetItemChecked(2, false); },
     "0100", ""},
    {"RadioGrayedReadsUnchecked", ckRadioButtons, "0100", "", false,
     [](auto& l) { l.SetItemState(2, cbGrayed); }, "0100", "S2"},
    {"RadioDisableKeepsTick", ckRadioButtons, "0100", "", false, [](auto& l) { l.SetItemEnabled(1, false); },
     "0100", ""},
    {"RadioProgramTickOnDisabled", ckRadioButtons, "0100", "0010", false, [](auto& l) { l.SetCheckedIndex(2); },
     "0010", "S2"},
    {"RadioToggleUnchecked", ckRadioButtons, "0100", "", false, [](auto& l) { l.UserToggle(3); }, "0001", "S3C"},
    {"RadioToggleTickedStillFiresClickCheck", ckRadioButtons, "0100", "", false, [](auto& l) { l.UserToggle(1); },
     "0100", "C"},
    {"RadioToggleDisabledNothing", ckRadioButtons, "0100", "0001", false, [](auto& l) { l.UserToggle(3); }, "0100",
     ""},
    {"RadioToggleOutsideNothing", ckRadioButtons, "0100", "", false,
     [](auto& l) {
       // Both indexes lie outside 0..3. A user toggle there is ignored without an exception,
       // unlike SetCheckedIndex(3) in the index-error test.
       l.UserToggle(-1);
       l.UserToggle(4);
     },
     "0100", ""},
    {"RadioAllowGrayedIgnored", ckRadioButtons, "0100", "", true, [](auto& l) { l.UserToggle(0); }, "1000", "S0C"},
    {"RadioPlusOnlyFires", ckRadioButtons, "0100", "", false, [](auto& l) { l.UserSetAll(true); }, "0100", "C"},
    {"SingleItemKeepsTick", ckRadioButtons, "1", "", false,
     [](auto& l) {
       // With one item, the refused uncheck, the toggle of the ticked item (which raises only "C")
       // and re-ticking the same index leave the log at just "C".
       l.SetItemChecked(0, false);
       l.UserToggle(0);
       l.SetCheckedIndex(0);
     },
     "1", "C"},
    {"BoxesToggleCycle", ckCheckBoxes, "0000", "", false,
     [](auto& l) {
       // Without grayed: item 0 goes 0 to 1. Item 1 goes 0 to 1 and back to 0, giving "1000".
       l.UserToggle(0);
       l.UserToggle(1);
       l.UserToggle(1);
     },
     "1000", "S0CS1CS1C"},
    {"BoxesGrayedCycle", ckCheckBoxes, "0000", "", true,
     [](auto& l) {
       // With grayed allowed, one toggle gives 2, two give 1 and three give 0. That is why items
       // 0, 1 and 2 end as 2, 1 and 0.
       l.UserToggle(0);
       l.UserToggle(1);
       l.UserToggle(1);
       l.UserToggle(2);
       l.UserToggle(2);
       l.UserToggle(2);
     },
     "2100", "S0CS1CS1CS2CS2CS2C"},
    {"MarksGrayed", ckCheckMarks, "0000", "", true, [](auto& l) { l.UserToggle(3); }, "0002", "S3C"},
    {"BoxesPlusSkipsDisabled", ckCheckBoxes, "0000", "0100", false, [](auto& l) { l.UserSetAll(true); }, "1011",
     "S0S2S3C"},
    {"BoxesMinus", ckCheckBoxes, "1120", "", true, [](auto& l) { l.UserSetAll(false); }, "0000", "S0S1S2C"},
    {"BoxesCheckedIndexIgnored", ckCheckBoxes, "0000", "", false, [](auto& l) { l.SetCheckedIndex(2); }, "0000",
     ""},
    {"ExchangeCarriesState", ckRadioButtons, "0100", "0001", false, [](auto& l) { l.Exchange(1, 3); }, "0001", ""},
    {"MoveCarriesState", ckRadioButtons, "0100", "", false, [](auto& l) { l.Move(1, 3); }, "0001", ""},
};

// Parameters print as their names in failure messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Runs every entry of kCases as its own test.
class CheckListModelTest : public ::testing::TestWithParam<Case> {};

TEST_P(CheckListModelTest, StatesAndEvents) {
  const Case& c = GetParam();
  Fixture f(c.kind, c.states, c.disabled, c.allowGrayed);
  c.action(f.list);
  EXPECT_EQ(f.States(), c.expectStates);
  EXPECT_EQ(f.log, c.expectLog);
}

// Test names come from Case::name, so each name must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CheckListModelTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On "abcd" with d disabled, Exchange(1, 3) moves d, still disabled, into slot 1, and b, enabled,
// into slot 3. Move(1, 0) then brings d to the front with its flag.
TEST(CheckListModel, ExchangeAndMoveCarryEnabledFlags) {
  Fixture f(ckRadioButtons, "0100", "0001");
  f.list.Exchange(1, 3);
  EXPECT_FALSE(f.list.ItemEnabled(1));
  EXPECT_TRUE(f.list.ItemEnabled(3));
  EXPECT_EQ(f.list.Text(1), "d");
  f.list.Move(1, 0);
  EXPECT_FALSE(f.list.ItemEnabled(0));
  EXPECT_EQ(f.list.Text(0), "d");
}

// The list has three items, so 3 is the first index out of range. Every checked accessor throws
// EListError with the bad index in its message. For Exchange the message names the failing
// argument.
TEST(CheckListModel, IndexErrorsNameTheIndex) {
  Fixture f(ckRadioButtons, "010");
  const std::vector<std::pair<std::function<void()>, std::string>> calls = {
      {[&] { f.list.SetCheckedIndex(3); }, "List index out of bounds (3)"},
      {[&] { (void)f.list.ItemState(-1); }, "List index out of bounds (-1)"},
      {[&] { f.list.SetItemEnabled(7, false); }, "List index out of bounds (7)"},
      {[&] { (void)f.list.ItemEnabled(3); }, "List index out of bounds (3)"},
      {[&] { f.list.SetItemChecked(10, true); }, "List index out of bounds (10)"},
      {[&] { (void)f.list.Text(3); }, "List index out of bounds (3)"},
      {[&] { f.list.Exchange(0, 3); }, "List index out of bounds (3)"},
  };
  // A call that does not throw is reported. An exception of another type escapes the loop and
  // fails the test.
  for (const auto& [call, message] : calls) {
    try {
      call();
      ADD_FAILURE() << "no error for " << message;
    } catch (const EListError& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
  EXPECT_EQ(f.States(), "010") << "failed calls change nothing";
}

// On an empty radio list, SetCheckedIndex with 0 or 5 raises no exception, and CheckedIndex stays
// -1.
TEST(CheckListModel, EmptyListIgnoresCheckedIndex) {
  TCheckListModel list;
  list.SetCheckKind(ckRadioButtons);
  list.SetCheckedIndex(0);
  list.SetCheckedIndex(5);
  EXPECT_EQ(list.CheckedIndex(), -1);
  EXPECT_EQ(list.Count(), 0);
}

// Reading between BeginReading and EndReading raises no events. In radio mode it still settles the
// ticks: no tick gives the first item, two ticks keep the first one, and state 9 reads as
// unchecked. Version 0 takes the third field, version 1 takes the state.
TEST(CheckListModel, ReadingFiresNoEventsAndSettlesRadioTicks) {
  struct Read {
    const char* name;
    int version;
    std::vector<TStoredCheckItem> items;
    const char* states;
  };
  const Read reads[] = {
      {"NoTickGetsFirst", 202, {{"a", cbUnchecked}, {"b", cbUnchecked}}, "10"},
      {"TwoTicksKeepFirst", 202, {{"a", cbUnchecked}, {"b", cbChecked}, {"c", cbChecked}}, "010"},
      {"OutOfRangeStateIsUnchecked", 202, {{"a", static_cast<TCheckBoxState>(9)}, {"b", cbChecked}}, "01"},
      {"Version0UsesCheckedFlag", 0, {{"a", cbUnchecked, false}, {"b", cbUnchecked, true}}, "01"},
      {"Version1UsesState", 1, {{"a", cbUnchecked, true}, {"b", cbChecked, false}}, "01"},
  };
  for (const Read& r : reads) {
    TCheckListModel list;
    list.SetCheckKind(ckRadioButtons);
    int events = 0;
    list.OnStateChange = [&](int) { ++events; };
    list.BeginReading();
    list.ReadStoredItems(r.version, r.items);
    std::string states;
    for (int i = 0; i < list.Count(); ++i) states += static_cast<char>('0' + list.ItemState(i));
    EXPECT_EQ(states, r.states) << r.name;
    EXPECT_EQ(events, 0) << r.name;
    // Once loading has finished the consistency step runs again, now with its event.
    list.EndReading();
    list.ApplyRadioConsistency();
    // One event is expected for every read, including reads that already end with exactly one
    // tick.
    EXPECT_EQ(events, 1) << r.name;
  }
}

// The copy gets no kind or grayed setting, yet the state digits 0, 1, 2, 0 and the disabled item
// must survive StoredItems followed by ReadStoredItems.
TEST(CheckListModel, StoredFormRoundTrip) {
  Fixture f(ckCheckBoxes, "0120", "0010");
  TCheckListModel copy;
  copy.ReadStoredItems(TCheckListModel::CurrentVersion, f.list.StoredItems());
  ASSERT_EQ(copy.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(copy.Text(i), f.list.Text(i));
    EXPECT_EQ(copy.ItemState(i), f.list.ItemState(i));
    EXPECT_EQ(copy.ItemEnabled(i), f.list.ItemEnabled(i));
  }
}

// Switching a list with no ticks to radio mode ticks item 0, and the fixture's handler logs the
// change as "S0".
TEST(CheckListModel, SwitchingToRadioTicksFirstItem) {
  Fixture f(ckCheckBoxes, "000");
  f.list.SetCheckKind(ckRadioButtons);
  EXPECT_EQ(f.list.CheckedIndex(), 0);
  EXPECT_EQ(f.log, "S0");
}

}  // namespace
}  // namespace fr
