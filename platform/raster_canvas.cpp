/*
 * Draws a report canvas onto a cairo ARGB32 image that the canvas owns, with fonts resolved
 * through the font service and turned into cached, unhinted cairo FreeType faces. TextOut resolves
 * the font lazily, shapes the line, places each glyph at the caller's character advances and draws
 * one glyph run per face. Rectangles and lines with odd whole widths sit on pixel centres. Clips
 * and rotations share one save depth, so they must be popped in the reverse order they were
 * pushed. The image can be read back pixel by pixel unpremultiplied, encoded as PNG in memory, or
 * written to a file through a temporary name.
 */
#include "platform/raster_canvas.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include <cairo-ft.h>
#include <cairo.h>
#include <unistd.h>

#include "platform/font_service.h"

namespace fr {
namespace {

// Colours are 0x00BBGGRR: the low byte is red, so 0x0000FF paints pure red.
void setColor(cairo_t* cr, std::uint32_t c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// clNone means draw nothing: fills, frames, lines and text in that colour return early.
bool isNone(std::uint32_t c) { return c == clNone; }

// cairo faces for our FreeType faces. Faces live for the whole process, and so
// do these: destroying them at exit would race cairo's own font caches.
cairo_font_face_t* cairoFace(const TResolvedFont& f) {
  static auto* cache = new std::map<std::tuple<const TFontFace*, bool, bool>, cairo_font_face_t*>();
  // The synthetic flags are part of the key, so one face used plain and with synthetic bold gets
  // two cairo faces.
  auto key = std::make_tuple(f.Face, f.SyntheticBold, f.SyntheticItalic);
  if (auto it = cache->find(key); it != cache->end()) return it->second;
  cairo_font_face_t* cf =
      cairo_ft_font_face_create_for_ft_face(static_cast<FT_Face>(f.Face->NativeFace()), FT_LOAD_NO_HINTING);
  unsigned synth = (f.SyntheticBold ? CAIRO_FT_SYNTHESIZE_BOLD : 0) | (f.SyntheticItalic ? CAIRO_FT_SYNTHESIZE_OBLIQUE : 0);
  // Cairo emboldens or slants the outlines itself when the resolved face lacks the requested
  // style.
  if (synth) cairo_ft_font_face_set_synthesize(cf, synth);
  cache->emplace(key, cf);
  return cf;
}

}  // namespace

struct TRasterCanvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int width = 1, height = 1, ppi = 96;
  // Counts the cairo_save calls made by PushClip and PushRotation, so PopClip never restores past
  // the state the canvas started with.
  int clipDepth = 0;
  TCanvasFont font;
  TResolvedFont resolved;
  // The em size in pixels, passed both to shaping and to cairo_set_font_size.
  int em = 13;
  // False means `resolved` and `em` are stale; ensureFont refills them before any text measurement
  // or drawing.
  bool fontReady = false;

  void ensureFont() {
    if (fontReady) return;
    TTextLayoutLock lock;
    resolved = ResolveFont(font.Name, font.Style, font.Charset);
    if (font.Height < 0) {
      // A negative height is the em size itself: -13 gives a 13-pixel em.
      em = -font.Height;
    } else {
      // A positive height is the cell height: em = cell * em / (ascent + descent).
      TOutlineMetrics m = resolved.Face->OutlineMetrics(resolved.Face->UnitsPerEm());
      // Metrics taken at the face's own units per em give the em-to-cell ratio: a 16-pixel cell
      // with units per em 2048 and ascent plus descent 2400 gives round(16 * 2048 / 2400) = 14.
      em = m.TextHeight > 0 ? static_cast<int>(std::lround(double(font.Height) * m.EmPixels / m.TextHeight))
                            : font.Height;
    }
    // Keeps em non-negative; TextOut draws nothing when it is 0.
    em = std::max(em, 0);
    fontReady = true;
  }
};

TRasterCanvas::TRasterCanvas(int width, int height, std::uint32_t background, int pixelsPerInch)
    : d_(std::make_unique<Impl>()) {
  // Sizes are clamped into 1..32767, within what a cairo image surface accepts.
  d_->width = std::clamp(width, 1, 32767);
  d_->height = std::clamp(height, 1, 32767);
  d_->ppi = pixelsPerInch > 0 ? pixelsPerInch : 96;
  // A new ARGB32 surface is all zero, so without a background paint the image stays transparent.
  d_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, d_->width, d_->height);
  d_->cr = cairo_create(d_->surface);
  cairo_font_options_t* fo = cairo_font_options_create();
  // No hinting and no hinted metrics keep glyphs at the fractional positions the advances give,
  // with grey antialiasing.
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(d_->cr, fo);
  cairo_font_options_destroy(fo);
  if (!isNone(background)) {
    setColor(d_->cr, background);
    cairo_paint(d_->cr);
  }
}

