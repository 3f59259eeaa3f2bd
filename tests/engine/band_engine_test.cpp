// Band placement by the engine, read back from the prepared pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/band_engine.h"
#include "tests/engine/engine_rig.h"

namespace fr {
namespace {

using namespace enginetest;

// Each case builds one faulty layout on a fresh Rig. Prepare must return false, the first error
// must carry the band's name, and the store must hold no pages. A failed run therefore leaves
// nothing half-printed behind.
TEST(BandEngineStructure, BrokenTemplatesNameTheBandAndProduceNoPages) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> build;
    std::string error;
  };
  // Every case has exactly one structural fault. The exact error text each case expects is its
  // third field.
  const std::vector<Case> cases = {
      {"footer without data band",
       [](Rig& r) {
         r.band<TfrxReportTitle>("ReportTitle1", 0, 20);
         r.band<TfrxFooter>("Footer2", 40, 20);
       },
       "Не подключенный header/footer Footer2"},
      {"header not above a data band",
       [](Rig& r) {
         // The header is placed at top 80, below the only data band at 40. So there is no data
         // band under it to attach to, even though one exists on the page.
         r.band<TfrxMasterData>("MasterData1", 40, 20)->SetRowCount(1);
         r.band<TfrxHeader>("Header1", 80, 20);
       },
       "Не подключенный header/footer Header1"},
      {"group header without data band",
       [](Rig& r) { r.band<TfrxGroupHeader>("GroupHeader1", 40, 20); },
       "Нет дата-бэнда для группы GroupHeader1"},
      {"group footer without header",
       [](Rig& r) {
         // A master band is present, so the only fault left is the group footer with no group
         // header above it.
         r.band<TfrxMasterData>("MasterData1", 40, 20)->SetRowCount(1);
         r.band<TfrxGroupFooter>("GroupFooter1", 80, 20);
       },
       "Нет заголовка группы GroupFooter1"},
      {"detail without master",
       [](Rig& r) { r.band<TfrxDetailData>("DetailData1", 40, 20)->SetRowCount(1); },
       "Неправильно расположен бэнд: DetailData1"},
  };
  // A new Rig per case keeps errors and pages from one case out of the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    c.build(r);
    EXPECT_FALSE(r.report.Prepare());
    // ASSERT rather than EXPECT, so that front() is never called on an empty error list.
    ASSERT_FALSE(r.report.Errors().empty());
    EXPECT_EQ(r.report.Errors().front(), c.error);
    // A refused template must not leave any pages in the store.
    EXPECT_EQ(r.store().Count(), 0);
  }
}

// One Rows object serves as both the report's data set and the band's data set. Prepare must
// refuse this with the fixed English message.
TEST(BandEngineStructure, SameDataSetOnReportAndBandIsRefused) {
  Rig r;
  Rows ds("Rows", 3);
  // The data set is registered in the report's DataSets before it is attached, as every data-set
  // test here does.
  r.report.DataSets.Add(&ds);
  r.report.SetDataSet(&ds);
  r.band<TfrxMasterData>("MasterData1", 40, 20)->SetDataSet(&ds);
  EXPECT_FALSE(r.report.Prepare());
  ASSERT_FALSE(r.report.Errors().empty());
  EXPECT_EQ(r.report.Errors().front(), "Cannot use the same dataset for Report.DataSet and Band.DataSet");
}

// Each case gives the record count (-1 means no data set is attached), the band's RowCount and the
// rows expected. {20,5,5} shows that RowCount limits a 20-record set to 5 rows. {4,0,4} shows that
// a zero RowCount falls back to the records. {0,0,0} prints nothing.
TEST(BandEngineRows, RowCountWithAndWithoutDataSet) {
  struct Case {
    int records;  // -1: no data set
    int rowCount;
    int expectedRows;
  };
  for (const Case& c : {Case{-1, 3, 3}, Case{20, 5, 5}, Case{4, 0, 4}, Case{0, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.records) + "/" + std::to_string(c.rowCount));
    Rig r;
    // std::max turns the -1 marker into 0, so a Rows object can always be built, even when it is
    // never attached.
    Rows ds("Rows", std::max(c.records, 0));
    auto* data = r.band<TfrxMasterData>("MasterData1", 40, 20);
    if (c.records >= 0) {
      r.report.DataSets.Add(&ds);
      data->SetDataSet(&ds);
    }
    data->SetRowCount(c.rowCount);
    // On failure, the first engine error is streamed into the test message. The ternary avoids
    // front() on an empty list.
    ASSERT_TRUE(r.report.Prepare()) << (r.report.Errors().empty() ? "" : r.report.Errors().front());
    std::vector<Placed> placed = r.bands();
    ASSERT_EQ(static_cast<int>(placed.size()), c.expectedRows);
    // Rows stack without gaps at the band height: row i starts at 20·i, so the third row sits at
    // 40.
    for (int i = 0; i < c.expectedRows; ++i) EXPECT_DOUBLE_EQ(placed[static_cast<size_t>(i)].top, 20.0 * i);
  }
}

