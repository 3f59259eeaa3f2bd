// Run, passes, band preparation and the data loops of the band engine.
#include "engine/band_engine.h"

#include <algorithm>
#include <cstdio>

#include "pages/preview_pages.h"
#include "platform/clock.h"
#include "report/resources.h"

namespace fr {

// Only the first item for the band is erased, so a band added twice stays listed once; a band not
// in the list leaves it unchanged.
void TfrxHeaderList::Remove(TfrxBand* band) {
  auto it = std::find_if(FItems.begin(), FItems.end(), [band](const TfrxHeaderListItem& i) { return i.Band == band; });
  if (it != FItems.end()) FItems.erase(it);
}

// The store view is built over this object's own TfrxCustomEngine base, which is already
// constructed at that point, so the store reads the engine's own Running, FinalPass, CurY and
// TotalPages fields.
TfrxEngine::TfrxEngine(TfrxReport& report) : TfrxCustomEngine(report), TfrxEngineStoreView(static_cast<const TfrxCustomEngine&>(*this)) {
  FAggregates = std::make_unique<TfrxAggregateList>(report);
}

TfrxEngine::~TfrxEngine() = default;

TfrxCustomPreviewPages& TfrxEngine::Store() { return FReport.PreviewPages(); }

// Throws EReportError when the report's pages store is not a TfrxPreviewPages, so callers never
// get an invalid reference.
TfrxPreviewPages& TfrxEngine::ConcreteStore() {
  auto* store = dynamic_cast<TfrxPreviewPages*>(&FReport.PreviewPages());
  if (!store) throw EReportError("The band engine needs the prepared pages store");
  return *store;
}

// A data band's own data set wins. Without one, a positive RowCount gives the band's virtual data
// set, e.g. RowCount 5 with no data set. Otherwise, and for any band that is not a data band, the
// result is null.
TfrxDataSet* TfrxEngine::DataSetOf(TfrxBand* band) {
  auto* db = dynamic_cast<TfrxDataBand*>(band);
  if (!db) return nullptr;
  if (db->DataSet()) return db->DataSet();
  return db->RowCount() > 0 ? &db->VirtualDataSet() : nullptr;
}

// ---------------------------------------------------------------- aggregates

Variant TfrxEngine::GetAggregateValue(const std::string& name, const std::string& expression, TfrxBand* band,
                                      int flags) {
  // CurBand and CurVColumn tell the aggregate list which band and vertical column are printing
  // when the value is asked for.
  return FAggregates->GetValue(CurBand, CurVColumn, name, expression, band, flags);
}

// ---------------------------------------------------------------- run

bool TfrxEngine::Run(TfrxReportPage* page) {
  TfrxCustomPreviewPages& store = Store();
  Running = true;
  bool prepared = false, result = false;
  // Runs on every way out of Run: after a normal end, after failed preparation, and before an
  // error is rethrown. It returns lent objects, clears Running and ends the store's run.
  auto finish = [&] {
    ReturnLentObjects();
    Running = false;
    store.FinishRun();
  };
  try {
    FReport.DoProgressStart(0);
    // On preparation errors the data sets are finalized without Initialize having been called
    // here. OnStartReport and OnStopReport never fire in that case.
    if (!PrepareRun()) {
      FReport.DataSets.Finalize();
      finish();
      return false;
    }
    // Set before Initialize, so an error thrown by Initialize or anything later still finalizes
    // the data sets in the catch block.
    prepared = true;
    FReport.DataSets.Initialize();
    FReport.DoNotifyEvent(&FReport, FReport.OnStartReport);

    bool dialogsAccepted = true;
    // The dialogs handler gets one parameter that starts as true. If it sets it false, no pages
    // are built, but OnStopReport still fires and Run returns false.
    if (!FReport.OnRunDialogs.empty()) {
      std::vector<Variant> params{Variant(true)};
      FReport.DoParamEvent(FReport.OnRunDialogs, params);
      dialogsAccepted = params[0].toBool();
    }

    if (dialogsAccepted) {
      // Every report page is registered as a template with the store and gets its aggregate items,
      // or only the page passed in when one is given.
      for (TfrxComponent* c : FReport.Objects()) {
        auto* p = dynamic_cast<TfrxReportPage*>(c);
        if (!p || (page && p != page)) continue;
        store.RegisterTemplatePage(*p);
        FAggregates->AddItems(*p);
      }
      // With a double pass, the first pass is not final and TotalPages stays 0 throughout it.
      FinalPass = !DoublePass();
      TotalPages = 0;
      store.MarkPassStart();
      RunReportPages(page);
      // The second pass runs only if the first was not terminated. TotalPages keeps the first
      // pass's page count, the store's current page moves to that pass's last page, and then its
      // pages and aggregate values are dropped before the pages are built again.
      if (DoublePass() && !FReport.Terminated) {
        TotalPages = store.Count();
        ConcreteStore().SetCurrentPage(store.Count() - 1);
        store.DiscardPassPages();
        FAggregates->ClearValues();
        FinalPass = true;
        RunReportPages(page);
      }
      result = true;
    }
    FReport.DoNotifyEvent(&FReport, FReport.OnStopReport);
    FReport.DataSets.Finalize();
    finish();
  } catch (...) {
    // The run is over whatever failed; the store must not claim to be filling.
    try {
      // An error from Finalize is swallowed so that the original error is the one rethrown.
      if (prepared) FReport.DataSets.Finalize();
    } catch (...) {
    }
    finish();
    throw;
  }
  return result;
}

bool TfrxEngine::PrepareRun() {
  PrevFooterHeight = 0;
  Store().PrepareStore();
  ConcreteStore().SetAddPageMode(ampAppend);
  // The whole-number part of Now's DateTime becomes StartDate and the remainder becomes StartTime;
  // e.g. 45000.75 gives 45000 and 0.75.
  double now = fr::Now().DateTime;
  StartDate = static_cast<double>(static_cast<long long>(now));
  StartTime = now - StartDate;
  ResetRunState();

  // Pages reached through subreport objects are collected here so that RunReportPages does not
  // also run them as top-level pages.
  FSubreportPages.clear();
  for (TfrxComponent* c : FReport.AllObjects())
    if (auto* s = dynamic_cast<TfrxSubreport*>(c))
      if (s->Page()) FSubreportPages.push_back(s->Page());

  std::vector<TfrxReportPage*> pages;
  for (TfrxComponent* c : FReport.Objects())
    if (auto* p = dynamic_cast<TfrxReportPage*>(c)) pages.push_back(p);
  // The horizontal wiring comes first because that call also lends objects to vertical bands,
  // before the vertical bands are wired.
  for (TfrxReportPage* p : pages) {
    PrepareBands(*p, false);
    PrepareBands(*p, true);
  }
  CheckDataSets(pages);
  // Any error in the report's list fails preparation, whether it was added by the band and data
  // set checks here or was already there.
  return FReport.Errors().empty();
}

// A run that ended in an error may have left any of these half way.
void TfrxEngine::ResetRunState() {
  Keeping = false;
  KeepHeader = KeepFooter = false;
  CurVColumn = 0;
  OutputTo = nullptr;
  CallFromAddPage = CallFromPHeader = CallFromEndPage = FInSummary = false;
  DontShowHeaders = SecondScriptCall = false;
  FNoPageBreak = false;
  FColumnTop = -1;
  FMarkFirstPage = false;
  FSplitBands.clear();
  LastBandOnPage = StartNewPageBand = KeepBand = nullptr;
  CurBand = nullptr;
  TitlePrinted = false;
  FGroupValues.clear();
  FGroupOutlined.clear();
  HeaderList.Clear();
  HBandNamesTree.clear();
  VMasterBand = nullptr;
  VHeaderList.clear();
  VPageList.clear();
  FVReprinting = false;
  FShiftTrees.clear();
  // Aggregates are emptied here; Run adds each page's items again after preparation succeeds.
  FAggregates->Clear();
}

// Only each page's master bands are compared, and masters without a data set match nothing. A
// clash between Report and Page stops all further pages. A clash with a band stops only that
// page's band checks.
void TfrxEngine::CheckDataSets(const std::vector<TfrxReportPage*>& pages) {
  TfrxDataSet* reportDs = FReport.DataSet();
  for (TfrxReportPage* p : pages) {
    if (reportDs && p->DataSet() == reportDs) {
      FReport.AddError("Cannot use the same dataset for Report.DataSet and Page.DataSet");
      break;
    }
    for (TfrxBand* m : p->SubBands) {
      TfrxDataSet* ds = DataSetOf(m);
      if (reportDs && ds == reportDs) {
        FReport.AddError("Cannot use the same dataset for Report.DataSet and Band.DataSet");
        break;
      }
      if (p->DataSet() && ds == p->DataSet()) {
        FReport.AddError("Cannot use the same dataset for Page.DataSet and Band.DataSet");
        break;
      }
    }
  }
}

namespace {

// Positions are compared as two-decimal text, so tops 10.001 and 10.004 both give "    10.00" and
// compare equal. The stable sort then keeps the bands' object order.
std::string sortKey(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%9.2f", v);
  return buf;
}

bool isDataBand(const TfrxBand* b) { return dynamic_cast<const TfrxDataBand*>(b) != nullptr; }

// The message is the resource text for the key followed by the band's name.
void addBandError(TfrxReport& report, const char* key, const TfrxBand* band) {
  report.AddError(frxResources().Get(key) + " " + band->Name());
}

bool is(const TfrxBand* b, const ClassInfo& ci) { return b->classInfo().InheritsFrom(ci); }

}  // namespace

// Rebuilds the band's shift tree and clears its wiring so that PrepareBands can reconnect it. A
// data band with rows but no data set gets its virtual data set sized to RowCount (3 rows give
// RangeEndCount 3) and initialized.
void TfrxEngine::ResetBand(TfrxBand* b) {
  BuildShiftTree(b);
  b->SubBands.clear();
  b->Header = b->Footer = b->Group = nullptr;
  b->HasVBands = false;
  if (auto* db = dynamic_cast<TfrxDataBand*>(b); db && !db->DataSet() && db->RowCount() > 0) {
    db->VirtualDataSet().RangeEndCount = db->RowCount();
    db->VirtualDataSet().Initialize();
  }
}

void TfrxEngine::PrepareBands(TfrxReportPage& page, bool vertical) {
  page.AlignChildren();
  std::vector<TfrxBand*>& masters = vertical ? page.VSubBands : page.SubBands;
  masters.clear();

  std::vector<TfrxBand*> bands;
  for (TfrxComponent* c : page.Objects()) {
    auto* b = dynamic_cast<TfrxBand*>(c);
    if (!b || b->Vertical != vertical) continue;
    ResetBand(b);
    int n = b->BandNumber();
    // Every band of this orientation is reset, but only those with a BandNumber from 4 to 13 are
    // sorted and wired.
    if (n >= 4 && n <= 13) bands.push_back(b);
  }
  // Lending happens in the horizontal call only, after every horizontal band on the page has been
  // reset.
  if (!vertical) LendToVerticalBands(page);
  std::stable_sort(bands.begin(), bands.end(), [vertical](const TfrxBand* a, const TfrxBand* b) {
    return vertical ? sortKey(a->Left()) < sortKey(b->Left()) : sortKey(a->Top()) < sortKey(b->Top());
  });
  ConnectGroups(bands);
  // The order matters. Group header runs find their data band while every band is still listed.
  // Group footers then take the group bands out, and headers and footers take theirs, leaving only
  // data bands to nest under masters.
  NestDataBands(ConnectHeadersAndFooters(ConnectGroupFooters(bands)), masters);
}

// A run of group headers belongs to the next data band.
void TfrxEngine::ConnectGroups(const std::vector<TfrxBand*>& bands) {
  for (size_t i = 0; i < bands.size(); ++i) {
    if (!is(bands[i], TfrxGroupHeader::StaticClass())) continue;
    size_t j = i;
    TfrxBand* first = bands[i];
    first->SubBands.clear();
    while (j < bands.size() && is(bands[j], TfrxGroupHeader::StaticClass())) first->SubBands.push_back(bands[j++]);
    TfrxBand* data = nullptr;
    // The first data band after the run is taken, even past other bands between them.
    for (size_t k = j; k < bands.size() && !data; ++k)
      if (isDataBand(bands[k])) data = bands[k];
    if (data)
      data->Group = first;
    else
      addBandError(FReport, "enUnconnGroup", first);
    // Skips the rest of the run, so its later headers do not start runs of their own; j is always
    // greater than i here.
    i = j - 1;
  }
}

// Group footers close the nearest open group header before them; the bands
// other than group bands are returned in order.
std::vector<TfrxBand*> TfrxEngine::ConnectGroupFooters(const std::vector<TfrxBand*>& bands) {
  // The open headers work as a stack: GH1 GH2 GF GF gives the first footer to GH2 and the second
  // to GH1.
  std::vector<TfrxBand*> open;
  std::vector<TfrxBand*> rest;
  for (TfrxBand* b : bands) {
    if (is(b, TfrxGroupHeader::StaticClass())) {
      open.push_back(b);
    } else if (is(b, TfrxGroupFooter::StaticClass())) {
      if (open.empty()) {
        addBandError(FReport, "enUnconnGFooter", b);
      } else {
        open.back()->Footer = b;
        open.pop_back();
      }
    } else {
      rest.push_back(b);
    }
  }
  return rest;
}

namespace {

// The data band a footer at `at` closes: the one right above it, or, past the
// footers and rows of its details, the nearest enclosing data band still
// without a footer (a master's footer under its detail's footer).
TfrxBand* dataBandAbove(const std::vector<TfrxBand*>& bands, size_t at) {
  // Footers attach top-down, so a data band already holding a footer was closed by an earlier one.
  // Take a master at level n, its detail at n+1, then the detail's footer and the master's footer.
  // For the master's footer the scan passes the detail (footered, bound becomes n+1) and returns
  // the master, since n < n+1.
  int enclosing = 1 << 30;  // data bands above must be of a lower level than those passed
  for (size_t i = at; i-- > 0;) {
    TfrxBand* b = bands[i];
    if (!isDataBand(b)) continue;
    const int level = b->BandNumber();
    if (!b->Footer && level < enclosing) return b;
    enclosing = std::min(enclosing, level);
  }
  return nullptr;
}

}  // namespace

// Headers and footers attach to the data band they belong to; the data bands
// are returned in order.
std::vector<TfrxBand*> TfrxEngine::ConnectHeadersAndFooters(const std::vector<TfrxBand*>& rest) {
  std::vector<TfrxBand*> data;
  for (size_t i = 0; i < rest.size(); ++i) {
    TfrxBand* b = rest[i];
    // Group bands are already gone, so Header, GroupHeader, Data still puts the header directly
    // above the data band here.
    if (is(b, TfrxHeader::StaticClass())) {
      if (i + 1 < rest.size() && isDataBand(rest[i + 1]))
        rest[i + 1]->Header = b;
      else
        addBandError(FReport, "enUnconnHeader", b);
    } else if (is(b, TfrxFooter::StaticClass())) {
      if (TfrxBand* owner = dataBandAbove(rest, i))
        owner->Footer = b;
      else
        addBandError(FReport, "enUnconnHeader", b);
    } else {
      data.push_back(b);
    }
  }
  return data;
}

// Each master collects the detail levels that follow it.
void TfrxEngine::NestDataBands(const std::vector<TfrxBand*>& data, std::vector<TfrxBand*>& masters) {
  // Marks each data band once, so it nests under at most one master and can be reported if never
  // reached.
  std::vector<bool> used(data.size(), false);
  std::function<void(size_t)> collect = [&](size_t master) {
    TfrxBand* m = data[master];
    int level = m->BandNumber();
    if (is(m, TfrxDataBand6::StaticClass())) return;
    for (size_t k = master + 1; k < data.size(); ++k) {
      int n = data[k]->BandNumber();
      // The scan ends at the first band at or above the master's level. Bands two or more levels
      // deeper are left to their own parent's recursion. Bands without a data set are marked and
      // recursed into but not listed. For M(n) D(n+1) S(n+2) D2(n+1), M gets D and D2, and D gets
      // S.
      if (n <= level) break;
      if (n != level + 1 || used[k]) continue;
      used[k] = true;
      if (DataSetOf(data[k])) m->SubBands.push_back(data[k]);
      collect(k);
    }
  };
  for (size_t i = 0; i < data.size(); ++i) {
    // Only TfrxMasterData bands start a tree. A band never reached, such as a level n+2 band right
    // under a level n master, gets an enBandPos error below.
    if (!is(data[i], TfrxMasterData::StaticClass()) || used[i]) continue;
    used[i] = true;
    if (DataSetOf(data[i])) masters.push_back(data[i]);
    collect(i);
  }
  for (size_t i = 0; i < data.size(); ++i)
    if (!used[i]) addBandError(FReport, "enBandPos", data[i]);
}

void TfrxEngine::RunReportPages(TfrxReportPage* only) {
  // FirstReportPage is true only while the first page run of each report record is printing.
  FirstReportPage = true;
  auto runAll = [&] {
    if (only) {
      RunPage(*only);
      FirstReportPage = false;
      return;
    }
    for (TfrxComponent* c : FReport.Objects()) {
      auto* p = dynamic_cast<TfrxReportPage*>(c);
      if (!p || !p->Visible()) continue;
      // Only visible pages that no subreport shows are run. A page passed in runs whatever its
      // visibility.
      if (std::find(FSubreportPages.begin(), FSubreportPages.end(), p) != FSubreportPages.end()) continue;
      RunPage(*p);
      FirstReportPage = false;
      if (FReport.Terminated) break;
    }
  };
  // With a report data set, all pages run once per record.
  if (TfrxDataSet* ds = FReport.DataSet()) {
    ds->First();
    while (!ds->Eof() && !FReport.Terminated) {
      runAll();
      ds->Next();
    }
  } else {
    runAll();
  }
}

void TfrxEngine::RunPage(TfrxReportPage& page) {
  Page = &page;
  IsFirstBand = true;
  TitlePrinted = false;
  FReport.DoNotifyEvent(&page, page.OnBeforePrint);
  if (TfrxDataSet* ds = page.DataSet()) {
    ds->First();
    while (!ds->Eof() && !FReport.Terminated) {
      RunPageBody(page);
      ds->Next();
    }
  } else {
    // Without a page data set the body runs PageCount times. With 0 it never runs, but both page
    // events still fire.
    for (int i = 0; i < page.PageCount() && !FReport.Terminated; ++i) RunPageBody(page);
  }
  FReport.DoNotifyEvent(&page, page.OnAfterPrint);
}

void TfrxEngine::RunPageBody(TfrxReportPage& page) {
  FReport.ProcessMessages();
  if (FReport.Terminated) return;
  Page = &page;
  // When PrintIfEmpty is off and no master has a record with data, the page is skipped, InitPage
  // and EndPage included. HasData moves the data sets, which RunMasterLoop rewinds through
  // StartRows.
  if (!FReport.EngineOptions.PrintIfEmpty && !HasData(page.SubBands)) return;
  InitPage();
  ShowPageObjects(page);
  // A report-level callback takes precedence over the page's OnManualBuild event, and only without
  // either does the built-in master loop run.
  if (FReport.OnManualBuild)
    FReport.OnManualBuild(page);
  else if (!page.OnManualBuild.empty())
    FReport.DoNotifyEvent(&page, page.OnManualBuild);
  else
    RunMasterLoop(page.SubBands);
  // IsLastPage is true only while the endless size is stored and EndPage runs.
  IsLastPage = true;
  if (page.EndlessHeight || page.EndlessWidth) StoreEndlessPageSize();
  EndPage();
  IsLastPage = false;
}

void TfrxEngine::StoreEndlessPageSize() {
  TfrxReportPage& page = *Page;
  // An endless width is the content width plus both margins, converted with fr01cm; otherwise the
  // paper width is used. An endless height ends the page at the current CurY plus the footers'
  // height, plus the top and bottom margins.
  double width = page.EndlessWidth ? page.LeftMargin * fr01cm + PageWidth + page.RightMargin * fr01cm
                                   : page.PaperWidth() * fr01cm;
  double height = page.PaperHeight() * fr01cm;
  if (page.EndlessHeight) {
    PageHeight = FooterHeight() + CurY;
    height = PageHeight + (page.TopMargin + page.BottomMargin) * fr01cm;
  }
  Store().UpdatePageDimensions(page, height, width);
}

// Each page an endless-height page body breaks off keeps the height it had:
// the page is rebuilt with its own paper size, apart from the size every
// other page takes from the template.
void TfrxEngine::ReplaceEndlessPage(double contentHeight) {
  TfrxCustomPreviewPages& store = Store();
  const int index = store.CurrentPage();
  TfrxReportPage* built = store.BuildPage(index);
  // Returns without changes when the page cannot be built or its class has no factory.
  if (!built || !built->classInfo().Create) return;
  // The built page belongs to the store's cache, which replacing clears.
  std::unique_ptr<TfrxReportPage> own(static_cast<TfrxReportPage*>(built->classInfo().Create()));
  own->AssignAll(*built);
  TfrxReportPage& page = *Page;
  own->SetPaperSize(256);
  // Sizes are set back in margin units, dividing by fr01cm and adding each side's margin.
  own->SetPaperWidth(PageWidth / fr01cm + page.LeftMargin + page.RightMargin);
  own->SetPaperHeight(contentHeight / fr01cm + page.TopMargin + page.BottomMargin);
  store.ReplacePage(index, *own);
}

namespace {

// Puts the objects lent to the carrier back on their page, where they were.
// Only the few bands move: moving each object would cost a pass over the
// page's list per object.
void returnToPage(TfrxReportPage& page, TfrxBand* carrier,
                  const std::vector<std::pair<TfrxComponent*, int>>& loose) {
  // Loose objects are reparented first and the carrier is deleted. Then each band takes the next
  // index not held by a loose object. For B0, L1, B2, L3, the loose indexes 1 and 3 leave 0 and 2
  // to the two bands.
  for (const auto& [c, index] : loose) c->SetParent(&page);
  delete carrier;
  std::vector<std::pair<TfrxComponent*, int>> bands;
  for (TfrxComponent* c : page.Objects())
    if (dynamic_cast<TfrxBand*>(c)) bands.emplace_back(c, 0);
  // The bands held the places the loose objects did not.
  size_t next = 0, looseAt = 0;
  for (auto& [band, index] : bands) {
    while (looseAt < loose.size() && static_cast<size_t>(loose[looseAt].second) == next) {
      ++looseAt;
      ++next;
    }
    index = static_cast<int>(next++);
  }
  const int end = static_cast<int>(page.Objects().size());
  // Every band is moved to the end first, then to its slot in ascending order, so each earlier
  // placement is settled before a later one.
  for (const auto& [band, index] : bands) page.MoveChild(band, end);
  for (const auto& [band, index] : bands) page.MoveChild(band, index);
}

}  // namespace

// The page's non-band objects are printed once through a temporary null band that covers the page.
// CurY is restored afterwards, so they take no vertical room.
void TfrxEngine::ShowPageObjects(TfrxReportPage& page) {
  std::vector<std::pair<TfrxComponent*, int>> loose;
  const auto& objs = page.Objects();
  for (size_t i = 0; i < objs.size(); ++i)
    if (!dynamic_cast<TfrxBand*>(objs[i])) loose.emplace_back(objs[i], static_cast<int>(i));
  if (loose.empty()) return;
  double savedY = CurY;
  auto* carrier = new TfrxNullBand;
  carrier->SetParent(&page);
  carrier->SetBounds(0, 0, PageWidth, GetPageHeight());
  for (auto& [c, index] : loose) c->SetParent(carrier);
  auto done = [&] {
    // The carrier's shift tree entry is erased before the carrier is deleted, so the map keeps no
    // key for a freed band.
    FShiftTrees.erase(carrier);
    returnToPage(page, carrier, loose);
  };
  try {
    ShowBand(carrier);
  } catch (...) {
    done();
    throw;
  }
  done();
  CurY = savedY;
}

// ---------------------------------------------------------------- data loops

bool TfrxEngine::BandHasData(TfrxBand* band, bool printIfEmpty) {
  // True when printIfEmpty is set or the band has no details; otherwise it depends on whether any
  // detail has a record with data.
  if (printIfEmpty) return true;
  if (band->SubBands.empty()) return true;
  return HasData(band->SubBands);
}

// Recursive: each detail with a data set fires OnMasterDetail, then its records are walked until
// one prints itself. A record prints if it prints when empty, has no details, or its details have
// data. The data set is left on that record.
bool TfrxEngine::HasData(const std::vector<TfrxBand*>& details) {
  for (TfrxBand* d : details) {
    auto* db = dynamic_cast<TfrxDataBand*>(d);
    TfrxDataSet* ds = DataSetOf(d);
    if (!db || !ds) continue;
    FReport.DoNotifyEvent(db, db->OnMasterDetail);
    ds->First();
    while (!ds->Eof() && !FReport.Terminated) {
      if (BandHasData(db, db->PrintIfDetailEmpty)) return true;
      ds->Next();
    }
  }
  return false;
}

namespace {

// Empties LastValue of every memo placed directly on the band.
void clearLastValues(TfrxBand* band) {
  for (TfrxComponent* c : band->Objects())
    if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c)) m->LastValue = Variant();
}

