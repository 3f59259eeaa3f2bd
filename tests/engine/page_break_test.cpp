// Page breaks that cannot help: bands and chains that do not fit an empty
// page, bands printed while a page is being started, keep blocks and
// subreports on the bands at the top of a page, footers of nested bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/engine/engine_rig.h"

namespace fr {
namespace {

using namespace enginetest;

// Returns the first error, or an empty string when there is none. It serves as the failure message
// and as the value compared in the footer test.
std::string errorsOf(TfrxReport& r) { return r.Errors().empty() ? "" : r.Errors().front(); }

int countOf(const std::vector<Placed>& placed, const std::string& name) {
  return static_cast<int>(std::count_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.name == name; }));
}

// Words separated by blanks, `chars` characters in all.
std::string words(size_t chars) {
  std::string s;
  // s.size() counts bytes, not letters. The loop stops at the first whole word that brings the
  // size to `chars` or more, so the result may pass `chars` by up to one word.
  for (int i = 0; s.size() < chars; ++i) s += "Организация" + std::to_string(i) + " ";
  return s;
}

// The non-blank characters of a text: what a split must hand on whole.
std::string inked(const std::string& s) {
  // Blanks and line breaks are dropped because a split may re-wrap text at them. What must survive
  // is every other character, in order.
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\r') out += c;
  return out;
}

