// A report with a page, a data band, memos and a user data source, and a
// stand-in band engine whose run the test decides.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pages/preview_pages.h"
#include "report/engine.h"
#include "report/memo_layout.h"
#include "report/report.h"

namespace fr::testing {

// A band engine that lays nothing out: it reports a page height of 1000, no header or footer
// height and 123.5 of free space, counts NewPage calls, records aggregate requests and answers
// each with 42. Its Run executes whatever body the test placed in RunBody.
class FakeEngine : public TfrxCustomEngine {
 public:
  explicit FakeEngine(TfrxReport& r) : TfrxCustomEngine(r) {}
  // One function-local static shared by every FakeEngine, so a test sets it before the report
  // creates its engine. When empty, Run does nothing and returns true; RuntimeScope empties it on
  // construction and destruction so one test's body never runs in the next.
  static std::function<bool(TfrxReport&)>& RunBody() {
    static std::function<bool(TfrxReport&)> body;
    return body;
  }
  struct AggregateCall {
    std::string Name, Expression;
    TfrxBand* Band;
    int Flags;
  };
  // Shared by all instances and appended to on every GetAggregateValue call; only RuntimeScope's
  // constructor clears it, so the calls stay readable after the report is gone.
  static std::vector<AggregateCall>& Aggregates() {
    static std::vector<AggregateCall> calls;
    return calls;
  }

  double GetPageHeight() override { return 1000; }
  void EndPage() override {}
  void BreakAllKeep() override {}
  void NewColumn() override {}
  void NewPage() override { ++NewPages; }
  void ShowBand(TfrxBand*) override {}
  void ShowBandByClass(const std::string&) override {}
  double HeaderHeight() override { return 0; }
  double FooterHeight() override { return 0; }
  double FreeSpace() override { return 123.5; }
  Variant GetAggregateValue(const std::string& name, const std::string& expression, TfrxBand* band,
                            int flags) override {
    Aggregates().push_back({name, expression, band, flags});
    return Variant(42);
  }
  // Running stays true only while the body runs; the local Stop's destructor sets it back to false
  // on return and also when the body throws.
  bool Run(TfrxReportPage*) override {
    Running = true;
    struct Stop {
      bool& r;
      ~Stop() { r = false; }
    } stop{Running};
    // The body receives the engine's report, FReport, so it can drive the report's objects from
    // inside the run.
    return RunBody() ? RunBody()(FReport) : true;
  }
  void AddAnchor(const std::string&) override {}
  int GetAnchorPage(const std::string&) override { return 0; }
  int NewPages = 0;
};

// Text measuring belongs to the layout engine; fixed answers do for scripts
// that only need some. Installed for the object's lifetime.
class FixedMemoLayout : public TfrxMemoLayout {
 public:
  FixedMemoLayout() { SetMemoLayout(this); }
  ~FixedMemoLayout() override { SetMemoLayout(nullptr); }
  double CalcHeight(TfrxCustomMemoView&) override { return 17; }
  double CalcWidth(TfrxCustomMemoView&) override { return 42; }
  double DrawPart(TfrxCustomMemoView&) override { return 0; }
};

// Installs the stand-in engine and the real prepared pages store for the
// fixture's lifetime.
class RuntimeScope {
 public:
  // The factories in force are copied first, so the destructor can put them back once the fake
  // engine and the preview pages store have replaced them.
  RuntimeScope() : FSaved(TfrxReport::Factories()) {
    TfrxReport::Factories().NewEngine = [](TfrxReport& r) { return std::make_unique<FakeEngine>(r); };
    TfrxReport::Factories().NewPreviewPages = [](TfrxReport& r) { return std::make_unique<TfrxPreviewPages>(r); };
    FakeEngine::RunBody() = nullptr;
    FakeEngine::Aggregates().clear();
  }
  // Aggregates are not cleared here; they stay readable until the next scope starts.
  ~RuntimeScope() {
    TfrxReport::Factories() = FSaved;
    FakeEngine::RunBody() = nullptr;
  }

 private:
  TfrxReport::Runtime FSaved;
};

// Member order matters: runtime comes first so the factories are swapped before report is built,
// and data is declared before report so the data set outlives the report that lists it in
// DataSets. The page, band and memo are created with new and handed to their parents; the fixture
// never deletes them.
struct ReportFixture {
  RuntimeScope runtime;
  TfrxUserDataSet data;
  TfrxReport report;
  TfrxReportPage* page;
  TfrxMasterData* band;
  TfrxMemoView* memo;
  std::vector<std::vector<Variant>> rows;  // field values per record, in `data.Fields` order

  ReportFixture() {
    data.SetName("frxUserDataSet1");
    data.Fields.Add("Param");
    data.Fields.Add("Visible");
    // With reCount the record count comes from RangeEndCount, which setRows keeps equal to the
    // number of rows.
    data.RangeEnd = reCount;
    // Looks up the field's index and the current record. An unknown field, a record outside rows
    // or a row too short for the field leaves v untouched. Example: rows {{1, true}} with RecNo 0
    // and field "Visible" gives index 1, so v becomes true.
    data.OnGetValue = [this](const std::string& field, Variant& v) {
      const int f = data.Fields.IndexOf(field);
      if (f < 0 || data.RecNo < 0 || data.RecNo >= static_cast<int>(rows.size())) return;
      const auto& row = rows[static_cast<std::size_t>(data.RecNo)];
      if (f < static_cast<int>(row.size())) v = row[static_cast<std::size_t>(f)];
    };
    report.DataSets.Add(&data);
    page = new TfrxReportPage;
    page->SetParent(&report);
    page->SetName("Page1");
    band = new TfrxMasterData;
    band->SetParent(page);
    band->SetName("MasterData1");
    band->SetDataSet(&data);
    memo = new TfrxMemoView;
    memo->SetParent(band);
    memo->SetName("Memo1");
    report.EngineOptions.NewSilentMode = simSilent;
  }

  // Replaces all records and sets the count to match; until it is called, rows is empty and the
  // count keeps its default.
  void setRows(std::vector<std::vector<Variant>> r) {
    rows = std::move(r);
    data.RangeEndCount = static_cast<int>(rows.size());
  }

  // The memo's text after BeforePrint and GetData.
  std::string print(TfrxCustomMemoView& m, const std::string& text) {
    m.SetText(text);
    m.BeforePrint();
    m.GetData();
    // The text is read before AfterPrint runs.
    std::string out = m.Text();
    m.AfterPrint();
    return out;
  }

  // Each error is followed by a newline; a report without errors gives an empty string.
  std::string errors() const {
    std::string s;
    for (const auto& e : report.Errors()) s += e + "\n";
    return s;
  }
};

}  // namespace fr::testing
