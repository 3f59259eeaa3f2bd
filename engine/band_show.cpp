// Showing one band, pages and columns, keep blocks and the shift tree.
#include <algorithm>
#include <cmath>

#include "engine/band_engine.h"
#include "engine/band_shift.h"
#include "pages/preview_pages.h"

namespace fr {

namespace {

constexpr double kEps = 0.0001;

TfrxBand* findBand(TfrxReportPage* page, const ClassInfo& ci) { return page ? page->FindBand(ci) : nullptr; }

double bandHeightOf(TfrxBand* b) { return b ? b->Height() : 0; }

double chainHeight(TfrxBand* b) {
  double h = 0;
  int guard = 0;
  for (; b && guard < 10000; b = b->Child(), ++guard) h += b->Height();
  return h;
}

}  // namespace

std::vector<TfrxComponent*> TfrxEngine::OwnObjects(const TfrxBand* band) {
  std::vector<TfrxComponent*> out;
  out.reserve(band->Objects().size());
  for (TfrxComponent* c : band->Objects())
    if (c != band->FillMemo) out.push_back(c);
  return out;
}

// ---------------------------------------------------------------- heights

double TfrxEngine::FooterHeight() {
  return bandHeightOf(findBand(Page, TfrxColumnFooter::StaticClass())) +
         bandHeightOf(findBand(Page, TfrxPageFooter::StaticClass()));
}

double TfrxEngine::HeaderHeight() {
  return chainHeight(findBand(Page, TfrxColumnHeader::StaticClass())) +
         chainHeight(findBand(Page, TfrxPageHeader::StaticClass()));
}

double TfrxEngine::FreeSpace() {
  if (Page && Page->EndlessHeight) return 1000000;
  if (PrevFooterHeight != 0) return PageHeight - PrevFooterHeight - CurY;
  return PageHeight - FooterHeight() - CurY;
}

double TfrxEngine::GetPageHeight() {
  if (Page && Page->EndlessHeight) return FooterHeight() + CurY;
  return PageHeight;
}

bool TfrxEngine::AtColumnTop() const { return FColumnTop >= 0 && std::fabs(CurY - FColumnTop) < kEps; }

void TfrxEngine::ShowBandByClass(const std::string& className) {
  if (!Page) return;
  for (TfrxComponent* c : Page->Objects()) {
    auto* b = dynamic_cast<TfrxBand*>(c);
    if (!b) continue;
    for (const ClassInfo* ci = &b->classInfo(); ci; ci = ci->Parent)
      if (ci->Name == className) {
        ShowBand(b);
        return;
      }
  }
}

void TfrxEngine::AddAnchor(const std::string& text) { Store().AddAnchor(text); }
int TfrxEngine::GetAnchorPage(const std::string& text) { return Store().GetAnchorPage(text); }

// ---------------------------------------------------------------- outline

void TfrxEngine::AddPageOutline() {
  if (!Page || Page->OutlineText.empty()) return;
  TfrxCustomPreviewPages& store = Store();
  store.Outline().LevelRoot();
  store.Outline().AddItem(FReport.Calc(Page->OutlineText).toString(), store.CurrentPage(), 0);
}

void TfrxEngine::AddBandOutline(TfrxBand* band) {
  if (band->OutlineText.empty() || !band->Visible() || band->Vertical) return;
  TfrxCustomPreviewPages& store = Store();
  double h = band->Stretched ? band->StretchedHeight : band->Height();
  store.Outline().AddItem(FReport.Calc(band->OutlineText).toString(), store.CurrentPage(),
                          static_cast<int>(RoundHalfEven(CurY - h)));
}

// ---------------------------------------------------------------- keep blocks

void TfrxEngine::StartKeep(TfrxBand* band, int position) {
  if (Keeping || IsFirstBand) return;
  TfrxCustomPreviewPages& store = Store();
  Keeping = true;
  KeepCurY = CurY;
  KeepBand = band;
  KeepPosition = position >= 0 ? position : store.CurrentObjectCount();
  KeepOutline = store.Outline().Count() - 1;
  KeepAnchor = ConcreteStore().LastAnchorIndex();
  FAggregates->StartKeep();
}

void TfrxEngine::EndKeep(TfrxBand* band) {
  if (!Keeping || KeepBand != band) return;
  Keeping = false;
  KeepBand = nullptr;
  FAggregates->EndKeep();
}

// The kept block lands at the top of the new page or column, outline and
// anchors with it; its row counts again towards the totals there.
void TfrxEngine::PasteKept(double x) {
  TfrxCustomPreviewPages& store = Store();
  store.PasteTail(x, CurY);
  int top = static_cast<int>(RoundHalfEven(CurY));
  store.Outline().MoveItems(KeepOutline, top);
  store.MoveAnchors(KeepAnchor, top);
  CurY = store.LowestBandBottom(x);
  if (KeepFooter) FAggregates->AddValue(KeepBand);
}

void TfrxEngine::BreakAllKeep() {
  if (Keeping) FAggregates->EndKeep();
  Keeping = false;
  KeepBand = nullptr;
  KeepHeader = false;
}

// ---------------------------------------------------------------- pages

void TfrxEngine::InitPage() {
  TfrxCustomPreviewPages& store = Store();
  HeaderList.Clear();
  TfrxBand* title = findBand(Page, TfrxReportTitle::StaticClass());
  TfrxBand* header = findBand(Page, TfrxPageHeader::StaticClass());
  if (Page->TitleBeforeHeader) {
    if (title) HeaderList.Add(title, 0, false);
    if (header) HeaderList.Add(header, 0, false);
  } else {
    if (header) HeaderList.Add(header, 0, false);
    if (title) HeaderList.Add(title, 0, false);
  }
  PageHeight = (Page->PaperHeight() - Page->TopMargin - Page->BottomMargin) * fr01cm;
  PageWidth = (Page->PaperWidth() - Page->LeftMargin - Page->RightMargin) * fr01cm;
  CurX = CurY = 0;
  CurColumn = 1;
  PageCurX = 0;
  IsFirstPage = true;
  IsLastPage = false;
  store.Outline().LevelRoot();
  if (Page->ResetPageNumbers) store.CloseLogicalRun();
  if (store.Count() > 0 && Page->PrintOnPreviousPage) {
    ConcreteStore().SetCurrentPage(store.Count() - 1);
    // Logical page numbers of the report count from here.
    if (FirstReportPage) store.MarkFirstReportPage();
    CurY = store.LowestBandBottom(0);
    FColumnTop = -1;  // the page holds what came before
    if (title) {
      HeaderList.Remove(title);
      ShowBand(title);
    }
  } else {
    // Marked as soon as the page exists: a title too long for it moves on.
    FMarkFirstPage = FirstReportPage;
    BeginPage();
  }
  FirstColumnY = CurY;
  if (TfrxBand* ch = findBand(Page, TfrxColumnHeader::StaticClass())) {
    const bool atTop = AtColumnTop();
    {
      ScopedFlag noBreak(FNoPageBreak, true);
      ShowBand(ch);
    }
    HeaderList.Add(ch, 0, false);
    if (atTop) FColumnTop = CurY;
  }
  if (title) HeaderList.Remove(title);
  AddPageOutline();
}

void TfrxEngine::BeginPage() {
  PrevFooterHeight = 0;
  FColumnTop = -1;
  ++FPagesBegun;
  TfrxCustomPreviewPages& store = Store();
  store.AppendPage(*Page);
  if (FMarkFirstPage) {
    store.MarkFirstReportPage();
    FMarkFirstPage = false;
  }
  CurY = 0;
  TfrxBand* overlay = findBand(Page, TfrxOverlay::StaticClass());
  if (overlay && !overlay->PrintOnTop) {
    ScopedFlag noBreak(FNoPageBreak, true);
    ShowBand(overlay);
  }
  CurY = 0;
  const double savedX = CurX;
  const int begun = FPagesBegun;
  FirstColumnY = 0;
  const bool titled = PrintPageHeaders();
  CurX = savedX;
  // A page with the title holds more than the bands every page repeats; a
  // title that went on to further pages left the column top of the last one.
  if (FPagesBegun == begun) FColumnTop = titled ? -1 : CurY;
}

// Prints the header list at the top of a new page; true when the report
// title was among it.
bool TfrxEngine::PrintPageHeaders() {
  // Printing may change the list (a title is printed once); walk a snapshot.
  std::vector<TfrxHeaderListItem> items;
  for (int i = 0; i < HeaderList.Count(); ++i) items.push_back(HeaderList.Items(i));
  const int begun = FPagesBegun;
  bool titled = false;
  for (const TfrxHeaderListItem& item : items) {
    TfrxBand* b = item.Band;
    if (!b || b == StartNewPageBand) continue;
    const bool pageHeader = isA<TfrxPageHeader>(b);
    const bool header = isA<TfrxHeader>(b);
    const bool title = isA<TfrxReportTitle>(b);
    if (pageHeader && IsFirstPage && !b->PrintOnFirstPage) {
      ScopedFlag noBreak(FNoPageBreak, true);
      if (b->PrintChildIfInvisible && b->Child()) ShowBand(b->Child());
      continue;
    }
    if (((header && KeepHeader) || item.IsInKeepList) && !KeepFooter) continue;
    if ((header || isA<TfrxGroupHeader>(b)) && DontShowHeaders) continue;
    if (header && b == LastBandOnPage) continue;
    // The title goes out once, even when it runs on to further pages; the
    // bands repeated on every page cannot move to another one.
    if (title)
      for (int i = 0; i < HeaderList.Count(); ++i)
        if (HeaderList.Items(i).Band == b) HeaderList.Items(i).Band = nullptr;
    const int savedLine = CurLine, savedLineThrough = CurLineThrough;
    b->Overflow = true;
    CurLine = b->Line;
    CurLineThrough = b->LineThrough;
    CurX = item.Left;
    {
      ScopedFlag addPage(CallFromAddPage, true), pageHeaderCall(CallFromPHeader, pageHeader),
          noBreak(FNoPageBreak, !title);
      ShowBand(b);
    }
    b->Overflow = false;
    CurLine = savedLine;
    CurLineThrough = savedLineThrough;
    titled = titled || title;
    if (title && IsFirstBand) TitlePrinted = true;
    if (pageHeader) FirstColumnY = b->StretchedHeight;
    // The title went on to a new page, which printed the rest of the list.
    if (FPagesBegun != begun) break;
  }
  return titled;
}

void TfrxEngine::EndPage() {
  if (!FInSummary) {
    if (TfrxBand* cf = findBand(Page, TfrxColumnFooter::StaticClass())) {
      ScopedFlag noBreak(FNoPageBreak, true);
      PrepareBand(cf);
      if (cf->Visible()) {
        cf->SetLeft(CurX - PageCurX);
        cf->SetTop(CurY);
        cf->CreateFillMemo();
        Store().AppendBand(*cf);
        CurY += cf->Height();
      }
      DoneBand(cf);
      FAggregates->Reset(cf);
    }
  }
  if (!IsLastPage) {
    CurX = PageCurX;
    CurColumn = 1;
  }
  if (IsLastPage && !CallFromEndPage) ShowSummary();
  if (TfrxBand* pf = findBand(Page, TfrxPageFooter::StaticClass())) PlaceFooter(pf);
  if (TfrxBand* overlay = findBand(Page, TfrxOverlay::StaticClass()); overlay && overlay->PrintOnTop) {
    ScopedFlag noBreak(FNoPageBreak, true);
    CurY = 0;
    ShowBand(overlay);
  }
  IsFirstPage = false;
}

void TfrxEngine::ShowSummary() {
  ScopedFlag fromEndPage(CallFromEndPage, true);
  TfrxBand* summary = findBand(Page, TfrxReportSummary::StaticClass());
  if (!summary) return;
  {
    ScopedFlag inSummary(FInSummary, true);
    ShowBand(summary);
  }
  if (Page->EndlessHeight) StoreEndlessPageSize();
}

void TfrxEngine::PlaceFooter(TfrxBand* pf) {
  ScopedFlag noBreak(FNoPageBreak, true);
  CurY = GetPageHeight() - pf->Height();
  PrevFooterHeight = (IsLastPage && pf->PrintOnLastPage && !FInSummary) ? pf->Height() : 0;
  PrepareBand(pf);
  if (pf->Visible()) {
    bool skip = (IsFirstPage && !pf->PrintOnFirstPage) || (IsLastPage && !pf->PrintOnLastPage && !FInSummary);
    if (!skip) {
      pf->SetLeft(0);
      pf->SetTop(CurY);
      if (!Store().HasBand(*pf)) {
        pf->CreateFillMemo();
        Store().AppendBand(*pf);
      }
      CurY += pf->Height();
    }
  }
  DoneBand(pf);
  FAggregates->Reset(pf);
}

void TfrxEngine::NewPage() {
  // While a page is begun or ended another one cannot start: it would ask again.
  if (FNoPageBreak) return;
  TfrxCustomPreviewPages& store = Store();
  if (Keeping && KeepBand && CurY - KeepCurY + KeepBand->Height() > PageHeight - FooterHeight()) BreakAllKeep();
  TfrxBand* removedHeader = nullptr;
  TfrxHeaderListItem removedItem;
  if (Keeping) {
    if (KeepFooter) FAggregates->RollBack(KeepBand);
    store.CutTail(KeepPosition);
    if (std::fabs(store.LowestBandBottom(0) - CurY) >= kEps && isA<TfrxDataBand>(CurBand) && CurBand->Header) {
      for (int i = 0; i < HeaderList.Count(); ++i)
        if (HeaderList.Items(i).Band == CurBand->Header) {
          removedItem = HeaderList.Items(i);
          removedHeader = CurBand->Header;
          HeaderList.Remove(removedHeader);
          break;
        }
    }
  }
  LastBandOnPage = CurBand;
  // Taken before EndPage: the footer it places is already counted here.
  const double contentHeight = FooterHeight() + CurY;
  EndPage();
  if (Page->EndlessHeight) ReplaceEndlessPage(contentHeight);
  BeginPage();
  LastBandOnPage = nullptr;
  if (Keeping) {
    FAggregates->EndKeep();
    PasteKept(0);
    if (removedHeader) HeaderList.Add(removedItem.Band, removedItem.Left, removedItem.IsInKeepList);
  }
  Keeping = false;
  KeepBand = nullptr;
  KeepHeader = false;
  KeepCurY = 0;
  AddPageOutline();
}

double TfrxEngine::ColumnLeft(int column) const {
  const auto& positions = Page->ColumnPositions.Lines;
  if (column - 1 < static_cast<int>(positions.size())) {
    try {
      return std::stod(positions[static_cast<size_t>(column - 1)]) * fr01cm;
    } catch (const std::exception&) {
    }
  }
  return (column - 1) * Page->ColumnWidth * fr01cm;
}

void TfrxEngine::NewColumn() {
  if (FNoPageBreak) return;
  if (CurColumn >= Page->Columns()) {
    NewPage();
    return;
  }
  TfrxCustomPreviewPages& store = Store();
  if (Keeping) {
    store.CutTail(KeepPosition);
    if (KeepFooter) FAggregates->RollBack(KeepBand);
    CurY = store.LowestBandBottom(0);
  }
  LastBandOnPage = CurBand;
  if (TfrxBand* cf = findBand(Page, TfrxColumnFooter::StaticClass())) {
    ScopedFlag noBreak(FNoPageBreak, true);
    ShowBand(cf);
  }
  ++CurColumn;
  const double x = ColumnLeft(CurColumn);
  CurY = FirstColumnY;
  ReprintColumnHeaders(x);
  CurX = PageCurX + x;
  LastBandOnPage = nullptr;
  FColumnTop = CurY;
  if (Keeping) PasteKept(CurX);
  Keeping = false;
  KeepBand = nullptr;
  KeepHeader = false;
}

void TfrxEngine::ReprintColumnHeaders(double columnLeft) {
  ScopedFlag noBreak(FNoPageBreak, true);
  std::vector<TfrxHeaderListItem> items;
  for (int i = 0; i < HeaderList.Count(); ++i) items.push_back(HeaderList.Items(i));
  for (const TfrxHeaderListItem& item : items) {
    TfrxBand* b = item.Band;
    if (!b || isA<TfrxPageHeader>(b) || b == LastBandOnPage || item.IsInKeepList || KeepHeader) continue;
    if (std::find(FSplitBands.begin(), FSplitBands.end(), b) != FSplitBands.end()) continue;
    CurX = item.Left + columnLeft;
    int guard = 0;
    for (TfrxBand* c = b; c && guard < 10000; ++guard) {
      c->Overflow = true;
      PrepareBand(c);
      bool visible = c->Visible();
      if (visible) {
        c->SetLeft(CurX);
        c->SetTop(CurY);
        c->CreateFillMemo();
        Store().AppendBand(*c);
        CurY += c->Height();
      }
      DoneBand(c);
      c->Overflow = false;
      if (!visible && !c->PrintChildIfInvisible) break;
      c = c->Child();
    }
  }
}

// ---------------------------------------------------------------- one band

void TfrxEngine::ShowBand(TfrxBand* band) {
  if (!band) return;
  if (band->Vertical) {
    ShowVBand(band);
    return;
  }
  // The chain of children goes out in a loop, not by recursion: a long chain
  // must not run the stack out. Keep blocks and totals close innermost first.
  std::vector<TfrxBand*> shown;
  const size_t longest = Page ? Page->Objects().size() + 1 : 1;
  for (TfrxBand* b = band; b && shown.size() < longest;) {
    if (std::find(FSplitBands.begin(), FSplitBands.end(), b) != FSplitBands.end()) break;
    if (b->KeepChild) StartKeep(b);
    DoShow(b);
    shown.push_back(b);
    auto* db = dynamic_cast<TfrxDataBand*>(b);
    const bool laterColumn = db && db->Columns > 1 && db->CurColumn > 1;
    TfrxBand* child = (b->Visible() || b->PrintChildIfInvisible) && !laterColumn ? b->Child() : nullptr;
    if (child && child->Vertical) {
      ShowVBand(child);
      child = nullptr;
    }
    b = child;
  }
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    if ((*it)->KeepChild) EndKeep(*it);
    if (auto* db = dynamic_cast<TfrxDataBand*>(*it)) FAggregates->AddValue(db);
  }
}

