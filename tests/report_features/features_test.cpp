// Report features as an application uses them, with the real band engine:
// styles, inherited reports, the application's events, dialog pages,
// damaged and hostile templates, and a stop that still exports.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/xml_document.h"
#include "engine/report_runtime.h"
#include "pages/preview_pages.h"
#include "report/dialogs.h"
#include "report/report.h"
#include "report/resources.h"
#include "tests/support/test_files.h"

namespace fr {
namespace {

namespace fs = std::filesystem;
using testing::TestFolder;

// Prepends the XML header that the reader requires.
std::string xml(const std::string& body) { return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body; }

// A report element with a script (escaped for the attribute) around the body.
std::string reportXml(const std::string& script, const std::string& body, const std::string& attributes = "") {
  // The script is escaped so quotes and angle brackets in the Pascal code survive inside the
  // attribute.
  return xml("<TfrxReport Version=\"5.2.3\" ScriptLanguage=\"PascalScript\"" + attributes + " ScriptText.Text=\"" +
             EscapeText(script) + "\">" + body + "</TfrxReport>");
}

// One page with a report title holding memos.
std::string titlePage(const std::string& memos, const std::string& titleAttributes = "") {
  // The names Page1 and Title1 are the ones that scripts and the inherited templates below refer
  // to.
  return "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\">"
         "<TfrxReportTitle Name=\"Title1\" Height=\"200\" Width=\"718\"" + titleAttributes + ">" + memos +
         "</TfrxReportTitle></TfrxReportPage>";
}

// A 300x20 memo. std::to_string writes the top with six decimals, for example "30.000000".
std::string memoXml(const std::string& name, const std::string& text, double top = 0, const std::string& extra = "") {
  return "<TfrxMemoView Name=\"" + name + "\" Top=\"" + std::to_string(top) + "\" Width=\"300\" Height=\"20\"" + extra +
         " Text=\"" + EscapeText(text) + "\"/>";
}

// Records what the export walk hands over.
class TextRecorder : public TfrxCustomExportFilter {
 public:
  // Start returns true so the export goes ahead. Only memo texts are recorded, in the order
  // ExportObject receives them.
  bool Start() override { return true; }
  void StartPage(TfrxReportPage&, int) override { ++Pages; }
  void ExportObject(TfrxComponent& obj) override {
    if (auto* m = dynamic_cast<TfrxCustomMemoView*>(&obj)) Texts.push_back(m->Text());
  }
  void FinishPage(TfrxReportPage&, int) override {}
  void Finish() override { Finished = true; }
  int Pages = 0;
  bool Finished = false;
  std::vector<std::string> Texts;
};

struct Prepared {
  TfrxReport report;
  // The report runtime is installed and silent mode set before any template is loaded. errors()
  // joins report.Errors() one per line for failure output.
  Prepared() {
    InstallReportRuntime();
    report.EngineOptions.NewSilentMode = simSilent;
  }
  void load(const std::string& text) { report.LoadFromString(text); }
  std::string errors() const {
    std::string s;
    for (const auto& e : report.Errors()) s += e + "\n";
    return s;
  }
  // The memo texts of the prepared pages, in export order.
  std::vector<std::string> texts() {
    // A fresh recorder and a full export on every call, so each call exports again.
    TextRecorder r;
    EXPECT_TRUE(report.RunExport(r)) << errors();
    return r.Texts;
  }
};

bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

TfrxCustomMemoView& memoOf(TfrxReport& r, const std::string& name) {
  // A dynamic_cast to a reference, so a named object that is not a memo throws std::bad_cast.
  return dynamic_cast<TfrxCustomMemoView&>(*r.FindObject(name));
}

// ---------------------------------------------------------------- styles

TEST(Styles, StoredStylesDressTheirMemos) {
  // The memo's Style value matches a style name without regard to case ("heading" finds Heading).
  // FrameOnly has ApplyFont and ApplyFill off, so B takes only its frame and keeps Arial and no
  // fill, even though the style names Courier New. The missing style raises no error.
  Prepared p;
  p.load(reportXml("begin end.",
                   "<Styles Name=\"Sheet\">"
                   "<item Name=\"Heading\" Font.Name=\"Courier New\" Font.Height=\"-20\" Font.Style=\"1\" Frame.Typ=\"15\" "
                   "Fill.BackColor=\"255\"/>"
                   "<item Name=\"FrameOnly\" ApplyFont=\"0\" ApplyFill=\"0\" Frame.Typ=\"5\" Font.Name=\"Courier New\"/>"
                   "</Styles>" +
                       titlePage(memoXml("A", "a", 0, " Style=\"heading\"") + memoXml("B", "b", 30, " Style=\"FrameOnly\"") +
                                 memoXml("C", "c", 60, " Style=\"Missing\""))));
  EXPECT_TRUE(p.report.Errors().empty()) << p.errors();
  ASSERT_EQ(p.report.Styles.Count(), 2);
  const auto& a = memoOf(p.report, "A");
  EXPECT_EQ(a.Font().Name, "Courier New");
  EXPECT_EQ(a.Font().Style & 1, 1);
  EXPECT_EQ(a.Frame.Typ, 15);
  EXPECT_EQ(a.Color(), 255u);
  // Only the parts a style is marked to give.
  const auto& b = memoOf(p.report, "B");
  EXPECT_EQ(b.Frame.Typ, 5);
  EXPECT_EQ(b.Font().Name, "Arial");
  EXPECT_EQ(b.Color(), clNone);
  // A style that does not exist changes nothing but is remembered.
  EXPECT_EQ(memoOf(p.report, "C").Style(), "Missing");
  EXPECT_EQ(memoOf(p.report, "C").Frame.Typ, 0);

  // The XML form keeps the styles.
  std::string saved;
  // Saving and reloading keeps the sheet: names still match without regard to case, and a false
  // ApplyFont survives.
  p.report.SaveToString(saved);
  TfrxReport back;
  back.LoadFromString(saved);
  ASSERT_NE(back.Styles.Find("HEADING"), nullptr);
  EXPECT_EQ(back.Styles.Find("Heading")->Frame.Typ, 15);
  EXPECT_FALSE(back.Styles.Find("FrameOnly")->ApplyFont);
}

// The script adds Red, gives it to A, changes its frame to ftTop, then gives it to B. A prints its
// frame as 1 and B prints 4, so a later change to the style does not reach a memo that already has
// it. The third memo prints the count, 1.
TEST(Styles, ScriptsAddApplyAndChangeStyles) {
  Prepared p;
  p.load(reportXml("var s: TfrxStyleItem;\n"
                   "begin\n"
                   "  s := Report.Styles.Add;\n"
                   "  s.Name := 'Red';\n"
                   "  s.Font.Color := clRed;\n"
                   "  s.Frame.Typ := ftLeft;\n"
                   "  A.Style := 'Red';\n"
                   "  Report.Styles.Find('Red').Frame.Typ := ftTop;\n"
                   "  B.Style := 'red';\n"
                   "  Set('Count', Report.Styles.Count);\n"
                   "end.",
                   titlePage(memoXml("A", "[A.Frame.Typ] [A.Font.Color]") + memoXml("B", "[B.Frame.Typ]", 30) +
                             memoXml("N", "[Count]", 60))));
  ASSERT_TRUE(p.report.Prepare()) << p.errors();
  const auto texts = p.texts();
  EXPECT_TRUE(has(texts, "1 255")) << ::testing::PrintToString(texts);
  EXPECT_TRUE(has(texts, "4"));
  EXPECT_TRUE(has(texts, "1"));
  // The template keeps its design after preparing.
  EXPECT_EQ(p.report.Styles.Count(), 0);
  EXPECT_EQ(memoOf(p.report, "A").Style(), "");
}

TEST(Styles, StyleSheetFilesRoundTripAndBadOnesChangeNothing) {
  TestFolder dir;
  TfrxStyles sheet;
  sheet.Name = "House";
  TfrxStyleItem* item = sheet.Add();
  item->Name = "Note";
  item->Font.Name = "Courier New";
  item->ApplyFrame = false;
  sheet.SaveToFile((dir / "house.xml").string());

  TfrxStyles loaded;
  loaded.Add()->Name = "Old";
  // Loading replaces what was there, so "Old" is gone and only "Note" remains.
  loaded.LoadFromFile((dir / "house.xml").string());
  EXPECT_EQ(loaded.Name, "House");
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.At(0)->Font.Name, "Courier New");
  EXPECT_FALSE(loaded.At(0)->ApplyFrame);

