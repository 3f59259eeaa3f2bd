/*
 * Turns report views into PDF page content operators written to FOut, taking pixel positions
 * through X and Y and scaling pixel lengths by 0.75. DrawView picks the drawing by view kind, and
 * anything that is not a memo, line, shape or check box is drawn as a picture or a raster of its
 * fill. A memo locks the shared text layout for the whole draw, draws its shadow, fill, hatching
 * and frame, lays out and plans its lines, then draws the text inside an optional clip and
 * rotation. Fonts and images are registered with the host, whose names and indices the Tf and Do
 * operators use.
 */
#include "pdf/page_content.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "engine/text_layout.h"
#include "pdf/memo_plan.h"
#include "pdf/picture_image.h"
#include "pdf/text_show.h"
#include "platform/raster_canvas.h"
#include "report/views.h"

namespace fr {
namespace {

// Halves to even; values beyond any page are held at the int range.
int roundEven(double v) {
  // Only NaN is unequal to itself; it maps to 0.
  if (!(v == v)) return 0;
  // The clamp keeps the cast inside int. With the default rounding mode, 2.5 becomes 2 and 3.5
  // becomes 4.
  return static_cast<int>(std::nearbyint(std::clamp(v, -1e9, 1e9)));
}

// Holds the shared layout's lock for one scope, so every early return still unlocks it. Copying is
// deleted so that each lock has exactly one unlock.
class TLayoutLock {
 public:
  explicit TLayoutLock(TfrxDrawText& dt) : FDT(dt) { FDT.Lock(); }
  ~TLayoutLock() { FDT.Unlock(); }
  TLayoutLock(const TLayoutLock&) = delete;
  TLayoutLock& operator=(const TLayoutLock&) = delete;

