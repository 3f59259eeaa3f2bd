// Aggregate calls found in footers and their accumulators: which calls are
// registered, how rows are added, read back, reset, kept and rolled back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/aggregates.h"
#include "report/report.h"

namespace fr {
namespace {

const Variant kNull = Variant::Null();

// A page with one master data band over a user data set "ds" (field "x") and
// a footer; further bands are added by the tests. The band links the engine
// would make while preparing are set by hand.
class AggregateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    report.EngineOptions.ConvertNulls = false;
    ds = new TfrxUserDataSet;
    ds->SetParent(&report);
    ds->SetName("ds");
    ds->Fields.Add("x");
    ds->OnGetValue = [this](const std::string& field, Variant& v) {
      if (field == "x") v = row;
    };
    report.DataSets.Add(ds);
    page = new TfrxReportPage;
    page->SetParent(&report);
    page->SetName("Page1");
    master = AddBand<TfrxMasterData>("MasterData1");
    master->SetDataSet(ds);
    page->SubBands.push_back(master);
    footer = AddBand<TfrxFooter>("Footer1");
    master->Footer = footer;
  }

  template <class T>
  T* AddBand(const std::string& name) {
    T* b = new T;
    b->SetParent(page);
    b->SetName(name);
    return b;
  }

  TfrxMemoView* AddMemo(TfrxBand* band, const std::string& text) {
    auto* m = new TfrxMemoView;
    m->SetParent(band);
    m->CreateUniqueName();
    m->SetText(text);
    return m;
  }

  // One row per value; a row's band visibility as given.
  void Feed(const std::vector<Variant>& values, const std::vector<bool>& visible = {}) {
    for (size_t i = 0; i < values.size(); ++i) {
      row = values[i];
      master->SetVisible(i < visible.size() ? visible[i] : true);
      list.AddValue(master);
    }
    master->SetVisible(true);
  }

  Variant Get(TfrxBand* shownOn, const std::string& name, const std::string& expr, int flags = 0,
              TfrxBand* band = nullptr, int column = 0) {
    return list.GetValue(shownOn, column, name, expr, band, flags);
  }

  TfrxReport report;
  TfrxUserDataSet* ds = nullptr;
  TfrxReportPage* page = nullptr;
  TfrxMasterData* master = nullptr;
  TfrxFooter* footer = nullptr;
  TfrxAggregateList list{report};
  Variant row = kNull;
};

const std::string kX = "<ds.\"x\">";

void ExpectVariant(const Variant& actual, const Variant& expected, const std::string& context) {
  if (expected.isNull()) {
    EXPECT_TRUE(actual.isNull()) << context << ": got " << actual.toString();
  } else {
    ASSERT_FALSE(actual.isNullOrEmpty()) << context;
    EXPECT_DOUBLE_EQ(actual.toDouble(), expected.toDouble()) << context;
  }
}