bool passesFilter(TfrxReport& report, const std::string& filter) {
  std::string f = filter;
  f.erase(0, f.find_first_not_of(" \t\r\n"));
  // A filter that is empty or all whitespace ends up empty and passes. Any other filter passes
  // only if it evaluates equal to true.
  f.erase(f.find_last_not_of(" \t\r\n") + 1);
  if (f.empty()) return true;
  return varEquals(report.Calc(f), Variant(true));
}

}  // namespace

TfrxDataBand* TfrxEngine::StartRows(TfrxBand* band) {
  auto* b = dynamic_cast<TfrxDataBand*>(band);
  TfrxDataSet* ds = DataSetOf(band);
  if (!b || !ds) return nullptr;
  ds->First();
  // Line and LineThrough start at 1 for the first record.
  b->Line = b->LineThrough = 1;
  clearLastValues(b);
  return b;
}

void TfrxEngine::AddToHeaderList(TfrxBand* band) {
  if (!band || !band->ReprintOnNewPage) return;
  bool header = band->classInfo().InheritsFrom(TfrxHeader::StaticClass());
  // Only bands set to reprint on a new page, and only headers or group headers, are listed.
  // Vertical ones go to VHeaderList. Horizontal ones are stored with PageCurX and marked as in the
  // keep list only for a group header added while keeping.
  if (!header && !band->classInfo().InheritsFrom(TfrxGroupHeader::StaticClass())) return;
  if (band->Vertical)
    VHeaderList.push_back(band);
  else
    HeaderList.Add(band, PageCurX, Keeping && !header);
}