 private:
  TfrxDrawText& FDT;
};

// The text rectangle of a memo in whole pixels: the gaps inside the box,
// and half the frame width inside every framed side.
TRect memoTextRect(const TfrxCustomMemoView& m, double left, double top) {
  const TfrxFrame& f = m.Frame;
  const double fw = f.Width();
  TRect r;
  // Example: left 10, width 100, GapX 2, a frame 3 wide on the left and right. Left becomes 10 + 2
  // + roundEven(1) = 13, and Right becomes 110 − 2 + 1 − roundEven(1.5) = 107.
  r.Left = roundEven(left) + roundEven(m.GapX);
  r.Top = roundEven(top) + roundEven(m.GapY);
  r.Right = roundEven(left + m.Width()) - roundEven(m.GapX) + 1;
  r.Bottom = roundEven(top + m.Height()) - roundEven(m.GapY) + 1;
  if (f.Typ & ftLeft) r.Left += roundEven((fw - 1) / 2);
  if (f.Typ & ftTop) r.Top += roundEven((fw - 1) / 2);
  if (f.Typ & ftRight) r.Right -= roundEven(fw / 2);
  if (f.Typ & ftBottom) r.Bottom -= roundEven(fw / 2);
  return r;
}

// The font, options and gaps must all be set before SetDimensions and SetText, because the layout
// wraps with them.
void setupLayout(TfrxDrawText& dt, const TfrxCustomMemoView& m, const TFont& font, bool htmlTags) {
  dt.SetFont(font);
  dt.SetOptions(m.WordWrap, htmlTags, m.Rotation(), m.Wysiwyg, m.Clipped, m.WordBreak, m.RTLReading);
  dt.SetGaps(m.LineSpacing, m.CharSpacing, m.ParagraphGap);
}

bool showsHTML(const TfrxCustomMemoView& m, bool htmlTagsSetting) {
  // Tags are used only when the memo and the settings both allow them and the text has a '<'. Any
  // other text is laid out as plain.
  return m.AllowHTMLTags && htmlTagsSetting && m.Text().find('<') != std::string::npos;
}

}  // namespace

std::uint32_t ResolveColor(std::uint32_t color) {
  // A colour with the high bit clear loses its top byte. clNone is tested first, so it always
  // comes back unchanged.
  if (color == clNone || !(color & 0x80000000u)) return color & (color == clNone ? 0xFFFFFFFFu : 0x00FFFFFFu);
  // The platform's classic defaults, by system colour index.
  static constexpr std::uint32_t kSystem[] = {
      0xC8D0D4, 0x984E3A, 0x6A240A, 0x808080, 0xF0F0F0, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF,
      0x808080, 0x808080, 0x808080, 0x6A240A, 0xFFFFFF, 0xF0F0F0, 0x808080, 0x808080, 0x000000, 0x000000,
      0xFFFFFF, 0x404040, 0xE0E0E0, 0x000000, 0xE1FFFF, 0xB5B5B5, 0xCC6600, 0xF0CAA6, 0xF2E4D7, 0x6A240A,
      0xF0F0F0};
  // For system colours, the low byte is the index; an index past the table gives black.
  const std::uint32_t index = color & 0xFF;
  return index < std::size(kSystem) ? kSystem[index] : clBlack;
}

std::string PDFColorText(std::uint32_t color) {
  const std::uint32_t c = ResolveColor(color);
  // Black and white take fixed strings. Other colours give three numbers from the low byte upward.
  if (c == clBlack) return "0 0 0";
  if (c == clWhite) return "1 1 1";
  return PDFNum((c & 0xFF) / 255.0) + " " + PDFNum(((c >> 8) & 0xFF) / 255.0) + " " +
         PDFNum(((c >> 16) & 0xFF) / 255.0);
}

std::string PDFPageColorText(std::uint32_t color) {
  const std::uint32_t c = ResolveColor(color);
  auto part = [](unsigned v) -> std::string {
    if (v == 0) return "0";
    if (v == 255) return "1";
    // The result is truncated to two decimals: 128 gives 12800/256 = 50, so "0.50", and 5 gives 1,
    // so "0.01". Only 0 and 255 map to exactly 0 and 1.
    const unsigned n = v * 100 / 256;
    return std::string("0.") + (n < 10 ? "0" : "") + std::to_string(n);
  };
  return part(c & 0xFF) + " " + part((c >> 8) & 0xFF) + " " + part((c >> 16) & 0xFF);
}

std::string PDFDashPattern(int frameStyle, double width) {
  // Dashes are 6 times the line width and dots 2 times; each array alternates on and off lengths.
  // Solid, double and any other style give the empty pattern "[] 0", which DrawFrameRect compares
  // against.
  const std::string D = PDFNum(width * 6) + " ", d = PDFNum(width * 2) + " ";
  switch (frameStyle) {
    case fsDash: return "[" + D + "] 0";
    case fsDot: return "[" + d + D + "] 0";
    case fsDashDot: return "[" + D + D + d + D + "] 0";
    case fsDashDotDot: return "[" + D + D + d + D + d + D + "] 0";
    default: return "[] 0";
  }
}

std::string PDFDashText(int frameStyle, double width) { return PDFDashPattern(frameStyle, width) + " d"; }

TfrxPDFPageContent::TfrxPDFPageContent(TfrxPDFPageHost& host, const TfrxPDFDrawSettings& settings,
                                       double pageHeight, double x0, double y0)
    : FHost(host), FSettings(settings), FPageHeight(pageHeight), FX0(x0), FY0(y0) {}

const std::string& TfrxPDFPageContent::Color(std::uint32_t color) {
  // The empty test forces the first computation whatever FLastColor starts as. The returned
  // reference is the cache itself, so it changes on the next call.
  if (color != FLastColor || FLastColorText.empty()) {
    FLastColor = color;
    FLastColorText = PDFColorText(color);
  }
  return FLastColorText;
}

void TfrxPDFPageContent::DrawView(TfrxView& view) {
  // The order of the casts decides which drawing a view gets. Views of no listed kind are drawn as
  // pictures, and only when both sides are positive.
  if (auto* memo = dynamic_cast<TfrxCustomMemoView*>(&view)) {
    return DrawMemo(*memo);
  } else if (auto* line = dynamic_cast<TfrxLineView*>(&view)) {
    return DrawLineView(*line);
  } else if (auto* shape = dynamic_cast<TfrxShapeView*>(&view)) {
    return DrawShape(*shape);
  } else if (auto* box = dynamic_cast<TfrxCheckBoxView*>(&view)) {
    return DrawCheckBox(*box);
  }
  if (view.Width() > 0 && view.Height() > 0) DrawPicture(view);
}

void TfrxPDFPageContent::DrawFrameLines(const TfrxFrame& frame, double left, double top, double right,
                                        double bottom) {
  // Nothing is drawn when no side is set or the frame has no colour.
  if (!frame.Typ || frame.Color() == clNone) return;
  // A frame with four identical solid sides is drawn as one rectangle instead of four segments.
  if (DrawFrameRect(frame, left, top, right, bottom)) return;
  struct Side {
    int bit;
    const TfrxFrameLine* line;
    double x1, y1, x2, y2;     // the side
    double ix1, iy1, ix2, iy2;  // the inner line of a double side
  };
  // Left and top arrive in pixels and are converted here; right and bottom arrive already in page
  // units.
  const double l = X(left), t = Y(top), r = right, b = bottom;
  const double il = X(left) + 2, it = Y(top) - 2;
  // The inner edges of a double line ignore the shadow: they follow the box.
  const Side sides[] = {
      {ftTop, &frame.TopLine, l, t, r, t, il, it, r - 2, it},
      {ftRight, &frame.RightLine, r, t, r, b, r - 2, it, r - 2, b + 2},
      {ftBottom, &frame.BottomLine, l, b, r, b, il, b + 2, r - 2, b + 2},
      {ftLeft, &frame.LeftLine, l, t, l, b, il, it, il, b + 2},
  };
  for (const Side& s : sides) {
    // Each side is drawn only if its bit is set and its own line has a colour, and each sets its
    // own colour, dash and width.
    if (!(frame.Typ & s.bit) || s.line->Color == clNone) continue;
    FOut.RG(Color(s.line->Color));
    FOut.d(PDFDashPattern(s.line->Style, s.line->Width));
    FOut.w(s.line->Width * 0.75);
    FOut.Segment(s.x1, s.y1, s.x2, s.y2);
    // A double side adds a second segment 2 units inside the box.
    if (s.line->Style == fsDouble) FOut.Segment(s.ix1, s.iy1, s.ix2, s.iy2);
  }
}

// Four sides alike in colour, width and a solid style are one rectangle.
bool TfrxPDFPageContent::DrawFrameRect(const TfrxFrame& frame, double left, double top, double right,
                                       double bottom) {
  const TfrxFrameLine& t = frame.TopLine;
  constexpr int all = ftLeft | ftRight | ftTop | ftBottom;
  // "[] 0" also covers styles that are not solid, including double. That is why double is refused
  // separately, since its inner line needs per-side segments.
  if ((frame.Typ & all) != all || t.Color == clNone || PDFDashPattern(t.Style, t.Width) != "[] 0" ||
      t.Style == fsDouble)
    return false;
  // Width is compared exactly, so any difference falls back to separate sides.
  for (const TfrxFrameLine* s : {&frame.RightLine, &frame.BottomLine, &frame.LeftLine})
    if (s->Color != t.Color || s->Style != t.Style || s->Width != t.Width) return false;
  FOut.RG(Color(t.Color));
  FOut.d("[] 0");
  FOut.w(t.Width * 0.75);
  // The rectangle starts at the bottom-left corner, and its height is the converted top minus the
  // bottom.
  FOut.re(X(left), bottom, right - X(left), Y(top) - bottom);
  FOut.S();
  return true;
}

// A memo's box in pixels: the whole box, and the part left of its shadow.
struct TfrxPDFPageContent::MemoBox {
  double Left, Top, Width, Height;
  double FrameWidth, Shadow;
  // InnerWidth and InnerHeight are the box minus the shadow width; fill, frame and text geometry
  // use them.
  double InnerWidth, InnerHeight;
};

// The lines of a memo as the layout wrapped them, measured and placed.
struct TfrxPDFPageContent::MemoText {
  // A stretch of a tagged line in one font.
  struct Run {
    std::string Text;
    TFont Font;
    double Width = 0;  // pixels, as drawn
    double Lower = 0;  // pixels below the line's baseline
  };
  // Lines is indexed like the layout's lines. Lines that VisibleLines rules out stay empty
  // strings, and every Plan entry refers to a line by that index.
  std::vector<std::string> Lines;
  std::vector<std::vector<Run>> Runs;  // per line, for tagged text only
  std::vector<TfrxMemoLineMetrics> Metrics;
  std::vector<TfrxMemoLinePlan> Plan;
  TfrxPDFFont* Font = nullptr;
};

void TfrxPDFPageContent::DrawMemo(TfrxCustomMemoView& m) {
  const TfrxFrame& frame = m.Frame;
  MemoBox box{m.AbsLeft(), m.AbsTop(), m.Width(), m.Height(), frame.Width(), 0, 0, 0};
  // The shadow takes its width from the box only when it is drawn.
  box.Shadow = frame.DropShadow ? frame.ShadowWidth : 0;
  box.InnerWidth = box.Width - box.Shadow;
  box.InnerHeight = box.Height - box.Shadow;

  TFont font = m.Font();
  // Only the first highlight is looked at, and it replaces the font only when it is active and
  // applies a font.
  if (m.Highlights.Count() > 0 && m.Highlights.At(0)->Active && m.Highlights.At(0)->ApplyFont)
    font = m.Highlights.At(0)->Font;

  // The layout is shared, so the lock spans everything down to the end of DrawMemo, including
  // LayMemoText, which resets its text.
  TfrxDrawText& dt = TfrxDrawText::Shared();
  TLayoutLock lock(dt);
  setupLayout(dt, m, font, showsHTML(m, FSettings.HTMLTags));
  const TRect rect = memoTextRect(m, box.Left, box.Top);
  dt.SetDimensions(rect, rect);
  if (m.VAlign == vaTop && m.Rotation() == 0) {
    // Only the lines that fit can show, and their places do not depend on
    // the rest: the layout need not wrap all of a long text.
    const int fit = dt.FittingLines();
    // Two extra lines are laid out past those that fit. A negative fit gives 2, and the INT_MAX
    // test keeps fit + 2 from overflowing.
    dt.SetText(m.Memo.Lines, false, fit >= INT_MAX - 2 ? INT_MAX : std::max(0, fit) + 2);
  } else {
    dt.SetText(m.Memo.Lines);
  }
  // The line height is read here because LayMemoText later replaces the layout's text one line at
  // a time.
  const double lh = dt.LineHeight();
  DrawMemoBox(m, box);
  const MemoText text = LayMemoText(m, box, font, dt, rect.Right - rect.Left);
  // Box, shadow and frame lie inside the clip anyway; the clip is kept for
  // text that could reach past it.
  const bool underlines = m.Underlines && lh > 0 && frame.Color() != clNone;
  // With no planned line and no underlines, only the box remains, and it has already been drawn.
  if (text.Plan.empty() && !underlines) return;
  // Rotated or tagged text is always clipped. Plain text is clipped only when some line could pass
  // the box.
  const bool clip = m.Rotation() != 0 || !text.Runs.empty() || !TextStaysInside(box, font, text);
  if (clip) {
    FOut.q();
    // The clip is the whole box widened by the frame width on every side.
    FOut.re(X(box.Left - box.FrameWidth), Y(box.Top + box.Height + box.FrameWidth),
            (2 * box.FrameWidth + box.Width) * 0.75, (2 * box.FrameWidth + box.Height) * 0.75);
    FOut.W();
    FOut.n();
    // The rotation is applied after q, so Q removes it with the clip.
    DrawRotation(m, box, font.Size);
  }
  if (underlines) DrawUnderlines(m, box, lh);
  DrawMemoText(m, font, text);
  if (clip) FOut.Q();
}

void TfrxPDFPageContent::DrawMemoBox(const TfrxCustomMemoView& m, const MemoBox& box) {
  const TfrxFrame& frame = m.Frame;
  // The shadow is two rectangles, along the right and along the bottom. Each is filled and stroked
  // in the shadow colour.
  if (frame.DropShadow) {
    const std::string& c = Color(frame.ShadowColor);
    FOut.rg(c);
    FOut.RG(c);
    FOut.re(X(box.Left + box.InnerWidth), Y(box.Top + box.Height), box.Shadow * 0.75, box.InnerHeight * 0.75);
    FOut.B();
    FOut.re(X(box.Left + box.Shadow), Y(box.Top + box.Height), box.InnerWidth * 0.75, box.Shadow * 0.75);
    FOut.B();
  }
  // A clear brush means no fill at all, whatever the memo's colour.
  const std::uint32_t fill = m.FillHolder.BrushStyle() == bsClear ? clNone : m.Color();
  if (fill != clNone) {
    FOut.rg(Color(fill));
    FOut.re(X(box.Left), Y(box.Top + box.InnerHeight), box.InnerWidth * 0.75, box.InnerHeight * 0.75);
    FOut.f();
  }
  const int brush = m.FillHolder.BrushStyle();
  // Brush styles above bsClear are hatched over the fill, inside the inner box.
  if (brush > bsClear) DrawHatchLines(box, brush, m.FillHolder.Brush()->ForeColor);
  // The frame is drawn last so that it lies over the fill and hatching. It follows the inner box,
  // without the shadow.
  DrawFrameLines(frame, box.Left, box.Top, X(box.Left + box.InnerWidth), Y(box.Top + box.InnerHeight));
}

void TfrxPDFPageContent::DrawRotation(const TfrxCustomMemoView& m, const MemoBox& box, double fontSize) {
  const int rotation = m.Rotation();
  // Zero and negative rotations leave the matrix as it is.
  if (rotation <= 0) return;
  const double a = rotation * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const bool sideways = (rotation >= 45 && rotation <= 135) || (rotation >= 225 && rotation <= 315);
  double cx, cy;
  // Right angles turn about the box centre, shifted across by 0.8 of the font size. Other angles
  // work out the centre from the rotated width and height, swapped for sideways angles.
  if (rotation == 90 || rotation == 180 || rotation == 270) {
    cx = X(box.Left + (fontSize * 0.8 + box.Width) / 2);
    cy = Y(box.Top + box.Height / 2);
  } else {
    const double bw = sideways ? box.Height : box.Width, bh = sideways ? box.Width : box.Height;
    cx = X(box.Left + (bw * c + bh * s) / 2);
    cy = Y(box.Top + (bw * s + bh * c) / 2);
  }
  // The matrix rotates by the angle and moves the origin to (cx, cy).
  FOut.cm(c, s, -s, c, cx, cy);
}

void TfrxPDFPageContent::DrawUnderlines(const TfrxCustomMemoView& m, const MemoBox& box, double lh) {
  // Example: a height of 100 and a line height of 15 give 6 lines, each at GapY + 1 + 15·i below
  // the top. The count never exceeds 10000.
  const int count = static_cast<int>(std::min(std::trunc(box.Height / lh), 10000.0));
  for (int i = 1; i <= count; ++i) {
    FOut.RG(Color(m.Frame.Color()));
    FOut.w(box.FrameWidth * 0.75);
    const double y = Y(box.Top + m.GapY + 1 + i * lh);
    FOut.Segment(X(box.Left), y, X(box.Left + box.Width), y);
  }
}

TfrxMemoGeometry TfrxPDFPageContent::MemoGeometry(const TfrxCustomMemoView& m, const MemoBox& box,
                                                  const TFont& font, double lineHeight, double layoutRoom) const {
  TfrxMemoGeometry g;
  g.PageHeight = FPageHeight;
  g.X0 = FX0;
  g.Y0 = FY0;
  g.Left = box.Left;
  g.Top = box.Top;
  // The planner gets the inner size, so the shadow never holds text.
  g.Width = box.InnerWidth;
  g.Height = box.InnerHeight;
  g.GapX = m.GapX;
  g.GapY = m.GapY;
  g.ParagraphGap = m.ParagraphGap;
  g.CharSpacing = m.CharSpacing;
  g.HAlign = m.HAlign;
  g.VAlign = m.VAlign;
  g.Rotation = m.Rotation();
  g.FontSize = font.Size;
  g.LineHeight = lineHeight;
  g.LayoutRoom = layoutRoom;
  return g;
}

// Which lines can show inside the memo's clip. Lines wholly above or below
// it are left out, so a long text costs what its box shows, not its length.
std::vector<bool> TfrxPDFPageContent::VisibleLines(const TfrxMemoGeometry& g, const MemoBox& box,
                                                   std::size_t count) const {
  std::vector<bool> visible(count, true);
  // Rotated text is not filtered: every line counts as visible.
  if (g.Rotation != 0) return visible;
  // Metrics left at their defaults are enough here, since only the planned Y of each line is used.
  std::vector<TfrxMemoLineMetrics> probe(count);
  // The band is the clip widened by one font size at each end, so lines partly inside still count.
  // Lines the planner does not return stay visible.
  const double top = Y(box.Top - box.FrameWidth) + g.FontSize, bottom = Y(box.Top + box.Height + box.FrameWidth) - g.FontSize;
  for (const TfrxMemoLinePlan& p : PlanMemoLines(g, probe))
    visible[static_cast<std::size_t>(p.Line)] = p.Y <= top && p.Y >= bottom;
  return visible;
}

TfrxPDFPageContent::MemoText TfrxPDFPageContent::LayMemoText(const TfrxCustomMemoView& m, const MemoBox& box,
                                                             const TFont& font, TfrxDrawText& dt,
                                                             double layoutRoom) {
  MemoText text;
  // An empty layout gives no lines, metrics or plan, which DrawMemo treats as no text.
  if (dt.Text().empty()) return text;
  const TfrxMemoGeometry g = MemoGeometry(m, box, font, dt.LineHeight(), layoutRoom);
  const std::vector<bool> visible = VisibleLines(g, box, dt.Text().size());
  text.Lines.resize(dt.Text().size());
  // Only visible lines are converted; the rest stay empty, so they are neither measured nor drawn.
  for (std::size_t i = 0; i < text.Lines.size(); ++i)
    if (visible[i]) text.Lines[i] = U32ToUtf8(dt.Text()[i].Str);
  text.Font = &FHost.DocumentFont(font);
  if (showsHTML(m, FSettings.HTMLTags)) {
    LayTaggedRuns(m, font, dt, visible, text);
    text.Plan = PlanMemoLines(g, text.Metrics);
    return text;
  }
  // Each line is measured alone without the paragraph gap; the planner receives the gap through
  // the geometry.
  dt.SetGaps(m.LineSpacing, m.CharSpacing, 0);
  text.Metrics.resize(text.Lines.size());
  for (std::size_t i = 0; i < text.Lines.size(); ++i) {
    TfrxMemoLineMetrics& mt = text.Metrics[i];
    mt.Empty = text.Lines[i].empty();
    if (mt.Empty) continue;
    // This replaces the layout's text, so dt.Text() no longer holds the memo's lines after this
    // loop. That is why Lines was copied first.
    dt.SetText({text.Lines[i]});
    mt.LayoutWidth = dt.CalcWidth();
    // The width comes back in page units and is turned into pixels by dividing by 0.75; character
    // spacing goes in already scaled.
    mt.DrawnWidth = TextLineWidth(*text.Font, font, text.Lines[i], m.RTLReading, m.CharSpacing * 0.75) / 0.75;
  }
  text.Plan = PlanMemoLines(g, text.Metrics);
  return text;
}

bool TfrxPDFPageContent::TextStaysInside(const MemoBox& box, const TFont& font, const MemoText& text) const {
  // No planned line means nothing can leave the box.
  if (text.Plan.empty()) return true;
  const TOutlineMetrics& fm = text.Font->Metrics();
  // A face without an em size is taken as 1000 units.
  const double em = fm.EmPixels > 0 ? fm.EmPixels : 1000, fs = font.Size;
  // The glyph box of the face, and a little room for ink past the advances.
  const double above = std::max(0.0, fm.FontBoxTop / em) * fs, below = std::max(0.0, -fm.FontBoxBottom / em) * fs;
  const double margin = fs * 0.05;
  const double left = X(box.Left - box.FrameWidth), right = X(box.Left + box.Width + box.FrameWidth);
  const double top = Y(box.Top - box.FrameWidth), bottom = Y(box.Top + box.Height + box.FrameWidth);
  for (const TfrxMemoLinePlan& p : text.Plan) {
    const TfrxMemoLineMetrics& mt = text.Metrics[static_cast<std::size_t>(p.Line)];
    // The wider of the layout and drawn widths is used, scaled by the line's horizontal scaling in
    // percent.
    const double drawn = std::max(mt.DrawnWidth, mt.LayoutWidth) * 0.75 * p.Scaling / 100;
    if (p.X - margin < left || p.X + drawn + margin > right) return false;
    // A line counts as outside when its glyph box above or below the baseline crosses the widened
    // box.
    if (p.Y + above > top || p.Y - below < bottom) return false;
  }
  return true;
}

void TfrxPDFPageContent::DrawMemoText(const TfrxCustomMemoView& m, const TFont& font, const MemoText& text) {
  if (text.Plan.empty()) return;
  // Tagged text is drawn run by run, each in its own font.
  if (!text.Runs.empty()) return DrawTaggedText(m, text);
  TfrxPDFFont& pdfFont = *text.Font;
  const bool eastAsian = IsEastAsianFamily(font.Name);
  // Bold and italic for East Asian families are imitated, by stroked outlines and a slanted matrix
  // in ShowText.
  const bool simBold = eastAsian && (font.Style & fsBold), simItalic = eastAsian && (font.Style & fsItalic);
  FOut.Tf(pdfFont.Name(), font.Size);
  // A font with no colour is drawn black.
  const std::string colorText = PDFColorText(font.Color == clNone ? clBlack : font.Color);
  FOut.rg(colorText);
  FOut.Tc(m.CharSpacing * 0.75);
  const double fs = font.Size;
  for (const TfrxMemoLinePlan& p : text.Plan) {
    FOut.Tz(p.Scaling);
    ShowText(pdfFont, font, text.Lines[static_cast<std::size_t>(p.Line)], m.RTLReading, m.CharSpacing * 0.75, p.X,
             p.Y, colorText, simBold, simItalic);
    // Decoration length follows the layout width and ignores the line's horizontal scaling.
    const double lw = text.Metrics[static_cast<std::size_t>(p.Line)].LayoutWidth * 0.75;
    if (font.Style & fsUnderline) {
      FOut.d("[] 0");
      FOut.RG(colorText);
      FOut.w(fs * 0.08);
      // The underline lies 0.12 of the font size below the baseline and the strike-out 0.28 above
      // it, both 0.08 of the size thick.
      FOut.Segment(p.X, p.Y - fs * 0.12, p.X + lw, p.Y - fs * 0.12);
    }
    if (font.Style & fsStrikeOut) {
      FOut.RG(colorText);
      FOut.w(fs * 0.08);
      FOut.Segment(p.X, p.Y + fs * 0.28, p.X + lw, p.Y + fs * 0.28);
    }
  }
}

// The runs of each line: a tag entry that does not continue its predecessor
// starts a new one, with its own style, colour and size.
void TfrxPDFPageContent::LayTaggedRuns(const TfrxCustomMemoView& m, const TFont& font, TfrxDrawText& dt,
                                       const std::vector<bool>& visible, MemoText& text) {
  const std::size_t n = dt.Text().size();
  text.Runs.resize(n);
  text.Metrics.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Invisible lines get no runs and are planned as empty.
    if (!visible[i]) {
      text.Metrics[i].Empty = true;
      continue;
    }
    const std::u32string& s = dt.Text()[i].Str;
    const TfrxHTMLTags& tags = dt.HTMLTags()[static_cast<int>(i)];
    std::vector<MemoText::Run>& runs = text.Runs[i];
    for (std::size_t k = 0; k < s.size(); ++k) {
      // Characters past the last tag entry stay in the current run.
      const bool tagged = k < static_cast<std::size_t>(tags.Count());
      // The first character always opens a run, so runs.back() below always exists. Later, only a
      // tag entry that is not default opens one.
      if (k == 0 || (tagged && !tags[static_cast<int>(k)].Default)) {
        MemoText::Run run;
        run.Font = font;
        if (tagged) {
          const TfrxHTMLTag& t = tags[static_cast<int>(k)];
          run.Font.Style = t.Style;
          run.Font.Color = t.Color;
          run.Font.Size = t.Size;
          // A tag that sets AddY lowers its run by the tag's size.
          run.Lower = t.AddY ? t.Size : 0;
        }
        runs.push_back(std::move(run));
      }
      AppendUtf8(runs.back().Text, s[k]);
    }
    TfrxMemoLineMetrics& mt = text.Metrics[i];
    mt.Empty = s.empty();
    for (MemoText::Run& run : runs) {
      run.Width =
          TextLineWidth(FHost.DocumentFont(run.Font), run.Font, run.Text, m.RTLReading, m.CharSpacing * 0.75) / 0.75;
      mt.DrawnWidth += run.Width;
    }
    // For tagged lines, the layout width is the sum of the drawn run widths.
    mt.LayoutWidth = mt.DrawnWidth;
  }
}