// A report title chains to Child1, which chains to Child2. Each case flips the title's visibility
// and its PrintChildIfInvisible flag.
TEST(BandEngineRows, ChildChainsFollowVisibility) {
  struct Case {
    bool visible, printChildIfInvisible;
    std::vector<std::string> expected;
  };
  // A visible title prints the whole chain. A hidden title without the flag takes its children
  // with it. A hidden title with the flag drops only itself.
  const std::vector<Case> cases = {
      {true, false, {"ReportTitle1", "Child1", "Child2"}},
      {false, false, {}},
      {false, true, {"Child1", "Child2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.visible) + std::to_string(c.printChildIfInvisible));
    Rig r;
    auto* title = r.band<TfrxReportTitle>("ReportTitle1", 0, 30);
    auto* child1 = r.band<TfrxChild>("Child1", 50, 20);
    auto* child2 = r.band<TfrxChild>("Child2", 80, 10);
    // The chain is built link by link: the title's child is Child1, and Child1's child is Child2.
    title->SetChild(child1);
    child1->SetChild(child2);
    title->SetVisible(c.visible);
    title->PrintChildIfInvisible = c.printChildIfInvisible;
    ASSERT_TRUE(r.report.Prepare());
    EXPECT_EQ(r.names(), c.expected);
    // Hidden bands take no space.
    double y = 0;
    // Each top must equal the sum of the heights placed before it. In the third case Child1 lands
    // at 0 and Child2 at 20, ignoring their design tops of 50 and 80.
    for (const Placed& p : r.bands()) {
      EXPECT_DOUBLE_EQ(p.top, y) << p.name;
      y += p.height;
    }
  }
}

// Six records, each row followed by a 5 px child. The callback hides the band on odd record
// numbers.
TEST(BandEngineRows, HiddenRowsTakeNoSpaceAndSkipTheirChild) {
  Rig r;
  Rows ds("Rows", 6);
  r.report.DataSets.Add(&ds);
  auto* data = r.band<TfrxMasterData>("MasterData1", 40, 20);
  auto* child = r.band<TfrxChild>("Child1", 80, 5);
  data->SetChild(child);
  data->SetDataSet(&ds);
  // Odd rows hidden the way a script would do it before each row.
  r.report.OnBeforePrint = [&](TfrxReportComponent& c) {
    // RecNo is read when the callback fires for this band, so the visibility decided here applies
    // to the row about to print.
    if (&c == data) data->SetVisible(ds.RecNo % 2 == 0);
  };
  ASSERT_TRUE(r.report.Prepare());
  std::vector<Placed> placed = r.bands();
  // Only the three even records print, and each brings its child, giving six placed bands.
  ASSERT_EQ(placed.size(), 6u);
  // Each shown row adds 20 and its child adds 5: 0 row, 20 child, 25 row, 45 child, 50 row, 70
  // child. The hidden rows leave no gap.
  const double tops[] = {0, 20, 25, 45, 50, 70};
  for (size_t i = 0; i < placed.size(); ++i) {
    // Even positions hold the row and odd positions hold its child.
    EXPECT_EQ(placed[i].name, i % 2 ? "Child1" : "MasterData1");
    EXPECT_DOUBLE_EQ(placed[i].top, tops[i]);
  }
}

// Twelve 100 px rows under a 30 px page header and above a 40 px page footer must spread over
// exactly two pages.
TEST(BandEnginePages, RowsMoveToTheNextPageWithHeaderAndFooter) {
  Rig r;
  auto* ph = r.band<TfrxPageHeader>("PageHeader1", 0, 30);
  r.band<TfrxPageFooter>("PageFooter1", 500, 40);
  auto* data = r.band<TfrxMasterData>("MasterData1", 100, 100);
  data->SetRowCount(12);
  (void)ph;
  ASSERT_TRUE(r.report.Prepare());
  ASSERT_EQ(r.store().Count(), 2);
  // 30 px header, 40 px footer: nine 100 px rows fit in 1046.9 px.
  int onFirst = 0, onSecond = 0;
  for (const Placed& p : r.bands()) {
    // The conditional expression picks which counter to bump, so rows are counted per page.
    if (p.name == "MasterData1") (p.page == 0 ? onFirst : onSecond)++;
    if (p.name == "PageFooter1") {
      // Wherever the rows end, the page footer is pinned to the bottom of the printable area, its
      // 40 px height above kPrintable.
      EXPECT_NEAR(p.top, kPrintable - 40, 1e-6);
    }
    if (p.name == "PageHeader1") {
      EXPECT_DOUBLE_EQ(p.top, 0);
    }
    // onSecond has already been incremented for this band in the same iteration. So this checks
    // only the first row of page 1, which must start right under the 30 px header.
    if (p.name == "MasterData1" && p.page == 1 && onSecond == 1) {
      EXPECT_DOUBLE_EQ(p.top, 30);
    }
    // No band may cross the printable bottom. The 1e-6 absorbs rounding of kPrintable.
    EXPECT_LE(p.top + p.height, kPrintable + 1e-6) << p.name;
  }
  EXPECT_EQ(onFirst, 9);
  EXPECT_EQ(onSecond, 3);
}

// Page header and footer flags for the first and last page. Six 400 px rows make three pages, one
// string per page.
TEST(BandEnginePages, PageHeaderAndFooterOnFirstAndLastPage) {
  struct Case {
    bool headerOnFirst, footerOnFirst, footerOnLast;
    std::vector<std::string> pages;  // page bands other than rows, per page
  };
  // With the first-page flags off, page 0 has neither band. With footerOnLast off, the third page
  // keeps only its header.
  const std::vector<Case> cases = {
      {true, true, true, {"PageHeader1 PageFooter1", "PageHeader1 PageFooter1", "PageHeader1 PageFooter1"}},
      {false, false, true, {"", "PageHeader1 PageFooter1", "PageHeader1 PageFooter1"}},
      {true, true, false, {"PageHeader1 PageFooter1", "PageHeader1 PageFooter1", "PageHeader1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.headerOnFirst) + std::to_string(c.footerOnFirst) + std::to_string(c.footerOnLast));
    Rig r;
    auto* ph = r.band<TfrxPageHeader>("PageHeader1", 0, 30);
    auto* pf = r.band<TfrxPageFooter>("PageFooter1", 500, 30);
    ph->PrintOnFirstPage = c.headerOnFirst;
    pf->PrintOnFirstPage = c.footerOnFirst;
    pf->PrintOnLastPage = c.footerOnLast;
    r.band<TfrxMasterData>("MasterData1", 100, 400)->SetRowCount(6);
    ASSERT_TRUE(r.report.Prepare());
    // One slot per stored page. Each collects the non-row band names of that page,
    // space-separated, in placement order.
    std::vector<std::string> pages(static_cast<size_t>(r.store().Count()));
    for (const Placed& p : r.bands())
      if (p.name != "MasterData1") {
        std::string& s = pages[static_cast<size_t>(p.page)];
        // The separator is added only once the string already holds a name, so a page with one
        // band has no leading space.
        s += (s.empty() ? "" : " ") + p.name;
      }
    EXPECT_EQ(pages, c.pages);
  }
}

// Records which pages the export walk hands over.
struct PageRecorder : TfrxCustomExportFilter {
  // Page indexes passed to StartPage, in the order the export visits them.
  std::vector<int> pages;
  // Returning true lets the export go on to the pages.
  bool Start() override { return true; }
  // Only the index is kept. Objects and page ends are ignored by the other overrides.
  void StartPage(TfrxReportPage&, int index) override { pages.push_back(index); }
  void ExportObject(TfrxComponent&) override {}
  void FinishPage(TfrxReportPage&, int) override {}
  void Finish() override {}
};

// Three rows of 600 px give three pages, one row each. The export is then run with two page lists.
TEST(BandEnginePages, ExportWalkFollowsThePageList) {
  Rig r;
  r.band<TfrxMasterData>("MasterData1", 40, 600)->SetRowCount(3);
  ASSERT_TRUE(r.report.Prepare());
  ASSERT_EQ(r.store().Count(), 3);
  // The list "2" yields index 1, so the list counts pages from one while StartPage counts from
  // zero. An empty list exports every page in order.
  for (auto [list, expected] : std::vector<std::pair<std::string, std::vector<int>>>{{"2", {1}}, {"", {0, 1, 2}}}) {
    PageRecorder filter;
    filter.PageNumbers = list;
    EXPECT_TRUE(r.report.RunExport(filter));
    EXPECT_EQ(filter.pages, expected) << list;
  }
  // For an anchor no page defines, GetAnchorPage answers 1.
  EXPECT_EQ(r.report.Engine().GetAnchorPage("nowhere"), 1);
}

// "[TotalPages#]" stays a placeholder while preparing and becomes the page
// count when the pages are handed to an export.
TEST(BandEnginePages, PageCountPlaceholderIsFilledAtExport) {
  // Extends the page recorder to keep the text of the memo named "Number" each time the export
  // hands it over.
  struct TextRecorder : PageRecorder {
    std::vector<std::string> texts;
    void ExportObject(TfrxComponent& c) override {
      // The dynamic_cast skips objects that are not memos. The name check keeps only the footer
      // memo.
      if (auto* m = dynamic_cast<TfrxMemoView*>(&c); m && m->Name() == "Number") texts.push_back(m->Text());
    }
  };
  Rig r;
  r.band<TfrxMasterData>("MasterData1", 40, 600)->SetRowCount(3);
  // The footer memo mixes the current page placeholder with the total-pages placeholder. That
  // total is only known once all pages exist.
  r.memo(r.band<TfrxPageFooter>("PageFooter1", 700, 20), "Number", 0, 0, 200, 18, "[Page#] / [TotalPages#]");
  ASSERT_TRUE(r.report.Prepare()) << (r.report.Errors().empty() ? "" : r.report.Errors().front());
  TextRecorder filter;
  EXPECT_TRUE(r.report.RunExport(filter));
  // Each of the three footers must read its own number against a total of 3.
  EXPECT_EQ(filter.texts, (std::vector<std::string>{"1 / 3", "2 / 3", "3 / 3"}));
}

// OutlineText is evaluated per row. With 600 px rows each row opens its own page, so entry i
// points at page i at top 0 with text "Row i+1".
TEST(BandEnginePages, OutlineItemsPointAtTheirRows) {
  Rig r;
  auto* data = r.band<TfrxMasterData>("MasterData1", 40, 600);
  data->SetRowCount(3);
  data->OutlineText = "'Row ' + IntToStr(<Line>)";
  ASSERT_TRUE(r.report.Prepare()) << (r.report.Errors().empty() ? "" : r.report.Errors().front());
  TfrxOutline& outline = r.store().Outline();
  // The outline is moved to its root level before Count, so the three items counted are the
  // top-level entries.
  outline.LevelRoot();
  ASSERT_EQ(outline.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    TfrxOutlineEntry e = outline.ItemAt(i);
    EXPECT_EQ(e.Text, "Row " + std::to_string(i + 1));
    EXPECT_EQ(e.Page, i);
    EXPECT_EQ(e.Top, 0);
  }
}

// With StartNewPage, the first row stays on page 0 and every later row opens a new page. Each row
// sits at top 0 of its page.
TEST(BandEnginePages, StartNewPageBeforeEveryRowButTheFirst) {
  Rig r;
  auto* data = r.band<TfrxMasterData>("MasterData1", 40, 20);
  data->SetRowCount(3);
  data->StartNewPage = true;
  ASSERT_TRUE(r.report.Prepare());
  std::vector<Placed> placed = r.bands();
  ASSERT_EQ(placed.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(placed[static_cast<size_t>(i)].page, i);
    EXPECT_DOUBLE_EQ(placed[static_cast<size_t>(i)].top, 0);
  }
}

// A 600 px title, then two 100 px rows, each with a 150 px child. The first row lands at 600 and
// its child at 700, ending at 850.
TEST(BandEnginePages, KeepChildMovesTheRowWithItsChild) {
  struct Case {
    bool keepChild;
    std::vector<std::pair<int, double>> pageAndTop;  // MasterData1, Child1, MasterData1, Child1
  };
  // With KeepChild, the second row plus its child (250 px) does not fit under 850, so both move to
  // page 1 at 0 and 100. Without it, the row fits at 850 and only its child moves to page 1 at 0.
  const std::vector<Case> cases = {
      {true, {{0, 600}, {0, 700}, {1, 0}, {1, 100}}},
      {false, {{0, 600}, {0, 700}, {0, 850}, {1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keepChild);
    Rig r;
    r.band<TfrxReportTitle>("ReportTitle1", 0, 600);
    auto* data = r.band<TfrxMasterData>("MasterData1", 700, 100);
    auto* child = r.band<TfrxChild>("Child1", 900, 150);
    data->SetRowCount(2);
    data->SetChild(child);
    data->KeepChild = c.keepChild;
    ASSERT_TRUE(r.report.Prepare());
    std::vector<std::pair<int, double>> got;
    for (const Placed& p : r.bands())
      if (p.name != "ReportTitle1") got.emplace_back(p.page, p.top);
    EXPECT_EQ(got, c.pageAndTop);
  }
}

// Two page columns and 600 px rows, so one row fills a column. The rows fill column one, then
// column two of page 0, then column one of page 1. Each column repeats the 10 px column header.
TEST(BandEnginePages, PageColumnsFillBeforeTheNextPage) {
  Rig r;
  r.page->SetColumns(2);
  auto* ch = r.band<TfrxColumnHeader>("ColumnHeader1", 0, 10);
  (void)ch;
  r.band<TfrxMasterData>("MasterData1", 40, 600)->SetRowCount(3);
  ASSERT_TRUE(r.report.Prepare());
  struct Where {
    int page;
    std::string name;
    double left, top;
    // A defaulted equality lets each placement be compared as one value.
    bool operator==(const Where&) const = default;
  };
  std::vector<Where> got;
  for (int i = 0; i < r.store().Count(); ++i)
    for (TfrxComponent* c : r.store().BuildPage(i)->Objects())
      got.push_back({i, c->Name(), std::round(c->Left() * 100) / 100, c->Top()});
  // The second column's left is rounded the same way as the measured lefts above.
  const double second = std::round(95 * fr01cm * 100) / 100;
  const std::vector<Where> expected = {{0, "ColumnHeader1", 0, 0},       {0, "MasterData1", 0, 10},
                                       {0, "ColumnHeader1", second, 0},  {0, "MasterData1", second, 10},
                                       {1, "ColumnHeader1", 0, 0},       {1, "MasterData1", 0, 10}};
  // Sizes are checked first, so the index loop below never reads past either vector.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(got[i] == expected[i]) << i << ": " << got[i].page << " " << got[i].name << " " << got[i].left
                                       << " " << got[i].top;
  }
}

TEST(BandEnginePages, BandColumnsPrintRowsSideBySide) {
  Rig r;
  auto* data = r.band<TfrxMasterData>("MasterData1", 40, 20);
  data->SetRowCount(7);
  data->Columns = 3;
  data->ColumnWidth = 200;
  data->ColumnGap = 10;
  data->SetWidth(200);
  ASSERT_TRUE(r.report.Prepare());
  std::vector<std::pair<double, double>> got;
  TfrxReportPage* p = r.store().BuildPage(0);
  for (TfrxComponent* c : p->Objects())
    if (c->Name() == "MasterData1") got.emplace_back(c->Left(), c->Top());
  const std::vector<std::pair<double, double>> expected = {{0, 0},  {210, 0},  {420, 0}, {0, 20},
                                                           {210, 20}, {420, 20}, {0, 40}};
  EXPECT_EQ(got, expected);
}

TEST(BandEngineStretch, BandHeightsAfterStretching) {
  // Six lines of text, enough to make a 20 px memo grow past 60 px when it may stretch.
  const std::string longText = "one\ntwo\nthree\nfour\nfive\nsix";
  struct Case {
    const char* what;
    bool stretched;
    int mode;
    std::string text;
    double designHeight;
    std::function<void(double h)> check;
  };
  // A stretched band with a fixed memo at top 10, height 20, shrinks from 100 to the memo bottom
  // of 30. A band that does not stretch keeps 30 even though its memo grows. A stretched band
  // follows its growing memo past 60.
  const std::vector<Case> cases = {
      {"stretched band shrinks to its lowest object", true, smDontStretch, "x", 100,
       [](double h) { EXPECT_DOUBLE_EQ(h, 30); }},
      {"band not stretched keeps its height though its memo grows", false, smActualHeight, longText, 30,
       [](double h) { EXPECT_DOUBLE_EQ(h, 30); }},
      {"stretched band grows with its memo", true, smActualHeight, longText, 30,
       [](double h) { EXPECT_GT(h, 60); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    auto* data = r.band<TfrxMasterData>("MasterData1", 40, c.designHeight);
    data->SetRowCount(2);
    data->Stretched = c.stretched;
    r.memo(data, "Memo1", 0, 10, 200, 20, c.text, c.mode);
    ASSERT_TRUE(r.report.Prepare());
    std::vector<Placed> placed = r.bands();
    ASSERT_EQ(placed.size(), 2u);
    // Each case checks the first row's height in its own way.
    c.check(placed[0].height);
    // Whatever the first row's height, the second row must start right below it.
    EXPECT_DOUBLE_EQ(placed[1].top, placed[0].height);
  }
}

// All three memos start at top 0 in a 60 px band. Small is 50 px high with one line, Tall is 20 px
// with seven lines, and Side uses smMaxHeight.
TEST(BandEngineStretch, SmallMemoKeepsItsHeightAndMaxHeightReachesTheLowestBottom) {
  Rig r;
  auto* data = r.band<TfrxMasterData>("MasterData1", 40, 60);
  data->SetRowCount(1);
  r.memo(data, "Small", 0, 0, 200, 50, "x", smActualHeight);
  r.memo(data, "Tall", 200, 0, 200, 20, "a\nb\nc\nd\ne\nf\ng", smActualHeight);
  r.memo(data, "Side", 400, 0, 200, 20, "y", smMaxHeight);
  ASSERT_TRUE(r.report.Prepare());
  // Objects are looked up by page, band name, copy of the band and object name. Here all lie in
  // the first copy on page 0.
  TfrxComponent* small = r.object(0, "MasterData1", 0, "Small");
  TfrxComponent* tall = r.object(0, "MasterData1", 0, "Tall");
  TfrxComponent* side = r.object(0, "MasterData1", 0, "Side");
  ASSERT_TRUE(small && tall && side);
  // smActualHeight does not shrink a memo whose text needs less than its design height.
  EXPECT_DOUBLE_EQ(small->Height(), 50);
  EXPECT_GT(tall->Height(), 50);
  // The smMaxHeight memo is stretched so its bottom meets the lowest bottom in the band, which is
  // Tall's.
  EXPECT_DOUBLE_EQ(side->Top() + side->Height(), tall->Top() + tall->Height());
}

TEST(BandEngineStretch, ObjectsBelowMoveOnlyUnderTheirShiftParent) {
  // Left grows; Under lies below both Left and Right. Far lies below Right only.
  Rig r;
  auto* data = r.band<TfrxMasterData>("MasterData1", 40, 200);
  data->SetRowCount(1);
  // Only Left can grow: five lines in a 20 px memo spanning x 0 to 100.
  r.memo(data, "Left", 0, 0, 100, 20, "a\nb\nc\nd\ne", smActualHeight);
  r.memo(data, "Right", 200, 0, 100, 20, "r");
  r.memo(data, "Under", 0, 40, 300, 20, "u");
  r.memo(data, "Far", 250, 100, 50, 20, "f");
  // Fixed lies under Left (x 50 to 70) but is set to smDontShift. It must stay at 60 however much
  // Left grows.
  auto* fixed = r.memo(data, "Fixed", 50, 60, 20, 10, "x");
  fixed->ShiftMode = smDontShift;
  ASSERT_TRUE(r.report.Prepare());
  TfrxComponent* left = r.object(0, "MasterData1", 0, "Left");
  ASSERT_TRUE(left);
  // The growth is taken from the printed Left. Each expectation below is written in terms of it,
  // so no font metrics are assumed.
  double grown = left->Height() - 20;
  ASSERT_GT(grown, 0);
  EXPECT_DOUBLE_EQ(r.object(0, "MasterData1", 0, "Under")->Top(), 40 + grown);
  // Far's nearest object above is Under, which moved: it follows.
  EXPECT_DOUBLE_EQ(r.object(0, "MasterData1", 0, "Far")->Top(), 100 + grown);
  // Right has nothing above it, so it keeps its top of 0.
  EXPECT_DOUBLE_EQ(r.object(0, "MasterData1", 0, "Right")->Top(), 0);
  EXPECT_DOUBLE_EQ(r.object(0, "MasterData1", 0, "Fixed")->Top(), 60);
}

// An object under two shift parents moves by what each of them passes on
// (once through each), and a staggered wall of such objects, where the ways
// down from the top double with every row, is shifted at once.
TEST(BandEngineStretch, ObjectsUnderSeveralParentsMoveOncePerParent) {
  Rig r;
  auto* data = r.band<TfrxMasterData>("MasterData1", 40, 400);
  data->SetRowCount(1);
  // Grows spans x 0 to 200, so both Left (0 to 100) and Right (100 to 200) lie under it. Under (50
  // to 150) lies under both of them.
  r.memo(data, "Grows", 0, 0, 200, 20, "a\nb\nc\nd", smActualHeight);
  r.memo(data, "Left", 0, 30, 100, 10, "l");
  r.memo(data, "Right", 100, 30, 100, 10, "r");
  r.memo(data, "Under", 50, 50, 100, 10, "u");
  // Rows of three and of two bricks, each brick under two of the row above.
  for (int row = 0; row < 40; ++row)
    for (int i = 0; i < (row % 2 ? 2 : 3); ++i) {
      // Even rows hold three bricks from x 250 in steps of 100, odd rows two bricks from x 300. So
      // each odd-row brick overlaps two bricks of the row above. Over 40 rows the paths from the
      // top double each row.
      const double left = row % 2 ? 300 + 100 * i : 250 + 100 * i;
      // Brick memos are empty, so only shifting from above moves them. Row k sits at design top 30
      // + 10·k.
      r.memo(data, ("Brick" + std::to_string(row) + "_" + std::to_string(i)).c_str(), left, 30 + 10 * row, 100, 10, "");
    }
  // WallTop spans the wall's width (250 to 550) with the same four lines as Grows. It pushes the
  // first brick row down, so the grown value measured on Grows is used for the wall too.
  r.memo(data, "WallTop", 250, 0, 300, 20, "a\nb\nc\nd", smActualHeight);
  ASSERT_TRUE(r.report.Prepare());
  // The growth is read from the printed Grows memo. All expected tops below are multiples of it.
  const double grown = r.object(0, "MasterData1", 0, "Grows")->Height() - 20;
  ASSERT_GT(grown, 0);
  EXPECT_DOUBLE_EQ(r.object(0, "MasterData1", 0, "Left")->Top(), 30 + grown);
  EXPECT_DOUBLE_EQ(r.object(0, "MasterData1", 0, "Right")->Top(), 30 + grown);
  // Under gets Left's shift plus Right's shift, one grown each: 50 + 2·grown.
  EXPECT_DOUBLE_EQ(r.object(0, "MasterData1", 0, "Under")->Top(), 50 + 2 * grown);
  // The second row of the wall lies under two bricks of the first.
  EXPECT_DOUBLE_EQ(r.object(0, "MasterData1", 0, "Brick1_0")->Top(), 40 + 2 * grown);
}

// Cases where the stretched row must run over pages. The third case uses a single line whose font
// is taller than a page, so the run must still end and keep every part inside a page.
TEST(BandEngineSplit, BandHigherThanAPageIsSplitAndEnds) {
  struct Case {
    const char* what;
    std::string text;
    int fontHeight;
    bool allowSplit;
    size_t minParts;
  };
  std::string lines;
  // 150 numbered lines, far more than a page holds at the normal font.
  for (int i = 0; i < 150; ++i) lines += "line " + std::to_string(i) + "\n";
  const std::vector<Case> cases = {
      {"long memo over several pages", lines, -13, false, 3},
      {"long memo in a band that may split", lines, -13, true, 3},
      {"one line taller than any page", "X", -3000, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.band<TfrxReportTitle>("ReportTitle1", 0, 500);
    auto* data = r.band<TfrxMasterData>("MasterData1", 600, 20);
    data->SetRowCount(1);
    data->Stretched = true;
    data->AllowSplit = c.allowSplit;
    auto* m = r.memo(data, "Memo1", 0, 0, 300, 20, c.text, smActualHeight);
    // The font is copied, changed and set back with ParentFont off, so the memo uses its own
    // height instead of the band's font.
    TFont f = m->Font();
    f.SetHeight(c.fontHeight);
    m->SetParentFont(false);
    m->SetFont(f);
    ASSERT_TRUE(r.report.Prepare());
    std::vector<Placed> parts;
    for (const Placed& p : r.bands())
      if (p.name == "MasterData1") parts.push_back(p);
    // The row's parts are counted as MasterData1 bands, at least minParts of them.
    ASSERT_GE(parts.size(), c.minParts);
    EXPECT_GE(r.store().Count(), 2);
    // Each part must be on the page right after the previous one: no page is skipped and no two
    // parts share one.
    for (size_t i = 1; i < parts.size(); ++i) EXPECT_EQ(parts[i].page, parts[i - 1].page + 1);
    // No part, including the oversized line, may pass the printable bottom.
    for (const Placed& p : parts) EXPECT_LE(p.top + p.height, kPrintable + 1e-6);
  }
}

// Each part of a split memo is read from the memo's text where the part
// before it ended: every character comes out once and in order, letters of
// several bytes, blank lines and a paragraph longer than many pages alike.
TEST(BandEngineSplit, MemoSplitOverPagesPrintsEveryCharacterOnce) {
  // Words are appended until the paragraph reaches 40000 bytes. The Cyrillic letters take more
  // than one byte each, so splitting must not cut through a character.
  std::string paragraph;
  for (int i = 0; paragraph.size() < 40000; ++i) paragraph += "Выключатель" + std::to_string(i) + " ";
  std::string lines;
  for (int i = 0; i < 400; ++i) lines += "строка " + std::to_string(i) + "\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"short lines", lines},
      {"one paragraph", paragraph},
      {"paragraphs and blank lines", "Первый абзац примечания\n\n" + paragraph + "\nконец\n\n" + lines},
  };
  // Strips spaces and line breaks. Wrapping and splitting may add or drop them at part boundaries,
  // so only the printed characters are compared.
  auto inked = [](const std::string& s) {
    std::string out;
    for (char c : s)
      if (c != ' ' && c != '\n' && c != '\r') out += c;
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    // The band starts at top 0 with no title above, so the first part begins at the top of page 0.
    auto* data = r.band<TfrxMasterData>("MasterData1", 0, 20);
    data->SetRowCount(1);
    data->Stretched = true;
    r.memo(data, "Memo1", 0, 0, 300, 20, c.text, smActualHeight);
    ASSERT_TRUE(r.report.Prepare());
    std::string printed;
    int parts = 0;
    for (const Placed& p : r.bands())
      if (p.name == "MasterData1") {
        // Each part is the first copy of MasterData1 on its page, and its memo holds that part's
        // slice of the text.
        auto* m = dynamic_cast<TfrxCustomMemoView*>(r.object(p.page, "MasterData1", 0, "Memo1"));
        ASSERT_NE(m, nullptr);
        printed += m->Text();
        ++parts;
      }
    EXPECT_GE(parts, 3);
    // Concatenating the slices must give back the full text: nothing repeated, nothing lost, order
    // kept.
    EXPECT_EQ(inked(printed), inked(c.text));
  }
}

// A 900 px title leaves too little room for a 300 px summary. The summary must go whole to the top
// of page 1 with its full height rather than split.
TEST(BandEngineSplit, BandThatDoesNotFitMovesWhole) {
  Rig r;
  r.band<TfrxReportTitle>("ReportTitle1", 0, 900);
  r.band<TfrxReportSummary>("ReportSummary1", 1000, 300);
  ASSERT_TRUE(r.report.Prepare());
  std::vector<Placed> placed = r.bands();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[1].name, "ReportSummary1");
  EXPECT_EQ(placed[1].page, 1);
  EXPECT_DOUBLE_EQ(placed[1].top, 0);
  EXPECT_DOUBLE_EQ(placed[1].height, 300);
}

// A thousand rows, with StopReport called when the fifth row is about to print. At most five rows
// get placed.
TEST(BandEngineRun, StopReportEndsTheLoops) {
  Rig r;
  auto* data = r.band<TfrxMasterData>("MasterData1", 40, 20);
  data->SetRowCount(1000);
  int rows = 0;
  r.report.OnBeforePrint = [&](TfrxReportComponent& c) {
    if (&c == data && ++rows == 5) r.report.Engine().StopReport();
  };
  // The result is ignored. Only the placed rows and the engine's Running flag matter after a stop.
  r.report.Prepare();
  EXPECT_LE(r.bands().size(), 5u);
  // The engine must report itself stopped once Prepare returns.
  EXPECT_FALSE(r.report.Engine().Running);
}

// The first run throws from the row's before-print handler. The second run, with fail cleared,
// must print normally on the same report.
TEST(BandEngineRun, FailingRowEndsTheRunAndTheNextRunStartsClean) {
  Rig r;
  r.band<TfrxPageHeader>("PageHeader1", 0, 30);
  r.band<TfrxMasterData>("MasterData1", 40, 20)->SetRowCount(3);
  bool fail = true;
  // Preparing may reload the template: the band is known by name only.
  r.report.OnBeforePrint = [&](TfrxReportComponent& c) {
    if (fail && c.Name() == "MasterData1") throw EReportError("row failed");
  };
  // The exception may either escape Prepare or be turned into a false result. Both count as a
  // failed run.
  bool ok = true;
  try {
    ok = r.report.Prepare();
  } catch (const std::exception&) {
    ok = false;
  }
  EXPECT_FALSE(ok);
  // Even after a thrown error the engine must not stay marked as running.
  EXPECT_FALSE(r.report.Engine().Running);
  fail = false;
  // The second run must start from scratch and print the header and all three rows.
  ASSERT_TRUE(r.report.Prepare()) << (r.report.Errors().empty() ? "" : r.report.Errors().front());
  EXPECT_EQ(r.names(), (std::vector<std::string>{"PageHeader1", "MasterData1", "MasterData1", "MasterData1"}));
  // The first row sits right under the 30 px header, so no offset from the failed run carries
  // over.
  EXPECT_DOUBLE_EQ(r.bands()[1].top, 30);
}

// Five 500 px rows make three pages. The progress callback must fire once per page with the
// running page count.
TEST(BandEngineRun, ProgressIsReportedPerPage) {
  Rig r;
  auto* data = r.band<TfrxMasterData>("MasterData1", 40, 500);
  data->SetRowCount(5);
  std::vector<int> progress;
  int messages = 0;
  r.report.OnProgress = [&](TfrxReport&, int p) { progress.push_back(p); };
  r.report.OnProcessMessages = [&] { ++messages; };
  ASSERT_TRUE(r.report.Prepare());
  EXPECT_EQ(r.store().Count(), 3);
  EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
  // The message-pumping callback must be called at least once during the run.
  EXPECT_GE(messages, 1);
}

// Filter strings and the row tops they leave over four records. A blank filter keeps every row. An
// expression excluding one value drops one row. "False" and "0" drop all rows.
TEST(BandEngineScript, FilterSkipsRowsWhoseValueIsNotTrue) {
  struct Case {
    const char* filter;
    std::vector<double> tops;
  };
  const std::vector<Case> cases = {
      {"", {0, 20, 40, 60}},
      {"  ", {0, 20, 40, 60}},
      {"<Rows.\"N\"> <> 2", {0, 20, 40}},
      {"False", {}},
      {"0", {}},
      {"True", {0, 20, 40, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    Rig r;
    Rows ds("Rows", 4);
    r.report.DataSets.Add(&ds);
    auto* data = r.band<TfrxMasterData>("MasterData1", 40, 20);
    data->SetDataSet(&ds);
    data->Filter = c.filter;
    ASSERT_TRUE(r.report.Prepare()) << (r.report.Errors().empty() ? "" : r.report.Errors().front());
    std::vector<double> tops;
    // Tops stay contiguous: a skipped row leaves no gap.
    for (const Placed& p : r.bands()) tops.push_back(p.top);
    EXPECT_EQ(tops, c.tops);
  }
}

TEST(BandEngineScript, GroupsBreakOnConditionAndHideSingleRecordFooters) {
  Rig r;
  // Six records with one field G. The value callback ignores the field name and returns the group
  // numbers 1, 1, 2, 3, 3, 3 by record index.
  Rows ds("Rows", 6, {"G"});
  const int groups[] = {1, 1, 2, 3, 3, 3};
  ds.value = [&](int rec, const std::string&) { return Variant(groups[rec]); };
  r.report.DataSets.Add(&ds);
  auto* gh = r.band<TfrxGroupHeader>("GroupHeader1", 40, 10);
  // The header breaks a group each time the G value changes.
  gh->Condition = "<Rows.\"G\">";
  auto* data = r.band<TfrxMasterData>("MasterData1", 60, 20);
  data->SetDataSet(&ds);
  auto* gf = r.band<TfrxGroupFooter>("GroupFooter1", 90, 5);
  // A footer of a group that holds only one record is hidden.
  gf->HideIfSingleDataRecord = true;
  auto* title = r.memo(gf, "Count", 0, 0, 100, 5, "[Line]");
  (void)title;
  ASSERT_TRUE(r.report.Prepare()) << (r.report.Errors().empty() ? "" : r.report.Errors().front());
  // Three groups open. Group 2 has one record, so its footer is missing while groups 1 and 3 close
  // with theirs.
  const std::vector<std::string> expected = {"GroupHeader1", "MasterData1",  "MasterData1", "GroupFooter1",
                                             "GroupHeader1", "MasterData1",  "GroupHeader1", "MasterData1",
                                             "MasterData1",  "MasterData1",  "GroupFooter1"};
  EXPECT_EQ(r.names(), expected);
  // The hidden footer leaves no gap: each top is the sum of the heights before it.
  double y = 0;
  for (const Placed& p : r.bands()) {
    EXPECT_DOUBLE_EQ(p.top, y) << p.name;
    y += p.height;
  }
}

TEST(BandEngineScript, ScriptHidesRowsAndLineCounts) {
  Rig r;
  Rows ds("Rows", 5, {"Visible"});
  // Records 1 and 3 read false and all others true. The script copies this into the band's
  // visibility.
  ds.value = [](int rec, const std::string&) { return Variant(rec != 1 && rec != 3); };
  r.report.DataSets.Add(&ds);
  auto* data = r.band<TfrxMasterData>("MasterData1", 40, 20);
  data->SetDataSet(&ds);
  // The band's OnBeforePrint names the script procedure defined below. It runs before each row.
  data->OnBeforePrint = "MasterData1OnBeforePrint";
  r.memo(data, "No", 0, 0, 100, 20, "[Line]");
  // The procedure sets MasterData1.Visible from the current record. The trailing begin/end pair is
  // the script's main block.
  r.report.ScriptText.Lines = {"procedure MasterData1OnBeforePrint(Sender: TfrxComponent);", "begin",
                               "  MasterData1.Visible := <Rows.\"Visible\">;", "end;", "", "begin", "end."};
  ASSERT_TRUE(r.report.Prepare()) << (r.report.Errors().empty() ? "" : r.report.Errors().front());
  std::vector<Placed> placed = r.bands();
  // Two of five records are hidden, so three rows print at 0, 20 and 40.
  ASSERT_EQ(placed.size(), 3u);
  std::vector<std::string> numbers;
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(placed[static_cast<size_t>(i)].top, 20.0 * i);
    // The No memo of copy i of the band on page 0.
    auto* m = dynamic_cast<TfrxMemoView*>(r.object(0, "MasterData1", i, "No"));
    ASSERT_TRUE(m);
    numbers.push_back(m->Text());
  }
  // Line counts the rows printed, hidden ones too: the band printed them as hidden.
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "3", "5"}));
}

// Six 400 px rows make three pages. The test records what "TotalPages#" resolves to each time the
// page footer is about to print.
TEST(BandEngineScript, DoublePassKnowsTheTotalPagesInTheFinalPass) {
  struct Case {
    bool doublePass;
    std::vector<int> seen;  // "TotalPages#" at each page footer
  };
  // In a single pass the total is still 0 at every footer. With DoublePass, the first pass sees 0
  // three times and the final pass sees 3 three times.
  for (const Case& c : {Case{false, {0, 0, 0}}, Case{true, {0, 0, 0, 3, 3, 3}}}) {
    SCOPED_TRACE(c.doublePass);
    Rig r;
    r.report.EngineOptions.DoublePass = c.doublePass;
    auto* pf = r.band<TfrxPageFooter>("PageFooter1", 500, 20);
    r.memo(pf, "Pages", 0, 0, 200, 20, "[Page#]");
    auto* data = r.band<TfrxMasterData>("MasterData1", 40, 400);
    data->SetRowCount(6);
    std::vector<int> seen;
    r.report.OnBeforePrint = [&](TfrxReportComponent& comp) {
      Variant v;
      // A value is recorded only when ResolveValue reports success, and only for the page footer.
      if (&comp == pf && r.report.ResolveValue("TotalPages#", v)) seen.push_back(v.toInt());
    };
    ASSERT_TRUE(r.report.Prepare()) << (r.report.Errors().empty() ? "" : r.report.Errors().front());
    EXPECT_EQ(seen, c.seen);
    ASSERT_EQ(r.store().Count(), 3);
    // The final pass wrote over the first pass's pages instead of adding more.
    int rows = 0;
    // The bool adds as 0 or 1, counting rows across all pages.
    for (const Placed& p : r.bands()) rows += p.name == "MasterData1";
    EXPECT_EQ(rows, 6);
    for (int i = 0; i < 3; ++i) {
      auto* m = dynamic_cast<TfrxMemoView*>(r.object(i, "PageFooter1", 0, "Pages"));
      ASSERT_TRUE(m);
      // Each page footer's "[Page#]" memo shows its own page number, 1 to 3.
      EXPECT_EQ(m->Text(), std::to_string(i + 1));
    }
  }
}

TEST(BandEngineQuestionnaire, OnePageWithTitleChainVisibleRowsAndStretchedFooter) {
  Questionnaire q;
  // The visible flags of entries 3, 7, 8 and 15 are cleared before the questionnaire is prepared.
  for (int i : {3, 7, 8, 15}) q.visible[static_cast<size_t>(i)] = false;
  ASSERT_TRUE(q.prepare()) << (q.rig->report.Errors().empty() ? "" : q.rig->report.Errors().front());
  Rig& r = *q.rig;
  ASSERT_EQ(r.store().Count(), 1);
  // Title chain, sixteen rows, then the footer and its children, all on one page.
  std::vector<std::string> expected = {"ReportTitle1", "Child6", "Child7", "Child8", "Child2"};
  for (int i = 0; i < 16; ++i) expected.push_back("MasterData1");
  for (const char* n : {"Footer1", "Child1", "Child3"}) expected.push_back(n);
  EXPECT_EQ(r.names(), expected);
  for (const Placed& p : r.bands()) {
    if (p.name == "Footer1") {
      // The stretched footer's height is checked to within 0.01.
      EXPECT_NEAR(p.height, 45.35, 0.01);
    }
    EXPECT_LE(p.top + p.height, kPrintable) << p.name;
  }
}

TEST(BandEngineQuestionnaire, LongNoteMovesTheLastBandsToASecondPage) {
  Questionnaire q;
  q.note.clear();
  // The note is rebuilt from 60 sentences, long enough to push the last bands past the first page.
  for (int i = 0; i < 60; ++i) q.note += "Дополнительное требование номер " + std::to_string(i) + ". ";
  ASSERT_TRUE(q.prepare()) << (q.rig->report.Errors().empty() ? "" : q.rig->report.Errors().front());
  Rig& r = *q.rig;
  EXPECT_EQ(r.store().Count(), 2);
  for (const Placed& p : r.bands()) {
    // Title and rows must stay on page 0. Child3, among the last bands, must move to page 1.
    if (p.name == "ReportTitle1" || p.name == "MasterData1") {
      EXPECT_EQ(p.page, 0) << p.name;
    }
    if (p.name == "Child3") {
      EXPECT_EQ(p.page, 1);
    }
  }
}


// A cross-tab: a horizontal master band over H whose objects lie under a
// vertical header (row titles) and a vertical master band over V (cells).
struct CrossTab {
  // Bands and objects are created through this rig, which the struct keeps alive for the whole
  // test.
  Rig r;
  // h feeds the horizontal rows band and v feeds the vertical columns band.
  Rows h, v;
  TfrxMasterData* rows;
  TfrxHeader* vheader;
  TfrxMasterData* columns;

  // Rows iterates H. Its Title memo (x 0 to 100) falls under the vertical header and its Cell memo
  // (x 100 to 180) falls under the vertical Columns band. So Cell is printed once per V record in
  // each row.
  CrossTab(int hRows, int vColumns) : h("H", hRows), v("V", vColumns) {
    r.report.DataSets.Add(&h);
    r.report.DataSets.Add(&v);
    rows = r.band<TfrxMasterData>("Rows", 40, 20);
    rows->SetDataSet(&h);
    r.memo(rows, "Title", 0, 0, 100, 20, "Row [<H.\"N\">]");
    r.memo(rows, "Cell", 100, 0, 80, 20, "[<H.\"N\">]-[<V.\"N\">]");
    vheader = vband<TfrxHeader>("VHeader", 0, 100);
    // The vertical header repeats on every page the columns spill onto.
    vheader->ReprintOnNewPage = true;
    columns = vband<TfrxMasterData>("Columns", 100, 80);
    columns->SetDataSet(&v);
  }

  template <class B>
  B* vband(const char* name, double left, double width) {
    // The band is created with zero top and height. As a vertical band, only its left and width
    // are set afterwards.
    auto* b = r.band<B>(name, 0, 0);
    b->Vertical = true;
    b->SetBounds(left, 0, width, 0);
    return b;
  }

  bool prepare() {
    bool ok = r.report.Prepare();
    // ADD_FAILURE reports the first engine error without aborting, and the caller still gets the
    // result.
    if (!ok && !r.report.Errors().empty()) ADD_FAILURE() << r.report.Errors().front();
    return ok;
  }

  // "text@left" of every memo of every copy of `band` on a page, in order.
  std::vector<std::vector<std::string>> cells(int pageIndex, const std::string& band = "Rows") {
    // One inner vector per copy of the band on the page, holding "text@left" of each memo in
    // object order.
    std::vector<std::vector<std::string>> out;
    TfrxReportPage* p = r.store().BuildPage(pageIndex);
    for (TfrxComponent* c : p->Objects()) {
      if (c->Name() != band) continue;
      out.emplace_back();
      for (TfrxComponent* o : c->Objects())
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(o))
          out.back().push_back(m->Text() + "@" + std::to_string(static_cast<int>(std::lround(o->Left()))));
    }
    return out;
  }
};

// Two H rows by three V columns. Cells step by the 80 px column width from 100, giving 100, 180
// and 260, after the row title at 0.
TEST(BandEngineVertical, ColumnsPrintSideBySideInEveryRow) {
  CrossTab x(2, 3);
  ASSERT_TRUE(x.prepare());
  ASSERT_EQ(x.r.store().Count(), 1);
  const std::vector<std::vector<std::string>> expected = {
      {"Row 1@0", "1-1@100", "1-2@180", "1-3@260"},
      {"Row 2@0", "2-1@100", "2-2@180", "2-3@260"},
  };
  EXPECT_EQ(x.cells(0), expected);
  std::vector<double> tops;
  for (const Placed& p : x.r.bands()) tops.push_back(p.top);
  // Each row is a single 20 px band, so the two rows sit at 0 and 20.
  EXPECT_EQ(tops, (std::vector<double>{0, 20}));
}

TEST(BandEngineVertical, ColumnsPastThePageWidthContinueOnTheNextPageWithTheirHeader) {
  // 100 + 7 × 80 = 660 px fit into the 718 px of an A4 page; the eighth does not.
  CrossTab x(2, 10);
  // A page header and footer, so the second page must carry them too. The footer prints the page
  // number.
  x.r.band<TfrxPageHeader>("PageHeader1", 0, 30);
  auto* footer = x.r.band<TfrxPageFooter>("PageFooter1", 500, 20);
  x.r.memo(footer, "PageNo", 0, 0, 100, 20, "[Page#]");
  ASSERT_TRUE(x.prepare());
  ASSERT_EQ(x.r.store().Count(), 2);
  for (int row = 1; row <= 2; ++row) {
    SCOPED_TRACE(row);
    std::vector<std::string> first{"Row " + std::to_string(row) + "@0"}, second = first;
    // Column c on the first page sits at 20 + 80·c, so column 1 is at 100 and column 7 at 580.
    for (int c = 1; c <= 7; ++c) first.push_back(std::to_string(row) + "-" + std::to_string(c) + "@" + std::to_string(20 + 80 * c));
    for (int c = 8; c <= 10; ++c)
      second.push_back(std::to_string(row) + "-" + std::to_string(c) + "@" + std::to_string(20 + 80 * (c - 7)));
    EXPECT_EQ(x.cells(0)[static_cast<size_t>(row - 1)], first);
    EXPECT_EQ(x.cells(1)[static_cast<size_t>(row - 1)], second);
  }
  // Each row sits at the same height on both pages; page header and footer
  // appear once per page (the footer of a page the columns spilled onto may
  // be drawn before the later rows).
  std::vector<std::string> names[2];
  std::vector<double> rowTops[2];
  for (const Placed& p : x.r.bands()) {
    // Names are gathered per page. Row tops are kept only for the Rows band.
    names[p.page].push_back(p.name);
    if (p.name == "Rows") rowTops[p.page].push_back(p.top);
  }
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    // Sorting before the comparison allows the footer to be drawn earlier than the later rows.
    std::sort(names[page].begin(), names[page].end());
    EXPECT_EQ(names[page], (std::vector<std::string>{"PageFooter1", "PageHeader1", "Rows", "Rows"}));
    // On both pages the two rows sit at 30 and 50, under the 30 px page header.
    EXPECT_EQ(rowTops[page], (std::vector<double>{30, 50}));
    EXPECT_EQ(x.cells(page, "PageFooter1"), (std::vector<std::vector<std::string>>{{std::to_string(page + 1) + "@0"}}));
  }
}

// With EndlessWidth, ten columns stay on one page, at 100 through 820, and the paper width grows
// to fit them.
TEST(BandEngineVertical, EndlessWidthPageWidensInsteadOfBreaking) {
  CrossTab x(1, 10);
  x.r.page->EndlessWidth = true;
  ASSERT_TRUE(x.prepare());
  ASSERT_EQ(x.r.store().Count(), 1);
  std::vector<std::string> expected{"Row 1@0"};
  for (int c = 1; c <= 10; ++c) expected.push_back("1-" + std::to_string(c) + "@" + std::to_string(20 + 80 * c));
  EXPECT_EQ(x.cells(0), (std::vector<std::vector<std::string>>{expected}));
  TfrxReportPage* p = x.r.store().BuildPage(0);
  // The expected width counts the header's 100 px plus ten 80 px columns, converted with fr01cm.
  EXPECT_NEAR(p->PaperWidth(), (100 + 10 * 80) / fr01cm + 20, 1e-6);
}

// With DestroyForms off, no template reload happens after the run. The engine itself must restore
// the Cell memo, and a second run must print the same cells.
TEST(BandEngineVertical, TemplateKeepsItsObjectsAndASecondRunMatchesTheFirst) {
  CrossTab x(2, 3);
  // Without the reload after the run, only the engine puts the objects back.
  x.r.report.EngineOptions.DestroyForms = false;
  // The pointer is taken before the run, so the checks below see the same template object.
  TfrxComponent* cell = x.rows->FindObject("Cell");
  ASSERT_TRUE(x.prepare());
  const auto firstRun = x.cells(0);
  EXPECT_EQ(cell->Parent(), x.rows);
  EXPECT_DOUBLE_EQ(cell->Left(), 100);
  // After the run, the cell no longer points back at a source band.
  EXPECT_EQ(dynamic_cast<TfrxReportComponent*>(cell)->SourceBand, nullptr);
  // The vertical columns band must hold no objects after the run.
  EXPECT_TRUE(x.columns->Objects().empty());
  ASSERT_TRUE(x.prepare());
  EXPECT_EQ(x.cells(0), firstRun);
}

TEST(BandEngineVertical, TotalsPerColumnPerRowAndOverall) {
  CrossTab x(2, 3);
  // A horizontal footer under the rows. Each memo's position decides whether its sum runs per
  // column or only per row set.
  auto* hfooter = x.r.band<TfrxFooter>("Totals", 80, 20);
  // Under the cells: per column over the rows (1·c + 2·c).
  x.r.memo(hfooter, "ColumnTotal", 100, 0, 80, 20, "[SUM(<H.\"N\"> * <V.\"N\">, Rows)]");
  // Outside the columns: over the rows only.
  x.r.memo(hfooter, "Overall", 500, 0, 80, 20, "[SUM(<H.\"N\">, Rows)]");
  // A vertical footer after the cells: per row over the columns (h · 6).
  auto* vfooter = x.vband<TfrxFooter>("VFooter", 200, 80);
  // RowTotal sits at x 200, under the vertical footer. Per row it sums h·v over the columns:
  // h·(1+2+3), so 6 for row 1 and 12 for row 2. It is printed at 340, right after the three cells.
  x.r.memo(x.rows, "RowTotal", 200, 0, 80, 20, "[SUM(<H.\"N\"> * <V.\"N\">, Columns)]");
  (void)vfooter;
  ASSERT_TRUE(x.prepare());
  // The last memo of each row is the row total, placed after the three column cells.
  const std::vector<std::vector<std::string>> rows = {
      {"Row 1@0", "1-1@100", "1-2@180", "1-3@260", "6@340"},
      {"Row 2@0", "2-1@100", "2-2@180", "2-3@260", "12@340"},
  };
  EXPECT_EQ(x.cells(0), rows);
  // Overall (x 500) sums H only: 1 + 2 = 3. ColumnTotal repeats per column with (1+2)·c, giving 3,
  // 6, 9 at the cells' positions. Overall comes first in the object order.
  EXPECT_EQ(x.cells(0, "Totals"), (std::vector<std::vector<std::string>>{{"3@500", "3@100", "6@180", "9@260"}}));
}

TEST(BandEngineRows, NotifyListHearsEveryPrintedRow) {
  Rig r;
  Rows ds("Rows", 4);
  r.report.DataSets.Add(&ds);
  auto* data = r.band<TfrxMasterData>("MasterData1", 40, 20);
  data->SetDataSet(&ds);
  data->Filter = "<Rows.\"N\"> <> 3";
  // The cast reaches NotifyList, which is checked for on TfrxEngine.
  auto* engine = dynamic_cast<TfrxEngine*>(&r.report.Engine());
  ASSERT_NE(engine, nullptr);
  std::vector<std::string> heard;
  // Each callback records the band name with the current record number when the band is announced.
  engine->NotifyList.push_back([&](TfrxBand* b) { heard.push_back(b->Name() + ":" + std::to_string(ds.RecNo)); });
  ASSERT_TRUE(r.report.Prepare());
  // Only printed rows are heard. Record 2, which the filter excludes, does not appear.
  EXPECT_EQ(heard, (std::vector<std::string>{"MasterData1:0", "MasterData1:1", "MasterData1:3"}));
}

// EndlessHeight pages, one row per page, each ending in a 15 px footer. Every page's paper height
// must fit its own content.
TEST(BandEnginePages, EndlessHeightPagesKeepTheirOwnHeight) {
  Rig r;
  r.page->EndlessHeight = true;
  r.band<TfrxReportTitle>("ReportTitle1", 0, 40);
  r.band<TfrxPageFooter>("PageFooter1", 500, 15);
  auto* data = r.band<TfrxMasterData>("MasterData1", 60, 20);
  data->SetRowCount(3);
  data->StartNewPage = true;
  r.memo(data, "Line", 0, 0, 100, 20, "[Line]");
  ASSERT_TRUE(r.report.Prepare());
  ASSERT_EQ(r.store().Count(), 3);
  struct Expect {
    double content;  // bands above the footer
    std::vector<std::string> names;
  };
  // Page 0 holds the 40 px title plus a 20 px row, so 60 above the footer. The later pages hold
  // only their 20 px row.
  const Expect pages[] = {{60, {"ReportTitle1", "MasterData1", "PageFooter1"}},
                          {20, {"MasterData1", "PageFooter1"}},
                          {20, {"MasterData1", "PageFooter1"}}};
  std::vector<std::string> names[3];
  for (const Placed& p : r.bands()) names[p.page].push_back(p.name);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TfrxReportPage* p = r.store().BuildPage(i);
    // Every page reports the same paper-size code, while the height below varies per page.
    EXPECT_EQ(p->PaperSize(), 256);
    // The height is the content plus the 15 px footer, converted with fr01cm, plus a fixed 20.
    EXPECT_NEAR(p->PaperHeight(), (pages[i].content + 15) / fr01cm + 20, 1e-6);
    EXPECT_NEAR(p->PaperWidth(), 210, 1e-6);
    EXPECT_EQ(names[i], pages[i].names);
    TfrxComponent* line = r.object(i, "MasterData1", 0, "Line");
    ASSERT_NE(line, nullptr);
    // Line counts one per row, so the row on page i shows i + 1.
    EXPECT_EQ(dynamic_cast<TfrxCustomMemoView*>(line)->Text(), std::to_string(i + 1));
  }
}

// An outer band carrying a subreport whose page has a three-row master band.
struct SubreportRig {
  Rig r;
  // The single-row band that carries the subreport.
  TfrxMasterData* outer;
  TfrxSubreport* sub;

  // onParent selects whether the subreport's rows become objects of Outer or bands of their own.
  // After follows to show where printing resumes.
  explicit SubreportRig(bool onParent) {
    outer = r.band<TfrxMasterData>("Outer", 40, 40);
    outer->SetRowCount(1);
    sub = r.subreport(outer, 3);
    // The subreport page's first object is used as its band. It gets a 15 px memo showing the line
    // number at x 5.
    r.memo(static_cast<TfrxBand*>(sub->Page()->Objects().front()), "InnerLine", 5, 0, 60, 15, "[Line]");
    sub->PrintOnParent = onParent;
    r.band<TfrxMasterData>("After", 120, 10)->SetRowCount(1);
  }
};

TEST(BandEngineSubreports, PrintedOnTheParentBecomeObjectsOfTheBand) {
  SubreportRig s(true);
  // Stretched lets Outer grow to hold the subreport rows that are merged into it.
  s.outer->Stretched = true;
  ASSERT_TRUE(s.r.report.Prepare());
  ASSERT_EQ(s.r.store().Count(), 1);
  EXPECT_EQ(s.r.names(), (std::vector<std::string>{"Outer", "After"}));
  // Rows of the subreport at the subreport's place inside the band, which
  // stretches to hold them (10 + 3 × 15).
  std::vector<std::string> got;
  TfrxReportPage* p = s.r.store().BuildPage(0);
  for (TfrxComponent* c : p->Objects())
    if (c->Name() == "Outer")
      for (TfrxComponent* o : c->Objects())
        if (auto* m = dynamic_cast<TfrxCustomMemoView*>(o))
          got.push_back(m->Text() + "@" + std::to_string(std::lround(o->Left())) + "," + std::to_string(std::lround(o->Top())));
  // Memos land at x 55 (the subreport's 50 plus the memo's 5), 15 px apart from top 10.
  EXPECT_EQ(got, (std::vector<std::string>{"1@55,10", "2@55,25", "3@55,40"}));
  const std::vector<Placed> placed = s.r.bands();
  // Outer grows from 40 to 55, and After starts right below it.
  EXPECT_DOUBLE_EQ(placed[0].height, 55);
  EXPECT_DOUBLE_EQ(placed[1].top, 55);
}

TEST(BandEngineSubreports, RunOnTheirOwnBandsBelowTheParent) {
  SubreportRig s(false);
  ASSERT_TRUE(s.r.report.Prepare());
  ASSERT_EQ(s.r.store().Count(), 1);
  struct At {
    std::string name;
    double left, top;
  };
  std::vector<At> got;
  TfrxReportPage* p = s.r.store().BuildPage(0);
  for (TfrxComponent* c : p->Objects())
    if (dynamic_cast<TfrxBand*>(c)) got.push_back({c->Name(), c->Left(), c->Top()});
  // The subreport's rows start at its own place on the band and the band
  // after continues below the lowest of them (10 + 3 × 15 > 40).
  const std::vector<At> expected = {
      {"Outer", 0, 0}, {"Inner", 50, 10}, {"Inner", 50, 25}, {"Inner", 50, 40}, {"After", 0, 55}};
  // Sizes are checked first, so the loop never reads past either vector.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, expected[i].name) << i;
    EXPECT_DOUBLE_EQ(got[i].left, expected[i].left) << i;
    EXPECT_DOUBLE_EQ(got[i].top, expected[i].top) << i;
  }
}

}  // namespace
}  // namespace fr
