#include "pdf/memo_plan.h"

#include <algorithm>
#include <cmath>

#include "report/views.h"

namespace fr {
namespace {

bool sideways(int rotation) { return (rotation >= 45 && rotation <= 135) || (rotation >= 225 && rotation <= 315); }

// The point on the page of line i of n, without rotation.
void placeUpright(const TfrxMemoGeometry& g, int i, int n, double lw, TfrxMemoLinePlan& p) {
  const double gap = i == 0 ? g.ParagraphGap : 0;
  const double sx = g.Left + 1.5 * g.GapX + gap + g.FontSize / 100, avail = g.Width - 2 * g.GapX - gap;
  double px = sx;
  if (g.HAlign == haRight) px = sx + avail - lw;
  else if (g.HAlign == haCenter) px = sx + (avail - lw) / 2;
  p.X = px * 0.75 + g.X0 + (g.HAlign == haRight ? g.CharSpacing * 0.75 : 0);
  const double sy = g.Top + g.GapY - g.FontSize / 10, availH = g.Height - 2 * g.GapY;
  double py = sy + (i + 1) * g.LineHeight;
  if (g.VAlign == vaBottom) py = sy + availH - (n - i - 1) * g.LineHeight;
  else if (g.VAlign == vaCenter) py = sy + (availH - n * g.LineHeight) / 2 + (i + 1) * g.LineHeight;
  p.Y = g.PageHeight - g.Y0 - py * 0.75;
}

// Relative to the rotation centre, in the turned box.
void placeRotated(const TfrxMemoGeometry& g, int i, int n, double lw, TfrxMemoLinePlan& p) {
  const bool turned = sideways(g.Rotation);
  const double boxW = turned ? g.Height : g.Width, boxH = turned ? g.Width : g.Height, lh = g.LineHeight;
  p.X = (g.HAlign == haRight ? boxW / 2 - lw : g.HAlign == haCenter ? -lw / 2 : -boxW / 2) * 0.75;
  const double dy = g.VAlign == vaBottom ? boxH / 2 - (n - i - 1) * lh
                    : g.VAlign == vaCenter ? (i + 1) * lh - n * lh / 2
                                           : (i + 1) * lh - boxH / 2;
  p.Y = -dy * 0.75 + g.FontSize * 0.4;
}

// The layout measures at its own resolution, the reader draws at the whole
// point size, a few tenths of a percent wider, and the line starts half a
// gap in: a line the layout filled would cross the memo's right edge. Such a
// line alone is narrowed to the room it has. A line wider than the layout's
// room was meant to overflow (no wrapping, one long word) and keeps its width.
double scalingOf(const TfrxMemoGeometry& g, int i, const TfrxMemoLineMetrics& line) {
  if (g.Rotation != 0) return 100;
  const double gap = i == 0 ? g.ParagraphGap : 0;
  if (line.LayoutWidth > g.LayoutRoom - gap + 0.5) return 100;
  const double room = g.Width - 2.5 * g.GapX - gap + 1;
  if (line.DrawnWidth <= room || line.DrawnWidth <= 0) return 100;
  return std::max(90.0, std::floor(100 * room / line.DrawnWidth * 100) / 100);
}

}  // namespace

std::vector<TfrxMemoLinePlan> PlanMemoLines(const TfrxMemoGeometry& g,
                                            const std::vector<TfrxMemoLineMetrics>& lines) {
  std::vector<TfrxMemoLinePlan> plan;
  const int n = static_cast<int>(lines.size());
  for (int i = 0; i < n; ++i) {
    const TfrxMemoLineMetrics& line = lines[static_cast<std::size_t>(i)];
    if (line.Empty) continue;
    TfrxMemoLinePlan p;
    p.Line = i;
    if (g.Rotation == 0) placeUpright(g, i, n, line.LayoutWidth, p);
    else placeRotated(g, i, n, line.LayoutWidth, p);
    p.Scaling = scalingOf(g, i, line);
    plan.push_back(p);
  }
  return plan;
}

}  // namespace fr
