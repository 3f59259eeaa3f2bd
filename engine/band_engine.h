// The band engine: turns a report template and its data into prepared pages.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/aggregates.h"
#include "report/engine.h"
#include "report/prepared_pages.h"
#include "report/report.h"

namespace fr {

class TfrxPreviewPages;
struct TSplitRoom;

// Whether a component is of a report class or one derived from it.
template <class T>
bool isA(const TfrxComponent* c) {
  return c && c->classInfo().InheritsFrom(T::StaticClass());
}

// Sets a flag for a scope and puts back what it was, also when the scope is
// left by an error.
class ScopedFlag {
 public:
  ScopedFlag(bool& flag, bool value) : FFlag(flag), FSaved(flag) { flag = value; }
  ~ScopedFlag() { FFlag = FSaved; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool& FFlag;
  bool FSaved;
};

struct TfrxHeaderListItem {
  TfrxBand* Band = nullptr;
  double Left = 0;
  bool IsInKeepList = false;
};

// Bands reprinted at the top of every new page or column.
class TfrxHeaderList {
 public:
  void Add(TfrxBand* band, double left, bool isInKeepList) { FItems.push_back({band, left, isInKeepList}); }
  void Remove(TfrxBand* band);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TfrxHeaderListItem& Items(int index) { return FItems[static_cast<size_t>(index)]; }

 private:
  std::vector<TfrxHeaderListItem> FItems;
};

// The store asks the engine about its state through this narrow view; the
// names clash with the engine's published fields, hence the indirection.
class TfrxEngineStoreView : public TfrxPagesEngineState {
 public:
  explicit TfrxEngineStoreView(const TfrxCustomEngine& engine) : FEngine(engine) {}
  bool Running() const override { return FEngine.Running; }
  bool FinalPass() const override { return FEngine.FinalPass; }
  double CurY() const override { return FEngine.CurY; }
  int TotalPages() const override { return FEngine.TotalPages; }

 private:
  const TfrxCustomEngine& FEngine;
};

class TfrxEngine : public TfrxCustomEngine, public TfrxEngineStoreView {
 public:
  using TfrxCustomEngine::CurY;
  using TfrxCustomEngine::FinalPass;
  using TfrxCustomEngine::Running;
  using TfrxCustomEngine::TotalPages;

  explicit TfrxEngine(TfrxReport& report);
  ~TfrxEngine() override;

  double GetPageHeight() override;
  void EndPage() override;
  void BreakAllKeep() override;
  void NewColumn() override;
  void NewPage() override;
  void ShowBand(TfrxBand* band) override;
  void ShowBandByClass(const std::string& className) override;
  double HeaderHeight() override;
  double FooterHeight() override;
  double FreeSpace() override;
  Variant GetAggregateValue(const std::string& name, const std::string& expression, TfrxBand* band,
                            int flags) override;
  bool Run(TfrxReportPage* page = nullptr) override;
  void AddAnchor(const std::string& text) override;
  int GetAnchorPage(const std::string& text) override;

  // Told after every row a horizontal data band printed, with that band
  // (objects that follow the rows, such as cross-tabs, listen here).
  std::vector<std::function<void(TfrxBand*)>> NotifyList;

 private:
  TfrxCustomPreviewPages& Store();
  // Moving the store's current page, its add mode and reading its anchors
  // are not part of the prepared pages interface.
  TfrxPreviewPages& ConcreteStore();
  // The data set a data band runs over: its own, or its private one when it
  // only has a row count.
  static TfrxDataSet* DataSetOf(TfrxBand* band);
  // A band's objects without its background box.
  static std::vector<TfrxComponent*> OwnObjects(const TfrxBand* band);
  // A data band at the first record of its data set with its row counters
  // and repeated values reset; none for a band without data.
  static TfrxDataBand* StartRows(TfrxBand* band);

