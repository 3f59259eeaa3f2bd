// Where each line of a memo goes on a PDF page: a pure computation from the
// memo's geometry and the measured lines, apart from any output.
#pragma once

#include <vector>

namespace fr {

struct TfrxMemoGeometry {
  // Page placement: point coordinates are x * 0.75 + X0 and PageHeight - Y0 - y * 0.75.
  double PageHeight = 0, X0 = 0, Y0 = 0;
  double Left = 0, Top = 0;            // pixels
  double Width = 0, Height = 0;        // the box less its shadow, pixels
  double GapX = 0, GapY = 0, ParagraphGap = 0, CharSpacing = 0;
  int HAlign = 0, VAlign = 0, Rotation = 0;
  double FontSize = 0;                 // points
  double LineHeight = 0;               // pixels
  // The width the layout wrapped the lines into, pixels.
  double LayoutRoom = 0;
};

struct TfrxMemoLineMetrics {
  bool Empty = false;
  double LayoutWidth = 0;  // pixels, by the layout's measure
  double DrawnWidth = 0;   // pixels, the glyphs' advances at the whole point size plus character spacing
};

struct TfrxMemoLinePlan {
  int Line = 0;          // index into the measured lines
  double X = 0, Y = 0;   // points: on the page, or from the rotation centre
  double Scaling = 100;  // horizontal scaling in percent
};

// One entry per non-empty line, in order.
std::vector<TfrxMemoLinePlan> PlanMemoLines(const TfrxMemoGeometry& g, const std::vector<TfrxMemoLineMetrics>& lines);

}  // namespace fr
