// Showing one band, pages and columns, keep blocks and the shift tree.
#include <algorithm>
#include <cmath>

#include "engine/band_engine.h"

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
  TfrxPreviewPages& store = Store();
  store.Outline().LevelRoot();
  store.Outline().AddItem(FReport.Calc(Page->OutlineText).toString(), store.CurrentPage(), 0);
}

void TfrxEngine::AddBandOutline(TfrxBand* band) {
  if (band->OutlineText.empty() || !band->Visible() || band->Vertical) return;
  TfrxPreviewPages& store = Store();
  double h = band->Stretched ? band->StretchedHeight : band->Height();
  store.Outline().AddItem(FReport.Calc(band->OutlineText).toString(), store.CurrentPage(),
                          static_cast<int>(RoundHalfEven(CurY - h)));
}

// ---------------------------------------------------------------- keep blocks

void TfrxEngine::StartKeep(TfrxBand* band, int position) {
  if (Keeping || IsFirstBand) return;
  TfrxPreviewPages& store = Store();
  Keeping = true;
  KeepCurY = CurY;
  KeepBand = band;
  KeepPosition = position >= 0 ? position : store.CurrentObjectCount();
  KeepOutline = store.Outline().Count() - 1;
  KeepAnchor = store.LastAnchorIndex();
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
  TfrxPreviewPages& store = Store();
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
  TfrxPreviewPages& store = Store();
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
    store.SetCurrentPage(store.Count() - 1);
    CurY = store.LowestBandBottom(0);
    if (title) {
      HeaderList.Remove(title);
      ShowBand(title);
    }
  } else {
    BeginPage();
  }
  // Logical page numbers of the report count from here.
  if (FirstReportPage) store.MarkFirstReportPage();
  FirstColumnY = CurY;
  if (TfrxBand* ch = findBand(Page, TfrxColumnHeader::StaticClass())) {
    ShowBand(ch);
    HeaderList.Add(ch, 0, false);
  }
  if (title) HeaderList.Remove(title);
  AddPageOutline();
}

void TfrxEngine::BeginPage() {
  TfrxPreviewPages& store = Store();
  PrevFooterHeight = 0;
  store.AppendPage(*Page);
  CurY = 0;
  TfrxBand* overlay = findBand(Page, TfrxOverlay::StaticClass());
  if (overlay && !overlay->PrintOnTop) ShowBand(overlay);
  CurY = 0;
  double savedX = CurX;
  FirstColumnY = 0;
  // Printing may change the list (a title is printed once); walk a snapshot.
  std::vector<TfrxHeaderListItem> items;
  for (int i = 0; i < HeaderList.Count(); ++i) items.push_back(HeaderList.Items(i));
  for (const TfrxHeaderListItem& item : items) {
    TfrxBand* b = item.Band;
    if (!b || b == StartNewPageBand) continue;
    const bool pageHeader = isA<TfrxPageHeader>(b);
    const bool header = isA<TfrxHeader>(b);
    if (pageHeader && IsFirstPage && !b->PrintOnFirstPage) {
      if (b->PrintChildIfInvisible && b->Child()) ShowBand(b->Child());
      continue;
    }
    if (((header && KeepHeader) || item.IsInKeepList) && !KeepFooter) continue;
    if ((header || isA<TfrxGroupHeader>(b)) && DontShowHeaders) continue;
    if (header && b == LastBandOnPage) continue;
    int savedLine = CurLine, savedLineThrough = CurLineThrough;
    b->Overflow = true;
    CurLine = b->Line;
    CurLineThrough = b->LineThrough;
    CallFromAddPage = true;
    CallFromPHeader = pageHeader;
    CurX = item.Left;
    ShowBand(b);
    b->Overflow = false;
    CallFromAddPage = false;
    CallFromPHeader = false;
    CurLine = savedLine;
    CurLineThrough = savedLineThrough;
    if (isA<TfrxReportTitle>(b)) {
      for (int i = 0; i < HeaderList.Count(); ++i)
        if (HeaderList.Items(i).Band == b) HeaderList.Items(i).Band = nullptr;
      if (IsFirstBand) TitlePrinted = true;
    }
    if (pageHeader) FirstColumnY = b->StretchedHeight;
  }
  CurX = savedX;
}