TRasterCanvas::~TRasterCanvas() {
  // The context goes first, as it references the surface.
  cairo_destroy(d_->cr);
  cairo_surface_destroy(d_->surface);
}

void* TRasterCanvas::NativeContext() const { return d_->cr; }

int TRasterCanvas::Width() const { return d_->width; }
int TRasterCanvas::Height() const { return d_->height; }
int TRasterCanvas::PixelsPerInchX() const { return d_->ppi; }
int TRasterCanvas::PixelsPerInchY() const { return d_->ppi; }

void TRasterCanvas::SetFont(const TCanvasFont& font) {
  // A change of colour or of underline or strikeout alone keeps the resolved face; only name,
  // style, charset or height mark it stale.
  if (font == d_->font && d_->fontReady) return;
  bool sameFace = font.Name == d_->font.Name && font.Style == d_->font.Style && font.Charset == d_->font.Charset &&
                  font.Height == d_->font.Height;
  d_->font = font;
  if (!sameFace) d_->fontReady = false;
}

const TCanvasFont& TRasterCanvas::Font() const { return d_->font; }

void TRasterCanvas::CharAdvances(std::u32string_view text, std::vector<int>& out) {
  d_->ensureFont();
  out.resize(text.size());
  // Only the bold and italic bits reach shaping; underline and strikeout do not change advances.
  // The output has one int per char32 of text.
  if (!text.empty())
    ShapedAdvances(*d_->resolved.Face, static_cast<std::uint8_t>(d_->font.Style & (fsBold | fsItalic)), text, d_->em,
                   out.data());
}

int TRasterCanvas::TextHeight() {
  d_->ensureFont();
  // The cell height at the current em, the same value TextOut uses to place the baseline.
  return d_->resolved.Face->OutlineMetrics(d_->em).TextHeight;
}