  const struct {
    const char* name;
    std::string text;
  } bad[] = {
      {"not a style sheet", xml("<TfrxReport/>")},
      {"unknown property", xml("<TfrxStyles><item Name=\"X\" Colour=\"1\"/></TfrxStyles>")},
      {"malformed", "<TfrxStyles"},
  };
  // Each bad sheet throws and leaves the loaded entries as they were.
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.text);
    EXPECT_ANY_THROW(loaded.LoadFromStream(in));
    // ASSERT so At(0) is never read from an emptied list.
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.At(0)->Name, "Note");
  }
}

// ---------------------------------------------------------------- inherited reports

const char* const kParentScript =
    "procedure TitleOnBeforePrint(Sender: TfrxComponent);\n"
    "begin\n"
    "  Shared.Text := 'parent handler';\n"
    "end;\n"
    "function Shout(S: String): String;\n"
    "begin\n"
    "  Result := UpperCase(S);\n"
    "end;\n"
    "begin\n"
    "  Set('ParentMain', '''ran''');\n"
    "end.";

std::string parentTemplate() {
  // The parent's title handler writes Shared. Its main block sets ParentMain to the quoted string
  // 'ran'. The Who memo shows the variable and that value.
  return reportXml(kParentScript,
                   "<Variables><item Name=\"Who\" Value=\"'parent'\"/></Variables>" +
                       titlePage(memoXml("Shared", "x") + memoXml("Fixed", "fixed text", 30) +
                                     memoXml("Who", "[Who] [ParentMain]", 60),
                                 " OnBeforePrint=\"TitleOnBeforePrint\""));
}

