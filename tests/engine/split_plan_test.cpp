// The plan of one part of a split band, driven by rows of numbers: text
// objects are lines of a fixed height, as many as their height holds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/band_split.h"

namespace fr {
namespace {

using A = TSplitAction;

// One design object in a case: position and size, plus flags the loop turns into a TSplitItem or
// the measuring callback reads.
struct Row {
  double Left, Top, Width, Height;
  double Line = 0;  // text: the height of one line; 0: an object that is not cut
  bool AlignBottom = false, MaxHeight = false;
  bool Shown = false;  // text that has no lines left, only its height
};

// One step the plan should produce; which fields are compared depends on Action.
struct Expected {
  A Action;
  double Top, Height;          // in this part (Place, PlacePart)
  double NextTop, Remaining;   // in the next part (Wait, PlacePart)
  bool Clipped = false;
};

// height is the expected height of the part, last whether the part is expected to finish the band,
// and measured the callback calls expected, in order.
struct Case {
  const char* what;
  std::vector<Row> rows;
  TSplitRoom room;
  std::vector<Expected> steps;
  double height;
  bool last;
  std::vector<std::pair<size_t, double>> measured;  // item, height given
};

TEST(SplitPlan, OnePartOfABand) {
  const double no = 0;  // a value the step does not have
  const std::vector<Case> cases = {
      {"objects above the bottom go whole, the one across it waits",
       {{0, 0, 100, 20}, {0, 50, 100, 20}, {0, 90, 100, 30}},
       {100, 1000, false, false},
       {{A::Place, 0, 20, no, no}, {A::Place, 50, 20, no, no}, {A::Wait, 100, no, 0, 30}},
       70, false, {}},
      {"an object across the bottom takes what lies under it along",
       {{0, 0, 100, 20}, {0, 80, 100, 40}, {0, 130, 100, 10}, {200, 130, 100, 10}},
       {100, 1000, false, false},
       {{A::Place, 0, 20, no, no}, {A::Wait, 100, no, 0, 40}, {A::Wait, 150, no, 50, 10}, {A::Wait, 130, no, 30, 10}},
       20, false, {}},
      {"text is cut after the lines that fit, what lies under it moves by the unused rest",
       {{0, 10, 100, 100, 10}, {0, 120, 100, 10}},
       {65, 1000, false, false},
       {{A::PlacePart, 10, 55, 0, 50}, {A::Wait, 125, no, 60, 10}},
       65, false, {{0, 55}}},
      {"text of which not one line fits waits whole",
       {{0, 60, 100, 100, 10}},
       {65, 1000, false, false},
       {{A::Wait, 65, no, 0, 100}},
       0, false, {{0, 5}}},
      {"text that fits goes whole with its own height",
       {{0, 0, 100, 30, 10}},
       {65, 1000, false, false},
       {{A::Place, 0, 30, no, no}},
       30, true, {{0, 65}}},
      {"text starting below the bottom is not measured",
       {{0, 70, 100, 30, 10}},
       {65, 1000, false, false},
       {{A::Wait, 70, no, 5, 30}},
       0, false, {}},
      {"an object higher than any page goes as it is",
       {{0, 0, 100, 2000}, {0, 2100, 100, 10}},
       {500, 1000, false, false},
       {{A::Place, 0, 2000, no, no}, {A::Wait, 2100, no, 1600, 10}},
       2000, false, {}},
      {"a fresh column that takes nothing takes everything, cut off at its bottom",
       {{0, 0, 100, 400, 200}, {200, 150, 100, 50}},
       {100, 1000, true, false},
       {{A::Place, 0, 100, no, no, true}, {A::Place, 99, 50, no, no, true}},
       149, true, {{0, 100}}},
      {"the last part a split may have places whatever waits",
       {{0, 0, 100, 20}, {0, 90, 100, 30}},
       {100, 1000, false, true},
       {{A::Place, 0, 20, no, no}, {A::Place, 90, 30, no, no, true}},
       120, true, {}},
      {"text with no lines left goes with the part that reaches it, no higher than the room",
       {{0, 0, 100, 300, 10, false, false, true}, {100, 0, 100, 300, 10}},
       {100, 1000, false, false},
       {{A::Place, 0, 100, no, no}, {A::PlacePart, 0, 100, 0, 200}},
       100, false, {{0, 100}, {1, 100}}},
      {"the last part puts bottom-aligned objects on its bottom and stretches max-height ones to it",
       {{0, 0, 100, 80}, {100, 0, 100, 10, 0, true}, {200, 20, 100, 10, 5, false, true}},
       {100, 1000, false, false},
       {{A::Place, 0, 80, no, no}, {A::Place, 70, 10, no, no}, {A::Place, 20, 60, no, no}},
       80, true, {{2, 80}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TSplitItem> items;
    // Line > 0 is what marks an item as text; Shown never reaches the items and only changes what
    // the callback returns.
    for (const Row& r : c.rows) items.push_back({r.Left, r.Top, r.Width, r.Height, r.Line > 0, r.AlignBottom, r.MaxHeight});
    std::vector<std::pair<size_t, double>> measured;
    const TSplitPart part = PlanSplit(items, c.room, [&](size_t i, double top, double given) {
      // The room given always reaches from the item's top to the same bottom, room.Free.
      EXPECT_DOUBLE_EQ(top + given, c.room.Free);
      measured.emplace_back(i, given);
      const double line = c.rows[i].Line;
      // Text with no lines left reports the whole room as unused and sets the third flag.
      if (c.rows[i].Shown) return TSplitFit{given, false, true};
      // Whole lines that fit, with 1e-9 so an exact multiple of the line is not lost to rounding,
      // capped by the lines the item's height holds. With top 10, Free 65 and 10-high lines, given
      // is 55, five lines fit and 5 is left unused, so the object under it at 120 waits at 125.
      const double lines = std::min(std::floor(given / line + 1e-9), std::round(items[i].Height / line));
      // If not one line fits, the whole room comes back as unused, and the text is expected to
      // wait whole.
      return TSplitFit{lines > 0 ? given - lines * line : given, false, false};
    });
    // The calls must match exactly; in these cases only text items that start above the bottom are
    // measured.
    EXPECT_EQ(measured, c.measured);
    EXPECT_DOUBLE_EQ(part.Height, c.height);
    EXPECT_EQ(part.Last, c.last);
    // ASSERT so that a plan of the wrong length ends the case before the loop indexes past Steps.
    ASSERT_EQ(part.Steps.size(), c.steps.size());
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const TSplitStep& got = part.Steps[i];
      const Expected& want = c.steps[i];
      EXPECT_EQ(got.Action, want.Action);
      // Top is compared for every action, Height only where the object is placed in this part.
      EXPECT_DOUBLE_EQ(got.Top, want.Top);
      if (want.Action != A::Wait) {
        EXPECT_DOUBLE_EQ(got.Height, want.Height);
      }
      // NextTop and Remaining describe the next part, so they are compared only for Wait and
      // PlacePart.
      if (want.Action != A::Place) {
        EXPECT_DOUBLE_EQ(got.NextTop, want.NextTop);
        EXPECT_DOUBLE_EQ(got.Remaining, want.Remaining);
      }
      // Clipped is compared for every step, so a step may be clipped only where the case says so.
      EXPECT_EQ(got.Clipped, want.Clipped);
    }
  }
}

}  // namespace
}  // namespace fr
