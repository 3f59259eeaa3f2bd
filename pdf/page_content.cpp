#include "pdf/page_content.h"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

#include "engine/text_layout.h"
#include "pdf/jpeg_writer.h"
#include "platform/raster_canvas.h"
#include "base/utf8.h"
#include "report/views.h"

namespace fr {
namespace {

constexpr std::string_view kEOL = "\r\n";

// Halves to even; values beyond any page are held at the int range.
int roundEven(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::nearbyint(std::clamp(v, -1e9, 1e9)));
}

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

void setupLayout(TfrxDrawText& dt, const TfrxCustomMemoView& m, const TFont& font, bool htmlTags) {
  dt.SetFont(font);
  dt.SetOptions(m.WordWrap, htmlTags, m.Rotation(), m.Wysiwyg, m.Clipped, m.WordBreak, m.RTLReading);
  dt.SetGaps(m.LineSpacing, m.CharSpacing, m.ParagraphGap);
}

bool showsHTML(const TfrxCustomMemoView& m, bool htmlTagsSetting) {
  return m.AllowHTMLTags && htmlTagsSetting && m.Text().find('<') != std::string::npos;
}

// Pictures as stored: JPEG or PNG; RGBA, not premultiplied.
struct TDecoded {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> RGBA;
};

bool decodePNG(std::string_view data, TDecoded& out) {
  struct Reader {
    std::string_view data;
    std::size_t pos = 0;
  } reader{data};
  auto read = [](void* closure, unsigned char* buf, unsigned int len) -> cairo_status_t {
    auto* r = static_cast<Reader*>(closure);
    if (r->data.size() - r->pos < len) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(r->data.data() + r->pos, len, buf);
    r->pos += len;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &reader);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_t* argb = s;
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
    argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
                                      cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  cairo_surface_flush(argb);
  out.Width = cairo_image_surface_get_width(argb);
  out.Height = cairo_image_surface_get_height(argb);
  const int stride = cairo_image_surface_get_stride(argb);
  const unsigned char* px = cairo_image_surface_get_data(argb);
  out.RGBA.resize(static_cast<std::size_t>(out.Width) * out.Height * 4);
  for (int y = 0; y < out.Height && px; ++y)
    for (int x = 0; x < out.Width; ++x) {
      std::uint32_t v;
      std::copy_n(px + static_cast<std::size_t>(y) * stride + x * 4, 4, reinterpret_cast<unsigned char*>(&v));
      const std::uint8_t a = v >> 24;
      auto un = [a](std::uint32_t c) -> std::uint8_t { return a ? static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a)) : 0; };
      std::uint8_t* o = &out.RGBA[(static_cast<std::size_t>(y) * out.Width + x) * 4];
      o[0] = un((v >> 16) & 0xFF);
      o[1] = un((v >> 8) & 0xFF);
      o[2] = un(v & 0xFF);
      o[3] = a;
    }
  cairo_surface_destroy(argb);
  return out.Width > 0 && out.Height > 0;
}

