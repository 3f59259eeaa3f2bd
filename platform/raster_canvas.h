// A canvas over a 32-bit raster image (cairo with FreeType fonts): text is
// placed glyph by glyph at the advances the caller asks for, so a picture
// matches the layout exactly.
#pragma once

#include <memory>
#include <string>

#include "platform/canvas.h"

namespace fr {

struct TPixel {
  std::uint8_t R = 0, G = 0, B = 0, A = 0;
};

class TRasterCanvas : public TDeviceCanvas {
 public:
  // background clNone leaves the image transparent. Sizes below 1 become 1.
  TRasterCanvas(int width, int height, std::uint32_t background = clWhite, int pixelsPerInch = 96);
  ~TRasterCanvas() override;
  TRasterCanvas(const TRasterCanvas&) = delete;
  TRasterCanvas& operator=(const TRasterCanvas&) = delete;

  int Width() const;
  int Height() const;
  int PixelsPerInchX() const override;
  int PixelsPerInchY() const override;

  void SetFont(const TCanvasFont& font) override;
  const TCanvasFont& Font() const override;
  void CharAdvances(std::u32string_view text, std::vector<int>& out) override;
  int TextHeight() override;
  void TextOut(int x, int y, std::u32string_view text, const std::vector<int>* advances = nullptr,
               bool rightToLeft = false) override;

  void FillRect(const TRect& r, std::uint32_t color) override;
  void FrameRect(const TRect& r, std::uint32_t color, double width = 1) override;
  void Line(double x1, double y1, double x2, double y2, std::uint32_t color, double width = 1,
            TPenStyle style = psSolid) override;
  void PushClip(const TRect& r) override;
  void PopClip() override;
  void PushRotation(double cx, double cy, double degrees) override;
  void PopRotation() override;

  // The cairo context (cairo_t*) that draws on the image, for painters that
  // draw more than this canvas offers.
  void* NativeContext() const;

  // Colour of a pixel (not premultiplied); outside the image: all zero.
  TPixel PixelAt(int x, int y) const;

  // Writes a PNG file. The file appears complete or not at all: the image is
  // written next to it first and renamed. On failure returns false and fills error.
  bool SavePNG(const std::string& fileName, std::string* error = nullptr) const;
  // The PNG bytes, empty on failure.
  std::string EncodePNG() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace fr
