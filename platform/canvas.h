// The drawing surface that text layout and views draw on. Device pixels,
// origin top left. Colours are platform colours (red in the low byte);
// clNone draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"

namespace fr {

struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot };

// A font selected on a canvas. Height < 0 is the em height in device pixels,
// Height > 0 the cell height (em plus internal leading), as on the platform.
struct TCanvasFont {
  std::string Name = "Arial";
  int Height = -13;
  std::uint8_t Style = 0;  // TFontStyle bits
  std::uint32_t Color = clBlack;
  int Charset = DEFAULT_CHARSET;
  bool operator==(const TCanvasFont&) const = default;
};

class TDeviceCanvas {
 public:
  virtual ~TDeviceCanvas() = default;

  // Device resolution; a screen-like canvas reports 96 and is not a printer.
  virtual int PixelsPerInchX() const { return 96; }
  virtual int PixelsPerInchY() const { return 96; }
  virtual bool IsPrinter() const { return false; }

  virtual void SetFont(const TCanvasFont& font) = 0;
  virtual const TCanvasFont& Font() const = 0;
  // Advances of the characters in the current font, one per character.
  virtual void CharAdvances(std::u32string_view text, std::vector<int>& out) = 0;
  int TextWidth(std::u32string_view text);
  // Cell height of the current font.
  virtual int TextHeight() = 0;

  // Draws a run with the top left of its cell at (x, y). With advances (one
  // per character) each character starts where the previous advance ends;
  // otherwise the font's own advances are used. rightToLeft sets the
  // direction of bidirectional text; the run still occupies [x, x + width).
  virtual void TextOut(int x, int y, std::u32string_view text, const std::vector<int>* advances = nullptr,
                       bool rightToLeft = false) = 0;

  virtual void FillRect(const TRect& r, std::uint32_t color) = 0;
  virtual void FrameRect(const TRect& r, std::uint32_t color, double width = 1) = 0;
  virtual void Line(double x1, double y1, double x2, double y2, std::uint32_t color, double width = 1,
                    TPenStyle style = psSolid) = 0;

  // Clipping nests: a pushed rectangle is intersected with the current clip.
  virtual void PushClip(const TRect& r) = 0;
  virtual void PopClip() = 0;
  // Rotates what follows counter-clockwise by `degrees` around (cx, cy).
  // Clips and rotations nest together and are popped in reverse order.
  virtual void PushRotation(double cx, double cy, double degrees) = 0;
  virtual void PopRotation() = 0;
};

}  // namespace fr
