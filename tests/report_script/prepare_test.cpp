// Preparing a report: checks, script compilation, error reporting, the
// template kept intact, value requests, events and the script's report objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "report/resources.h"
#include "report_fixture.h"
#include "script/interpreter.h"

namespace fr {
namespace {

using testing::FakeEngine;
using testing::ReportFixture;

// Counts script items whose names match ignoring case, to show that repeated preparing registers
// each name only once.
int itemsNamed(TfsScript& s, const std::string& name) {
  int n = 0;
  for (int i = 0; i < s.Count(); ++i)
    if (fsUpperName(s.Items(i).Name) == fsUpperName(name)) ++n;
  return n;
}

// Every listed data set is checked before the script is compiled, and each missing one is reported
// in list order. The script, which would not compile, is never reached and the engine body never
// runs.
TEST(Prepare, MissingDataSourcesStopBeforeTheScript) {
  ReportFixture f;
  f.report.DataSets.Add()->SetDataSetName("Gone1");
  f.report.DataSets.Add()->SetDataSetName("Gone2");
  f.report.ScriptText.SetJoined("this does not compile");
  bool ran = false;
  // RunBody is shared static state that stands in for the engine run, and its result becomes the
  // run's outcome.
  FakeEngine::RunBody() = [&](TfrxReport&) { return ran = true; };
  EXPECT_FALSE(f.report.Prepare());
  EXPECT_FALSE(ran);
  EXPECT_EQ(f.errors(), "Набор данных \"Gone1\" не найден\nНабор данных \"Gone2\" не найден\n");
}

TEST(Prepare, ScriptErrorCarriesLineAndColumn) {
  ReportFixture f;
  f.report.ScriptText.SetJoined("begin\r\n  x := ;\r\nend.");
  bool ran = false;
  FakeEngine::RunBody() = [&](TfrxReport&) { return ran = true; };
  EXPECT_FALSE(f.report.Prepare());
  EXPECT_FALSE(ran);
  ASSERT_EQ(f.report.Errors().size(), 1u);
  EXPECT_EQ(f.report.Errors()[0].rfind("Ошибка в скрипте 2:", 0), 0u) << f.report.Errors()[0];
}

// NewSilentMode chooses how collected errors are shown. simMessageBoxes calls OnShowMessage with
// the caption "Ошибка", simSilent only returns false, and simReThrow throws EReportError. All
// three use the same heading plus error lines.
TEST(Prepare, ErrorsAreReportedByTheSilentMode) {
  const std::string expected = "Были обнаружены следующие ошибки:\nНабор данных \"Gone\" не найден";
  for (int mode : {simMessageBoxes, simSilent, simReThrow}) {
    SCOPED_TRACE(mode);
    ReportFixture f;
    f.report.DataSets.Add()->SetDataSetName("Gone");
    f.report.EngineOptions.NewSilentMode = mode;
    std::vector<std::string> shown;
    f.report.OnShowMessage = [&](const std::string& text, const std::string& caption) {
      shown.push_back(caption + "|" + text);
    };
    if (mode == simReThrow) {
      try {
        f.report.Prepare();
        ADD_FAILURE() << "no exception";
      } catch (const EReportError& e) {
        EXPECT_EQ(e.what(), expected);
      }
    } else {
      EXPECT_FALSE(f.report.Prepare());
    }
    if (mode == simMessageBoxes) EXPECT_EQ(shown, std::vector<std::string>{"Ошибка|" + expected});
    else EXPECT_TRUE(shown.empty());
  }
}

// OnBeginDoc comes first, then OnAfterScriptCompile, then the engine run, and OnEndDoc last. The
// main block has run before the engine, since Main is already 1. Inside the run, DoBeforePrint
// calls both the script handler named by the band and the host's OnBeforePrint.
TEST(Prepare, SucceedsAndRunsMainBlockAndEvents) {
  ReportFixture f;
  // The name is stored wrapped in quotes because values stored with Set are evaluated again on
  // lookup; unquoted, the name would be looked up as a variable.
  f.report.ScriptText.SetJoined(
      "procedure BandBefore(Sender: TfrxComponent);\r\nbegin\r\n  Set('Seen', '''' + TfrxComponent(Sender).Name + '''');\r\n"
      "end;\r\n\r\nbegin\r\n  Set('Main', 1);\r\nend.");
  f.band->OnBeforePrint = "BandBefore";
  std::vector<std::string> order;
  f.report.OnBeginDoc = [&](TfrxReport&) { order.push_back("begin"); };
  f.report.OnAfterScriptCompile = [&](TfrxReport&) { order.push_back("compiled"); };
  f.report.OnEndDoc = [&](TfrxReport&) { order.push_back("end"); };
  f.report.OnBeforePrint = [&](TfrxReportComponent& c) { order.push_back("host " + c.Name()); };
  std::string seen, main;
  FakeEngine::RunBody() = [&](TfrxReport& r) {
    order.push_back("run");
    main = r.Calc("Main").toString();
    r.DoBeforePrint(f.band);
    seen = r.Calc("Seen").toString();
    return true;
  };
  EXPECT_TRUE(f.report.Prepare()) << f.errors();
  EXPECT_EQ(order, (std::vector<std::string>{"begin", "compiled", "run", "host MasterData1", "end"}));
  EXPECT_EQ(main, "1");
  EXPECT_EQ(seen, "MasterData1");
}

// An engine returning false or throwing makes Prepare return false, and the exception message
// becomes an error. After the fallback run, the error list is empty, so each Prepare starts
// without the previous errors.
TEST(Prepare, EngineFailureOrExceptionGivesFalse) {
  ReportFixture f;
  FakeEngine::RunBody() = [](TfrxReport&) { return false; };
  EXPECT_FALSE(f.report.Prepare());
  FakeEngine::RunBody() = [](TfrxReport&) -> bool { throw EReportError("engine broke"); };
  EXPECT_FALSE(f.report.Prepare());
  EXPECT_EQ(f.errors(), "engine broke\n");
  FakeEngine::RunBody() = nullptr;
  EXPECT_TRUE(f.report.Prepare());
  EXPECT_EQ(f.errors(), "");
}

// The script changes Memo1's text and the band's visibility, and the engine moves Memo1, yet the
// saved template is byte-for-byte unchanged and the password survives. An error added during the
// run still makes Prepare return false.
TEST(Prepare, TemplateAfterPreparingIsTheTemplateBefore) {
  ReportFixture f;
  f.memo->SetText("[1+1]");
  f.report.ReportOptions.Password = "secret";
  f.report.ScriptText.SetJoined("begin\r\n  Memo1.Text := 'changed';\r\n  MasterData1.Visible := False;\r\nend.");
  FakeEngine::RunBody() = [](TfrxReport& r) {
    r.AddError("kept");
    dynamic_cast<TfrxMemoView*>(r.FindObject("Memo1"))->SetLeft(99);
    return true;
  };
  std::string before, after;
  f.report.SaveToString(before);
  EXPECT_FALSE(f.report.Prepare());
  f.report.SaveToString(after);
  EXPECT_EQ(before, after);
  EXPECT_EQ(f.report.ReportOptions.Password, "secret");
  EXPECT_EQ(f.errors(), "kept\n");
}

// After three prepares, each of Memo1, Report, Get and P is registered exactly once per run (4 in
// total), and the item count of the first and third runs match, so registrations do not pile up.
TEST(Prepare, TwiceLeavesOneSetOfReportObjects) {
  ReportFixture f;
  f.report.ScriptText.SetJoined("procedure P;\r\nbegin\r\nend;\r\n\r\nbegin\r\nend.");
  std::vector<int> counts, totals;
  FakeEngine::RunBody() = [&](TfrxReport& r) {
    TfsScript& s = r.Script();
    counts.push_back(itemsNamed(s, "Memo1") + itemsNamed(s, "Report") + itemsNamed(s, "Get") + itemsNamed(s, "P"));
    totals.push_back(s.Count());
    return true;
  };
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.report.Prepare()) << f.errors();
  EXPECT_EQ(counts, (std::vector<int>{4, 4, 4}));
  ASSERT_EQ(totals.size(), 3u);
  EXPECT_EQ(totals[0], totals[2]);
}

// An unresolved <Nope> in the main block fails Prepare with that name in the error.
TEST(Prepare, UnknownNameInScriptIsAnError) {
  ReportFixture f;
  f.report.ScriptText.SetJoined("begin\r\n  Set('x', <Nope>);\r\nend.");
  EXPECT_FALSE(f.report.Prepare());
  EXPECT_EQ(f.errors(), "Неизвестная переменная или поле БД: Nope\n");
}

// Inside an event handler the script can read the Sender's text, Engine.FreeSpace (123.5 from the
// fake engine), Report.Calc and Self, whose name here is Memo1.
TEST(Prepare, ScriptsSeeReportObjectsEngineAndMemoText) {
  ReportFixture f;
  f.memo->SetText("memo text");
  f.report.ScriptText.SetJoined(
      "procedure MemoBefore(Sender: TfrxComponent);\r\nbegin\r\n"
      "  Set('T', '''' + TfrxMemoView(Sender).Text + '''');\r\n"
      "  Set('Free', Engine.FreeSpace);\r\n"
      "  Set('Calc', Report.Calc('2 * 21'));\r\n"
      "  Set('SelfName', '''' + Self.Name + '''');\r\n"
      "end;\r\n\r\nbegin\r\nend.");
  f.memo->OnBeforePrint = "MemoBefore";
  std::string t, free, calc, self;
  FakeEngine::RunBody() = [&](TfrxReport& r) {
    // BeforePrint runs before DoBeforePrint, following the memo's print cycle.
    f.memo->BeforePrint();
    r.DoBeforePrint(f.memo);
    t = r.Calc("T").toString();
    free = r.Calc("Free").toString();
    calc = r.Calc("Calc").toString();
    self = r.Calc("SelfName").toString();
    return true;
  };
  EXPECT_TRUE(f.report.Prepare()) << f.errors();
  EXPECT_EQ(t, "memo text");
  EXPECT_EQ(free, "123.5");
  EXPECT_EQ(calc, "42");
  EXPECT_EQ(self, "Memo1");
}

// A report object named Trim hides the built-in function of that name, so Trim.Text reads the
// memo.
TEST(Prepare, ReportObjectHidesBuiltInOfTheSameName) {
  ReportFixture f;
  f.memo->SetName("Trim");
  f.memo->SetText("hidden");
  f.report.ScriptText.SetJoined("begin\r\n  Set('R', '''' + Trim.Text + '''');\r\nend.");
  std::string r;
  FakeEngine::RunBody() = [&](TfrxReport& rep) {
    r = rep.Calc("R").toString();
    return true;
  };
  EXPECT_TRUE(f.report.Prepare()) << f.errors();
  EXPECT_EQ(r, "hidden");
}

// Each snippet is wrapped as procedure Run. A body that begins with "var " brings its own begin
// and end, so no extra pair is added. For the Lines case, ["a"] becomes ["z","b"], giving Count 2
// plus IndexOf('B') 1, which is 3, so IndexOf ignores case. Deleting index 5 of one line raises.
TEST(Prepare, ScriptMembersOfCollectionsLinesAndEngine) {
  const struct {
    const char* Body;
    std::string Expected;
  } cases[] = {
      {"Report.Variables['v'] := 5; Set('R', Report.Variables['V'] + 1);", "6"},
      {"frxGlobalVariables['g'] := 'x'; Set('R', frxGlobalVariables['G']);", "x"},
      {"var a: TfrxArray; begin a := TfrxArray.Create; a[1] := 'one'; Set('R', a['1']); end;", "one"},
      {"Memo1.Lines.Add('b'); Memo1.Lines[0] := 'z'; Set('R', Memo1.Lines.Count + Memo1.Lines.IndexOf('B'));", "3"},
      {"Memo1.Lines.Insert(0, 'first'); Set('R', Memo1.Text);", "first\r\na"},
      {"Engine.CurLine := 7; Set('R', <Line>);", "7"},
      {"Engine.NewPage; Set('R', Engine.FreeSpace);", "123.5"},
      {"Memo1.Lines.Delete(5);", "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body);
    ReportFixture f;
    f.memo->SetText("a");
    const std::string body = c.Body;
    const bool block = body.rfind("var ", 0) == 0;
    f.report.ScriptText.SetJoined(
        block ? "procedure Run;\r\n" + body + "\r\n\r\nbegin\r\nend."
              : "procedure Run;\r\nbegin\r\n" + body + "\r\nend;\r\n\r\nbegin\r\nend.");
    std::string r;
    FakeEngine::RunBody() = [&](TfrxReport& rep) {
      try {
        // Script exceptions are caught here and recorded as "error", so the run still returns true
        // and Prepare succeeds.
        rep.Script().CallFunction("Run", Variant::Null(), true);
        r = rep.Variables.Get("R").toString();
      } catch (const std::exception&) {
        r = "error";
      }
      return true;
    };
    EXPECT_TRUE(f.report.Prepare()) << f.errors();
    EXPECT_EQ(r, c.Expected);
  }
}

// SUM and COUNT in an expression are passed to the engine with name, expression text, band and
// flags, and the fake engine answers 42. COUNT with only a band has an empty expression and flags
// 0.
TEST(Prepare, AggregatesReachTheEngine) {
  ReportFixture f;
  Variant sum, count;
  FakeEngine::RunBody() = [&](TfrxReport& r) {
    sum = r.Calc("SUM(<frxUserDataSet1.\"Param\">, MasterData1, 1)");
    count = r.Calc("COUNT(MasterData1)");
    return true;
  };
  EXPECT_TRUE(f.report.Prepare()) << f.errors();
  EXPECT_EQ(sum.toInt(), 42);
  EXPECT_EQ(count.toInt(), 42);
  const auto& calls = FakeEngine::Aggregates();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Name, "SUM");
  EXPECT_EQ(calls[0].Expression, "<frxUserDataSet1.\"Param\">");
  EXPECT_EQ(calls[0].Band, f.band);
  EXPECT_EQ(calls[0].Flags, 1);
  EXPECT_EQ(calls[1].Name, "COUNT");
  EXPECT_EQ(calls[1].Expression, "");
  EXPECT_EQ(calls[1].Band, f.band);
  EXPECT_EQ(calls[1].Flags, 0);
}

// ---------------------------------------------------------------- Calc and value requests

TEST(Calc, ValueRequestOrder) {
  // Data fields are addressed as Set."Field", with the set name matched regardless of case. A Null
  // numeric field reads 0 while ConvertNulls is on. OnGetValue outranks report variables, since
  // Answered gives "application". Report variables are evaluated and ignore case, and the report's
  // Param outranks the global one. Globals come back unevaluated, quotes kept.
  ReportFixture f;
  f.setRows({{Variant("field value"), Variant::Null()}});
  f.report.Variables.Set("Param", Variant("'variable value'"));
  f.report.Variables.Set("Answered", Variant("'variable'"));
  f.report.Variables.Set("Text", Variant("a\r\nb"));
  f.report.Variables.Set("Empty", Variant(""));
  frxGlobalVariables().Set("Global", Variant("'not evaluated'"));
  frxGlobalVariables().Set("Param", Variant("'global'"));
  f.report.OnGetValue = [](const std::string& name, Variant& v) {
    if (name == "Answered") v = Variant("application");
  };
  f.report.Script().AddVariable("ScriptVar", "Integer", Variant(5));
  const struct {
    std::string Name;
    std::string Expected;
  } cases[] = {
      {"frxUserDataSet1.\"Param\"", "field value"},
      {"FRXUSERDATASET1.\"Param\"", "field value"},
      {"frxUserDataSet1.\"Visible\"", "0"},  // Null converted by the numeric field type
      {"Param", "variable value"},
      {"param", "variable value"},
      {"Answered", "application"},
      {"Text", "a\r\nb"},
      {"Empty", ""},
      {"Global", "'not evaluated'"},
      {"ScriptVar", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Variant v;
    EXPECT_TRUE(f.report.ResolveValue(c.Name, v));
    EXPECT_EQ(v.toString(), c.Expected);
  }
  Variant v;
  // An unknown name returns false without logging an error.
  EXPECT_FALSE(f.report.ResolveValue("Nobody", v));
  f.report.EngineOptions.ConvertNulls = false;
  EXPECT_TRUE(f.report.ResolveValue("frxUserDataSet1.\"Visible\"", v));
  EXPECT_TRUE(v.isNull());
  frxGlobalVariables().Clear();
  EXPECT_EQ(f.errors(), "");
}

// Line reads CurLine, line# reads CurLineThrough, TotalPages# and Date read the engine, and
// CopyName# reads global CopyName0 during preparing. The names ignore case.
TEST(Calc, SystemVariablesComeFromEngineAndStore) {
  ReportFixture f;
  FakeEngine::RunBody() = [&](TfrxReport& r) {
    r.Engine().CurLine = 3;
    r.Engine().CurLineThrough = 17;
    r.Engine().TotalPages = 4;
    r.Engine().StartDate = 45000;
    frxGlobalVariables().Set("CopyName0", Variant("Оригинал"));
    EXPECT_EQ(r.Calc("Line").toInt(), 3);
    EXPECT_EQ(r.Calc("line#").toInt(), 17);
    EXPECT_EQ(r.Calc("TotalPages#").toInt(), 4);
    EXPECT_EQ(r.Calc("Date").toDouble(), 45000);
    EXPECT_EQ(r.Calc("CopyName#").toString(), "Оригинал");
    return true;
  };
  EXPECT_TRUE(f.report.Prepare()) << f.errors();
  frxGlobalVariables().Clear();
}

// A parse error throws and is logged, yet later expressions still work. Division by zero throws
// unless IgnoreDevByZero is set, which gives Null with no error.
TEST(Calc, ErrorsAndRecovery) {
  ReportFixture f;
  EXPECT_THROW(f.report.Calc("1 +"), EReportError);
  ASSERT_EQ(f.report.Errors().size(), 1u);
  EXPECT_EQ(f.report.Errors()[0].rfind("Ошибка в выражении '1 +': ", 0), 0u) << f.report.Errors()[0];
  EXPECT_EQ(f.report.Calc("2 + 2").toInt(), 4);
  EXPECT_EQ(f.report.Calc("2 + 2").toInt(), 4);

  EXPECT_THROW(f.report.Calc("1 div 0"), EReportError);
  f.report.EngineOptions.IgnoreDevByZero = true;
  f.report.ClearErrors();
  EXPECT_TRUE(f.report.Calc("1 div 0").isNull());
  EXPECT_EQ(f.errors(), "");

  // Variables that name each other end with an error, not a crashed stack.
  f.report.Variables.Set("A", Variant("B"));
  // A and B name each other, so evaluating either would never end without the error.
  f.report.Variables.Set("B", Variant("A"));
  EXPECT_THROW(f.report.Calc("A"), EReportError);
  EXPECT_FALSE(f.report.Errors().empty());
}

// Report.Calc inside the script raises an exception the script can catch, with a prefixed message,
// and adds nothing to the report's errors, so Prepare still succeeds.
TEST(Calc, ScriptCalcRaisesWithoutAddingErrors) {
  ReportFixture f;
  f.report.ScriptText.SetJoined(
      "begin\r\n  try\r\n    Report.Calc('1 +');\r\n  except\r\n    Set('Msg', ExceptionMessage);\r\n"
      "  end;\r\nend.");
  std::string msg;
  FakeEngine::RunBody() = [&](TfrxReport& r) {
    msg = r.Variables.Get("Msg").toString();
    return true;
  };
  EXPECT_TRUE(f.report.Prepare()) << f.errors();
  EXPECT_EQ(msg.rfind("Error in Calc expression: Ошибка в выражении '1 +': ", 0), 0u) << msg;
}

// Only the chosen branch of IIF is evaluated, so the division by zero in the other branch raises
// nothing.
TEST(Calc, IifEvaluatesOnlyTheChosenBranch) {
  ReportFixture f;
  EXPECT_EQ(f.report.Calc("IIF(1 > 0, 'yes', 1 div 0)").toString(), "yes");
  EXPECT_EQ(f.report.Calc("IIF(1 < 0, 1 div 0, 'no')").toString(), "no");
  EXPECT_EQ(f.errors(), "");
}

// ---------------------------------------------------------------- the questionnaire template

std::string questionnairePath() {
  // The FR_SOURCE_DIR environment variable overrides the compiled-in source path.
  const char* root = std::getenv("FR_SOURCE_DIR");
  return std::string(root ? root : FR_SOURCE_DIR_PATH) + "/app/report/questionnaire.fr3";
}

// Runs the real template on four records whose Visible field alternates. The template must hide
// MasterData1 for each false record, Memo2 must show each record's Param, and Memo18 must show the
// Описание variable with its quotes removed.
TEST(Questionnaire, BandVisibilityFollowsTheDataSource) {
  testing::RuntimeScope runtime;
  TfrxUserDataSet data;
  data.SetName("frxUserDataSet1");
  data.Fields.Add("Param");
  data.Fields.Add("Value");
  data.Fields.Add("Visible");
  data.RangeEnd = reCount;
  data.RangeEndCount = 4;
  const bool visible[] = {true, false, true, false};
  data.OnGetValue = [&](const std::string& field, Variant& v) {
    // RecNo indexes the four-entry array, and RangeEndCount 4 keeps it within 0 to 3.
    if (field == "Visible") v = Variant(visible[data.RecNo]);
    else if (field == "Param") v = Variant("Параметр " + std::to_string(data.RecNo));
  };
  TfrxReport report;
  report.EngineOptions.NewSilentMode = simSilent;
  ASSERT_TRUE(report.LoadFromFile(questionnairePath()));
  report.Variables.Set("Описание", Variant("'ВВ-ЗАРН-10'"));
  std::vector<bool> shown;
  std::vector<std::string> params;
  std::string description;
  FakeEngine::RunBody() = [&](TfrxReport& r) {
    auto* band = dynamic_cast<TfrxBand*>(r.FindObject("MasterData1"));
    auto* memo = dynamic_cast<TfrxMemoView*>(r.FindObject("Memo2"));
    // Returning false fails Prepare when the template lacks these objects, rather than
    // dereferencing null.
    if (!band || !memo) return false;
    // Each record repeats the engine's order: the band's before-print event first, then the memo's
    // print cycle.
    for (data.First(); !data.Eof(); data.Next()) {
      r.DoBeforePrint(band);
      shown.push_back(band->Visible());
      memo->BeforePrint();
      memo->GetData();
      params.push_back(memo->Text());
      memo->AfterPrint();
    }
    auto* d = dynamic_cast<TfrxMemoView*>(r.FindObject("Memo18"));
    d->BeforePrint();
    d->GetData();
    description = d->Text();
    d->AfterPrint();
    return true;
  };
  EXPECT_TRUE(report.Prepare()) << (report.Errors().empty() ? "" : report.Errors()[0]);
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
  EXPECT_EQ(params, (std::vector<std::string>{"Параметр 0", "Параметр 1", "Параметр 2", "Параметр 3"}));
  EXPECT_EQ(description, "ВВ-ЗАРН-10");
}

}  // namespace
}  // namespace fr