void TfrxEngine::DoShow(TfrxBand* band) {
  auto* db = dynamic_cast<TfrxDataBand*>(band);
  const bool nullBand = isA<TfrxNullBand>(band);
  const bool lineBound = db || isA<TfrxGroupHeader>(band);
  if (band->Visible() && band->StartNewPage && !CallFromAddPage && !OutputTo && (!lineBound || band->Line != 1)) {
    StartNewPageBand = band;
    if (auto* gh = dynamic_cast<TfrxGroupHeader*>(band); gh && gh->ResetPageNumbers) Store().CloseLogicalRun();
    NewPage();
    StartNewPageBand = nullptr;
  }

  // Columns of vertical bands spill onto further pages instead of splitting.
  const bool vParts = band->HasVBands && !isA<TfrxPageHeader>(band);
  const bool allowSplit = band->AllowSplit;
  if (vParts) band->AllowSplit = false;
  struct RestoreSplit {
    TfrxBand* Band;
    bool Value;
    ~RestoreSplit() { Band->AllowSplit = Value; }
  } restoreSplit{band, allowSplit};
  VPageList.clear();

  PrepareBand(band);
  band->StretchedHeight = band->Height();

  const bool multiColumn = db && db->Columns > 1;
  // Footers go into the room FreeSpace keeps for them; checking them against
  // it would break the column (or page) they close, without end. Bands that
  // cannot move to another page are placed as they are, cut off by the page.
  const bool reservedRoom = isA<TfrxColumnFooter>(band) || isA<TfrxPageFooter>(band);
  const bool mustFit = band->Visible() && !multiColumn && !isA<TfrxOverlay>(band) && !nullBand && !OutputTo &&
                       !reservedRoom && !FNoPageBreak;
  const bool split = mustFit && FreeSpace() < band->Height() - 1e-9 && MakeRoom(band, vParts);
  if (!split && band->Visible()) PlaceBand(band, vParts);
  const bool visible = band->Visible();
  const double placedTop = band->Top();
  DoneBand(band);
  FAggregates->Reset(band);
  if (visible && !split) RunSubreports(band, placedTop);
}

