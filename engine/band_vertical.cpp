// Vertical bands: columns printed side by side into a horizontal band, and
// the pages those columns spill onto.
#include <algorithm>

#include "engine/band_engine.h"
#include "pages/preview_pages.h"

namespace fr {

namespace {

constexpr double kEps = 0.0001;

bool isFooterKind(const TfrxBand* b) { return isA<TfrxFooter>(b) || isA<TfrxGroupFooter>(b); }

// Bands whose output never goes through ShowBand would lose whatever they
// lent; they keep their objects.
bool mayLend(const TfrxBand* b) {
  return !b->Vertical && !isA<TfrxOverlay>(b) && !isA<TfrxPageHeader>(b) && !isA<TfrxPageFooter>(b) &&
         !isA<TfrxColumnHeader>(b) && !isA<TfrxColumnFooter>(b) && !isA<TfrxNullBand>(b);
}

}  // namespace

// The objects only visit their vertical band for the run, so a template saved
// afterwards still has them where they were designed.
void TfrxEngine::LendToVerticalBands(TfrxReportPage& page) {
  std::vector<TfrxBand*> vbands, hbands;
  for (TfrxComponent* c : page.Objects())
    if (auto* b = dynamic_cast<TfrxBand*>(c)) (b->Vertical ? vbands : hbands).push_back(b);
  if (vbands.empty()) return;
  for (TfrxBand* h : hbands) {
    if (!mayLend(h)) continue;
    const std::vector<TfrxComponent*> objects = OwnObjects(h);
    for (size_t i = 0; i < objects.size(); ++i) {
      auto* o = dynamic_cast<TfrxReportComponent*>(objects[i]);
      if (!o) continue;
      const double left = h->Left() + o->Left(), right = left + o->Width();
      for (TfrxBand* v : vbands) {
        if (left < v->Left() - kEps || right > v->Left() + v->Width() + kEps) continue;
        FLent.push_back({o, h, o->Left(), static_cast<int>(i)});
        o->SetParent(v);
        o->SetLeft(left - v->Left());
        o->SourceBand = h;
        h->HasVBands = true;
        break;
      }
    }
  }
}

void TfrxEngine::ReturnLentObjects() {
  for (auto it = FLent.rbegin(); it != FLent.rend(); ++it) {
    it->Obj->SetParent(it->From);
    it->From->MoveChild(it->Obj, it->Index);
    it->Obj->SetLeft(it->Left);
    it->Obj->SourceBand = nullptr;
  }
  FLent.clear();
}

void TfrxEngine::RunVerticalBands(TfrxBand* band) {
  if (!Page || VMasterBand) return;
  const double savedX = CurX;
  const int savedLine = CurLine, savedLineThrough = CurLineThrough;
  VMasterBand = band;
  VHeaderList.clear();
  VPageList.assign(1, 0);
  CurVColumn = 0;
  CurX = 0;
  auto done = [&] {
    VMasterBand = nullptr;
    VHeaderList.clear();
    FVReprinting = false;
    CurX = savedX;
    CurLine = savedLine;
    CurLineThrough = savedLineThrough;
  };
  try {
    RunVMasterLoop(Page->VSubBands);
  } catch (...) {
    done();
    throw;
  }
  VPageList.push_back(static_cast<int>(OwnObjects(band).size()));
  done();
  // The band's own objects read totals over every row, not the last column.
  CurVColumn = 0;
  ConcreteStore().SetAddPageMode(ampAppend);
}

// Like the horizontal loop without filters, keep blocks, band columns and
// outline; groups work as they do there.
void TfrxEngine::RunVMasterLoop(const std::vector<TfrxBand*>& bands) {
  const std::vector<TfrxBand*> list = bands;
  for (TfrxBand* b0 : list) {
    TfrxDataBand* b = StartRows(b0);
    if (!b) continue;
    TfrxDataSet* ds = DataSetOf(b);
    bool first = true, printed = false;
    const bool hasGroups = b->Group != nullptr;
    while (!ds->Eof()) {
      if (BandHasData(b, b->PrintIfDetailEmpty)) {
        if (first) {
          AddToHeaderList(b->Header);
          if (b->Header) ShowVBand(b->Header);
        }
        if (hasGroups) {
          if (first)
            StartGroups(b, 0, true);
          else
            CheckGroups(b);
        }
        CurLine = b->Line;
        CurLineThrough = b->LineThrough;
        ShowVBand(b);
        first = false;
        printed = true;
        ++b->Line;
        ++b->LineThrough;
        RunVMasterLoop(b->SubBands);
        if (b->FooterAfterEach && b->Footer) ShowVBand(b->Footer);
      }
      ds->Next();
      if ((b->RowCount() != 0 && b->Line > b->RowCount()) || FReport.Terminated) break;
    }
    if (printed) {
      if (hasGroups) ShowGroupFooters(b, 0);
      if (!b->FooterAfterEach && b->Footer) ShowVBand(b->Footer);
      RemoveFromHeaderLists(b->Header);
    }
    if (FReport.Terminated) break;
  }
}

void TfrxEngine::ShowVBand(TfrxBand* band) {
  if (!band || !VMasterBand) return;
  auto* db = dynamic_cast<TfrxDataBand*>(band);
  if (db) ++CurVColumn;
  CurBand = isFooterKind(band) ? band : VMasterBand;
  band->BeforePrint();
  FReport.DoBeforePrint(band);
  if (band->Visible()) {
    if (CurX + band->Width() > PageWidth + kEps) SpillVColumns(band);
    // A vertical footer sums over its columns rather than reading one of them.
    const int column = CurVColumn;
    if (isFooterKind(band)) CurVColumn = 0;
    CopyVObjects(band);
    CurVColumn = column;
    CurX += band->Width();
  }
  FReport.DoAfterPrint(band);
  band->AfterPrint();
  if (db) {
    // Per column for the horizontal band's totals; as a whole for totals
    // across the columns (a vertical footer).
    FAggregates->AddValue(VMasterBand, CurVColumn);
    FAggregates->AddValue(band);
  }
  if (isFooterKind(band)) FAggregates->Reset(band);
}

// A column past the page's width widens an endless page, or opens the next
// page with the headers repeated. A column that would not fit even on an
// empty page is placed where it is.
void TfrxEngine::SpillVColumns(TfrxBand* band) {
  if (Page->EndlessWidth) {
    PageWidth = CurX + band->Width();
    return;
  }
  if (CurX <= kEps || FVReprinting) return;
  CurX = 0;
  VPageList.push_back(static_cast<int>(OwnObjects(VMasterBand).size()));
  {
    const std::vector<TfrxBand*> headers = VHeaderList;
    ScopedFlag reprint(FVReprinting, true);
    for (TfrxBand* h : headers) ShowVBand(h);
  }
  CurBand = isFooterKind(band) ? band : VMasterBand;
}

// The objects of the horizontal band that lie in this vertical band are
// evaluated for the column and copied into the horizontal band.
void TfrxEngine::CopyVObjects(TfrxBand* band) {
  const std::vector<TfrxComponent*> objects = OwnObjects(band);
  for (TfrxComponent* c : objects) {
    auto* rc = dynamic_cast<TfrxReportComponent*>(c);
    if (!rc || rc->SourceBand != VMasterBand) continue;
    FReport.CurObject = rc->Name();
    rc->BeforePrint();
    FReport.DoBeforePrint(rc);
    if (rc->Visible()) {
      rc->GetData();
      FReport.DoNotifyEvent(rc, rc->OnAfterData);
      if (rc->classInfo().Create) {
        TfrxComponent* copy = rc->classInfo().Create();
        copy->AssignAll(*rc);
        copy->SetLeft(rc->Left() + CurX);
        copy->SetParent(VMasterBand);
      }
    }
    rc->AfterPrint();
  }
}

// The horizontal band goes out once per page its columns reached, each time
// with that page's share of the column copies, at the same height. The
// objects of the other shares are hidden from the store meanwhile.
void TfrxEngine::PlaceVChunks(TfrxBand* band) {
  TfrxCustomPreviewPages& store = Store();
  TfrxPreviewPages& pages = ConcreteStore();
  const std::vector<int> chunks = VPageList;
  const std::vector<TfrxComponent*> own = OwnObjects(band);
  std::vector<char> visible(own.size());
  for (size_t k = 0; k < own.size(); ++k) {
    visible[k] = own[k]->Visible();
    own[k]->SetVisible(false);
  }
  const int startPage = store.CurrentPage();
  const double savedX = CurX, savedY = CurY;
  const bool savedFirstPage = IsFirstPage;
  // A keep block open around the band is not what these page changes move.
  const bool savedKeeping = Keeping, savedKeepHeader = KeepHeader;
  TfrxBand* const savedKeepBand = KeepBand;
  const double savedKeepCurY = KeepCurY;
  Keeping = false;
  auto restore = [&] {
    Keeping = savedKeeping;
    KeepHeader = savedKeepHeader;
    KeepBand = savedKeepBand;
    KeepCurY = savedKeepCurY;
    for (size_t k = 0; k < own.size(); ++k) own[k]->SetVisible(visible[k]);
    pages.SetCurrentPage(startPage);
    pages.SetAddPageMode(ampAppend);
    CurX = savedX;
    CurY = savedY;
    IsFirstPage = savedFirstPage;
    DontShowHeaders = false;
  };
  try {
    for (size_t i = 0; i + 1 < chunks.size(); ++i) {
      const size_t from = static_cast<size_t>(std::clamp(chunks[i], 0, static_cast<int>(own.size())));
      const size_t to = static_cast<size_t>(std::clamp(chunks[i + 1], static_cast<int>(from), static_cast<int>(own.size())));
      for (size_t k = from; k < to; ++k) own[k]->SetVisible(visible[k]);
      pages.SetAddPageMode(ampReuse);
      store.AppendBand(*band);
      for (size_t k = from; k < to; ++k) own[k]->SetVisible(false);
      if (i + 2 < chunks.size()) {
        DontShowHeaders = true;
        pages.SetAddPageMode(ampReuse);
        CurBand = band;
        NewPage();
        DontShowHeaders = false;
      } else if (chunks.size() > 2) {
        EndPage();
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace fr
