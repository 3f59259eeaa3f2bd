// The drawing operators of one PDF page: memo text with its fill, frame and
// shadow, lines, shapes, check boxes, and any other view as a JPEG picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdf/content_writer.h"
#include "pdf/memo_plan.h"
#include "pdf/pdf_font.h"

namespace fr {

class TfrxView;
class TfrxCustomMemoView;
class TfrxLineView;
class TfrxShapeView;
class TfrxCheckBoxView;
class TfrxPictureView;
class TfrxFrame;
class TfrxDrawText;

// Platform system colours (high bit set) resolved to RGB; others unchanged.
std::uint32_t ResolveColor(std::uint32_t color);
// "0 0 0", "1 1 1", otherwise each component / 255 with two decimals.
std::string PDFColorText(std::uint32_t color);
// The page background's own form: components as "0", "1" or "0.NN" (c * 100 / 256).
std::string PDFPageColorText(std::uint32_t color);
// The dash pattern operands for a frame style and width in pixels ("[6.00 ] 0").
std::string PDFDashPattern(int frameStyle, double width);
// The whole dash operator line without its end ("[6.00 ] 0 d").
std::string PDFDashText(int frameStyle, double width);

// A picture ready for the document: JPEG bytes and, for transparent
// pictures, one grey byte per pixel of coverage.
struct TfrxPDFImage {
  int Width = 0, Height = 0;
  std::string JPEG;
  std::string Mask;  // empty: opaque
};

// What drawing a page needs from the document being written.
class TfrxPDFPageHost {
 public:
  virtual ~TfrxPDFPageHost() = default;
  virtual TfrxPDFFont& DocumentFont(const TFont& font) = 0;
  // The index of the image in the document, writing it when its bytes are new.
  virtual int DocumentImage(const TfrxPDFImage& image) = 0;
  // A problem that leaves something out of the page but does not stop the export.
  virtual void Warning(const std::string& text) = 0;
};

struct TfrxPDFDrawSettings {
  bool HTMLTags = true;
  bool PrintOptimized = false;
  int Quality = 95;
};

class TfrxPDFPageContent {
 public:
  // pageHeight in points; x0, y0 the page offsets in points.
  TfrxPDFPageContent(TfrxPDFPageHost& host, const TfrxPDFDrawSettings& settings, double pageHeight, double x0,
                     double y0);

  // Chooses the path for the view and appends its operators.
  void DrawView(TfrxView& view);

  // Point coordinates of a pixel position on the page.
  double X(double px) const { return px * 0.75 + FX0; }
  double Y(double py) const { return FPageHeight - FY0 - py * 0.75; }

  TfrxPDFContentWriter& Out() { return FOut; }
  // Colour text with the last conversion cached.
  const std::string& Color(std::uint32_t color);

 private:
  struct MemoBox;
  struct MemoText;
  void DrawMemo(TfrxCustomMemoView& memo);
  void DrawMemoBox(const TfrxCustomMemoView& memo, const MemoBox& box);
  void DrawRotation(const TfrxCustomMemoView& memo, const MemoBox& box, double fontSize);
  void DrawUnderlines(const TfrxCustomMemoView& memo, const MemoBox& box, double lineHeight);
  // Measures and places the lines the layout holds; layoutRoom: its width in pixels.
  MemoText LayMemoText(const TfrxCustomMemoView& memo, const MemoBox& box, const TFont& font, TfrxDrawText& dt,
                       double layoutRoom);
  // True when every line's glyphs stay inside the memo's clip.
  bool TextStaysInside(const MemoBox& box, const TFont& font, const MemoText& text) const;
  void DrawMemoText(const TfrxCustomMemoView& memo, const TFont& font, const MemoText& text);
  // Text with tags: every line in runs of one font each.
  void LayTaggedRuns(const TfrxCustomMemoView& memo, const TFont& font, TfrxDrawText& dt,
                     const std::vector<bool>& visible, MemoText& text);
  TfrxMemoGeometry MemoGeometry(const TfrxCustomMemoView& memo, const MemoBox& box, const TFont& font,
                                double lineHeight, double layoutRoom) const;
  std::vector<bool> VisibleLines(const TfrxMemoGeometry& g, const MemoBox& box, std::size_t count) const;
  void DrawTaggedText(const TfrxCustomMemoView& memo, const MemoText& text);
  void DrawHatchLines(const MemoBox& box, int style, std::uint32_t color);
  // Shows one run of text in a font with its first glyph's origin at (x, y), points.
  void ShowText(TfrxPDFFont& font, const TFont& textFont, const std::string& text, bool rightToLeft,
                double charSpacing, double x, double y, const std::string& colorText, bool simBold, bool simItalic);
  // left and top in pixels, right and bottom in points.
  void DrawFrameLines(const TfrxFrame& frame, double left, double top, double right, double bottom);
  bool DrawFrameRect(const TfrxFrame& frame, double left, double top, double right, double bottom);
  void DrawLineView(TfrxLineView& line);
  void DrawArrow(double x1, double y1, double x2, double y2, const TfrxLineView& line);
  void DrawShape(TfrxShapeView& shape);
  void DrawCheckBox(TfrxCheckBoxView& box);
  void DrawPicture(TfrxView& view);
  // The picture of a view and the size and offset it is drawn at, pixels.
  bool PictureOf(TfrxView& view, TfrxPDFImage& image, double& dw, double& dh, double& dx, double& dy);
  bool RasterOf(TfrxView& view, TfrxPDFImage& image, double& dw, double& dh);

  TfrxPDFPageHost& FHost;
  TfrxPDFDrawSettings FSettings;
  double FPageHeight, FX0, FY0;
  TfrxPDFContentWriter FOut;
  std::uint32_t FLastColor = clNone;
  std::string FLastColorText;
};

}  // namespace fr