void TfrxPDFPageContent::DrawTaggedText(const TfrxCustomMemoView& m, const MemoText& text) {
  FOut.Tc(m.CharSpacing * 0.75);
  for (const TfrxMemoLinePlan& p : text.Plan) {
    FOut.Tz(p.Scaling);
    // Each run starts where the last one ended, advanced by its width in page units scaled like
    // the line.
    double x = p.X;
    for (const MemoText::Run& run : text.Runs[static_cast<std::size_t>(p.Line)]) {
      TfrxPDFFont& pdfFont = FHost.DocumentFont(run.Font);
      const double fs = run.Font.Size, y = p.Y - run.Lower * 0.75, w = run.Width * 0.75 * p.Scaling / 100;
      const std::string colorText = PDFColorText(run.Font.Color == clNone ? clBlack : run.Font.Color);
      FOut.Tf(pdfFont.Name(), run.Font.Size);
      FOut.rg(colorText);
      const bool eastAsian = IsEastAsianFamily(run.Font.Name);
      ShowText(pdfFont, run.Font, run.Text, m.RTLReading, m.CharSpacing * 0.75, x, y, colorText,
               eastAsian && (run.Font.Style & fsBold), eastAsian && (run.Font.Style & fsItalic));
      // Dash, colour and width are set once per decorated run before its segments.
      if (run.Font.Style & (fsUnderline | fsStrikeOut)) {
        FOut.d("[] 0");
        FOut.RG(colorText);
        FOut.w(fs * 0.08);
      }
      if (run.Font.Style & fsUnderline) FOut.Segment(x, y - fs * 0.12, x + w, y - fs * 0.12);
      if (run.Font.Style & fsStrikeOut) FOut.Segment(x, y + fs * 0.28, x + w, y + fs * 0.28);
      x += w;
    }
  }
}