void TfrxEngine::EndPage() {
  TfrxPreviewPages& store = Store();
  if (!FInSummary) {
    if (TfrxBand* cf = findBand(Page, TfrxColumnFooter::StaticClass())) {
      PrepareBand(cf);
      if (cf->Visible()) {
        cf->SetLeft(CurX - PageCurX);
        cf->SetTop(CurY);
        cf->CreateFillMemo();
        store.AppendBand(*cf);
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
  if (IsLastPage && !CallFromEndPage) {
    CallFromEndPage = true;
    if (TfrxBand* summary = findBand(Page, TfrxReportSummary::StaticClass())) {
      FInSummary = true;
      try {
        ShowBand(summary);
      } catch (...) {
        FInSummary = false;
        CallFromEndPage = false;
        throw;
      }
      FInSummary = false;
      if (Page->EndlessHeight) StoreEndlessPageSize();
    }
    CallFromEndPage = false;
  }
  if (TfrxBand* pf = findBand(Page, TfrxPageFooter::StaticClass())) {
    CurY = GetPageHeight() - pf->Height();
    PrevFooterHeight = (IsLastPage && pf->PrintOnLastPage && !FInSummary) ? pf->Height() : 0;
    PrepareBand(pf);
    if (pf->Visible()) {
      bool skip = (IsFirstPage && !pf->PrintOnFirstPage) || (IsLastPage && !pf->PrintOnLastPage && !FInSummary);
      if (!skip) {
        pf->SetLeft(0);
        pf->SetTop(CurY);
        if (!store.HasBand(*pf)) {
          pf->CreateFillMemo();
          store.AppendBand(*pf);
        }
        CurY += pf->Height();
      }
    }
    DoneBand(pf);
    FAggregates->Reset(pf);
  }
  if (TfrxBand* overlay = findBand(Page, TfrxOverlay::StaticClass()); overlay && overlay->PrintOnTop) {
    CurY = 0;
    ShowBand(overlay);
  }
  IsFirstPage = false;
}

void TfrxEngine::NewPage() {
  TfrxPreviewPages& store = Store();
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

void TfrxEngine::NewColumn() {
  if (CurColumn >= Page->Columns()) {
    NewPage();
    return;
  }
  TfrxPreviewPages& store = Store();
  if (Keeping) {
    store.CutTail(KeepPosition);
    if (KeepFooter) FAggregates->RollBack(KeepBand);
    CurY = store.LowestBandBottom(0);
  }
  LastBandOnPage = CurBand;
  if (TfrxBand* cf = findBand(Page, TfrxColumnFooter::StaticClass())) ShowBand(cf);
  ++CurColumn;
  double x = 0;
  const auto& positions = Page->ColumnPositions.Lines;
  if (CurColumn - 1 < static_cast<int>(positions.size())) {
    try {
      x = std::stod(positions[static_cast<size_t>(CurColumn - 1)]) * fr01cm;
    } catch (const std::exception&) {
      x = (CurColumn - 1) * Page->ColumnWidth * fr01cm;
    }
  } else {
    x = (CurColumn - 1) * Page->ColumnWidth * fr01cm;
  }
  CurY = FirstColumnY;
  std::vector<TfrxHeaderListItem> items;
  for (int i = 0; i < HeaderList.Count(); ++i) items.push_back(HeaderList.Items(i));
  for (const TfrxHeaderListItem& item : items) {
    TfrxBand* b = item.Band;
    if (!b || isA<TfrxPageHeader>(b) || b == LastBandOnPage || item.IsInKeepList || KeepHeader) continue;
    CurX = item.Left + x;
    int guard = 0;
    for (TfrxBand* c = b; c && guard < 10000; ++guard) {
      c->Overflow = true;
      PrepareBand(c);
      bool visible = c->Visible();
      if (visible) {
        c->SetLeft(CurX);
        c->SetTop(CurY);
        c->CreateFillMemo();
        store.AppendBand(*c);
        CurY += c->Height();
      }
      DoneBand(c);
      c->Overflow = false;
      if (!visible && !c->PrintChildIfInvisible) break;
      c = c->Child();
    }
  }
  CurX = PageCurX + x;
  LastBandOnPage = nullptr;
  if (Keeping) PasteKept(CurX);
  Keeping = false;
  KeepBand = nullptr;
  KeepHeader = false;
}

// ---------------------------------------------------------------- one band

void TfrxEngine::ShowBand(TfrxBand* band) {
  if (!band) return;
  if (band->Vertical) {
    ShowVBand(band);
    return;
  }
  if (band->KeepChild) StartKeep(band);
  DoShow(band);
  auto* db = dynamic_cast<TfrxDataBand*>(band);
  const bool laterColumn = db && db->Columns > 1 && db->CurColumn > 1;
  if ((band->Visible() || band->PrintChildIfInvisible) && !laterColumn && band->Child()) ShowBand(band->Child());
  if (band->KeepChild) EndKeep(band);
  if (db) FAggregates->AddValue(db);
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
  bool split = false;
  // Footers go into the room FreeSpace keeps for them; checking them against
  // it would break the column (or page) they close, without end.
  const bool reservedRoom = isA<TfrxColumnFooter>(band) || isA<TfrxPageFooter>(band);
  if (band->Visible() && !multiColumn && !isA<TfrxOverlay>(band) && !nullBand && !OutputTo && !reservedRoom &&
      FreeSpace() < band->Height() - 1e-9) {
    if ((band->AllowSplit && !Keeping) || (band->Height() > PageHeight - FooterHeight() && !vParts)) {
      if (!band->AllowSplit && band->LineThrough > 1 && !band->StartNewPage) {
        CurBand = band;
        NewColumn();
      }
      if (Keeping && KeepBand == band) EndKeep(band);
      SplitBand(band);
      split = true;
    } else {
      if (!Keeping) {
        bool suppressed = false;
        for (TfrxComponent* c : band->Objects())
          if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c); m && m->SuppressRepeated) {
            m->LastValue = Variant();
            suppressed = true;
          }
        if (suppressed) {
          DoneBand(band);
          SecondScriptCall = true;
          CurLine = band->Line;
          CurLineThrough = band->LineThrough;
          try {
            PrepareBand(band);
          } catch (...) {
            SecondScriptCall = false;
            throw;
          }
          SecondScriptCall = false;
          band->StretchedHeight = band->Height();
        }
      }
      CurBand = band;
      if (!(isA<TfrxChild>(band) && CallFromPHeader)) NewColumn();
    }
  }

  if (!split && band->Visible()) {
    if (multiColumn)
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
  const bool visible = band->Visible();
  const double placedTop = band->Top();
  DoneBand(band);
  FAggregates->Reset(band);
  if (visible && !split) RunSubreports(band, placedTop);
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
  bool grew = false;
  if (band->Visible()) {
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
  }
  if (!band->Visible()) return;
  if (grew) ShiftObjects(band, 0);
  RenderSubreportsOnParent(band);
  double maxY = 0;
  const std::vector<TfrxComponent*> placed = OwnObjects(band);
  for (TfrxComponent* c : placed) maxY = std::max(maxY, c->Top() + c->Height());
  if (band->Stretched) band->SetHeight(maxY);
  FReport.DoNotifyEvent(band, band->OnAfterCalcHeight);
  for (TfrxComponent* c : placed)
    if (auto* s = dynamic_cast<TfrxStretcheable*>(c); s && s->StretchMode == smMaxHeight) s->SetHeight(maxY - s->Top());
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
  // Copies added while the band was output (subreport results) go away.
  for (size_t i = own; i < objects.size(); ++i) delete objects[i];
  band->ObjectsMark = -1;
}

// ---------------------------------------------------------------- shifting

void TfrxEngine::BuildShiftTree(TfrxBand* band) {
  const std::vector<TfrxComponent*> objects = OwnObjects(band);
  auto it = FShiftTrees.find(band);
  if (it != FShiftTrees.end() && it->second == objects) return;
  FShiftTrees[band] = objects;

  struct Box {
    TfrxComponent* Obj;
    double L, T, R, B;
  };
  std::vector<Box> boxes;
  double minTop = 0;
  for (TfrxComponent* c : objects) minTop = std::min(minTop, c->Top());
  boxes.push_back({band, 0, minTop - 1, std::max(band->Width(), 1e9), minTop});
  std::vector<Box> sorted;
  for (TfrxComponent* c : objects) {
    sorted.push_back({c, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height()});
    if (auto* rc = dynamic_cast<TfrxReportComponent*>(c)) rc->ShiftChildren.clear();
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const Box& a, const Box& b) { return a.T < b.T; });
  boxes.insert(boxes.end(), sorted.begin(), sorted.end());
  boxes[0].L = -1e9;

  auto vOverlap = [](const Box& a, const Box& b) { return a.T < b.B - kEps && b.T < a.B - kEps; };
  auto hOverlap = [](double l1, double r1, double l2, double r2) { return l1 < r2 - kEps && l2 < r1 - kEps; };

  band->ShiftChildren.clear();
  for (size_t i = 0; i < boxes.size(); ++i) {
    auto* parent = dynamic_cast<TfrxReportComponent*>(boxes[i].Obj);
    if (!parent) continue;
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const Box& a = boxes[i];
      const Box& b = boxes[j];
      if (vOverlap(a, b) || !(a.T < b.T) || !hOverlap(a.L, a.R, b.L, b.R)) continue;
      double cl = std::max(a.L, b.L), cr = std::min(a.R, b.R);
      bool blocked = false;
      for (size_t k = i + 1; k < j && !blocked; ++k) {
        const Box& c = boxes[k];
        blocked = !vOverlap(c, a) && !vOverlap(c, b) && hOverlap(c.L, c.R, cl, cr);
      }
      if (!blocked) parent->ShiftChildren.push_back(b.Obj);
    }
  }
}

void TfrxEngine::ShiftObjects(TfrxComponent* parent, double amount) {
  auto* rp = dynamic_cast<TfrxReportComponent*>(parent);
  if (!rp) return;
  const bool underBand = dynamic_cast<TfrxBand*>(parent) != nullptr;
  for (TfrxComponent* child : rp->ShiftChildren) {
    auto* c = dynamic_cast<TfrxReportComponent*>(child);
    if (!c) continue;
    auto* view = dynamic_cast<TfrxView*>(c);
    int mode = view ? view->ShiftMode : smAlways;
    double passed = amount;
    if (mode == smAlways) {
      c->SetTop(c->Top() + amount);
      passed = amount + c->ShiftAmount;
    } else if (mode == smDontShift) {
      passed = amount + c->ShiftAmount;
    } else if (underBand) {
      passed = c->ShiftAmount;
    } else {
      double parentBottom = parent->Top() + parent->Height();
      if (c->Top() >= parentBottom) {
        passed = c->ShiftAmount;
      } else {
        passed = parentBottom - c->Top() + c->ShiftAmount;
        c->SetTop(parentBottom);
      }
    }
    ShiftObjects(c, passed);
    c->ShiftAmount = 0;
  }
}

}  // namespace fr
