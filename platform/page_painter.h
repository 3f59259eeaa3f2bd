// What a page is drawn onto: the painter interface the PDF replay calls,
// with its paths, pens, glyph runs and images. Painters over a raster image
// (cairo), a widget or a printer (Qt) implement it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fr {

// A PDF matrix [A B C D E F]: x' = A x + C y + E, y' = B x + D y + F.
struct TfrxPDFMatrix {
  double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;
  // This matrix applied first, then `then`.
  TfrxPDFMatrix operator*(const TfrxPDFMatrix& t) const {
    return {A * t.A + B * t.C, A * t.B + B * t.D, C * t.A + D * t.C,
            C * t.B + D * t.D, E * t.A + F * t.C + t.E, E * t.B + F * t.D + t.F};
  }
  void Apply(double x, double y, double& ox, double& oy) const {
    ox = A * x + C * y + E;
    oy = B * x + D * y + F;
  }
};

struct TfrxPDFColor {
  double R = 0, G = 0, B = 0;  // 0..1
};

// A path in user space, already mapped to page space by its matrix.
struct TfrxReplayPath {
  enum Kind : std::uint8_t { Move, Line, Curve, Close };
  struct Segment {
    Kind K;
    double X[3] = {0, 0, 0}, Y[3] = {0, 0, 0};  // Curve: two controls, then the end
  };
  std::vector<Segment> Segments;
};

struct TfrxStrokeStyle {
  double Width = 1;
  int Cap = 0, Join = 0;  // PDF codes: 0 butt / miter, 1 round, 2 square / bevel
  double MiterLimit = 10;
  std::vector<double> Dash;  // empty: solid
  double DashPhase = 0;
};

// An embedded TrueType program and how codes reach its glyphs. Painters may
// keep what they load from it keyed by the object's address: it lives as
// long as the replay that made it.
struct TfrxReplayFont {
  std::string Program;              // the FontFile2 bytes
  std::vector<std::uint16_t> CIDToGID;  // empty: identity
  std::uint16_t GlyphOf(std::uint16_t code) const {
    if (CIDToGID.empty()) return code;
    return code < CIDToGID.size() ? CIDToGID[code] : 0;
  }
};

// A run of glyphs in one font, size and matrix. A glyph's outline, in em
// units with y up, is scaled by (Size * HScale, Size), moved to (X, Rise)
// and mapped to page space by Matrix.
struct TfrxGlyphRun {
  const TfrxReplayFont* Font = nullptr;
  double Size = 0, HScale = 1, Rise = 0;
  TfrxPDFMatrix Matrix;
  struct Glyph {
    std::uint16_t Id;
    double X;
  };
  std::vector<Glyph> Glyphs;
  // 0 fill, 1 stroke, 2 fill then stroke, 3 invisible (PDF render modes).
  int Mode = 0;
  TfrxPDFColor Fill, Stroke;
  TfrxStrokeStyle Pen;
  TfrxPDFMatrix PenMatrix;  // the matrix the pen width is measured in
};

// Pixels row by row from the top, RGBA with straight alpha.
struct TfrxReplayImage {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> RGBA;
};

// Receives a page in page space: points, origin at the bottom left, y up.
class TfrxPagePainter {
 public:
  virtual ~TfrxPagePainter() = default;
  virtual void BeginPage(double width, double height) = 0;
  virtual void Save() = 0;
  virtual void Restore() = 0;
  // Intersects the clip with the path (nonzero or even-odd).
  virtual void Clip(const TfrxReplayPath& path, bool evenOdd) = 0;
  virtual void Fill(const TfrxReplayPath& path, const TfrxPDFColor& color, bool evenOdd) = 0;
  // The pen's width and dashes are measured in the space `penMatrix` maps to the page.
  virtual void Stroke(const TfrxReplayPath& path, const TfrxPDFColor& color, const TfrxStrokeStyle& pen,
                      const TfrxPDFMatrix& penMatrix) = 0;
  virtual void DrawGlyphs(const TfrxGlyphRun& run) = 0;
  // The image's unit square (top row at y = 1) mapped to the page by `matrix`.
  virtual void DrawImage(const TfrxReplayImage& image, const TfrxPDFMatrix& matrix) = 0;
};

// A stroke of straight lines along the device's pixel rows and columns, as
// frames and rules are, moved onto whole pixels and made whole pixels wide,
// as PDF viewers adjust strokes: a thin frame stays one crisp pixel instead
// of two grey ones. False (nothing filled in) for any other stroke.
struct TfrxAlignedStroke {
  TfrxReplayPath Path;  // device space
  double Width = 1;
  std::vector<double> Dash;
  double DashPhase = 0;
};
bool AlignStroke(const TfrxReplayPath& path, const TfrxStrokeStyle& pen, const TfrxPDFMatrix& penToDevice,
                 const TfrxPDFMatrix& pageToDevice, TfrxAlignedStroke& out);

}  // namespace fr
