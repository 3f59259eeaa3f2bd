// Totals as a prepared report shows them: the engine feeds the list and the
// footers' memos read it back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/report_runtime.h"
#include "pages/preview_pages.h"
#include "report/report.h"

namespace fr {
namespace {

// Fixture for one prepared report: a page plus a user dataset "ds" with fields N and G, whose
// values come from the vectors n and g, one element per record. Tests add bands and memos through
// band() and memo(), call report.Prepare(), then read the printed texts back with texts().
struct Totals {
  TfrxReport report;
  TfrxReportPage* page = new TfrxReportPage;
  TfrxUserDataSet* ds = new TfrxUserDataSet;
  std::vector<Variant> n;
  std::vector<std::string> g;

  Totals(std::vector<Variant> values, std::vector<std::string> groups) : n(std::move(values)), g(std::move(groups)) {
    InstallReportRuntime();
    // ConvertNulls is off, so a null N reaches the aggregates as null. The first test relies on
    // this: AVG over 1, null, 3 is expected as 2, which is (1 + 3) / 2, not 4 / 3.
    report.EngineOptions.NewSilentMode = simSilent;
    report.EngineOptions.ConvertNulls = false;
    page->SetParent(&report);
    page->SetName("Page1");
    page->SetDefaults();
    ds->SetParent(&report);
    ds->SetName("ds");
    ds->SetUserName("ds");
    // Ending by count makes the dataset yield exactly n.size() records. g is indexed by the same
    // record number, so it must be at least as long as n.
    ds->RangeEnd = reCount;
    ds->RangeEndCount = static_cast<int>(n.size());
    ds->Fields.Lines = {"N", "G"};
    // RecNo is used as a zero-based index. Past the end, v is left untouched. Any field other than
    // "N" is answered from g as a string.
    ds->OnGetValue = [this](const std::string& field, Variant& v) {
      const size_t rec = static_cast<size_t>(ds->RecNo);
      if (rec >= n.size()) return;
      v = field == "N" ? n[rec] : Variant(g[rec]);
    };
    report.DataSets.Add(ds);
  }

  // Every band spans 718 units across and is 20 high. Only top differs between bands, and it sets
  // their order on the page.
  template <class B>
  B* band(const char* name, double top) {
    auto* b = new B;
    b->SetParent(page);
    b->SetName(name);
    b->SetBounds(0, top, 718, 20);
    return b;
  }

  // Each memo sits at the band's top-left corner. Its text is a bracketed expression that the
  // engine evaluates for every printed copy of the band.
  void memo(TfrxBand* b, const char* name, const std::string& text) {
    auto* m = new TfrxMemoView;
    m->SetParent(b);
    m->SetName(name);
    m->SetBounds(0, 0, 300, 18);
    m->SetText(text);
  }

  // The texts of one memo on every prepared band of that name, in order.
  std::vector<std::string> texts(const std::string& bandName, const std::string& memoName) {
    // The reference dynamic_cast throws std::bad_cast if the preview store has another type. Each
    // stored page is rebuilt, and only memos placed directly on a band with the given name are
    // collected.
    auto& store = dynamic_cast<TfrxPreviewPages&>(report.PreviewPages());
    std::vector<std::string> out;
    for (int i = 0; i < store.Count(); ++i)
      for (TfrxComponent* c : store.BuildPage(i)->Objects())
        if (c->Name() == bandName)
          for (TfrxComponent* o : c->Objects())
            if (auto* m = dynamic_cast<TfrxMemoView*>(o); m && m->Name() == memoName) out.push_back(m->Text());
    return out;
  }
};

const Variant kNull = Variant::Null();

// All three records share group "a". Sum is 1 + null + 3 = 4. Avg, tied to MasterData1, skips the
// null, giving 2. Count counts the three printed data rows.
TEST(PreparedTotals, FooterShowsTheRowsOfItsBand) {
  Totals t({Variant(1), kNull, Variant(3)}, {"a", "a", "a"});
  auto* master = t.band<TfrxMasterData>("MasterData1", 40);
  master->SetDataSet(t.ds);
  t.memo(master, "Row", "[<ds.\"N\">]");
  auto* footer = t.band<TfrxFooter>("Footer1", 80);
  t.memo(footer, "Sum", "[SUM(<ds.\"N\">)]");
  t.memo(footer, "Avg", "[AVG(<ds.\"N\">, MasterData1)]");
  t.memo(footer, "Cnt", "[COUNT(MasterData1)]");
  ASSERT_TRUE(t.report.Prepare()) << (t.report.Errors().empty() ? "" : t.report.Errors().front());
  EXPECT_EQ(t.texts("Footer1", "Sum"), std::vector<std::string>{"4"});
  EXPECT_EQ(t.texts("Footer1", "Avg"), std::vector<std::string>{"2"});
  EXPECT_EQ(t.texts("Footer1", "Cnt"), std::vector<std::string>{"3"});
}

TEST(PreparedTotals, GroupFootersResetUnlessRunning) {
  Totals t({Variant(1), Variant(2), Variant(10), Variant(100), Variant(200)}, {"a", "a", "b", "c", "c"});
  auto* header = t.band<TfrxGroupHeader>("GroupHeader1", 40);
  // A new group starts whenever G changes. With a, a, b, c, c there are three groups: {1, 2}, {10}
  // and {100, 200}.
  header->Condition = "<ds.\"G\">";
  auto* master = t.band<TfrxMasterData>("MasterData1", 80);
  master->SetDataSet(t.ds);
  auto* footer = t.band<TfrxGroupFooter>("GroupFooter1", 120);
  // Group "b" has a single record, so its footer is not printed.
  footer->HideIfSingleDataRecord = true;
  t.memo(footer, "Sum", "[SUM(<ds.\"N\">)]");
  // The third argument 2 keeps the sum running across groups rather than resetting it. The totals
  // are 1 + 2 = 3, then 3 + 10 = 13 (on the hidden footer), then 13 + 100 + 200 = 313.
  t.memo(footer, "Run", "[SUM(<ds.\"N\">, MasterData1, 2)]");
  ASSERT_TRUE(t.report.Prepare()) << (t.report.Errors().empty() ? "" : t.report.Errors().front());
  // Group "b" has one record: its footer is hidden, and its own sum is dropped with it.
  EXPECT_EQ(t.texts("GroupFooter1", "Sum"), (std::vector<std::string>{"3", "300"}));
  EXPECT_EQ(t.texts("GroupFooter1", "Run"), (std::vector<std::string>{"3", "313"}));
}

}  // namespace
}  // namespace fr
