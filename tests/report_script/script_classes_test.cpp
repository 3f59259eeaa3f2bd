// Scripts reading and writing the report model through the registered classes.
#include <gtest/gtest.h>

#include "report/report.h"
#include "report/script_classes.h"

namespace fr {
namespace {

// A page, a master band and a memo under a report, plus a user data set with one field "a" on the
// page. All four objects and the report are registered under the names scripts use, and a WriteLn
// method appends each value printed to out, which run returns.
class Fixture {
 public:
  Fixture() {
    page = new TfrxReportPage;
    band = new TfrxMasterData;
    memo = new TfrxMemoView;
    page->SetParent(&report);
    page->SetName("Page1");
    band->SetParent(page);
    band->SetName("MasterData1");
    memo->SetParent(band);
    memo->SetName("Memo1");
    script.Extended = true;
    script.AddRTTI();
    // The class registration is built on the script only after AddRTTI.
    classes = std::make_unique<TfrxScriptClasses>(script);
    // Prints the first argument in its string form plus a newline, so the expected outputs are
    // simply the printed lines, e.g. "x\n" for WriteLn('x').
    script.AddMethod("procedure WriteLn(v: Variant)", [this](void*, TfsClassVariable*, const std::string&,
                                                             TfsMethodHelper& c) {
      out += c.Param(0).toString() + "\n";
      return Variant::Null();
    });
    classes->AddObject("Report", &report);
    classes->AddObject("Page1", page);
    classes->AddObject("MasterData1", band);
    classes->AddObject("Memo1", memo);
    data = new TfrxUserDataSet;
    data->SetParent(page);
    data->SetName("Data1");
    data->Fields.Add("a");
    classes->AddObject("Data1", data);
  }

  // Wraps the statements in "begin … end." A compile failure returns "error line:column: message",
  // e.g. "error 1:24: Undeclared identifier: 'NoSuchThing'". A run that throws returns what was
  // printed so far, followed by "exception: " and the message.
  std::string run(const std::string& body) {
    script.Lines = "begin " + body + " end.";
    if (!script.Compile()) return "error " + fsPosText(script.ErrorPos) + ": " + script.ErrorMsg;
    try {
      script.Execute();
    } catch (const std::exception& e) {
      return out + "exception: " + e.what();
    }
    return out;
  }

