// Shift children without comparing every pair of objects.
//
// The boxes are visited in their order. When box B is visited, the boxes
// before it that end above its top ("closed" boxes) are the only ones that can
// be its parents or stand between a parent and B; each is entered into an
// index by horizontal extent as it closes. A closed box A collects the later
// closed boxes that stand below it ("blockers", kept as a staircase of
// extents); once one blocker spans A's whole width, A can never be a parent
// again and leaves the index. B's parents are then the boxes of the index
// that overlap B and have no blocker over their common extent. Boxes of
// (nearly) no height are the exception: boxes starting level with them count
// as not overlapping, and are looked at one by one.
#include "engine/band_shift.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <queue>
#include <utility>

namespace fr {

namespace {

constexpr double kEps = 0.0001;
constexpr double kNone = -std::numeric_limits<double>::infinity();

bool vOverlap(const TShiftBox& a, const TShiftBox& b) { return a.Top < b.Bottom - kEps && b.Top < a.Bottom - kEps; }
bool hOverlap(double l1, double r1, double l2, double r2) { return l1 < r2 - kEps && l2 < r1 - kEps; }

// Boxes by left edge, each leaf holding its box's right edge while the box is
// in the set: finds the boxes overlapping an extent in time proportional to
// how many there are.
class ExtentIndex {
 public:
  explicit ExtentIndex(const std::vector<TShiftBox>& boxes) : FBoxes(boxes) {
    const size_t n = boxes.size();
    FByLeft.resize(n);
    for (size_t i = 0; i < n; ++i) FByLeft[i] = static_cast<int>(i);
    std::stable_sort(FByLeft.begin(), FByLeft.end(),
                     [&](int a, int b) { return boxes[static_cast<size_t>(a)].Left < boxes[static_cast<size_t>(b)].Left; });
    FRank.resize(n);
    FLefts.resize(n);
    for (size_t r = 0; r < n; ++r) {
      FRank[static_cast<size_t>(FByLeft[r])] = r;
      FLefts[r] = boxes[static_cast<size_t>(FByLeft[r])].Left;
    }
    while (FSize < n) FSize *= 2;
    FMaxRight.assign(2 * FSize, kNone);
  }

  void Insert(int box) { Set(FRank[static_cast<size_t>(box)], FBoxes[static_cast<size_t>(box)].Right); }
  void Remove(int box) { Set(FRank[static_cast<size_t>(box)], kNone); }

  // Boxes in the set that overlap [left, right] horizontally.
  template <class F>
  void ForOverlapping(double left, double right, F&& visit) const {
    // Left edges below right - eps, right edges beyond left + eps.
    const double below = right - kEps;
    const size_t upper = static_cast<size_t>(std::lower_bound(FLefts.begin(), FLefts.end(), below) - FLefts.begin());
    if (upper > 0) Walk(1, 0, FSize, upper, left, visit);
  }

 private:
  void Set(size_t rank, double value) {
    size_t node = rank + FSize;
    FMaxRight[node] = value;
    for (node /= 2; node >= 1; node /= 2) FMaxRight[node] = std::max(FMaxRight[2 * node], FMaxRight[2 * node + 1]);
  }

  template <class F>
  void Walk(size_t node, size_t from, size_t to, size_t upper, double left, F& visit) const {
    if (from >= upper || !(left < FMaxRight[node] - kEps)) return;
    if (to - from == 1) {
      visit(FByLeft[from]);
      return;
    }
    const size_t mid = (from + to) / 2;
    Walk(2 * node, from, mid, upper, left, visit);
    Walk(2 * node + 1, mid, to, upper, left, visit);
  }

  const std::vector<TShiftBox>& FBoxes;
  std::vector<int> FByLeft;
  std::vector<size_t> FRank;
  std::vector<double> FLefts;
  size_t FSize = 1;
  std::vector<double> FMaxRight;
};

// The extents of a box's blockers that matter: none lies within another.
// Sorted by left edge, the right edges rise too.
class Staircase {
 public:
  void Add(double left, double right) {
    auto next = FSteps.upper_bound(left);
    if (next != FSteps.begin() && std::prev(next)->second >= right) return;
    auto it = FSteps.insert_or_assign(left, right).first;
    for (++it; it != FSteps.end() && it->second <= right;) it = FSteps.erase(it);
  }
  // Whether a blocker overlaps the extent [left, right] (with the same
  // tolerance as hOverlap).
  bool Overlaps(double left, double right) const {
    auto it = FSteps.lower_bound(right - kEps);
    if (it == FSteps.begin()) return false;
    return left < std::prev(it)->second - kEps;
  }

 private:
  std::map<double, double> FSteps;
};

// One pass over the boxes in their order.
class Linker {
 public:
  explicit Linker(const std::vector<TShiftBox>& boxes)
      : FBoxes(boxes), FAlive(boxes), FRecent(boxes), FBlockers(boxes.size()), FClosed(boxes.size(), 0),
        FDead(boxes.size(), 0) {}

