/*
 * Implements memo measuring, splitting and drawing on top of one shared text layout object. Each
 * operation takes the layout lock, copies the memo's font, options and gaps into the layout with
 * Setup, sets the layout rectangle, feeds in the memo's lines and reads back a height, a width or
 * a split. Draw applies auto width first. It then takes the layout rectangle at scale 1 before
 * BeginDraw sets the real scale, so wrapping does not depend on zoom. Background, frame,
 * underlines and text are drawn in that order. DrawPart writes the fitting lines back into the
 * memo and stores where the rest starts in the memo's part fields.
 */
#include "engine/memo_layout.h"

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "report/page.h"

namespace fr {

namespace {

// Scope guard holding the text layout mutex, so one caller's setup, text and measurement are not
// interleaved with another's. Copying is deleted so that Unlock runs exactly once.
class TLayoutLock {
 public:
  explicit TLayoutLock(TfrxDrawText& d) : FD(d) { FD.Lock(); }
  ~TLayoutLock() { FD.Unlock(); }
  TLayoutLock(const TLayoutLock&) = delete;
  TLayoutLock& operator=(const TLayoutLock&) = delete;

 private:
  TfrxDrawText& FD;
};

TRect toRect(const TfrxView::Rect& r) { return TRect{r.Left, r.Top, r.Right, r.Bottom}; }

// A 10000 by 10000 pixel box, used where text must not wrap at the memo's own width: every width
// measurement, and height measurement under AutoWidth.
const TRect kUnboundedRect{0, 0, 10000, 10000};

// The text rectangle at scale 1 and offset 0, without disturbing the memo's
// draw-time state (the engine may measure between BeginDraw and drawing).
TRect layoutRectOf(TfrxCustomMemoView& memo) {
  // Position, size, scale and frame width are saved so that BeginDraw(1, 1, 0, 0) can be undone
  // once TextRect has been read. A caller already between BeginDraw and drawing keeps its scaled
  // values.
  const int x = memo.X, y = memo.Y, x1 = memo.X1, y1 = memo.Y1, dx = memo.DX, dy = memo.DY;
  const double sx = memo.ScaleX, sy = memo.ScaleY, ox = memo.OffsetX, oy = memo.OffsetY, fw = memo.FrameWidth;
  memo.BeginDraw(1, 1, 0, 0);
  TRect r = toRect(memo.TextRect());
  memo.X = x, memo.Y = y, memo.X1 = x1, memo.Y1 = y1, memo.DX = dx, memo.DY = dy;
  memo.ScaleX = sx, memo.ScaleY = sy, memo.OffsetX = ox, memo.OffsetY = oy, memo.FrameWidth = fw;
  return r;
}

// Dot, alt-dot and square styles all map to a dotted pen. Any other style not listed falls back to
// a solid pen.
TPenStyle penStyleOf(int frameStyle) {
  switch (frameStyle) {
    case fsDash: return psDash;
    case fsDot:
    case fsAltDot:
    case fsSquare: return psDot;
    case fsDashDot: return psDashDot;
    case fsDashDotDot: return psDashDotDot;
    default: return psSolid;
  }
}

// One side of the frame. normalX/normalY point away from the box, so the
// second line of a double frame lies outside the first.
void drawFrameSide(TDeviceCanvas& canvas, const TfrxFrameLine& line, double scale, double x1, double y1, double x2,
                   double y2, double normalX, double normalY) {
  // A side with no colour, or with zero or negative width, draws nothing.
  if (line.Color == clNone || line.Width <= 0) return;
  const double w = line.Width * scale;
  if (line.Style == fsDouble) {
    canvas.Line(x1 + normalX * w, y1 + normalY * w, x2 + normalX * w, y2 + normalY * w, line.Color, w);
    canvas.Line(x1 - normalX * w, y1 - normalY * w, x2 - normalX * w, y2 - normalY * w, line.Color, w);
    return;
  }
  canvas.Line(x1, y1, x2, y2, line.Color, w, penStyleOf(line.Style));
}

void drawBackground(TfrxCustomMemoView& memo, TDeviceCanvas& canvas) {
  std::uint32_t color = clNone;
  // A brush fill that is not clear paints only its back colour. Any other fill reports one colour
  // through FillHolder.Color().
  if (const TfrxBrushFill* b = memo.FillHolder.Brush()) {
    // Hatched brushes are not needed by any output we make; they paint their back colour.
    if (b->Style != bsClear) color = b->BackColor;
  } else {
    color = memo.FillHolder.Color();
  }
  if (color == clNone) return;
  const TfrxView::Rect r = memo.BackgroundRect();
  canvas.FillRect(toRect(r), color);
}

void drawFrame(TfrxCustomMemoView& memo, TDeviceCanvas& canvas) {
  const TfrxFrame& f = memo.Frame;
  // The shadow is two rectangles: one along the right edge shifted down by sh, and one along the
  // bottom edge shifted right by sw. For example, ShadowWidth 4 at scale 1.5 gives 6 pixels each
  // way.
  if (f.DropShadow && f.ShadowColor != clNone && f.ShadowWidth > 0) {
    const int sw = static_cast<int>(RoundHalfEven(f.ShadowWidth * memo.ScaleX));
    const int sh = static_cast<int>(RoundHalfEven(f.ShadowWidth * memo.ScaleY));
    canvas.FillRect(TRect{memo.X1, memo.Y + sh, memo.X1 + sw, memo.Y1 + sh}, f.ShadowColor);
    canvas.FillRect(TRect{memo.X + sw, memo.Y1, memo.X1 + sw, memo.Y1 + sh}, f.ShadowColor);
  }
  // All sides are skipped when no side bit is set or when the frame's overall colour or width
  // rules drawing out, whatever a single side line holds.
  if (f.Typ == 0 || f.Color() == clNone || f.Width() <= 0) return;
  const double x = memo.X, y = memo.Y, x1 = memo.X1, y1 = memo.Y1;
  if (f.Typ & ftLeft) drawFrameSide(canvas, f.LeftLine, memo.ScaleX, x, y, x, y1, -1, 0);
  if (f.Typ & ftRight) drawFrameSide(canvas, f.RightLine, memo.ScaleX, x1, y, x1, y1, 1, 0);
  if (f.Typ & ftTop) drawFrameSide(canvas, f.TopLine, memo.ScaleY, x, y, x1, y, 0, -1);
  if (f.Typ & ftBottom) drawFrameSide(canvas, f.BottomLine, memo.ScaleY, x, y1, x1, y1, 0, 1);
}

void drawUnderlines(TfrxCustomMemoView& memo, TDeviceCanvas& canvas, double lineHeight) {
  // Rules are drawn only for unrotated memos.
  if (!memo.Underlines || memo.Rotation() != 0) return;
  const double step = lineHeight * memo.ScaleY;
  // A large negative LineSpacing gives a non-positive line height; ruling
  // would never advance.
  if (!(step > 0)) return;
  const double width = memo.Frame.Width() * memo.ScaleY;
  // Device coordinates are whole pixels, as for the frame.
  for (double y = memo.Y + (memo.GapY - memo.LineSpacing + 1 + lineHeight) * memo.ScaleY; y < memo.Y1; y += step) {
    const double row = RoundHalfEven(y);
    canvas.Line(memo.X, row, memo.X1, row, memo.Frame.Color(), width);
  }
}

// The page count and copy name placeholders as the drawn text shows them.
std::vector<std::string> withPlaceholders(const TfrxCustomMemoView& memo) {
  // Without AllowExpressions the lines are drawn exactly as stored.
  std::vector<std::string> lines = memo.Memo.Lines;
  if (!memo.AllowExpressions) return lines;
  for (std::string& s : lines) s = TfrxCustomMemoView::ExpandDrawPlaceholders(s, memo.TotalPages, memo.CopyNo);
  return lines;
}

// Both texts end every line with CR LF; the memo keeps lines, not that form.
void assignRuntimeText(TStrings& target, const std::string& text) { target.SetText(text); }

}  // namespace

// Runs under the lock on every operation: the layout is shared and still holds whatever the
// previous memo set.
void TfrxDrawTextMemoLayout::Setup(const TfrxCustomMemoView& memo) {
  FDrawText.UseDefaultCharset = memo.UseDefaultCharset;
  FDrawText.SetFont(memo.Font());
  FDrawText.SetOptions(memo.WordWrap, memo.AllowHTMLTags, memo.Rotation(), memo.Wysiwyg, memo.Clipped,
                       memo.WordBreak, memo.RTLReading);
  FDrawText.SetGaps(memo.LineSpacing, memo.CharSpacing, memo.ParagraphGap);
}

double TfrxDrawTextMemoLayout::CalcHeight(TfrxCustomMemoView& memo) {
  TLayoutLock lock(FDrawText);
  Setup(memo);
  // Under AutoWidth the width will follow the text, so lines are wrapped only at the unbounded box
  // and not at the current width.
  const TRect r = memo.AutoWidth ? kUnboundedRect : layoutRectOf(memo);
  FDrawText.SetDimensions(r, r);
  FDrawText.SetText(memo.Memo.Lines, memo.FirstParaBreak);
  // Vertical insets are added to the layout height, and the sum is rounded with halves to even.
  return RoundHalfEven(FDrawText.CalcHeight() + memo.VerticalInsets());
}

double TfrxDrawTextMemoLayout::CalcWidth(TfrxCustomMemoView& memo) {
  TLayoutLock lock(FDrawText);
  Setup(memo);
  // Lines wrap only past the unbounded box's 10000 pixels. The result is the widest line plus the
  // horizontal insets.
  FDrawText.SetDimensions(kUnboundedRect, kUnboundedRect);
  FDrawText.SetText(memo.Memo.Lines, memo.FirstParaBreak);
  return RoundHalfEven(FDrawText.CalcWidth() + memo.HorizontalInsets());
}

double TfrxDrawTextMemoLayout::DrawPart(TfrxCustomMemoView& memo) {
  TLayoutLock lock(FDrawText);
  Setup(memo);
  const TRect r = layoutRectOf(memo);
  FDrawText.SetDimensions(r, r);
  // Only this part's lines are read and wrapped; the rest stays where it is
  // and the memo's part start moves on to it.
  bool paraBreak = false;
  TfrxTextPos rest = FDrawText.SplitPart(memo.PartMemo.Lines, {memo.PartLine, memo.PartOffset, memo.PartLead},
                                         memo.FirstParaBreak, paraBreak);
  // The memo's text becomes only the lines that fit, in plain form with CR LF line ends.
  assignRuntimeText(memo.Memo, FDrawText.GetInBoundsText());
  memo.PartLine = rest.Line;
  memo.PartOffset = rest.Offset;
  memo.PartLead = std::move(rest.Lead);
  memo.LastParaBreak = paraBreak;
  // An empty layout reports the whole height as unused.
  if (FDrawText.Text().empty()) return memo.Height();
  return FDrawText.UnusedSpace();
}

// A right-aligned memo keeps its right edge and a centred one keeps its centre. For example, width
// 100 shrinking to 60 with centre alignment moves Left by 20. The parent's views are then
// realigned.
void TfrxDrawTextMemoLayout::ApplyAutoWidth(TfrxCustomMemoView& memo) {
  if (!memo.AutoWidth) return;
  const double oldWidth = memo.Width();
  const double newWidth = CalcWidth(memo);
  memo.SetWidth(newWidth);
  if (memo.HAlign == haRight)
    memo.SetLeft(memo.Left() + oldWidth - newWidth);
  else if (memo.HAlign == haCenter)
    memo.SetLeft(memo.Left() + (oldWidth - newWidth) / 2);
  if (TfrxComponent* parent = memo.Parent()) AlignViews(*parent);
}

void TfrxDrawTextMemoLayout::Draw(TfrxCustomMemoView& memo, TDeviceCanvas& canvas, double scaleX, double scaleY,
                                  double offsetX, double offsetY, double printScale) {
  // CalcWidth takes the lock by itself, so auto width is applied before this scope's lock is
  // taken.
  ApplyAutoWidth(memo);
  TLayoutLock lock(FDrawText);
  // Wrapping uses the scale-1 rectangle taken before BeginDraw. Drawing uses the device rectangle
  // taken after it.
  const TRect layoutRect = layoutRectOf(memo);
  memo.BeginDraw(scaleX, scaleY, offsetX, offsetY);
  Setup(memo);
  FDrawText.SetDimensions(layoutRect, toRect(memo.TextRect()), printScale, scaleX, scaleY);
  FDrawText.SetText(withPlaceholders(memo), memo.FirstParaBreak);
  // A part that continues a paragraph loses its first-line indent. A part cut mid-paragraph keeps
  // its last line justified under block alignment.
  FDrawText.ApplyParaBreaks(memo.FirstParaBreak, memo.LastParaBreak);

  drawBackground(memo, canvas);
  drawFrame(memo, canvas);
  drawUnderlines(memo, canvas, FDrawText.LineHeight());
  FDrawText.DrawText(canvas, memo.HAlign, memo.VAlign);
}

TfrxDrawTextMemoLayout& DefaultMemoLayout() {
  // One static instance over the shared draw text; repeated installs register the same address.
  static TfrxDrawTextMemoLayout layout;
  return layout;
}

void InstallMemoLayout() { SetMemoLayout(&DefaultMemoLayout()); }

void ApplyMemoAutoWidth(TfrxCustomMemoView& memo) { DefaultMemoLayout().ApplyAutoWidth(memo); }

void DrawMemo(TfrxCustomMemoView& memo, TDeviceCanvas& canvas, double scaleX, double scaleY, double offsetX,
              double offsetY, double printScale) {
  DefaultMemoLayout().Draw(memo, canvas, scaleX, scaleY, offsetX, offsetY, printScale);
}

}  // namespace fr
