// Report pages: paper geometry in millimetres, margins, columns, layout before a run.
#pragma once

#include <memory>
#include <string>

#include "report/appearance.h"
#include "report/component.h"

namespace fr {

class TfrxDataSet;
class TfrxPictureView;
class TfrxBand;

constexpr double fr01cm = 3.77953;
constexpr double fr1cm = 37.7953;
constexpr double fr01in = 9.6;
constexpr double fr1in = 96;

enum TPrinterOrientation : int { poPortrait, poLandscape };
enum TfrxDuplexMode : int { dmNone, dmVertical, dmHorizontal, dmSimplex };

// The printing platform's standard paper codes; sizes in tenths of a millimetre.
struct PaperSizeEntry {
  int Code;
  int Width, Height;
};
bool FindPaperSize(int code, int& width10, int& height10);

// Round half to even.
double RoundHalfEven(double v);

class TfrxPage : public TfrxComponent {
  FR_DECLARE_CLASS();
};

class TfrxReportPage : public TfrxPage {
  FR_DECLARE_CLASS();

 public:
  TfrxReportPage();
  ~TfrxReportPage() override;

  int Orientation() const { return FOrientation; }
  void SetOrientation(int v);
  double PaperWidth() const { return FPaperWidth; }
  double PaperHeight() const { return FPaperHeight; }
  void SetPaperWidth(double v);
  void SetPaperHeight(double v);
  int PaperSize() const { return FPaperSize; }
  void SetPaperSize(int v);
  double LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
  bool MirrorMargins = false;
  static constexpr int kMaxColumns = 1000;
  int Columns() const { return FColumns; }
  void SetColumns(int v);
  double ColumnWidth = 0;
  TStrings ColumnPositions;
  int Bin = 7, BinOtherPages = 7;
  bool BackPictureVisible = true, BackPicturePrintable = true;
  int PageCount() const { return FPageCount; }
  void SetPageCount(int v) {
    if (v > 0) FPageCount = v;
  }
  std::uint32_t Color() const;
  void SetColor(std::uint32_t c);
  TfrxFrame& Frame();
  const std::string& BackPicture() const;
  void SetBackPicture(const std::string& bytes);
  TfrxDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TfrxDataSet* ds);
  std::string DataSetName() const;
  void SetDataSetName(const std::string& name);
  int Duplex = dmNone;
  bool EndlessHeight = false, EndlessWidth = false, LargeDesignHeight = false;
  std::string OutlineText;
  bool PrintIfEmpty = true, PrintOnPreviousPage = false, ResetPageNumbers = false, TitleBeforeHeader = true;
  TStrings HGuides, VGuides;
  std::string OnManualBuild;
  std::string OnBeforePrint, OnAfterPrint;

  std::string BaseName() const override { return "Page"; }
  // The new-page defaults: 10 mm margins and the default paper.
  void SetDefaults();
  // The first band of that class (descendants included) in the page's objects.
  TfrxBand* FindBand(const ClassInfo& bandClass) const;
  void AlignChildren() override;
  // Pixel size of the whole paper, recomputed from the millimetre values.
  void UpdateDimensions();

  // Master bands found by the engine; engine state, never stored.
  std::vector<TfrxBand*> SubBands, VSubBands;

 protected:
  void Notification(TfrxComponent* removed) override;

 private:
  int FOrientation = poPortrait;
  double FPaperWidth = 210, FPaperHeight = 297;
  int FPaperSize = 9;
  int FColumns = 0;
  int FPageCount = 1;
  TfrxDataSet* FDataSet = nullptr;
  std::string FDataSetName;
  std::unique_ptr<TfrxPictureView> FBackPicture;
};

class TfrxDataPage : public TfrxPage {
  FR_DECLARE_CLASS();

 public:
  TfrxDataPage();
};

// The dot-matrix page kind: a report page with a character-cell font style.
class TfrxDMPPage : public TfrxReportPage {
  FR_DECLARE_CLASS();

 public:
  int FontStyle = 0;
};

}  // namespace fr
