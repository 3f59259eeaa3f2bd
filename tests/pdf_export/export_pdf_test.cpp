// The PDF export on produced bytes: document structure, object numbering,
// page content of every drawing path, pictures, links, protection, failures,
// and the files as independent readers see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/export_pdf.h"
#include "pdf/jpeg_writer.h"
#include "platform/clock.h"
#include "platform/raster_canvas.h"
#include "report/page.h"
#include "report/views.h"
#include "tests/pdf/external_tool.h"

#include <cairo.h>
#include <unistd.h>

namespace fr {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runTool;
using testing::shellQuote;
using testing::toolAvailable;

constexpr const char* kFileID = "0123456789abcdef0123456789abcdef";

// A page of A4 without margins, so point coordinates are pixels * 0.75.
std::unique_ptr<TfrxReportPage> makePage() {
  auto page = std::make_unique<TfrxReportPage>();
  page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 0;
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
                      const std::string& text, const std::string& fontName = "Liberation Sans",
                      std::uint8_t style = 0) {
  auto* m = addView<TfrxMemoView>(page, left, top, width, height);
  TFont f;
  f.Name = fontName;
  f.Style = style;
  m->SetFont(f);
  m->SetText(text);
  return m;
}

void makeReproducible(TfrxPDFExport& e) {
  e.FixedFileID = kFileID;
  e.Compressed = false;
  e.Creator.clear();
  SetClockSource([] { return TClockReading{46368.5, 0}; });  // 2026-12-12 12:00:00
}

void walk(TfrxPDFExport& e, const std::vector<TfrxReportPage*>& pages) {
  ASSERT_TRUE(e.Start());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    e.StartPage(*pages[i], static_cast<int>(i));
    for (TfrxComponent* c : pages[i]->AllObjects()) e.ExportObject(*c);
    e.FinishPage(*pages[i], static_cast<int>(i));
  }
  e.Finish();
}

std::string exportToBytes(const std::vector<TfrxReportPage*>& pages,
                          const std::function<void(TfrxPDFExport&)>& setup = {}) {
  TfrxPDFExport e;
  makeReproducible(e);
  std::ostringstream out;
  e.Stream = &out;
  if (setup) setup(e);
  walk(e, pages);
  SetClockSource({});
  return out.str();
}

// The body of object n ("n 0 obj" up to its "endobj").
std::string objectText(const std::string& pdf, int n) {
  const std::string head = "\r\n" + std::to_string(n) + " 0 obj\r\n";
  const auto at = pdf.find(head);
  if (at == std::string::npos) return {};
  const auto end = pdf.find("endobj", at);
  return pdf.substr(at + head.size(), end - at - head.size());
}

// Object numbers in the order their headers appear in the file.
std::vector<int> objectOrder(const std::string& pdf) {
  std::vector<int> out;
  for (std::size_t at = pdf.find(" 0 obj\r\n"); at != std::string::npos; at = pdf.find(" 0 obj\r\n", at + 1)) {
    std::size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(pdf[start - 1]))) --start;
    if (start < at && start >= 2 && pdf.compare(start - 2, 2, "\r\n") == 0)
      out.push_back(std::stoi(pdf.substr(start, at - start)));
  }
  return out;
}

std::string join(const std::vector<std::string>& v, const char* sep = "\n") {
  std::string s;
  for (const auto& x : v) s += (s.empty() ? "" : sep) + x;
  return s;
}

// The uncompressed content stream of the first page.
std::string firstContent(const std::string& pdf) {
  const auto at = pdf.find("/Contents ");
  if (at == std::string::npos) return {};
  const std::string body = objectText(pdf, std::atoi(pdf.c_str() + at + 10));
  const auto s = body.find("stream\r\n");
  const auto e = body.rfind("endstream");
  if (s == std::string::npos || e == std::string::npos) return {};
  return body.substr(s + 8, e - s - 8);
}

std::vector<std::string> lines(const std::string& content) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < content.size()) {
    auto e = content.find("\r\n", at);
    if (e == std::string::npos) e = content.size();
    out.push_back(content.substr(at, e - at));
    at = e + 2;
  }
  return out;
}

// The operator of each line: its last token.
std::vector<std::string> operators(const std::string& content) {
  std::vector<std::string> out;
  for (const auto& l : lines(content)) {
    auto p = l.rfind(' ');
    out.push_back(p == std::string::npos ? l : l.substr(p + 1));
  }
  return out;
}

bool haveFont() { return !testing::runTool("fc-list | grep -i LiberationSans-Regular").output.empty(); }

class PDFExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveFont()) GTEST_SKIP() << "Liberation Sans is not installed";
  }
  void TearDown() override { SetClockSource({}); }
};