// A band that does not fit moves on to the next column or page, or is split
// where it is when moving cannot give it more room. True when it was split.
bool TfrxEngine::MakeRoom(TfrxBand* band, bool vParts) {
  const bool atTop = AtColumnTop();
  const bool tooHigh = band->Height() > PageHeight - FooterHeight();
  if ((band->AllowSplit && !Keeping) || (!vParts && (tooHigh || atTop))) {
    if (!band->AllowSplit && band->LineThrough > 1 && !band->StartNewPage && !atTop) {
      CurBand = band;
      NewColumn();
    }
    if (Keeping && KeepBand == band) EndKeep(band);
    SplitBand(band);
    return true;
  }
  if (!Keeping) Reevaluate(band);
  CurBand = band;
  if (isA<TfrxChild>(band) && CallFromPHeader) return false;
  NewColumn();
  // The new column has no more room than this: the band is split there.
  if (!vParts && AtColumnTop() && FreeSpace() < band->Height() - 1e-9) {
    if (Keeping && KeepBand == band) EndKeep(band);
    SplitBand(band);
    return true;
  }
  return false;
}

// Memos that hide repeated values show them again at the top of a new page.
void TfrxEngine::Reevaluate(TfrxBand* band) {
  bool suppressed = false;
  for (TfrxComponent* c : band->Objects())
    if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c); m && m->SuppressRepeated) {
      m->LastValue = Variant();
      suppressed = true;
    }
  if (!suppressed) return;
  DoneBand(band);
  CurLine = band->Line;
  CurLineThrough = band->LineThrough;
  {
    ScopedFlag second(SecondScriptCall, true);
    PrepareBand(band);
  }
  band->StretchedHeight = band->Height();
}

