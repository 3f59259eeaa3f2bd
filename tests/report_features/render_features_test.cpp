// Templates that use styles, inherited reports, dialog pages, stops and
// damaged names, prepared and exported by report-render as a user runs it;
// the PDF files are read back by pdftotext.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/xml_document.h"
#include "report/resources.h"
#include "tests/pdf/external_tool.h"

namespace fr {
namespace {

using testing::runTool;
using testing::shellQuote;
using testing::TestFolder;
using testing::toolAvailable;

// Builds a whole template. The script goes through EscapeText so its quotes and line breaks
// survive as an attribute value, but attributes are spliced in raw, so callers pass them with a
// leading blank, as in " ParentReport=\"../base.xml\"".
std::string reportXml(const std::string& script, const std::string& body, const std::string& attributes = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"5.2.3\" ScriptLanguage=\"PascalScript\"" +
         attributes + " ScriptText.Text=\"" + EscapeText(script) + "\">" + body + "</TfrxReport>";
}

// Every memo is 400 wide and 20 high at the given Top. The extra text is inserted raw before Text
// and must begin with a blank. Text is escaped, so a bracketed expression such as "[Edit1.Text]"
// reaches the report intact.
std::string memoXml(const std::string& name, const std::string& text, int top, const std::string& extra = "") {
  return "<TfrxMemoView Name=\"" + name + "\" Top=\"" + std::to_string(top) +
         "\" Width=\"400\" Height=\"20\" Font.Name=\"Arial\" Font.Height=\"-13\" ParentFont=\"False\"" + extra +
         " Text=\"" + EscapeText(text) + "\"/>";
}

// One A4 page (PaperSize 9, 210 by 297) with 10 mm margins and a title band 200 high. The memos
// placed at Top 0, 40 and 80 all fit inside that band.
std::string titlePage(const std::string& memos, const std::string& titleAttributes = "") {
  return "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\" LeftMargin=\"10\" "
         "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">"
         "<TfrxReportTitle Name=\"Title1\" Height=\"200\" Width=\"718\"" + titleAttributes + ">" + memos +
         "</TfrxReportTitle></TfrxReportPage>";
}

struct Case {
  const char* name;
  // Files written before the run, the template first.
  std::vector<std::pair<std::string, std::string>> files;
  // Each check is a plain substring search in the pdftotext output. Order and position are not
  // checked.
  std::vector<std::string> inPdf, notInPdf;
  std::vector<std::string> inPrepared;  // texts of the saved prepared pages
  // Left empty, the tool's output is not checked. Otherwise the text must appear somewhere in the
  // combined output.
  std::string inOutput;                  // what report-render says
};

std::vector<Case> cases() {
  // The parent's script owns both the title handler and Shout. The inherited case expects "CHILD",
  // which only Shout's UpperCase can make from the child handler's 'child', so it passes only if
  // the child's script can call functions from its parent's script.
  const std::string parentScript =
      "procedure TitleOnBeforePrint(Sender: TfrxComponent);\nbegin\n  FromParent.Text := 'parent handler ran';\nend;\n"
      "function Shout(S: String): String;\nbegin\n  Result := UpperCase(S);\nend;\nbegin end.";
  // The child lives in sub/ and names "../base.xml", so the parent path is resolved from the
  // child's folder. The child overrides Fixed, so "as designed" must be absent. In the styles
  // case, Plain gets its style only from the script at run time, so the prepared pages must carry
  // Courier New. The stop case halts after row 3 prints, so rows 1 and 3 appear but row 4 does
  // not. The duplicate-name message is built from the prDupl resource, so it follows that text.
  return {
      {"styles dress their memos",
       {{"t.xml", reportXml("begin\n  Plain.Style := 'Mono';\nend.",
                            "<Styles><item Name=\"Mono\" Font.Name=\"Courier New\" Font.Height=\"-16\" Frame.Typ=\"15\"/>"
                            "</Styles>" +
                                titlePage(memoXml("Styled", "styled heading", 0, " Style=\"Mono\"") +
                                          memoXml("Plain", "plain then styled", 40)))}},
       {"styled heading", "plain then styled"},
       {},
       {"Font.Name=\"Courier New\""},
       ""},
      {"an inherited report is its parent with its own differences",
       {{"sub/child.xml",
         reportXml("procedure ChildOnBeforePrint(Sender: TfrxComponent);\nbegin\n  FromChild.Text := Shout('child');\nend;\n"
                   "begin end.",
                   "<inherited Name=\"Page1\"><inherited Name=\"Title1\"><inherited Name=\"Fixed\" Text=\"overridden\"/>" +
                       memoXml("FromChild", "x", 80, " OnBeforePrint=\"ChildOnBeforePrint\"") + "</inherited></inherited>",
                   " ParentReport=\"../base.xml\"")},
        {"base.xml", reportXml(parentScript, titlePage(memoXml("FromParent", "x", 0) + memoXml("Fixed", "as designed", 40),
                                                        " OnBeforePrint=\"TitleOnBeforePrint\""))}},
       {"parent handler ran", "overridden", "CHILD"},
       {"as designed"},
       {},
       ""},
      {"dialog pages are left out",
       {{"t.xml", reportXml("procedure RunDialogs(var Result: Boolean);\nbegin\n  Result := DialogPage1.ShowModal = mrOk;\nend;\n"
                            "begin end.",
                            "<TfrxDialogPage Name=\"DialogPage1\" Caption=\"Parameters\">"
                            "<TfrxEditControl Name=\"Edit1\" Width=\"100\" Height=\"21\" Text=\"from the dialog\"/>"
                            "</TfrxDialogPage>" +
                                titlePage(memoXml("A", "[Edit1.Text]", 0)),
                            " OnRunDialogs=\"RunDialogs\"")}},
       {"from the dialog"},
       {},
       {},
       ""},
      {"a stopped report exports what it prepared",
       {{"t.xml", reportXml("procedure RowOnAfterPrint(Sender: TfrxComponent);\nbegin\n  if <Line> = 3 then Engine.StopReport;\n"
                            "end;\nbegin end.",
                            "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" PaperSize=\"9\">"
                            "<TfrxMasterData Name=\"Rows\" Height=\"20\" Width=\"718\" RowCount=\"10\" "
                            "OnAfterPrint=\"RowOnAfterPrint\">" +
                                memoXml("A", "row number [Line]", 0) + "</TfrxMasterData></TfrxReportPage>")}},
       {"row number 1", "row number 3"},
       {"row number 4"},
       {},
       ""},
      {"a name used twice keeps both objects",
       {{"t.xml", reportXml("begin end.", titlePage(memoXml("Twice", "first of two", 0) + memoXml("Twice", "second of two", 40)))}},
       {"first of two", "second of two"},
       {},
       {},
       frxResources().Get("prDupl") + " \"Twice\""},
  };
}

// Each case gets a fresh folder and its files. report-render runs once with both --pdf and
// --prepared, and then the output, the PDF text and the prepared file are checked in that order.
TEST(RenderFeatures, TemplatesPrepareAndExport) {
  // A missing pdftotext fails the whole test rather than skipping it.
  ASSERT_TRUE(toolAvailable("pdftotext")) << "poppler-utils is needed";
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    TestFolder dir;
    for (const auto& [name, text] : c.files) {
      // Creating the parent folder lets "sub/child.xml" be written. For top-level files the parent
      // is the folder itself.
      std::filesystem::create_directories((dir / name).parent_path());
      // Binary mode writes the bytes unchanged, with no line-end translation.
      std::ofstream(dir / name, std::ios::binary) << text;
    }
    const std::string pdf = (dir / "out.pdf").string(), prepared = (dir / "out.fp3").string();
    // The template is taken from files.front(), which is why each case lists its template first.
    const auto run = runTool(shellQuote(REPORT_RENDER_EXE) + " " + shellQuote((dir / c.files.front().first).string()) +
                             " --pdf " + shellQuote(pdf) + " --prepared " + shellQuote(prepared));
    // An ASSERT inside the loop returns from the test, so a failed run also skips every later
    // case.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    if (!c.inOutput.empty()) {
      EXPECT_NE(run.output.find(c.inOutput), std::string::npos) << run.output;
    }
    // The "-" argument sends the text to standard output, where runTool captures it as
    // text.output.
    const auto text = runTool("pdftotext -layout " + shellQuote(pdf) + " -");
    ASSERT_EQ(text.exitCode, 0) << text.output;
    for (const std::string& s : c.inPdf) EXPECT_NE(text.output.find(s), std::string::npos) << s << "\n" << text.output;
    for (const std::string& s : c.notInPdf) EXPECT_EQ(text.output.find(s), std::string::npos) << s << "\n" << text.output;
    std::ifstream in(prepared, std::ios::binary);
    // A prepared file that was not written reads as empty, so every inPrepared check then fails.
    const std::string pages((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& s : c.inPrepared) EXPECT_NE(pages.find(s), std::string::npos) << s;
  }
}

}  // namespace
}  // namespace fr