TEST_F(AggregateFixture, FunctionsOverRowsWithNullsAndHiddenRows) {
  struct Case {
    std::string call;  // inside the memo's brackets
    std::string name, expr;
    int flags;
    std::vector<Variant> rows;
    std::vector<bool> visible;
    Variant expected;
  };
  const std::vector<bool> all;
  const std::vector<Variant> withNull = {Variant(1), kNull, Variant(3)};
  const Case cases[] = {
      {"SUM(" + kX + ")", "SUM", kX, 0, withNull, all, Variant(4)},
      {"AVG(" + kX + ")", "AVG", kX, 0, withNull, all, Variant(2)},  // nulls are not averaged
      {"COUNT()", "COUNT", "", 0, withNull, all, Variant(3)},          // but every row counts
      {"MIN(" + kX + ")", "MIN", kX, 0, {Variant(5), kNull, Variant(-2), Variant(7)}, all, Variant(-2)},
      {"MAX(" + kX + ")", "MAX", kX, 0, {Variant(5), kNull, Variant(-2), Variant(7)}, all, Variant(7)},
      {"MIN(" + kX + ")", "MIN", kX, 0, {kNull, Variant(2.5)}, all, Variant(2.5)},
      {"SUM(" + kX + ")", "SUM", kX, 0, {}, all, Variant(0)},  // no rows: 0, not Null
      {"AVG(" + kX + ")", "AVG", kX, 0, {kNull, kNull}, all, Variant(0)},
      {"MAX(" + kX + ")", "MAX", kX, 0, {}, all, Variant(0)},
      {"COUNT()", "COUNT", "", 0, {}, all, Variant(0)},
      // True counts as 1, not as the -1 of an ordinal True.
      {"SUM(" + kX + ")", "SUM", kX, 0, {Variant(true), Variant(true), Variant(3)}, all, Variant(5)},
      // Hidden rows are skipped unless flag 1 is given.
      {"SUM(" + kX + ")", "SUM", kX, 0, {Variant(1), Variant(10), Variant(100)}, {true, false, true}, Variant(101)},
      {"SUM(" + kX + ", MasterData1, 1)", "SUM", kX, 1, {Variant(1), Variant(10), Variant(100)},
       {true, false, true}, Variant(111)},
      {"COUNT(MasterData1)", "COUNT", "", 0, {Variant(1), Variant(1), Variant(1)}, {false, true, false}, Variant(1)},
      {"COUNT(MasterData1, 1)", "COUNT", "", 1, {Variant(1), Variant(1), Variant(1)}, {false, true, false},
       Variant(3)},
      {"AVG(" + kX + ", MasterData1, 1)", "AVG", kX, 1, {Variant(1), Variant(2), kNull}, {true, false, false},
       Variant(1.5)},
  };
  for (const Case& c : cases) {
    list.Clear();
    footer->Clear();
    AddMemo(footer, "[" + c.call + "]");
    list.AddItems(*page);
    ASSERT_EQ(list.Count(), 1) << c.call;
    Feed(c.rows, c.visible);
    ExpectVariant(Get(footer, c.name, c.expr, c.flags), c.expected, c.call);
  }
}

TEST_F(AggregateFixture, RowValuesComeFromTheReportsExpressionEngine) {
  report.Variables.Set("Rate", Variant(10));
  AddMemo(footer, "[SUM(" + kX + " * <Rate>)]");
  list.AddItems(*page);
  Feed({Variant(1), Variant(2)});
  ExpectVariant(Get(footer, "SUM", kX + " * <Rate>"), Variant(30), "scaled");
  // The memo's name is what an error in the expression would be reported against.
  EXPECT_EQ(report.CurObject, list.Items(0).MemoName);
}

TEST_F(AggregateFixture, CallsFoundInMemoTexts) {
  struct Case {
    std::string text;
    std::vector<std::string> calls;  // CallText of each item, in order
  };
  report.Variables.Set("Total", Variant("SUM(" + kX + ") + 1"));
  report.Variables.Set("Loop1", Variant("<Loop2> + MIN(" + kX + ")"));
  report.Variables.Set("Loop2", Variant("<Loop1>"));
  report.Variables.Set("Note", Variant("SUM(" + kX + ") is a text\r\nnot an expression"));
  const Case cases[] = {
      {"Total: [SUM(" + kX + ")] rub.", {"SUM(" + kX + ")"}},
      {"[sum (" + kX + ")]", {"sum (" + kX + ")"}},
      {"[IIF(<a> > 0, Max(" + kX + ", MasterData1), 0)]", {"Max(" + kX + ", MasterData1)"}},
      {"[SUM(" + kX + ")] and [AVG(" + kX + ")]", {"SUM(" + kX + ")", "AVG(" + kX + ")"}},
      {"[COUNT(MasterData1, 1) + COUNT()]", {"COUNT(MasterData1, 1)", "COUNT()"}},
      // Quoted text, plain text and look-alike names are not calls.
      {"['SUM(" + kX + ")']", {}},
      {"[\"COUNT()\"]", {}},
      {"SUM(" + kX + ") outside brackets", {}},
      {"[SUMMARY(1) + MAXIMUM(2) + SUM]", {}},
      {"[2SUM(1)]", {}},
      // A call hidden in a report variable is found through the variable.
      {"[Total]", {"SUM(" + kX + ")"}},
      {"[<Total> * 2]", {"SUM(" + kX + ")"}},
      // Variables referring to each other are followed once, not forever.
      {"[Loop1]", {"MIN(" + kX + ")"}},
      {"[Note]", {}},
      // An unclosed call takes the rest of the expression.
      {"[SUM(" + kX + "]", {"SUM(" + kX}},
  };
  for (const Case& c : cases) {
    list.Clear();
    footer->Clear();
    AddMemo(footer, c.text);
    list.AddItems(*page);
    std::vector<std::string> found;
    for (int i = 0; i < list.Count(); ++i) found.push_back(list.Items(i).CallText);
    EXPECT_EQ(found, c.calls) << c.text;
  }
}