void TfrxEngine::PlaceBand(TfrxBand* band, bool vParts) {
  auto* db = dynamic_cast<TfrxDataBand*>(band);
  const bool nullBand = isA<TfrxNullBand>(band);
  if (db && db->Columns > 1)
    band->SetLeft(band->Left() + CurX);
  else if (!nullBand)
    band->SetLeft(CurX);
  if (!nullBand) band->SetTop(CurY);
  if (OutputTo) {
    CopyIntoOutput(band);
  } else {
    band->CreateFillMemo();
    if (vParts && VPageList.size() > 2)
      PlaceVChunks(band);
    else if (!CallFromAddPage || !Store().HasBand(*band))
      Store().AppendBand(*band);
  }
  if (!nullBand) CurY += band->Height();
}

void TfrxEngine::PrepareBand(TfrxBand* band) {
  CurBand = band;
  BuildShiftTree(band);
  band->BeforePrint();
  FReport.DoBeforePrint(band);
  const std::vector<TfrxComponent*> objects = OwnObjects(band);
  band->ObjectsMark = static_cast<int>(objects.size());
  if (band->HasVBands && band->Visible() && !isA<TfrxPageHeader>(band)) {
    RunVerticalBands(band);
    CurBand = band;
  }
  for (TfrxComponent* c : objects) {
    auto* rc = dynamic_cast<TfrxReportComponent*>(c);
    if (!rc) continue;
    FReport.CurObject = rc->Name();
    rc->BeforePrint();
    if (band->Visible()) {
      FReport.DoBeforePrint(rc);
      if (rc->Visible()) {
        rc->GetData();
        FReport.DoNotifyEvent(rc, rc->OnAfterData);
      }
    }
  }
  if (!band->Visible()) return;
  StretchObjects(band);
  RenderSubreportsOnParent(band);
  double maxY = 0;
  const std::vector<TfrxComponent*> placed = OwnObjects(band);
  for (TfrxComponent* c : placed) maxY = std::max(maxY, c->Top() + c->Height());
  if (band->Stretched) band->SetHeight(maxY);
  FReport.DoNotifyEvent(band, band->OnAfterCalcHeight);
  for (TfrxComponent* c : placed)
    if (auto* s = dynamic_cast<TfrxStretcheable*>(c); s && s->StretchMode == smMaxHeight) s->SetHeight(maxY - s->Top());
}

