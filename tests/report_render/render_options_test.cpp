/*
 * Tests command-line parsing for the report renderer. ParseRenderArguments turns an argument
 * vector into a TRenderOptions: its Job holds the settings for one render, and its other fields
 * hold the run and batch settings. On a bad line it throws EUsageError, and the message names the
 * offending argument. Table-driven cases cover accepted lines, the run and batch defaults, and
 * rejected lines. The last test goes through ReportRenderMain and checks exit codes, and that help
 * goes to the output stream while usage errors go to the error stream.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/report_render/render_options.h"
#include "app/report_render/render_run.h"

namespace fr {
namespace {

using Args = std::vector<std::string>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Each accepted line is compared field by field with a job built by opts. A field that a new
// option adds must be compared here too, or the test never checks it.
TEST(RenderOptions, AcceptedCommandLines) {
  struct Case {
    Args args;
    TRenderJob want;
  };
  // Every parameter after pdf defaults to empty, so a case names only the fields it sets and all
  // other fields are expected empty.
  auto opts = [](std::string t, std::string prepared, std::string pdf, Pairs vars = {}, Pairs csv = {},
                 std::string user = {}, std::string owner = {}) {
    TRenderJob o;
    o.Template = std::move(t);
    o.PreparedFile = std::move(prepared);
    o.PDFFile = std::move(pdf);
    o.Variables = std::move(vars);
    o.CSVSources = std::move(csv);
    o.UserPassword = std::move(user);
    o.OwnerPassword = std::move(owner);
    return o;
  };
  // Options may come before or after the template, in both "--opt value" and "--opt=value" forms.
  // Blanks around a --var name are dropped, so " X =[Y]" gives name X. "-o" is taken as the owner
  // password because it is read as that option's value, not as an option.
  const Case cases[] = {
      {{"t.xml"}, opts("t.xml", "", "")},
      {{"t.xml", "--prepared", "o.fp3"}, opts("t.xml", "o.fp3", "")},
      {{"--pdf=o.pdf", "t.xml"}, opts("t.xml", "", "o.pdf")},
      // The value is everything after the first "=", blanks and further "=" included.
      {{"t.xml", "--var", "Имя='a = b'", "--var=N=1+2", "--var", " X =[Y]"},
       opts("t.xml", "", "", {{"Имя", "'a = b'"}, {"N", "1+2"}, {"X", "[Y]"}})},
      {{"t.xml", "--csv", "Rows=data.csv", "--csv", "Другие=b c.csv"},
       opts("t.xml", "", "", {}, {{"Rows", "data.csv"}, {"Другие", "b c.csv"}})},
      {{"t.xml", "--pdf", "o.pdf", "--user-password", "u", "--owner-password", "-o"},
       opts("t.xml", "", "o.pdf", {}, {}, "u", "-o")},
      // After "--" a name beginning with a dash is the template.
      {{"--pdf", "o.pdf", "--", "-t.xml"}, opts("-t.xml", "", "o.pdf")},
  };
  // SCOPED_TRACE prints the argument vector with any failure, so the failing row can be found in
  // the table.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TRenderOptions parsed = ParseRenderArguments(c.args);
    const TRenderJob& got = parsed.Job;
    EXPECT_EQ(got.Template, c.want.Template);
    EXPECT_EQ(got.PreparedFile, c.want.PreparedFile);
    EXPECT_EQ(got.PDFFile, c.want.PDFFile);
    EXPECT_EQ(got.Variables, c.want.Variables);
    EXPECT_EQ(got.CSVSources, c.want.CSVSources);
    EXPECT_EQ(got.UserPassword, c.want.UserPassword);
    EXPECT_EQ(got.OwnerPassword, c.want.OwnerPassword);
    // None of these lines asks for help, so Help must stay false.
    EXPECT_FALSE(parsed.Help);
  }
}

// With an option absent, TimeLimit is 0, progress is pmAuto with a 5-second interval, and Jobs is
// 0. A bare --progress switches progress on but keeps interval 5, while --progress=0.5 sets both.
// A batch line may omit the template, and -j is the short form of --jobs.
TEST(RenderOptions, RunAndBatchOptions) {
  struct Case {
    Args args;
    double timeLimit;
    bool noFileAccess;
    TProgressMode progress;
    double interval;
    bool quiet;
    std::string batch;
    int jobs;
  };
  const Case cases[] = {
      {{"t.xml"}, 0, false, pmAuto, 5, false, "", 0},
      {{"t.xml", "--time-limit", "2.5", "--no-file-access"}, 2.5, true, pmAuto, 5, false, "", 0},
      {{"t.xml", "--progress"}, 0, false, pmOn, 5, false, "", 0},
      {{"t.xml", "--progress=0.5"}, 0, false, pmOn, 0.5, false, "", 0},
      {{"t.xml", "-q"}, 0, false, pmAuto, 5, true, "", 0},
      // The template and options of a batch are what every job line starts from.
      {{"--batch", "j.tsv", "--jobs=3", "--quiet"}, 0, false, pmAuto, 5, true, "j.tsv", 3},
      {{"--batch=j.tsv", "t.xml", "-j", "1", "--time-limit=1"}, 1, false, pmAuto, 5, false, "j.tsv", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const TRenderOptions o = ParseRenderArguments(c.args);
    EXPECT_EQ(o.Job.TimeLimit, c.timeLimit);
    EXPECT_EQ(o.Job.NoFileAccess, c.noFileAccess);
    EXPECT_EQ(o.Progress, c.progress);
    EXPECT_EQ(o.ProgressInterval, c.interval);
    EXPECT_EQ(o.Quiet, c.quiet);
    EXPECT_EQ(o.BatchFile, c.batch);
    EXPECT_EQ(o.Jobs, c.jobs);
  }
}

// Every row must throw EUsageError, and the message is compared exactly. Rewording a message in
// the parser means updating this table.
TEST(RenderOptions, BadCommandLinesNameTheArgument) {
  struct Case {
    Args args;
    const char* message;
  };
  // "--pdf" at the end gives "needs a value", while "--pdf=" gives "needs a file name". --var
  // accepts an empty value, but --csv rejects an empty file name. --csv names clash regardless of
  // case, Cyrillic included. Password limits count UTF-8 bytes: the 25-character Cyrillic password
  // has 22 two-byte letters and 3 hyphens, so 47 bytes. --time-limit rejects 0, negatives, units
  // and inf. --jobs allows 1 to 1024 and --dpi allows 1 to 2400. An empty template name is its own
  // error.
  const Case cases[] = {
      {{}, "missing TEMPLATE.xml"},
      {{"--var", "E="}, "missing TEMPLATE.xml"},
      {{"a.xml", "b.xml"}, "unexpected argument b.xml (one template only)"},
      {{"t.xml", "--frobnicate"}, "unknown option --frobnicate"},
      {{"t.xml", "-x"}, "unknown option -x"},
      {{"t.xml", "--pdf"}, "--pdf needs a value"},
      {{"t.xml", "--pdf="}, "--pdf needs a file name"},
      {{"t.xml", "--prepared", ""}, "--prepared needs a file name"},
      {{"t.xml", "--pdf", "a.pdf", "--pdf", "b.pdf"}, "--pdf given twice"},
      {{"t.xml", "--var", "NOEQUALS"}, "--var NOEQUALS: expected NAME=VALUE"},
      {{"t.xml", "--var", " =1"}, "--var  =1: the name is empty"},
      {{"t.xml", "--csv", "Rows="}, "--csv Rows=: the file name is empty"},
      {{"t.xml", "--csv", "rows=a.csv", "--csv", "ROWS=b.csv"}, "--csv ROWS given twice"},
      {{"t.xml", "--csv", "строки=a.csv", "--csv", "СТРОКИ=b.csv"}, "--csv СТРОКИ given twice"},
      {{"t.xml", "--user-password", "u"}, "--user-password needs --pdf"},
      {{"t.xml", "--owner-password", "o"}, "--owner-password needs --pdf"},
      {{"t.xml", "--pdf", "o.pdf", "--user-password="}, "--user-password is empty"},
      {{"t.xml", "--pdf", "o.pdf", "--user-password", std::string(33, 'u')},
       "--user-password is 33 bytes long; a PDF password counts 32 bytes at most"},
      {{"t.xml", "--pdf", "o.pdf", "--owner-password", "пароль-из-семнадцати-букв"},
       "--owner-password is 47 bytes long; a PDF password counts 32 bytes at most"},
      // Not UTF-8: it would be read as Windows-1251, another text than the one typed.
      {{"t.xml", "--var", "T='\xCF\xF0\xE8'"}, "--var T: the text is not UTF-8"},
      {{"t.xml", "--time-limit", "0"}, "--time-limit 0: expected a number of seconds above 0"},
      {{"t.xml", "--time-limit", "-1"}, "--time-limit -1: expected a number of seconds above 0"},
      {{"t.xml", "--time-limit=1s"}, "--time-limit 1s: expected a number of seconds above 0"},
      {{"t.xml", "--time-limit", "inf"}, "--time-limit inf: expected a number of seconds above 0"},
      {{"t.xml", "--time-limit", "1", "--time-limit", "2"}, "--time-limit given twice"},
      {{"t.xml", "--progress=soon"}, "--progress soon: expected a number of seconds"},
      {{"t.xml", "--progress", "--quiet"}, "--progress and --quiet exclude each other"},
      {{"t.xml", "--quiet=yes"}, "--quiet takes no value"},
      {{"t.xml", "--no-file-access=1"}, "--no-file-access takes no value"},
      {{"t.xml", "--jobs", "2"}, "--jobs needs --batch"},
      {{"--batch", "j.tsv", "--jobs", "0"}, "--jobs 0: expected a number of processes from 1 to 1024"},
      {{"--batch", "j.tsv", "-j", "many"}, "--jobs many: expected a number of processes from 1 to 1024"},
      {{"--batch", "j.tsv", "--pdf", "o.pdf"}, "--pdf cannot go with --batch"},
      {{"--batch", "j.tsv", "--batch", "k.tsv"}, "--batch given twice"},
      {{"--batch", "j.tsv", "--png", "pages"}, "--png cannot go with --batch"},
      {{"t.xml", "--dpi", "150"}, "--dpi needs --png"},
      {{"t.xml", "--png="}, "--png needs a folder name"},
      {{"t.xml", "--png", "p", "--dpi", "0"}, "--dpi 0: expected a resolution from 1 to 2400"},
      {{"t.xml", "--png", "p", "--dpi", "2401"}, "--dpi 2401: expected a resolution from 1 to 2400"},
      {{"t.xml", "--png", "p", "--dpi", "high"}, "--dpi high: expected a resolution from 1 to 2400"},
      {{""}, "the template file name is empty"},
  };
  // Each row is parsed on its own, so a duplicate check can only see options within the same row.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    try {
      ParseRenderArguments(c.args);
      // Reached only when parsing returned normally, which for these rows means the line was
      // wrongly accepted.
      ADD_FAILURE() << "accepted";
    } catch (const EUsageError& e) {
      // Only EUsageError is caught. Any other exception leaves the test body and fails it.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// --help exits with reOk and prints usage. "-h" does not win over a later unknown option: parsing
// finishes first, so the error is reported with reUsage and nothing is written to the output
// stream.
TEST(RenderOptions, MainAnswersUsageAndHelp) {
  struct Case {
    Args args;
    int exitCode;
    const char* out;
    const char* err;
  };
  const Case cases[] = {
      {{"--help"}, reOk, "usage: report-render TEMPLATE.xml", ""},
      {{"t.xml", "-h", "--bogus"}, reUsage, "", "report-render: unknown option --bogus\n"},
      {{"t.xml", "--pdf"}, reUsage, "", "report-render: --pdf needs a value\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::ostringstream out, err;
    EXPECT_EQ(ReportRenderMain(c.args, out, err), c.exitCode);
    // Only the start of the output is compared, so the help text can grow. The error stream is
    // compared whole, including the "report-render: " prefix and the newline.
    EXPECT_EQ(out.str().substr(0, std::string(c.out).size()), c.out);
    EXPECT_EQ(err.str(), c.err);
  }
}

}  // namespace
}  // namespace fr
