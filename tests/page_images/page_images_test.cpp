// Pages replayed from the PDF onto a raster image against poppler's own
// rendering of the same file (pdftoppm), the PNG export of a whole report,
// and the replay refusing damaged files.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/report_runtime.h"
#include "pdf/export_pdf.h"
#include "pdf/jpeg_writer.h"
#include "pdf/page_images.h"
#include "pdf/page_replay.h"
#include "report/page.h"
#include "report/report.h"
#include "report/views.h"
#include "tests/page_images/sample_pages.h"
#include "tests/pdf/external_tool.h"

namespace fr {
namespace {

using namespace fr::test;
using testing::toolAvailable;

// Opens the PDF bytes with the replay, rasterises one page at `dpi` and decodes the canvas's PNG
// back into an Image. If opening or drawing fails, the EXPECTs record the error and an empty Image
// is returned; Compare then stops at zero compared pixels and leaves DifferentShare at 1, so the
// comparison fails too.
Image replayedPage(const std::string& pdf, int page, int dpi) {
  TfrxPDFReplay doc;
  std::string error;
  EXPECT_TRUE(doc.Open(pdf, error)) << error;
  auto canvas = RenderPDFPage(doc, page, dpi, error);
  EXPECT_TRUE(canvas) << error;
  return canvas ? Image::FromPNGBytes(canvas->EncodePNG()) : Image{};
}

class PageImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test here compares against pdftoppm's output, so without it the whole fixture is
    // skipped rather than failed.
    if (!toolAvailable("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  }
  // Hands replayedPage to the shared check, which runs the 96 and 150 dpi comparison; preview_test
  // passes a different renderer to the same check.
  void ExpectSameAsPoppler(const std::string& pdf, int page, const std::string& what) {
    ExpectSameAsPopplerDrawsIt(pdf, page, what, replayedPage);
  }
};

TEST_F(PageImagesTest, SamplePageLooksAsPopplerDrawsIt) {
  auto page = samplePage();
  // The sample page exported on its own, so the page index is 0.
  ExpectSameAsPoppler(exportPages({page.get()}), 0, "sample");
}

#ifdef QUESTIONNAIRE_EXE
TEST_F(PageImagesTest, QuestionnaireLooksAsPopplerDrawsIt) {
  const std::string bytes = questionnairePDF();
  TfrxPDFReplay doc;
  std::string error;
  ASSERT_TRUE(doc.Open(bytes, error)) << error;
  ASSERT_GE(doc.PageCount(), 1);
  // Every page of the questionnaire is checked; names count from 1, so kept images read
  // questionnaire-1, questionnaire-2 and so on.
  for (int i = 0; i < doc.PageCount(); ++i) ExpectSameAsPoppler(bytes, i, "questionnaire-" + std::to_string(i + 1));
}
#endif

// Two pages of a template run by the engine, as report-render would.
std::string twoPageTemplate() {
  // One page of template XML: 148 by 105 mm with 10 mm margins, holding a title band with one
  // framed memo. The memo's text carries the page number, so the two rendered pages must differ.
  auto page = [](int n) {
    return "<TfrxReportPage Name=\"Page" + std::to_string(n) +
           "\" PaperWidth=\"148\" PaperHeight=\"105\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" "
           "BottomMargin=\"10\"><TfrxReportTitle Name=\"Title" + std::to_string(n) +
           "\" Height=\"60\" Width=\"480\"><TfrxMemoView Name=\"Memo" + std::to_string(n) +
           "\" Width=\"300\" Height=\"30\" Font.Name=\"Arial\" Font.Height=\"-16\" ParentFont=\"False\" "
           "Frame.Typ=\"15\" Text=\"Страница " + std::to_string(n) + "\"/></TfrxReportTitle></TfrxReportPage>";
  };
  // Both pages go into one report, in order.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"5.2.3\">" + page(1) + page(2) +
         "</TfrxReport>";
}

// The template loaded into a report with the band engine in place.
class PagesAsPNG : public ::testing::Test {
 protected:
  void SetUp() override {
    // The runtime is installed before the template is loaded, and silent mode is set before
    // loading as well.
    InstallReportRuntime();
    report.EngineOptions.NewSilentMode = simSilent;
    report.LoadFromString(twoPageTemplate());
  }
  TfrxReport report;
};

TEST_F(PagesAsPNG, EveryPageIsWrittenAsNumberedFilesAtTheResolution) {
  // On failure, only the first of the report's errors is printed.
  ASSERT_TRUE(report.Prepare()) << (report.Errors().empty() ? "" : report.Errors().front());
  // The test makes neither "made" nor "here", so the export must create both levels for the
  // listing below to work.
  const fs::path folder = currentTestFolder() / "made" / "here";
  std::string error;
  ASSERT_TRUE(ExportPagesAsPNG(report, folder.string(), 150, error)) << error;
  std::vector<std::string> names;
  // directory_iterator gives no order, so the names are sorted before comparing.
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"page-001.png", "page-002.png"}));
  // A6 landscape, 148 x 105 mm, at 150 dpi.
  const Image first = Image::FromPNGFile((folder / "page-001.png").string());
  // 148 / 25.4 * 150 = 874.0 px and 105 / 25.4 * 150 = 620.1 px; a tolerance of 1 allows rounding
  // either way.
  EXPECT_NEAR(first.Width, 148 / 25.4 * 150, 1);
  EXPECT_NEAR(first.Height, 105 / 25.4 * 150, 1);
  // Guards against a page of the right size that is blank.
  EXPECT_GT(first.InkShare(), 0.001);
  // Each page shows its own text: the pictures differ.
  const Image second = Image::FromPNGFile((folder / "page-002.png").string());
  EXPECT_GT(Compare(first, second).Different, 0);
}

