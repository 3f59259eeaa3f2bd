// The shift tree of a band: which objects move down when an object above
// them grows.
#pragma once

#include <vector>

namespace fr {

struct TShiftBox {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// `boxes` are the band's objects sorted by top (equal tops in the band's
// order), the band itself first as a box above all of them. B is a shift
// child of A, an earlier box, when the two do not overlap vertically, A's top
// is above B's, their horizontal extents overlap, and no box between them in
// the order overlaps neither of them vertically while overlapping their
// common horizontal extent. Overlaps allow 0.0001 px. Returns each box's
// children in order. Time grows with the boxes and the pairs that are close
// enough to matter, not with all pairs.
std::vector<std::vector<int>> ShiftLinks(const std::vector<TShiftBox>& boxes);

}  // namespace fr
