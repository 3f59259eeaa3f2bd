// Where memo lines land on a PDF page: rows of geometry and measured widths
// against the positions and scalings the plan gives.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pdf/memo_plan.h"
#include "report/views.h"

namespace fr {
namespace {

// A 200 x 60 px memo at (10, 20) on an A4 page without margins, 10 pt text
// in 15 px lines; the layout wrapped into 197 px.
TfrxMemoGeometry baseGeometry() {
  TfrxMemoGeometry g;
  g.PageHeight = 842.25;
  g.Left = 10;
  g.Top = 20;
  g.Width = 200;
  g.Height = 60;
  g.GapX = 2;
  g.GapY = 1;
  g.FontSize = 10;
  g.LineHeight = 15;
  g.LayoutRoom = 197;
  return g;
}

TfrxMemoLineMetrics line(double width) { return {false, width, width}; }

TEST(MemoPlan, PlacesLinesByAlignmentGapsAndPageOffsets) {
  const struct {
    const char* name;
    std::function<void(TfrxMemoGeometry&)> setup;
    std::vector<TfrxMemoLineMetrics> lines;
    std::vector<TfrxMemoLinePlan> expected;
  } cases[] = {
      // x = (10 + 1.5 * 2 + 10 / 100) * 0.75; y = 842.25 - (20 + 1 - 1 + 15) * 0.75.
      {"left top", {}, {line(100)}, {{0, 9.825, 816, 100}}},
      {"block is left", [](TfrxMemoGeometry& g) { g.HAlign = haBlock; }, {line(100)}, {{0, 9.825, 816, 100}}},
      {"right", [](TfrxMemoGeometry& g) { g.HAlign = haRight; }, {line(100)}, {{0, 81.825, 816, 100}}},
      {"right with character spacing",
       [](TfrxMemoGeometry& g) {
         g.HAlign = haRight;
         g.CharSpacing = 2;
       },
       {line(100)}, {{0, 83.325, 816, 100}}},
      {"centre", [](TfrxMemoGeometry& g) { g.HAlign = haCenter; }, {line(100)}, {{0, 45.825, 816, 100}}},
      {"bottom", [](TfrxMemoGeometry& g) { g.VAlign = vaBottom; }, {line(100)}, {{0, 9.825, 783.75, 100}}},
      {"middle", [](TfrxMemoGeometry& g) { g.VAlign = vaCenter; }, {line(100)}, {{0, 9.825, 799.875, 100}}},
      {"second line, empty line between",
       {},
       {line(100), {true, 0, 0}, line(50)},
       {{0, 9.825, 816, 100}, {2, 9.825, 793.5, 100}}},
      {"paragraph gap indents the first line only",
       [](TfrxMemoGeometry& g) { g.ParagraphGap = 10; },
       {line(100), line(100)},
       {{0, 17.325, 816, 100}, {1, 9.825, 804.75, 100}}},
      {"page offsets", [](TfrxMemoGeometry& g) {
         g.X0 = 5;
         g.Y0 = 7;
       },
       {line(100)}, {{0, 14.825, 809, 100}}},
      // Turned a quarter: the box is 60 wide and 200 high around the centre.
      {"rotated", [](TfrxMemoGeometry& g) { g.Rotation = 90; }, {line(100)}, {{0, -22.5, 67.75, 100}}},
      {"rotated right", [](TfrxMemoGeometry& g) {
         g.Rotation = 90;
         g.HAlign = haRight;
       },
       {line(100)}, {{0, -52.5, 67.75, 100}}},
  };
  for (const auto& c : cases) {
    TfrxMemoGeometry g = baseGeometry();
    if (c.setup) c.setup(g);
    const auto plan = PlanMemoLines(g, c.lines);
    ASSERT_EQ(plan.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(plan[i].Line, c.expected[i].Line) << c.name;
      EXPECT_NEAR(plan[i].X, c.expected[i].X, 1e-9) << c.name;
      EXPECT_NEAR(plan[i].Y, c.expected[i].Y, 1e-9) << c.name;
      EXPECT_NEAR(plan[i].Scaling, c.expected[i].Scaling, 1e-9) << c.name;
    }
  }
}

// The room a drawn line has is 200 - 2.5 * 2 + 1 = 196 px.
TEST(MemoPlan, NarrowsOnlyLinesTheLayoutFilled) {
  const struct {
    const char* name;
    TfrxMemoLineMetrics line;
    int rotation;
    double scaling;
  } cases[] = {
      {"fits", {false, 190, 196}, 0, 100},
      {"drawn wider than the layout measured", {false, 195, 200}, 0, 98},
      {"never below 90 %", {false, 196, 250}, 0, 90},
      {"rotated lines keep their width", {false, 195, 200}, 90, 100},
      // Wider than the layout's 197 px by its own measure: no wrapping, or
      // one long word. Such a line overflows on purpose and is clipped, not squeezed.
      {"overflowing on purpose", {false, 260, 266}, 0, 100},
  };
  for (const auto& c : cases) {
    TfrxMemoGeometry g = baseGeometry();
    g.Rotation = c.rotation;
    const auto plan = PlanMemoLines(g, {c.line});
    ASSERT_EQ(plan.size(), 1u) << c.name;
    EXPECT_NEAR(plan[0].Scaling, c.scaling, 1e-9) << c.name;
  }
}

}  // namespace
}  // namespace fr