  std::vector<std::vector<int>> Run() {
    std::vector<std::vector<int>> links(FBoxes.size());
    for (size_t j = 1; j < FBoxes.size(); ++j) {
      const TShiftBox& b = FBoxes[j];
      CloseAbove(j);
      // Boxes starting (nearly) level with a box of (nearly) no height do
      // not overlap it either; only they can be parents or stand between
      // without having closed.
      const bool flat = !(b.Bottom - kEps > b.Top);
      const std::vector<int> level = flat ? Level(j) : std::vector<int>();
      for (int a : Parents(j, level)) links[static_cast<size_t>(a)].push_back(static_cast<int>(j));
      // A box of no height closes before the open boxes level with it: it
      // stands below them from now on.
      for (int a : level)
        if (!FClosed[static_cast<size_t>(a)]) Stands(static_cast<int>(j), a);
    }
    return links;
  }

 private:
  const TShiftBox& Box(int i) const { return FBoxes[static_cast<size_t>(i)]; }

  // `lower`, later in the order and clear of `upper` vertically, stands
  // below it; covering all of its width, it leaves it no children to come.
  void Stands(int lower, int upper) {
    const TShiftBox &l = Box(lower), &u = Box(upper);
    FBlockers[static_cast<size_t>(upper)].Add(l.Left, l.Right);
    if (l.Left <= u.Left && l.Right >= u.Right) FDead[static_cast<size_t>(upper)] = 1;
  }

  // Box j-1 joins the boxes seen; those ending above box j close.
  void CloseAbove(size_t j) {
    FOpen.emplace(FBoxes[j - 1].Bottom, static_cast<int>(j - 1));
    FRecent.Insert(static_cast<int>(j - 1));
    while (!FOpen.empty() && !(FBoxes[j].Top < FOpen.top().first - kEps)) {
      const int x = FOpen.top().second;
      FOpen.pop();
      Close(x);
    }
    while (FRecentFrom < j && FBoxes[FRecentFrom].Top < FBoxes[j].Top - kEps)
      FRecent.Remove(static_cast<int>(FRecentFrom++));
  }

  void Close(int x) {
    const TShiftBox& bx = Box(x);
    FClosed[static_cast<size_t>(x)] = 1;
    std::vector<int> met;
    FAlive.ForOverlapping(bx.Left, bx.Right, [&](int y) {
      if (!vOverlap(bx, Box(y))) met.push_back(y);
    });
    for (int y : met) {
      Stands(std::max(x, y), std::min(x, y));
      if (y < x && FDead[static_cast<size_t>(y)]) FAlive.Remove(y);
    }
    if (!FDead[static_cast<size_t>(x)]) FAlive.Insert(x);
  }

  // The boxes seen that start level with box j and overlap it, not vertically.
  std::vector<int> Level(size_t j) const {
    std::vector<int> level;
    FRecent.ForOverlapping(FBoxes[j].Left, FBoxes[j].Right, [&](int c) {
      if (!vOverlap(Box(c), FBoxes[j])) level.push_back(c);
    });
    std::sort(level.begin(), level.end());
    return level;
  }

  bool BlockedByLevel(int a, double cl, double cr, const std::vector<int>& level) const {
    for (int c : level)
      if (c > a && !vOverlap(Box(c), Box(a)) && hOverlap(Box(c).Left, Box(c).Right, cl, cr)) return true;
    return false;
  }

  std::vector<int> Parents(size_t j, const std::vector<int>& level) {
    const TShiftBox& b = FBoxes[j];
    std::vector<int> parents;
    FAlive.ForOverlapping(b.Left, b.Right, [&](int a) {
      const TShiftBox& ba = Box(a);
      if (!(ba.Top < b.Top)) return;
      const double cl = std::max(ba.Left, b.Left), cr = std::min(ba.Right, b.Right);
      if (!FBlockers[static_cast<size_t>(a)].Overlaps(cl, cr) && !BlockedByLevel(a, cl, cr, level)) parents.push_back(a);
    });
    for (int a : level) {
      const TShiftBox& ba = Box(a);
      if (FClosed[static_cast<size_t>(a)] || FDead[static_cast<size_t>(a)] || !(ba.Top < b.Top)) continue;
      const double cl = std::max(ba.Left, b.Left), cr = std::min(ba.Right, b.Right);
      if (!BlockedByLevel(a, cl, cr, level)) parents.push_back(a);
    }
    return parents;
  }

  const std::vector<TShiftBox>& FBoxes;
  ExtentIndex FAlive, FRecent;
  std::vector<Staircase> FBlockers;
  std::vector<char> FClosed, FDead;
  // Open boxes by bottom; they close once a later box starts below them.
  using Entry = std::pair<double, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> FOpen;
  size_t FRecentFrom = 0;
};

}  // namespace

std::vector<std::vector<int>> ShiftLinks(const std::vector<TShiftBox>& boxes) {
  if (boxes.size() < 2) return std::vector<std::vector<int>>(boxes.size());
  return Linker(boxes).Run();
}

}  // namespace fr
