// Lays out, measures, splits and draws the text of a memo. Layout runs at a
// fixed 600 pixels per inch so that line breaks do not depend on the output
// device; drawing maps the result onto the device.
//
// Use: Lock; SetFont, SetOptions, SetGaps, SetDimensions, SetText (in this
// order); queries or DrawText; Unlock. TfrxDrawText::Shared() serves memos
// without a report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/html_tags.h"
#include "platform/canvas.h"
#include "platform/font.h"
#include "platform/font_service.h"
#include "platform/text_align.h"

namespace fr {

// Flag bits of a wrapped line.
constexpr int flFirstInParagraph = 1;
constexpr int flLastInParagraph = 2;

struct TfrxWrappedLine {
  std::u32string Str;
  int Flags = 0;
  bool Hyphenated = false;  // ends with a hyphen the layout inserted
};

class TfrxDrawText {
 public:
  static constexpr int DefPPI = 600;
  static constexpr int ScrPPI = 96;

  TfrxDrawText();

  // The process-wide layout object for memos without a report.
  static TfrxDrawText& Shared();
  // The process-wide lock around every use (recursive).
  void Lock();
  void Unlock();

  void SetFont(const TFont& font);
  void SetOptions(bool wordWrap, bool htmlTags, int rotation, bool wysiwyg, bool clipped, bool wordBreak,
                  bool rtlReading);
  void SetGaps(double lineSpacing, double charSpacing, double paragraphGap);
  void SetDimensions(const TRect& layoutRect, const TRect& deviceRect, double printScale = 1, double scaleX = 1,
                     double scaleY = 1);
  // Expands tags and wraps the lines (UTF-8). firstParaBreak: the text
  // continues a paragraph, so no first line is indented.
  void SetText(const std::vector<std::string>& lines, bool firstParaBreak = false);
  // The same, but wraps no further than the first maxLines lines and the one
  // after them (where the rest of the text starts): splitting a long memo
  // over pages then wraps each page's share, not all the text still to come.
  // Every source line still goes into PlainText.
  void SetText(const std::vector<std::string>& lines, bool firstParaBreak, int maxLines);
  void SetJoinedText(std::string_view textWithLineBreaks, bool firstParaBreak = false);
  // The split handling of a memo part: a continuation does not start a
  // paragraph, a part cut inside a paragraph does not end one.
  void ApplyParaBreaks(bool firstParaBreak, bool lastParaBreak);

  double LineHeight() const;
  double CalcHeight() const;
  double CalcWidth();
  double UnusedSpace() const;
  // How many lines the layout rectangle holds (INT_MAX without a line height).
  int FittingLines() const;
  // The source text that does not fit in the layout rectangle (the wrapped
  // lines after it are dropped and PlainText is cut); paraBreak tells whether
  // the cut falls inside a paragraph. Empty when everything fits.
  std::string GetOutBoundsText(bool& paraBreak);
  // The source text that fits (after GetOutBoundsText), lines ended by CR LF.
  std::string GetInBoundsText() const;
  std::string WrappedText() const;
  void DrawText(TDeviceCanvas& canvas, int hAlign, int vAlign);

  // Layout state, read-only.
  int FontSize() const { return FFontSize; }
  int LayoutFontHeight() const;  // em in layout units: round(FontSize * 600 / 72)
  const std::vector<TfrxWrappedLine>& Text() const { return FText; }
  const TfrxHTMLTagsList& HTMLTags() const { return FHTMLTags; }
  std::string PlainText() const;
  const TRect& LayoutRect() const { return FLayoutRect; }
  const TRect& DeviceRect() const { return FDeviceRect; }

  bool UseDefaultCharset = false;
  bool DrawAsMask = false;

 private:
  struct FontKey {
    std::string Name;
    std::uint8_t Style = 0;
    int Charset = DEFAULT_CHARSET;
    bool operator==(const FontKey&) const = default;
  };
  const TFontFace& FaceFor(std::uint8_t style);
  void FillCharSpacingArray(const std::u32string& s, const TfrxHTMLTags& tags, std::vector<int>& widths);
  void WrapTextLine(std::u32string line, int fullWidth, int firstWidth);
  // Wraps at least `wanted` lines of a long line from a prefix of it, where
  // that is enough; false (nothing added) when the whole line is needed.
  bool WrapLinePrefix(const std::u32string& line, int fullWidth, int firstWidth, std::size_t wanted);
  void AddLine(std::u32string s, TfrxHTMLTags tags, bool hyphenated);
  int LineWidthUnits(int index);  // measured width plus spacing and indent, layout units
  void DrawTextLine(TDeviceCanvas& canvas, int index, int x, int y, int width, int align, const TCanvasFont& base,
                    double deviceScaleX, double deviceScaleY);
  double FontHeightPx() const { return LayoutFontHeight() / (double(DefPPI) / ScrPPI); }

  // font
  int FFontSize = 10;
  std::string FFontName = "Arial";
  std::uint8_t FFontStyle = 0;
  std::uint32_t FFontColor = clBlack;
  int FCharset = DEFAULT_CHARSET;
  FontKey FFaceKey;                       // faces for the four bold/italic combinations of the font
  const TFontFace* FFaces[4] = {nullptr, nullptr, nullptr, nullptr};
  // options
  bool FWordWrap = true, FHTMLTagsOn = false, FWysiwyg = true, FClipped = true, FWordBreak = false,
       FRTLReading = false;
  int FRotation = 0;
  double FLineSpacing = 2, FCharSpacing = 0, FParagraphGap = 0;
  TRect FLayoutRect, FDeviceRect;
  double FPrintScale = 1, FScaleX = 1, FScaleY = 1;
  // result
  std::u32string FPlainText;
  std::vector<TfrxWrappedLine> FText;
  TfrxHTMLTagsList FHTMLTags;
  std::vector<int> FWidths;  // scratch running widths
};

// Spreads n steps (+1 each, or -1 each when n < 0) over arr[a..b] by
// recursive halving, so the changes fall evenly across the range.
void IncArray(std::vector<int>& arr, int a, int b, int n);

// Break positions of a Russian word (p allows a break after the p-th letter).
std::vector<int> HyphenPositions(std::u32string_view word);

}  // namespace fr