TEST(PDFNumbers, FormsOfNumbersColoursAndDashes) {
  const struct {
    double v;
    const char* text;
  } nums[] = {{12.5, "12.50"}, {-3, "-3.00"}, {0, "0.00"}, {-0.001, "0.00"}, {1234567.891, "1234567.89"},
              {0.005, "0.01"}, {1e300, "1000000000.00"}, {-1e300, "-1000000000.00"}, {std::nan(""), "0.00"}};
  for (const auto& c : nums) EXPECT_EQ(PDFNum(c.v), c.text) << c.v;

  const struct {
    std::uint32_t color;
    const char* text, *page;
  } colours[] = {
      {clBlack, "0 0 0", "0 0 0"},
      {clWhite, "1 1 1", "1 1 1"},
      {0x0000FF, "1.00 0.00 0.00", "1 0 0"},
      {0x804020, "0.13 0.25 0.50", "0.12 0.25 0.50"},
      {0x050505, "0.02 0.02 0.02", "0.01 0.01 0.01"},
      {0x8000000F, "0.94 0.94 0.94", "0.93 0.93 0.93"},  // system button face
  };
  for (const auto& c : colours) {
    EXPECT_EQ(PDFColorText(c.color), c.text) << std::hex << c.color;
    EXPECT_EQ(PDFPageColorText(c.color), c.page) << std::hex << c.color;
  }

  const struct {
    int style;
    double width;
    const char* text;
  } dashes[] = {
      {fsSolid, 1, "[] 0 d"},
      {fsDash, 1, "[6.00 ] 0 d"},
      {fsDot, 1, "[2.00 6.00 ] 0 d"},
      {fsDashDot, 2, "[12.00 12.00 4.00 12.00 ] 0 d"},
      {fsDashDotDot, 1, "[6.00 6.00 2.00 6.00 2.00 6.00 ] 0 d"},
      {fsDouble, 1, "[] 0 d"},
      {fsAltDot, 1, "[] 0 d"},
      {fsSquare, 1, "[] 0 d"},
  };
  for (const auto& c : dashes) EXPECT_EQ(PDFDashText(c.style, c.width), c.text) << c.style;
}

TEST_F(PDFExportTest, OnePageDocumentNumbersObjectsInWritingOrder) {
  auto page = makePage();
  addMemo(*page, 10, 20, 200, 30, "Hello");
  const std::string pdf = exportToBytes({page.get()});

  ASSERT_TRUE(pdf.starts_with("%PDF-1.5\r\n"));
  // Content 2, page 4 (font reserved as 3 at the end of the page), then the
  // font's objects 5..8 and its Type0 at 3, the page tree 1, info 9, catalog 10.
  const std::vector<int> expected = {2, 4, 5, 6, 7, 8, 3, 1, 9, 10};
  EXPECT_EQ(objectOrder(pdf), expected);
  EXPECT_NE(pdf.find("\r\nxref\r\n0 11\r\n0000000000 65535 f\r\n"), std::string::npos);

  // Every offset in the table points at its object; startxref at the table.
  const auto xref = pdf.find("\r\nxref\r\n") + 2;
  const auto tableAt = pdf.find("65535 f\r\n", xref) + 9;
  for (int n = 1; n <= 10; ++n) {
    const std::string entry = pdf.substr(tableAt + 20 * (n - 1), 20);
    ASSERT_TRUE(entry.ends_with(" 00000 n\r\n")) << entry;
    const std::size_t offset = std::stoull(entry.substr(0, 10));
    EXPECT_EQ(pdf.substr(offset, std::to_string(n).size() + 6), std::to_string(n) + " 0 obj") << "object " << n;
  }
  EXPECT_TRUE(pdf.ends_with("startxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n"));

  EXPECT_EQ(objectText(pdf, 1), "<<\r\n/Type /Pages\r\n/Kids [4 0 R ]\r\n/Count 1\r\n>>\r\n");
  EXPECT_EQ(objectText(pdf, 4),
            "<<\r\n/Type /Page\r\n/Parent 1 0 R\r\n/MediaBox [0 0 595.50 842.25 ]\r\n/Resources <<\r\n"
            "/Font << /F0 3 0 R >>\r\n/ProcSet [/PDF /Text /ImageC ]\r\n>>\r\n/Contents 2 0 R\r\n>>\r\n");
  EXPECT_EQ(objectText(pdf, 10),
            "<<\r\n/Type /Catalog\r\n/Pages 1 0 R\r\n/PageMode /UseNone\r\n/ViewerPreferences <<\r\n"
            "/PrintScaling /None\r\n>>\r\n>>\r\n");
  const std::string info = objectText(pdf, 9);
  EXPECT_NE(info.find("/Title <FEFF>\r\n"), std::string::npos) << info;
  EXPECT_NE(info.find("/Author <FEFF0054006100620075006C006F007200690078>\r\n"), std::string::npos) << info;
  EXPECT_NE(info.find("/CreationDate (D:20261212120000)\r\n/ModDate (D:20261212120000)\r\n"), std::string::npos)
      << info;
  EXPECT_NE(pdf.find("/ID [<" + std::string(kFileID) + "><" + kFileID + ">]\r\n"), std::string::npos);
  EXPECT_NE(objectText(pdf, 2).find("<< /Length "), std::string::npos);
  EXPECT_EQ(objectText(pdf, 2).find("/Filter"), std::string::npos);
  EXPECT_EQ(objectText(pdf, 5).find("/FontFile2"), std::string::npos) << "a font of its own name is not embedded";
}

