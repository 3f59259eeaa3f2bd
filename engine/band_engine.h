// The band engine: turns a report template and its data into prepared pages.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/aggregates.h"
#include "pages/preview_pages.h"
#include "report/engine.h"
#include "report/report.h"

namespace fr {



// Whether a component is of a report class or one derived from it.
template <class T>
bool isA(const TfrxComponent* c) {
  return c && c->classInfo().InheritsFrom(T::StaticClass());
}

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

  // Engine state (not published).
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
  // Told after every row a horizontal data band printed, with that band.
  std::vector<std::function<void(TfrxBand*)>> NotifyList;
  // Vertical bands: the horizontal band they are printing into, the headers
  // repeated on each page the columns spill onto, and the object counts of
  // VMasterBand where each such page begins (the first entry is 0).
  TfrxBand* VMasterBand = nullptr;
  std::vector<TfrxBand*> VHeaderList;
  std::vector<int> VPageList;

  // The data set a data band runs over: its own, or its private one when it
  // only has a row count.
  static TfrxDataSet* DataSetOf(TfrxBand* band);
  // A band's objects without its background box.
  static std::vector<TfrxComponent*> OwnObjects(const TfrxBand* band);
  // A data band at the first record of its data set with its row counters
  // and repeated values reset; none for a band without data.
  static TfrxDataBand* StartRows(TfrxBand* band);

 private:
  TfrxPreviewPages& Store();
  // Run and passes.
  bool PrepareRun();
  void PrepareBands(TfrxReportPage& page, bool vertical);
  void RunReportPages(TfrxReportPage* only);
  void RunPage(TfrxReportPage& page);
  void RunPageBody(TfrxReportPage& page);
  void ShowPageObjects(TfrxReportPage& page);
  // Data loops.
  void RunMasterLoop(const std::vector<TfrxBand*>& bands);
  bool HasData(const std::vector<TfrxBand*>& details);
  bool BandHasData(TfrxBand* band, bool printIfEmpty);
  void StartGroups(TfrxDataBand* band, int level, bool initial);
  void CheckGroups(TfrxDataBand* band);
  void ShowGroupFooters(TfrxDataBand* band, int level);
  void NextColumn(TfrxDataBand* band, double rowStartY, int rowPosition);
  void AddToHeaderList(TfrxBand* band);
  // Pages and columns.
  void InitPage();
  void BeginPage();
  void AddPageOutline();
  void AddBandOutline(TfrxBand* band);
  void StartKeep(TfrxBand* band, int position = -1);
  void EndKeep(TfrxBand* band);
  void PasteKept(double x);
  // One band.
  void DoShow(TfrxBand* band);
  void PrepareBand(TfrxBand* band);
  void DoneBand(TfrxBand* band);
  void BuildShiftTree(TfrxBand* band);
  void ShiftObjects(TfrxComponent* parent, double amount);
  void SplitBand(TfrxBand* band);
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
  void PlaceVChunks(TfrxBand* band);
  void RemoveFromHeaderLists(TfrxBand* band);

  std::unique_ptr<TfrxAggregateList> FAggregates;
  // Objects the shift tree was built for, per band: rebuilt only when the
  // band's object list changes.
  std::map<const TfrxBand*, std::vector<TfrxComponent*>> FShiftTrees;
  std::vector<TfrxReportPage*> FSubreportPages;
  std::map<const TfrxBand*, Variant> FGroupValues;
  std::map<const TfrxBand*, bool> FGroupOutlined;
  bool FInSummary = false;
  bool FVReprinting = false;
  struct LentObject {
    TfrxReportComponent* Obj;
    TfrxBand* From;
    double Left;
    int Index;
  };
  std::vector<LentObject> FLent;
  int FFooterKeepPosition = 0;
};

}  // namespace fr