void TfrxEngine::RemoveFromHeaderLists(TfrxBand* band) {
  if (band && band->Vertical) {
    if (auto it = std::find(VHeaderList.begin(), VHeaderList.end(), band); it != VHeaderList.end())
      VHeaderList.erase(it);
  } else {
    HeaderList.Remove(band);
  }
}

// First holds until a row prints, and Printed tells FinishRows whether footers are due. The
// positions are store object counts taken before a row: the latest row, for a kept footer, and the
// current column row.
struct TfrxEngine::RowState {
  bool First = true, Printed = false;
  int FooterKeepPosition = 0, ColumnRowPosition = 0;
};

void TfrxEngine::RunMasterLoop(const std::vector<TfrxBand*>& bands) {
  // The loop runs over a copy, so changes to the passed list while rows print do not affect it.
  const std::vector<TfrxBand*> list = bands;
  for (TfrxBand* b0 : list) {
    TfrxDataBand* b = StartRows(b0);
    if (!b) continue;
    TfrxDataSet* ds = DataSetOf(b);
    // Band columns move the band sideways; a plain band keeps its design left.
    if (b->Columns > 1) b->SetCurColumn(1);
    RowState state;
    while (!ds->Eof()) {
      // Records failing the filter or lacking detail data are skipped but still read. An ungrouped
      // keep-together band ends its keep after every record.
      if (passesFilter(FReport, b->Filter) && BandHasData(b, b->PrintIfDetailEmpty)) ShowRow(b, state);
      if (!b->Group && b->KeepTogether) EndKeep(b);
      ds->Next();
      if ((b->RowCount() != 0 && b->Line > b->RowCount()) || FReport.Terminated) break;
    }
    FinishRows(b, state);
    IsFirstBand = false;
    if (FReport.Terminated) break;
  }
}

