// The Qt side of the replay: the page drawn by the Qt painter against
// poppler's rendering, printing through the print path to a PDF file, and
// the preview window's navigation and zoom.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>
#include <regex>

#include "app/preview_window.h"
#include "tests/page_images/sample_pages.h"

namespace fr {
namespace {

using namespace fr::test;
using testing::toolAvailable;

// The QApplication is made once and never destroyed. argc and argv are static because QApplication
// keeps references to them for its whole life.
QApplication& App() {
  static int argc = 1;
  static char name[] = "preview_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Converts to 24-bit RGB and copies width * 3 bytes of each scanline. QImage rows can be padded to
// a 4-byte boundary, so copying the whole buffer at once would shift the rows.
Image FromQImage(const QImage& q) {
  Image img;
  const QImage rgb = q.convertToFormat(QImage::Format_RGB888);
  img.Width = rgb.width();
  img.Height = rgb.height();
  for (int y = 0; y < rgb.height(); ++y) {
    const uchar* line = rgb.constScanLine(y);
    img.RGB.insert(img.RGB.end(), line, line + rgb.width() * 3);
  }
  return img;
}

// The Qt painter's counterpart of the raster replay. A null image becomes an empty Image, and
// Compare then fails it.
Image QtPage(const std::string& pdf, int page, int dpi) {
  TfrxPDFReplay doc;
  std::string error;
  EXPECT_TRUE(doc.Open(pdf, error)) << error;
  QString why;
  const QImage image = RenderPDFPageQt(doc, page, dpi, &why);
  EXPECT_FALSE(image.isNull()) << why.toStdString();
  return FromQImage(image);
}

// Pages of three lines: the sample page, a second page and a landscape third.
std::string threePages() {
  // The second page is portrait with its own text; the third is turned to landscape, so printing
  // must keep each page's size and orientation.
  auto first = samplePage(), second = makePage(), third = makePage();
  addMemo(*second, 20, 20, 300, 30, "Вторая страница");
  third->SetOrientation(poLandscape);
  addMemo(*third, 20, 20, 300, 30, "Третья страница, альбомная");
  return exportPages({first.get(), second.get(), third.get()});
}

class PreviewTest : public ::testing::Test {
 protected:
  // A QApplication must exist before any widget or QImage painting.
  void SetUp() override { App(); }
  // Some of these tests need both tools; the window tests need neither and never skip.
  static bool Poppler() { return toolAvailable("pdftoppm") && toolAvailable("pdftotext"); }
};

TEST_F(PreviewTest, QtPainterDrawsAsPopplerDoes) {
  if (!Poppler()) GTEST_SKIP() << "poppler-utils is not installed";
  auto page = samplePage();
  // The same 96 and 150 dpi comparison as the raster replay, with QtPage as the renderer.
  ExpectSameAsPopplerDrawsIt(exportPages({page.get()}), 0, "qt-sample", QtPage);
#ifdef QUESTIONNAIRE_EXE
  ExpectSameAsPopplerDrawsIt(questionnairePDF(), 0, "qt-questionnaire", QtPage);
#endif
}

// Sizes of the pages in whole points, "595x842".
std::vector<std::string> PageSizes(const std::string& pdf, const std::string& name) {
  // pdfinfo with -f 1 -l 99 lists a size line for each of the first 99 pages. The regex takes
  // width and height, and both are rounded: "Page    1 size: 595.276 x 841.89 pts" becomes
  // "595x842".
  const auto info = runTool("pdfinfo -f 1 -l 99 " + shellQuote(writeTempFile(name, pdf).string()));
  EXPECT_EQ(info.exitCode, 0) << info.output;
  std::vector<std::string> sizes;
  const std::regex size("Page +[0-9]+ size: +([0-9.]+) x ([0-9.]+)");
  for (auto it = std::sregex_iterator(info.output.begin(), info.output.end(), size); it != std::sregex_iterator(); ++it)
    sizes.push_back(std::to_string(std::lround(std::stod((*it)[1].str()))) + "x" +
                    std::to_string(std::lround(std::stod((*it)[2].str()))));
  return sizes;
}

// Prints pages `first` to `last` through QPrinter's PDF output and returns the written file's
// bytes. The range test shows that a `last` of 0 prints up to the final page.
std::string Print(const std::string& pdf, int first = 1, int last = 0) {
  TfrxPDFReplay doc;
  std::string error;
  EXPECT_TRUE(doc.Open(pdf, error)) << error;
  const fs::path printed = currentTestFolder() / "printed.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(printed.string()));
  QString why;
  EXPECT_TRUE(PrintPDFPages(printer, doc, &why, first, last)) << why.toStdString();
  return readFile(printed);
}

TEST_F(PreviewTest, PrintingToAPDFFileGivesTheSamePages) {
  if (!Poppler()) GTEST_SKIP() << "poppler-utils is not installed";
  std::vector<std::pair<std::string, std::string>> documents = {{"three-pages", threePages()}};
#ifdef QUESTIONNAIRE_EXE
  documents.emplace_back("questionnaire", questionnairePDF());
#endif
  for (const auto& [name, pdf] : documents) {
    const std::string printed = Print(pdf);
    // Each page at its own size and way round, and drawn alike by poppler.
    const auto sizes = PageSizes(pdf, "exported.pdf");
    EXPECT_EQ(PageSizes(printed, "printed-info.pdf"), sizes) << name;
    for (int page = 0; page < static_cast<int>(sizes.size()); ++page) {
      // Both files are rasterised by poppler at 96 dpi, so only differences in content count, and
      // they must stay below 0.5% of the pixels.
      const Image original = popplerPage(pdf, page, 96), copy = popplerPage(printed, page, 96);
      const ImageDifference d = Compare(copy, original);
      EXPECT_TRUE(d.SameSize) << name;
      EXPECT_LT(d.DifferentShare, 0.005) << name << " page " << page + 1 << ": " << d.Describe();
    }
  }
}

TEST_F(PreviewTest, PrintingARangeOfPages) {
  if (!Poppler()) GTEST_SKIP() << "poppler-utils is not installed";
  const std::string pdf = threePages();
  const auto all = PageSizes(pdf, "all.pdf");
  ASSERT_EQ(all.size(), 3u);
  // Pages 2 to 3 give the second and third sizes; 3 to 0 gives the last page only.
  EXPECT_EQ(PageSizes(Print(pdf, 2, 3), "range.pdf"), (std::vector<std::string>{all[1], all[2]}));
  EXPECT_EQ(PageSizes(Print(pdf, 3, 0), "last.pdf"), (std::vector<std::string>{all[2]}));
  TfrxPDFReplay doc;
  std::string error;
  ASSERT_TRUE(doc.Open(pdf, error));
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((currentTestFolder() / "none.pdf").string()));
  QString why;
  // A range whose first page is after its last is refused with a reason.
  EXPECT_FALSE(PrintPDFPages(printer, doc, &why, 3, 2));
  EXPECT_FALSE(why.isEmpty());
}

// Only a key press is sent, with no release.
void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
}

// A vertical angle delta at the viewport's centre: 120 is one wheel notch, and a negative delta
// scrolls down.
void Wheel(QWidget* viewport, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
  QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
}

TEST_F(PreviewTest, WindowPagesAndZoomsAsDocumentViewersDo) {
  TPreviewWindow window(nullptr, threePages());
  window.resize(900, 700);
  window.show();
  QApplication::processEvents();
  ASSERT_TRUE(window.Problem().isEmpty()) << window.Problem().toStdString();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Просмотр"));
  ASSERT_EQ(window.PageCount(), 3);
  auto* scroll = window.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  QScrollBar* bar = scroll->verticalScrollBar();

  // Fit page: the whole page inside the view; fit width: as wide as the view.
  window.SetZoomMode(TPreviewWindow::zmFitPage);
  // PageImage is in device pixels; dividing by its ratio gives the logical size that the viewport
  // is measured in.
  const QSize page = window.PageImage().size() / window.PageImage().devicePixelRatio();
  EXPECT_LE(page.height(), scroll->viewport()->height());
  EXPECT_LE(page.width(), scroll->viewport()->width());
  window.SetZoomMode(TPreviewWindow::zmFitWidth);
  const QSize wide = window.PageImage().size() / window.PageImage().devicePixelRatio();
  EXPECT_GT(wide.width(), page.width());
  EXPECT_LE(wide.width(), scroll->viewport()->width());
  // Fit-width must leave the page taller than the view, or the Page Down steps below could not
  // scroll within the page.
  EXPECT_GT(bar->maximum(), 0) << "a page fitted to the width is taller than the view";

  // Page Down scrolls through the page first, then turns it.
  EXPECT_EQ(window.CurrentPage(), 0);
  Key(scroll, Qt::Key_PageDown);
  EXPECT_EQ(window.CurrentPage(), 0);
  EXPECT_GT(bar->value(), 0);
  // At most 20 presses are allowed to reach the page end; after the turn, the new page starts at
  // the top.
  for (int i = 0; i < 20 && window.CurrentPage() == 0; ++i) Key(scroll, Qt::Key_PageDown);
  EXPECT_EQ(window.CurrentPage(), 1);
  EXPECT_EQ(bar->value(), 0);
  // Page Up at the top goes back to the previous page's bottom.
  Key(scroll, Qt::Key_PageUp);
  EXPECT_EQ(window.CurrentPage(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  Key(scroll, Qt::Key_End);
  EXPECT_EQ(window.CurrentPage(), 2);
  Key(scroll, Qt::Key_Home);
  EXPECT_EQ(window.CurrentPage(), 0);

  // The wheel past the page's end turns it.
  bar->setValue(bar->maximum());
  // With the bar at its maximum, one notch down turns to page 2; one notch up from that page's top
  // goes back.
  Wheel(scroll->viewport(), -120);
  EXPECT_EQ(window.CurrentPage(), 1);
  Wheel(scroll->viewport(), 120);
  EXPECT_EQ(window.CurrentPage(), 0);

  // Zoom by keys and by Ctrl+wheel, within bounds.
  window.SetZoom(1);
  Key(scroll, Qt::Key_Plus);
  // Each step is a factor of 1.25: 1 becomes 1.25, two steps down give 1 and then 0.8, and
  // Ctrl+wheel up brings it back to 1.
  EXPECT_NEAR(window.Zoom(), 1.25, 1e-9);
  EXPECT_EQ(window.ZoomMode(), TPreviewWindow::zmManual);
  Key(scroll, Qt::Key_Minus);
  Key(scroll, Qt::Key_Minus);
  EXPECT_NEAR(window.Zoom(), 0.8, 1e-9);
  Wheel(scroll->viewport(), 120, Qt::ControlModifier);
  EXPECT_NEAR(window.Zoom(), 1, 1e-9);
  EXPECT_EQ(window.CurrentPage(), 0) << "Ctrl+wheel zooms, it does not turn pages";
  // 1.25 to the 40th power is far above 8, so these presses reach the zoom's upper bound.
  for (int i = 0; i < 40; ++i) Key(scroll, Qt::Key_Plus);
  EXPECT_LE(window.Zoom(), 8);
  const QSize big = window.PageImage().size() / window.PageImage().devicePixelRatio();
  EXPECT_GT(big.width(), wide.width());

  // Page numbers out of range are clamped to the first or last page.
  window.GoToPage(99);
  EXPECT_EQ(window.CurrentPage(), 2);
  window.GoToPage(-5);
  EXPECT_EQ(window.CurrentPage(), 0);
}

TEST_F(PreviewTest, ADamagedDocumentShowsWhyInsteadOfAPage) {
  // Both garbage bytes and an empty document must show a reason and no page, and navigation keys
  // must leave the page at 0.
  for (const std::string& pdf : {std::string("not a PDF at all"), std::string()}) {
    TPreviewWindow window(nullptr, pdf);
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(window.Problem().isEmpty());
    EXPECT_TRUE(window.PageImage().isNull());
    Key(window.findChild<QScrollArea*>(), Qt::Key_PageDown);
    Key(window.findChild<QScrollArea*>(), Qt::Key_End);
    EXPECT_EQ(window.CurrentPage(), 0);
  }
}

}  // namespace
}  // namespace fr