bool decodePicture(std::string_view data, TDecoded& out) {
  if (data.size() > 2 && std::uint8_t(data[0]) == 0xFF && std::uint8_t(data[1]) == 0xD8) {
    TJPEGImage j;
    if (!DecodeJPEG(data, j)) return false;
    out.Width = j.Width;
    out.Height = j.Height;
    out.RGBA.resize(static_cast<std::size_t>(j.Width) * j.Height * 4);
    for (std::size_t i = 0, n = static_cast<std::size_t>(j.Width) * j.Height; i < n; ++i) {
      std::copy_n(&j.Pixels[i * 3], 3, &out.RGBA[i * 4]);
      out.RGBA[i * 4 + 3] = 255;
    }
    return true;
  }
  if (data.size() > 8 && data.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return decodePNG(data, out);
  return false;
}

// Transparent pixels are painted on white; their coverage becomes the mask.
bool toImage(const TDecoded& d, int quality, TfrxPDFImage& image) {
  TJPEGImage j;
  j.Width = d.Width;
  j.Height = d.Height;
  j.Pixels.resize(static_cast<std::size_t>(d.Width) * d.Height * 3);
  std::string mask(static_cast<std::size_t>(d.Width) * d.Height, '\xFF');
  bool transparent = false;
  for (std::size_t i = 0, n = mask.size(); i < n; ++i) {
    const std::uint8_t* p = &d.RGBA[i * 4];
    const unsigned a = p[3];
    for (int c = 0; c < 3; ++c) j.Pixels[i * 3 + c] = static_cast<std::uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
    mask[i] = static_cast<char>(a);
    transparent |= a != 255;
  }
  image.Width = d.Width;
  image.Height = d.Height;
  if (!EncodeJPEG(j, quality, image.JPEG)) return false;
  if (transparent) image.Mask = std::move(mask);
  return true;
}

void drawHatch(TRasterCanvas& c, int style, std::uint32_t color, int s) {
  const int w = c.Width(), h = c.Height(), step = 8 * s;
  const bool hor = style == bsHorizontal || style == bsCross, ver = style == bsVertical || style == bsCross;
  const bool fd = style == bsFDiagonal || style == bsDiagCross, bd = style == bsBDiagonal || style == bsDiagCross;
  for (int y = 0; hor && y < h; y += step) c.Line(0, y, w, y, color, s);
  for (int x = 0; ver && x < w; x += step) c.Line(x, 0, x, h, color, s);
  for (int k = -h; (fd || bd) && k < w; k += step) {
    if (fd) c.Line(k, 0, k + h, h, color, s);
    if (bd) c.Line(k, h, k + h, 0, color, s);
  }
}

}  // namespace

std::string PDFNum(double v) {
  // Readers reject numbers far beyond any page; broken geometry is held
  // inside a range they accept rather than written as garbage.
  if (!std::isfinite(v)) v = 0;
  v = std::clamp(v, -1e9, 1e9);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  if (r.ec != std::errc()) return "0.00";
  std::string s(buf, r.ptr);
  if (s == "-0.00") s = "0.00";
  return s;
}

std::uint32_t ResolveColor(std::uint32_t color) {
  if (color == clNone || !(color & 0x80000000u)) return color & (color == clNone ? 0xFFFFFFFFu : 0x00FFFFFFu);
  // The platform's classic defaults, by system colour index.
  static constexpr std::uint32_t kSystem[] = {
      0xC8D0D4, 0x984E3A, 0x6A240A, 0x808080, 0xF0F0F0, 0xFFFFFF, 0x000000, 0x000000, 0x000000, 0xFFFFFF,
      0x808080, 0x808080, 0x808080, 0x6A240A, 0xFFFFFF, 0xF0F0F0, 0x808080, 0x808080, 0x000000, 0x000000,
      0xFFFFFF, 0x404040, 0xE0E0E0, 0x000000, 0xE1FFFF, 0xB5B5B5, 0xCC6600, 0xF0CAA6, 0xF2E4D7, 0x6A240A,
      0xF0F0F0};
  const std::uint32_t index = color & 0xFF;
  return index < std::size(kSystem) ? kSystem[index] : clBlack;
}

std::string PDFColorText(std::uint32_t color) {
  const std::uint32_t c = ResolveColor(color);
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
    const unsigned n = v * 100 / 256;
    return std::string("0.") + (n < 10 ? "0" : "") + std::to_string(n);
  };
  return part(c & 0xFF) + " " + part((c >> 8) & 0xFF) + " " + part((c >> 16) & 0xFF);
}

std::string PDFDashText(int frameStyle, double width) {
  const std::string D = PDFNum(width * 6) + " ", d = PDFNum(width * 2) + " ";
  switch (frameStyle) {
    case fsDash: return "[" + D + "] 0 d";
    case fsDot: return "[" + d + D + "] 0 d";
    case fsDashDot: return "[" + D + D + d + D + "] 0 d";
    case fsDashDotDot: return "[" + D + D + d + D + d + D + "] 0 d";
    default: return "[] 0 d";
  }
}

TfrxPDFPageContent::TfrxPDFPageContent(TfrxPDFPageHost& host, const TfrxPDFDrawSettings& settings,
                                       double pageHeight, double x0, double y0)
    : FHost(host), FSettings(settings), FPageHeight(pageHeight), FX0(x0), FY0(y0) {}

void TfrxPDFPageContent::Line(const std::string& s) {
  FData += s;
  FData += kEOL;
}