TEST_F(PDFExportTest, DocumentSettingsChangeTheirLines) {
  auto page = makePage();
  addMemo(*page, 10, 20, 200, 30, "x");
  const struct {
    const char* name;
    std::function<void(TfrxPDFExport&)> setup;
    int object;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"empty title", {}, 10, {"/ViewerPreferences <<\r\n/PrintScaling /None\r\n>>"}, {"/DisplayDocTitle"}},
      {"title", [](TfrxPDFExport& e) { e.Title = "Лист"; }, 10, {"/DisplayDocTitle true\r\n"}, {}},
      {"title text", [](TfrxPDFExport& e) { e.Title = "Лист"; }, 9, {"/Title <FEFF041B043804410442>\r\n"}, {}},
      {"viewer flags",
       [](TfrxPDFExport& e) {
         e.HideToolbar = e.HideMenubar = e.HideWindowUI = e.FitWindow = e.CenterWindow = e.PrintScaling = true;
       },
       10,
       {"<<\r\n/HideToolbar true\r\n/HideMenubar true\r\n/HideWindowUI true\r\n/FitWindow true\r\n"
        "/CenterWindow true\r\n>>\r\n>>"},
       {"/PrintScaling"}},
      {"compressed", [](TfrxPDFExport& e) { e.Compressed = true; }, 2, {"<< /Filter /FlateDecode /Length "}, {}},
      {"embedded fonts", [](TfrxPDFExport& e) { e.EmbeddedFonts = true; }, 6, {"/FontFile2 5 0 R\r\n"}, {}},
      {"protected without embedding",
       [](TfrxPDFExport& e) {
         e.OwnerPassword = "o";
         e.EmbedFontsIfProtected = false;
         e.EmbeddedFonts = true;
       },
       5, {"/Type /FontDescriptor"}, {"/FontFile2"}},
      {"outline without items", [](TfrxPDFExport& e) { e.Outline = true; }, 10, {"/PageMode /UseOutlines"},
       {"/Outlines"}},
  };
  for (const auto& c : cases) {
    const std::string body = objectText(exportToBytes({page.get()}, c.setup), c.object);
    for (const auto& p : c.present) EXPECT_NE(body.find(p), std::string::npos) << c.name << ":\n" << body;
    for (const auto& a : c.absent) EXPECT_EQ(body.find(a), std::string::npos) << c.name << ":\n" << body;
  }
}

TEST_F(PDFExportTest, FontFirstUsedOnPageTwoIsListedFromPageTwoOn) {
  auto p1 = makePage(), p2 = makePage(), p3 = makePage();
  addMemo(*p1, 10, 10, 200, 20, "one");
  addMemo(*p2, 10, 10, 200, 20, "two", "Liberation Sans", fsBold);
  addMemo(*p3, 10, 10, 200, 20, "three");
  const std::string pdf = exportToBytes({p1.get(), p2.get(), p3.get()});
  // Page 1: content 2, font 3, page 4; page 2: content 5, font 6, page 7; page 3: content 8, page 9.
  EXPECT_NE(objectText(pdf, 4).find("/Font << /F0 3 0 R >>"), std::string::npos) << objectText(pdf, 4);
  EXPECT_NE(objectText(pdf, 7).find("/Font << /F0 3 0 R /F1 6 0 R >>"), std::string::npos) << objectText(pdf, 7);
  EXPECT_NE(objectText(pdf, 9).find("/Font << /F0 3 0 R /F1 6 0 R >>"), std::string::npos) << objectText(pdf, 9);
  EXPECT_NE(objectText(pdf, 6).find("/BaseFont /Liberation#20Sans,Bold"), std::string::npos) << objectText(pdf, 6);
  EXPECT_NE(objectText(pdf, 1).find("/Kids [4 0 R 7 0 R 9 0 R ]\r\n/Count 3"), std::string::npos);
}

TEST_F(PDFExportTest, MemoPathWritesItsOperatorsInOrder) {
  const std::vector<std::string> frameSide = {"RG", "d", "w", "m", "l", "S"};
  auto sides = [&](int n) {
    std::vector<std::string> v = {"RG"};
    for (int i = 0; i < n; ++i) v.insert(v.end(), frameSide.begin(), frameSide.end());
    return v;
  };
  auto cat = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  const std::vector<std::string> clip = {"re", "W", "n"}, text = {"Tf", "rg", "BT", "Td", "Tj", "ET"};
  const struct {
    const char* name;
    std::function<void(TfrxMemoView&)> setup;
    std::vector<std::string> ops;
  } cases[] = {
      {"fill, four sides, centred bold",
       [](TfrxMemoView& m) {
         m.SetColor(0x00FFFF);
         m.Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
         m.HAlign = haCenter;
         TFont f = m.Font();
         f.Style = fsBold;
         m.SetFont(f);
       },
       cat({{"q"}, clip, {"rg", "re", "f"}, sides(4), text, {"Q"}})},
      {"no frame, no fill", [](TfrxMemoView&) {}, cat({{"q"}, clip, text, {"Q"}})},
      {"frame colour none",
       [](TfrxMemoView& m) {
         m.Frame.Typ = ftLeft | ftTop;
         m.Frame.SetColor(clNone);
       },
       cat({{"q"}, clip, text, {"Q"}})},
      {"one side, double", [](TfrxMemoView& m) {
         m.Frame.Typ = ftTop;
         m.Frame.SetStyle(fsDouble);
       },
       cat({{"q"}, clip, {"RG", "RG", "d", "w", "m", "l", "S", "m", "l", "S"}, text, {"Q"}})},
      {"shadow",
       [](TfrxMemoView& m) {
         m.Frame.DropShadow = true;
         m.SetColor(clWhite);
       },
       cat({{"q"}, clip, {"rg", "RG", "re", "B", "re", "B", "rg", "re", "f"}, text, {"Q"}})},
      {"underlined and struck out",
       [](TfrxMemoView& m) {
         TFont f = m.Font();
         f.Style = fsUnderline | fsStrikeOut;
         m.SetFont(f);
       },
       cat({{"q"}, clip, text, {"d", "RG", "w", "m", "l", "S", "RG", "w", "m", "l", "S", "Q"}})},
      {"empty text", [](TfrxMemoView& m) { m.SetText(""); }, cat({{"q"}, clip, {"Q"}})},
      {"rotated", [](TfrxMemoView& m) { m.SetRotation(90); }, cat({{"q"}, clip, {"cm"}, text, {"Q"}})},
  };
  for (const auto& c : cases) {
    auto page = makePage();
    TfrxMemoView* m = addMemo(*page, 10, 20, 100, 30, "Text");
    c.setup(*m);
    const std::string content = firstContent(exportToBytes({page.get()}));
    EXPECT_EQ(join(operators(content), " "), join(c.ops, " ")) << c.name << "\n" << content;
  }
}