TEST(BandEnginePageBreaks, LongOrganisationDetailsInTheQuestionnaireSpreadOverPages) {
  const std::string one = "Наименование организации", two = "Адрес и номер телефона организации",
                    three = "ФИО контактного лица";
  struct Case {
    const char* what;
    std::map<std::string, std::string> values;
    std::vector<std::vector<std::string>> memos;  // band, memo, the variable it shows
  };
  // Each of the three texts is 1400 bytes long. Alone, none of them needs more than a page, but
  // together they pass one.
  const std::string big = words(1400);
  const std::vector<Case> cases = {
      {"one field that fills most of a page", {{one, words(3000)}}, {{"Child6", "Memo6", one}}},
      {"one field longer than a page", {{one, words(6000)}}, {{"Child6", "Memo6", one}}},
      {"three fields that together pass a page",
       {{one, big}, {two, big}, {three, big}},
       {{"Child6", "Memo6", one}, {"Child7", "Memo10", two}, {"Child8", "Memo12", three}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Questionnaire q;
    q.values = c.values;
    ASSERT_TRUE(q.prepare()) << errorsOf(q.rig->report);
    Rig& r = *q.rig;
    const std::vector<Placed> placed = r.bands();
    EXPECT_GE(r.store().Count(), 2);
    EXPECT_EQ(countOf(placed, "ReportTitle1"), 1);
    EXPECT_EQ(countOf(placed, "MasterData1"), 20);
    // The 1e-6 allowance absorbs floating-point error in band positions.
    for (const Placed& p : placed) EXPECT_LE(p.top + p.height, kPrintable + 1e-6) << p.name << " on " << p.page;
    // Every part of the long texts was printed, in order, once.
    for (const std::vector<std::string>& m3 : c.memos) {
      const std::string &band = m3[0], &memo = m3[1];
      std::string printed;
      // `seen` counts how many times the band has already appeared on each page. This way object()
      // fetches the matching occurrence, and the pieces are joined in placement order.
      std::vector<int> seen(static_cast<size_t>(r.store().Count()), 0);
      for (const Placed& p : placed)
        if (p.name == band) {
          auto* m = dynamic_cast<TfrxCustomMemoView*>(r.object(p.page, band, seen[static_cast<size_t>(p.page)]++, memo));
          ASSERT_NE(m, nullptr) << band;
          printed += m->Text();
        }
      // Comparing only the inked characters checks that no piece was lost, doubled or reordered,
      // whatever the line breaks.
      EXPECT_EQ(inked(printed), inked(c.values.at(m3[2]))) << band;
    }
  }
}

// Each case builds a page whose bands cannot all fit; the run must end with
// every data row printed.
TEST(BandEnginePageBreaks, BandsThatNeverFitAnEmptyPageEnd) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> build;
    // The page limit checks that the run stops rather than adding page after page for the band
    // that cannot fit.
    int maxPages;  // the run may not produce more pages than this
  };
  const std::vector<Case> cases = {
      {"page header taller than a page", [](Rig& r) { r.band<TfrxPageHeader>("PageHeader1", 0, 1200); }, 3},
      {"reprinted header taller than a page",
       [](Rig& r) { r.band<TfrxHeader>("Header1", 500, 1100)->ReprintOnNewPage = true; }, 4},
      {"column header taller than a page",
       [](Rig& r) {
         r.page->SetColumns(2);
         r.band<TfrxColumnHeader>("ColumnHeader1", 0, 1100);
       },
       4},
      {"page footer taller than a page", [](Rig& r) { r.band<TfrxPageFooter>("PageFooter1", 900, 1100); }, 4},
      {"child of a page header taller than a page",
       [](Rig& r) {
         auto* h = r.band<TfrxPageHeader>("PageHeader1", 0, 100);
         h->SetChild(r.band<TfrxChild>("Child1", 200, 1100));
       },
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    c.build(r);
    // The rows are added after the oversized band. Three rows are printed whose memos must read 1,
    // 2 and 3.
    auto* d = r.band<TfrxMasterData>("MasterData1", 600, 100);
    d->SetRowCount(3);
    r.memo(d, "Line", 0, 0, 100, 20, "[Line]");
    ASSERT_TRUE(r.report.Prepare()) << errorsOf(r.report);
    std::vector<std::string> lines;
    std::vector<int> seen(static_cast<size_t>(r.store().Count()), 0);
    for (const Placed& p : r.bands())
      if (p.name == "MasterData1")
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(r.object(p.page, p.name, seen[static_cast<size_t>(p.page)]++, "Line")))
          lines.push_back(m->Text());
    EXPECT_EQ(lines, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_LE(r.store().Count(), c.maxPages);
  }
}

TEST(BandEnginePageBreaks, RowThatFitsNoPageUnderTheHeaderIsSplit) {
  Rig r;
  r.band<TfrxPageHeader>("PageHeader1", 0, 300);
  // The two memos sit at the very top and bottom of the 900-high row, so both parts of a split
  // carry content.
  auto* d = r.band<TfrxMasterData>("MasterData1", 600, 900);
  d->SetRowCount(2);
  r.memo(d, "Top", 0, 0, 100, 20, "top");
  r.memo(d, "Bottom", 0, 880, 100, 20, "bottom");
  ASSERT_TRUE(r.report.Prepare()) << errorsOf(r.report);
  // Nothing runs past the page bottom: each row goes out in two parts, the
  // first right under the header of the page it starts on.
  std::vector<int> parts;
  for (const Placed& p : r.bands()) {
    EXPECT_LE(p.top + p.height, kPrintable + 1e-6) << p.name << " on " << p.page;
    if (p.name == "MasterData1") parts.push_back(p.page);
  }
  // Row one fills pages 0 and 1, and row two starts on a fresh page 2 rather than continuing on
  // page 1.
  EXPECT_EQ(parts, (std::vector<int>{0, 1, 2, 3}));
}

TEST(BandEnginePageBreaks, TitleChainLongerThanAPageContinuesOnTheNextPage) {
  struct Case {
    const char* what;
    bool keepChild;
  };
  // Both the plain chain and the chain with KeepChild must give the same layout.
  for (const Case& c : {Case{"plain chain", false}, Case{"kept chain", true}}) {
    SCOPED_TRACE(c.what);
    Rig r;
    auto* title = r.band<TfrxReportTitle>("ReportTitle1", 0, 400);
    title->KeepChild = c.keepChild;
    auto* child1 = r.band<TfrxChild>("Child1", 420, 400);
    auto* child2 = r.band<TfrxChild>("Child2", 840, 400);
    title->SetChild(child1);
    child1->SetChild(child2);
    r.band<TfrxPageHeader>("PageHeader1", 1300, 30);
    r.band<TfrxMasterData>("MasterData1", 1400, 20)->SetRowCount(2);
    ASSERT_TRUE(r.report.Prepare()) << errorsOf(r.report);
    struct At {
      int page;
      std::string name;
      double top;
      bool operator==(const At&) const = default;
    };
    std::vector<At> got;
    for (const Placed& p : r.bands()) got.push_back({p.page, p.name, p.top});
    // The title and its chain come before the page header; the chain runs
    // past the first page, whose header never came, and goes on under the
    // header of the next.
    const std::vector<At> expected = {{0, "ReportTitle1", 0}, {0, "Child1", 400},      {1, "PageHeader1", 0},
                                      {1, "Child2", 30},      {1, "MasterData1", 430}, {1, "MasterData1", 450}};
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_TRUE(got[i] == expected[i]) << i << ": " << got[i].page << " " << got[i].name << " " << got[i].top;
  }
}

TEST(BandEnginePageBreaks, ScriptsAskingForPagesWhileAPageStartsEnd) {
  struct Case {
    const char* what;
    const char* bandName;
    std::function<TfrxBand*(Rig&)> build;
  };
  const std::vector<Case> cases = {
      {"page header", "PageHeader1", [](Rig& r) -> TfrxBand* { return r.band<TfrxPageHeader>("PageHeader1", 0, 30); }},
      {"page footer", "PageFooter1", [](Rig& r) -> TfrxBand* { return r.band<TfrxPageFooter>("PageFooter1", 900, 30); }},
      {"overlay", "Overlay1", [](Rig& r) -> TfrxBand* { return r.band<TfrxOverlay>("Overlay1", 800, 30); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    TfrxBand* b = c.build(r);
    // The script handler calls Engine.NewPage from a band printed while a page is being started.
    // The run must still end with all three rows on at most four pages.
    b->OnBeforePrint = "BandOnBeforePrint";
    r.band<TfrxMasterData>("MasterData1", 100, 400)->SetRowCount(3);
    // A script with the handler and an empty main block.
    r.report.ScriptText.Lines = {"procedure BandOnBeforePrint(Sender: TfrxComponent);", "begin", "  Engine.NewPage;",
                                 "end;", "", "begin", "end."};
    ASSERT_TRUE(r.report.Prepare()) << errorsOf(r.report);
    EXPECT_EQ(countOf(r.bands(), "MasterData1"), 3);
    EXPECT_LE(r.store().Count(), 4);
  }
}

TEST(BandEngineKeep, HeaderKeptWithTheFirstRowUnderATallTitle) {
  struct Case {
    const char* what;
    double titleHeight;  // 0: no title
    bool keepHeader;
    std::vector<std::pair<int, double>> headerAndFirstRow;  // page, top
  };
  // The header is 40 high, and so is each row. With a 980-high title, the header at 980 has no
  // room under it for the first row. KeepHeader therefore moves both to page 1 at 0 and 40, while
  // without it the header stays at 980 and the row starts page 1. A 500-high title leaves room for
  // both, at 500 and 540.
  const std::vector<Case> cases = {
      {"header would be left alone at the foot of the page", 980, true, {{1, 0}, {1, 40}}},
      {"without KeepHeader the header stays behind", 980, false, {{0, 980}, {1, 0}}},
      {"title leaves room for both", 500, true, {{0, 500}, {0, 540}}},
      {"no title: nothing to move away from", 0, true, {{0, 0}, {0, 40}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    if (c.titleHeight > 0) r.band<TfrxReportTitle>("ReportTitle1", 0, c.titleHeight);
    r.band<TfrxHeader>("Header1", 1000, 40);
    auto* d = r.band<TfrxMasterData>("MasterData1", 1100, 40);
    d->SetRowCount(3);
    d->KeepHeader = c.keepHeader;
    ASSERT_TRUE(r.report.Prepare()) << errorsOf(r.report);
    std::vector<std::pair<int, double>> got;
    for (const Placed& p : r.bands())
      if ((p.name == "Header1" || p.name == "MasterData1") && got.size() < 2) got.emplace_back(p.page, p.top);
    EXPECT_EQ(got, c.headerAndFirstRow);
    // The header is printed once in every case, because it is not set to reprint on a new page.
    EXPECT_EQ(countOf(r.bands(), "Header1"), 1);
  }
}

TEST(BandEngineSubreports, OnTheBandsThatStartAPagePrintEveryRow) {
  struct Case {
    const char* what;
    std::function<TfrxBand*(Rig&)> band;
  };
  const std::vector<Case> cases = {
      {"report title", [](Rig& r) -> TfrxBand* { return r.band<TfrxReportTitle>("Host", 0, 40); }},
      {"page header", [](Rig& r) -> TfrxBand* { return r.band<TfrxPageHeader>("Host", 0, 40); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    // The subreport sits 10 below the top of its host, which starts at 0, and each inner row is 15
    // high. The four rows should therefore land at 10, 25, 40 and 55.
    r.subreport(c.band(r), 4);
    ASSERT_TRUE(r.report.Prepare()) << errorsOf(r.report);
    std::vector<double> tops;
    for (const Placed& p : r.bands())
      if (p.name == "Inner") tops.push_back(p.top);
    EXPECT_EQ(tops, (std::vector<double>{10, 25, 40, 55}));
  }
}

TEST(BandEngineStructure, FooterOfAMasterAfterTheFooterOfItsDetail) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, double>> extra;  // footers and their tops
    std::vector<std::string> names;                    // placed bands; empty when refused
    std::string error;
  };
  const std::vector<Case> cases = {
      {"master footer below the detail footer",
       {{"DetailFooter", 200}, {"MasterFooter", 250}},
       {"MasterData1", "DetailData1", "DetailData1", "DetailFooter", "MasterData1", "DetailData1", "DetailData1",
        "DetailFooter", "MasterFooter"},
       ""},
      {"two footers below the detail footer", {{"DetailFooter", 200}, {"MasterFooter", 250}, {"Third", 300}}, {},
       "Не подключенный header/footer Third"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.band<TfrxMasterData>("MasterData1", 100, 20)->SetRowCount(2);
    r.band<TfrxDetailData>("DetailData1", 150, 20)->SetRowCount(2);
    for (const auto& [name, top] : c.extra) r.band<TfrxFooter>(name, top, 10);
    const bool ok = r.report.Prepare();
    // Prepare succeeds exactly when no error is expected. Placement is checked only on success,
    // and the error text only on failure.
    EXPECT_EQ(ok, c.error.empty());
    if (ok) {
      EXPECT_EQ(r.names(), c.names);
    } else {
      EXPECT_EQ(errorsOf(r.report), c.error);
    }
  }
}

}  // namespace
}  // namespace fr