// Hatching as the brush draws it: lines 8 pixels apart over the box.
void TfrxPDFPageContent::DrawHatchLines(const MemoBox& box, int style, std::uint32_t color) {
  const double w = box.InnerWidth, h = box.InnerHeight;
  // Nothing is drawn for sizes that are not positive (or NaN), for sizes over a million, which
  // would need too many lines, or for no colour.
  if (!(w > 0 && h > 0) || w + h > 1e6 || color == clNone) return;
  const bool hor = style == bsHorizontal || style == bsCross, ver = style == bsVertical || style == bsCross;
  const bool fd = style == bsFDiagonal || style == bsDiagCross, bd = style == bsBDiagonal || style == bsDiagCross;
  // The clip to the inner box cuts the lines at its edges.
  FOut.q();
  FOut.re(X(box.Left), Y(box.Top + h), w * 0.75, h * 0.75);
  FOut.W();
  FOut.n();
  FOut.RG(Color(color));
  FOut.d("[] 0");
  FOut.w(0.75);
  auto line = [&](double x1, double y1, double x2, double y2) {
    FOut.m(X(box.Left + x1), Y(box.Top + y1));
    FOut.l(X(box.Left + x2), Y(box.Top + y2));
  };
  for (double y = 0; hor && y < h; y += 8) line(0, y, w, y);
  for (double x = 0; ver && x < w; x += 8) line(x, 0, x, h);
  // Diagonals start at −h so that lines entering from the left edge still cross the box. Example:
  // w 20, h 10 gives k = −10, −2, 6, 14, each line spanning h across and h down.
  for (double k = -h; (fd || bd) && k < w; k += 8) {
    if (fd) line(k, 0, k + h, h);
    if (bd) line(k, h, k + h, 0);
  }
  // All hatch lines are stroked together as one path.
  FOut.S();
  FOut.Q();
}

