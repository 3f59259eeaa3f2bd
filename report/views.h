// Views: the printable objects on bands and pages, and the text box in depth.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/text_align.h"
#include "report/appearance.h"
#include "report/component.h"
#include "base/variant.h"

namespace fr {

class TfrxDataSet;
class TfrxReportPage;
class TfrxStyleItem;

enum TfrxAlign : int { baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient };
enum TfrxShiftMode : int { smDontShift, smAlways, smWhenOverlapped };
enum TfrxStretchMode : int { smDontStretch, smActualHeight, smMaxHeight };
enum TfrxVisibilityType : int { vsPreview = 1, vsExport = 2, vsPrint = 4 };
enum TfrxShapeKind : int { skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2 };
enum TfrxCheckStyle : int { csCross, csCheck, csLineCross, csPlus };
enum TfrxUncheckStyle : int { usEmpty, usCross, usLineCross, usMinus };

class TfrxView : public TfrxReportComponent {
  FR_DECLARE_CLASS();

 public:
  int Align = baNone;
  int ShiftMode = smAlways;
  int GroupIndex = 0;
  int Visibility = vsPreview | vsExport | vsPrint;
  bool Printable() const { return Visibility & vsPrint; }
  void SetPrintable(bool v) { Visibility = v ? (Visibility | vsPrint) : (Visibility & ~vsPrint); }
  std::string OnMouseEnter, OnMouseLeave, OnMouseDown, OnMouseMove, OnMouseUp;
  TfrxHyperlink Hyperlink;
  std::string Hint;
  bool ShowHint = false;
  int Cursor = 0;
  std::string TagStr;
  std::string URL() const { return FURL; }
  // "@n" links to a page, "#x" to an anchor, anything else to a URL.
  void SetURL(const std::string& url);

  TfrxFrame Frame;
  TfrxFillHolder FillHolder;
  std::uint32_t Color() const { return FillHolder.Color(); }
  void SetColor(std::uint32_t c) { FillHolder.SetColor(c); }

  TfrxDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TfrxDataSet* ds);
  std::string DataSetName() const;
  void SetDataSetName(const std::string& name);
  std::string DataField;
  bool IsDataField() const { return FDataSet && !DataField.empty(); }

  // Draw-time device rectangle (`BeginDraw`).
  int X = 0, Y = 0, X1 = 0, Y1 = 0, DX = 0, DY = 0;
  double ScaleX = 1, ScaleY = 1, OffsetX = 0, OffsetY = 0, FrameWidth = 0;
  void BeginDraw(double scaleX, double scaleY, double offsetX, double offsetY);
  // The rectangle the background covers: the device rectangle widened by half
  // the scaled frame width on every framed side.
  struct Rect {
    int Left, Top, Right, Bottom;
  };
  Rect BackgroundRect() const;

  void BeforePrint() override;
  // Expands TagStr and the hyperlink (memo_data.cpp).
  void GetData() override;
  void AfterPrint() override;

 protected:
  void Notification(TfrxComponent* removed) override;
  std::string FURL;
  TfrxDataSet* FDataSet = nullptr;
  std::string FDataSetName;
  std::string FSavedTagStr, FSavedHyperlinkValue;
};

// Places the children of `parent` by their `Align` (views only).
void AlignViews(TfrxComponent& parent);

// Where a bracketed expression ends: `open` is the position of its opening
// delimiter; the result is the position of its closing delimiter, or npos
// when it has none (then the expression runs to the end). Delimiters inside
// quotes and nested brackets do not count.
std::size_t BracketedExpressionEnd(const std::string& text, std::size_t open, const std::string& openDelim,
                                   const std::string& closeDelim);
// Expands every bracketed expression of `text` through `calc`, whose second
// argument counts the expressions from 0.
std::string ExpandExpressions(const std::string& text, const std::string& openDelim, const std::string& closeDelim,
                              const std::function<std::string(const std::string&, int)>& calc);

class TfrxStretcheable : public TfrxView {
  FR_DECLARE_CLASS();

 public:
  int StretchMode = smDontStretch;
  virtual double CalcHeight() { return Height(); }
  virtual double DrawPart() { return 0; }
  virtual void InitPart() {}
  virtual bool HasNextDataPart() { return false; }
};

class TfrxCustomMemoView : public TfrxStretcheable {
  FR_DECLARE_CLASS();

 public:
  TfrxCustomMemoView();
  ~TfrxCustomMemoView() override;

  bool AutoWidth = false, AllowExpressions = true, AllowHTMLTags = false;
  double CharSpacing = 0;
  bool Clipped = true;
  std::string ExpressionDelimiters = "[,]";
  TfrxCustomMemoView* FlowTo() const { return FFlowTo; }
  void SetFlowTo(TfrxCustomMemoView* m);
  double GapX = 2, GapY = 1;
  int HAlign = haLeft;
  bool HideZeros = false;
  double LineSpacing = 2;
  TStrings Memo;
  double ParagraphGap = 0;
  int Rotation() const { return FRotation; }
  void SetRotation(int v) { FRotation = ((v % 360) + 360) % 360; }
  bool RTLReading = false;
  std::string Style() const { return FStyle; }
  // Names a style of the report; the style found is applied at once.
  void SetStyle(const std::string& s);
  // Takes the style's font, fill and frame, each where the style says so.
  void ApplyStyle(const TfrxStyleItem& style);
  bool SuppressRepeated = false, Underlines = false, UseDefaultCharset = false, WordBreak = false;
  bool WordWrap = true, Wysiwyg = true;
  int VAlign = vaTop;
  bool FirstParaBreak = false, LastParaBreak = false;