// Objects grow to their text (never shrink here) and push down what lies below.
void TfrxEngine::StretchObjects(TfrxBand* band) {
  bool grew = false;
  // The column copies of vertical bands stretch the band as well.
  for (TfrxComponent* c : OwnObjects(band)) {
    auto* s = dynamic_cast<TfrxStretcheable*>(c);
    if (!s || !s->Visible() || s->StretchMode == smDontStretch) continue;
    double h = s->CalcHeight();
    if (h > s->Height()) {
      s->ShiftAmount = h - s->Height();
      s->SetHeight(h);
      grew = true;
    } else {
      s->ShiftAmount = 0;
    }
  }
  if (grew) ShiftObjects(band);
}

void TfrxEngine::DoneBand(TfrxBand* band) {
  const std::vector<TfrxComponent*> objects = OwnObjects(band);
  const int mark = band->ObjectsMark;
  const size_t own = mark >= 0 ? std::min(objects.size(), static_cast<size_t>(mark)) : objects.size();
  if (band->Visible())
    for (size_t i = 0; i < own; ++i)
      if (auto* rc = dynamic_cast<TfrxReportComponent*>(objects[i])) FReport.DoAfterPrint(rc);
  for (size_t i = 0; i < own; ++i)
    if (auto* rc = dynamic_cast<TfrxReportComponent*>(objects[i])) rc->AfterPrint();
  FReport.DoAfterPrint(band);
  band->AfterPrint();
  // Copies added while the band was output (subreport results) go away,
  // the last first: each leaves the end of the band's list.
  for (size_t i = objects.size(); i-- > own;) delete objects[i];
  band->ObjectsMark = -1;
}