std::string childTemplate(const std::string& parent) {
  // The child overrides the variable Who through InheritedName and changes Fixed's text. It adds
  // Added under Title1, whose handler calls Shout from the parent's script.
  return reportXml(
      "procedure ChildOnBeforePrint(Sender: TfrxComponent);\n"
      "begin\n"
      "  Added.Text := Shout('child');\n"
      "end;\n"
      "begin\n"
      "end.",
      "<Variables><item InheritedName=\"TfrxVariable1\" Name=\"Who\" Value=\"'child'\"/></Variables>"
      "<inherited Name=\"Page1\"><inherited Name=\"Title1\">"
      "<inherited Name=\"Fixed\" Text=\"changed by the child\"/>" +
          memoXml("Added", "x", 90, " OnBeforePrint=\"ChildOnBeforePrint\"") + "</inherited></inherited>",
      " ParentReport=\"" + parent + "\"");
}

TEST(InheritedReports, TheChildIsItsParentWithItsDifferences) {
  TestFolder dir;
  std::ofstream(dir / "base.xml") << parentTemplate();
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "sub" / "child.xml") << childTemplate("../base.xml");
  Prepared p;
  // The relative "../base.xml" is looked up from the child's own folder, while ParentReport keeps
  // the text as written. The child's Who replaces the parent's, so there is one variable.
  ASSERT_TRUE(p.report.LoadFromFile((dir / "sub" / "child.xml").string())) << p.errors();
  EXPECT_TRUE(p.report.Errors().empty()) << p.errors();
  EXPECT_EQ(p.report.ParentReport, "../base.xml");
  ASSERT_NE(p.report.FindObject("Shared"), nullptr);
  EXPECT_TRUE(p.report.FindObject("Shared")->IsAncestor);
  EXPECT_FALSE(p.report.FindObject("Added")->IsAncestor);
  EXPECT_EQ(p.report.FindObject("Added")->Parent(), p.report.FindObject("Title1"));
  EXPECT_EQ(p.report.Variables.Count(), 1);
  // An object of the parent keeps its name.
  EXPECT_THROW(p.report.FindObject("Fixed")->SetName("Other"), EReportError);

  // A second run checks that Prepare restored the template. The texts show the parent's handler,
  // the child's change, Shout's "CHILD", and the child's Who with the parent's ParentMain.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(p.report.Prepare()) << p.errors();
    const auto texts = p.texts();
    EXPECT_TRUE(has(texts, "parent handler")) << ::testing::PrintToString(texts);
    EXPECT_TRUE(has(texts, "changed by the child"));
    EXPECT_TRUE(has(texts, "CHILD"));
    EXPECT_TRUE(has(texts, "child ran"));
    // Preparing put the template back, ancestors still known as such.
    EXPECT_TRUE(p.report.FindObject("Shared")->IsAncestor);
    EXPECT_EQ(memoOf(p.report, "Added").Text(), "x");
  }
}

