// Pages to draw in the replay tests: a sample page with what the writer
// draws, the questionnaire as the window saves it, and poppler's pictures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/export_pdf.h"
#include "pdf/jpeg_writer.h"
#include "report/page.h"
#include "report/views.h"
#include "tests/page_images/image_compare.h"
#include "tests/pdf/external_tool.h"

namespace fr::test {

namespace fs = std::filesystem;
using testing::currentTestFolder;
using testing::readFile;
using testing::runTool;
using testing::shellQuote;
using testing::writeTempFile;

// A blank page with 10 mm margins on all four sides; the other fields keep their defaults.
inline std::unique_ptr<TfrxReportPage> makePage() {
  auto page = std::make_unique<TfrxReportPage>();
  page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 10;
  return page;
}

template <class T>
inline T* addView(TfrxReportPage& page, double left, double top, double width, double height) {
  // The view is made with new and attached through SetParent; the raw pointer is returned so that
  // callers can set more fields.
  auto* v = new T();
  v->SetParent(&page);
  v->SetLeft(left);
  v->SetTop(top);
  v->SetWidth(width);
  v->SetHeight(height);
  return v;
}

inline TfrxMemoView* addMemo(TfrxReportPage& page, double left, double top, double width, double height,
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

// A 64 by 32 JPEG at quality 92: red rises as x * 4 up to 252, green as y * 8 up to 248, and blue
// stays at 200.
inline std::string gradientPicture() {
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
inline std::unique_ptr<TfrxReportPage> samplePage() {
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
  // A 90-degree turn in a box 40 wide and 200 tall: the text runs along the long side.
  rotated->SetRotation(90);
  rotated->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
  auto* slanted = addMemo(*page, 100, 120, 200, 60, "Slanted 30°", "Courier New", fsBold, 16);
  slanted->SetRotation(30);
  // Tagged text: runs of several fonts, shifts, spans of actual text.
  addMemo(*page, 340, 80, 320, 30, "中文字体回退 <b>and</b> العربية نص", "Arial", 0, 14)->AllowHTMLTags = true;
  // The same scripts in single-script memos with named fonts; the Arabic one is also set to read
  // right to left.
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
  // A height of 0 makes a horizontal line, 600 long and 3 wide.
  auto* line = addView<TfrxLineView>(*page, 20, 300, 600, 0);
  line->Frame.SetWidth(3);
  line->Frame.SetColor(0x2020E0);
  return page;
}

// Exports in the order Start, then StartPage, each object and FinishPage for every page with its
// zero-based index, then Finish. Compression is left at the exporter's default, unlike plainPDF.
inline std::string exportPages(const std::vector<TfrxReportPage*>& pages) {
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
inline Image popplerPage(const std::string& pdf, int page, int dpi) {
  // Every call writes to the same temporary file name, so each call replaces the last one.
  const fs::path file = writeTempFile("page.pdf", pdf);
  const fs::path stem = currentTestFolder() / ("poppler-" + std::to_string(dpi));
  // The -f and -l options count pages from 1, hence page + 1. With -singlefile, pdftoppm writes
  // exactly stem.png with no page suffix, which is the file read below.
  const auto r = runTool("pdftoppm -png -singlefile -r " + std::to_string(dpi) + " -f " + std::to_string(page + 1) +
                         " -l " + std::to_string(page + 1) + " " + shellQuote(file.string()) + " " +
                         shellQuote(stem.string()));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return Image::FromPNGFile(stem.string() + ".png");
}

// Replay and poppler agree but for anti-aliasing, at two resolutions.
inline void ExpectSameAsPopplerDrawsIt(const std::string& pdf, int page, const std::string& what,
                                     const std::function<Image(const std::string&, int, int)>& render) {
  for (int dpi : {96, 150}) {
    const Image ours = render(pdf, page, dpi), theirs = popplerPage(pdf, page, dpi);
    const ImageDifference d = Compare(ours, theirs);
    EXPECT_TRUE(d.SameSize) << what << " at " << dpi << " dpi: " << ours.Width << "x" << ours.Height << " vs "
                            << theirs.Width << "x" << theirs.Height;
    // The reference must have over 0.5% ink, so two blank renderings cannot pass as equal.
    EXPECT_GT(theirs.InkShare(), 0.005) << what << ": the reference page is empty";
    EXPECT_LT(d.DifferentShare, 0.005) << what << " at " << dpi << " dpi: " << d.Describe();
    // Kept when the share reaches the limit, or whenever FR_KEEP_PAGE_IMAGES is set; files are
    // named by `what` and dpi so that runs do not overwrite each other.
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


#ifdef QUESTIONNAIRE_EXE
// The questionnaire as the window's headless save writes it, a few answers
// changed from the defaults; empty on failure.
inline std::string questionnairePDF() {
  const fs::path pdf = currentTestFolder() / "questionnaire.pdf";
  // env -u unsets the three display variables before the program runs. The arguments choose the
  // series, fill Edit2, click once and set the quantity, then ask for the PDF.
  const auto r = runTool("env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY " + shellQuote(QUESTIONNAIRE_EXE) +
                         " --series 1 --text 'Edit2=ООО Ромашка' --click 3:1 --quantity 3 --pdf " +
                         shellQuote(pdf.string()));
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // An empty string on failure lets the callers go on, but their Open then fails and records an
  // error.
  return r.exitCode == 0 ? readFile(pdf) : std::string();
}
#endif

}  // namespace fr::test
