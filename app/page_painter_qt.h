// The page painter over a QPainter: the PDF's pages replayed on a widget, an
// image or a printer. Glyphs are drawn as glyph runs of the embedded fonts.
// Qt's PDF printer embeds only fonts it loaded from files, so a page printed
// to a PDF file shows its text as outlines.
#pragma once

#include <QPainter>
#include <QRawFont>
#include <QTransform>
#include <map>

#include "platform/page_painter.h"

namespace fr {

class TQtPagePainter : public TfrxPagePainter {
 public:
  // pixelsPerPoint: the painter's device pixels for one point; the page's
  // top left lands at `origin` (device pixels).
  TQtPagePainter(QPainter& painter, double pixelsPerPoint, QPointF origin = {});

  void BeginPage(double width, double height) override;
  void Save() override;
  void Restore() override;
  void Clip(const TfrxReplayPath& path, bool evenOdd) override;
  void Fill(const TfrxReplayPath& path, const TfrxPDFColor& color, bool evenOdd) override;
  void Stroke(const TfrxReplayPath& path, const TfrxPDFColor& color, const TfrxStrokeStyle& pen,
              const TfrxPDFMatrix& penMatrix) override;
  void DrawGlyphs(const TfrxGlyphRun& run) override;
  void DrawImage(const TfrxReplayImage& image, const TfrxPDFMatrix& matrix) override;

 private:
  const QRawFont& FontOf(const TfrxReplayFont& font, double size);

  QPainter& FPainter;
  double FScale;
  QPointF FOrigin;
  QTransform FBase;  // page space to the device
  std::map<std::pair<const TfrxReplayFont*, double>, QRawFont> FFonts;
};

}  // namespace fr