TEST_F(PDFExportTest, MemoPathGeometryAndColours) {
  auto page = makePage();
  TfrxMemoView* m = addMemo(*page, 10, 20, 100, 30, "Text");
  m->SetColor(0x00FFFF);
  m->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
  TFont f = m->Font();
  f.Color = clNone;
  m->SetFont(f);
  const auto l = lines(firstContent(exportToBytes({page.get()})));
  ASSERT_GE(l.size(), 35u);
  // Page height 1123 px = 842.25 pt; the clip grows by the frame width.
  EXPECT_EQ(l[1], "6.75 804.00 76.50 24.00 re");
  EXPECT_EQ(l[4], "1.00 1.00 0.00 rg");
  EXPECT_EQ(l[5], "7.50 804.75 75.00 22.50 re");
  EXPECT_EQ(l[7], "0 0 0 RG");
  // Top side from (left, top) to (right, top).
  EXPECT_EQ(l[11], "7.50 827.25 m");
  EXPECT_EQ(l[12], "82.50 827.25 l");
  EXPECT_EQ(l[10], "0.75 w");
  EXPECT_EQ(l[32], "/F0 10 Tf");
  EXPECT_EQ(l[33], "0 0 0 rg") << "a font colour of none is written black";
}

TEST_F(PDFExportTest, AlignmentsPlaceTheTextLine) {
  auto tdOf = [](int hAlign, int vAlign) {
    auto page = makePage();
    TfrxMemoView* m = addMemo(*page, 10, 20, 300, 60, "Text");
    m->HAlign = hAlign;
    m->VAlign = vAlign;
    for (const auto& l : lines(firstContent(exportToBytes({page.get()}))))
      if (l.ends_with(" Td")) {
        std::istringstream in(l);
        double x, y;
        in >> x >> y;
        return std::pair{x, y};
      }
    return std::pair{-1.0, -1.0};
  };
  const auto left = tdOf(haLeft, vaTop), block = tdOf(haBlock, vaTop), right = tdOf(haRight, vaTop),
             center = tdOf(haCenter, vaTop), bottom = tdOf(haLeft, vaBottom), middle = tdOf(haLeft, vaCenter);
  EXPECT_EQ(block, left) << "block text is placed like left text";
  // Left: x = (10 + 1.5 * 2 + 10/100) * 0.75.
  EXPECT_NEAR(left.first, 9.825, 0.006);
  EXPECT_GT(right.first, center.first);
  EXPECT_GT(center.first, left.first);
  EXPECT_NEAR(center.first - left.first, (right.first - left.first) / 2, 0.02);
  EXPECT_LT(bottom.second, middle.second);
  EXPECT_LT(middle.second, left.second);
}

TEST_F(PDFExportTest, ShapesLinesAndCheckBoxes) {
  const struct {
    const char* name;
    std::function<void(TfrxReportPage&)> build;
    std::vector<std::string> lines;
  } cases[] = {
      {"rectangle",
       [](TfrxReportPage& p) { addView<TfrxShapeView>(p, 10, 20, 100, 40); },
       {"0 0 0 RG", "0.75 w", "7.50 797.25 75.00 30.00 re", "S"}},
      {"filled diamond",
       [](TfrxReportPage& p) {
         auto* s = addView<TfrxShapeView>(p, 0, 0, 100, 40);
         s->Shape = skDiamond;
         s->SetColor(clWhite);
       },
       {"0 0 0 RG", "0.75 w", "1 1 1 rg",
        "37.50 842.25 m 75.00 827.25 l 37.50 812.25 l 0.00 827.25 l 37.50 842.25 l", "B"}},
      {"diagonal",
       [](TfrxReportPage& p) {
         auto* s = addView<TfrxShapeView>(p, 0, 0, 100, 40);
         s->Shape = skDiagonal1;
         s->SetColor(clWhite);
       },
       {"0 0 0 RG", "0.75 w", "0.00 812.25 m", "75.00 842.25 l", "S"}},
      {"ellipse",
       [](TfrxReportPage& p) {
         auto* s = addView<TfrxShapeView>(p, 0, 0, 100, 40);
         s->Shape = skEllipse;
       },
       {"0 0 0 RG", "0.75 w", "75.00 827.25 m", "75.00 818.97 58.21 812.25 37.50 812.25 c",
        "16.79 812.25 0.00 818.97 0.00 827.25 c", "0.00 835.53 16.79 842.25 37.50 842.25 c",
        "58.21 842.25 75.00 835.53 75.00 827.25 c", "S"}},
      {"dashed line",
       [](TfrxReportPage& p) {
         auto* l = addView<TfrxLineView>(p, 0, 0, 100, 0);
         l->Frame.SetStyle(fsDash);
         l->Frame.SetWidth(2);
       },
       {"[12.00 ] 0 d", "0 0 0 RG", "1.50 w", "0.00 842.25 m", "75.00 842.25 l", "S"}},
      {"unchecked empty box",
       [](TfrxReportPage& p) {
         auto* b = addView<TfrxCheckBoxView>(p, 0, 0, 20, 20);
         b->Checked = false;
       },
       {}},
  };
  for (const auto& c : cases) {
    auto page = makePage();
    c.build(*page);
    EXPECT_EQ(join(lines(firstContent(exportToBytes({page.get()})))), join(c.lines)) << c.name;
  }

  auto page = makePage();
  auto* box = addView<TfrxCheckBoxView>(*page, 0, 0, 20, 20);
  box->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
  const auto ops = operators(firstContent(exportToBytes({page.get()})));
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "S"), 4 + 2) << "four sides and a cross";
}

