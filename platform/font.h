// A report font: name, size in points, style, colour and character set.
// Shared by the report model, the text layout and the PDF writer.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace fr {

enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

constexpr int DEFAULT_CHARSET = 1;
constexpr std::uint32_t clBlack = 0x000000;
constexpr std::uint32_t clWhite = 0xFFFFFF;
constexpr std::uint32_t clNone = 0x1FFFFFFF;  // also clTransparent: no colour
constexpr std::uint32_t clTransparent = clNone;

struct TFont {
  std::string Name = "Arial";
  int Size = 10;                 // points
  std::uint8_t Style = 0;        // TFontStyle bits
  std::uint32_t Color = clBlack; // red in the low byte
  int Charset = DEFAULT_CHARSET;
  int PixelsPerInch = 96;

  // Height in pixels, negative as the character height (without internal leading).
  int Height() const { return -static_cast<int>(std::lround(Size * PixelsPerInch / 72.0)); }
  void SetHeight(int h) { Size = static_cast<int>(std::lround(-h * 72.0 / PixelsPerInch)); }

  bool operator==(const TFont& o) const {
    return Name == o.Name && Size == o.Size && Style == o.Style && Color == o.Color && Charset == o.Charset;
  }
  bool operator!=(const TFont& o) const { return !(*this == o); }
};

}  // namespace fr