void TfrxEngine::StartFirstRow(TfrxDataBand* b) {
  if (b->KeepHeader && b->Header) {
    // Only a report title above gives the header a page to leave behind.
    if (IsFirstBand) IsFirstBand = !TitlePrinted;
    KeepHeader = !IsFirstBand;
    StartKeep(b);
  }
  AddToHeaderList(b->Header);
  if (b->Header) ShowBand(b->Header);
  if (b->KeepTogether) StartKeep(b);
}

void TfrxEngine::ShowRow(TfrxDataBand* b, RowState& state) {
  const bool hasGroups = b->Group != nullptr;
  // Taken before StartFirstRow and the first row change the band's state.
  const bool keepsHeader = state.First && b->KeepHeader && b->Header;
  if (state.First)
    StartFirstRow(b);
  else if (!hasGroups && b->KeepTogether)
    StartKeep(b);
  if (hasGroups) {
    if (state.First)
      StartGroups(b, 0, true);
    else
      CheckGroups(b);
  }
  // Overwritten each row, so a kept footer's keep begins at its last row.
  if (b->KeepFooter) state.FooterKeepPosition = Store().CurrentObjectCount();
  if (b->Columns > 1 && b->CurColumn == 1) state.ColumnRowPosition = Store().CurrentObjectCount();
  const double rowStartY = CurY;
  CurLine = b->Line;
  CurLineThrough = b->LineThrough;
  ShowBand(b);
  KeepHeader = false;
  // A listener may drop itself from the list while being told.
  const auto listeners = NotifyList;
  for (const auto& notify : listeners) notify(b);
  if (keepsHeader) EndKeep(b);
  state.First = false;
  state.Printed = true;
  HBandNamesTree.emplace_back(b->Name(), b->LineThrough);
  // The counters advance before the column move and the detail bands, which therefore see the next
  // row numbers.
  ++b->Line;
  ++b->LineThrough;
  NextColumn(b, rowStartY, state.ColumnRowPosition);
  const bool outlined = !b->OutlineText.empty() && b->Visible();
  AddBandOutline(b);
  RunMasterLoop(b->SubBands);
  HBandNamesTree.pop_back();
  // The outline level is raised again only if the band had outline text and was visible, and only
  // after its details.
  if (outlined) Store().Outline().LevelUp();
  IsFirstBand = false;
  if (b->FooterAfterEach && b->Footer) ShowBand(b->Footer);
}