TEST_F(AggregateFixture, ArgumentsGiveExpressionBandAndFlags) {
  auto* detail = AddBand<TfrxDetailData>("DetailData1");
  auto* header = AddBand<TfrxHeader>("Header1");
  struct Case {
    std::string call;
    TfrxAggregateFunction kind;
    std::string expression;
    TfrxBand* band;
    bool countInvisible, dontReset;
  };
  const Case cases[] = {
      {"SUM(" + kX + ")", agSum, kX, master, false, false},
      {"AVG( " + kX + " , DetailData1, 3)", agAvg, kX, detail, true, true},
      {"MAX(Round(" + kX + ", 2), DetailData1)", agMax, "Round(" + kX + ", 2)", detail, false, false},
      {"MIN(<ds.\"a,b\">, DetailData1, 2)", agMin, "<ds.\"a,b\">", detail, false, true},
      {"COUNT(DetailData1, 1)", agCount, "", detail, true, false},
      {"COUNT(DetailData1, 0, 99)", agCount, "", detail, false, false},
      // Flags given as an expression are evaluated the way the call evaluates them.
      {"SUM(" + kX + ", DetailData1, 1 + 1)", agSum, kX, detail, false, true},
      // An unknown name, or a name that is not a band: the default band.
      {"SUM(" + kX + ", NoSuchBand)", agSum, kX, master, false, false},
      {"SUM(" + kX + ", ds)", agSum, kX, master, false, false},
      {"SUM(" + kX + ", Header1)", agSum, kX, header, false, false},
  };
  for (const Case& c : cases) {
    list.Clear();
    footer->Clear();
    TfrxMemoView* memo = AddMemo(footer, "[" + c.call + "]");
    list.AddItems(*page);
    ASSERT_EQ(list.Count(), 1) << c.call;
    const TfrxAggregateItem& it = list.Items(0);
    EXPECT_EQ(it.Kind, c.kind) << c.call;
    EXPECT_EQ(it.Expression, c.expression) << c.call;
    EXPECT_EQ(it.Band, c.band) << c.call;
    EXPECT_EQ(it.CountInvisible, c.countInvisible) << c.call;
    EXPECT_EQ(it.DontReset, c.dontReset) << c.call;
    EXPECT_EQ(it.ParentBand, footer) << c.call;
    EXPECT_EQ(it.MemoName, memo->Name()) << c.call;
    EXPECT_FALSE(it.IsPageFooter) << c.call;
    EXPECT_TRUE(it.Value.isNull()) << c.call;
  }
}

TEST_F(AggregateFixture, WhichBandsAreScannedAndTheirDefaultBand) {
  auto* detail = AddBand<TfrxDetailData>("DetailData1");
  detail->SetDataSet(ds);
  master->SubBands.push_back(detail);
  auto* detailFooter = AddBand<TfrxFooter>("Footer2");
  detail->Footer = detailFooter;
  auto* footerChild = AddBand<TfrxChild>("Child1");
  footer->SetChild(footerChild);
  auto* groupHeader = AddBand<TfrxGroupHeader>("GroupHeader1");
  auto* innerGroup = AddBand<TfrxGroupHeader>("GroupHeader2");
  groupHeader->SubBands = {groupHeader, innerGroup};
  master->Group = groupHeader;
  auto* groupFooter = AddBand<TfrxGroupFooter>("GroupFooter1");
  groupHeader->Footer = groupFooter;
  auto* innerFooter = AddBand<TfrxGroupFooter>("GroupFooter2");
  innerGroup->Footer = innerFooter;
  auto* pageFooter = AddBand<TfrxPageFooter>("PageFooter1");
  auto* pageFooterChild = AddBand<TfrxChild>("Child2");
  pageFooter->SetChild(pageFooterChild);
  auto* columnFooter = AddBand<TfrxColumnFooter>("ColumnFooter1");
  auto* summary = AddBand<TfrxReportSummary>("ReportSummary1");
  auto* pageHeader = AddBand<TfrxPageHeader>("PageHeader1");
  auto* title = AddBand<TfrxReportTitle>("ReportTitle1");

  struct Case {
    TfrxBand* memoBand;
    TfrxBand* defaultBand;  // none: the memo is not scanned
  };
  const Case cases[] = {
      {footer, master},          {footerChild, master},     {detailFooter, detail},
      {groupFooter, master},     {innerFooter, master},     {pageFooter, master},
      {pageFooterChild, master}, {columnFooter, master},    {summary, master},
      {master, nullptr},         {pageHeader, nullptr},     {title, nullptr},
  };
  for (const Case& c : cases) {
    list.Clear();
    TfrxMemoView* memo = AddMemo(c.memoBand, "[SUM(" + kX + ")]");
    list.AddItems(*page);
    if (!c.defaultBand) {
      EXPECT_EQ(list.Count(), 0) << c.memoBand->Name();
    } else {
      ASSERT_EQ(list.Count(), 1) << c.memoBand->Name();
      EXPECT_EQ(list.Items(0).Band, c.defaultBand) << c.memoBand->Name();
      EXPECT_EQ(list.Items(0).ParentBand, c.memoBand) << c.memoBand->Name();
      EXPECT_EQ(list.Items(0).IsPageFooter, c.memoBand == pageFooter) << c.memoBand->Name();
    }
    delete memo;
  }
}