// A small JPEG in memory.
std::string jpegPicture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  TJPEGImage img;
  img.Width = 8;
  img.Height = 4;
  for (int i = 0; i < 32; ++i) img.Pixels.insert(img.Pixels.end(), {r, g, b});
  std::string out;
  EXPECT_TRUE(EncodeJPEG(img, 90, out));
  return out;
}

TEST_F(PDFExportTest, PicturesAreSharedByTheirBytes) {
  auto p1 = makePage(), p2 = makePage();
  const std::string red = jpegPicture(255, 0, 0), blue = jpegPicture(0, 0, 255);
  addView<TfrxPictureView>(*p1, 0, 0, 80, 40)->Picture = red;
  addView<TfrxPictureView>(*p1, 0, 50, 80, 40)->Picture = red;
  addView<TfrxPictureView>(*p2, 0, 0, 80, 40)->Picture = blue;
  addView<TfrxPictureView>(*p2, 0, 50, 80, 40)->Picture = red;
  addView<TfrxPictureView>(*p2, 0, 100, 80, 40)->Picture = "not a picture";
  const std::string pdf = exportToBytes({p1.get(), p2.get()});
  // Picture 2, content 3, page 4; picture 5, content 6, page 7.
  EXPECT_EQ(objectOrder(pdf), (std::vector<int>{2, 3, 4, 5, 6, 7, 1, 8, 9}));
  EXPECT_NE(objectText(pdf, 4).find("/XObject << /Im0 2 0 R >>"), std::string::npos) << objectText(pdf, 4);
  EXPECT_NE(objectText(pdf, 7).find("/XObject << /Im1 5 0 R /Im0 2 0 R >>"), std::string::npos)
      << objectText(pdf, 7);
  EXPECT_NE(objectText(pdf, 2).find("/Filter /DCTDecode\r\n/Width 8\r\n/Height 4\r\n"), std::string::npos);
  const auto l = lines(firstContent(pdf));
  ASSERT_GE(l.size(), 4u);
  // Stretched with its aspect ratio kept: 80 x 40 pixels from the top left.
  EXPECT_EQ(join({l[0], l[1], l[2], l[3]}), join({"q", "60.00 0 0 30.00 0.00 812.25 cm", "/Im0 Do", "Q"}));
}

TEST_F(PDFExportTest, HatchedAndHTMLMemosBecomePictures) {
  auto page = makePage();
  TfrxMemoView* html = addMemo(*page, 10, 10, 100, 20, "<b>bold</b>");
  html->AllowHTMLTags = true;
  TfrxMemoView* hatched = addMemo(*page, 10, 40, 100, 20, "plain");
  hatched->FillHolder.SetBrushStyle(bsCross);
  hatched->Frame.Typ = ftTop;
  const std::string pdf = exportToBytes({page.get()});
  const auto ops = operators(firstContent(pdf));
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "Do"), 2);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "Tj"), 0);
  // The transparent memo carries a soft mask; the hatched one is opaque.
  EXPECT_NE(pdf.find("/ColorSpace /DeviceGray/Matte[ 0 0 0] "), std::string::npos);
  EXPECT_NE(pdf.find("/SMask "), std::string::npos);

  // With the setting off the tags stay text.
  const std::string plain = exportToBytes({page.get()}, [](TfrxPDFExport& e) { e.HTMLTags = false; });
  const auto plainOps = operators(firstContent(plain));
  EXPECT_EQ(std::count(plainOps.begin(), plainOps.end(), "Do"), 1);
}

TEST_F(PDFExportTest, LinksBecomeAnnotations) {
  auto p1 = makePage(), p2 = makePage();
  addMemo(*p1, 10, 10, 100, 20, "web")->SetURL("http://example.com/a(b)");
  addMemo(*p1, 10, 40, 100, 20, "page")->SetURL("@2");
  addMemo(*p1, 10, 70, 100, 20, "nowhere")->SetURL("@x");
  addMemo(*p2, 10, 10, 100, 20, "back");
  const std::string pdf = exportToBytes({p1.get(), p2.get()});
  // Annotations 2 and 3 are reserved while page 1 is drawn.
  const std::string page1 = objectText(pdf, 6);
  EXPECT_NE(page1.find("/Annots [2 0 R 3 0 R ]\r\n"), std::string::npos) << page1;
  EXPECT_EQ(objectText(pdf, 2),
            "<<\r\n/Type /Annot\r\n/Subtype /Link\r\n/Rect [7.50 819.75 82.50 834.75]\r\n/BS << /W 0 >>\r\n/A <<\r\n"
            "/URI (http://example.com/a\\(b\\))\r\n/Type /Action\r\n/S /URI\r\n>>\r\n>>\r\n");
  EXPECT_EQ(objectText(pdf, 3),
            "<<\r\n/Type /Annot\r\n/Subtype /Link\r\n/Rect [7.50 797.25 82.50 812.25]\r\n/Border [16 16 0]\r\n"
            "/Dest [8 0 R /XYZ null 842 null]\r\n>>\r\n");
}

