// A page painter over a raster canvas (cairo): PDF page space scaled to the
// canvas's pixels, glyphs drawn from the embedded font programs with
// FreeType, unhinted, as PDF viewers draw them.
#pragma once

#include <map>
#include <memory>

#include "platform/page_painter.h"
#include "platform/raster_canvas.h"

namespace fr {

class TRasterPainter : public TfrxPagePainter {
 public:
  // pixelsPerPoint: 96 dpi is 96 / 72. The page's top left lands on the
  // canvas's top left.
  TRasterPainter(TRasterCanvas& canvas, double pixelsPerPoint);
  ~TRasterPainter() override;
  TRasterPainter(const TRasterPainter&) = delete;
  TRasterPainter& operator=(const TRasterPainter&) = delete;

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
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace fr