const std::string& TfrxPDFPageContent::Color(std::uint32_t color) {
  if (color != FLastColor || FLastColorText.empty()) {
    FLastColor = color;
    FLastColorText = PDFColorText(color);
  }
  return FLastColorText;
}

void TfrxPDFPageContent::Segment(double x1, double y1, double x2, double y2) {
  Line(PDFNum(x1) + " " + PDFNum(y1) + " m");
  Line(PDFNum(x2) + " " + PDFNum(y2) + " l");
  Line("S");
}

void TfrxPDFPageContent::DrawView(TfrxView& view) {
  if (auto* memo = dynamic_cast<TfrxCustomMemoView*>(&view)) {
    const int brush = memo->FillHolder.BrushStyle();
    if ((brush == bsSolid || brush == bsClear) && !showsHTML(*memo, FSettings.HTMLTags)) return DrawMemo(*memo);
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
  if (!frame.Typ || frame.Color() == clNone) return;
  Line(Color(frame.Color()) + " RG");
  struct Side {
    int bit;
    const TfrxFrameLine* line;
    double x1, y1, x2, y2;     // the side
    double ix1, iy1, ix2, iy2;  // the inner line of a double side
  };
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
    if (!(frame.Typ & s.bit) || s.line->Color == clNone) continue;
    Line(Color(s.line->Color) + " RG");
    Line(PDFDashText(s.line->Style, s.line->Width));
    Line(PDFNum(s.line->Width * 0.75) + " w");
    Segment(s.x1, s.y1, s.x2, s.y2);
    if (s.line->Style == fsDouble) Segment(s.ix1, s.iy1, s.ix2, s.iy2);
  }
}