TEST_F(PDFExportTest, OutlineKeepsBookmarksOfExportedPages) {
  auto p1 = makePage(), p2 = makePage();
  addMemo(*p1, 10, 10, 100, 20, "a");
  addMemo(*p2, 10, 10, 100, 20, "b");
  const std::string pdf = exportToBytes({p1.get(), p2.get()}, [](TfrxPDFExport& e) {
    e.Outline = true;
    TfrxPDFOutlineItem chapter{"Глава", 0, 0, {{"Раздел", 1, 100, {}}, {"Missing", 7, 0, {}}}};
    e.OutlineItems = {chapter, {"Конец", 1, 0, {}}};
  });
  // Pages 4 and 6, font 3; fonts 7-10, info 11; outline root 12, nodes 13, 14, 15; catalog 16.
  EXPECT_EQ(objectText(pdf, 12), "<<\r\n/Type /Outlines\r\n/Count 2\r\n/First 13 0 R\r\n/Last 15 0 R\r\n>>\r\n");
  const std::string chapter = objectText(pdf, 13);
  EXPECT_NE(chapter.find("/Parent 12 0 R\r\n/Next 15 0 R\r\n/First 14 0 R\r\n/Last 14 0 R\r\n/Count 1\r\n"
                         "/Dest [4 0 R /XYZ 0 842 0]"),
            std::string::npos)
      << chapter;
  EXPECT_NE(objectText(pdf, 14).find("/Parent 13 0 R\r\n/Dest [6 0 R /XYZ 0 767 0]"), std::string::npos)
      << objectText(pdf, 14);
  EXPECT_NE(objectText(pdf, 15).find("/Prev 13 0 R\r\n"), std::string::npos);
  EXPECT_NE(objectText(pdf, 16).find("/PageMode /UseOutlines\r\n/Outlines 12 0 R\r\n"), std::string::npos);
  EXPECT_EQ(pdf.find("FEFF004D"), std::string::npos) << "the bookmark of a page not exported is left out";
}

TEST_F(PDFExportTest, PageColourAndFrame) {
  auto page = makePage();
  page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 10;
  page->SetColor(0x0000FF);
  page->Frame().Typ = ftLeft | ftRight | ftTop | ftBottom;
  const auto l = lines(firstContent(exportToBytes({page.get()})));
  const std::vector<std::string> expected = {
      "0.00 w", "1 0 0 RG", "1 0 0 rg", "28.35 813.90 m", "567.15 813.90 l", "567.15 28.35 l", "28.35 28.35 l",
      "B", "[] 0 d", "0 0 0 RG", "0.75 w", "1.00 0.00 0.00 rg", "0.50 -0.50 594.50 841.25 re", "B"};
  EXPECT_EQ(join(l), join(expected));
}

TEST_F(PDFExportTest, WhichObjectsAreDrawn) {
  const struct {
    const char* name;
    std::function<void(TfrxReportPage&)> build;
    std::function<void(TfrxPDFExport&)> setup;
    int pictures, texts;
  } cases[] = {
      {"not printable",
       [](TfrxReportPage& p) { addMemo(p, 0, 0, 50, 20, "x")->SetPrintable(false); }, {}, 0, 0},
      {"not printable, exported anyway",
       [](TfrxReportPage& p) { addMemo(p, 0, 0, 50, 20, "x")->SetPrintable(false); },
       [](TfrxPDFExport& e) { e.ExportNotPrintable = true; }, 0, 1},
      {"page background off",
       [](TfrxReportPage& p) {
         auto* b = addView<TfrxPictureView>(p, 0, 0, 50, 20);
         b->SetName("_pagebackground");
         b->Picture = jpegPicture(1, 2, 3);
       },
       {}, 0, 0},
      {"page background on",
       [](TfrxReportPage& p) {
         auto* b = addView<TfrxPictureView>(p, 0, 0, 50, 20);
         b->SetName("_pagebackground");
         b->Picture = jpegPicture(1, 2, 3);
       },
       [](TfrxPDFExport& e) { e.Background = true; }, 1, 0},
      {"a band is not drawn", [](TfrxReportPage& p) { addView<TfrxComponent>(p, 0, 0, 50, 20); }, {}, 0, 0},
      {"an empty view is not drawn", [](TfrxReportPage& p) { addView<TfrxView>(p, 0, 0, 0, 20); }, {}, 0, 0},
  };
  for (const auto& c : cases) {
    auto page = makePage();
    c.build(*page);
    const auto ops = operators(firstContent(exportToBytes({page.get()}, c.setup)));
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "Do"), c.pictures) << c.name;
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "Tj"), c.texts) << c.name;
  }
}

TEST_F(PDFExportTest, HostileGeometryStillMakesAWholeFile) {
  auto page = makePage();
  const double huge = 1e300, nan = std::nan("");
  addMemo(*page, nan, nan, 100, 20, "nan position");
  addMemo(*page, 0, 0, huge, huge, "huge")->Underlines = true;
  addMemo(*page, 0, 0, -50, -20, "negative");
  auto* wide = addMemo(*page, 0, 0, 100, 20, "wide frame");
  wide->Frame.Typ = ftLeft | ftTop;
  wide->Frame.SetWidth(1e12);
  auto* html = addMemo(*page, 0, 0, 1e7, 1e7, "<b>huge picture</b>");
  html->AllowHTMLTags = true;
  addView<TfrxPictureView>(*page, 0, 0, 50, 50)->Picture = std::string("\xFF\xD8\xFF\xE0" "broken", 10);
  addView<TfrxPictureView>(*page, 0, 0, 50, 50)->Picture = std::string("\x89PNG\r\n\x1A\n\0\0", 10);
  const std::string pdf = exportToBytes({page.get()});
  EXPECT_TRUE(pdf.ends_with("%%EOF\r\n"));
  EXPECT_EQ(pdf.find("nan"), std::string::npos);
  EXPECT_EQ(pdf.find("inf"), std::string::npos);
  if (toolAvailable("qpdf")) {
    const auto f = testing::writeTempFile("hostile.pdf", pdf);
    const auto check = runTool("qpdf --check " + shellQuote(f.string()));
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
}

TEST_F(PDFExportTest, StartWithoutTargetWritesNothing) {
  TfrxPDFExport e;
  EXPECT_FALSE(e.Start());
}

// Pixels of a PNG file read by cairo, as 0xRRGGBB.
struct PNGPixels {
  explicit PNGPixels(const fs::path& file) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(s);
      width = cairo_image_surface_get_width(s);
      height = cairo_image_surface_get_height(s);
      const int stride = cairo_image_surface_get_stride(s);
      const unsigned char* d = cairo_image_surface_get_data(s);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          std::uint32_t v;
          std::memcpy(&v, d + y * stride + 4 * x, 4);
          pixels.push_back(v & 0xFFFFFF);
        }
    }
    cairo_surface_destroy(s);
  }
  std::uint32_t at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0xDEAD : pixels[std::size_t(y) * width + x];
  }
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