void TfrxPDFPageContent::ShowText(TfrxPDFFont& font, const TFont& textFont, const std::string& text,
                                  bool rightToLeft, double charSpacing, double x, double y,
                                  const std::string& colorText, bool simBold, bool simItalic) {
  const double size = textFont.Size;
  FOut.BT();
  FOut.Td(x, y);
  // Tm replaces the position just set by Td with a slanted matrix at the same point.
  if (simItalic) FOut.Tm(1, 0, 0.3333, 1, x, y);
  if (simBold) {
    // Render mode 2 fills and strokes the glyphs, thickening them by a stroke 1/35 of the size.
    FOut.Tr(2);
    FOut.w(size / 35);
    FOut.RG(colorText);
  }
  FOut.Raw(ShowTextLine(font, textFont, text, rightToLeft, charSpacing).Operators);
  FOut.ET();
  // The render mode is reset after ET, so later text is not stroked.
  if (simBold) FOut.Tr(0);
}

void TfrxPDFPageContent::DrawArrow(double x1, double y1, double x2, double y2, const TfrxLineView& line) {
  // Head at (x2, y2) pointing away from (x1, y1); pixel geometry.
  const double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
  // A zero-length line has no direction, so it gets no head.
  if (len <= 0) return;
  const double ux = dx / len, uy = dy / len;
  // The base of the head lies ArrowLength back along the line, and its two corners lie ArrowWidth
  // to each side.
  const double bx = x2 - ux * line.ArrowLength, by = y2 - uy * line.ArrowLength;
  const double px = -uy * line.ArrowWidth, py = ux * line.ArrowWidth;
  FOut.m(X(bx + px), Y(by + py));
  FOut.l(X(x2), Y(y2));
  FOut.l(X(bx - px), Y(by - py));
  if (line.ArrowSolid) {
    // A solid head is closed, then filled and stroked; DrawLineView sets its fill colour
    // beforehand.
    FOut.h();
    FOut.B();
  } else {
    FOut.S();
  }
}