void TfrxEngine::FinishRows(TfrxDataBand* b, const RowState& state) {
  // A multi-column band is moved to its last column, so NextColumn closes the unfinished column
  // row.
  if (b->Columns > 1) {
    b->SetCurColumn(b->Columns);
    NextColumn(b, CurY, state.ColumnRowPosition);
  }
  // With no printed row there are no group footers, and the footer and header list are left as
  // they are.
  if (!state.Printed) return;
  const bool hasGroups = b->Group != nullptr;
  if (hasGroups) ShowGroupFooters(b, 0);
  // While keeping, the header leaves the reprint list before the footer prints, so a page break
  // inside the footer does not repeat it.
  if (Keeping) HeaderList.Remove(b->Header);
  if (!b->FooterAfterEach) {
    if (b->KeepFooter) {
      StartKeep(b, state.FooterKeepPosition);
      KeepFooter = true;
    }
    if (b->Footer) ShowBand(b->Footer);
    if (b->KeepFooter) {
      EndKeep(b);
      KeepFooter = false;
    }
  }
  HeaderList.Remove(b->Header);
  if (hasGroups && b->KeepTogether) EndKeep(b);
}

void TfrxEngine::StartGroups(TfrxDataBand* band, int level, bool initial) {
  std::vector<TfrxBand*>& groups = band->Group->SubBands;
  // Levels from level inward are updated. On a change, that level's Line grows and each deeper
  // level restarts. Changing at level 0 with two levels takes groups[0].Line from 2 to 3, while
  // groups[1].Line is set to 0 and then incremented to 1.
  for (size_t j = static_cast<size_t>(level); j < groups.size(); ++j) {
    TfrxBand* h = groups[j];
    if (initial) {
      h->Line = h->LineThrough = 1;
      clearLastValues(h);
    } else {
      ++h->Line;
      if (j + 1 < groups.size()) groups[j + 1]->Line = 0;
      ++h->LineThrough;
    }
  }
  for (size_t j = static_cast<size_t>(level); j < groups.size(); ++j) {
    auto* h = static_cast<TfrxGroupHeader*>(groups[j]);
    CurLine = h->Line;
    CurLineThrough = h->LineThrough;
    // The condition's value is stored for CheckGroups to compare against the next records.
    FGroupValues[h] = FReport.Calc(h->Condition);
    if (h->KeepTogether && !h->Vertical) StartKeep(h);
    ShowBand(h);
    bool outlined = !h->OutlineText.empty() && h->Visible() && !h->Vertical;
    AddBandOutline(h);
    FGroupOutlined[h] = outlined;
    AddToHeaderList(h);
  }
}