void TfrxPDFPageContent::DrawMemo(TfrxCustomMemoView& m) {
  const double left = m.AbsLeft(), top = m.AbsTop(), width = m.Width(), height = m.Height();
  const TfrxFrame& frame = m.Frame;
  const double fw = frame.Width();
  Line("q");
  Line(PDFNum(X(left - fw)) + " " + PDFNum(Y(top + height + fw)) + " " + PDFNum((2 * fw + width) * 0.75) + " " +
       PDFNum((2 * fw + height) * 0.75) + " re");
  Line("W");
  Line("n");

  // The shadow takes its width from the box only when it is drawn.
  const double sw = frame.DropShadow ? frame.ShadowWidth : 0;
  const double w1 = width - sw, h1 = height - sw;
  const double right = X(left + w1), bottom = Y(top + h1);
  if (frame.DropShadow) {
    const std::string c = Color(frame.ShadowColor);
    Line(c + " rg");
    Line(c + " RG");
    Line(PDFNum(X(left + w1)) + " " + PDFNum(Y(top + height)) + " " + PDFNum(sw * 0.75) + " " + PDFNum(h1 * 0.75) +
         " re");
    Line("B");
    Line(PDFNum(X(left + sw)) + " " + PDFNum(Y(top + height)) + " " + PDFNum(w1 * 0.75) + " " + PDFNum(sw * 0.75) +
         " re");
    Line("B");
  }

  TFont font = m.Font();
  if (m.Highlights.Count() > 0 && m.Highlights.At(0)->Active && m.Highlights.At(0)->ApplyFont)
    font = m.Highlights.At(0)->Font;

  TfrxDrawText& dt = TfrxDrawText::Shared();
  TLayoutLock lock(dt);
  setupLayout(dt, m, font, m.AllowHTMLTags);
  const TRect rect = memoTextRect(m, left, top);
  dt.SetDimensions(rect, rect);
  dt.SetText(m.Memo.Lines);
  const double lh = dt.LineHeight();

  const std::uint32_t fill = m.FillHolder.BrushStyle() == bsClear ? clNone : m.Color();
  if (fill != clNone) {
    Line(Color(fill) + " rg");
    Line(PDFNum(X(left)) + " " + PDFNum(bottom) + " " + PDFNum(w1 * 0.75) + " " + PDFNum(h1 * 0.75) + " re");
    Line("f");
  }
  DrawFrameLines(frame, left, top, right, bottom);

  const int rotation = m.Rotation();
  const double fs = font.Size;
  if (rotation > 0) {
    const double a = rotation * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    const bool sideways = (rotation >= 45 && rotation <= 135) || (rotation >= 225 && rotation <= 315);
    double cx, cy;
    if (rotation == 90 || rotation == 180 || rotation == 270) {
      cx = X(left + (fs * 0.8 + width) / 2);
      cy = Y(top + height / 2);
    } else {
      const double bw = sideways ? height : width, bh = sideways ? width : height;
      cx = X(left + (bw * c + bh * s) / 2);
      cy = Y(top + (bw * s + bh * c) / 2);
    }
    Line(PDFNum(c) + " " + PDFNum(s) + " " + PDFNum(-s) + " " + PDFNum(c) + " " + PDFNum(cx) + " " + PDFNum(cy) +
         " cm");
  }

  if (m.Underlines && lh > 0 && frame.Color() != clNone) {
    const int count = static_cast<int>(std::min(std::trunc(height / lh), 10000.0));
    for (int i = 1; i <= count; ++i) {
      Line(Color(frame.Color()) + " RG");
      Line(PDFNum(fw * 0.75) + " w");
      const double y = Y(top + m.GapY + 1 + i * lh);
      Segment(X(left), y, X(left + width), y);
    }
  }

  std::vector<std::string> lines;
  for (const TfrxWrappedLine& l : dt.Text()) lines.push_back(U32ToUtf8(l.Str));
  if (!lines.empty()) {
    TfrxPDFFont& pdfFont = FHost.DocumentFont(font);
    const bool eastAsian = IsEastAsianFamily(font.Name);
    const bool simBold = eastAsian && (font.Style & fsBold), simItalic = eastAsian && (font.Style & fsItalic);
    Line(pdfFont.Name() + " " + std::to_string(font.Size) + " Tf");
    const std::uint32_t textColor = font.Color == clNone ? clBlack : font.Color;
    const std::string colorText = PDFColorText(textColor);
    Line(colorText + " rg");
    if (m.CharSpacing * 0.75 != 0) Line(PDFNum(m.CharSpacing * 0.75) + " Tc");
    dt.SetGaps(m.LineSpacing, m.CharSpacing, 0);

    const int n = static_cast<int>(lines.size());
    const bool sideways = (rotation >= 45 && rotation <= 135) || (rotation >= 225 && rotation <= 315);
    const double boxW = sideways ? h1 : w1, boxH = sideways ? w1 : h1;
    double scaling = 100;  // the Tz in force
    for (int i = 0; i < n; ++i) {
      if (lines[i].empty()) continue;
      const double g = i == 0 ? m.ParagraphGap : 0;
      dt.SetText({lines[i]});
      const double lw = dt.CalcWidth();
      double x, y;
      if (rotation == 0) {
        const double sx = left + 1.5 * m.GapX + g + fs / 100, avail = w1 - 2 * m.GapX - g;
        double px = sx;
        if (m.HAlign == haRight) px = sx + avail - lw;
        else if (m.HAlign == haCenter) px = sx + (avail - lw) / 2;
        x = X(px) + (m.HAlign == haRight ? m.CharSpacing * 0.75 : 0);
        const double sy = top + m.GapY - fs / 10, availH = h1 - 2 * m.GapY;
        double py = sy + (i + 1) * lh;
        if (m.VAlign == vaBottom) py = sy + availH - (n - i - 1) * lh;
        else if (m.VAlign == vaCenter) py = sy + (availH - n * lh) / 2 + (i + 1) * lh;
        y = Y(py);
      } else {
        x = (m.HAlign == haRight ? boxW / 2 - lw : m.HAlign == haCenter ? -lw / 2 : -boxW / 2) * 0.75;
        const double dy = m.VAlign == vaBottom ? boxH / 2 - (n - i - 1) * lh
                          : m.VAlign == vaCenter ? (i + 1) * lh - n * lh / 2
                                                 : (i + 1) * lh - boxH / 2;
        y = -dy * 0.75 + fs * 0.4;
      }
      // The layout measures at its own resolution, the reader draws at the
      // whole point size, a few tenths of a percent wider, and the line starts
      // half a gap in: a line the layout filled would cross the memo's right
      // edge. Such a line alone is narrowed to the room it has.
      double lineScaling = 100;
      if (rotation == 0) {
        const std::u32string chars = Utf8ToU32(lines[i]);
        const double drawnPx = pdfFont.Face().TextExtent(chars, 1000).Width * font.Size / 1000.0 / 0.75 +
                               m.CharSpacing * static_cast<double>(chars.size());
        const double roomPx = w1 - 2.5 * m.GapX - g + 1;
        if (drawnPx > roomPx && drawnPx > 0) lineScaling = std::max(90.0, std::floor(100 * roomPx / drawnPx * 100) / 100);
      }
      if (lineScaling != scaling) {
        Line(PDFNum(lineScaling) + " Tz");
        scaling = lineScaling;
      }
      const std::string xy = PDFNum(x) + " " + PDFNum(y);
      Line("BT");
      Line(xy + " Td");
      if (simItalic) Line("1 0 0.3333 1 " + xy + " Tm");
      if (simBold) Line("2 Tr " + PDFNum(fs / 35) + " w " + colorText + " RG");
      Line("<" + TfrxPDFFont::GlyphsHex(pdfFont.GetGlyphs(lines[i], m.RTLReading)) + "> Tj");
      Line("ET");
      if (simBold) Line("0 Tr");
      if (font.Style & fsUnderline) {
        Line("[] 0 d");
        Line(colorText + " RG");
        Line(PDFNum(fs * 0.08) + " w");
        Segment(x, y - fs * 0.12, x + lw * 0.75, y - fs * 0.12);
      }
      if (font.Style & fsStrikeOut) {
        Line(colorText + " RG");
        Line(PDFNum(fs * 0.08) + " w");
        Segment(x, y + fs * 0.28, x + lw * 0.75, y + fs * 0.28);
      }
    }
  }
  Line("Q");
}