TEST_F(AggregateFixture, MemosWithoutExpressionsOrOnPagesWithoutMastersAreSkipped) {
  TfrxMemoView* plain = AddMemo(footer, "[SUM(" + kX + ")]");
  plain->AllowExpressions = false;
  auto* percent = AddMemo(footer, "<%AVG(" + kX + ")%> [MIN(" + kX + ")]");
  percent->ExpressionDelimiters = "<%,%>";
  list.AddItems(*page);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0).CallText, "AVG(" + kX + ")");

  list.Clear();
  page->SubBands.clear();
  AddMemo(AddBand<TfrxReportSummary>("ReportSummary1"), "[SUM(" + kX + ")]");
  list.AddItems(*page);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(AggregateFixture, GetValueMatchesBandFunctionExpressionAndFlags) {
  AddMemo(footer, "[SUM(" + kX + ")] [SUM(" + kX + ", MasterData1, 2)]");
  auto* other = AddBand<TfrxDetailData>("DetailData1");
  list.AddItems(*page);
  Feed({Variant(2), Variant(5)});
  struct Case {
    TfrxBand* shownOn;
    std::string name, expr;
    int flags;
    TfrxBand* band;
    Variant expected;
  };
  const Case cases[] = {
      {footer, "SUM", kX, 0, nullptr, Variant(7)},
      {footer, "sum", "  <DS.\"X\"> ", 0, master, Variant(7)},  // case and blanks ignored
      {footer, "SUM", kX, 2, nullptr, Variant(7)},
      {footer, "SUM", kX, 1, nullptr, kNull},  // no item with these flags
      {footer, "SUM", kX, 0, other, kNull},
      {footer, "AVG", kX, 0, nullptr, kNull},
      {footer, "SUM", "<ds.\"y\">", 0, nullptr, kNull},
      {master, "SUM", kX, 0, nullptr, kNull},  // shown on another band
      {footer, "TOTAL", kX, 0, nullptr, kNull},
  };
  for (const Case& c : cases)
    ExpectVariant(Get(c.shownOn, c.name, c.expr, c.flags, c.band), c.expected, c.name + " " + c.expr);
}

// Groups: the footer is reset after each group, a running total (flag 2) is
// not; a footer hidden for a single-record group is reset all the same.
TEST_F(AggregateFixture, GroupResetsAndRunningTotals) {
  auto* group = AddBand<TfrxGroupHeader>("GroupHeader1");
  master->Group = group;
  auto* groupFooter = AddBand<TfrxGroupFooter>("GroupFooter1");
  group->Footer = groupFooter;
  AddMemo(groupFooter, "[SUM(" + kX + ")] [SUM(" + kX + ", MasterData1, 2)] [COUNT(MasterData1, 2)]");
  list.AddItems(*page);
  ASSERT_EQ(list.Count(), 3);

  struct Step {
    std::vector<Variant> rows;
    bool footerShown;
    double perGroup, running, runningCount;
  };
  const Step groups[] = {
      {{Variant(1), Variant(2)}, true, 3, 3, 2},
      {{Variant(10)}, false, 0, 0, 0},  // hidden footer: values not read, still reset
      {{Variant(100), Variant(200)}, true, 300, 313, 5},
  };
  for (const Step& g : groups) {
    Feed(g.rows);
    if (g.footerShown) {
      ExpectVariant(Get(groupFooter, "SUM", kX), Variant(g.perGroup), "per group");
      ExpectVariant(Get(groupFooter, "SUM", kX, 2), Variant(g.running), "running");
      ExpectVariant(Get(groupFooter, "COUNT", "", 2), Variant(g.runningCount), "running count");
    }
    list.Reset(groupFooter);
  }
  // Between passes even the running totals start again.
  list.ClearValues();
  ExpectVariant(Get(groupFooter, "SUM", kX, 2), Variant(0), "cleared");
  ExpectVariant(Get(groupFooter, "COUNT", "", 2), Variant(0), "cleared count");
}