void TfrxEngine::CheckGroups(TfrxDataBand* band) {
  std::vector<TfrxBand*>& groups = band->Group->SubBands;
  for (size_t i = 0; i < groups.size(); ++i) {
    auto* h = static_cast<TfrxGroupHeader*>(groups[i]);
    // The outermost group whose condition changed is handled. Deeper levels are closed and
    // restarted with it, hence the break.
    if (varEquals(FReport.Calc(h->Condition), FGroupValues[h])) continue;
    if (band->Columns > 1 && !band->Vertical) {
      band->SetCurColumn(band->Columns);
      NextColumn(band, CurY, 0);
    }
    TfrxDataSet* ds = DataSetOf(band);
    // Footers show the values of the group's last record.
    bool steppedBack = false;
    // Steps back one record so footers see the group's last record. If Prior throws a
    // std::exception, the footers use the current record instead.
    if (ds && ds->RecNo > 0) {
      try {
        ds->Prior();
        steppedBack = true;
      } catch (const std::exception&) {
      }
    }
    ShowGroupFooters(band, static_cast<int>(i));
    if (steppedBack) ds->Next();
    StartGroups(band, static_cast<int>(i), false);
    // The data band's row numbering restarts with the new group.
    band->Line = 1;
    clearLastValues(band);
    break;
  }
}

