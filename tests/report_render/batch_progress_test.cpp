// Many reports in one call (the job table and its worker processes) and the
// progress line of long runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/report_render/batch_run.h"
#include "app/report_render/progress_line.h"
#include "tests/report_render/render_fixture.h"

namespace fr {
namespace {

namespace fs = std::filesystem;
using testing::RenderTest;

TEST(BatchTable, JobsStartFromTheCommandLineAndTakeTheirCells) {
  TRenderJob defaults;
  defaults.Template = "common.xml";
  defaults.Variables = {{"Title", "'common'"}};
  defaults.TimeLimit = 3;
  const std::string table =
      "# invoices of the day\r\n"
      "\r\n"
      "PDF\ttemplate\tcsv:Rows\tvar:Title\tuser-password\r\n"
      "a.pdf\t\ta.csv\t\t\r\n"
      "  # not a comment: a job line whose first cell begins with blanks\tx.xml\tb.csv\t'B'\tpw\n"
      "c.pdf\tc.xml\tc.csv\t'C'\t\n";
  const auto jobs = ParseBatchTable(table, defaults);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].Line, 4);
  EXPECT_EQ(jobs[0].Problem, "");
  EXPECT_EQ(jobs[0].Job.Template, "common.xml");
  EXPECT_EQ(jobs[0].Job.PDFFile, "a.pdf");
  EXPECT_EQ(jobs[0].Job.CSVSources, (TNamedValues{{"Rows", "a.csv"}}));
  EXPECT_EQ(jobs[0].Job.Variables, (TNamedValues{{"Title", "'common'"}}));
  EXPECT_EQ(jobs[0].Job.TimeLimit, 3);
  EXPECT_EQ(jobs[1].Line, 5);
  // Only a '#' in the very first column starts a comment. Leading blanks make this a job line, and
  // its first cell is kept with those blanks.
  EXPECT_EQ(jobs[1].Job.PDFFile, "  # not a comment: a job line whose first cell begins with blanks");
  EXPECT_EQ(jobs[1].Job.UserPassword, "pw");
  EXPECT_EQ(jobs[2].Job.Template, "c.xml");
  EXPECT_EQ(jobs[2].Job.Variables, (TNamedValues{{"Title", "'C'"}}));
}

// A line that cannot run is still returned as a job, with Problem set, rather than throwing. The
// cases are: fewer cells than the header, both output cells empty, an empty template, and var
// bytes that are not UTF-8 (named in the --var option form).
TEST(BatchTable, LinesThatCannotRunSayWhy) {
  struct Case {
    std::string line;
    const char* problem;
  };
  const Case cases[] = {
      {"t.xml\ta.pdf\n", "2 cells, the header has 3"},
      {"t.xml\t\t\n", "no output: the pdf and prepared cells are empty"},
      {"\ta.pdf\t\n", "missing TEMPLATE.xml"},
      {"t.xml\ta.pdf\t\xCF\xF0\n", "--var N: the text is not UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto jobs = ParseBatchTable("template\tpdf\tvar:N\n" + c.line, TRenderJob{});
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].Problem, c.problem);
  }
}

