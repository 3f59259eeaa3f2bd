/*
 * Replays PDF page operations on a QPainter by converting the replay's paths, colours and matrices
 * into Qt types. BeginPage must come first, because it sets FBase, the map from page points (y up)
 * to device pixels. Each drawing call sets its own painter transform, so no call depends on the
 * transform the previous one left. Clip state is kept and undone only through Save and Restore.
 * Embedded fonts are built once per font object and size and are cached in FFonts.
 */
#include "app/page_painter_qt.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainterPath>
#include <cmath>
#include <stdexcept>

namespace fr {
namespace {

QTransform toQt(const TfrxPDFMatrix& m) { return QTransform(m.A, m.B, m.C, m.D, m.E, m.F); }

QColor toQt(const TfrxPDFColor& c) { return QColor::fromRgbF(float(c.R), float(c.G), float(c.B)); }

QPainterPath toQt(const TfrxReplayPath& p, bool evenOdd) {
  QPainterPath path;
  path.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  for (const auto& s : p.Segments) {
    switch (s.K) {
      case TfrxReplayPath::Move: path.moveTo(s.X[0], s.Y[0]); break;
      case TfrxReplayPath::Line: path.lineTo(s.X[0], s.Y[0]); break;
      case TfrxReplayPath::Curve: path.cubicTo(s.X[0], s.Y[0], s.X[1], s.Y[1], s.X[2], s.Y[2]); break;
      case TfrxReplayPath::Close: path.closeSubpath(); break;
    }
  }
  return path;
}

// A near-zero or non-finite determinant counts as singular. Callers then either skip the drawing
// or fall back to the identity.
bool invertible(const QTransform& t) { return std::abs(t.determinant()) > 1e-12 && std::isfinite(t.determinant()); }

QPen pdfPen(const TfrxPDFColor& color, const TfrxStrokeStyle& s) {
  QPen pen(toQt(color));
  // A zero width is the thinnest line the device shows.
  pen.setWidthF(s.Width);
  if (s.Width <= 0) pen.setCosmetic(true);
  pen.setCapStyle(s.Cap == 1 ? Qt::RoundCap : s.Cap == 2 ? Qt::SquareCap : Qt::FlatCap);
  pen.setJoinStyle(s.Join == 1 ? Qt::RoundJoin : s.Join == 2 ? Qt::BevelJoin : Qt::MiterJoin);
  pen.setMiterLimit(s.MiterLimit / 2);  // Qt counts from the pen's half width
  if (!s.Dash.empty() && s.Width > 0) {
    // Qt's dashes are in pen widths; an odd count repeats, as PDF's do.
    QList<qreal> dashes;
    // An odd dash list is doubled so that Qt sees on/off pairs. For example, Dash {3} at width 2
    // becomes {1.5, 1.5}. Each length is floored at 1e-3 so that zero-length dots stay positive,
    // and a zero width skips dashes because every length is divided by it.
    for (int k = 0; k < (s.Dash.size() % 2 ? 2 : 1); ++k)
      for (double v : s.Dash) dashes << std::max(v, 1e-3) / s.Width;
    pen.setDashPattern(dashes);
    pen.setDashOffset(s.DashPhase / s.Width);
  }
  return pen;
}

}  // namespace

TQtPagePainter::TQtPagePainter(QPainter& painter, double pixelsPerPoint, QPointF origin)
    : FPainter(painter), FScale(pixelsPerPoint), FOrigin(origin) {
  FPainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
}

void TQtPagePainter::BeginPage(double /*width*/, double height) {
  // The y axis is flipped and shifted by the page height so that the page's top lands at the
  // origin. With scale 2, height 842 and origin (0,0), y = 0 maps to 1684 and y = 842 maps to 0.
  FBase = QTransform(FScale, 0, 0, -FScale, FOrigin.x(), FOrigin.y() + height * FScale);
}

void TQtPagePainter::Save() { FPainter.save(); }
void TQtPagePainter::Restore() { FPainter.restore(); }

void TQtPagePainter::Clip(const TfrxReplayPath& path, bool evenOdd) {
  FPainter.setTransform(FBase);
  // IntersectClip makes each clip narrow the current one, and the clip path is read under FBase.
  FPainter.setClipPath(toQt(path, evenOdd), Qt::IntersectClip);
}

void TQtPagePainter::Fill(const TfrxReplayPath& path, const TfrxPDFColor& color, bool evenOdd) {
  FPainter.setTransform(FBase);
  FPainter.fillPath(toQt(path, evenOdd), toQt(color));
}

void TQtPagePainter::Stroke(const TfrxReplayPath& path, const TfrxPDFColor& color, const TfrxStrokeStyle& pen,
                            const TfrxPDFMatrix& penMatrix) {
  QTransform space = toQt(penMatrix);
  if (!invertible(space)) space = QTransform();
  const QTransform device = space * FBase;
  TfrxAlignedStroke aligned;
  if (AlignStroke(path, pen, {device.m11(), device.m12(), device.m21(), device.m22(), device.dx(), device.dy()},
                  {FBase.m11(), FBase.m12(), FBase.m21(), FBase.m22(), FBase.dx(), FBase.dy()}, aligned)) {
    FPainter.resetTransform();
    TfrxStrokeStyle style = pen;
    style.Width = aligned.Width;
    style.Dash = aligned.Dash;
    style.DashPhase = aligned.DashPhase;
    FPainter.strokePath(toQt(aligned.Path, false), pdfPen(color, style));
    return;
  }
  // The pen is measured in its own space: the path goes there first.
  const QPainterPath inPenSpace = space.inverted().map(toQt(path, false));
  FPainter.setTransform(space * FBase);
  FPainter.strokePath(inPenSpace, pdfPen(color, pen));
}

const QRawFont& TQtPagePainter::FontOf(const TfrxReplayFont& font, double size) {
  if (auto it = FFonts.find({&font, size}); it != FFonts.end()) return it->second;
  const QRawFont raw(QByteArray(font.Program.data(), static_cast<qsizetype>(font.Program.size())), size,
                     QFont::PreferNoHinting);
  // The throw happens before emplace, so an unreadable font is never cached. DrawPage in the
  // preview turns the throw into an error message.
  if (!raw.isValid()) throw std::runtime_error("an embedded font that Qt cannot read");
  return FFonts.emplace(std::make_pair(&font, size), raw).first->second;
}

void TQtPagePainter::DrawGlyphs(const TfrxGlyphRun& run) {
  if (!run.Font || run.Glyphs.empty() || !(run.Size > 0) || !(run.HScale > 0)) return;
  const QTransform text = toQt(run.Matrix) * FBase;
  if (!invertible(text)) return;
  const QRawFont& font = FontOf(*run.Font, run.Size);
  // Qt's glyphs grow downwards: flip them into the text space, widened by the scaling.
  const QTransform glyphSpace = QTransform(run.HScale, 0, 0, -1, 0, 0) * text;
  QList<quint32> ids;
  QList<QPointF> positions;
  for (const auto& g : run.Glyphs) {
    ids << g.Id;
    // Positions are divided by HScale because glyphSpace multiplies x by it again. With HScale
    // 0.5, g.X = 10 becomes 20 and lands back at 10. Rise is negated because glyph space is
    // flipped.
    positions << QPointF(g.X / run.HScale, -run.Rise);
  }
  FPainter.setTransform(glyphSpace);
  const bool fill = run.Mode == 0 || run.Mode == 2, stroke = run.Mode == 1 || run.Mode == 2;
  if (fill && !stroke) {
    QGlyphRun glyphs;
    glyphs.setRawFont(font);
    glyphs.setGlyphIndexes(ids);
    glyphs.setPositions(positions);
    FPainter.setPen(toQt(run.Fill));
    FPainter.drawGlyphRun(QPointF(0, 0), glyphs);
    return;
  }
  QPainterPath outline;
  for (qsizetype i = 0; i < ids.size(); ++i) outline.addPath(font.pathForGlyph(ids[i]).translated(positions[i]));
  if (fill) FPainter.fillPath(outline, toQt(run.Fill));
  QTransform space = toQt(run.PenMatrix);
  if (!invertible(space)) space = QTransform();
  // The outline moves from glyph space to pen space, so the stroke lands where the glyphs are
  // while the pen follows PenMatrix.
  const QTransform toPen = glyphSpace * (space * FBase).inverted();
  FPainter.setTransform(space * FBase);
  FPainter.strokePath(toPen.map(outline), pdfPen(run.Stroke, run.Pen));
}

void TQtPagePainter::DrawImage(const TfrxReplayImage& image, const TfrxPDFMatrix& matrix) {
  if (image.Width <= 0 || image.Height <= 0 ||
      image.RGBA.size() < static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4)
    return;
  const QTransform place = toQt(matrix) * FBase;
  if (!invertible(place)) return;
  const QImage pixels(image.RGBA.data(), image.Width, image.Height, image.Width * 4, QImage::Format_RGBA8888);
  // The unit square, its top row at y = 1, holds the pixels.
  FPainter.setTransform(QTransform(1.0 / image.Width, 0, 0, -1.0 / image.Height, 0, 1) * place);
  FPainter.drawImage(QRectF(0, 0, image.Width, image.Height), pixels);
}

}  // namespace fr