// ---------------------------------------------------------------- shifting

void TfrxEngine::BuildShiftTree(TfrxBand* band) {
  std::vector<TfrxComponent*> objects = OwnObjects(band);
  ShiftTree& tree = FShiftTrees[band];
  if (!tree.Order.empty() && tree.Objects == objects) return;

  // The band itself is the root: a box above every object, as wide as any.
  double minTop = 0;
  for (TfrxComponent* c : objects) minTop = std::min(minTop, c->Top());
  std::vector<size_t> order(objects.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return objects[a]->Top() < objects[b]->Top(); });
  std::vector<TShiftBox> boxes;
  boxes.reserve(objects.size() + 1);
  boxes.push_back({-1e9, minTop - 1, std::max(band->Width(), 1e9), minTop});
  tree.Order.assign(1, band);
  for (size_t i : order) {
    TfrxComponent* c = objects[i];
    boxes.push_back({c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()});
    tree.Order.push_back(c);
  }
  tree.Links = ShiftLinks(boxes);
  for (size_t i = 0; i < tree.Links.size(); ++i) {
    auto* parent = dynamic_cast<TfrxReportComponent*>(tree.Order[i]);
    if (!parent) continue;
    parent->ShiftChildren.clear();
    for (int child : tree.Links[i]) parent->ShiftChildren.push_back(tree.Order[static_cast<size_t>(child)]);
  }
  tree.Objects = std::move(objects);
}