TEST_F(PagesAsPNG, AFolderThatCannotBeWrittenFailsWithoutFiles) {
  ASSERT_TRUE(report.Prepare());
  // A regular file is written, and a path below it is used as the folder, so no folder can ever be
  // created there; the error must name that file.
  const fs::path file = writeTempFile("a-file", "not a folder");
  std::string error;
  EXPECT_FALSE(ExportPagesAsPNG(report, (file / "pages").string(), 96, error));
  EXPECT_NE(error.find("a-file"), std::string::npos) << error;

  if (geteuid() != 0) {  // root writes anywhere
    const fs::path locked = currentTestFolder() / "locked";
    fs::create_directories(locked);
    // Read and execute but no write: nothing can be created inside. The check below also requires
    // that no partial file is left, and full rights are given back afterwards.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    error.clear();
    EXPECT_FALSE(ExportPagesAsPNG(report, locked.string(), 96, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_empty(locked));
    fs::permissions(locked, fs::perms::owner_all);
  }
  error.clear();
  // A resolution of 0 is refused, and the error must mention dpi.
  EXPECT_FALSE(ExportPagesAsPNG(report, (currentTestFolder() / "dpi").string(), 0, error));
  EXPECT_NE(error.find("dpi"), std::string::npos) << error;
}

// A fresh page's PDF, uncompressed so that its content can be broken by hand.
std::string plainPDF() {
  auto page = samplePage();
  TfrxPDFExport e;
  // With compression off, the content stream and the dictionaries stay plain text, so the cases
  // below can find and edit them by their CR LF line endings.
  e.Compressed = false;
  std::ostringstream out;
  e.Stream = &out;
  EXPECT_TRUE(e.Start());
  e.StartPage(*page, 0);
  for (TfrxComponent* c : page->AllObjects()) e.ExportObject(*c);
  e.FinishPage(*page, 0);
  e.Finish();
  return out.str();
}

// Counts what reaches it; the replay's errors are the point here.
class CountingPainter : public TfrxPagePainter {
 public:
  // Counts every painter call; no test reads the count, since only the replay's errors are
  // checked.
  int Calls = 0;
  void BeginPage(double, double) override { ++Calls; }
  void Save() override { ++Calls; }
  void Restore() override { ++Calls; }
  void Clip(const TfrxReplayPath&, bool) override { ++Calls; }
  void Fill(const TfrxReplayPath&, const TfrxPDFColor&, bool) override { ++Calls; }
  void Stroke(const TfrxReplayPath&, const TfrxPDFColor&, const TfrxStrokeStyle&, const TfrxPDFMatrix&) override {
    ++Calls;
  }
  void DrawGlyphs(const TfrxGlyphRun&) override { ++Calls; }
  void DrawImage(const TfrxReplayImage&, const TfrxPDFMatrix&) override { ++Calls; }
};

// Replaces only the first occurrence. If `from` is missing, the EXPECT fails and the string comes
// back unchanged, so that case also fails on its reason.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(PageReplay, DamagedFilesAreRefusedWithAReason) {
  const std::string good = plainPDF();
  {
    // The unedited file must open and draw cleanly; otherwise each case's error could come from
    // something other than its own edit.
    TfrxPDFReplay doc;
    std::string error;
    ASSERT_TRUE(doc.Open(good, error)) << error;
    CountingPainter painter;
    ASSERT_TRUE(doc.DrawPage(0, painter, error)) << error;
  }
  // The content stream up to its first text object, the rest lost.
  const auto content = good.find("BT\r\n");
  // Erasing from just past "BT\r\n" up to "endstream" leaves an open text object with nothing
  // after it. For example, with BT at 1000 and endstream at 1500, the 496 bytes from 1004 onward
  // are removed.
  const auto contentEnd = good.find("endstream", content);
  std::string truncated = good;
  truncated.erase(content + 4, contentEnd - content - 4);

  struct Case {
    const char* name;
    std::string pdf;
    std::string reason;  // a piece of the error
  };
  const std::vector<Case> cases = {
      {"not a PDF", "GIF89a", "not a PDF"},
      {"no pages at all", replaced(good, "/Type /Page\r\n", "/Type /Leaf\r\n"), "page"},
      {"a font the page does not list", replaced(good, "/F0 ", "/F9 "), "/F9"},
      {"an operator the writer never emits", replaced(good, " re\r\n", " zz\r\n"), "zz"},
      {"content cut short inside a text object", truncated, "text object"},
      {"a colour without its operands", replaced(good, "\r\nBT\r\n", "\r\nrg\r\nBT\r\n"), "operands"},
      {"text shown outside a text object", replaced(good, "BT\r\n", "<0001> Tj\r\nBT\r\n"), "outside a text object"},
      {"a font that is not embedded", replaced(good, "/FontFile2", "/FontFileX"), "not embedded"},
      {"a picture that is not a JPEG", replaced(good, "/DCTDecode", "/JBIG2Decode"), "JPEG"},
  };
  // Each case opens the file and draws page after page until a call fails. The case passes if
  // drawing failed, or if the document had no pages (error "no page", which contains "page"), and
  // if the error holds the case's reason.
  for (const Case& c : cases) {
    TfrxPDFReplay doc;
    std::string error;
    CountingPainter painter;
    bool drawn = doc.Open(c.pdf, error);
    for (int i = 0; drawn && i < doc.PageCount(); ++i) drawn = doc.DrawPage(i, painter, error);
    if (drawn && doc.PageCount() == 0) error = "no page";
    EXPECT_TRUE(!drawn || doc.PageCount() == 0) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(PageReplay, AFontProgramFreeTypeCannotReadIsAnErrorOfTheRasterPainter) {
  std::string pdf = plainPDF();
  // The first font program's bytes overwritten, its length kept.
  const auto file = pdf.find("/FontFile2 ");
  ASSERT_NE(file, std::string::npos);
  // "/FontFile2 " is 11 characters, so stoi reads the referenced object number; for "/FontFile2 12
  // 0 R" it gives 12.
  const int object = std::stoi(pdf.substr(file + 11));
  // The leading CR LF makes "112 0 obj" unable to match object 12.
  const auto head = pdf.find("\r\n" + std::to_string(object) + " 0 obj");
  // Adding 8 skips "stream\r\n", so `data` points at the first byte of the font program.
  const auto data = pdf.find("stream\r\n", head) + 8;
  // 64 bytes are overwritten and the stream length is left alone, so the file still opens and the
  // failure shows up only when the raster painter loads the font.
  for (std::size_t i = data; i < data + 64; ++i) pdf[i] = 'x';
  TfrxPDFReplay doc;
  std::string error;
  ASSERT_TRUE(doc.Open(pdf, error)) << error;
  // Rasterising fails with no canvas, and the error must mention the font.
  EXPECT_EQ(RenderPDFPage(doc, 0, 72, error), nullptr);
  EXPECT_NE(error.find("font"), std::string::npos) << error;
}

}  // namespace
}  // namespace fr