void TfrxPDFPageContent::DrawLineView(TfrxLineView& line) {
  const TfrxFrame& f = line.Frame;
  if (f.Color() == clNone) return;
  const double l = line.AbsLeft(), t = line.AbsTop(), r = l + line.Width(), b = t + line.Height();
  FOut.d(PDFDashPattern(f.Style(), f.Width()));
  FOut.RG(Color(f.Color()));
  FOut.w(f.Width() * 0.75);
  // The line runs from the top-left corner to the bottom-right corner of the view's rectangle.
  FOut.Segment(X(l), Y(t), X(r), Y(b));
  if (line.ArrowStart || line.ArrowEnd) {
    // Heads are always solid whatever the line's style. The start head points at (l, t) and the
    // end head at (r, b).
    FOut.d("[] 0");
    if (line.ArrowSolid) FOut.rg(Color(f.Color()));
    if (line.ArrowStart) DrawArrow(r, b, l, t, line);
    if (line.ArrowEnd) DrawArrow(l, t, r, b, line);
  }
}

void TfrxPDFPageContent::DrawShape(TfrxShapeView& shape) {
  const TfrxFrame& f = shape.Frame;
  const double l = shape.AbsLeft(), t = shape.AbsTop(), w = shape.Width(), h = shape.Height();
  const std::uint32_t fill = shape.FillHolder.BrushStyle() == bsClear ? clNone : shape.Color();
  const bool diagonal = shape.Shape == skDiagonal1 || shape.Shape == skDiagonal2;
  // Diagonals cannot be filled, so with no frame colour they draw nothing.
  if (f.Color() == clNone && (fill == clNone || diagonal)) return;
  // A missing frame colour leaves only the fill.
  const char paint = f.Color() == clNone ? 'f' : fill == clNone ? 'S' : 'B';
  // The stroke colour falls back to black when the frame has none.
  FOut.RG(Color(f.Color() == clNone ? clBlack : f.Color()));
  FOut.w(f.Width() * 0.75);
  if (!diagonal && fill != clNone) FOut.rg(Color(fill));
  auto polygon = [&](std::initializer_list<std::pair<double, double>> points) {
    bool first = true;
    for (const auto& [x, y] : points) {
      if (first) FOut.m(X(x), Y(y));
      else FOut.l(X(x), Y(y));
      first = false;
    }
  };
  auto curve = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
    FOut.c(X(x1), Y(y1), X(x2), Y(y2), X(x3), Y(y3));
  };
  constexpr double k1 = 1.5522847498, k2 = 0.4477152502;
  // Each case only builds the path; the paint step after the switch draws it. Diagonals return at
  // once because a segment needs no paint step.
  switch (shape.Shape) {
    case skDiagonal1: return FOut.Segment(X(l), Y(t + h), X(l + w), Y(t));
    case skDiagonal2: return FOut.Segment(X(l), Y(t), X(l + w), Y(t + h));
    case skTriangle:
      polygon({{l + w / 2, t}, {l + w, t + h}, {l, t + h}, {l + w / 2, t}});
      break;
    case skDiamond:
      polygon({{l + w / 2, t}, {l + w, t + h / 2}, {l + w / 2, t + h}, {l, t + h / 2}, {l + w / 2, t}});
      break;
    // The ellipse is four cubic curves, one per quarter, starting and ending at the middle of the
    // right side.
    case skEllipse: {
      const double rx = w / 2, ry = h / 2;
      FOut.m(X(l + 2 * rx), Y(t + ry));
      curve(l + 2 * rx, t + k1 * ry, l + k1 * rx, t + 2 * ry, l + rx, t + 2 * ry);
      curve(l + k2 * rx, t + 2 * ry, l, t + k1 * ry, l, t + ry);
      curve(l, t + k2 * ry, l + k2 * rx, t, l + rx, t);
      curve(l + k1 * rx, t, l + 2 * rx, t + k2 * ry, l + 2 * rx, t + ry);
      break;
    }
    case skRoundRectangle: {
      // Corner radius: a quarter of the shorter side, or the shape's curve in
      // tenths of that side's length when set.
      const double side = std::min(w, h);
      // Example: 100 by 40 gives a side of 40, so the radius is 10 by default and 12 with Curve 3.
      // The radius never exceeds 20, half the side.
      const double r = std::clamp(shape.Curve > 0 ? side * shape.Curve / 10 : side / 4, 0.0, side / 2);
      // The control points lie c from each corner along the straight sides.
      const double c = r * (1 - 0.5522847498);
      FOut.m(X(l + r), Y(t));
      FOut.l(X(l + w - r), Y(t));
      curve(l + w - c, t, l + w, t + c, l + w, t + r);
      FOut.l(X(l + w), Y(t + h - r));
      curve(l + w, t + h - c, l + w - c, t + h, l + w - r, t + h);
      FOut.l(X(l + r), Y(t + h));
      curve(l + c, t + h, l, t + h - c, l, t + h - r);
      FOut.l(X(l), Y(t + r));
      curve(l, t + c, l + c, t, l + r, t);
      break;
    }
    default:
      FOut.re(X(l), Y(t + h), w * 0.75, h * 0.75);
      break;
  }
  if (paint == 'f') FOut.f();
  else if (paint == 'S') FOut.S();
  else FOut.B();
}