TEST(InheritedReports, TheApplicationMayLoadTheParentItself) {
  Prepared p;
  std::vector<std::string> asked;
  // The handler receives the ParentReport text unchanged and loads the parent into the report it
  // is given. It is asked exactly once.
  p.report.OnLoadTemplate = [&](TfrxReport& r, const std::string& name) {
    asked.push_back(name);
    r.LoadFromString(parentTemplate());
  };
  p.load(childTemplate("kept in a database"));
  EXPECT_EQ(asked, std::vector<std::string>{"kept in a database"});
  ASSERT_TRUE(p.report.Prepare()) << p.errors();
  EXPECT_TRUE(has(p.texts(), "CHILD"));
}

// a.xml and b.xml name each other, which gives an error containing "does not end". A missing
// parent gives an error naming its file. LoadFromFile returns false in both cases.
TEST(InheritedReports, MissingAndCircularParentsAreErrors) {
  TestFolder dir;
  std::ofstream(dir / "a.xml") << reportXml("begin end.", "", " ParentReport=\"b.xml\"");
  std::ofstream(dir / "b.xml") << reportXml("begin end.", "", " ParentReport=\"a.xml\"");
  std::ofstream(dir / "orphan.xml") << reportXml("begin end.", "", " ParentReport=\"nowhere.xml\"");
  const struct {
    const char* file;
    const char* message;
  } cases[] = {{"a.xml", "does not end"}, {"orphan.xml", "nowhere.xml"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TfrxReport r;
    EXPECT_FALSE(r.LoadFromFile((dir / c.file).string()));
    ASSERT_FALSE(r.Errors().empty());
    EXPECT_NE(r.Errors().front().find(c.message), std::string::npos) << r.Errors().front();
  }
}

// ---------------------------------------------------------------- the application's events

TEST(ApplicationEvents, UserFunctionsServeScriptsAndExpressions) {
  Prepared p;
  // The handler gets the name in upper case and a params vector it may change. Writing params[0]
  // feeds the var parameter back, so n goes from 4 to 5. Bump runs first because the script's main
  // block runs before the memo's expression calls Twice.
  p.report.AddFunction("function Twice(X: Integer): Integer");
  p.report.AddFunction("procedure Bump(var N: Integer)", "ctOther", "adds one");
  std::vector<std::string> calls;
  p.report.OnUserFunction = [&](const std::string& name, std::vector<Variant>& params) -> Variant {
    calls.push_back(name);
    if (name == "TWICE") return Variant(params.at(0).toInt() * 2);
    params.at(0) = Variant(params.at(0).toInt() + 1);
    return Variant::Null();
  };
  p.load(reportXml("var n: Integer;\nbegin\n  n := 4;\n  Bump(n);\n  Set('N', n);\nend.",
                   titlePage(memoXml("A", "[Twice(21)] [N]"))));
  ASSERT_TRUE(p.report.Prepare()) << p.errors();
  EXPECT_TRUE(has(p.texts(), "42 5"));
  EXPECT_EQ(calls, (std::vector<std::string>{"BUMP", "TWICE"}));

  // Without a handler the call is an error that names the function.
  p.report.OnUserFunction = nullptr;
  EXPECT_FALSE(p.report.Prepare());
  EXPECT_NE(p.errors().find("BUMP"), std::string::npos) << p.errors();
  EXPECT_ANY_THROW(p.report.AddFunction("function (: Integer"));
}

TEST(ApplicationEvents, CustomDataTravelsWithTheTemplate) {
  TfrxReport r;
  // On load, whatever OnSaveCustomData added under the item is handed to OnGetCustomData, with no
  // errors.
  r.OnSaveCustomData = [](TfrxXMLItem& item) { item.Add("Setting").Text = " Value=\"42\""; };
  std::string saved;
  r.SaveToString(saved);
  TfrxReport back;
  std::string got;
  back.OnGetCustomData = [&](TfrxXMLItem& item) {
    if (item.Count() > 0) got = item.Items(0).Prop("Value");
  };
  back.LoadFromString(saved);
  EXPECT_EQ(got, "42");
  EXPECT_TRUE(back.Errors().empty());
}

TEST(ApplicationEvents, ConnectingAndDisconnectingDataSources) {
  Prepared p;
  TfrxUserDataSet rows;
  // reCount with RangeEndCount 2 gives two rows, so Line reaches 2. The dataset is added before
  // loading so the template's Datasets entry can find it by name.
  rows.SetName("Rows");
  rows.RangeEnd = reCount;
  rows.RangeEndCount = 2;
  p.report.DataSets.Add(&rows);
  p.load(reportXml("begin end.",
                   "<Datasets><item DataSet=\"Rows\" DataSetName=\"Rows\"/></Datasets>"
                   "<TfrxReportPage Name=\"Page1\"><TfrxMasterData Name=\"M\" Height=\"20\" Width=\"300\" "
                   "DataSet=\"Rows\" DataSetName=\"Rows\">" +
                       memoXml("A", "row [Line]") + "</TfrxMasterData></TfrxReportPage>"));
  std::vector<std::string> order;
  bool allow = true;
  p.report.OnBeforeConnect = [&](TfrxDataSet& ds, bool& connected) {
    order.push_back("connect " + ds.UserName());
    connected = allow;
  };
  p.report.OnAfterDisconnect = [&](TfrxDataSet& ds) { order.push_back("disconnect " + ds.UserName()); };
  rows.OnFirst = [&](TfrxDataSet&) { order.push_back("first"); };
  ASSERT_TRUE(p.report.Prepare()) << p.errors();
  EXPECT_EQ(order, (std::vector<std::string>{"connect Rows", "first", "disconnect Rows"}));
  EXPECT_TRUE(has(p.texts(), "row 2"));

  // Refusing the connection makes Prepare fail with the dataset named. The disconnect event still
  // follows, but OnFirst is never reached.
  allow = false;
  order.clear();
  EXPECT_FALSE(p.report.Prepare());
  EXPECT_NE(p.errors().find("\"Rows\" could not be connected"), std::string::npos) << p.errors();
  EXPECT_EQ(order, (std::vector<std::string>{"connect Rows", "disconnect Rows"}));
}

TEST(ApplicationEvents, DetailReportsOfHyperlinks) {
  TestFolder dir;
  std::ofstream(dir / "detail.xml") << reportXml("begin end.", titlePage(memoXml("D", "detail for [Id]")));
  Prepared master;
  // The detail file is looked up beside the master's file name. ReportVariable Id receives the
  // link's Value, and the apostrophe comes through intact.
  master.report.SetFileName((dir / "master.xml").string());
  TfrxHyperlink link;
  link.Kind = hkDetailReport;
  link.DetailReport = "detail.xml";
  link.ReportVariable = "Id";
  link.Value = "O'Brien";

  const struct {
    const char* name;
    bool handler;
    std::string expected;
  } cases[] = {{"from the file beside the master", false, "detail for O'Brien"},
               {"from the application", true, "by the application O'Brien"}};
  std::string asked;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset each time, so the first case loads from the file and not through the handler of a
    // previous pass.
    master.report.OnLoadDetailTemplate = nullptr;
    if (c.handler)
      master.report.OnLoadDetailTemplate = [&](TfrxReport& d, const std::string& name, const TfrxHyperlink&) {
        asked = name;
        d.LoadFromString(reportXml("begin end.", titlePage(memoXml("D", "by the application [Id]"))));
      };
    Prepared detail;
    ASSERT_TRUE(master.report.LoadDetailTemplate(detail.report, link)) << detail.errors();
    ASSERT_TRUE(detail.report.Prepare()) << detail.errors();
    EXPECT_TRUE(has(detail.texts(), c.expected));
    if (c.handler) {
      EXPECT_EQ(asked, "detail.xml");
    }
  }
  // A missing detail file makes LoadDetailTemplate return false with the file named in the
  // detail's errors.
  link.DetailReport = "missing.xml";
  master.report.OnLoadDetailTemplate = nullptr;
  Prepared detail;
  EXPECT_FALSE(master.report.LoadDetailTemplate(detail.report, link));
  EXPECT_NE(detail.errors().find("missing.xml"), std::string::npos) << detail.errors();
}

