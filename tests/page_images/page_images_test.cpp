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
#include "tests/page_images/image_compare.h"
#include "tests/pdf/external_tool.h"

namespace fr {
namespace {

namespace fs = std::filesystem;
using testing::currentTestFolder;
using testing::readFile;
using testing::runTool;
using testing::shellQuote;
using testing::toolAvailable;
using testing::writeTempFile;

std::unique_ptr<TfrxReportPage> makePage() {
  auto page = std::make_unique<TfrxReportPage>();
  page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 10;
  return page;
}

template <class T>
T* addView(TfrxReportPage& page, double left, double top, double width, double height) {
  auto* v = new T();
  v->SetParent(&page);
  v->SetLeft(left);
  v->SetTop(top);
  v->SetWidth(width);
  v->SetHeight(height);
  return v;
}

TfrxMemoView* addMemo(TfrxReportPage& page, double left, double top, double width, double height,
                      const std::string& text, const std::string& fontName = "Arial", std::uint8_t style = 0,
                      int size = 11) {
  auto* m = addView<TfrxMemoView>(page, left, top, width, height);
  TFont f;
  f.Name = fontName;
  f.Style = style;
  f.Size = size;
  m->SetFont(f);
  m->SetText(text);
  return m;
}

std::string gradientPicture() {
  TJPEGImage img;
  img.Width = 64;
  img.Height = 32;
  for (int y = 0; y < img.Height; ++y)
    for (int x = 0; x < img.Width; ++x)
      img.Pixels.insert(img.Pixels.end(), {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 8),
                                           static_cast<std::uint8_t>(200)});
  std::string out;
  EXPECT_TRUE(EncodeJPEG(img, 92, out));
  return out;
}

// A page with what the writer draws: frames of every style, fills, rotated
// text, a picture, bold and italic, and text that takes fallback fonts.
std::unique_ptr<TfrxReportPage> samplePage() {
  auto page = makePage();
  auto* framed = addMemo(*page, 20, 20, 300, 40, "Рамка и заливка: frame and fill", "Arial", fsBold, 14);
  framed->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
  framed->Frame.SetWidth(2);
  framed->FillHolder.SetColor(0xA0E0FF);
  auto* dashed = addMemo(*page, 340, 20, 300, 40, "Italic, dashed frame", "Times New Roman", fsItalic, 12);
  dashed->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
  dashed->Frame.SetStyle(fsDash);
  dashed->Frame.SetColor(0x0000C0);
  auto* rotated = addMemo(*page, 20, 80, 40, 200, "Повёрнутый текст", "Arial", 0, 12);
  rotated->SetRotation(90);
  rotated->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
  auto* slanted = addMemo(*page, 100, 120, 200, 60, "Slanted 30°", "Courier New", fsBold, 16);
  slanted->SetRotation(30);
  // Tagged text: runs of several fonts, shifts, spans of actual text.
  addMemo(*page, 340, 80, 320, 30, "中文字体回退 <b>and</b> العربية نص", "Arial", 0, 14)->AllowHTMLTags = true;
  addMemo(*page, 340, 110, 150, 24, "中文字体", "WenQuanYi Micro Hei", 0, 14);
  addMemo(*page, 500, 110, 160, 24, "العربية نص", "Noto Sans Arabic", 0, 14)->RTLReading = true;
  auto* right = addMemo(*page, 340, 140, 320, 60,
                        "A longer paragraph that wraps over lines, right aligned, in the memo's own font.", "Arial", 0,
                        10);
  right->HAlign = haRight;
  right->WordWrap = true;
  addView<TfrxPictureView>(*page, 340, 200, 160, 80)->Picture = gradientPicture();
  auto* shape = addView<TfrxShapeView>(*page, 520, 200, 120, 80);
  shape->Shape = skEllipse;
  shape->FillHolder.SetColor(0x40C040);
  auto* line = addView<TfrxLineView>(*page, 20, 300, 600, 0);
  line->Frame.SetWidth(3);
  line->Frame.SetColor(0x2020E0);
  return page;
}

std::string exportPages(const std::vector<TfrxReportPage*>& pages) {
  TfrxPDFExport e;
  std::ostringstream out;
  e.Stream = &out;
  EXPECT_TRUE(e.Start());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    e.StartPage(*pages[i], static_cast<int>(i));
    for (TfrxComponent* c : pages[i]->AllObjects()) e.ExportObject(*c);
    e.FinishPage(*pages[i], static_cast<int>(i));
  }
  e.Finish();
  return out.str();
}