  // Run and passes.
  bool PrepareRun();
  void ResetRunState();
  void CheckDataSets(const std::vector<TfrxReportPage*>& pages);
  void PrepareBands(TfrxReportPage& page, bool vertical);
  void ResetBand(TfrxBand* band);
  void ConnectGroups(const std::vector<TfrxBand*>& bands);
  std::vector<TfrxBand*> ConnectGroupFooters(const std::vector<TfrxBand*>& bands);
  std::vector<TfrxBand*> ConnectHeadersAndFooters(const std::vector<TfrxBand*>& bands);
  void NestDataBands(const std::vector<TfrxBand*>& data, std::vector<TfrxBand*>& masters);
  void RunReportPages(TfrxReportPage* only);
  void RunPage(TfrxReportPage& page);
  void RunPageBody(TfrxReportPage& page);
  void ShowPageObjects(TfrxReportPage& page);
  // Data loops.
  void RunMasterLoop(const std::vector<TfrxBand*>& bands);
  struct RowState;
  void ShowRow(TfrxDataBand* band, RowState& state);
  void StartFirstRow(TfrxDataBand* band);
  void FinishRows(TfrxDataBand* band, const RowState& state);
  bool HasData(const std::vector<TfrxBand*>& details);
  bool BandHasData(TfrxBand* band, bool printIfEmpty);
  void StartGroups(TfrxDataBand* band, int level, bool initial);
  void CheckGroups(TfrxDataBand* band);
  void ShowGroupFooters(TfrxDataBand* band, int level);
  void NextColumn(TfrxDataBand* band, double rowStartY, int rowPosition);
  void AddToHeaderList(TfrxBand* band);
  void RemoveFromHeaderLists(TfrxBand* band);
  // Pages and columns.
  void InitPage();
  void BeginPage();
  bool PrintPageHeaders();
  void PlaceFooter(TfrxBand* footer);
  void ShowSummary();
  double ColumnLeft(int column) const;
  void ReprintColumnHeaders(double columnLeft);
  void AddPageOutline();
  void AddBandOutline(TfrxBand* band);
  void StartKeep(TfrxBand* band, int position = -1);
  void EndKeep(TfrxBand* band);
  void PasteKept(double x);
  // True while nothing was placed in the current column since it began.
  bool AtColumnTop() const;
  // One band.
  void DoShow(TfrxBand* band);
  bool MakeRoom(TfrxBand* band, bool vParts);
  void Reevaluate(TfrxBand* band);
  void PlaceBand(TfrxBand* band, bool vParts);
  void PrepareBand(TfrxBand* band);
  void StretchObjects(TfrxBand* band);
  void DoneBand(TfrxBand* band);
  void BuildShiftTree(TfrxBand* band);
  void ShiftObjects(TfrxBand* band);
  void SplitBand(TfrxBand* band);
  struct SplitObject;
  bool OutputSplitPart(TfrxBand* band, std::vector<SplitObject>& objects, std::vector<size_t>& pending,
                       const TSplitRoom& room);
  void RenderSubreportsOnParent(TfrxBand* band);
  void RunSubreports(TfrxBand* band, double top);
  void CopyIntoOutput(TfrxBand* band);
  void StoreEndlessPageSize();
  void ReplaceEndlessPage(double contentHeight);
  // Vertical bands.
  void LendToVerticalBands(TfrxReportPage& page);
  void ReturnLentObjects();
  void RunVerticalBands(TfrxBand* band);
  void RunVMasterLoop(const std::vector<TfrxBand*>& bands);
  void ShowVBand(TfrxBand* band);
  void SpillVColumns(TfrxBand* band);
  void CopyVObjects(TfrxBand* band);
  void PlaceVChunks(TfrxBand* band);

  // Engine state.
  TfrxReportPage* Page = nullptr;
  TfrxBand* CurBand = nullptr;
  double PageCurX = 0;
  double FirstColumnY = 0;
  double PrevFooterHeight = 0;
  bool IsFirstPage = false, IsLastPage = false, IsFirstBand = false, FirstReportPage = false, TitlePrinted = false;
  bool CallFromAddPage = false, CallFromPHeader = false, CallFromEndPage = false;
  bool Keeping = false;
  TfrxBand* KeepBand = nullptr;
  double KeepCurY = 0;
  int KeepPosition = 0, KeepOutline = -1, KeepAnchor = -1;
  bool KeepHeader = false, KeepFooter = false;
  TfrxBand* LastBandOnPage = nullptr;
  TfrxBand* StartNewPageBand = nullptr;
  bool DontShowHeaders = false;
  TfrxHeaderList HeaderList;
  TfrxBand* OutputTo = nullptr;
  std::vector<std::pair<std::string, int>> HBandNamesTree;
  // Vertical bands: the horizontal band they are printing into, the headers
  // repeated on each page the columns spill onto, and the object counts of
  // VMasterBand where each such page begins (the first entry is 0).
  TfrxBand* VMasterBand = nullptr;
  std::vector<TfrxBand*> VHeaderList;
  std::vector<int> VPageList;

  std::unique_ptr<TfrxAggregateList> FAggregates;
  // Per band: its objects in the order of the shift tree built for them
  // (rebuilt only when the band's object list changes).
  struct ShiftTree {
    std::vector<TfrxComponent*> Objects;
    std::vector<TfrxComponent*> Order;  // the band first, then its objects by top
    std::vector<std::vector<int>> Links;  // shift children, as positions in Order
  };
  std::map<const TfrxBand*, ShiftTree> FShiftTrees;
  std::vector<TfrxReportPage*> FSubreportPages;
  std::map<const TfrxBand*, Variant> FGroupValues;
  std::map<const TfrxBand*, bool> FGroupOutlined;
  bool FInSummary = false;
  bool FVReprinting = false;
  // Set while the bands that every page or column repeats are printed, and
  // while a page is being ended: a page break asked for there would start a
  // page that asks for it again.
  bool FNoPageBreak = false;
  // CurY where the current column began after its repeated bands; below 0
  // while a page is being begun.
  double FColumnTop = -1;
  // Bands being split: their objects are handed out part by part, so they
  // cannot be shown again meanwhile (a header repeated on the page the split
  // begins).
  std::vector<TfrxBand*> FSplitBands;
  // Pages begun so far: a band printed while a page begins may begin the next.
  int FPagesBegun = 0;
  // The page about to begin is the first of the report (logical numbering).
  bool FMarkFirstPage = false;
  struct LentObject {
    TfrxReportComponent* Obj;
    TfrxBand* From;
    double Left;
    int Index;
  };
  std::vector<LentObject> FLent;
};

}  // namespace fr