TEST_F(AggregateFixture, SameCallInTwoFootersKeepsSeparateItems) {
  auto* group = AddBand<TfrxGroupHeader>("GroupHeader1");
  master->Group = group;
  auto* groupFooter = AddBand<TfrxGroupFooter>("GroupFooter1");
  group->Footer = groupFooter;
  AddMemo(groupFooter, "[SUM(" + kX + ")]");
  AddMemo(footer, "[SUM(" + kX + ")]");
  list.AddItems(*page);
  ASSERT_EQ(list.Count(), 2);
  Feed({Variant(1), Variant(2)});
  list.Reset(groupFooter);
  Feed({Variant(4)});
  ExpectVariant(Get(groupFooter, "SUM", kX), Variant(4), "group footer");
  ExpectVariant(Get(footer, "SUM", kX), Variant(7), "footer");
  list.Reset(footer);
  ExpectVariant(Get(groupFooter, "SUM", kX), Variant(4), "group footer after the footer's reset");
}

TEST_F(AggregateFixture, RollBackUndoesOnlyTheLastRow) {
  AddMemo(footer, "[SUM(" + kX + ")] [COUNT()] [MAX(" + kX + ")]");
  list.AddItems(*page);
  Feed({Variant(5), Variant(9)});
  list.RollBack(master);
  ExpectVariant(Get(footer, "SUM", kX), Variant(5), "sum");
  ExpectVariant(Get(footer, "COUNT", ""), Variant(1), "count");
  ExpectVariant(Get(footer, "MAX", kX), Variant(5), "max");
  Feed({Variant(9)});  // the row comes back on the new page
  ExpectVariant(Get(footer, "SUM", kX), Variant(14), "sum again");
  ExpectVariant(Get(footer, "MAX", kX), Variant(9), "max again");
}

// A kept block that moves to the next page: the old page's footer shows the
// rows before the block; the new page's footer counts the block's rows once,
// including the row that was rolled back and added again.
TEST_F(AggregateFixture, KeptRowsMoveToTheNextPagesFooter) {
  auto* pageFooter = AddBand<TfrxPageFooter>("PageFooter1");
  AddMemo(pageFooter, "[SUM(" + kX + ")] [COUNT()] [MIN(" + kX + ")]");
  AddMemo(footer, "[SUM(" + kX + ")]");
  list.AddItems(*page);
  ASSERT_EQ(list.Count(), 4);

  Feed({Variant(1), Variant(2)});
  list.StartKeep();
  Feed({Variant(-10), Variant(100)});
  // Page break inside the block: the last row is taken back first.
  list.RollBack(master);
  ExpectVariant(Get(pageFooter, "SUM", kX), Variant(3), "old page sum");
  ExpectVariant(Get(pageFooter, "COUNT", ""), Variant(2), "old page count");
  ExpectVariant(Get(pageFooter, "MIN", kX), Variant(1), "old page min");
  list.Reset(pageFooter);
  list.EndKeep();
  Feed({Variant(100)});
  ExpectVariant(Get(pageFooter, "SUM", kX), Variant(90), "new page sum");
  ExpectVariant(Get(pageFooter, "COUNT", ""), Variant(2), "new page count");
  ExpectVariant(Get(pageFooter, "MIN", kX), Variant(-10), "new page min");
  // The data footer never kept anything apart: every row once.
  ExpectVariant(Get(footer, "SUM", kX), Variant(93), "data footer");
}