// The page drawn by poppler at `dpi`.
Image popplerPage(const std::string& pdf, int page, int dpi) {
  const fs::path file = writeTempFile("page.pdf", pdf);
  const fs::path stem = currentTestFolder() / ("poppler-" + std::to_string(dpi));
  const auto r = runTool("pdftoppm -png -singlefile -r " + std::to_string(dpi) + " -f " + std::to_string(page + 1) +
                         " -l " + std::to_string(page + 1) + " " + shellQuote(file.string()) + " " +
                         shellQuote(stem.string()));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return Image::FromPNGFile(stem.string() + ".png");
}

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
    if (!toolAvailable("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  }
  // Replay and poppler agree but for anti-aliasing, at two resolutions.
  void ExpectSameAsPoppler(const std::string& pdf, int page, const std::string& what) {
    for (int dpi : {96, 150}) {
      const Image ours = replayedPage(pdf, page, dpi), theirs = popplerPage(pdf, page, dpi);
      const ImageDifference d = Compare(ours, theirs);
      EXPECT_TRUE(d.SameSize) << what << " at " << dpi << " dpi: " << ours.Width << "x" << ours.Height << " vs "
                              << theirs.Width << "x" << theirs.Height;
      EXPECT_GT(theirs.InkShare(), 0.005) << what << ": the reference page is empty";
      EXPECT_LT(d.DifferentShare, 0.005) << what << " at " << dpi << " dpi: " << d.Describe();
      if (d.DifferentShare >= 0.005 || std::getenv("FR_KEEP_PAGE_IMAGES")) {
        // Kept for a look when the test fails, or when asked.
        const fs::path keep = fs::path(FR_BINARY_DIR_PATH) / "page_images_failures";
        fs::create_directories(keep);
        ours.SavePNG((keep / (what + "-" + std::to_string(dpi) + "-ours.png")).string());
        theirs.SavePNG((keep / (what + "-" + std::to_string(dpi) + "-poppler.png")).string());
        testing::writeFile(keep / (what + ".pdf"), pdf);
      }
    }
  }
};

TEST_F(PageImagesTest, SamplePageLooksAsPopplerDrawsIt) {
  auto page = samplePage();
  ExpectSameAsPoppler(exportPages({page.get()}), 0, "sample");
}

#ifdef QUESTIONNAIRE_EXE
TEST_F(PageImagesTest, QuestionnaireLooksAsPopplerDrawsIt) {
  const fs::path pdf = currentTestFolder() / "questionnaire.pdf";
  // The window's headless save, with a few answers changed from the defaults.
  const auto r = runTool("env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY " + shellQuote(QUESTIONNAIRE_EXE) +
                         " --series 1 --text 'Edit2=ООО Ромашка' --click 3:1 --quantity 3 --pdf " + shellQuote(pdf.string()));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const std::string bytes = readFile(pdf);
  TfrxPDFReplay doc;
  std::string error;
  ASSERT_TRUE(doc.Open(bytes, error)) << error;
  ASSERT_GE(doc.PageCount(), 1);
  for (int i = 0; i < doc.PageCount(); ++i) ExpectSameAsPoppler(bytes, i, "questionnaire-" + std::to_string(i + 1));
}
#endif

// Two pages of a template run by the engine, as report-render would.
std::string twoPageTemplate() {
  auto page = [](int n) {
    return "<TfrxReportPage Name=\"Page" + std::to_string(n) +
           "\" PaperWidth=\"148\" PaperHeight=\"105\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" "
           "BottomMargin=\"10\"><TfrxReportTitle Name=\"Title" + std::to_string(n) +
           "\" Height=\"60\" Width=\"480\"><TfrxMemoView Name=\"Memo" + std::to_string(n) +
           "\" Width=\"300\" Height=\"30\" Font.Name=\"Arial\" Font.Height=\"-16\" ParentFont=\"False\" "
           "Frame.Typ=\"15\" Text=\"Страница " + std::to_string(n) + "\"/></TfrxReportTitle></TfrxReportPage>";
  };
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TfrxReport Version=\"5.2.3\">" + page(1) + page(2) +
         "</TfrxReport>";
}

// The template loaded into a report with the band engine in place.
class PagesAsPNG : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallReportRuntime();
    report.EngineOptions.NewSilentMode = simSilent;
    report.LoadFromString(twoPageTemplate());
  }
  TfrxReport report;
};