  // The first format and highlight are created on first access.
  TfrxFormatCollection Formats;
  TfrxHighlightCollection Highlights;
  TfrxFormat& DisplayFormat();
  TfrxHighlight& Highlight();

  std::string Text() const { return Memo.Joined(); }
  void SetText(const std::string& s) { Memo.SetJoined(s); }

  // Run-time state.
  Variant Value;
  Variant LastValue;
  TStrings TempMemo, PartMemo;
  // A memo split over pages is not copied from part to part: the text still
  // to show is PartMemo from line PartLine, byte PartOffset on, opened by
  // PartLead (the tags in force at the cut).
  std::size_t PartLine = 0, PartOffset = 0;
  std::string PartLead;
  // That text as lines, and whether it is only empty lines.
  std::vector<std::string> PartRest() const;
  bool PartRestEmpty() const;
  // Lays out the part that fits from there on and moves past it; DrawPart
  // does the same and then hands the rest over as PartMemo.
  double NextPart();
  int TotalPages = 0, CopyNo = 0;

  // Value -> text by a display format (the memo's first format when none given).
  std::string FormatData(const Variant& value, const TfrxFormat* format = nullptr);

  // Space taken by padding, frame and shadow around the text.
  double HorizontalInsets() const;
  double VerticalInsets() const;
  // The text rectangle in device pixels after BeginDraw.
  Rect TextRect() const;

  void ApplyHighlight(const TfrxHighlight& h);
  void ApplyActiveHighlight();
  // Puts back what a highlight changed.
  void RestoreHighlight();

  void BeforePrint() override;
  // Fills Memo for the current row: data field or bracketed expressions,
  // formats, highlights, suppression, flow to the next memo (memo_data.cpp).
  void GetData() override;
  void AfterPrint() override;
  void InitPart() override;

  // The text of one bracketed expression: an optional " #" display format,
  // the page-count placeholders, HideZeros and FormatData.
  std::string CalcExpression(const std::string& expression, const TfrxFormat* format);
  // Replaces "[TOTALPAGES#]" (any case) by `totalPages` and "[COPYNAME#]" by
  // the global variable "CopyName<copyNo>" (empty text when there is none)
  // in a text about to be drawn.
  static std::string ExpandDrawPlaceholders(const std::string& text, int totalPages, int copyNo);
  // The same for this memo's Memo lines (draw time, outside the designer).
  void ExpandDrawPlaceholders();

  // Text measuring and drawing are supplied by the text layout engine.
  double CalcHeight() override;
  double DrawPart() override;
  virtual double CalcWidth();

 protected:
  void Notification(TfrxComponent* removed) override;

 private:
  int FRotation = 0;
  std::string FStyle;
  TfrxCustomMemoView* FFlowTo = nullptr;
  struct Saved {
    bool Active = false;
    TfrxFillHolder Fill;
    TFont Font;
    TfrxFrame Frame;
    bool Visible = true;
  } FSaved;
};

class TfrxMemoView : public TfrxCustomMemoView {
  FR_DECLARE_CLASS();
};

class TfrxSysMemoView : public TfrxCustomMemoView {
  FR_DECLARE_CLASS();
};

class TfrxLineView : public TfrxStretcheable {
  FR_DECLARE_CLASS();

 public:
  bool Diagonal = false, ArrowStart = false, ArrowEnd = false, ArrowSolid = false;
  int ArrowLength = 20, ArrowWidth = 5;
};

class TfrxShapeView : public TfrxView {
  FR_DECLARE_CLASS();

 public:
  int Shape = skRectangle;
  int Curve = 0;
};

class TfrxPictureView : public TfrxView {
  FR_DECLARE_CLASS();

 public:
  bool AutoSize = false, Center = false, KeepAspectRatio = true, Stretched = true, Transparent = false;
  std::uint32_t TransparentColor = clWhite;
  std::string FileLink;
  int ImageIndex = -1;
  std::string Picture;  // the picture file's bytes, as streamed
};

class TfrxCheckBoxView : public TfrxView {
  FR_DECLARE_CLASS();

 public:
  bool Checked = true;
  int CheckStyle = csCross, UncheckStyle = usEmpty;
  std::uint32_t CheckColor = clBlack;
  std::string Expression;
};

class TfrxSubreport : public TfrxView {
  FR_DECLARE_CLASS();

 public:
  ~TfrxSubreport() override;
  TfrxReportPage* Page() const { return FPage; }
  void SetPage(TfrxReportPage* p);
  bool PrintOnParent = false;

 protected:
  void Notification(TfrxComponent* removed) override;

 private:
  TfrxReportPage* FPage = nullptr;
};

class TfrxDMPMemoView : public TfrxCustomMemoView {
  FR_DECLARE_CLASS();

 public:
  int FontStyle = 0;
};

class TfrxDMPLineView : public TfrxLineView {
  FR_DECLARE_CLASS();

 public:
  int FontStyle = 0;
};

class TfrxDMPCommand : public TfrxView {
  FR_DECLARE_CLASS();

 public:
  std::string Command;
};

}  // namespace fr
