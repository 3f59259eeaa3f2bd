/*
 * Implements the page painter on the cairo context of a raster canvas, mapping page points to
 * device pixels through a y-flipping base matrix that BeginPage sets. Paths are built under the
 * base matrix, so cairo stores them in pixels, and the pen's own matrix is then set for width and
 * dashes; strokes first try the pixel-snapped form from AlignStroke. Embedded TrueType programs
 * become cairo faces through FreeType, one per replay font, and their bytes and FreeType face stay
 * alive until cairo lets the face go. The constructor saves the context and the destructor unwinds
 * every Save plus that outer save, so the canvas gets its state back.
 */
#include "platform/raster_painter.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace fr {
namespace {

// One FreeType library for the faces made from embedded programs; creating
// and dropping faces is serialised, as FreeType asks.
std::mutex& libraryMutex() {
  static std::mutex m;
  return m;
}

FT_Library library() {
  // Created once on first use and kept for the process; null if FreeType cannot start, which
  // faceFromProgram reports as an unreadable font.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

// What a cairo face made from a font program keeps alive: the bytes and the
// FreeType face. cairo may hold the face in its caches after the painter is
// gone, so they go when cairo lets the face go.
struct FaceData {
  std::string Bytes;
  FT_Face Face = nullptr;
};

// Only the key's address matters to cairo; it tags the FaceData attached to each face.
const cairo_user_data_key_t kFaceDataKey{};

// Cairo calls this when it destroys the face; the FreeType face is freed under the library mutex,
// then the bytes.
void dropFaceData(void* p) {
  auto* data = static_cast<FaceData*>(p);
  {
    std::lock_guard<std::mutex> lock(libraryMutex());
    if (data->Face) FT_Done_Face(data->Face);
  }
  delete data;
}

cairo_font_face_t* faceFromProgram(const std::string& program) {
  auto data = std::make_unique<FaceData>();
  // FreeType reads a memory face in place, so the bytes are kept next to the face for as long as
  // it lives.
  data->Bytes = program;
  {
    std::lock_guard<std::mutex> lock(libraryMutex());
    FT_Library lib = library();
    if (!lib || FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(data->Bytes.data()),
                                   static_cast<FT_Long>(data->Bytes.size()), 0, &data->Face) != 0) {
      data->Face = nullptr;
      // The unique_ptr frees the bytes on the way out.
      throw std::runtime_error("an embedded font that FreeType cannot read");
    }
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(data->Face, FT_LOAD_NO_HINTING);
  // When attaching fails, the data is still owned here, so the face and FreeType face are dropped
  // before throwing.
  if (cairo_font_face_set_user_data(face, &kFaceDataKey, data.get(), dropFaceData) != CAIRO_STATUS_SUCCESS) {
    cairo_font_face_destroy(face);
    std::lock_guard<std::mutex> lock(libraryMutex());
    FT_Done_Face(data->Face);
    throw std::runtime_error("out of memory for a font");
  }
  // From here cairo owns the data and frees it through dropFaceData.
  data.release();
  return face;
}

cairo_matrix_t toCairo(const TfrxPDFMatrix& m) {
  cairo_matrix_t c;
  // The PDF order A B C D E F matches cairo's xx, yx, xy, yy, x0, y0.
  cairo_matrix_init(&c, m.A, m.B, m.C, m.D, m.E, m.F);
  return c;
}

bool invertible(const TfrxPDFMatrix& m) {
  const double det = m.A * m.D - m.B * m.C;
  // A pen or placement matrix that squashes space to a line or a point is treated as unusable.
  return std::isfinite(det) && std::abs(det) > 1e-12;
}

void setColor(cairo_t* cr, const TfrxPDFColor& c) { cairo_set_source_rgb(cr, c.R, c.G, c.B); }

}  // namespace

struct TRasterPainter::Impl {
  cairo_t* cr = nullptr;
  double scale = 1;
  TfrxPDFMatrix base;  // page space to device pixels
  // The number of Save calls not yet restored, so the destructor can unwind them.
  int depth = 0;
  // One cairo face per replay font address, released in the destructor; cairo may keep the face,
  // and its data, longer.
  std::map<const TfrxReplayFont*, cairo_font_face_t*> faces;