TEST_F(PagesAsPNG, EveryPageIsWrittenAsNumberedFilesAtTheResolution) {
  ASSERT_TRUE(report.Prepare()) << (report.Errors().empty() ? "" : report.Errors().front());
  const fs::path folder = currentTestFolder() / "made" / "here";
  std::string error;
  ASSERT_TRUE(ExportPagesAsPNG(report, folder.string(), 150, error)) << error;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"page-001.png", "page-002.png"}));
  // A6 landscape, 148 x 105 mm, at 150 dpi.
  const Image first = Image::FromPNGFile((folder / "page-001.png").string());
  EXPECT_NEAR(first.Width, 148 / 25.4 * 150, 1);
  EXPECT_NEAR(first.Height, 105 / 25.4 * 150, 1);
  EXPECT_GT(first.InkShare(), 0.001);
  // Each page shows its own text: the pictures differ.
  const Image second = Image::FromPNGFile((folder / "page-002.png").string());
  EXPECT_GT(Compare(first, second).Different, 0);
}

TEST_F(PagesAsPNG, AFolderThatCannotBeWrittenFailsWithoutFiles) {
  ASSERT_TRUE(report.Prepare());
  const fs::path file = writeTempFile("a-file", "not a folder");
  std::string error;
  EXPECT_FALSE(ExportPagesAsPNG(report, (file / "pages").string(), 96, error));
  EXPECT_NE(error.find("a-file"), std::string::npos) << error;

  if (geteuid() != 0) {  // root writes anywhere
    const fs::path locked = currentTestFolder() / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    error.clear();
    EXPECT_FALSE(ExportPagesAsPNG(report, locked.string(), 96, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_empty(locked));
    fs::permissions(locked, fs::perms::owner_all);
  }
  error.clear();
  EXPECT_FALSE(ExportPagesAsPNG(report, (currentTestFolder() / "dpi").string(), 0, error));
  EXPECT_NE(error.find("dpi"), std::string::npos) << error;
}

// A fresh page's PDF, uncompressed so that its content can be broken by hand.
std::string plainPDF() {
  auto page = samplePage();
  TfrxPDFExport e;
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

std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(PageReplay, DamagedFilesAreRefusedWithAReason) {
  const std::string good = plainPDF();
  {
    TfrxPDFReplay doc;
    std::string error;
    ASSERT_TRUE(doc.Open(good, error)) << error;
    CountingPainter painter;
    ASSERT_TRUE(doc.DrawPage(0, painter, error)) << error;
  }
  // The content stream up to its first text object, the rest lost.
  const auto content = good.find("BT\r\n");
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
  const int object = std::stoi(pdf.substr(file + 11));
  const auto head = pdf.find("\r\n" + std::to_string(object) + " 0 obj");
  const auto data = pdf.find("stream\r\n", head) + 8;
  for (std::size_t i = data; i < data + 64; ++i) pdf[i] = 'x';
  TfrxPDFReplay doc;
  std::string error;
  ASSERT_TRUE(doc.Open(pdf, error)) << error;
  EXPECT_EQ(RenderPDFPage(doc, 0, 72, error), nullptr);
  EXPECT_NE(error.find("font"), std::string::npos) << error;
}

}  // namespace
}  // namespace fr