// ---------------------------------------------------------------- dialog pages

TEST(DialogPages, PreparedWithoutShowingThem) {
  Prepared p;
  // ShowModal returns without showing anything. ModalResult is 1 from the OK button, and the
  // controls keep their designed values. Preparing leaves one warning naming DialogPage1.
  p.load(reportXml("procedure RunDialogs(var Result: Boolean);\n"
                   "begin\n"
                   "  Result := DialogPage1.ShowModal = mrOk;\n"
                   "  Set('Modal', DialogPage1.ModalResult);\n"
                   "end;\n"
                   "begin end.",
                   "<TfrxDialogPage Name=\"DialogPage1\" Caption=\"Parameters\" BorderStyle=\"bsDialog\">"
                   "<TfrxEditControl Name=\"Edit1\" Left=\"8\" Top=\"8\" Width=\"100\" Height=\"21\" Text=\"typed\"/>"
                   "<TfrxCheckBoxControl Name=\"Check1\" Top=\"40\" Checked=\"1\" Caption=\"All\"/>"
                   "<TfrxButtonControl Name=\"OkButton\" Top=\"70\" Caption=\"OK\" ModalResult=\"1\"/>"
                   "</TfrxDialogPage>" +
                       titlePage(memoXml("A", "[Edit1.Text] [Check1.Checked] [Modal]")),
                   " OnRunDialogs=\"RunDialogs\""));
  EXPECT_TRUE(p.report.Errors().empty()) << p.errors();
  ASSERT_TRUE(p.report.Prepare()) << p.errors();
  EXPECT_TRUE(has(p.texts(), "typed True 1")) << ::testing::PrintToString(p.texts());
  ASSERT_EQ(p.report.Warnings().size(), 1u);
  EXPECT_NE(p.report.Warnings()[0].find("DialogPage1"), std::string::npos);
}