  void path(const TfrxReplayPath& p) {
    // Points go through the base matrix as they are added, so the path is held in device pixels
    // whatever matrix is set later.
    cairo_set_matrix(cr, &baseCairo);
    cairo_new_path(cr);
    for (const auto& s : p.Segments) {
      switch (s.K) {
        case TfrxReplayPath::Move: cairo_move_to(cr, s.X[0], s.Y[0]); break;
        case TfrxReplayPath::Line: cairo_line_to(cr, s.X[0], s.Y[0]); break;
        case TfrxReplayPath::Curve: cairo_curve_to(cr, s.X[0], s.Y[0], s.X[1], s.Y[1], s.X[2], s.Y[2]); break;
        case TfrxReplayPath::Close: cairo_close_path(cr); break;
      }
    }
  }
  void pen(const TfrxStrokeStyle& p, const TfrxPDFMatrix& penMatrix) {
    // The width and dashes are measured in the pen's space: set it after the
    // path is built (cairo keeps the path in device space).
    cairo_matrix_t m = toCairo(invertible(penMatrix) ? penMatrix * base : base);
    cairo_set_matrix(cr, &m);
    // A zero width is the thinnest line the device can show.
    double w = p.Width;
    if (w <= 0) {
      double dx = 1, dy = 0;
      // Measures one device pixel in pen units: with 2 pixels per point and an identity pen, a
      // zero width becomes 0.5, one pixel.
      cairo_device_to_user_distance(cr, &dx, &dy);
      w = std::hypot(dx, dy);
    }
    TfrxStrokeStyle style = p;
    style.Width = w;
    penStyle(style);
  }
  void penStyle(const TfrxStrokeStyle& p) {
    cairo_set_line_width(cr, p.Width);
    // PDF cap codes 0, 1, 2 map to butt, round, square; joins 0, 1, 2 to miter, round, bevel;
    // other codes fall to butt and miter.
    cairo_set_line_cap(cr, p.Cap == 1 ? CAIRO_LINE_CAP_ROUND : p.Cap == 2 ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, p.Join == 1 ? CAIRO_LINE_JOIN_ROUND : p.Join == 2 ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, p.MiterLimit);
    cairo_set_dash(cr, p.Dash.empty() ? nullptr : p.Dash.data(), static_cast<int>(p.Dash.size()), p.DashPhase);
  }
  bool strokeAligned(const TfrxReplayPath& p, const TfrxPDFColor& color, const TfrxStrokeStyle& s,
                     const TfrxPDFMatrix& penMatrix) {
    TfrxAlignedStroke a;
    // The pen matrix followed by the base maps pen units to pixels: at 2 pixels per point a
    // 0.5-point width becomes 1 pixel.
    if (!AlignStroke(p, s, (invertible(penMatrix) ? penMatrix : TfrxPDFMatrix{}) * base, base, a)) return false;
    // AlignStroke returns device coordinates and widths, so they are drawn under the identity
    // matrix.
    cairo_identity_matrix(cr);
    cairo_new_path(cr);
    for (const auto& seg : a.Path.Segments) {
      if (seg.K == TfrxReplayPath::Move) cairo_move_to(cr, seg.X[0], seg.Y[0]);
      else if (seg.K == TfrxReplayPath::Line) cairo_line_to(cr, seg.X[0], seg.Y[0]);
      else cairo_close_path(cr);
    }
    setColor(cr, color);
    TfrxStrokeStyle device = s;
    device.Width = a.Width;
    device.Dash = a.Dash;
    device.DashPhase = a.DashPhase;
    penStyle(device);
    cairo_stroke(cr);
    return true;
  }
  cairo_font_face_t* face(const TfrxReplayFont& f) {
    // The address is a valid key because a replay font lives as long as the replay that made it.
    if (auto it = faces.find(&f); it != faces.end()) return it->second;
    cairo_font_face_t* cf = faceFromProgram(f.Program);
    faces.emplace(&f, cf);
    return cf;
  }
  // Cached cairo form of base, refreshed wherever base changes.
  cairo_matrix_t baseCairo;
};

TRasterPainter::TRasterPainter(TRasterCanvas& canvas, double pixelsPerPoint) : d_(std::make_unique<Impl>()) {
  d_->cr = static_cast<cairo_t*>(canvas.NativeContext());
  d_->scale = pixelsPerPoint;
  // Until BeginPage gives a page height, page y = 0 maps to the top row of pixels.
  d_->base = {pixelsPerPoint, 0, 0, -pixelsPerPoint, 0, 0};
  d_->baseCairo = toCairo(d_->base);
  // The outer save lets the destructor return the canvas context to its state before the painter.
  cairo_save(d_->cr);
}

TRasterPainter::~TRasterPainter() {
  while (d_->depth > 0) Restore();
  cairo_restore(d_->cr);
  for (auto& [font, face] : d_->faces) cairo_font_face_destroy(face);
}

void TRasterPainter::BeginPage(double /*width*/, double height) {
  // The y flip puts the page's bottom-left origin at the bottom of the image: with 2 pixels per
  // point and height 842, y = 842 maps to row 0 and y = 0 to row 1684.
  d_->base = {d_->scale, 0, 0, -d_->scale, 0, height * d_->scale};
  // The canvas draws glyphs unhinted already, as PDF viewers do.
  d_->baseCairo = toCairo(d_->base);
}

void TRasterPainter::Save() {
  cairo_save(d_->cr);
  // Clips set by Clip stay until the matching Restore.
  ++d_->depth;
}

void TRasterPainter::Restore() {
  if (d_->depth == 0) return;
  cairo_restore(d_->cr);
  --d_->depth;
}

void TRasterPainter::Clip(const TfrxReplayPath& path, bool evenOdd) {
  d_->path(path);
  cairo_set_fill_rule(d_->cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_clip(d_->cr);
}

void TRasterPainter::Fill(const TfrxReplayPath& path, const TfrxPDFColor& color, bool evenOdd) {
  d_->path(path);
  setColor(d_->cr, color);
  cairo_set_fill_rule(d_->cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(d_->cr);
}

void TRasterPainter::Stroke(const TfrxReplayPath& path, const TfrxPDFColor& color, const TfrxStrokeStyle& pen,
                            const TfrxPDFMatrix& penMatrix) {
  // Straight axis-aligned strokes are drawn snapped to pixels; every other stroke falls through to
  // the general path.
  if (d_->strokeAligned(path, color, pen, penMatrix)) return;
  d_->path(path);
  setColor(d_->cr, color);
  d_->pen(pen, penMatrix);
  cairo_stroke(d_->cr);
}

void TRasterPainter::DrawGlyphs(const TfrxGlyphRun& run) {
  if (!run.Font || run.Glyphs.empty()) return;
  // Maps text space straight to device pixels.
  const TfrxPDFMatrix text = run.Matrix * d_->base;
  // The text matrix's y points up after the base flip while cairo's glyph space points down, so
  // the negative size keeps glyphs upright.
  const TfrxPDFMatrix glyphScale{run.Size * run.HScale, 0, 0, -run.Size, 0, 0};
  // A zero font size or collapsed text matrix gives nothing to draw.
  if (!invertible(text) || !invertible(glyphScale)) return;  // text of no size shows nothing
  cairo_t* cr = d_->cr;
  cairo_save(cr);
  const cairo_matrix_t m = toCairo(text);
  cairo_set_matrix(cr, &m);
  cairo_set_font_face(cr, d_->face(*run.Font));
  const cairo_matrix_t fm = toCairo(glyphScale);
  cairo_set_font_matrix(cr, &fm);
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(run.Glyphs.size());
  // Glyph origins are in text space, at each glyph's X on the rise line.
  for (const auto& g : run.Glyphs) glyphs.push_back({g.Id, g.X, run.Rise});
  // Fill alone uses cairo_show_glyphs; any other mode builds the glyph outlines as a path first.
  const bool fill = run.Mode == 0 || run.Mode == 2, stroke = run.Mode == 1 || run.Mode == 2;
  if (fill && !stroke) {
    setColor(cr, run.Fill);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  } else {
    cairo_new_path(cr);
    cairo_glyph_path(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    if (fill) {
      setColor(cr, run.Fill);
      // The path is kept for the stroke that follows.
      cairo_fill_preserve(cr);
    }
    setColor(cr, run.Stroke);
    // pen only changes the matrix; the glyph path is already held in pixels.
    d_->pen(run.Pen, run.PenMatrix);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

void TRasterPainter::DrawImage(const TfrxReplayImage& image, const TfrxPDFMatrix& matrix) {
  // An image whose pixel data is shorter than width * height * 4 is skipped.
  if (image.Width <= 0 || image.Height <= 0 ||
      image.RGBA.size() < static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4)
    return;
  const TfrxPDFMatrix place = matrix * d_->base;
  if (!invertible(place)) return;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.Width, image.Height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return;
  }
  // The surface must be flushed before its pixels are written directly.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < image.Height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    const std::uint8_t* in = image.RGBA.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width) * 4;
    for (int x = 0; x < image.Width; ++x, in += 4) {
      const std::uint32_t a = in[3];
      // Cairo wants premultiplied colour, rounded: 255 at alpha 128 gives (255 * 128 + 127) / 255
      // = 128.
      auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      // One native-endian word per pixel: alpha, then red, green, blue from top byte to bottom.
      row[x] = a << 24 | pre(in[0]) << 16 | pre(in[1]) << 8 | pre(in[2]);
    }
  }
  // Tells cairo the pixels changed outside its drawing calls.
  cairo_surface_mark_dirty(s);
  cairo_t* cr = d_->cr;
  cairo_save(cr);
  const cairo_matrix_t m = toCairo(place);
  cairo_set_matrix(cr, &m);
  // The unit square, its top row at y = 1, holds the pixels.
  cairo_translate(cr, 0, 1);
  // Pixel (0, 0) lands at (0, 1), the top left of the unit square, and pixel (Width, Height) at
  // (1, 0).
  cairo_scale(cr, 1.0 / image.Width, -1.0 / image.Height);
  cairo_set_source_surface(cr, s, 0, 0);
  // Padding repeats edge pixels, so filtering does not fade the image's borders to transparent.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_new_path(cr);
  // In pixel units this rectangle is exactly the unit square.
  cairo_rectangle(cr, 0, 0, image.Width, image.Height);
  cairo_fill(cr);
  cairo_restore(cr);
  // The restore has already released the context's use of the surface as its source.
  cairo_surface_destroy(s);
}

}  // namespace fr
