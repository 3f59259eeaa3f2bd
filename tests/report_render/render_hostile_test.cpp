// report-render under unlucky and hostile use: outputs that are inputs or
// special files, attributes of replaced files, names the template and the
// command line do not agree on, scripts that run away or reach for files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "tests/report_render/render_fixture.h"

namespace fr {
namespace {

namespace fs = std::filesystem;
using testing::RenderTest;
using testing::runTool;
using testing::shellQuote;
using testing::templateWithScript;

// Unlike a mask with 07777, the file-type bits are kept so S_ISFIFO and S_ISCHR can test them; a
// failed stat gives 0, which matches no type.
mode_t modeOf(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST_F(RenderTest, AnOutputThatIsAnInputIsRefused) {
  // A symbolic link to the template and a hard link to the CSV file give the same inputs under
  // other names.
  fs::create_symlink(path("t.xml"), path("link.xml"));
  fs::create_hard_link(path("rows.csv"), path("hard.csv"));
  const std::string templateText = read("t.xml"), rowsText = read("rows.csv");
  struct Case {
    const char* what;
    std::string args;
    std::string message;
  };
  const std::string csv = " --csv Rows=" + q("rows.csv");
  // Each case names an input, or both outputs the same file, by a different spelling ("/./", "//",
  // a link); the message quotes the name as given and, where it differs, the file it resolves to.
  const Case cases[] = {
      {"the template", q("t.xml") + csv + " --pdf " + q("t.xml"), "--pdf " + path("t.xml") + " is the template"},
      {"the template by another spelling", q("t.xml") + csv + " --prepared " + shellQuote(dir.string() + "/./t.xml"),
       "--prepared " + dir.string() + "/./t.xml is the template " + path("t.xml")},
      {"the template through a link", q("t.xml") + csv + " --pdf " + q("link.xml"),
       "--pdf " + path("link.xml") + " is the template " + path("t.xml")},
      {"the CSV file", q("t.xml") + csv + " --pdf " + q("rows.csv"),
       "--pdf " + path("rows.csv") + " is the CSV file of --csv Rows"},
      {"the CSV file by a hard link", q("t.xml") + csv + " --prepared " + q("hard.csv"),
       "--prepared " + path("hard.csv") + " is the CSV file of --csv Rows " + path("rows.csv")},
      {"both outputs one file", q("t.xml") + csv + " --prepared " + q("o.pdf") + " --pdf " +
                                    shellQuote(dir.string() + "//o.pdf"),
       "--prepared and --pdf name the same file: " + path("o.pdf") + " and " + dir.string() + "//o.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = render(c.args);
    // The refusal is treated like a bad argument, exit 2, and the whole output must be exactly the
    // one message line.
    EXPECT_EQ(r.exitCode, 2) << r.output;
    EXPECT_EQ(r.output, "report-render: " + c.message + "; nothing was written\n");
    EXPECT_EQ(read("t.xml"), templateText);
    EXPECT_EQ(read("rows.csv"), rowsText);
    // Even the "both outputs one file" case, whose target did not exist, must not create it.
    EXPECT_FALSE(fs::exists(path("o.pdf")));
  }
}

// Renaming a new file over a FIFO or a device would put a plain file in its
// place; the data goes through it instead.
TEST_F(RenderTest, ASpecialFileIsWrittenThroughNotReplaced) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // The reader opens the FIFO before the writer can, or the writer's open waits for it.
  auto received = std::async(std::launch::async, [this] { return read("fifo"); });
  // The run must write the PDF into the FIFO, which the reader started above drains.
  const auto r = render(base() + " --pdf " + q("fifo"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // Should the run have failed before opening it, the reader still gets its end of file.
  if (const int fd = ::open(path("fifo").c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
  EXPECT_EQ(received.get().substr(0, 5), "%PDF-");
  // The FIFO must still be a FIFO afterwards, not a regular file renamed over it.
  EXPECT_TRUE(S_ISFIFO(modeOf(path("fifo"))));
  // /dev/null is a character device; writing the prepared report through it must succeed and leave
  // it a device.
  const auto null = render(base() + " --prepared /dev/null");
  EXPECT_EQ(null.exitCode, 0) << null.output;
  EXPECT_TRUE(S_ISCHR(modeOf("/dev/null")));
  // No temporary file may be left in the folder by either run.
  EXPECT_EQ(listing(), (std::vector<std::string>{"fifo", "rows.csv", "t.xml"}));
}

TEST_F(RenderTest, AReplacedOutputKeepsItsModeAndItsLink) {
  // Modes are set after writing, so the umask does not decide them.
  write("private.pdf", "old");
  ::chmod(path("private.pdf").c_str(), 0600);
  write("shared.fp3", "old");
  ::chmod(path("shared.fp3").c_str(), 0664);
  fs::create_directory(path("real"));
  write("real/target.pdf", "old");
  // The link's relative target is resolved from the link's own folder, here the test folder.
  fs::create_symlink("real/target.pdf", path("link.pdf"));
  // A link to a file not there yet makes the file where the link points.
  fs::create_symlink("real/new.pdf", path("dangling.pdf"));
  struct Case {
    std::string output;  // as given
    std::string file;    // that gets the data
    mode_t mode;
  };
  const Case cases[] = {
      {"private.pdf", "private.pdf", 0600},
      {"shared.fp3", "shared.fp3", 0664},
      {"link.pdf", "real/target.pdf", 0},
      {"dangling.pdf", "real/new.pdf", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // The extension picks the output switch; a prepared file starts with "<?x" as XML, a PDF with
    // "%PDF-".
    const bool pdf = c.output.ends_with(".pdf");
    const auto r = render(base() + (pdf ? " --pdf " : " --prepared ") + q(c.output));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(read(c.file).substr(0, pdf ? 5 : 3), pdf ? "%PDF-" : "<?x");
    // A mode of 0 marks cases where the mode is not checked.
    if (c.mode) {
      EXPECT_EQ(modeOf(path(c.file)) & 07777, c.mode);
    }
    // The given name must still be a symbolic link exactly when the data went to another file.
    EXPECT_EQ(fs::is_symlink(path(c.output)), c.output != c.file);
  }
  // new.pdf exists only because writing through the dangling link created it.
  EXPECT_EQ(listing("real"), (std::vector<std::string>{"new.pdf", "target.pdf"}));
  EXPECT_EQ(listing(), (std::vector<std::string>{"dangling.pdf", "link.pdf", "private.pdf", "real", "rows.csv",
                                                 "shared.fp3", "t.xml"}));
}

TEST_F(RenderTest, AFileNameAsLongAsTheSystemAllows) {
  // NAME_MAX - 4 letters plus ".pdf" makes a name of exactly NAME_MAX bytes, leaving no room to
  // lengthen it for a temporary name.
  const std::string name = std::string(NAME_MAX - 4, 'n') + ".pdf";
  const auto r = render(base() + " --pdf " + q(name));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(read(name).substr(0, 5), "%PDF-");
  // Three entries: the output and the two inputs, so no temporary file remains.
  EXPECT_EQ(listing().size(), 3u);
}

// A failed write (here the file-size limit) names its reason and leaves neither
// the output nor its temporary file.
TEST_F(RenderTest, AWriteOverTheFileSizeLimitFailsCleanly) {
  write("out.pdf", "old");
  // ulimit -f 2 limits the shell and the program it starts to a file size of two blocks, too small
  // for the PDF.
  const auto r = runTool("ulimit -f 2 && " + shellQuote(REPORT_RENDER_EXE) + " " + base() + " --pdf " + q("out.pdf"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("File too large"), std::string::npos) << r.output;
  // The old output must survive the failed write untouched.
  EXPECT_EQ(read("out.pdf"), "old");
  EXPECT_EQ(listing(), (std::vector<std::string>{"out.pdf", "rows.csv", "t.xml"}));
}

// What the template asks for by name and the command line does not give
// would make another report than the one meant: refused, nothing written.
TEST_F(RenderTest, NamesTheTemplateAndTheCommandLineDisagreeOn) {
  // The file has the column Amount where the template asks for Value.
  write("columns.csv", "Param,Amount\nТок,1600\n");
  struct Case {
    const char* what;
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"a band's data source not given", q("t.xml") + " --var \"Title='x'\"",
       "the band MasterData1 shows the data source \"Rows\", which is not given (--csv Rows=FILE)"},
      {"a field the CSV file lacks", q("t.xml") + " --csv Rows=" + q("columns.csv"),
       "--csv Rows: the template asks for the field \"Value\", which the CSV file does not have (it has: Param, "
       "Amount)"},
      {"a variable the template does not declare", base() + " --var Titel=1",
       "--var Titel: the template has no variable of that name (it has: Title)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case asks for a PDF, which must not appear.
    const auto r = render(c.args + " --pdf " + q("out.pdf"));
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("nothing was written"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(path("out.pdf")));
  }
}

TEST_F(RenderTest, LoadProblemsAreWarnedAndQuietSilencesThem) {
  // Two objects of one name: the reader keeps both and says so.
  const std::string memo = "<TfrxMemoView Name=\"PageMemo\"";
  // Renaming the footer's memo gives two objects named TitleMemo.
  write("dup.xml", testing::changedTemplate(memo, "<TfrxMemoView Name=\"TitleMemo\""));
  const std::string args = q("dup.xml") + " --csv Rows=" + q("rows.csv") + " --var Title=1 --pdf " + q("out.pdf");
  const auto r = render(args);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The warning names the template file and, below, the duplicated object.
  EXPECT_NE(r.output.find("report-render: warning: " + path("dup.xml") + ": "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("TitleMemo"), std::string::npos) << r.output;
  const auto quiet = render(args + " --quiet");
  EXPECT_EQ(quiet.exitCode, 0) << quiet.output;
  // With --quiet the whole output must be empty, not just free of the warning.
  EXPECT_EQ(quiet.output, "");
}

TEST_F(RenderTest, TimeLimitStopsARunawayScript) {
  // The loop never ends, so only the time limit can stop the run.
  write("endless.xml", templateWithScript("var i: Integer;\nbegin\n  i := 0;\n  while True do i := i + 1;\nend."));
  // Half a second of script time before the run is stopped.
  const auto r = render(q("endless.xml") + " --csv Rows=" + q("rows.csv") + " --time-limit 0.5 --pdf " + q("out.pdf"));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("Script time limit exceeded"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("the report's scripts ran longer than --time-limit"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(path("out.pdf")));
}

TEST_F(RenderTest, NoFileAccessKeepsScriptsInsideTheTemplateFolder) {
  // A folder beside the template's folder, reached from tpl only through "..".
  fs::create_directory(path("outside"));
  write("outside/secret.txt", "secret");
  fs::create_directory(path("tpl"));
  write("tpl/data.txt", "inside");
  const std::string outside = path("outside/written.txt");
  struct Case {
    const char* what;
    std::string script;
    // Whether the script's file access must be refused under --no-file-access.
    bool refused;
  };
  const Case cases[] = {
      {"the report saved outside", "begin\n  Report.SaveToFile('" + outside + "');\nend.", true},
      {"a string list saved outside",
       "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.Text := 'x';\n  L.SaveToFile('" + outside +
           "');\nend.",
       true},
      {"a string list saved beside the template",
       "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.SaveToFile('written.txt');\nend.", true},
      {"a file read outside",
       "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.LoadFromFile('" + path("outside/secret.txt") +
           "');\nend.",
       true},
      {"a file read through ..",
       "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.LoadFromFile('../outside/secret.txt');\nend.",
       true},
      {"a file read in the template's folder",
       "var L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.LoadFromFile('data.txt');\nend.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("tpl/t.xml", templateWithScript(c.script));
    fs::remove(path("out.pdf"));
    // The template lives in tpl, so "the template's folder" here is tpl, and relative script paths
    // such as data.txt and ../outside resolve from it.
    const auto r = render(q("tpl/t.xml") + " --csv Rows=" + q("rows.csv") + " --no-file-access --pdf " + q("out.pdf"));
    EXPECT_EQ(r.exitCode, c.refused ? 1 : 0) << r.output;
    // A refusal must say "is not allowed"; an allowed read must produce no such message.
    EXPECT_EQ(r.output.find("is not allowed") != std::string::npos, c.refused) << r.output;
    // A refused run writes no PDF; an allowed one must.
    EXPECT_EQ(fs::exists(path("out.pdf")), !c.refused);
    EXPECT_FALSE(fs::exists(outside));
    // Even saving beside the template is refused: reading, not writing, is what the switch leaves
    // inside that folder.
    EXPECT_FALSE(fs::exists(path("tpl/written.txt")));
  }
  // Without the switch the same script writes where it likes.
  write("tpl/t.xml", templateWithScript("begin\n  Report.SaveToFile('" + outside + "');\nend."));
  // The same script, run without --no-file-access.
  const auto r = render(q("tpl/t.xml") + " --csv Rows=" + q("rows.csv") + " --pdf " + q("out.pdf"));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(fs::exists(outside));
}

}  // namespace
}  // namespace fr
