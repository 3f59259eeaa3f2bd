// Data sources, the report's list of them, the process-wide list and variables.
#include <gtest/gtest.h>

#include "report/report.h"
#include "report/resources.h"

namespace fr {
namespace {

TEST(DataSetWalk, CountedRangeYieldsExactlyItsRecords) {
  struct Case {
    int count;
    std::vector<int> seen;
    int lastRecNo;
  };
  // A reCount range walks RangeEndCount records numbered from 0; with a count of 0 the data set is
  // at Eof right after First and RecNo stays 0.
  const Case cases[] = {
      {20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 19},
      {1, {0}, 0},
      {0, {}, 0},
  };
  for (const Case& c : cases) {
    TfrxUserDataSet ds;
    ds.RangeEnd = reCount;
    ds.RangeEndCount = c.count;
    int nextEvents = 0;
    // OnNext counts the announced steps: 20 records give 19 events, 1 record gives none.
    ds.OnNext = [&](TfrxDataSet&) { ++nextEvents; };
    std::vector<int> seen;
    ds.First();
    while (!ds.Eof()) {
      seen.push_back(ds.RecNo);
      ds.Next();
    }
    EXPECT_EQ(seen, c.seen) << c.count;
    EXPECT_EQ(ds.RecNo, c.lastRecNo) << c.count;
    EXPECT_TRUE(ds.Eof());
    // The step past the end is not announced.
    EXPECT_EQ(nextEvents, std::max(0, c.count - 1)) << c.count;
  }
}

TEST(DataSetWalk, RecordCountOnlyForACountedRangeFromTheFirst) {
  struct Case {
    int begin, end, expected;
  };
  // Only rbFirst with reCount reports a count, 20 here; every other pairing reports 0 though
  // RangeEndCount is set.
  for (Case c : {Case{rbFirst, reCount, 20}, Case{rbCurrent, reCount, 0}, Case{rbFirst, reLast, 0},
                 Case{rbFirst, reCurrent, 0}}) {
    TfrxUserDataSet ds;
    ds.RangeBegin = c.begin;
    ds.RangeEnd = c.end;
    ds.RangeEndCount = 20;
    EXPECT_EQ(ds.RecordCount(), c.expected) << c.begin << "/" << c.end;
  }
}

TEST(DataSetWalk, OpenEndedRangeStopsWhenTheApplicationSays) {
  TfrxUserDataSet ds;
  // Without a counted range the walk ends when OnCheckEOF sets eof; it does so at RecNo 3, so
  // records 0 to 2 are visited.
  ds.OnCheckEOF = [](TfrxDataSet& d, bool& eof) { eof = d.RecNo >= 3; };
  int rows = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) ++rows;
  EXPECT_EQ(rows, 3);
  // Prior steps back from the Eof position at 3 to record 2.
  ds.Prior();
  EXPECT_EQ(ds.RecNo, 2);
}

TEST(UserDataSet, HandlersSupplyValuesInTurn) {
  TfrxUserDataSet ds;
  ds.Fields.Lines = {"Param", "Value", "Visible"};
  // With no handlers a field's value is null and its display text is empty.
  EXPECT_TRUE(ds.Value("Param").isNull());
  EXPECT_EQ(ds.DisplayText("Param"), "");
  ds.OnGetValue = [](const std::string& field, Variant& v) { v = Variant("first:" + field); };
  // OnNewGetValue receives the value OnGetValue produced, so Value chains both, giving first:Param
  // and then +second.
  ds.OnNewGetValue = [](TfrxDataSet&, const std::string&, Variant& v) { v = Variant(v.toString() + "+second"); };
  EXPECT_EQ(ds.Value("Param").toString(), "first:Param+second");
  // Display text asks each handler with a fresh value; the later one wins.
  EXPECT_EQ(ds.DisplayText("Param"), "+second");
  // A field whose handlers supply text is still reported as fftNumeric.
  EXPECT_EQ(ds.FieldType("Param"), fftNumeric);
  EXPECT_EQ(ds.FieldsCount(), 3);
  // HasField ignores letter case.
  EXPECT_TRUE(ds.HasField("visible"));
  EXPECT_FALSE(ds.HasField("Other"));
  TStrings list;
  ds.GetFieldList(list);
  EXPECT_EQ(list.Lines, ds.Fields.Lines);
}

TEST(DataSetNames, UserNameFollowsTheComponentNameUntilSetApart) {
  TfrxUserDataSet ds;
  ds.SetName("Source1");
  EXPECT_EQ(ds.UserName(), "Source1");
  ds.SetName("Source2");
  EXPECT_EQ(ds.UserName(), "Source2");
  // Once a user name is set apart, later SetName calls no longer change it.
  ds.SetUserName("Опции");
  ds.SetName("Source3");
  EXPECT_EQ(ds.UserName(), "Опции");
  // Empty and blank user names throw the prInvProp text and leave the old user name.
  for (const char* bad : {"", "   "}) {
    try {
      ds.SetUserName(bad);
      ADD_FAILURE() << "accepted \"" << bad << "\"";
    } catch (const EReportError& e) {
      EXPECT_EQ(std::string(e.what()), frxResources().Get("prInvProp"));
    }
  }
  EXPECT_EQ(ds.UserName(), "Опции");
}

TEST(DataSetList, ProcessWideListFindsByUserNameAndForgetsTheDestroyed) {
  TfrxReport report;
  auto* page = new TfrxReportPage;
  page->SetParent(&report);
  auto* band = new TfrxMasterData;
  band->SetParent(page);
  auto* memo = new TfrxMemoView;
  memo->SetParent(band);
  // Held by unique_ptr so that reset destroys it mid-test; naming it already makes it findable
  // through the process-wide list before it is added to the report.
  auto ds = std::make_unique<TfrxUserDataSet>();
  ds->SetName("ListSource");
  EXPECT_EQ(frxDataSetList().FindByUserName("listsource", &report), ds.get());
  report.DataSets.Add(ds.get());
  EXPECT_EQ(report.GetDataset("LISTSOURCE"), ds.get());
  // The band binds to the data set by name, the memo and page by pointer; all three must lose the
  // pointer when it is destroyed.
  band->SetDataSetName("ListSource");
  memo->SetDataSet(ds.get());
  page->SetDataSet(ds.get());
  EXPECT_EQ(band->DataSet(), ds.get());
  EXPECT_EQ(memo->DataSetName(), "ListSource");
  // Destroying the data set removes it from the process-wide list and from the report's list, and
  // clears every reference checked below.
  ds.reset();
  EXPECT_EQ(frxDataSetList().FindByUserName("ListSource", &report), nullptr);
  EXPECT_EQ(report.DataSets.Count(), 0);
  EXPECT_EQ(band->DataSet(), nullptr);
  EXPECT_EQ(memo->DataSet(), nullptr);
  EXPECT_EQ(page->DataSet(), nullptr);
  EXPECT_EQ(band->DataSetName(), "ListSource");  // the stored name stays
}

TEST(DataSetList, SourcesOfAnotherReportAreNotFound) {
  TfrxReport a, b;
  auto* page = new TfrxDataPage;
  page->SetParent(&a);
  auto* ds = new TfrxUserDataSet;
  ds->SetParent(page);
  ds->SetName("Inner");
  // A data set placed on report a's data page is found for a and not for b.
  EXPECT_EQ(frxDataSetList().FindByUserName("Inner", &a), ds);
  EXPECT_EQ(frxDataSetList().FindByUserName("Inner", &b), nullptr);
  // Without the process-wide list the report's lookup list is searched.
  b.EngineOptions.UseGlobalDataSetList = false;
  EXPECT_EQ(LookupDataSet(b, "Inner"), nullptr);
  TfrxUserDataSet outer;
  outer.SetName("Outer");
  b.EnabledDataSets.Add(&outer);
  EXPECT_EQ(LookupDataSet(b, "outer"), &outer);
}

TEST(DataSetItems, NameAndReferenceStayInStep) {
  TfrxReport r;
  TfrxUserDataSet ds;
  ds.SetName("ItemSource");
  TfrxDataSetItem* item = r.DataSets.Add();
  // Setting the item's name resolves it to the data set whose user name matches.
  item->SetDataSetName("ItemSource");
  EXPECT_EQ(item->DataSet(), &ds);
  // The item's name follows the data set's new user name.
  ds.SetUserName("Renamed");
  EXPECT_EQ(item->DataSetName(), "Renamed");
  TfrxDataSetItem* missing = r.DataSets.Add();
  // An unknown name keeps its text but resolves to no data set.
  missing->SetDataSetName("NoSuchSource");
  EXPECT_EQ(missing->DataSet(), nullptr);
  EXPECT_EQ(missing->DataSetName(), "NoSuchSource");
  // Initialize sets ds's ReportRef to the report that owns the list.
  r.DataSets.Initialize();
  EXPECT_EQ(ds.ReportRef, &r);
}

TEST(Variables, NamesIgnoreLetterCaseAndWritesReplace) {
  TfrxVariables v;
  EXPECT_TRUE(v.Get("Описание").isNull());
  // Writes that differ only in letter case replace the value and keep the first spelling of the
  // name; inherited names are numbered in the order of insertion.
  v.Set("Описание", Variant("'ВВ'"));
  v.Set("ОПИСАНИЕ", Variant("'ВВ-2'"));
  v.Set("Other", Variant(3));
  v.Set("other", Variant(4));
  ASSERT_EQ(v.Count(), 2);
  EXPECT_EQ(v.At(0)->Name, "Описание");
  EXPECT_EQ(v.Get("описание").toString(), "'ВВ-2'");
  EXPECT_EQ(v.Get("OTHER").toInt(), 4);
  EXPECT_EQ(v.IndexOf("missing"), -1);
  EXPECT_EQ(v.At(0)->InheritedName, "TfrxVariable1");
  EXPECT_EQ(v.At(1)->InheritedName, "TfrxVariable2");
  EXPECT_TRUE(v.At(0)->Value.isString());
  TfrxVariable fresh;
  EXPECT_TRUE(fresh.Value.isNull());
}

TEST(Variables, ArraysAndGlobals) {
  TfrxArray a;
  // The key 1 and the key "1" reach the same array entry.
  a.Set(Variant(1), Variant("one"));
  EXPECT_EQ(a.Get(Variant("1")).toString(), "one");
  frxGlobalVariables().Set("CopyName0", Variant("Копия"));
  EXPECT_EQ(frxGlobalVariables().Get("copyname0").toString(), "Копия");
  // The process-wide variables outlive this test, so they are cleared here.
  frxGlobalVariables().Clear();
}

}  // namespace
}  // namespace fr
