// The report-render program as a user runs it: a template with a master band
// over a CSV source, prepared pages read back, PDF files checked by
// independent readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pages/preview_pages.h"
#include "report/report.h"
#include "tests/report_render/render_fixture.h"

namespace fr {
namespace {

namespace fs = std::filesystem;
using testing::runTool;
using testing::shellQuote;
using testing::toolAvailable;

using testing::kRenderTemplate;
using testing::RenderTest;

// Only objects that cast to TfrxCustomMemoView contribute; bands and other components give a null
// cast and are skipped, so the result keeps the order AllObjects yields the memos in.
std::vector<std::string> memoTexts(TfrxReportPage& page) {
  std::vector<std::string> out;
  for (TfrxComponent* c : page.AllObjects())
    if (auto* m = dynamic_cast<TfrxCustomMemoView*>(c)) out.push_back(m->Text());
  return out;
}

// A substring match, not equality, so a wanted piece counts as found inside a longer memo text,
// e.g. "35 кВ" within a memo holding more than the value.
bool contains(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& x : v)
    if (x.find(s) != std::string::npos) return true;
  return false;
}

// The memo texts of each page of a prepared report file.
std::vector<std::vector<std::string>> preparedTexts(const std::string& file) {
  // The report object is only the owner the page store needs to build pages; nothing from a
  // template is loaded into it.
  TfrxReport report;
  TfrxPreviewPages store(report);
  std::vector<std::vector<std::string>> pages;
  // A file that does not load gives an empty list, which the callers' page-count assertions then
  // report as a failure.
  if (!store.LoadFromFile(file)) return pages;
  for (int i = 0; i < store.Count(); ++i) pages.push_back(memoTexts(*store.BuildPage(i)));
  return pages;
}

TEST_F(RenderTest, PreparedPagesLoadBack) {
  std::string unlisted = kRenderTemplate;
  // Cuts from "  <Datasets>" up to, not including, "  <Variables>" (length is the distance between
  // the two finds), so the template lists no data source and "Rows" is named only by the band's
  // DataSet attribute and the memo brackets.
  unlisted.erase(unlisted.find("  <Datasets>"), unlisted.find("  <Variables>") - unlisted.find("  <Datasets>"));
  struct Case {
    const char* what;
    std::string xml;
  };
  const Case cases[] = {
      {"source listed in the template", kRenderTemplate},
      {"source named only by the band and memos", unlisted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("t.xml", c.xml);
    // Removed first so a file left by the previous case cannot pass for this run's output.
    fs::remove(path("out.fp3"));
    const auto r = render(base() + " --prepared " + q("out.fp3"));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto pages = preparedTexts(path("out.fp3"));
    ASSERT_EQ(pages.size(), 1u);
    // The expected texts come from the fixture: the title from --var, a quoted CSV field holding a
    // comma, and doubled quotes in the CSV reading back as single ones in 1600 "А".
    for (const char* want : {"Отчёт №1", "Напряжение, номинальное", "35 кВ", "Ток", "1600 \"А\"", "Стр. 1"})
      EXPECT_TRUE(contains(pages[0], want)) << want << " in " << ::testing::PrintToString(pages[0]);
  }
}

TEST_F(RenderTest, ManyRowsMakeNumberedPages) {
  std::string rows = "Param,Value\n";
  // Row i holds i*10, so row120 carries 1200; 120 bands are enough that the test expects the run
  // to break them over at least two pages.
  for (int i = 1; i <= 120; ++i) rows += "row" + std::to_string(i) + "," + std::to_string(i * 10) + "\n";
  // Overwrites the fixture's rows.csv, which base() passes as --csv Rows.
  write("rows.csv", rows);
  const auto r = render(base() + " --prepared " + q("out.fp3"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto pages = preparedTexts(path("out.fp3"));
  ASSERT_GE(pages.size(), 2u);
  std::vector<std::string> all;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Each page's footer must carry its own number: the page at index i shows "Стр. " followed by
    // i+1.
    EXPECT_TRUE(contains(pages[i], "Стр. " + std::to_string(i + 1))) << "page " << i + 1;
    all.insert(all.end(), pages[i].begin(), pages[i].end());
  }
  // The rows are searched over all pages together, since which page row60 or row120 lands on is
  // not fixed here.
  for (const char* want : {"row1", "row60", "row120", "1200"}) EXPECT_TRUE(contains(all, want)) << want;
}

TEST_F(RenderTest, PDFPassesReadersAndShowsTheRows) {
  if (!toolAvailable("qpdf") || !toolAvailable("pdftotext")) GTEST_SKIP() << "qpdf or poppler missing";
  const auto r = render(base() + " --pdf " + q("out.pdf"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto check = runTool("qpdf --check " + q("out.pdf"));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  // Besides the exit code, qpdf's output must carry no warning text.
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  // "-" as the output name makes pdftotext write the text to standard output, which runTool
  // captures.
  const auto text = runTool("pdftotext -layout " + q("out.pdf") + " -");
  for (const char* want : {"Отчёт №1", "Напряжение, номинальное", "35 кВ", "1600 \"А\"", "Стр. 1"})
    EXPECT_NE(text.output.find(want), std::string::npos) << want << " in\n" << text.output;
  // Nothing but the PDF and the two inputs may remain, so no temporary file was left beside the
  // output.
  EXPECT_EQ(listing(), (std::vector<std::string>{"out.pdf", "rows.csv", "t.xml"}));
}

// Pages as pictures: one PNG per page of the PDF, at the asked resolution
// (how they agree with the PDF's rendering is tested with the replay); a
// folder that cannot be made fails.
TEST_F(RenderTest, PagesAsPNGFilesBesideThePDF) {
  if (!toolAvailable("pdfinfo")) GTEST_SKIP() << "poppler missing";
  std::string rows = "Param,Value\n";
  for (int i = 1; i <= 120; ++i) rows += "row" + std::to_string(i) + "," + std::to_string(i * 10) + "\n";
  write("rows.csv", rows);
  const auto r = render(base() + " --pdf " + q("out.pdf") + " --png " + q("pages") + " --dpi 50");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string info = runTool("pdfinfo " + q("out.pdf")).output;
  const auto at = info.find("Pages:");
  ASSERT_NE(at, std::string::npos) << info;
  // The count follows the six characters of "Pages:"; stoi skips the spaces before the number.
  const int pages = std::stoi(info.substr(at + 6));
  ASSERT_GE(pages, 2);
  std::vector<std::string> want;
  for (int i = 1; i <= pages; ++i) {
    char name[32];
    // Names are zero-padded to three digits (page-001.png), so the sorted listing compares in page
    // order.
    std::snprintf(name, sizeof name, "page-%03d.png", i);
    want.push_back(name);
  }
  EXPECT_EQ(listing("pages"), want);
  // Width and height from the PNG header: A4 at 50 dpi.
  const std::string png = read("pages/page-001.png");
  // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type, so
  // width sits at byte 16 and height at byte 20; at least 24 bytes are needed to read both.
  ASSERT_GT(png.size(), 24u);
  // Each byte goes through unsigned char so a byte above 127 is not sign-extended before shifting;
  // the four bytes are read big-endian.
  auto be32 = [&](std::size_t i) {
    return (static_cast<unsigned char>(png[i]) << 24) | (static_cast<unsigned char>(png[i + 1]) << 16) |
           (static_cast<unsigned char>(png[i + 2]) << 8) | static_cast<unsigned char>(png[i + 3]);
  };
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // 595.3 * 50 / 72 = 413.4, rounded up to 414.
  EXPECT_EQ(be32(16), 414);  // ceil(595.3 pt * 50 / 72)
  // 841.9 * 50 / 72 = 584.6, rounded up to 585.
  EXPECT_EQ(be32(20), 585);  // ceil(841.9 pt * 50 / 72)

  write("blocker", "a file where the folder should be");
  // A regular file named "blocker" stands where the PNG folder would be made, so the run must exit
  // 1 and leave that file's contents as they were.
  const auto bad = render(base() + " --png " + q("blocker"));
  EXPECT_EQ(bad.exitCode, 1) << bad.output;
  EXPECT_NE(bad.output.find("cannot write the pages as PNG"), std::string::npos) << bad.output;
  EXPECT_EQ(read("blocker"), "a file where the folder should be");
}

TEST_F(RenderTest, PasswordsProtectThePDF) {
  if (!toolAvailable("qpdf") || !toolAvailable("pdftotext")) GTEST_SKIP() << "qpdf or poppler missing";
  struct Case {
    const char* what;
    std::string args;
    std::string openWith;  // the password that opens the file
  };
  const Case cases[] = {
      {"user and owner", " --user-password секрет --owner-password master", "секрет"},
      {"user only", " --user-password u1", "u1"},
      {"owner only opens without a password", " --owner-password master", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path("out.pdf"));
    const auto r = render(base() + " --pdf " + q("out.pdf") + c.args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // shellQuote keeps an empty password a real empty argument, so the owner-only case opens with
    // --password= and nothing after it.
    const std::string pw = "--password=" + shellQuote(c.openWith) + " ";
    const auto check = runTool("qpdf " + pw + "--check " + q("out.pdf"));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const auto enc = runTool("qpdf " + pw + "--show-encryption " + q("out.pdf"));
    // Revision 3 of the standard security handler; the JSON check below confirms 128-bit RC4.
    EXPECT_NE(enc.output.find("R = 3"), std::string::npos) << enc.output;
    for (const char* allowed : {"extract for any purpose: allowed", "print high resolution: allowed",
                                "modify annotations: allowed", "modify other: allowed"})
      EXPECT_NE(enc.output.find(allowed), std::string::npos) << allowed << " in\n" << enc.output;
    // qpdf names the key length and cipher only in its JSON form.
    const auto json = runTool("qpdf " + pw + "--json --json-key=encrypt " + q("out.pdf"));
    for (const char* want : {"\"bits\": 128", "\"V\": 2", "\"stringmethod\": \"RC4\"", "\"streammethod\": \"RC4\""})
      EXPECT_NE(json.output.find(want), std::string::npos) << want << " in\n" << json.output;
    // In every case, including the one that opens without a password, qpdf must reject a wrong
    // password.
    const auto wrong = runTool("qpdf --password=wrong --check " + q("out.pdf"));
    EXPECT_NE(wrong.exitCode, 0) << wrong.output;
    EXPECT_NE(wrong.output.find("invalid password"), std::string::npos) << wrong.output;
    // -upw gives pdftotext the user password; an empty one reads the owner-only file.
    const auto text = runTool("pdftotext -upw " + shellQuote(c.openWith) + " " + q("out.pdf") + " -");
    EXPECT_NE(text.output.find("35 кВ"), std::string::npos) << text.output;
  }
}

TEST_F(RenderTest, FailuresExitWithAMessageAndLeaveNoOutput) {
  // The XML stops inside an unclosed element, so it cannot be parsed.
  write("broken.xml", "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage");
  // The 29 characters are the template's whole empty script (begin, two encoded line breaks,
  // end.); the replacement puts the incomplete assignment "x := ;" on the script's second line.
  write("script.xml", std::string(kRenderTemplate).replace(std::string(kRenderTemplate).find("begin&#13;&#10;&#13;&#10;end."),
                                                        29, "begin&#13;&#10;  x := ;&#13;&#10;end."));
  // Well-formed XML whose root is not a report, so it has no report page to find.
  write("other.xml", "<?xml version=\"1.0\"?><Other/>");
  write("bad.csv", "Param,Value\n\"never closed\n");
  struct Case {
    const char* what;
    std::string args;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {"missing template", q("none.xml") + " --prepared " + q("out.fp3"), 1,
       "report-render: cannot open template " + path("none.xml") + ": No such file or directory"},
      {"malformed template", q("broken.xml") + " --prepared " + q("out.fp3"), 1,
       "report-render: cannot read template " + path("broken.xml")},
      {"XML that is no report", q("other.xml") + " --prepared " + q("out.fp3"), 1,
       "report-render: cannot read template " + path("other.xml") + ": it has no report page"},
      {"script error", q("script.xml") + " --csv Rows=" + q("rows.csv") + " --prepared " + q("out.fp3"), 1,
       "report-render: preparing " + path("script.xml") + " failed:"},
      {"broken CSV", q("t.xml") + " --csv Rows=" + q("bad.csv") + " --prepared " + q("out.fp3"), 1,
       "report-render: --csv Rows: " + path("bad.csv") + ": line 2: a quoted field is not closed"},
      {"unwritable PDF", base() + " --pdf " + q("no/such/dir/out.pdf"), 1,
       "report-render: cannot export " + path("no/such/dir/out.pdf")},
      {"unwritable prepared file", base() + " --prepared " + q("no/such/dir/out.fp3"), 1,
       "report-render: cannot write " + path("no/such/dir/out.fp3")},
      {"bad argument", q("t.xml") + " --pdf", 2, "report-render: --pdf needs a value\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = render(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    // The message must open the output, position 0, not merely appear somewhere in it.
    EXPECT_EQ(r.output.find(c.message), 0u) << r.output;
    EXPECT_FALSE(fs::exists(path("out.fp3")));
    // Only the inputs written before the loop may remain: no output and no temporary file from any
    // failing run.
    EXPECT_EQ(listing(), (std::vector<std::string>{"bad.csv", "broken.xml", "other.xml", "rows.csv", "script.xml", "t.xml"}));
  }
  // A script error is reported with its position.
  const auto r = render(q("script.xml") + " --csv Rows=" + q("rows.csv"));
  EXPECT_NE(r.output.find("2:"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace fr
