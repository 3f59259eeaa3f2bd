/*
 * Tests for the preview page store, which records printed pages as differences against template
 * copies and rebuilds them on demand. A test attaches a FakeEngine, calls PrepareStore, then
 * AppendPage and AppendBand in print order; BuildPage rebuilds a page, and Dump output of the
 * rebuilt objects is compared with Dump of the live objects taken at append time. Aliases from the
 * store's dictionary name each stored item after its template object, and a page needs AppendPage
 * before any AppendBand. Further tests cover the dictionary, page-number lists, tail cut and
 * paste, anchors, the outline, logical numbering, page editing and the export walk that hands
 * rebuilt objects to a filter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "report/page_numbers.h"

namespace fr::test {
namespace {

// Each case fills an empty dictionary with the listed aliases and asks for a new one. The expected
// values show that a free number below a taken one is not chosen: with only m2 taken, the answer
// is m3, not m1.
TEST(DictionaryTest, NewAliasTakesLowestNumberReachedByHalving) {
  struct Case {
    std::vector<std::string> existing;
    const char* prefix;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "m", "m1"},
      {{"m1"}, "m", "m2"},
      {{"m1", "m2", "m3"}, "m", "m4"},
      // Halving stops at the first taken number, counting up goes on from there.
      {{"m2"}, "m", "m3"},
      {{"m5000"}, "m", "m5001"},
      {{"m1"}, "b", "b1"},
  };
  for (const Case& c : cases) {
    TfrxDictionary d;
    // Each alias is registered with the source name "Page0." plus the alias and no object.
    for (const auto& a : c.existing) d.Add(a, "Page0." + a, nullptr);
    // The cases have no names, so the message gives the prefix and how many aliases were already
    // there.
    EXPECT_EQ(d.AddWithNewAlias(c.prefix, "Page0.X", nullptr), c.expected) << c.prefix << " after " << c.existing.size();
  }
}

// An unknown alias gives a null object and an empty source name, and Clear drops every entry, so
// an alias handed out before it no longer resolves.
TEST(DictionaryTest, LooksUpObjectAndSourceName) {
  TfrxDictionary d;
  TfrxMemoView memo;
  std::string alias = d.AddWithNewAlias("m", "Page0.Memo1", &memo);
  EXPECT_EQ(d.ObjectOf(alias), &memo);
  EXPECT_EQ(d.SourceNameOf(alias), "Page0.Memo1");
  EXPECT_EQ(d.ObjectOf("m99"), nullptr);
  EXPECT_EQ(d.SourceNameOf("m99"), "");
  d.Clear();
  EXPECT_EQ(d.ObjectOf(alias), nullptr);
}

// With 5 pages, blanks are trimmed, a reversed range such as 5-3 still yields 3 to 5, junk and
// empty items and "-1" are skipped, a range is clipped to 1..5, and 0 or 7 give nothing. AttrToInt
// returns 0 both for text and for a number too large for int.
TEST(PageNumbersTest, ParsesListsAndSkipsJunk) {
  struct Case {
    const char* list;
    std::set<int> expected;
  };
  const Case cases[] = {
      {"", {}},          {"2", {2}},          {"1,3-5", {1, 3, 4, 5}}, {" 5 - 3 ", {3, 4, 5}},
      {"x,2,,-1", {2}},  {"1-999999999", {1, 2, 3, 4, 5}}, {"0", {}},  {"7", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParsePageNumbers(c.list, 5), c.expected) << c.list;
  EXPECT_EQ(AttrToInt("12"), 12);
  EXPECT_EQ(AttrToInt("junk"), 0);
  EXPECT_EQ(AttrToInt("99999999999"), 0);
}

class StoreTest : public ::testing::Test {
 protected:
  SmallReport r;
  // Members are built in declaration order, so r and its report already exist when the store takes
  // r.report.
  TfrxPreviewPages store{r.report};
  FakeEngine engine;
  // FakeEngine defaults stand for a finished final pass with y 0 and total 0, unless a test sets
  // other values.
  void SetUp() override {
    store.SetEngine(&engine);
    store.PrepareStore();
  }
};

// The title and two rows give three top-level objects, with the second row at index 2. Only its
// texts changed while printing, yet Value must come back with the template's left of 300 and the
// printed text.
TEST_F(StoreTest, RebuiltPageHoldsWhatWasAppended) {
  store.AppendPage(*r.page);
  store.AppendBand(*r.title);
  // AppendRow puts the design top and texts back after appending, so the store must have captured
  // the values at the moment of AppendBand.
  r.AppendRow(store, 60, "Напряжение", "35 кВ");
  r.AppendRow(store, 80, "Ток", "1600 А");
  ASSERT_EQ(store.Count(), 1);
  TfrxReportPage* page = store.BuildPage(0);
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->Objects().size(), 3u);
  EXPECT_EQ(page->Objects()[0]->classInfo().Name, "TfrxReportTitle");
  auto* row2 = page->Objects()[2];
  EXPECT_EQ(row2->classInfo().Name, "TfrxMasterData");
  EXPECT_DOUBLE_EQ(row2->Top(), 80);
  ASSERT_EQ(row2->Objects().size(), 2u);
  auto* v = dynamic_cast<TfrxMemoView*>(row2->Objects()[1]);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Name(), "Value");
  EXPECT_EQ(v->Text(), "1600 А");
  EXPECT_DOUBLE_EQ(v->Left(), 300);
  EXPECT_EQ(dynamic_cast<TfrxMemoView*>(page->Objects()[0]->Objects()[0])->Text(), "Опросный лист");
  EXPECT_EQ(page->Name(), "Page1");
}

TEST_F(StoreTest, StoredDifferencesAreShort) {
  store.AppendPage(*r.page);
  r.AppendRow(store, 60, "P", "V");
  // Page items under previewpages are named page plus the zero-based index.
  EXPECT_EQ(store.Document().Root().FindItem("previewpages").Items(0).Name, "page0");
  TfrxXMLItem pageItem;
  store.PageElements(0, pageItem);
  // The only band on the page is the row, so it is the first item.
  TfrxXMLItem& band = pageItem.Items(0);
  EXPECT_EQ(band.Name, "b2");  // the title band took b1
  EXPECT_EQ(band.Text, " t=\"60\"");  // bands always carry their top, nothing else changed
  // Items(1) is Value because Param comes first among the band's children; only its text differs,
  // stored under the attribute u.
  EXPECT_EQ(band.Items(1).Text, " u=\"V\"");
  EXPECT_EQ(store.Dictionary().ObjectOf(band.Items(1).Name)->Name(), "Value");
  // BaseDescription is the full text of the template object, and the stored difference must be
  // shorter than it.
  EXPECT_LT(band.Items(1).Text.size(), store.BaseDescription(*store.Dictionary().ObjectOf(band.Items(1).Name)).size());
}

TEST_F(StoreTest, FirstPassOfTwoStoresGeometryOnly) {
  // With finalPass false this is the first of two passes.
  engine.finalPass = false;
  store.AppendPage(*r.page);
  r.AppendRow(store, 70, "P", "V");
  TfrxReportPage* page = store.BuildPage(0);
  // The row is the only band on the page, so it is at index 0.
  auto* band = page->Objects()[0];
  EXPECT_DOUBLE_EQ(band->Top(), 70);
  // The text is the template's: only geometry is kept in that pass.
  EXPECT_EQ(dynamic_cast<TfrxMemoView*>(band->Objects()[1])->Text(), "[Value]");
}

// Whatever the engine changed on an object comes back when the page is rebuilt.
TEST_F(StoreTest, ChangedPropertiesSurviveRebuilding) {
  // Each case builds its own report and store, so a change never leaks into the next case.
  struct Case {
    const char* what;
    std::function<void(SmallReport&)> change;
  };
  const Case cases[] = {
      {"left and width", [](SmallReport& s) { s.value->SetBounds(310.5, 0, 400.25, 20); }},
      {"height", [](SmallReport& s) { s.value->SetHeight(45.35); }},
      {"font of its own", [](SmallReport& s) {
         TFont f = s.value->Font();
         f.Name = "Liberation Serif";
         f.Style = 1;
         s.value->SetFont(f);
         s.value->SetParentFont(false);
       }},
      {"frame and fill", [](SmallReport& s) {
         s.value->Frame.Typ = 15;
         s.value->SetColor(0x00FF00);
       }},
      {"alignment and wrapping", [](SmallReport& s) {
         s.value->HAlign = haCenter;
         s.value->VAlign = vaBottom;
         s.value->WordWrap = false;
       }},
      {"multi-line text with specials", [](SmallReport& s) { s.value->SetText("a<b>&\"c\"\r\nвторая строка"); }},
      {"empty text", [](SmallReport& s) { s.value->SetText(""); }},
      {"tag and tag string", [](SmallReport& s) {
         s.value->Tag = 7;
         s.value->TagStr = "x";
       }},
      {"display format", [](SmallReport& s) {
         s.value->DisplayFormat().Kind = 1;
         s.value->DisplayFormat().FormatStr = "%2.2f";
       }},
      {"paragraph breaks", [](SmallReport& s) { s.value->LastParaBreak = true; }},
  };
  for (const Case& c : cases) {
    SmallReport s;
    TfrxPreviewPages st(s.report);
    st.AppendPage(*s.page);
    // The change comes after AppendPage, when the template copies already exist (CopyOf returns
    // them), so it can only come back through the stored difference.
    c.change(s);
    // The expected dump is taken from the live band before it is stored.
    std::string expected = Dump(*s.data);
    st.AppendBand(*s.data);
    TfrxReportPage* page = st.BuildPage(0);
    ASSERT_NE(page, nullptr) << c.what;
    ASSERT_EQ(page->Objects().size(), 1u) << c.what;
    EXPECT_EQ(Dump(*page->Objects()[0]), expected) << c.what;
  }
}

// Check boxes, shapes and lines have no difference operation of their own:
// whatever printing changed on them must still come back, also when it
// returns a property to its default and through the cache file.
TEST(StoredInFullTest, EveryChangedPropertySurvives) {
  // The design function sets the template before the store exists. The print function runs only on
  // page index 2 and design runs again right after, so pages 0, 1, 3 and 4 carry design values and
  // page 2 carries the printed ones.
  struct Case {
    const char* what;
    std::function<void(TfrxCheckBoxView&, TfrxShapeView&)> design, print;
  };
  const auto none = [](TfrxCheckBoxView&, TfrxShapeView&) {};
  const Case cases[] = {
      {"unchecked", none, [](TfrxCheckBoxView& b, TfrxShapeView&) { b.Checked = false; }},
      {"checked again (the default)", [](TfrxCheckBoxView& b, TfrxShapeView&) { b.Checked = false; },
       [](TfrxCheckBoxView& b, TfrxShapeView&) { b.Checked = true; }},
      {"check style and colour", none,
       [](TfrxCheckBoxView& b, TfrxShapeView&) {
         b.CheckStyle = csCheck;
         b.CheckColor = 0x0000FF;
       }},
      {"ellipse", none, [](TfrxCheckBoxView&, TfrxShapeView& sh) { sh.Shape = skEllipse; }},
      {"back to a rectangle", [](TfrxCheckBoxView&, TfrxShapeView& sh) { sh.Shape = skDiamond; },
       [](TfrxCheckBoxView&, TfrxShapeView& sh) { sh.Shape = skRectangle; }},
      {"frame, fill and position", none,
       [](TfrxCheckBoxView&, TfrxShapeView& sh) {
         sh.Frame.Typ = 15;
         sh.SetColor(0x00FF00);
         sh.SetLeft(77.5);
         sh.Curve = 3;
       }},
  };
  // Each case runs twice: once with pages kept in memory and once with older pages sent to the
  // cache file.
  for (bool swapped : {false, true})
    for (const Case& c : cases) {
      SmallReport s;
      // Both objects are added to the data band before the store is built, so they belong to its
      // template.
      auto* box = Place<TfrxCheckBoxView>(s.data, "CheckBox1", 600, 2, 16, 16);
      auto* shape = Place<TfrxShapeView>(s.data, "Shape1", 620, 2, 16, 16);
      c.design(*box, *shape);
      // Without room in memory every new page sends the pages before it to the file.
      s.report.EngineOptions.MaxMemSize = swapped ? 0 : 10;
      s.report.PreviewOptions.PagesInCache = 1;
      TfrxPreviewPages st(s.report);
      std::vector<std::string> want;
      for (int page = 0; page < 5; ++page) {
        st.AppendPage(*s.page);
        // In "checked again" and "back to a rectangle" the print step returns a property to its
        // default, which the stored page still has to carry.
        if (page == 2) c.print(*box, *shape);
        want.push_back(Dump(*s.data));
        st.AppendBand(*s.data);
        if (page == 2) c.design(*box, *shape);
      }
      // Page index 2 stays in memory only when nothing is swapped.
      EXPECT_EQ(st.Document().Root().FindItem("previewpages").Items(2).InMemory, !swapped) << c.what;
      for (int page = 0; page < 5; ++page) {
        TfrxReportPage* built = st.BuildPage(page);
        ASSERT_EQ(built->Objects().size(), 1u) << c.what;
        EXPECT_EQ(Dump(*built->Objects()[0]), want[static_cast<std::size_t>(page)]) << c.what << ", page " << page;
      }
    }
}

TEST_F(StoreTest, InvisibleAndPreviewHiddenObjectsAreNotStored) {
  // Without vsPreview, Param is left out of the stored page.
  r.param->Visibility = vsPrint | vsExport;
  store.AppendPage(*r.page);
  store.AppendBand(*r.data);
  // The title is hidden before it is appended, so no band for it is stored at all; the page ends
  // up with the row alone, holding Value only.
  r.title->SetVisible(false);
  store.AppendBand(*r.title);
  TfrxReportPage* page = store.BuildPage(0);
  ASSERT_EQ(page->Objects().size(), 1u);
  ASSERT_EQ(page->Objects()[0]->Objects().size(), 1u);
  EXPECT_EQ(page->Objects()[0]->Objects()[0]->Name(), "Value");
}

TEST_F(StoreTest, ObjectHiddenInDesignButShownWhilePrinting) {
  // Param is hidden when the template copy is taken at AppendPage and shown again before the band
  // is stored; the rebuilt band must match the visible one.
  r.param->SetVisible(false);
  store.AppendPage(*r.page);
  r.param->SetVisible(true);
  std::string expected = Dump(*r.data);
  store.AppendBand(*r.data);
  EXPECT_EQ(Dump(*store.BuildPage(0)->Objects()[0]), expected);
}

// No picture cache stands behind the store, so pictures must travel with
// the stored object or come from the template copy.
TEST(StorePictureTest, PicturesSurviveRebuilding) {
  struct Case {
    const char* what;
    std::string design, printed;
  };
  // The strings are built with explicit lengths so the bytes after an embedded zero are kept.
  const Case cases[] = {
      {"picture set while printing", "", std::string("\x89PNG\0\x01", 6)},
      {"design picture kept", std::string("GIF89a\0", 7), std::string("GIF89a\0", 7)},
      {"picture replaced", "old", "new bytes"},
  };
  for (const Case& c : cases) {
    SmallReport s;
    auto* pic = Place<TfrxPictureView>(s.data, "Picture1", 1, 1, 10, 10);
    pic->Picture = c.design;
    TfrxPreviewPages st(s.report);
    st.AppendPage(*s.page);
    pic->Picture = c.printed;
    st.AppendBand(*s.data);
    // The picture is the band's third child, after Param and Value.
    auto* rebuilt = dynamic_cast<TfrxPictureView*>(st.BuildPage(0)->Objects()[0]->Objects()[2]);
    ASSERT_NE(rebuilt, nullptr) << c.what;
    EXPECT_EQ(rebuilt->Picture, c.printed) << c.what;
  }
}

// A memo with no template in the store is stored under its class name instead of an alias and
// rebuilt as a whole.
TEST_F(StoreTest, ObjectWithoutTemplateIsStoredWhole) {
  store.AppendPage(*r.page);
  TfrxMemoView loose;
  loose.SetName("Loose");
  loose.SetBounds(5, 6, 7, 8);
  loose.SetText("free");
  store.AppendBand(loose);
  TfrxXMLItem pageItem;
  store.PageElements(0, pageItem);
  EXPECT_EQ(pageItem.Items(0).Name, "TfrxMemoView");
  TfrxReportPage* page = store.BuildPage(0);
  ASSERT_EQ(page->Objects().size(), 1u);
  EXPECT_EQ(Dump(*page->Objects()[0]), Dump(loose));
}

TEST_F(StoreTest, CutTailAndPasteTailMoveObjectsByOneOffset) {
  store.AppendPage(*r.page);
  store.AppendBand(*r.title);
  for (int i = 0; i < 3; ++i) r.AppendRow(store, 60 + 20 * i, "p", std::to_string(i));
  // The title and three rows at tops 60, 80 and 100 make four objects.
  EXPECT_EQ(store.CurrentObjectCount(), 4);
  // CutTail(2) takes the last two rows and returns how many it took.
  EXPECT_EQ(store.CutTail(2), 2);
  EXPECT_EQ(store.CurrentObjectCount(), 2);
  EXPECT_DOUBLE_EQ(store.LowestBandBottom(0), 80);  // the first row: 60 + 20
  // The cut rows at 80 and 100 come back at 300 and 320: one offset of 220 down and 10 across
  // moves them both and keeps their spacing.
  store.PasteTail(10, 300);
  // After pasting, the cutted item is no longer in the document.
  EXPECT_EQ(store.Document().Root().Find("cutted"), -1);
  TfrxReportPage* page = store.BuildPage(0);
  ASSERT_EQ(page->Objects().size(), 4u);
  struct Want {
    double left, top;
  };
  const Want want[] = {{0, 0}, {0, 60}, {10, 300}, {10, 320}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(page->Objects()[i]->Left(), want[i].left) << i;
    EXPECT_DOUBLE_EQ(page->Objects()[i]->Top(), want[i].top) << i;
  }
  // The last pasted row ends at 320 + 20 = 340 in the column at left 10.
  EXPECT_DOUBLE_EQ(store.LowestBandBottom(10), 340);
}

TEST_F(StoreTest, LowestBandBottomRules) {
  store.AppendPage(*r.page);
  // An empty page gives 0, and SetFallbackBottom supplies the value while no band counts.
  EXPECT_DOUBLE_EQ(store.LowestBandBottom(0), 0);
  store.SetFallbackBottom(33);
  EXPECT_DOUBLE_EQ(store.LowestBandBottom(0), 33);
  store.AppendBand(*r.footer);  // footers never count
  EXPECT_DOUBLE_EQ(store.LowestBandBottom(0), 33);
  store.AppendBand(*r.title);
  EXPECT_DOUBLE_EQ(store.LowestBandBottom(0), 40);
  // The band's left stays 200 for the row below, since AppendRow only puts back its top and texts;
  // that row at top 100 ends at 120 in the column at left 200.
  r.data->SetLeft(200);
  r.AppendRow(store, 100, "a", "b");
  EXPECT_DOUBLE_EQ(store.LowestBandBottom(200), 120);
  // A title counts for every column, a band elsewhere does not.
  EXPECT_DOUBLE_EQ(store.LowestBandBottom(50), 40);
}

// HasBand is true for the appended title, false for bands not yet on the page, and once a page
// footer is appended it is true for any other page footer object.
TEST_F(StoreTest, HasBand) {
  store.AppendPage(*r.page);
  store.AppendBand(*r.title);
  EXPECT_TRUE(store.HasBand(*r.title));
  EXPECT_FALSE(store.HasBand(*r.data));
  EXPECT_FALSE(store.HasBand(*r.footer));
  TfrxPageFooter other;
  store.AppendBand(*r.footer);
  EXPECT_TRUE(store.HasBand(other));  // any page footer is the page footer
}

TEST_F(StoreTest, AnchorsFindTheirPage) {
  store.AppendPage(*r.page);
  // The anchor takes the engine's current y as its top.
  engine.y = 10.5;
  store.AddAnchor("Итог");
  store.AppendPage(*r.page);
  engine.y = 20;
  store.AddAnchor("Second");
  store.AddAnchor("итог");
  struct Case {
    const char* text;
    int page;
  };
  // The lookup ignores case, and with "Итог" on the first page and "итог" on the second it answers
  // 2, the later one; a missing or empty text gives 1.
  const Case cases[] = {{"ИТОГ", 2}, {"second", 2}, {"missing", 1}, {"", 1}};
  for (const Case& c : cases) EXPECT_EQ(store.GetAnchorPage(c.text), c.page) << c.text;
  // Three anchors were added, so the last index is 2.
  EXPECT_EQ(store.LastAnchorIndex(), 2);
  TfrxXMLItem& anchors = store.Document().Root().FindItem("anchors");
  EXPECT_EQ(anchors.Items(0).Prop("top"), "10");  // rounded half to even
  // After this call anchor 0 stays on stored page 0 while anchor 1 moves one page on, to 2, with
  // top 100.
  store.MoveAnchors(0, 100);
  EXPECT_EQ(anchors.Items(1).Prop("page"), "2");
  EXPECT_EQ(anchors.Items(1).Prop("top"), "100");
  EXPECT_EQ(anchors.Items(0).Prop("page"), "0");
}

TEST_F(StoreTest, OutlineTree) {
  store.AppendPage(*r.page);
  TfrxOutline& o = store.Outline();
  // Each added item becomes the current one, so "1.1" is stored as a child of "Глава 1".
  o.AddItem("Глава 1", store.CurrentPage(), 10);
  o.AddItem("1.1", store.CurrentPage(), 20);
  o.LevelUp();
  o.LevelUp();
  o.LevelUp();  // stays at the root
  o.AddItem("Глава 2", store.CurrentPage(), 30);
  o.AddItem("2.1", store.CurrentPage(), 40);
  o.LevelRoot();
  // Only the two chapters sit at the root.
  ASSERT_EQ(o.Count(), 2);
  EXPECT_EQ(o.ItemAt(1).Text, "Глава 2");
  // The shift is 30 - 5 = 25, so the child at 40 ends at 15, as checked after EnterItem.
  o.MoveItems(0, 5);  // "Глава 2" and its child go to the next page, 25 up
  EXPECT_EQ(o.ItemAt(1).Page, 1);
  EXPECT_EQ(o.ItemAt(1).Top, 5);
  EXPECT_EQ(o.ItemAt(0).Page, 0);
  o.EnterItem(1);
  EXPECT_EQ(o.ItemAt(0).Top, 15);
  EXPECT_EQ(o.ItemAt(0).Page, 1);
  // An index past the end gives an item with empty text.
  EXPECT_EQ(o.ItemAt(5).Text, "");
  EXPECT_EQ(o.TotalCount(), 4);
  // DeleteFrom(2) leaves two items in total and sets the current item back to the root.
  o.DeleteFrom(2);
  EXPECT_EQ(o.TotalCount(), 2);
  EXPECT_EQ(o.CurItem(), o.Root());
}

TEST_F(StoreTest, LogicalPageNumbers) {
  for (int i = 0; i < 3; ++i) store.AppendPage(*r.page);
  // The number is counted from the start of the run: three pages give 3.
  EXPECT_EQ(store.LogicalPageNumber(), 3);
  store.CloseLogicalRun();
  EXPECT_EQ(store.LogicalPageTotal(), 3);
  // A second logical run (ResetPageNumbers) starts over at 1.
  store.MarkPassStart();
  store.AppendPage(*r.page);
  store.AppendPage(*r.page);
  EXPECT_EQ(store.LogicalPageNumber(), 2);
  store.CloseLogicalRun();
  TfrxXMLItem& logical = store.Document().Root().FindItem("logicalpagenumbers");
  // There is one entry per page, and t holds the total of the run the page belongs to: 3 for the
  // first three pages and 2 for the last two.
  ASSERT_EQ(logical.Count(), 5);
  const char* wantT[] = {"3", "3", "3", "2", "2"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(logical.Items(i).Prop("t"), wantT[i]) << i;
}

// A report run after another one, in the final pass of two (no logical
// entries): numbers count from the report's own first page, which is the
// previous report's last page when the run continues on it.
TEST_F(StoreTest, NumbersCountFromTheFirstPageOfTheReport) {
  // With a new page the report starts at index 2, and the total is 4 pages minus 2 = 2. On the
  // previous page it starts at index 1, and the total is 3 minus 1 = 2. Both runs number their
  // pages 1 and 2.
  struct Case {
    const char* what;
    bool onPreviousPage;
    int wantFirst, wantNumbers[2], wantTotal;
  };
  const Case cases[] = {
      {"new page", false, 2, {1, 2}, 2},
      {"on the previous report's last page", true, 1, {1, 2}, 2},
  };
  for (const Case& c : cases) {
    SmallReport rr;
    rr.report.EngineOptions.DoublePass = true;
    TfrxPreviewPages st(rr.report);
    FakeEngine eng;  // final pass
    st.SetEngine(&eng);
    st.AppendPage(*rr.page);
    st.AppendPage(*rr.page);  // the earlier report
    st.MarkPassStart();
    if (c.onPreviousPage) st.SetCurrentPage(st.Count() - 1);
    else st.AppendPage(*rr.page);
    st.MarkFirstReportPage();
    EXPECT_EQ(st.FirstReportPage(), c.wantFirst) << c.what;
    EXPECT_EQ(st.LogicalPageNumber(), c.wantNumbers[0]) << c.what;
    st.AppendPage(*rr.page);
    EXPECT_EQ(st.LogicalPageNumber(), c.wantNumbers[1]) << c.what;
    // LogicalPageTotal here relies on the engine's TotalPages, set to the store's count.
    eng.total = st.Count();
    EXPECT_EQ(st.LogicalPageTotal(), c.wantTotal) << c.what;
    // A new run forgets it.
    st.MarkPassStart();
    // MarkPassStart resets the first report page to the current count.
    EXPECT_EQ(st.FirstReportPage(), st.Count()) << c.what;
  }
}

// The first two pages are marked not swappable, later ones swappable.
TEST_F(StoreTest, FromTheThirdPageOnPagesAreSwappable) {
  for (int i = 0; i < 4; ++i) store.AppendPage(*r.page);
  TfrxXMLItem& pages = store.Document().Root().FindItem("previewpages");
  const bool want[] = {false, false, true, true};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pages.Items(i).Swappable, want[i]) << i;
}

TEST_F(StoreTest, SecondPassWritesOverAndAppendsBeyond) {
  store.AppendPage(*r.page);
  store.AppendPage(*r.page);
  ASSERT_EQ(store.Count(), 2);
  // With the current page set before the first, AppendPage writes over page 0 instead of adding
  // one, as a second pass does.
  store.SetCurrentPage(-1);
  store.AppendPage(*r.page);
  EXPECT_EQ(store.Count(), 2);
  EXPECT_EQ(store.CurrentPage(), 0);
  store.AppendPage(*r.page);
  // Page 1 is written over and only the third call goes beyond the end, giving three pages.
  store.AppendPage(*r.page);
  EXPECT_EQ(store.Count(), 3);
  EXPECT_EQ(store.CurrentPage(), 2);
  store.SetCurrentPage(0);
  // ampAppend adds at the end even with page 0 current, and the mode goes back to ampReuse after
  // that one page.
  store.SetAddPageMode(ampAppend);
  store.AppendPage(*r.page);
  EXPECT_EQ(store.Count(), 4);
  EXPECT_EQ(store.AddPageMode(), ampReuse);
}

TEST_F(StoreTest, DiscardPassPagesKeepsWhatCameBefore) {
  store.AppendPage(*r.page);
  store.AppendBand(*r.title);
  store.Outline().AddItem("before", 0, 0);
  store.Outline().LevelRoot();
  // Everything appended after this mark belongs to the pass that gets discarded.
  store.MarkPassStart();
  r.AppendRow(store, 60, "a", "b");
  store.Outline().AddItem("after", 0, 60);
  store.AppendPage(*r.page);
  r.AppendRow(store, 0, "c", "d");
  ASSERT_EQ(store.Count(), 2);
  store.DiscardPassPages();
  EXPECT_EQ(store.Count(), 1);
  EXPECT_EQ(store.CurrentPage(), 0);
  // Only the title, appended before the mark, is left on page 0, and the outline keeps only
  // "before".
  EXPECT_EQ(store.CurrentObjectCount(), 1);
  EXPECT_EQ(store.Outline().TotalCount(), 1);
  EXPECT_EQ(store.UnsavedBytes(), 0);

  // With nothing before the pass everything but anchors and numbers goes.
  TfrxPreviewPages fresh(r.report);
  fresh.MarkPassStart();
  fresh.AppendPage(*r.page);
  fresh.AddAnchor("a");
  fresh.AppendBand(*r.title);
  fresh.DiscardPassPages();
  EXPECT_EQ(fresh.Count(), 0);
  EXPECT_EQ(fresh.CurrentPage(), -1);
  // GetAnchorPage gives 1 also for a missing text, so LastAnchorIndex 0, the value one anchor
  // gives, is what shows the anchor entry was kept.
  EXPECT_EQ(fresh.GetAnchorPage("a"), 1);
  EXPECT_EQ(fresh.LastAnchorIndex(), 0);
}

TEST_F(StoreTest, BuildPageCacheAndBounds) {
  // An empty store gives a null page and a size of 0 by 0.
  EXPECT_EQ(store.BuildPage(0), nullptr);
  EXPECT_EQ(store.PageSize(0), std::make_pair(0, 0));
  // The cache size is set after PrepareStore and still governs the builds below.
  r.report.PreviewOptions.PagesInCache = 2;
  for (int i = 0; i < 4; ++i) {
    store.AppendPage(*r.page);
    store.AppendBand(*r.title);
  }
  TfrxReportPage* first = store.BuildPage(0);
  EXPECT_EQ(store.BuildPage(0), first);  // served from the cache
  store.BuildPage(1);
  store.BuildPage(2);
  // Building pages 0, 1 and 2 with room for two leaves two pages cached.
  EXPECT_EQ(store.CachedPageCount(), 2);
  EXPECT_EQ(store.BuildPage(-1), nullptr);
  EXPECT_EQ(store.BuildPage(4), nullptr);
  // PageSize gives width first, then height.
  EXPECT_EQ(store.PageSize(3), std::make_pair(794, 1123));  // A4 at 96 dpi
}

TEST_F(StoreTest, UpdatePageDimensionsResizesRebuiltPages) {
  store.AppendPage(*r.page);
  // The result (500, 2000) shows the first size argument is the height and the second the width.
  store.UpdatePageDimensions(*r.page, 2000, 500);
  EXPECT_EQ(store.PageSize(0), std::make_pair(500, 2000));
  // The template itself keeps its design size.
  EXPECT_DOUBLE_EQ(r.page->PaperHeight(), 297);
}

TEST_F(StoreTest, PageEditing) {
  for (int i = 0; i < 2; ++i) {
    store.AppendPage(*r.page);
    r.AppendRow(store, 60, "p", std::to_string(i));
  }
  // The blank page goes in at index 1 and the second printed page moves to index 2.
  store.InsertBlankPage(1);
  ASSERT_EQ(store.Count(), 3);
  EXPECT_TRUE(store.BuildPage(1)->Objects().empty());
  EXPECT_EQ(store.BuildPage(2)->Objects().size(), 1u);

  // Replace page 2 with an edited copy of itself.
  TfrxReportPage edited;
  edited.SetName("Edited");
  auto* m = new TfrxMemoView;
  m->SetParent(&edited);
  m->SetName("Note");
  m->SetBounds(1, 2, 3, 4);
  m->SetText("edited");
  std::string want = Dump(edited);
  // ReplacePage stores the whole edited page, with its own name and objects, in place of page 2.
  store.ReplacePage(2, edited);
  EXPECT_EQ(Dump(*store.BuildPage(2)), want);

  store.RemovePage(1);
  EXPECT_EQ(store.Count(), 2);
  // An index past the end leaves the pages as they are.
  store.RemovePage(7);
  store.RemovePage(0);
  EXPECT_EQ(store.Count(), 1);
  store.RemovePage(0);  // the only page stays
  EXPECT_EQ(store.Count(), 1);
  EXPECT_EQ(Dump(*store.BuildPage(0)), want);
}

// FinishRun calls OnProgressEnd, drops the template copies and empties the page cache, while pages
// can still be built.
TEST_F(StoreTest, FinishRunForgetsTemplates) {
  store.AppendPage(*r.page);
  EXPECT_NE(store.CopyOf(*r.value), nullptr);
  bool ended = false;
  store.OnProgressEnd = [&] { ended = true; };
  store.FinishRun();
  EXPECT_TRUE(ended);
  EXPECT_EQ(store.CopyOf(*r.value), nullptr);
  EXPECT_EQ(store.CachedPageCount(), 0);
  // Pages stay buildable from the copies.
  EXPECT_NE(store.BuildPage(0), nullptr);
}

// ---------------------------------------------------------------- export walk

struct Recorder : TfrxCustomExportFilter {
  // Each filter call is recorded as text; a memo also records its text after an equals sign.
  std::vector<std::string> calls;
  bool startResult = true;
  std::string failOn;
  bool Start() override {
    calls.push_back("Start");
    return startResult;
  }
  void StartPage(TfrxReportPage&, int index) override { calls.push_back("StartPage " + std::to_string(index)); }
  void ExportObject(TfrxComponent& obj) override {
    // An object named failOn makes the filter throw EReportError.
    if (!failOn.empty() && obj.Name() == failOn) throw EReportError("cannot draw " + obj.Name());
    std::string s = obj.Name();
    if (auto* m = dynamic_cast<TfrxMemoView*>(&obj)) s += "=" + m->Text();
    calls.push_back(s);
  }
  void FinishPage(TfrxReportPage&, int index) override { calls.push_back("FinishPage " + std::to_string(index)); }
  void Finish() override { calls.push_back("Finish"); }
};

// Three pages, the first with the title, each with one row valued 1 to 3 and a page footer.
class ExportTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    for (int i = 0; i < 3; ++i) {
      store.AppendPage(*r.page);
      if (i == 0) store.AppendBand(*r.title);
      r.AppendRow(store, 60, "p", std::to_string(i + 1));
      store.AppendBand(*r.footer);
    }
  }
  // Joins the recorded calls with semicolons, so a whole walk compares as one string.
  std::string Walk(Recorder& f) {
    std::string all;
    for (const auto& c : f.calls) all += c + ";";
    return all;
  }
};

TEST_F(ExportTest, WalkOrderAndPageSelection) {
  struct Case {
    const char* what;
    std::function<void(Recorder&)> setup;
    const char* expected;
  };
  // A page walk opens with the _pagebackground object, then the bands and their objects in stored
  // order; the footer memo goes out with its stored text.
  const char* page2 = "StartPage 1;_pagebackground;MasterData1;Param=p;Value=2;PageFooter1;PageNo=[Page#];FinishPage 1;";
  const Case cases[] = {
      {"page list 2", [](Recorder& f) { f.PageNumbers = "2"; }, nullptr},
      {"current page", [](Recorder& f) { f.CurPage = true; }, nullptr},
      {"start refuses", [](Recorder& f) { f.startResult = false; }, "Start;"},
      {"data only",
       [](Recorder& f) {
         f.PageNumbers = "1";
         f.DataOnly = true;
       },
       "Start;StartPage 0;_pagebackground;MasterData1;Param=p;Value=1;FinishPage 0;Finish;"},
      {"headers and footers once",
       [](Recorder& f) {
         f.PageNumbers = "2-3";
         f.SuppressPageHeadersFooters = true;
       },
       "Start;StartPage 1;_pagebackground;MasterData1;Param=p;Value=2;FinishPage 1;"
       "StartPage 2;_pagebackground;MasterData1;Param=p;Value=3;PageFooter1;PageNo=[Page#];FinishPage 2;Finish;"},
  };
  for (const Case& c : cases) {
    Recorder f;
    c.setup(f);
    bool ok = store.ExportPages(f);
    // A case without its own expected text expects the walk of page 2 alone.
    std::string want = c.expected ? c.expected : std::string("Start;") + page2 + "Finish;";
    if (std::string(c.what) == "current page") {
      want = "Start;StartPage 0;_pagebackground;ReportTitle1;Memo1=Опросный лист;MasterData1;Param=p;Value=1;"
             "PageFooter1;PageNo=[Page#];FinishPage 0;Finish;";
    }
    EXPECT_EQ(Walk(f), want) << c.what;
    // Only the case where Start refuses makes ExportPages return false, and then no page and no
    // Finish follow.
    EXPECT_EQ(ok, std::string(c.what) != "start refuses") << c.what;
  }
}

TEST_F(ExportTest, AllPagesAndObjectsNotForExport) {
  SmallReport fresh;  // template objects are fixed at registration; use a new one
  // Without vsExport, Value is stored for preview but left out of the export walk.
  fresh.value->Visibility = vsPreview | vsPrint;
  TfrxPreviewPages st(fresh.report);
  st.AppendPage(*fresh.page);
  fresh.AppendRow(st, 60, "p", "v");
  Recorder f;
  int progress = 0;
  st.OnProgress = [&](int) { ++progress; };
  f.ShowProgress = true;
  EXPECT_TRUE(st.ExportPages(f));
  EXPECT_EQ(Walk(f), "Start;StartPage 0;_pagebackground;MasterData1;Param=p;FinishPage 0;Finish;");
  // One page with progress shown gives one progress call.
  EXPECT_EQ(progress, 1);
}

TEST_F(ExportTest, FilterErrorEndsWalkWithReportError) {
  Recorder f;
  f.failOn = "Value";
  // A filter exception ends the walk at the failing object, ExportPages returns false and the
  // message lands in the report's errors.
  EXPECT_FALSE(store.ExportPages(f));
  EXPECT_EQ(f.calls.back(), "Param=p");
  ASSERT_FALSE(r.report.Errors().empty());
  EXPECT_NE(r.report.Errors().front().find("cannot draw Value"), std::string::npos);
}

TEST_F(ExportTest, StopRequestEndsWalkQuietly) {
  struct Stopper : Recorder {
    void ExportObject(TfrxComponent& obj) override {
      Recorder::ExportObject(obj);
      // Setting Terminated through the filter's Report stops the walk after Param, with no error
      // recorded.
      if (obj.Name() == "Param") Report->Terminated = true;
    }
  } f;
  EXPECT_FALSE(store.ExportPages(f));
  EXPECT_EQ(f.calls.back(), "Param=p");
  EXPECT_TRUE(r.report.Errors().empty());
}

TEST_F(ExportTest, DialogCancelled) {
  struct Cancel : Recorder {
    bool ShowModal() override { return false; }
  } f;
  // A dialog that returns false from ShowModal ends the export before Start is called.
  f.ShowDialog = true;
  EXPECT_FALSE(store.ExportPages(f));
  EXPECT_TRUE(f.calls.empty());
}

TEST_F(ExportTest, BackgroundCoversThePrintableArea) {
  struct Bg : Recorder {
    double l = -1, t = -1, w = -1, h = -1;
    // This override does not call Recorder's, so it records nothing but the background's bounds.
    void ExportObject(TfrxComponent& obj) override {
      if (obj.Name() == "_pagebackground") {
        l = obj.Left();
        t = obj.Top();
        w = obj.Width();
        h = obj.Height();
      }
    }
  } f;
  SmallReport s;
  s.page->LeftMargin = 10;
  s.page->RightMargin = 5;
  s.page->TopMargin = 20;
  s.page->BottomMargin = 0;
  TfrxPreviewPages st(s.report);
  st.AppendPage(*s.page);
  ASSERT_TRUE(st.ExportPages(f));
  // Left and top are the margins times 3.77953: 10 gives 37.7953 and 20 gives 75.5906. Width is
  // 794 less (10 + 5) times that factor, and height is 1123 less (20 + 0) times it.
  EXPECT_NEAR(f.l, 37.7953, 1e-9);
  EXPECT_NEAR(f.t, 75.5906, 1e-9);
  EXPECT_NEAR(f.w, 794 - 15 * 3.77953, 1e-9);
  EXPECT_NEAR(f.h, 1123 - 20 * 3.77953, 1e-9);
}

}  // namespace
}  // namespace fr::test