void TfrxEngine::ShowGroupFooters(TfrxDataBand* band, int level) {
  std::vector<TfrxBand*>& groups = band->Group->SubBands;
  // Footers print from the innermost group out to the changed level.
  for (int j = static_cast<int>(groups.size()) - 1; j >= level; --j) {
    TfrxBand* h = groups[static_cast<size_t>(j)];
    if (TfrxBand* f = h->Footer) {
      // Line is one past the rows printed, so below 3 means at most one row. The footer is then
      // hidden and only its aggregates are reset.
      if (f->HideIfSingleDataRecord && band->Line < 3)
        FAggregates->Reset(f);
      else
        ShowBand(f);
    }
    if (FGroupOutlined[h]) Store().Outline().LevelUp();
    FGroupOutlined[h] = false;
    RemoveFromHeaderLists(h);
    EndKeep(h);
  }
}

void TfrxEngine::NextColumn(TfrxDataBand* band, double rowStartY, int rowPosition) {
  if (band->Columns <= 1 || !band->Visible()) return;
  // MaxY is the lowest bottom reached by any column of the current row.
  band->MaxY = std::max(band->MaxY, CurY);
  // Before the last column, the next column starts at the row's top.
  if (band->CurColumn < band->Columns) {
    CurY = rowStartY;
  } else {
    // After the last column, the next row goes below the tallest column if room remains above the
    // footers or the page is endless. Without room and outside a keep, the row's objects are cut
    // from rowPosition, pasted into the new column or page, and CurY moves down by the row's
    // height.
    if (PageHeight - FooterHeight() - band->MaxY > 0.0001 || Page->EndlessHeight) {
      CurY = band->MaxY;
    } else if (Keeping) {
      NewColumn();
    } else {
      TfrxCustomPreviewPages& store = Store();
      store.CutTail(rowPosition);
      NewColumn();
      store.PasteTail(CurX, CurY);
      CurY += band->MaxY - rowStartY;
    }
  }
  band->SetCurColumn(band->CurColumn + 1);
}

}  // namespace fr