void TfrxPDFPageContent::DrawCheckBox(TfrxCheckBoxView& box) {
  const double l = box.AbsLeft(), t = box.AbsTop(), w = box.Width(), h = box.Height();
  const std::uint32_t fill = box.FillHolder.BrushStyle() == bsClear ? clNone : box.Color();
  if (fill != clNone) {
    FOut.rg(Color(fill));
    FOut.re(X(l), Y(t + h), w * 0.75, h * 0.75);
    FOut.f();
  }
  DrawFrameLines(box.Frame, l, t, X(l + w), Y(t + h));
  // The mark fills the middle of the box, a fifth of the side in from each edge.
  const double side = std::min(w, h), m = side / 5;
  const double x1 = l + (w - side) / 2 + m, y1 = t + (h - side) / 2 + m, x2 = x1 + side - 2 * m,
               y2 = y1 + side - 2 * m;
  const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
  const int style = box.Checked ? box.CheckStyle : box.UncheckStyle;
  // An unchecked box with the empty style shows only its fill and frame.
  if (!box.Checked && style == usEmpty) return;
  // Only a checked mark takes the box's colour; unchecked marks are black.
  const std::uint32_t color = box.Checked ? box.CheckColor : clBlack;
  if (color == clNone) return;
  const bool thin = box.Checked ? style == csLineCross : style == usLineCross;
  FOut.d("[] 0");
  FOut.RG(Color(color));
  // The mark is a sixteenth of the side wide for line-cross styles and an eighth otherwise, never
  // under 1 pixel.
  FOut.w(std::max(1.0, side / (thin ? 16 : 8)) * 0.75);
  auto seg = [&](double a, double b, double c, double d) { FOut.Segment(X(a), Y(b), X(c), Y(d)); };
  if (box.Checked && style == csCheck) {
    FOut.m(X(x1), Y(my));
    FOut.l(X(x1 + (x2 - x1) / 3), Y(y2));
    FOut.l(X(x2), Y(y1));
    FOut.S();
  } else if ((box.Checked && style == csPlus)) {
    seg(mx, y1, mx, y2);
    seg(x1, my, x2, my);
  } else if (!box.Checked && style == usMinus) {
    seg(x1, my, x2, my);
  } else {
    seg(x1, y1, x2, y2);
    seg(x1, y2, x2, y1);
  }
}