class PDFFileTest : public PDFExportTest {
 protected:
  void SetUp() override {
    PDFExportTest::SetUp();
    dir = fs::temp_directory_path() / ("fr_pdf_export_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    PDFExportTest::TearDown();
  }
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir;
};

TEST_F(PDFFileTest, WriteFailuresNameTheFileAndLeaveNothingComplete) {
  auto page = makePage();
  addMemo(*page, 10, 10, 100, 20, "x");
  {
    TfrxPDFExport e;
    e.FileName = (dir / "no such folder" / "out.pdf").string();
    try {
      e.Start();
      FAIL() << "no error";
    } catch (const EExportError& err) {
      EXPECT_NE(std::string(err.what()).find("no such folder/out.pdf"), std::string::npos) << err.what();
    }
  }
  // An export that stops half-way keeps the old file and leaves no other.
  const fs::path target = dir / "kept.pdf";
  { std::ofstream(target) << "old"; }
  {
    TfrxPDFExport e;
    e.FileName = target.string();
    ASSERT_TRUE(e.Start());
    e.StartPage(*page, 0);
    EXPECT_EQ(files().size(), 2u) << "writes beside the target";
  }
  EXPECT_EQ(files(), std::vector<std::string>{"kept.pdf"});
  EXPECT_EQ(readFile(target), "old");

  // A file name without a folder goes to DefaultPath.
  TfrxPDFExport e;
  e.FileName = "new.pdf";
  e.DefaultPath = dir.string();
  walk(e, {page.get()});
  EXPECT_EQ(files(), (std::vector<std::string>{"kept.pdf", "new.pdf"}));
  EXPECT_TRUE(readFile(dir / "new.pdf").ends_with("%%EOF\r\n"));

  // A stream that fails is reported as such.
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  TfrxPDFExport s;
  s.Stream = &broken;
  EXPECT_THROW(walk(s, {page.get()}), EExportError);
}

// The questionnaire's kind of page: framed memos in Arial with Cyrillic text,
// a filled one, a line, a shape, a check box and a picture.
std::unique_ptr<TfrxReportPage> samplePage() {
  auto page = std::make_unique<TfrxReportPage>();
  auto frameAll = [](TfrxView& v) { v.Frame.Typ = ftLeft | ftRight | ftTop | ftBottom; };
  TfrxMemoView* title = addMemo(*page, 60, 50, 600, 40, "Опросный лист", "Arial", fsBold);
  title->HAlign = haCenter;
  TFont big = title->Font();
  big.Size = 18;
  title->SetFont(big);
  TfrxMemoView* filled = addMemo(*page, 60, 110, 300, 60, "Номинальное напряжение, кВ", "Arial");
  filled->SetColor(0xCCFFCC);  // light green
  frameAll(*filled);
  filled->VAlign = vaBottom;
  TfrxMemoView* value = addMemo(*page, 360, 110, 300, 60, "35", "Arial", fsBold);
  frameAll(*value);
  value->HAlign = haRight;
  TfrxMemoView* note = addMemo(*page, 60, 190, 600, 60,
                               "Выключатель вакуумный для наружной установки с пружинным приводом и "
                               "электромагнитами управления",
                               "Arial");
  frameAll(*note);
  note->Frame.SetColor(0xFF0000);  // blue
  auto* line = addView<TfrxLineView>(*page, 60, 280, 600, 0);
  line->Frame.SetWidth(2);
  auto* shape = addView<TfrxShapeView>(*page, 60, 310, 200, 100);
  shape->Shape = skEllipse;
  shape->SetColor(0x00CCFF);
  auto* box = addView<TfrxCheckBoxView>(*page, 300, 330, 40, 40);
  frameAll(*box);
  auto* pic = addView<TfrxPictureView>(*page, 400, 310, 200, 100);
  pic->Picture = jpegPicture(200, 40, 40);
  pic->KeepAspectRatio = false;
  // Drawn as pictures: tagged text on a transparent memo, a hatched memo.
  TfrxMemoView* html = addMemo(*page, 60, 450, 300, 40, "<b>Жирный</b> и <i>наклонный</i>", "Arial");
  html->AllowHTMLTags = true;
  TfrxMemoView* hatched = addMemo(*page, 400, 450, 200, 40, "Штриховка", "Arial");
  hatched->SetColor(0xCCFFFF);  // light yellow
  hatched->FillHolder.SetBrushStyle(bsDiagCross);
  hatched->FillHolder.Brush()->ForeColor = 0xFF0000;
  frameAll(*hatched);
  return page;
}

TEST_F(PDFFileTest, ReadersAcceptTheFileAndDrawItWhereTheReportSaid) {
  if (!toolAvailable("qpdf") || !toolAvailable("pdftotext") || !toolAvailable("pdftoppm") ||
      !toolAvailable("pdffonts"))
    GTEST_SKIP() << "poppler or qpdf missing";
  auto page = samplePage();
  const fs::path file = dir / "sample.pdf";
  TfrxPDFExport e;
  e.FileName = file.string();
  e.Title = "Опросный лист";
  walk(e, {page.get()});

  const auto check = runTool("qpdf --check " + shellQuote(file.string()));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

  const auto text = runTool("pdftotext -layout " + shellQuote(file.string()) + " -");
  for (const char* s : {"Опросный лист", "Номинальное напряжение, кВ", "35", "Выключатель вакуумный"})
    EXPECT_NE(text.output.find(s), std::string::npos) << s << "\n" << text.output;

  // Arial is served by another family here: the subsets must be embedded.
  const auto fonts = runTool("pdffonts " + shellQuote(file.string()));
  std::istringstream rows(fonts.output);
  int arialRows = 0;
  for (std::string row; std::getline(rows, row);)
    if (row.find("Arial") != std::string::npos) {
      ++arialRows;
      EXPECT_NE(row.find(" yes "), std::string::npos) << row;
      EXPECT_EQ(row[6], '+') << "a subset tag: " << row;
    }
  EXPECT_EQ(arialRows, 2) << fonts.output;

  // At 96 dpi a PDF point is 4/3 pixels, so report pixels map one to one.
  const auto render = runTool("pdftoppm -r 96 -png -singlefile " + shellQuote(file.string()) + " " +
                              shellQuote((dir / "page").string()));
  ASSERT_EQ(render.exitCode, 0) << render.output;
  EXPECT_EQ(render.output, "");
  const std::string png = readFile(dir / "page.png");
  ASSERT_FALSE(png.empty());
  const PNGPixels img(dir / "page.png");
  ASSERT_EQ(img.width, 794);
  ASSERT_EQ(img.height, 1123);
  const struct {
    const char* what;
    int x, y;
    std::uint32_t rgb;
  } probes[] = {
      {"fill of the green memo", 70, 118, 0xCCFFCC},
      {"its top frame line", 200, 110, 0x000000},
      {"its left frame line", 60, 140, 0x000000},
      {"the frame between the two memos", 360, 150, 0x000000},
      {"inside the right memo", 380, 130, 0xFFFFFF},
      {"the blue frame", 300, 190, 0x0000FF},
      {"the line", 300, 280, 0x000000},
      {"the ellipse's fill", 160, 360, 0xFFCC00},
      {"the picture", 500, 360, 0xC82828},
      {"the paper", 700, 700, 0xFFFFFF},
  };
  for (const auto& p : probes) {
    const std::uint32_t got = img.at(p.x, p.y);
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(int(got >> shift & 0xFF), int(p.rgb >> shift & 0xFF), 40)
          << p.what << " at " << p.x << "," << p.y << ": found " << std::hex << got << " expected " << p.rgb;
  }
  // The pictured memos: dark glyphs on the paper, blue hatching on yellow.
  auto count = [&](int x0, int y0, int x1, int y1, const std::function<bool(std::uint32_t)>& match) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += match(img.at(x, y));
    return n;
  };
  auto channel = [](std::uint32_t c, int shift) { return int(c >> shift & 0xFF); };
  EXPECT_GT(count(62, 452, 358, 488, [&](std::uint32_t c) { return channel(c, 8) < 100; }), 100) << "HTML text";
  EXPECT_GT(count(402, 452, 598, 488,
                  [&](std::uint32_t c) { return channel(c, 0) > 150 && channel(c, 16) < 100; }),
            100)
      << "blue hatching";
  EXPECT_GT(count(402, 452, 598, 488,
                  [&](std::uint32_t c) { return channel(c, 16) > 240 && channel(c, 8) > 240 && channel(c, 0) < 240; }),
            500)
      << "yellow fill";

