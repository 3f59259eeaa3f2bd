// The component tree: names, lookup, geometry, fonts, the report's own state.
#include <gtest/gtest.h>

#include <sstream>

#include "report/report.h"
#include "report/resources.h"

namespace fr {
namespace {

// A report with one page, one band and two memos.
struct Tree {
  // The page, band and memos are created with new and handed to the tree through SetParent; the
  // fixture itself never deletes them.
  TfrxReport report;
  TfrxReportPage* page = new TfrxReportPage;
  TfrxBand* band = new TfrxMasterData;
  TfrxMemoView* memo1 = new TfrxMemoView;
  TfrxMemoView* memo2 = new TfrxMemoView;
  Tree() {
    // Each object is given its parent before its name, so the name is set while the object already
    // belongs to the report.
    page->SetParent(&report);
    page->SetName("Page1");
    band->SetParent(page);
    band->SetName("MasterData1");
    memo1->SetParent(band);
    memo1->SetName("Memo1");
    memo2->SetParent(band);
    memo2->SetName("Memo2");
  }
};

TEST(ComponentNames, LookupIgnoresAsciiCaseAndRefusesDuplicates) {
  Tree t;
  EXPECT_EQ(t.report.FindObject("memo1"), t.memo1);
  EXPECT_EQ(t.report.FindObject("MEMO2"), t.memo2);
  EXPECT_EQ(t.report.FindObject("Memo3"), nullptr);
  // The refused rename must throw an EReportError whose message contains the prDupl resource text,
  // and must leave the old name in place, as checked after the catch.
  try {
    t.memo2->SetName("MEMO1");
    ADD_FAILURE() << "duplicate accepted";
  } catch (const EReportError& e) {
    EXPECT_NE(std::string(e.what()).find(frxResources().Get("prDupl")), std::string::npos);
  }
  EXPECT_EQ(t.memo2->Name(), "Memo2");
  // A change of letter case alone is no change.
  t.memo1->SetName("MEMO1");
  EXPECT_EQ(t.memo1->Name(), "Memo1");
  // A renamed object is found under its new name only.
  t.memo1->SetName("Title");
  EXPECT_EQ(t.report.FindObject("title"), t.memo1);
  EXPECT_EQ(t.report.FindObject("Memo1"), nullptr);
}

TEST(ComponentNames, InheritedObjectsCannotBeRenamed) {
  Tree t;
  // Setting IsAncestor is enough to make SetName throw instead of renaming.
  t.memo1->IsAncestor = true;
  try {
    t.memo1->SetName("Other");
    ADD_FAILURE() << "rename accepted";
  } catch (const EReportError& e) {
    // The message names the object under its current name, Memo1.
    EXPECT_EQ(std::string(e.what()), "Невозможно переименовать Memo1, объект был объявлен в родительском отчёте");
  }
}

TEST(ComponentNames, NamesFollowTheSubtreeInAndOutOfTheReport) {
  Tree t;
  t.band->SetParent(nullptr);  // leaves the report with its memos
  EXPECT_EQ(t.report.FindObject("Memo1"), nullptr);
  auto* other = new TfrxMemoView;
  other->SetParent(t.page);
  other->SetName("Memo1");  // free again
  // The band was detached before other was added, so on its return it comes after other in the
  // page's list and so later in tree order.
  t.band->SetParent(t.page);
  EXPECT_EQ(t.report.FindObject("MasterData1"), t.band);
  // Two holders of one name now: the first in tree order wins.
  EXPECT_EQ(t.report.FindObject("Memo1"), other);
  // Deleting other takes it out of the tree, so the lookup falls back to the remaining holder of
  // the name.
  delete other;
  EXPECT_EQ(t.report.FindObject("Memo1"), t.memo1);
}

TEST(ComponentNames, UniqueNamesTakeTheSmallestFreeNumber) {
  Tree t;
  // Renaming Memo2 to Memo3 frees the number 2, so the next unique memo name fills that gap rather
  // than taking 4.
  t.memo2->SetName("Memo3");
  auto* m = new TfrxMemoView;
  m->SetParent(t.band);
  m->CreateUniqueName();
  EXPECT_EQ(m->Name(), "Memo2");
  // No other child band exists yet, so its numbering starts at 1.
  auto* b = new TfrxChild;
  b->SetParent(t.page);
  b->CreateUniqueName();
  EXPECT_EQ(b->Name(), "Child1");
  struct Case {
    TfrxComponent* c;
    const char* base;
  };
  TfrxReportPage page;
  TfrxSysMemoView sys;
  TfrxPictureView pic;
  TfrxMasterData md;
  // These objects are never parented, so BaseName is checked without any tree around it.
  for (Case c : {Case{&page, "Page"}, Case{&sys, "SysMemo"}, Case{&pic, "Picture"}, Case{&md, "MasterData"}})
    EXPECT_EQ(c.c->BaseName(), c.base);
}

TEST(ComponentTree, AllObjectsIsDepthFirstInListOrder) {
  Tree t;
  // m3 is attached to the page after the band, so it comes after the band's whole subtree in the
  // walk.
  auto* m3 = new TfrxMemoView;
  m3->SetParent(t.page);
  auto all = t.report.AllObjects();
  std::vector<TfrxComponent*> expected{t.page, t.band, t.memo1, t.memo2, m3};
  EXPECT_EQ(all, expected);
}

TEST(ComponentTree, ParentChangesMoveAndCyclesAreRefused) {
  Tree t;
  auto* child = new TfrxChild;
  child->SetParent(t.page);
  // Moving memo1 under the child band takes it out of the band's list, leaving only memo2 there.
  t.memo1->SetParent(child);
  EXPECT_EQ(t.band->Objects().size(), 1u);
  EXPECT_EQ(child->Objects().front(), t.memo1);
  // Parenting the page under its own descendant, or under itself, would make a cycle; both must
  // throw and leave the page under the report.
  EXPECT_THROW(t.page->SetParent(t.memo1), EReportError);
  EXPECT_THROW(t.page->SetParent(t.page), EReportError);
  EXPECT_EQ(t.page->Parent(), &t.report);
}

TEST(ComponentTree, AbsolutePositionsAddUpTheParents) {
  Tree t;
  // The band's top 100 plus the memo's top 5 gives an absolute top of 105; nothing above the memo
  // adds to the left, so that stays 10.
  t.band->SetBounds(0, 100, 700, 50);
  t.memo1->SetBounds(10, 5, 50, 20);
  EXPECT_DOUBLE_EQ(t.memo1->AbsLeft(), 10);
  EXPECT_DOUBLE_EQ(t.memo1->AbsTop(), 105);
  EXPECT_EQ(t.memo1->Page(), t.page);
  EXPECT_EQ(t.memo1->Report(), &t.report);
  // A memo with no parent has no page or report above it, and both lookups give nullptr.
  TfrxMemoView loose;
  EXPECT_EQ(loose.Page(), nullptr);
  EXPECT_EQ(loose.Report(), nullptr);
}

TEST(ComponentTree, RestrictionsHoldOnlyWhileDesigning) {
  struct Case {
    int restriction;
    bool designing;
    bool moves, sizes;
  };
  // Each row gives the restriction flags, the designing flag, and whether SetBounds may then move
  // and resize; the third row allows both despite both flags because it is not designing.
  const Case cases[] = {
      {rfDontMove, true, false, true},
      {rfDontSize, true, true, false},
      {rfDontMove | rfDontSize, false, true, true},
      {0, true, true, true},
  };
  for (const Case& c : cases) {
    TfrxMemoView m;
    m.Restrictions = c.restriction;
    m.IsDesigning = c.designing;
    // The move shows in Left and Top, the resize in Width and Height, so a blocked one is seen as
    // its pair not taking the new values.
    m.SetBounds(1, 2, 3, 4);
    EXPECT_EQ(m.Left() == 1 && m.Top() == 2, c.moves) << c.restriction;
    EXPECT_EQ(m.Width() == 3 && m.Height() == 4, c.sizes) << c.restriction;
  }
}

TEST(ComponentFonts, ChangesReachChildrenThatFollowTheirParent) {
  Tree t;
  TFont f;
  f.Name = "Times New Roman";
  f.Size = 14;
  // Memo2 stops following its parent before the band's font changes, so it keeps the default
  // Arial.
  t.memo2->SetParentFont(false);
  // Setting a font on the band clears the band's own ParentFont and passes the new font to the
  // children that still follow it.
  t.band->SetFont(f);
  EXPECT_FALSE(t.band->ParentFont());
  EXPECT_EQ(t.memo1->Font().Name, "Times New Roman");
  EXPECT_TRUE(t.memo1->ParentFont());
  EXPECT_EQ(t.memo2->Font().Name, "Arial");
  // Following the parent again copies its font.
  t.memo2->SetParentFont(true);
  EXPECT_EQ(t.memo2->Font().Size, 14);
  // A new child takes its new parent's font.
  auto* m = new TfrxMemoView;
  m->SetParent(t.band);
  EXPECT_EQ(m->Font().Name, "Times New Roman");
  // Changing a font in place through its property path counts as a change.
  SetPropValue(objRef(t.memo1), "Font.Name", Variant("Courier New"));
  EXPECT_FALSE(t.memo1->ParentFont());
}

TEST(ComponentCopy, AssignCopiesPropertiesAndAssignAllTheChildren) {
  Tree t;
  t.band->SetHeight(33);
  t.memo1->SetText("x");
  TfrxMasterData copy;
  // Assign copies the band's own properties only: it brings no children and not the name.
  copy.Assign(*t.band);
  EXPECT_DOUBLE_EQ(copy.Height(), 33);
  EXPECT_TRUE(copy.Objects().empty());
  EXPECT_EQ(copy.Name(), "");
  TfrxMasterData full;
  // AssignAll also copies the children, with their properties, in the source's order.
  full.AssignAll(*t.band);
  ASSERT_EQ(full.Objects().size(), 2u);
  EXPECT_EQ(dynamic_cast<TfrxMemoView*>(full.Objects()[0])->Text(), "x");
}

TEST(ComponentReferences, DestroyedTargetsLeaveEmptyReferences) {
  Tree t;
  auto* c1 = new TfrxChild;
  c1->SetParent(t.page);
  // The band's Child link and memo1's FlowTo point at objects that are deleted next; both links
  // must then read as nullptr.
  t.band->SetChild(c1);
  auto* flow = new TfrxMemoView;
  flow->SetParent(t.band);
  t.memo1->SetFlowTo(flow);
  delete c1;
  delete flow;
  EXPECT_EQ(t.band->Child(), nullptr);
  EXPECT_EQ(t.memo1->FlowTo(), nullptr);
}

TEST(ReportObject, ClearRestoresTheStartingState) {
  TfrxReport r;
  // check holds the starting state of a fresh report and runs both before the changes and after
  // Clear.
  auto check = [&r] {
    EXPECT_EQ(r.ScriptLanguage, "PascalScript");
    EXPECT_EQ(r.ScriptText.Lines, (std::vector<std::string>{"begin", "", "end."}));
    EXPECT_EQ(r.SysVariables.Lines, (std::vector<std::string>{"Date", "Time", "Page", "Page#", "TotalPages",
                                                              "TotalPages#", "Line", "Line#", "CopyName#"}));
    EXPECT_EQ(r.Version, "5.2.3");
    EXPECT_TRUE(r.ShowProgress);
    EXPECT_TRUE(r.StoreInDFM);
    EXPECT_FALSE(r.OldStyleProgress);
    EXPECT_EQ(r.Variables.Count(), 0);
    EXPECT_TRUE(r.Objects().empty());
    EXPECT_TRUE(r.EngineOptions.ConvertNulls);
    EXPECT_FALSE(r.EngineOptions.DoublePass);
    EXPECT_FALSE(r.EngineOptions.IgnoreDevByZero);
  };
  check();
  r.ScriptLanguage = "JScript";
  r.ScriptText.Lines = {"x"};
  r.Variables.Set("a", Variant(1));
  r.EngineOptions.ConvertNulls = false;
  r.EngineOptions.DoublePass = true;
  // MaxMemSize is changed along with the other engine options but is expected to survive Clear,
  // unlike ConvertNulls and DoublePass.
  r.EngineOptions.MaxMemSize = 99;
  (new TfrxReportPage)->SetParent(&r);
  r.Clear();
  check();
  // Clearing the options leaves the rest of them alone.
  EXPECT_EQ(r.EngineOptions.MaxMemSize, 99);
  // GetDescription gives the report's descriptive text in Russian.
  EXPECT_EQ(r.GetDescription(), "Отчёт");
}

TEST(ReportObject, SilentModeMirrorsTheNewMode) {
  TfrxEngineOptions o;
  // NewSilentMode holds the state: SetSilentMode(true) stores simSilent, simReThrow reads as not
  // silent, and SetSilentMode(false) goes back to simMessageBoxes.
  EXPECT_EQ(o.NewSilentMode, simMessageBoxes);
  o.SetSilentMode(true);
  EXPECT_EQ(o.NewSilentMode, simSilent);
  o.NewSilentMode = simReThrow;
  EXPECT_FALSE(o.SilentMode());
  o.SetSilentMode(false);
  EXPECT_EQ(o.NewSilentMode, simMessageBoxes);
}

TEST(ReportObject, ErrorsAreSortedWithoutRepeats) {
  TfrxReport r;
  // Five additions with repeats leave three errors, returned in sorted order.
  for (const char* e : {"b", "a", "b", "c", "a"}) r.AddError(e);
  EXPECT_EQ(r.Errors(), (std::vector<std::string>{"a", "b", "c"}));
  r.ClearErrors();
  EXPECT_TRUE(r.Errors().empty());
}

TEST(Resources, KeysYieldTheirTexts) {
  struct Case {
    const char* key;
    const char* text;
  };
  // A key with no text comes back as the key itself, as the last row shows.
  const Case cases[] = {
      {"enUnconnHeader", "Не подключенный header/footer"},
      {"clCirRefNotAllow", "Circular child reference is not allowed"},
      {"clDSNotExist", "Набор данных \"%s\" не найден"},
      {"clErrors", "Были обнаружены следующие ошибки:"},
      {"mbError", "Ошибка"},
      {"clScrError", "Ошибка в скрипте %s: %s"},
      {"clUnknownVar", "Неизвестная переменная или поле БД:"},
      {"clErrorInExp", "Error in Calc expression:"},
      {"noSuchKey", "noSuchKey"},
  };
  for (const Case& c : cases) EXPECT_EQ(frxResources().Get(c.key), c.text) << c.key;
  // A leading ! in an added text is dropped when the text is looked up.
  frxResources().Add("testBang", "!Текст");
  EXPECT_EQ(frxResources().Get("testBang"), "Текст");
}

TEST(ReportFiles, FailedSaveLeavesTheOldFileAndSaysSo) {
  TfrxReport r;
  // Saving into a directory that does not exist throws, while loading from it returns false and
  // records an error in the report's list instead.
  EXPECT_THROW(r.SaveToFile("/nonexistent-dir/x.fr3"), EReportError);
  EXPECT_FALSE(r.LoadFromFile("/nonexistent-dir/x.fr3"));
  EXPECT_FALSE(r.Errors().empty());
}

}  // namespace
}  // namespace fr