// ---------------------------------------------------------------- damaged and hostile templates

TEST(DamagedTemplates, DuplicateNamesAreKeptAndTheFirstWins) {
  Prepared p;
  // Three objects share a name in different case. Each later one is reported once, all three are
  // kept, and lookups and the script find the first. "first" is printed twice: once by Dup and
  // once copied into Out.
  p.load(reportXml("begin\n  Out.Text := Dup.Text;\nend.",
                   titlePage(memoXml("Dup", "first") + memoXml("dup", "second", 30) +
                             "<TfrxShapeView Name=\"DUP\" Top=\"60\" Width=\"10\" Height=\"10\"/>" +
                             memoXml("Out", "", 90))));
  EXPECT_EQ(p.report.Errors(), (std::vector<std::string>{frxResources().Get("prDupl") + " \"DUP\"",
                                                         frxResources().Get("prDupl") + " \"dup\""}));
  int holders = 0;
  // SameTextAscii yields a bool, which counts 1 for each match ignoring case.
  for (TfrxComponent* c : p.report.AllObjects()) holders += SameTextAscii(c->Name(), "dup");
  EXPECT_EQ(holders, 3);
  EXPECT_EQ(memoOf(p.report, "DUP").Text(), "first");
  ASSERT_TRUE(p.report.Prepare()) << p.errors();
  const auto texts = p.texts();
  EXPECT_TRUE(has(texts, "first") && has(texts, "second"));
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "first"), 2);  // the memo and the script's copy
}

TEST(DamagedTemplates, ManyProblemsAreEachReportedOnce) {
  std::string memos;
  // 3000 memos all named M, with 1000 distinct unknown properties each used three times. That
  // gives 1000 property errors plus one duplicate-name error, listed in sorted order.
  for (int i = 0; i < 3000; ++i) memos += "<TfrxMemoView Name=\"M\" Unknown" + std::to_string(i % 1000) + "=\"1\"/>";
  TfrxReport r;
  r.LoadFromString(reportXml("begin end.", "<TfrxReportPage Name=\"Page1\">" + memos + "</TfrxReportPage>"));
  // One line per unknown property and one for the name used again.
  EXPECT_EQ(r.Errors().size(), 1001u);
  EXPECT_TRUE(std::is_sorted(r.Errors().begin(), r.Errors().end()));
}