void TfrxPDFPageContent::DrawArrow(double x1, double y1, double x2, double y2, const TfrxLineView& line) {
  // Head at (x2, y2) pointing away from (x1, y1); pixel geometry.
  const double dx = x2 - x1, dy = y2 - y1, len = std::hypot(dx, dy);
  if (len <= 0) return;
  const double ux = dx / len, uy = dy / len;
  const double bx = x2 - ux * line.ArrowLength, by = y2 - uy * line.ArrowLength;
  const double px = -uy * line.ArrowWidth, py = ux * line.ArrowWidth;
  const std::string tip = PDFNum(X(x2)) + " " + PDFNum(Y(y2));
  Line(PDFNum(X(bx + px)) + " " + PDFNum(Y(by + py)) + " m");
  Line(tip + " l");
  Line(PDFNum(X(bx - px)) + " " + PDFNum(Y(by - py)) + " l");
  if (line.ArrowSolid) {
    Line("h");
    Line("B");
  } else {
    Line("S");
  }
}

void TfrxPDFPageContent::DrawLineView(TfrxLineView& line) {
  const TfrxFrame& f = line.Frame;
  if (f.Color() == clNone) return;
  const double l = line.AbsLeft(), t = line.AbsTop(), r = l + line.Width(), b = t + line.Height();
  Line(PDFDashText(f.Style(), f.Width()));
  Line(Color(f.Color()) + " RG");
  Line(PDFNum(f.Width() * 0.75) + " w");
  Segment(X(l), Y(t), X(r), Y(b));
  if (line.ArrowStart || line.ArrowEnd) {
    Line("[] 0 d");
    if (line.ArrowSolid) Line(Color(f.Color()) + " rg");
    if (line.ArrowStart) DrawArrow(r, b, l, t, line);
    if (line.ArrowEnd) DrawArrow(l, t, r, b, line);
  }
}

