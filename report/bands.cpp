/*
 * Implements bands' links to other components: the chain of child bands, the memo that carries a
 * band's fill, and a data band's dataset, all set through SetReference, with Notification clearing
 * a link when its component is removed. Also maps a band's class to a number, builds and places
 * the fill memo, and positions a data band in its column. A data band keeps its dataset name apart
 * from the pointer, so the name is still there while the dataset is not found or after it has been
 * removed.
 */
#include "report/bands.h"

#include "report/datasets.h"
#include "report/resources.h"
#include "report/views.h"

namespace fr {

TfrxBand::TfrxBand() = default;

TfrxBand::~TfrxBand() {
  SetReference(FChild, static_cast<TfrxBand*>(nullptr));
  if (FillMemo) SetReference(FillMemo, static_cast<TfrxMemoView*>(nullptr));
}

void TfrxBand::Notification(TfrxComponent* removed) {
  if (removed == FChild) FChild = nullptr;
  if (removed == FillMemo) FillMemo = nullptr;
}

void TfrxBand::SetChild(TfrxBand* child) {
  if (child) {
    // Walk the chain from the new child; meeting this band again means a loop.
    // The step limit guards against loops that are already there.
    int steps = 0;
    for (TfrxBand* b = child; b; b = b->FChild) {
      // Example: A.SetChild(B) while B's child is A throws, since the walk from B reaches A.
      if (b == this || ++steps > 100000) throw EReportError(frxResources().Get("clCirRefNotAllow"));
    }
  }
  SetReference(FChild, child);
}

// Gives the index in kinds of the last listed class the band inherits from, or 0 when none
// matches, the same as a report title.
int TfrxBand::BandNumber() const {
  static const ClassInfo* const kinds[] = {
      &TfrxReportTitle::StaticClass(),   &TfrxReportSummary::StaticClass(), &TfrxPageHeader::StaticClass(),
      &TfrxPageFooter::StaticClass(),    &TfrxHeader::StaticClass(),        &TfrxFooter::StaticClass(),
      &TfrxMasterData::StaticClass(),    &TfrxDetailData::StaticClass(),    &TfrxSubdetailData::StaticClass(),
      &TfrxDataBand4::StaticClass(),     &TfrxDataBand5::StaticClass(),     &TfrxDataBand6::StaticClass(),
      &TfrxGroupHeader::StaticClass(),   &TfrxGroupFooter::StaticClass(),   &TfrxChild::StaticClass(),
      &TfrxColumnHeader::StaticClass(),  &TfrxColumnFooter::StaticClass(),  &TfrxOverlay::StaticClass(),
  };
  int number = 0;
  // Later entries win, so a class deriving from two listed ones gets the higher index.
  for (int i = 0; i < 18; ++i)
    if (classInfo().InheritsFrom(*kinds[i])) number = i;
  return number;
}

void TfrxBand::CreateFillMemo() {
  // No memo for a null band or a default brush fill; an existing memo is then left unchanged.
  if (dynamic_cast<TfrxNullBand*>(this) || FillHolder.IsDefault()) return;
  if (!FillMemo) {
    auto* memo = new TfrxMemoView;
    memo->SetParent(this);
    SetReference(FillMemo, memo);
  }
  FillMemo->FillHolder.SetFill(FillHolder.Fill());
  FillMemo->SetLeft(FillGap.Gap.Left);
  FillMemo->SetTop(FillGap.Gap.Top);
  FillMemo->SetHeight(Height() - FillGap.Gap.Right);
  FillMemo->SetWidth(Width() - FillGap.Gap.Bottom);
  // Moved to child index 0, so the fill memo comes first among the band's children.
  MoveChild(FillMemo, 0);
}

void TfrxBand::AlignChildren() { AlignViews(*this); }

TfrxDataBand::TfrxDataBand() : FVirtualDataSet(std::make_unique<TfrxUserDataSet>()) {
  // With RangeEnd set to reCount, RangeEndCount ends the range, and SetRowCount sets it.
  FVirtualDataSet->RangeEnd = reCount;
}

TfrxDataBand::~TfrxDataBand() { SetReference(FDataSet, static_cast<TfrxDataSet*>(nullptr)); }

void TfrxDataBand::Notification(TfrxComponent* removed) {
  TfrxBand::Notification(removed);
  if (removed == FDataSet) FDataSet = nullptr;
}

void TfrxDataBand::SetDataSet(TfrxDataSet* ds) {
  SetReference(FDataSet, ds);
  // The name is kept as well, so DataSetName still answers after the dataset is removed.
  if (ds) FDataSetName = ds->UserName();
}

std::string TfrxDataBand::DataSetName() const { return FDataSet ? FDataSet->UserName() : FDataSetName; }

void TfrxDataBand::SetDataSetName(const std::string& name) {
  FDataSetName = name;
  if (name.empty()) {
    SetReference(FDataSet, static_cast<TfrxDataSet*>(nullptr));
    return;
  }
  // An unknown name is stored, but any dataset already linked stays linked.
  if (TfrxDataSet* ds = LookupDataSet(*this, name)) SetReference(FDataSet, ds);
}

void TfrxDataBand::SetRowCount(int v) {
  FRowCount = v;
  FVirtualDataSet->RangeEndCount = v;
}

void TfrxDataBand::SetCurColumn(int n) {
  // A column past Columns wraps to 1, and column 1 also resets MaxY. Example: ColumnWidth 100,
  // ColumnGap 10 and n 3 give a left of 2 * 110 = 220.
  if (n > Columns) n = 1;
  CurColumn = n;
  if (n == 1) MaxY = 0;
  SetLeft((n - 1) * (ColumnWidth + ColumnGap));
}

}  // namespace fr
