// Bands: the horizontal strips of a page that the engine prints in turn.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/appearance.h"
#include "report/component.h"

namespace fr {

class TfrxDataSet;
class TfrxUserDataSet;
class TfrxMemoView;

// Four integer insets; the registry publishes them through TfrxFillGapObject under the names Top,
// Left, Bottom and Right, each with a default of 0.
struct TfrxFillGap {
  int Top = 0, Left = 0, Bottom = 0, Right = 0;
};

// Wraps TfrxFillGap in a persistent class so the gap can be published as a band's nested FillGap
// object. It is registered under the name TfrxFillGaps.
class TfrxFillGapObject : public TfrxPersistent {
  FR_DECLARE_CLASS();

 public:
  TfrxFillGap Gap;
};

// Every band publishes fill, FillGap, font with ParentFont, geometry, Restrictions, Vertical,
// Visible and three event names. The kind-specific flags below are declared once here, and each
// subclass chooses which of them to publish.
class TfrxBand : public TfrxReportComponent {
  FR_DECLARE_CLASS();

 public:
  TfrxBand();
  ~TfrxBand() override;

  TfrxFillHolder FillHolder;
  TfrxFillGapObject FillGap;
  bool Vertical = false;
  std::string OnAfterCalcHeight;

  // Kind-specific flags; published only by the kinds that use them.
  bool KeepChild = false, PrintChildIfInvisible = false, Stretched = false, StartNewPage = false;
  bool AllowSplit = false, ReprintOnNewPage = false, KeepTogether = false;
  // PrintOnFirstPage and PrintOnLastPage start true, which matches the true defaults the registry
  // gives them.
  bool PrintOnFirstPage = true, PrintOnLastPage = true, PrintOnTop = false, HideIfSingleDataRecord = false;
  std::string OutlineText;

  // Read-only view of FChild. The published Child reference throws when the named component is not
  // a band, and otherwise goes through SetChild.
  TfrxBand* Child() const { return FChild; }
  // Refuses the band itself and any chain leading back to it.
  void SetChild(TfrxBand* child);
  // Index in the fixed table of band kinds.
  int BandNumber() const;
  // The background box placed beneath the band's objects; none for a default fill.
  void CreateFillMemo();
  void AlignChildren() override;

  // Engine state; never stored.
  std::vector<TfrxBand*> SubBands;
  TfrxBand* Header = nullptr;
  TfrxBand* Footer = nullptr;
  TfrxBand* Group = nullptr;
  int Line = 0, LineThrough = 0;
  bool Overflow = false;
  double StretchedHeight = 0;
  bool HasVBands = false;
  int ObjectsMark = -1;
  TfrxMemoView* FillMemo = nullptr;

 protected:
  void Notification(TfrxComponent* removed) override;
  TfrxBand* FChild = nullptr;
};

// Adds a data set link, published both as a DataSet reference and as a DataSetName string, plus
// column layout, filter and row count.
class TfrxDataBand : public TfrxBand {
  FR_DECLARE_CLASS();

 public:
  TfrxDataBand();
  ~TfrxDataBand() override;
  TfrxDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TfrxDataSet* ds);
  std::string DataSetName() const;
  void SetDataSetName(const std::string& name);
  int Columns = 0;
  double ColumnWidth = 0, ColumnGap = 0;
  std::string Filter;
  bool FooterAfterEach = false, KeepFooter = false, KeepHeader = false, PrintIfDetailEmpty = false;
  int RowCount() const { return FRowCount; }
  void SetRowCount(int v);
  std::string OnMasterDetail;
  // Dereferences FVirtualDataSet without a check, so it may only be called while that pointer is
  // set. The returned object is owned by the band through the unique_ptr.
  TfrxUserDataSet& VirtualDataSet() const { return *FVirtualDataSet; }
  void SetCurColumn(int n);
  int CurColumn = 1;
  double MaxY = 0;

 protected:
  void Notification(TfrxComponent* removed) override;

 private:
  TfrxDataSet* FDataSet = nullptr;
  std::string FDataSetName;
  int FRowCount = 0;
  std::unique_ptr<TfrxUserDataSet> FVirtualDataSet;
};

// Declares a band kind that adds no members of its own. The registry still gives each kind its own
// class entry and its own set of published flags. The macro is undefined right after these uses.
#define FR_BAND(Name, Base)   \
  class Name : public Base {  \
    FR_DECLARE_CLASS();       \
  }

FR_BAND(TfrxReportTitle, TfrxBand);
FR_BAND(TfrxReportSummary, TfrxBand);
FR_BAND(TfrxPageHeader, TfrxBand);
FR_BAND(TfrxPageFooter, TfrxBand);
FR_BAND(TfrxHeader, TfrxBand);
FR_BAND(TfrxFooter, TfrxBand);
// These six derive from TfrxDataBand and are registered as leaves that inherit every data band
// property unchanged.
FR_BAND(TfrxMasterData, TfrxDataBand);
FR_BAND(TfrxDetailData, TfrxDataBand);
FR_BAND(TfrxSubdetailData, TfrxDataBand);
FR_BAND(TfrxDataBand4, TfrxDataBand);
FR_BAND(TfrxDataBand5, TfrxDataBand);
FR_BAND(TfrxDataBand6, TfrxDataBand);
FR_BAND(TfrxGroupFooter, TfrxBand);
FR_BAND(TfrxChild, TfrxBand);
FR_BAND(TfrxColumnHeader, TfrxBand);
FR_BAND(TfrxColumnFooter, TfrxBand);
FR_BAND(TfrxOverlay, TfrxBand);
FR_BAND(TfrxNullBand, TfrxBand);
#undef FR_BAND

// Besides the group Condition, carries the drill-down switches and ResetPageNumbers, all published
// with false defaults.
class TfrxGroupHeader : public TfrxBand {
  FR_DECLARE_CLASS();

 public:
  std::string Condition, DrillName;
  bool DrillDown = false, ExpandDrillDown = false, ShowFooterIfDrillDown = false, ShowChildIfDrillDown = false;
  bool ResetPageNumbers = false;
};

}  // namespace fr