void TfrxPDFPageContent::DrawShape(TfrxShapeView& shape) {
  const TfrxFrame& f = shape.Frame;
  const double l = shape.AbsLeft(), t = shape.AbsTop(), w = shape.Width(), h = shape.Height();
  const std::uint32_t fill = shape.FillHolder.BrushStyle() == bsClear ? clNone : shape.Color();
  const bool diagonal = shape.Shape == skDiagonal1 || shape.Shape == skDiagonal2;
  if (f.Color() == clNone && (fill == clNone || diagonal)) return;
  // A missing frame colour leaves only the fill.
  const std::string paint = f.Color() == clNone ? "f" : fill == clNone ? "S" : "B";
  Line(Color(f.Color() == clNone ? clBlack : f.Color()) + " RG");
  Line(PDFNum(f.Width() * 0.75) + " w");
  if (!diagonal && fill != clNone) Line(Color(fill) + " rg");
  auto pt = [&](double x, double y) { return PDFNum(X(x)) + " " + PDFNum(Y(y)); };
  auto curve = [&](double x1, double y1, double x2, double y2, double x3, double y3) {
    Line(pt(x1, y1) + " " + pt(x2, y2) + " " + pt(x3, y3) + " c");
  };
  constexpr double k1 = 1.5522847498, k2 = 0.4477152502;
  switch (shape.Shape) {
    case skDiagonal1: return Segment(X(l), Y(t + h), X(l + w), Y(t));
    case skDiagonal2: return Segment(X(l), Y(t), X(l + w), Y(t + h));
    case skTriangle:
      Line(pt(l + w / 2, t) + " m " + pt(l + w, t + h) + " l " + pt(l, t + h) + " l " + pt(l + w / 2, t) + " l");
      break;
    case skDiamond:
      Line(pt(l + w / 2, t) + " m " + pt(l + w, t + h / 2) + " l " + pt(l + w / 2, t + h) + " l " +
           pt(l, t + h / 2) + " l " + pt(l + w / 2, t) + " l");
      break;
    case skEllipse: {
      const double rx = w / 2, ry = h / 2;
      Line(pt(l + 2 * rx, t + ry) + " m");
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
      const double r = std::clamp(shape.Curve > 0 ? side * shape.Curve / 10 : side / 4, 0.0, side / 2);
      const double c = r * (1 - 0.5522847498);
      Line(pt(l + r, t) + " m");
      Line(pt(l + w - r, t) + " l");
      curve(l + w - c, t, l + w, t + c, l + w, t + r);
      Line(pt(l + w, t + h - r) + " l");
      curve(l + w, t + h - c, l + w - c, t + h, l + w - r, t + h);
      Line(pt(l + r, t + h) + " l");
      curve(l + c, t + h, l, t + h - c, l, t + h - r);
      Line(pt(l, t + r) + " l");
      curve(l, t + c, l + c, t, l + r, t);
      break;
    }
    default:
      Line(pt(l, t + h) + " " + PDFNum(w * 0.75) + " " + PDFNum(h * 0.75) + " re");
      break;
  }
  Line(paint);
}