// Header faults throw EUsageError, because no line could run. Duplicates are found regardless of
// case ("PDF" after "pdf", "var:TITLE" after "var:Title"), and line numbers count the leading
// blank line.
TEST(BatchTable, AHeaderItCannotUseIsRefused) {
  struct Case {
    std::string table;
    const char* message;
  };
  const Case cases[] = {
      {"# only a comment\n", "no header line naming the columns (template, pdf, prepared, csv:NAME, var:NAME, "
                             "user-password, owner-password)"},
      {"template\tout\n", "line 1: unknown column \"out\" (the columns are template, pdf, prepared, csv:NAME, "
                          "var:NAME, user-password, owner-password)"},
      {"template\tcsv:\n", "line 1: the column \"csv:\" names no data source"},
      {"\ntemplate\tpdf\tPDF\n", "line 2: the column \"PDF\" is there twice"},
      {"var:Title\tvar:TITLE\n", "line 1: the column \"var:TITLE\" is there twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    try {
      ParseBatchTable(c.table, TRenderJob{});
      ADD_FAILURE() << "accepted";
    } catch (const EUsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(RenderTest, BatchRunsEveryLineAndReportsFailedOnesByLine) {
  write("b.csv", "Param,Value\nВторой,2\n");
  write("t2.xml", testing::changedTemplate("Стр. [Page#]", "Лист [Page#]"));
  const std::string table =
      "template\tpdf\tprepared\tcsv:Rows\tvar:Title\n" +
      path("t.xml") + "\t" + path("a.pdf") + "\t\t" + path("rows.csv") + "\t'Первый'\n" +
      path("t.xml") + "\t" + path("broken/x.pdf") + "\t\t" + path("rows.csv") + "\t'x'\n" +
      path("t2.xml") + "\t" + path("b.pdf") + "\t" + path("b.fp3") + "\t" + path("b.csv") + "\t'Второй'\n" +
      // Its output is the template of the first line.
      path("t.xml") + "\t" + path("t.xml") + "\t\t" + path("rows.csv") + "\t'x'\n" +
      path("t.xml") + "\t" + path("c.pdf") + "\t\t" + path("missing.csv") + "\t'x'\n";
  write("jobs.tsv", table);
  const std::string templateText = read("t.xml");
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const auto r = render("--batch " + q("jobs.tsv") + " --jobs " + jobs);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const std::string prefix = "report-render: " + path("jobs.tsv") + ":";
    for (const std::string& want :
         {prefix + "3: cannot export " + path("broken/x.pdf"), prefix + "5: pdf " + path("t.xml") + " is the template of line 2",
          prefix + "6: --csv Rows: " + path("missing.csv") + ": No such file or directory",
          std::string("report-render: 3 of 5 jobs failed (lines 3, 5, 6)\n")})
      EXPECT_NE(r.output.find(want), std::string::npos) << want << " in\n" << r.output;
    EXPECT_EQ(r.output.find(prefix + "2:"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(prefix + "4:"), std::string::npos) << r.output;
    EXPECT_EQ(read("a.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(read("b.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(read("b.fp3").substr(0, 5), "<?xml");
    EXPECT_EQ(read("t.xml"), templateText);
    // The job whose CSV is missing must leave no output file behind.
    EXPECT_FALSE(fs::exists(path("c.pdf")));
    if (testing::toolAvailable("pdftotext")) {
      const auto a = testing::runTool("pdftotext " + q("a.pdf") + " -"), b = testing::runTool("pdftotext " + q("b.pdf") + " -");
      EXPECT_NE(a.output.find("Первый"), std::string::npos) << a.output;
      EXPECT_NE(a.output.find("Стр. 1"), std::string::npos) << a.output;
      EXPECT_NE(b.output.find("Второй"), std::string::npos) << b.output;
      EXPECT_NE(b.output.find("Лист 1"), std::string::npos) << b.output;
      // b.pdf was filled from b.csv alone, so this text must not reach it.
      EXPECT_EQ(b.output.find("Напряжение"), std::string::npos) << b.output;
    }
    // The outputs are removed so the next pass's files are proven to be freshly written.
    for (const char* out : {"a.pdf", "b.pdf", "b.fp3"}) fs::remove(path(out));
  }
  // Quiet leaves out warnings and progress, never the failures.
  const auto quiet = render("--batch " + q("jobs.tsv") + " --quiet");
  EXPECT_EQ(quiet.exitCode, 1);
  EXPECT_NE(quiet.output.find("3 of 5 jobs failed"), std::string::npos) << quiet.output;
  write("good.tsv", "template\tpdf\tcsv:Rows\tvar:Title\n" + path("t.xml") + "\t" + path("g.pdf") + "\t" +
                        path("rows.csv") + "\t'g'\n");
  const auto good = render("--batch " + q("good.tsv"));
  EXPECT_EQ(good.exitCode, 0) << good.output;
  // A run where every job succeeds and nothing warns prints nothing at all.
  EXPECT_EQ(good.output, "");
  const auto badTable = render("--batch " + q("missing.tsv"));
  EXPECT_EQ(badTable.exitCode, 2) << badTable.output;
  // An unreadable table exits with 2, unlike the 1 for failed jobs.
  EXPECT_EQ(badTable.output, "report-render: " + path("missing.tsv") + ": No such file or directory\n");
}

// A progress line every interval when standard error is no terminal; --quiet
// and short runs print nothing.
TEST_F(RenderTest, ProgressLinesOfALongReport) {
  std::string rows = "Param,Value\n";
  for (int i = 1; i <= 600; ++i) rows += "row" + std::to_string(i) + "," + std::to_string(i) + "\n";
  write("rows.csv", rows);
  // The 600 rows make a long run, and --progress=0 asks for every update. Captured output is no
  // terminal, so whole lines are written and no '\r' may appear.
  const auto r = render(base() + " --progress=0 --pdf " + q("out.pdf"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const char* want : {"report-render: preparing: page 1, ", " rows", "report-render: exporting: page 1 of ",
                           "report-render: done: "})
    EXPECT_NE(r.output.find(want), std::string::npos) << want << " in\n" << r.output;
  EXPECT_EQ(r.output.find('\r'), std::string::npos);
  const auto quiet = render(base() + " --quiet --pdf " + q("out.pdf"));
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.output, "");
}

// On a terminal each Show starts with '\r'. A text shorter than the last one is padded and
// rewritten: "short" after the 11-character "much longer" gets 6 blanks, then "\rshort". Clear
// blanks out the current 5 characters and returns to the start. Finish clears the same way before
// its prefixed line.
TEST(ProgressLine, ATerminalLineIsRewrittenInPlace) {
  std::ostringstream err;
  {
    TProgressLine line(err, true, 5);
    line.Show("first", true);
    line.Show("much longer", true);
    line.Show("short", true);
    line.Clear();
    line.Show("again", true);
    line.Finish("done");
  }
  EXPECT_EQ(err.str(),
            "\rfirst"
            "\rmuch longer"
            "\rshort      \rshort"
            "\r     \r"
            "\ragain"
            "\r     \rreport-render: done\n");
}

// With an interval of 3600 s, unforced Shows early in the run print nothing. A forced Show writes
// one whole prefixed line, and Clear adds nothing to a log.
TEST(ProgressLine, ALogGetsWholeLinesAtItsInterval) {
  std::ostringstream err;
  TProgressLine line(err, false, 3600);
  line.Show("too early");
  line.Show("still early");
  EXPECT_FALSE(line.Printed());
  line.Show("forced", true);
  line.Clear();
  EXPECT_TRUE(line.Printed());
  EXPECT_EQ(err.str(), "report-render: forced\n");
}

// Durations are rounded and use units by size. 125 s gives "2 min 05 s", and 3725 s (1 h 2 min 5
// s) gives "1 h 02 min", dropping the seconds.
TEST(ProgressLine, TimeTexts) {
  struct Case {
    double seconds;
    const char* text;
  };
  for (const Case& c : {Case{0.4, "0 s"}, Case{59.4, "59 s"}, Case{125, "2 min 05 s"}, Case{3725, "1 h 02 min"}})
    EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
  // 25 of 100 done in 10 s is 2.5 per second, so the 75 left take 30 s. The text is empty when
  // nothing is done, when all is done, or when too little time has passed to judge.
  EXPECT_EQ(TimeLeftText(25, 100, 10), "about 30 s left");
  EXPECT_EQ(TimeLeftText(0, 100, 10), "");
  EXPECT_EQ(TimeLeftText(100, 100, 10), "");
  EXPECT_EQ(TimeLeftText(5, 100, 0.1), "");
  // 1200 rows in 2 s gives 600 per second. After only 0.1 s no rate is given.
  EXPECT_EQ(RateText(1200, 2, "rows"), "600 rows/s");
  EXPECT_EQ(RateText(10, 0.1, "rows"), "");
}

}  // namespace
}  // namespace fr