// Every object moves by what its shift parents pass on. The objects are
// visited once each, parents first (the shift tree's order), each receiving
// the sum of what all its parents pass: an object under several parents
// would otherwise be visited once per path from the band, which grows
// exponentially with the rows of a staggered layout.
void TfrxEngine::ShiftObjects(TfrxBand* band) {
  const ShiftTree& tree = FShiftTrees[band];
  struct Received {
    bool Reached = false, UnderBand = false, UnderObject = false;
    double Amount = 0;      // passed on by the parents
    double LowestBottom = 0;  // the lowest bottom of the parents that are objects
  };
  std::vector<Received> in(tree.Order.size());
  if (in.empty()) return;
  in[0].Reached = true;
  for (size_t i = 0; i < tree.Order.size(); ++i) {
    if (!in[i].Reached) continue;
    auto* c = dynamic_cast<TfrxReportComponent*>(tree.Order[i]);
    if (!c) continue;
    double passed = 0;
    if (i > 0) {
      auto* view = dynamic_cast<TfrxView*>(c);
      const int mode = view ? view->ShiftMode : smAlways;
      if (mode == smAlways) {
        c->SetTop(c->Top() + in[i].Amount);
        passed = in[i].Amount + c->ShiftAmount;
      } else if (mode == smDontShift) {
        passed = in[i].Amount + c->ShiftAmount;
      } else if (in[i].UnderBand || !in[i].UnderObject) {
        passed = c->ShiftAmount;
      } else if (c->Top() >= in[i].LowestBottom) {
        passed = c->ShiftAmount;
      } else {
        passed = in[i].LowestBottom - c->Top() + c->ShiftAmount;
        c->SetTop(in[i].LowestBottom);
      }
      c->ShiftAmount = 0;
    }
    for (int child : tree.Links[i]) {
      Received& r = in[static_cast<size_t>(child)];
      r.Reached = true;
      r.Amount += passed;
      if (i == 0) {
        r.UnderBand = true;
      } else {
        const double bottom = c->Top() + c->Height();
        r.LowestBottom = r.UnderObject ? std::max(r.LowestBottom, bottom) : bottom;
        r.UnderObject = true;
      }
    }
  }
}

}  // namespace fr