  TfrxReport report;
  TfrxReportPage* page;
  TfrxMasterData* band;
  TfrxMemoView* memo;
  TfrxUserDataSet* data;
  TfsScript script;
  std::unique_ptr<TfrxScriptClasses> classes;
  std::string out;
};

TEST(ReportScriptClasses, ScriptsReadAndWriteTheModel) {
  // Each case has a script body, its exact printed output and an optional check on the C++ objects
  // afterwards; a null effect means only the output is checked. Frame types are bit sets:
  // [ftRight, ftBottom] must store 10 and ftLeft + ftTop must store 5, which fits ftBottom being 8
  // as the constants test expects.
  struct Case {
    const char* name;
    const char* body;
    const char* want;
    std::function<bool(Fixture&)> effect;
  } cases[] = {
      {"memo text", "Memo1.Text := 'x'; WriteLn(Memo1.Text);", "x\n",
       [](Fixture& f) { return f.memo->Text() == "x"; }},
      {"band visibility", "MasterData1.Visible := False; WriteLn(MasterData1.Visible);", "False\n",
       [](Fixture& f) { return !f.band->Visible(); }},
      {"frame sum of set members", "Memo1.Frame.Typ := ftLeft + ftTop; WriteLn(Memo1.Frame.Typ);", "5\n",
       [](Fixture& f) { return f.memo->Frame.Typ == 5; }},
      {"frame set literal", "Memo1.Frame.Typ := [ftRight, ftBottom];", "",
       [](Fixture& f) { return f.memo->Frame.Typ == 10; }},
      {"page margin", "Page1.LeftMargin := 25; WriteLn(Page1.LeftMargin);", "25\n",
       [](Fixture& f) { return f.page->LeftMargin == 25; }},
      {"enumeration property", "Memo1.HAlign := haCenter; WriteLn(Memo1.HAlign);", "2\n",
       [](Fixture& f) { return f.memo->HAlign == haCenter; }},
      {"font through the sub-object", "Memo1.Font.Size := 14; WriteLn(Memo1.Font.Size);", "14\n",
       [](Fixture& f) { return f.memo->Font().Size == 14; }},
      {"inherited name and parent", "WriteLn(Memo1.Name); WriteLn(Memo1.Parent.Name);", "Memo1\nMasterData1\n",
       nullptr},
      {"find object and set bounds", "Page1.FindObject('Memo1').SetBounds(1, 2, 30, 40); WriteLn(Memo1.Height);",
       "40\n", [](Fixture& f) { return f.memo->Left() == 1 && f.memo->Width() == 30; }},
      {"type cast of a variant", "WriteLn(TfrxMemoView(Page1.FindObject('Memo1')).Name);", "Memo1\n",
       nullptr},
      {"is", "WriteLn(Memo1 is TfrxView); WriteLn(MasterData1 is TfrxDataBand); WriteLn(Memo1 is TfrxBand);",
       "True\nTrue\nFalse\n", nullptr},
      {"event name property", "MasterData1.OnBeforePrint := 'X';", "",
       [](Fixture& f) { return f.band->OnBeforePrint == "X"; }},
      {"band font reaches children that follow it", "MasterData1.Font.Size := 20;", "",
       [](Fixture& f) { return f.memo->ParentFont() && f.memo->Font().Size == 20; }},
      {"data set reference by object", "MasterData1.DataSet := Data1; WriteLn(MasterData1.DataSet.Name);", "Data1\n",
       [](Fixture& f) { return f.band->DataSet() == f.data; }},
      {"data set reference cleared", "MasterData1.DataSet := Data1; MasterData1.DataSet := nil;", "",
       [](Fixture& f) { return f.band->DataSet() == nullptr; }},
      {"data set members", "Data1.First; WriteLn(Data1.FieldsCount); WriteLn(Data1.HasField('a'));", "1\nTrue\n",
       nullptr},
      {"wrong cast of a member call",
       "try WriteLn(TfrxMemoView(MasterData1).Text); except WriteLn(ExceptionMessage); end;",
       "Object is not TfrxCustomMemoView\n", nullptr},
  };
  // Every case gets a fresh fixture, so a write made by one case never shows up in another. Both
  // expectations carry the case name.
  for (const Case& c : cases) {
    Fixture f;
    EXPECT_EQ(f.run(c.body), c.want) << "case " << c.name;
    if (c.effect) {
      EXPECT_TRUE(c.effect(f)) << "case " << c.name;
    }
  }
}

// Each bad write must end the run with the exact script error or exception text.
TEST(ReportScriptClasses, BadValuesGiveScriptErrors) {
  struct Case {
    const char* name;
    const char* body;
    const char* want;
  } cases[] = {
      {"enumeration out of range", "Memo1.HAlign := 9;", "exception: Invalid value 9 for HAlign (TfrxHAlign)"},
      {"negative enumeration", "Memo1.HAlign := -1;", "exception: Invalid value -1 for HAlign (TfrxHAlign)"},
      {"set bit beyond the members", "Memo1.Frame.Typ := 16;",
       "exception: Invalid value 16 for Typ (TfrxFrameTypes)"},
      {"unknown member", "Memo1.NoSuchThing := 1;", "error 1:24: Undeclared identifier: 'NoSuchThing'"},
      {"component property given a font", "MasterData1.DataSet := TfrxDataSet(Memo1.Font);",
       "exception: Invalid value for DataSet"},
      {"component property given a memo", "MasterData1.DataSet := TfrxDataSet(Memo1);",
       "exception: \"Memo1\" is not a data set"},
      {"number forged into an object", "WriteLn(TfrxMemoView(12345).Text);", "exception: Not a report object"},
  };
  for (const Case& c : cases) {
    Fixture f;
    EXPECT_EQ(f.run(c.body), c.want) << "case " << c.name;
    // Each case leaves the memo's HAlign at haLeft, which a fresh fixture holds, so no rejected or
    // unrelated write changed it.
    EXPECT_EQ(f.memo->HAlign, haLeft) << "case " << c.name;
  }
}

// Each constant is printed through WriteLn and compared with its text form. Non-integer values
// must print exactly as written, e.g. fr1cm as 37.7953 and fr01in as 9.6.
TEST(ReportScriptClasses, EnumerationsSetsAndConstants) {
  struct Case {
    const char* expr;
    const char* want;
  } cases[] = {
      {"smMaxHeight", "2"},  {"smWhenOverlapped", "2"}, {"dmSimplex", "3"},  {"baClient", "6"},
      {"fsDouble", "5"},     {"haBlock", "3"},          {"vaCenter", "2"},   {"skDiagonal2", "6"},
      {"zmManyPages", "3"},  {"ppEven", "2"},           {"rbCurrent", "1"},  {"reCount", "2"},
      {"fftBoolean", "2"},   {"fkBoolean", "3"},        {"ftGlass", "2"},    {"ftBottom", "8"},
      {"rfDontDelete", "8"}, {"pbExportQuick", "4096"}, {"fsx15cpi", "256"}, {"csPlus", "3"},
      {"usMinus", "3"},      {"fr1cm", "37.7953"},      {"fr01in", "9.6"},   {"fr1CharY", "17"},
      {"clTransparent", "536870911"},                   {"crFormat", "152"},
  };
  // A fresh fixture per expression, so one failing constant does not affect the rest.
  for (const Case& c : cases) {
    Fixture f;
    EXPECT_EQ(f.run(std::string("WriteLn(") + c.expr + ");"), std::string(c.want) + "\n") << c.expr;
  }
}

// The script class must expose each non-collection property the memo's registry class publishes,
// and must not expose a C++ member the registry leaves out.
TEST(ReportScriptClasses, OnlyRegistryPropertiesAreVisible) {
  Fixture f;
  // Every published property of the memo's registry class is reachable...
  for (const PropInfo& p : TfrxMemoView::StaticClass().Props)
    if (p.Kind != PropKind::Collection) {
      EXPECT_NE(f.script.FindClass("TfrxMemoView")->Find(p.Name), nullptr) << p.Name;
    }
  // ...and a C++ member the registry does not publish is not.
  EXPECT_EQ(f.script.FindClass("TfrxMemoView")->Find("ShiftAmount"), nullptr);
  // The standard functions also stay callable next to the report classes: IIF(1 = 1, …) picks 'a'
  // and YearOf(EncodeDate(2024, 5, 6)) gives 2024.
  EXPECT_EQ(f.run("WriteLn(IIF(1 = 1, 'a', 'b')); WriteLn(YearOf(EncodeDate(2024, 5, 6)));"), "a\n2024\n");
}

}  // namespace
}  // namespace fr
