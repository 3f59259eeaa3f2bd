// Shift children of a band's objects: named layouts, and random layouts
// checked against the rule applied to every pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/band_shift.h"

namespace fr {
namespace {

// Tolerance for edge comparisons: boxes overlap only by more than this, so edges that meet or miss
// each other by less than kEps count as touching.
constexpr double kEps = 0.0001;

// The rule itself, pair by pair.
std::vector<std::vector<int>> everyPair(const std::vector<TShiftBox>& b) {
  // Vertical overlap by more than kEps; a box whose bottom equals another's top does not overlap
  // it.
  auto v = [](const TShiftBox& x, const TShiftBox& y) { return x.Top < y.Bottom - kEps && y.Top < x.Bottom - kEps; };
  auto h = [](double l1, double r1, double l2, double r2) { return l1 < r2 - kEps && l2 < r1 - kEps; };
  std::vector<std::vector<int>> links(b.size());
  for (size_t i = 0; i < b.size(); ++i)
    for (size_t j = i + 1; j < b.size(); ++j) {
      // i links to j only when they do not overlap vertically, j's top is strictly lower and they
      // share more than kEps of width, so equal tops never link.
      if (v(b[i], b[j]) || !(b[i].Top < b[j].Top) || !h(b[i].Left, b[i].Right, b[j].Left, b[j].Right)) continue;
      // The common span of i and j; only an object crossing it can stand between them.
      const double cl = std::max(b[i].Left, b[j].Left), cr = std::min(b[i].Right, b[j].Right);
      bool blocked = false;
      // Only objects sorted between i and j can block, and only if they are vertically clear of
      // both and cross the common span. In the tall-object case, B and C overlap the tall box
      // vertically, so it still links to the box below, while C blocks B from that box.
      for (size_t k = i + 1; k < j && !blocked; ++k)
        blocked = !v(b[k], b[i]) && !v(b[k], b[j]) && h(b[k].Left, b[k].Right, cl, cr);
      if (!blocked) links[i].push_back(static_cast<int>(j));
    }
  return links;
}

// The band's box first, then the objects by top as the engine orders them.
std::vector<TShiftBox> band(std::vector<TShiftBox> objects) {
  // Stable, so objects with equal tops keep their given order and both functions see the same
  // indices.
  std::stable_sort(objects.begin(), objects.end(), [](const TShiftBox& a, const TShiftBox& b) { return a.Top < b.Top; });
  double minTop = 0;
  for (const TShiftBox& o : objects) minTop = std::min(minTop, o.Top);
  // The band box is one unit high, ends at the highest top (or at 0) and spans every width, so it
  // links to each object with nothing above it.
  objects.insert(objects.begin(), TShiftBox{-1e9, minTop - 1, 1e9, minTop});
  return objects;
}

TEST(ShiftLinks, NamedLayouts) {
  struct Case {
    const char* what;
    std::vector<TShiftBox> objects;  // left, top, right, bottom
    std::vector<std::vector<int>> links;
  };
  const std::vector<Case> cases = {
      {"a column: each object under the one above", {{0, 0, 100, 20}, {0, 20, 100, 40}, {0, 40, 100, 60}},
       {{1}, {2}, {3}, {}}},
      {"side by side: all under the band", {{0, 0, 100, 20}, {100, 0, 200, 20}, {200, 0, 300, 20}},
       {{1, 2, 3}, {}, {}, {}}},
      {"two above one: both are its parents", {{0, 0, 100, 20}, {100, 0, 200, 20}, {0, 30, 200, 50}},
       {{1, 2}, {3}, {3}, {}}},
      {"one above two: parent of both", {{0, 0, 200, 20}, {0, 30, 100, 50}, {100, 30, 200, 50}},
       {{1}, {2, 3}, {}, {}}},
      {"an object between stands between however narrow",
       {{0, 0, 200, 20}, {0, 30, 50, 40}, {0, 50, 200, 70}},
       {{1}, {2}, {3}, {}}},
      {"a tall object beside a column does not stand between",
       {{0, 0, 50, 200}, {60, 0, 200, 20}, {60, 30, 200, 50}, {0, 210, 200, 230}},
       {{1, 2}, {4}, {3}, {4}, {}}},
      {"touching edges do not overlap", {{0, 0, 100, 20}, {100.00005, 30, 200, 50}}, {{1, 2}, {}, {}}},
      {"lines of no height under a memo, and a memo under them",
       {{0, 0, 200, 20}, {0, 20, 100, 20}, {100, 20, 200, 20}, {0, 40, 200, 60}},
       {{1}, {2, 3}, {4}, {4}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TShiftBox> boxes = band(c.objects);
    EXPECT_EQ(ShiftLinks(boxes), c.links);
    // The expected links are checked against the hand-written rule as well as the engine.
    EXPECT_EQ(everyPair(boxes), c.links);
  }
}

// Coordinates on a coarse grid, so that edges meet, nearly meet and
// coincide; some boxes have no height or no width.
TEST(ShiftLinks, RandomLayoutsFollowTheRuleForEveryPair) {
  std::mt19937 rng(20240517);
  // Zero is drawn four times in nine, so exactly meeting edges are most common; the other nudges
  // fall inside, at and beyond kEps.
  const double nudges[] = {0, 0, 0, 0, 0.00005, -0.00005, 0.0001, -0.0001, 0.0002};
  for (int layout = 0; layout < 3000; ++layout) {
    std::uniform_int_distribution<int> count(1, 30), cell(0, 12), size(0, 5), nudge(0, 8);
    std::vector<TShiftBox> objects;
    const int n = count(rng);
    for (int i = 0; i < n; ++i) {
      const double left = cell(rng) * 10 + nudges[nudge(rng)], top = cell(rng) * 10 + nudges[nudge(rng)];
      const double width = size(rng) * 10 + nudges[nudge(rng)], height = size(rng) * 10 + nudges[nudge(rng)];
      // A negative nudge on a zero size is clamped, so a box never ends before it starts.
      objects.push_back({left, top, left + std::max(0.0, width), top + std::max(0.0, height)});
    }
    const std::vector<TShiftBox> boxes = band(objects);
    // ASSERT stops at the first differing layout, and the fixed seed reproduces it by its index.
    ASSERT_EQ(ShiftLinks(boxes), everyPair(boxes)) << "layout " << layout;
  }
}

}  // namespace
}  // namespace fr