void TRasterCanvas::TextOut(int x, int y, std::u32string_view text, const std::vector<int>* advances,
                            bool rightToLeft) {
  if (text.empty() || isNone(d_->font.Color)) return;
  d_->ensureFont();
  const TFontFace& face = *d_->resolved.Face;
  const int em = d_->em;
  if (em == 0) return;
  std::vector<int> own;
  // Advances that are missing or shorter than the text are replaced with the canvas's own.
  if (!advances || advances->size() < text.size()) {
    CharAdvances(text, own);
    advances = &own;
  }
  int total = 0;
  // The sum of the caller's advances is the line width used for stretching and for the underline
  // and strikeout length.
  for (std::size_t i = 0; i < text.size(); ++i) total += (*advances)[i];

  TOutlineMetrics m = face.OutlineMetrics(em);
  // y is the top of the text cell; the baseline lies one ascent below it.
  const double baseline = y + m.TextAscent;
  const auto style = static_cast<std::uint8_t>(d_->font.Style & (fsBold | fsItalic));
  std::vector<TShapedGlyph> shaped;
  ShapeLine(face, style, text, rightToLeft, em, shaped);
  // Left-to-right text keeps the caller's character positions; text whose
  // visual order differs is stretched to the width the caller gave it.
  bool logicalOrder = true;
  // Clusters that never decrease mean glyphs come in character order, as in left-to-right text.
  for (std::size_t i = 1; i < shaped.size() && logicalOrder; ++i)
    logicalOrder = shaped[i].Cluster >= shaped[i - 1].Cluster;
  std::vector<double> startOf;
  double natural = 0;
  for (const TShapedGlyph& g : shaped) natural += g.Advance;
  // The stretch factor for reordered text: a caller width of 30 over a shaped width of 25 gives k
  // = 1.2.
  const double k = natural > 0 ? total / natural : 1.0;
  if (logicalOrder) {
    // Prefix sums of the caller's advances: x = 10 with advances {7, 8} gives starts {10, 17, 25}.
    startOf.resize(text.size() + 1);
    double at = x;
    for (std::size_t i = 0; i < text.size(); ++i) {
      startOf[i] = at;
      at += (*advances)[i];
    }
    startOf[text.size()] = at;
  }
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(shaped.size());
  std::vector<const TFontFace*> faces;
  faces.reserve(shaped.size());
  double pen = x, inCluster = 0;
  for (const TShapedGlyph& g : shaped) {
    double px;
    if (logicalOrder) {
      if (g.ClusterStart) inCluster = 0;
      // A glyph starts at its cluster's caller position, plus the advances of earlier glyphs in
      // the same cluster; the cluster index is clamped to the final entry.
      px = startOf[std::min<std::size_t>(g.Cluster, text.size())] + inCluster + g.XOffset;
      inCluster += g.Advance;
    } else {
      // Reordered text flows from x with every advance and offset scaled by k.
      px = pen + g.XOffset * k;
      pen += g.Advance * k;
    }
    // Cairo's y grows downwards, so an upward shaping offset is subtracted from the baseline.
    glyphs.push_back({g.Glyph, px, baseline - g.YOffset});
    faces.push_back(g.Face);
  }
  cairo_t* cr = d_->cr;
  // Save and restore keep the font size, face, colour and line width out of the shared context.
  cairo_save(cr);
  cairo_set_font_size(cr, em);
  setColor(cr, d_->font.Color);
  // One call per run of glyphs of one face: the memo's own or a fallback.
  for (std::size_t i = 0; i < glyphs.size();) {
    // Extends j over consecutive glyphs of the same face, so each face run is one
    // cairo_show_glyphs call.
    std::size_t j = i + 1;
    while (j < glyphs.size() && faces[j] == faces[i]) ++j;
    // Fallback faces are drawn as they are, as the PDF shows them.
    const TResolvedFont rf = faces[i] == d_->resolved.Face ? d_->resolved : TResolvedFont{faces[i], false, false};
    cairo_set_font_face(cr, cairoFace(rf));
    cairo_show_glyphs(cr, glyphs.data() + i, static_cast<int>(j - i));
    i = j;
  }
  // The font's underline thickness, or em / 14 without one, rounded and at least one pixel.
  const double thick = std::max(1.0, std::round(m.UnderlineThickness > 0 ? m.UnderlineThickness : em / 14.0));
  if (d_->font.Style & fsUnderline) {
    // Rounding and adding half the thickness puts the line's edges on pixel boundaries: a 1-pixel
    // line is centred at .5.
    double uy = std::round(baseline - m.UnderlinePosition) + thick / 2;
    cairo_set_line_width(cr, thick);
    cairo_move_to(cr, x, uy);
    cairo_line_to(cr, x + total, uy);
    cairo_stroke(cr);
  }
  if (d_->font.Style & fsStrikeOut) {
    // The strikeout sits half an x-height above the baseline, snapped the same way.
    double sy = std::round(baseline - m.XHeight / 2.0) + thick / 2;
    cairo_set_line_width(cr, thick);
    cairo_move_to(cr, x, sy);
    cairo_line_to(cr, x + total, sy);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void TRasterCanvas::FillRect(const TRect& r, std::uint32_t color) {
  // Empty or inverted rectangles draw nothing.
  if (isNone(color) || r.Width() <= 0 || r.Height() <= 0) return;
  setColor(d_->cr, color);
  cairo_rectangle(d_->cr, r.Left, r.Top, r.Width(), r.Height());
  cairo_fill(d_->cr);
}

void TRasterCanvas::FrameRect(const TRect& r, std::uint32_t color, double width) {
  if (isNone(color) || width <= 0) return;
  setColor(d_->cr, color);
  cairo_set_line_width(d_->cr, width);
  cairo_set_dash(d_->cr, nullptr, 0, 0);
  // Pixel-centred so a 1-pixel frame covers whole pixels, as on the platform.
  const double o = std::fmod(width, 2.0) == 1.0 ? 0.5 : 0.0;
  // Centred strokes with one pixel less extent cover exactly the rectangle's pixels: Left 0 and
  // width 10 stroke from 0.5 to 9.5, covering pixels 0 to 9.
  cairo_rectangle(d_->cr, r.Left + o, r.Top + o, r.Width() - 1, r.Height() - 1);
  cairo_stroke(d_->cr);
}

void TRasterCanvas::Line(double x1, double y1, double x2, double y2, std::uint32_t color, double width,
                         TPenStyle style) {
  if (isNone(color) || width <= 0) return;
  cairo_t* cr = d_->cr;
  setColor(cr, color);
  cairo_set_line_width(cr, width);
  // Dash and gap lengths scale with the pen: width 2 gives 12-pixel dashes and 4-pixel gaps.
  const double D = width * 6, dd = width * 2;
  switch (style) {
    case psDash: { double p[] = {D, dd}; cairo_set_dash(cr, p, 2, 0); break; }
    case psDot: { double p[] = {dd, dd}; cairo_set_dash(cr, p, 2, 0); break; }
    case psDashDot: { double p[] = {D, dd, dd, dd}; cairo_set_dash(cr, p, 4, 0); break; }
    case psDashDotDot: { double p[] = {D, dd, dd, dd, dd, dd}; cairo_set_dash(cr, p, 6, 0); break; }
    default: cairo_set_dash(cr, nullptr, 0, 0);
  }
  const double o = std::fmod(width, 2.0) == 1.0 ? 0.5 : 0.0;
  // Horizontal and vertical lines sit on pixel centres.
  if (y1 == y2) { y1 += o; y2 += o; }
  // With width 1, x = 5 becomes 5.5, filling pixel column 5 alone.
  if (x1 == x2) { x1 += o; x2 += o; }
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_stroke(cr);
  // Back to solid, so later strokes on the shared context do not inherit the dash.
  cairo_set_dash(cr, nullptr, 0, 0);
}

void TRasterCanvas::PushClip(const TRect& r) {
  cairo_save(d_->cr);
  ++d_->clipDepth;
  // A negative size is clamped to zero, which clips everything away until PopClip.
  cairo_rectangle(d_->cr, r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
  cairo_clip(d_->cr);
}

void TRasterCanvas::PopClip() {
  // Extra pops are ignored.
  if (d_->clipDepth == 0) return;
  --d_->clipDepth;
  cairo_restore(d_->cr);
}

void TRasterCanvas::PushRotation(double cx, double cy, double degrees) {
  cairo_save(d_->cr);
  ++d_->clipDepth;
  // Translating to the centre, rotating and translating back turns later drawing about (cx, cy).
  cairo_translate(d_->cr, cx, cy);
  // Device y grows downwards, so counter-clockwise on screen is a negative angle.
  cairo_rotate(d_->cr, -degrees * M_PI / 180.0);
  cairo_translate(d_->cr, -cx, -cy);
}

// Rotation shares the clip's save depth, so this pops whichever of the two was pushed last.
void TRasterCanvas::PopRotation() { PopClip(); }

TPixel TRasterCanvas::PixelAt(int x, int y) const {
  TPixel p;
  if (x < 0 || y < 0 || x >= d_->width || y >= d_->height) return p;
  // Pending cairo drawing must reach the pixel buffer before it is read.
  cairo_surface_flush(d_->surface);
  const unsigned char* data = cairo_image_surface_get_data(d_->surface);
  const int stride = cairo_image_surface_get_stride(d_->surface);
  std::uint32_t v;
  // A pixel is one native-endian 32-bit word, alpha in the top byte and premultiplied colour
  // below; memcpy reads it without alignment assumptions.
  std::memcpy(&v, data + y * stride + x * 4, 4);
  p.A = v >> 24;
  auto un = [&](std::uint32_t c) {
    // Undoes premultiplication with rounding, capped at 255: colour 64 at alpha 128 gives (64 *
    // 255 + 64) / 128 = 128. Zero alpha gives zero colour.
    return static_cast<std::uint8_t>(p.A ? std::min<std::uint32_t>(255, (c * 255 + p.A / 2) / p.A) : 0);
  };
  p.R = un((v >> 16) & 0xFF);
  p.G = un((v >> 8) & 0xFF);
  p.B = un(v & 0xFF);
  return p;
}

std::string TRasterCanvas::EncodePNG() const {
  std::string out;
  cairo_surface_flush(d_->surface);
  // Cairo calls this with each chunk of PNG data; it appends to the string passed as closure.
  auto writer = [](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  // A failed encode leaves no partial bytes.
  if (cairo_surface_write_to_png_stream(d_->surface, writer, &out) != CAIRO_STATUS_SUCCESS) out.clear();
  return out;
}

bool TRasterCanvas::SavePNG(const std::string& fileName, std::string* error) const {
  auto fail = [&](const std::string& msg) {
    if (error) *error = msg;
    return false;
  };
  std::string png = EncodePNG();
  if (png.empty()) return fail("Cannot encode the picture as PNG");
  // The PNG is written to fileName.tmp and renamed over fileName only when every write succeeded.
  const std::string tmp = fileName + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return fail("Cannot write \"" + fileName + "\": " + std::strerror(errno));
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  ok = (std::fflush(f) == 0) && ok;
  // err keeps the errno from the write and flush, so fclose cannot overwrite the cause.
  int err = errno;
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), fileName.c_str()) != 0) {
    // When the data was written, only rename can have failed, so its errno is reported; the
    // temporary file is removed in either case.
    if (ok) err = errno;
    ::unlink(tmp.c_str());
    return fail("Cannot write \"" + fileName + "\": " + std::strerror(err));
  }
  return true;
}

}  // namespace fr