TEST_F(AggregateFixture, EndKeepMergesByTheFunctionsRule) {
  auto* pageFooter = AddBand<TfrxPageFooter>("PageFooter1");
  AddMemo(pageFooter, "[SUM(" + kX + ")] [AVG(" + kX + ")] [MIN(" + kX + ")] [MAX(" + kX + ")] [COUNT()]");
  list.AddItems(*page);
  Feed({Variant(4), kNull});
  list.StartKeep();
  Feed({Variant(2), Variant(12)});
  list.EndKeep();
  const std::pair<std::string, double> expected[] = {
      {"SUM", 18}, {"AVG", 6}, {"MIN", 2}, {"MAX", 12}, {"COUNT", 4}};
  for (const auto& [name, value] : expected)
    ExpectVariant(Get(pageFooter, name, name == "COUNT" ? "" : kX), Variant(value), name);

  // Only kept rows: the merged value is the kept one.
  list.ClearValues();
  list.StartKeep();
  Feed({Variant(7)});
  list.EndKeep();
  ExpectVariant(Get(pageFooter, "MIN", kX), Variant(7), "kept only");
}

TEST_F(AggregateFixture, VerticalColumnsAccumulateApart) {
  AddMemo(footer, "[SUM(" + kX + ")] [COUNT()]");
  list.AddItems(*page);
  const std::pair<int, int> rows[] = {{1, 10}, {2, 20}, {1, 5}, {1500, 7}};  // column, value
  for (const auto& [column, value] : rows) {
    row = Variant(value);
    list.AddValue(master, column);
  }
  struct Case {
    int column;
    double sum, count;
  };
  const Case cases[] = {{1, 15, 2}, {2, 20, 1}, {3, 0, 0}, {1500, 7, 1}};
  for (const Case& c : cases) {
    ExpectVariant(Get(footer, "SUM", kX, 0, nullptr, c.column), Variant(c.sum), "column sum");
    ExpectVariant(Get(footer, "COUNT", "", 0, nullptr, c.column), Variant(c.count), "column count");
  }
  list.Reset(footer);
  ExpectVariant(Get(footer, "SUM", kX, 0, nullptr, 1), Variant(0), "after reset");
}


// Memos lent to vertical bands belong to the band the engine names as current
// while they are evaluated: the horizontal band they came from on a vertical
// data band, the vertical footer itself on one.
TEST_F(AggregateFixture, LentMemosCountForTheBandTheyAreEvaluatedFor) {
  auto* columns = AddBand<TfrxMasterData>("Columns");
  columns->Vertical = true;
  columns->SetRowCount(3);
  page->VSubBands.push_back(columns);
  auto* vfooter = AddBand<TfrxFooter>("VFooter");
  vfooter->Vertical = true;
  columns->Footer = vfooter;
  TfrxMemoView* perColumn = AddMemo(columns, "[SUM(" + kX + ")]");
  perColumn->SourceBand = footer;
  TfrxMemoView* acrossColumns = AddMemo(vfooter, "[SUM(" + kX + ")]");
  acrossColumns->SourceBand = master;
  TfrxMemoView* plain = AddMemo(footer, "[MAX(" + kX + ")]");
  list.AddItems(*page);

  struct Case {
    const TfrxMemoView* memo;
    TfrxBand* parent;
    TfrxBand* band;
  };
  const Case cases[] = {
      {perColumn, footer, master},         // scanned with the footer it came from
      {acrossColumns, vfooter, columns},   // scanned as the vertical band's footer
      {plain, footer, master},
  };
  ASSERT_EQ(list.Count(), 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memo->Name());
    int found = 0;
    for (int i = 0; i < list.Count(); ++i) {
      const TfrxAggregateItem& item = list.Items(i);
      if (item.MemoName != c.memo->Name()) continue;
      ++found;
      EXPECT_EQ(item.ParentBand, c.parent);
      EXPECT_EQ(item.Band, c.band);
    }
    EXPECT_EQ(found, 1);
  }

  // Two rows of the master, each across two columns, plus the rows as a whole.
  const std::pair<int, int> rows[] = {{1, 10}, {2, 20}, {0, 30}, {1, 1}, {2, 2}, {0, 3}};  // column, value
  for (const auto& [column, value] : rows) {
    row = Variant(value);
    list.AddValue(master, column);
  }
  ExpectVariant(Get(footer, "SUM", kX, 0, nullptr, 1), Variant(11), "column 1");
  ExpectVariant(Get(footer, "SUM", kX, 0, nullptr, 2), Variant(22), "column 2");
  // Outside a column the total over the rows counts, not column 0.
  ExpectVariant(Get(footer, "MAX", kX, 0, nullptr, 0), Variant(30), "outside the columns");
}

}  // namespace
}  // namespace fr