  // The title's glyphs darken some pixels of its band, centred on the page.
  int dark = 0, darkLeft = 0;
  for (int y = 55; y < 85; ++y)
    for (int x = 60; x < 660; ++x)
      if ((img.at(x, y) & 0xFF) < 100) {
        ++dark;
        darkLeft += x < 360;
      }
  EXPECT_GT(dark, 200);
  EXPECT_NEAR(double(darkLeft) / dark, 0.5, 0.15) << "centred title";
}

TEST_F(PDFFileTest, ProtectedDocumentsOpenWithTheirPassword) {
  if (!toolAvailable("qpdf") || !toolAvailable("pdftotext")) GTEST_SKIP() << "poppler or qpdf missing";
  auto page = makePage();
  addMemo(*page, 10, 10, 300, 20, "Защищённый текст")->SetURL("http://example.com/");
  auto* pic = addView<TfrxPictureView>(*page, 10, 40, 80, 40);
  pic->Picture = jpegPicture(10, 200, 10);
  const fs::path file = dir / "protected.pdf";
  TfrxPDFExport e;
  e.FileName = file.string();
  e.UserPassword = "user";
  e.OwnerPassword = "owner";
  e.Title = "Тест";
  walk(e, {page.get()});
  const std::string pdf = readFile(file);
  EXPECT_NE(pdf.find("/Encrypt <<"), std::string::npos);
  EXPECT_NE(pdf.find("/FontFile2"), std::string::npos) << "fonts are embedded when protected";
  EXPECT_EQ(pdf.find("/Title <FEFF"), std::string::npos) << "strings are encrypted";
  const auto check = runTool("qpdf --password=user --check " + shellQuote(file.string()));
  EXPECT_EQ(check.exitCode, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  const auto text = runTool("pdftotext -upw user " + shellQuote(file.string()) + " -");
  EXPECT_NE(text.output.find("Защищённый текст"), std::string::npos) << text.output;
  const auto info = runTool("qpdf --password=user --show-object=trailer " + shellQuote(file.string()));
  EXPECT_EQ(info.exitCode, 0) << info.output;
  EXPECT_EQ(runTool("pdftotext -upw wrong " + shellQuote(file.string()) + " -").exitCode == 0, false);
}

}  // namespace
}  // namespace fr