void TfrxPDFPageContent::DrawCheckBox(TfrxCheckBoxView& box) {
  const double l = box.AbsLeft(), t = box.AbsTop(), w = box.Width(), h = box.Height();
  const std::uint32_t fill = box.FillHolder.BrushStyle() == bsClear ? clNone : box.Color();
  if (fill != clNone) {
    Line(Color(fill) + " rg");
    Line(PDFNum(X(l)) + " " + PDFNum(Y(t + h)) + " " + PDFNum(w * 0.75) + " " + PDFNum(h * 0.75) + " re");
    Line("f");
  }
  DrawFrameLines(box.Frame, l, t, X(l + w), Y(t + h));
  // The mark fills the middle of the box, a fifth of the side in from each edge.
  const double side = std::min(w, h), m = side / 5;
  const double x1 = l + (w - side) / 2 + m, y1 = t + (h - side) / 2 + m, x2 = x1 + side - 2 * m,
               y2 = y1 + side - 2 * m;
  const double mx = (x1 + x2) / 2, my = (y1 + y2) / 2;
  const int style = box.Checked ? box.CheckStyle : box.UncheckStyle;
  if (!box.Checked && style == usEmpty) return;
  const std::uint32_t color = box.Checked ? box.CheckColor : clBlack;
  if (color == clNone) return;
  const bool thin = box.Checked ? style == csLineCross : style == usLineCross;
  Line("[] 0 d");
  Line(Color(color) + " RG");
  Line(PDFNum(std::max(1.0, side / (thin ? 16 : 8)) * 0.75) + " w");
  auto seg = [&](double a, double b, double c, double d) { Segment(X(a), Y(b), X(c), Y(d)); };
  if (box.Checked && style == csCheck) {
    Line(PDFNum(X(x1)) + " " + PDFNum(Y(my)) + " m");
    Line(PDFNum(X(x1 + (x2 - x1) / 3)) + " " + PDFNum(Y(y2)) + " l");
    Line(PDFNum(X(x2)) + " " + PDFNum(Y(y1)) + " l");
    Line("S");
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

void TfrxPDFPageContent::DrawPicture(TfrxView& view) {
  const double l = view.AbsLeft(), t = view.AbsTop(), w = view.Width(), h = view.Height();
  TfrxPDFImage image;
  double dw = w, dh = h, dx = 0, dy = 0;
  bool ok = false;
  if (auto* pic = dynamic_cast<TfrxPictureView*>(&view)) {
    TDecoded d;
    if (!pic->Picture.empty() && decodePicture(pic->Picture, d) && toImage(d, FSettings.Quality, image)) {
      ok = true;
      if (pic->Stretched) {
        if (pic->KeepAspectRatio) {
          const double k = std::min(w / d.Width, h / d.Height);
          dw = d.Width * k;
          dh = d.Height * k;
        }
      } else {
        dw = d.Width;
        dh = d.Height;
      }
      if (pic->Center) {
        dx = (dw - w) / 2;
        dy = (dh - h) / 2;
      }
    }
  } else {
    const auto* memo = dynamic_cast<TfrxCustomMemoView*>(&view);
    const int s = memo ? (memo->FillHolder.BrushStyle() > bsClear && !FSettings.PrintOptimized ? 1 : 3)
                       : FSettings.PrintOptimized ? 3 : 1;
    const int bw = roundEven(s * w) + s, bh = roundEven(s * h) + s;
    if (static_cast<long long>(bw) * bh <= (1LL << 26)) {
      const std::uint32_t fill = view.FillHolder.BrushStyle() == bsClear ? clNone : view.Color();
      TRasterCanvas canvas(bw, bh, fill);
      if (view.FillHolder.BrushStyle() > bsClear) drawHatch(canvas, view.FillHolder.BrushStyle(), view.FillHolder.Brush()->ForeColor, s);
      if (memo) {
        TfrxDrawText& dt = TfrxDrawText::Shared();
        TLayoutLock lock(dt);
        setupLayout(dt, *memo, memo->Font(), memo->AllowHTMLTags && FSettings.HTMLTags);
        const TRect r = memoTextRect(*memo, l, t);
        const TRect device{roundEven((r.Left - l) * s), roundEven((r.Top - t) * s), roundEven((r.Right - l) * s),
                           roundEven((r.Bottom - t) * s)};
        dt.SetDimensions(r, device, 1, s, s);
        dt.SetText(memo->Memo.Lines);
        dt.DrawText(canvas, memo->HAlign, memo->VAlign);
      }
      TDecoded d;
      d.Width = bw;
      d.Height = bh;
      d.RGBA.resize(static_cast<std::size_t>(bw) * bh * 4);
      for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
          const TPixel p = canvas.PixelAt(x, y);
          std::uint8_t* o = &d.RGBA[(static_cast<std::size_t>(y) * bw + x) * 4];
          o[0] = p.R;
          o[1] = p.G;
          o[2] = p.B;
          o[3] = p.A;
        }
      ok = toImage(d, FSettings.Quality, image);
      dw = static_cast<double>(bw) / s;
      dh = static_cast<double>(bh) / s;
    }
  }
  if (ok) {
    const int index = FHost.DocumentImage(image);
    Line("q");
    // A picture larger than its view is cut at the view's edges.
    if (dw - dx > w + 0.01 || dh - dy > h + 0.01 || dx > 0 || dy > 0) {
      Line(PDFNum(X(l)) + " " + PDFNum(Y(t + h)) + " " + PDFNum(w * 0.75) + " " + PDFNum(h * 0.75) + " re");
      Line("W");
      Line("n");
    }
    Line(PDFNum(dw * 0.75) + " 0 0 " + PDFNum(dh * 0.75) + " " + PDFNum(X(l - dx)) + " " + PDFNum(Y(t - dy + dh)) +
         " cm");
    Line("/Im" + std::to_string(index) + " Do");
    Line("Q");
  }
  DrawFrameLines(view.Frame, l, t, X(l + w), Y(t + h));
}

}  // namespace fr