TEST(DamagedTemplates, ScriptsCannotFreeTheReportTheyRunIn) {
  TestFolder dir;
  std::ofstream(dir / "other.xml") << reportXml("begin end.", titlePage(memoXml("Other", "other")));
  const struct {
    const char* statement;
    const char* method;
  } cases[] = {
      {"Report.LoadFromFile('other.xml')", "Report.LoadFromFile"},
      {"Report.Clear", "Clear"},
      {"Page1.Clear", "Clear"},
      {"Title1.Clear", "Clear"},
      {"s := TMemoryStream.Create; Report.SaveToStream(s); s.Position := 0; Report.LoadFromStream(s)", "LoadFromStream"},
      {"s := TMemoryStream.Create; A.SaveToStream(s); s.Position := 0; A.LoadFromStream(s)", "LoadFromStream"},
  };
  // Every statement is tried both in the main block and in a band event. Each must fail Prepare
  // with the method named and leave memo A's template text alone.
  for (const char* where : {"main", "event"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(where) + ": " + c.statement);
      Prepared p;
      // The statement goes into exactly one of the two places; the other gets an empty statement.
      const std::string main = std::string(where) == "main" ? c.statement : "";
      const std::string event = std::string(where) == "event" ? c.statement : "";
      p.load(reportXml("var s: TMemoryStream;\nprocedure TitleOnBeforePrint(Sender: TfrxComponent);\nbegin\n  " + event +
                           ";\nend;\nbegin\n  " + main + ";\nend.",
                       titlePage(memoXml("A", "kept"), " OnBeforePrint=\"TitleOnBeforePrint\"")));
      // The file name places the report in dir, beside other.xml.
      p.report.SetFileName((dir / "t.xml").string());
      EXPECT_FALSE(p.report.Prepare());
      EXPECT_NE(p.errors().find(std::string(c.method) + " is not allowed while the report is being prepared"),
                std::string::npos)
          << p.errors();
      EXPECT_EQ(memoOf(p.report, "A").Text(), "kept");
    }
  }
}

TEST(DamagedTemplates, MessagesNameWhatIsWrongOnce) {
  // Each problem yields exactly one error that starts with "A: " and contains the expected text.
  const struct {
    const char* name;
    std::string variables, text, expected;
  } cases[] = {
      {"variables that refer to each other",
       "<item Name=\"V\" Value=\"Report.Calc(&#39;W&#39;)\"/><item Name=\"W\" Value=\"Report.Calc(&#39;V&#39;)\"/>", "[V]",
       "circular reference"},
      {"a data source the report does not list", "", "[Nowhere.\"Field\"]",
       frxResources().Get("clUnknownDataSet") + " \"Nowhere\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Prepared p;
    p.load(reportXml("begin end.", (c.variables.empty() ? "" : "<Variables>" + c.variables + "</Variables>") +
                                      titlePage(memoXml("A", c.text))));
    EXPECT_FALSE(p.report.Prepare());
    ASSERT_EQ(p.report.Errors().size(), 1u) << p.errors();
    const std::string& e = p.report.Errors()[0];
    EXPECT_EQ(e.rfind("A: ", 0), 0u) << e;
    EXPECT_NE(e.find(c.expected), std::string::npos) << e;
    const std::string prefix = frxResources().Get("clErrorInExp");
    // find equals rfind only when the prefix appears at most once.
    EXPECT_EQ(e.find(prefix), e.rfind(prefix)) << "said more than once: " << e;
  }
}

// ---------------------------------------------------------------- stopping

TEST(Stopping, AStoppedReportExportsWhatItPrepared) {
  Prepared p;
  // StopReport in row 3's OnAfterPrint, out of 10 rows. Prepare still succeeds with Terminated
  // set, and the export carries rows 1 to 3 and calls Finish.
  p.load(reportXml("procedure RowOnAfterPrint(Sender: TfrxComponent);\n"
                   "begin\n"
                   "  if <Line> = 3 then Engine.StopReport;\n"
                   "end;\n"
                   "begin end.",
                   "<TfrxReportPage Name=\"Page1\"><TfrxMasterData Name=\"Rows\" Height=\"20\" Width=\"300\" "
                   "RowCount=\"10\" OnAfterPrint=\"RowOnAfterPrint\">" +
                       memoXml("A", "row [Line]") + "</TfrxMasterData></TfrxReportPage>"));
  ASSERT_TRUE(p.report.Prepare()) << p.errors();
  EXPECT_TRUE(p.report.Terminated);
  TextRecorder r;
  ASSERT_TRUE(p.report.RunExport(r)) << p.errors();
  EXPECT_TRUE(r.Finished);
  EXPECT_EQ(r.Texts, (std::vector<std::string>{"row 1", "row 2", "row 3"}));
}

TEST(Stopping, AStopBeforeTheFirstPageSaysSo) {
  // Terminating in the main block, before any page, makes Prepare fail with only the
  // clScriptStopped message.
  Prepared p;
  p.load(reportXml("begin\n  Report.Terminated := True;\nend.", titlePage(memoXml("A", "a"))));
  EXPECT_FALSE(p.report.Prepare());
  EXPECT_EQ(p.errors(), frxResources().Get("clScriptStopped") + "\n");
}

}  // namespace
}  // namespace fr
