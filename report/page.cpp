/*
 * Keeps a report page's paper size and margins in millimetres and derives its pixel size at fr01cm
 * pixels per millimetre, rounded half to even. The paper code, width, height and orientation
 * setters all end in UpdateDimensions. An orientation change also rotates the margins, and setting
 * the width or height marks the paper as custom. AlignChildren briefly sizes the page to its
 * printable area to lay out its bands.
 */
#include "report/page.h"

#include <cmath>
#include <cstdio>

#include "report/bands.h"
#include "report/datasets.h"
#include "report/report.h"
#include "report/views.h"

namespace fr {

namespace {

// The printing platform's standard paper codes (48 and 49 are unassigned).
const PaperSizeEntry kPaperSizes[] = {
    {1, 2159, 2794},  {2, 2159, 2794},  {3, 2794, 4318},  {4, 4318, 2794},  {5, 2159, 3556},  {6, 1397, 2159},
    {7, 1842, 2667},  {8, 2970, 4200},  {9, 2100, 2970},  {10, 2100, 2970}, {11, 1480, 2100}, {12, 2500, 3540},
    {13, 1820, 2570}, {14, 2159, 3302}, {15, 2150, 2750}, {16, 2540, 3556}, {17, 2794, 4318}, {18, 2159, 2794},
    {19, 984, 2254},  {20, 1048, 2413}, {21, 1143, 2635}, {22, 1207, 2794}, {23, 1270, 2921}, {24, 4318, 5588},
    {25, 5588, 8636}, {26, 8636, 11176}, {27, 1100, 2200}, {28, 1620, 2290}, {29, 3240, 4580}, {30, 2290, 3240},
    {31, 1140, 1620}, {32, 1140, 2290}, {33, 2500, 3530}, {34, 1760, 2500}, {35, 1760, 1250}, {36, 1100, 2300},
    {37, 984, 1905},  {38, 921, 1651},  {39, 3778, 2794}, {40, 2159, 3048}, {41, 2159, 3302}, {42, 2500, 3530},
    {43, 1000, 1480}, {44, 2286, 2794}, {45, 2540, 2794}, {46, 3810, 2794}, {47, 2200, 2200}, {50, 2356, 3048},
    {51, 2356, 3810}, {52, 2969, 4572}, {53, 2360, 3220}, {54, 2102, 2794}, {55, 2100, 2970}, {56, 2356, 3048},
    {57, 2270, 3560}, {58, 3050, 4870}, {59, 2159, 3223}, {60, 2100, 3300}, {61, 1480, 2100}, {62, 1820, 2570},
    {63, 3220, 4450}, {64, 1740, 2350}, {65, 2010, 2760}, {66, 4200, 5940}, {67, 2970, 4200}, {68, 3220, 4450},
};

// Rounds to 8 decimals, so a value such as 210.000000004 is stored as 210.
double round8(double v) { return std::round(v * 1e8) / 1e8; }

}  // namespace

bool FindPaperSize(int code, int& width10, int& height10) {
  for (const auto& e : kPaperSizes)
    if (e.Code == code) {
      width10 = e.Width;
      height10 = e.Height;
      return true;
    }
  return false;
}

// nearbyint follows the current rounding mode, which by default rounds halves to even: 2.5 gives 2
// and 3.5 gives 4.
double RoundHalfEven(double v) { return std::nearbyint(v); }

TfrxReportPage::TfrxReportPage() : FBackPicture(std::make_unique<TfrxPictureView>()) {
  FBackPicture->KeepAspectRatio = false;
  UpdateDimensions();
}

TfrxReportPage::~TfrxReportPage() {
  SetDataSet(nullptr);
}

void TfrxReportPage::Notification(TfrxComponent* removed) {
  if (removed == FDataSet) FDataSet = nullptr;
}

// For A4 portrait, 210 x 3.77953 = 793.70 gives 794 px and 297 x 3.77953 = 1122.52 gives 1123 px.
void TfrxReportPage::UpdateDimensions() {
  FWidth = RoundHalfEven(FPaperWidth * fr01cm);
  FHeight = RoundHalfEven(FPaperHeight * fr01cm);
}

void TfrxReportPage::SetOrientation(int v) {
  // Only a real change swaps the sides and rotates the margins. Going to landscape, the old top
  // becomes the left, the old bottom the right, the old right the top and the old left the bottom;
  // the other branch is the inverse.
  if (v != FOrientation) {
    std::swap(FPaperWidth, FPaperHeight);
    double l = LeftMargin, r = RightMargin, t = TopMargin, b = BottomMargin;
    if (v == poLandscape) {
      LeftMargin = t;
      RightMargin = b;
      TopMargin = r;
      BottomMargin = l;
    } else {
      LeftMargin = b;
      RightMargin = t;
      TopMargin = l;
      BottomMargin = r;
    }
  }
  FOrientation = v;
  UpdateDimensions();
}

void TfrxReportPage::SetPaperWidth(double v) {
  FPaperWidth = round8(v);
  // 256 lies above every table code, so SetPaperSize(256) keeps the width and height set by hand
  // instead of looking them up.
  FPaperSize = 256;
  UpdateDimensions();
}

void TfrxReportPage::SetPaperHeight(double v) {
  FPaperHeight = round8(v);
  FPaperSize = 256;
  UpdateDimensions();
}

void TfrxReportPage::SetPaperSize(int v) {
  FPaperSize = v;
  int w = 0, h = 0;
  // Table sizes are tenths of a millimetre: code 9 gives 2100 x 2970, stored as 210 x 297 mm and
  // swapped for landscape. An unknown code keeps the current size but is still stored.
  if (v < 256 && FindPaperSize(v, w, h)) {
    if (FOrientation == poLandscape) std::swap(w, h);
    FPaperWidth = w / 10.0;
    FPaperHeight = h / 10.0;
  }
  UpdateDimensions();
}

void TfrxReportPage::SetColumns(int v) {
  // More columns than a page can show would only exhaust memory.
  if (v > kMaxColumns) throw EReportError("Invalid value " + std::to_string(v) + " for property Columns");
  FColumns = v;
  ColumnPositions.Clear();
  // A zero or negative count leaves no positions and keeps the previous ColumnWidth. Example: 210
  // mm paper with 10 mm side margins and 2 columns gives ColumnWidth 95 and positions "0" and
  // "95", in millimetres.
  if (v > 0) {
    ColumnWidth = (FPaperWidth - LeftMargin - RightMargin) / v;
    for (int i = 0; i < v; ++i) {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", i * ColumnWidth);
      ColumnPositions.Add(buf);
    }
  }
}

std::uint32_t TfrxReportPage::Color() const { return FBackPicture->Color(); }
void TfrxReportPage::SetColor(std::uint32_t c) { FBackPicture->SetColor(c); }
TfrxFrame& TfrxReportPage::Frame() { return FBackPicture->Frame; }
const std::string& TfrxReportPage::BackPicture() const { return FBackPicture->Picture; }
void TfrxReportPage::SetBackPicture(const std::string& bytes) { FBackPicture->Picture = bytes; }

void TfrxReportPage::SetDataSet(TfrxDataSet* ds) {
  SetReference(FDataSet, ds);
  // A null data set clears the link but keeps the stored name, which DataSetName then returns.
  if (ds) FDataSetName = ds->UserName();
}

std::string TfrxReportPage::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

void TfrxReportPage::SetDataSetName(const std::string& name) {
  FDataSetName = name;
  if (name.empty()) {
    SetReference(FDataSet, static_cast<TfrxDataSet*>(nullptr));
    return;
  }
  if (TfrxDataSet* ds = LookupDataSet(*this, name)) SetReference(FDataSet, ds);
}

void TfrxReportPage::SetDefaults() {
  // Without a printing service the default paper is A4 portrait.
  LeftMargin = RightMargin = TopMargin = BottomMargin = 10;
  // Set directly rather than through SetOrientation, so no margins are rotated and the paper
  // lookup below is not swapped.
  FOrientation = poPortrait;
  SetPaperSize(9);
}

TfrxBand* TfrxReportPage::FindBand(const ClassInfo& bandClass) const {
  for (TfrxComponent* c : FObjects)
    if (c->classInfo().InheritsFrom(bandClass)) return dynamic_cast<TfrxBand*>(c);
  return nullptr;
}

void TfrxReportPage::AlignChildren() {
  // Printable area in unrounded pixels, used only while the bands are laid out. UpdateDimensions
  // at the end restores the full paper size.
  FWidth = (FPaperWidth - LeftMargin - RightMargin) * fr01cm;
  FHeight = (FPaperHeight - TopMargin - BottomMargin) * fr01cm;
  AlignViews(*this);
  // Iterates over a copy of the object list, so the loop is not affected if aligning changes that
  // list.
  for (TfrxComponent* c : std::vector<TfrxComponent*>(FObjects)) {
    auto* band = dynamic_cast<TfrxBand*>(c);
    if (!band) continue;
    if (band->Vertical) {
      band->SetHeight(FHeight - band->Top());
    } else if (FColumns > 1 && !dynamic_cast<TfrxNullBand*>(band) && !dynamic_cast<TfrxReportSummary*>(band) &&
               !dynamic_cast<TfrxPageHeader*>(band) && !dynamic_cast<TfrxPageFooter*>(band) &&
               !dynamic_cast<TfrxReportTitle*>(band) && !dynamic_cast<TfrxOverlay*>(band)) {
      // On a multi-column page each band not of the kinds listed is one column wide; a 95 mm
      // column is 359.06 px.
      band->SetWidth(ColumnWidth * fr01cm);
    } else {
      band->SetWidth(FWidth - band->Left());
    }
    band->AlignChildren();
  }
  UpdateDimensions();
}

TfrxDataPage::TfrxDataPage() {
  // A data page has no paper and gets a fixed 1000 x 1000 size.
  FWidth = 1000;
  FHeight = 1000;
}

}  // namespace fr
