// Splitting a band across pages: which of its objects go into the part that
// fills the room left on the page, which are cut between lines of text, and
// where the rest continues. The plan only reads numbers; the engine measures
// text and moves the real objects.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace fr {

// One object of the band still to be output, in the band's order.
struct TSplitItem {
  double Left = 0, Top = 0, Width = 0;
  // The height it needs: its own, or for text the height its rest of text needs.
  double Height = 0;
  // Text that may be cut between lines.
  bool Stretch = false;
  // In the last part: sits on the part's bottom / reaches down to it.
  bool AlignBottom = false, MaxHeight = false;
};

enum class TSplitAction {
  Wait,       // nothing of it goes into this part
  Place,      // goes into this part whole and is done
  PlacePart,  // the lines that fit go into this part, the rest waits
};

struct TSplitStep {
  TSplitAction Action = TSplitAction::Wait;
  // Position and height in this part (Place, PlacePart).
  double Top = 0, Height = 0;
  // Where it starts in the next part and the height it needs there (Wait, PlacePart).
  double NextTop = 0, Remaining = 0;
  // Placed as it is because no page will ever take it: text keeps all it has left.
  bool Clipped = false;
};

struct TSplitPart {
  std::vector<TSplitStep> Steps;  // one per item, in the same order
  double Height = 0;              // of the band part
  bool Last = false;              // nothing waits for a further part
};

struct TSplitRoom {
  double Free = 0;     // room left in the current column
  double Limit = 0;    // room of an empty page
  bool Fresh = false;  // the column was begun for this band: what does not fit here never will
  bool Final = false;  // no further part may follow: whatever waits is placed
};

// What a text object holds when it is given `given` px: the height left unused
// (equal to `given` when not even one line fits) and whether it has more data
// than its text.
struct TSplitFit {
  double Unused = 0;
  bool More = false;
  // It had no text left to show: it has only its frame to give, in this part.
  bool Empty = false;
};
using TSplitMeasure = std::function<TSplitFit(std::size_t item, double top, double given)>;

// One part of a split. `measure` is asked once for each text object that
// starts above the bottom of the room, in the items' order, after the objects
// before it were decided (and may have moved it to `top`); it may cut the
// text it is asked about.
TSplitPart PlanSplit(const std::vector<TSplitItem>& items, const TSplitRoom& room, const TSplitMeasure& measure);

}  // namespace fr
