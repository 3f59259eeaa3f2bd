// Lays out, measures, splits and draws the text of a memo. Layout runs at a
// fixed 600 pixels per inch so that line breaks do not depend on the output
// device; drawing maps the result onto the device.
//
// Use: Lock; SetFont, SetOptions, SetGaps, SetDimensions, SetText (in this
// order); queries or DrawText; Unlock. TfrxDrawText::Shared() serves memos
// without a report.
#pragma once

#include <cstdint>
#include <functional>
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

// Where the rest of a memo split over pages starts: a source line, a byte
// offset in it, and the tags the rest opens with (the style at the cut).
struct TfrxTextPos {
  std::size_t Line = 0;
  std::size_t Offset = 0;
  std::string Lead;
};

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
  // Splitting a memo over pages: lays out `lines` from `from` on as far as
  // the layout rectangle holds, keeps those lines, and returns where the rest
  // starts (past the last line when all fits); paraBreak as for
  // GetOutBoundsText. Only the source of the kept lines and of the one after
  // them is read, so each page of a long memo costs its own share and not
  // the text still to come.
  TfrxTextPos SplitPart(const std::vector<std::string>& lines, const TfrxTextPos& from, bool firstParaBreak,
                        bool& paraBreak);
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
  // Wraps at least `wanted` lines of a long line from a prefix of it
  // (prefix(n): its first n characters, fewer when it is shorter), where that
  // is enough; returns the prefix used, or nothing (nothing added) when the
  // whole line is needed.
  std::u32string WrapLinePrefix(const std::function<std::u32string(std::size_t)>& prefix, int fullWidth,
                                int firstWidth, std::size_t wanted);
  // SetText from a position; `whole`: every source line goes into PlainText,
  // otherwise reading stops after maxLines + 1 wrapped lines.
  void LayOut(const std::vector<std::string>& lines, const TfrxTextPos& from, bool firstParaBreak, int maxLines,
              bool whole);
  // The cut after the lines that fit: an index into PlainText, the first tag
  // of the rest; `All` when everything fits.
  struct TCut {
    bool All = true;
    bool ParaBreak = false;
    std::size_t At = 0;
    TfrxHTMLTag First;
  };
  TCut FindCut() const;
  void KeepBefore(const TCut& cut);  // drops what follows the cut
  std::string TagLead(const TfrxHTMLTag& first) const;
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
  // Of each source line read by SplitPart: where it starts in PlainText, its
  // index and first byte, and how many lead characters precede it there.
  struct TSource {
    std::size_t Plain = 0, Line = 0, Byte = 0, LeadChars = 0;
  };
  std::vector<TSource> FSources;
};

// Spreads n steps (+1 each, or -1 each when n < 0) over arr[a..b] by
// recursive halving, so the changes fall evenly across the range.
void IncArray(std::vector<int>& arr, int a, int b, int n);

// Break positions of a Russian word (p allows a break after the p-th letter).
std::vector<int> HyphenPositions(std::u32string_view word);

}  // namespace fr