bool TfrxPDFPageContent::RasterOf(TfrxView& view, TfrxPDFImage& image, double& dw, double& dh) {
  const double w = view.Width(), h = view.Height();
  // Print-optimized output renders at three times the pixel size.
  const int s = FSettings.PrintOptimized ? 3 : 1;
  // Example: width 100.4 at scale 3 gives roundEven(301.2) + 3 = 304 pixels. Drawn back at 1/3,
  // that is about 101.33.
  const int bw = roundEven(s * w) + s, bh = roundEven(s * h) + s;
  // Rasters over 2^26 pixels are refused, and the view then draws only its frame.
  if (static_cast<long long>(bw) * bh > (1LL << 26)) return false;
  const std::uint32_t fill = view.FillHolder.BrushStyle() == bsClear ? clNone : view.Color();
  TRasterCanvas canvas(bw, bh, fill);
  if (view.FillHolder.BrushStyle() > bsClear)
    DrawHatch(canvas, view.FillHolder.BrushStyle(), view.FillHolder.Brush()->ForeColor, s);
  dw = static_cast<double>(bw) / s;
  dh = static_cast<double>(bh) / s;
  return EncodePDFImage(CanvasPixels(canvas), FSettings.Quality, image);
}

bool TfrxPDFPageContent::PictureOf(TfrxView& view, TfrxPDFImage& image, double& dw, double& dh, double& dx,
                                   double& dy) {
  const double w = view.Width(), h = view.Height();
  dw = w;
  dh = h;
  dx = dy = 0;
  auto* pic = dynamic_cast<TfrxPictureView*>(&view);
  // Views that are not pictures are drawn as a raster of their fill and hatching.
  if (!pic) return RasterOf(view, image, dw, dh);
  TDecoded d;
  std::string error;
  // An empty picture is left out without a warning.
  if (pic->Picture.empty()) return false;
  if (!DecodePicture(pic->Picture, d, error)) {
    FHost.Warning("Picture \"" + pic->Name() + "\" left out: " + error);
    return false;
  }
  if (!EncodePDFImage(d, FSettings.Quality, image)) return false;
  // A stretched picture fills the view unless it keeps its aspect ratio. A picture that is not
  // stretched takes the image's own pixel size.
  if (pic->Stretched) {
    if (pic->KeepAspectRatio) {
      // Example: a 200 by 200 image in a 100 by 50 view gives k = 0.25, so 50 by 50.
      const double k = std::min(w / d.Width, h / d.Height);
      dw = d.Width * k;
      dh = d.Height * k;
    }
  } else {
    dw = d.Width;
    dh = d.Height;
  }
  if (pic->Center) {
    // Centering 50 by 50 in 100 by 50 gives dx = −25, which moves the image 25 pixels right, since
    // it is placed at l − dx.
    dx = (dw - w) / 2;
    dy = (dh - h) / 2;
  }
  return true;
}

void TfrxPDFPageContent::DrawPicture(TfrxView& view) {
  const double l = view.AbsLeft(), t = view.AbsTop(), w = view.Width(), h = view.Height();
  TfrxPDFImage image;
  double dw, dh, dx, dy;
  if (PictureOf(view, image, dw, dh, dx, dy)) {
    const int index = FHost.DocumentImage(image);
    FOut.q();
    // A picture larger than its view is cut at the view's edges.
    if (dw - dx > w + 0.01 || dh - dy > h + 0.01 || dx > 0 || dy > 0) {
      FOut.re(X(l), Y(t + h), w * 0.75, h * 0.75);
      FOut.W();
      FOut.n();
    }
    // The matrix maps the unit square to the image's size, with its bottom-left corner at the
    // converted point.
    FOut.cm(dw * 0.75, 0, 0, dh * 0.75, X(l - dx), Y(t - dy + dh));
    FOut.Do("/Im" + std::to_string(index));
    FOut.Q();
  }
  // The frame is drawn even when the picture failed.
  DrawFrameLines(view.Frame, l, t, X(l + w), Y(t + h));
}

}  // namespace fr
