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

// The fixed /ID is written into the trailer twice, so two exports of the same pages can be
// compared byte for byte.
constexpr const char* kFileID = "0123456789abcdef0123456789abcdef";

// A page of A4 without margins, so point coordinates are pixels * 0.75.
std::unique_ptr<TfrxReportPage> makePage() {
  auto page = std::make_unique<TfrxReportPage>();
  // The chained assignment zeroes all four margins, so a view at 0,0 sits at the page's top-left
  // corner.
  page->LeftMargin = page->RightMargin = page->TopMargin = page->BottomMargin = 0;
  return page;
}

template <class T>
T* addView(TfrxReportPage& page, double left, double top, double width, double height) {
  // The view is heap-allocated and joins the page through SetParent; the export finds it only
  // through the page's AllObjects.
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
  // style takes font style flags such as fsBold, with 0 meaning none. The font is built as a whole
  // TFont and set in one call.
  auto* m = addView<TfrxMemoView>(page, left, top, width, height);
  TFont f;
  f.Name = fontName;
  f.Style = style;
  m->SetFont(f);
  m->SetText(text);
  return m;
}

void makeReproducible(TfrxPDFExport& e) {
  // A fixed ID, no compression and no Creator make the output searchable text. The fixed clock
  // then makes the creation and modification dates constant.
  e.FixedFileID = kFileID;
  e.Compressed = false;
  e.Creator.clear();
  // The clock source is global, so exportToBytes and the fixture's TearDown both reset it with an
  // empty function.
  SetClockSource([] { return TClockReading{46368.5, 0}; });  // 2026-12-12 12:00:00
}

void walk(TfrxPDFExport& e, const std::vector<TfrxReportPage*>& pages) {
  // ASSERT inside a void helper returns only from walk, and the caller then sees a file without
  // pages. Pages are numbered from 0 in the order given.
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
  // setup runs after makeReproducible, so a case can turn compression back on or add passwords,
  // names and flags.
  if (setup) setup(e);
  walk(e, pages);
  SetClockSource({});
  return out.str();
}

// The body of object n ("n 0 obj" up to its "endobj").
std::string objectText(const std::string& pdf, int n) {
  // The leading CRLF keeps a search for object 2 from matching "12 0 obj". The result runs from
  // after the header to just before "endobj", including the final line break, and is empty when no
  // such header exists.
  const std::string head = "\r\n" + std::to_string(n) + " 0 obj\r\n";
  const auto at = pdf.find(head);
  if (at == std::string::npos) return {};
  const auto end = pdf.find("endobj", at);
  return pdf.substr(at + head.size(), end - at - head.size());
}

// The number of the first object whose body holds `text`, or 0.
int objectWith(const std::string& pdf, const std::string& text) {
  // For each occurrence of text, the nearest object header before it is found, and its number is
  // read by walking back over digits.
  for (std::size_t at = pdf.find(text); at != std::string::npos; at = pdf.find(text, at + 1)) {
    const auto head = pdf.rfind(" 0 obj\r\n", at);
    if (head == std::string::npos) continue;
    std::size_t start = head;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(pdf[start - 1]))) --start;
    // A match is accepted only when that object's endobj lies after the text, that is, when the
    // text sits inside the object rather than between objects or in the trailer. The function
    // returns 0 when no occurrence qualifies.
    if (pdf.find("endobj", head) > at) return std::stoi(pdf.substr(start, head - start));
  }
  return 0;
}

// Object numbers in the order their headers appear in the file.
std::vector<int> objectOrder(const std::string& pdf) {
  std::vector<int> out;
  for (std::size_t at = pdf.find(" 0 obj\r\n"); at != std::string::npos; at = pdf.find(" 0 obj\r\n", at + 1)) {
    std::size_t start = at;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(pdf[start - 1]))) --start;
    // Only digits that begin a line count as a header, so a " 0 obj" inside a string or stream
    // without a preceding line break is skipped. The start >= 2 test keeps compare within the
    // string.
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
  // atoi reads the number right after the 10 characters of "/Contents ". The first such key
  // belongs to the first page object written.
  const std::string body = objectText(pdf, std::atoi(pdf.c_str() + at + 10));
  const auto s = body.find("stream\r\n");
  const auto e = body.rfind("endstream");
  if (s == std::string::npos || e == std::string::npos) return {};
  // Useful only for uncompressed exports; with Compressed set, the stream holds deflated bytes.
  return body.substr(s + 8, e - s - 8);
}

std::vector<std::string> lines(const std::string& content) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < content.size()) {
    // Only CRLF ends a line. A trailing CRLF leaves no empty last item, and empty content gives an
    // empty vector.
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
    // A TJ line holds spaces inside its array, but the last token is still the operator. A line
    // without spaces is returned whole.
    auto p = l.rfind(' ');
    out.push_back(p == std::string::npos ? l : l.substr(p + 1));
  }
  return out;
}

// Asks fontconfig through the shell. Empty grep output means the font is absent, and every fixture
// test is then skipped.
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
  } nums[] = {{12.5, "12.5"},       {-3, "-3"},    {0, "0"},           {-0.001, "0"},
              {0.75, "0.75"},       {0.1, "0.1"},  {1234567.891, "1234567.89"}, {0.005, "0.01"},
              {1e300, "1000000000"}, {-1e300, "-1000000000"}, {std::nan(""), "0"}, {100, "100"}};
  // Numbers round to two decimals and drop trailing zeros: 1234567.891 gives 1234567.89, 0.005
  // gives 0.01, and -0.001 gives 0 with no minus sign. Values beyond ±1e9 are clamped to
  // ±1000000000, and NaN becomes 0.
  for (const auto& c : nums) EXPECT_EQ(PDFNum(c.v), c.text) << c.v;

  const struct {
    std::uint32_t color;
    const char* text, *page;
  } colours[] = {
      {clBlack, "0 0 0", "0 0 0"},
      {clWhite, "1 1 1", "1 1 1"},
      {0x0000FF, "1 0 0", "1 0 0"},
      {0x804020, "0.13 0.25 0.5", "0.12 0.25 0.50"},
      {0x050505, "0.02 0.02 0.02", "0.01 0.01 0.01"},
      {0x8000000F, "0.94 0.94 0.94", "0.93 0.93 0.93"},  // system button face
  };
  // Colours are stored as 0xBBGGRR, so 0x0000FF is red. PDFColorText rounds each channel and drops
  // zeros, while PDFPageColorText cuts to two places and keeps them. For example, 0x20/255 =
  // 0.1255 gives 0.13 and 0.12, and 0x80/255 = 0.502 gives 0.5 and 0.50.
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
      {fsDash, 1, "[6 ] 0 d"},
      {fsDot, 1, "[2 6 ] 0 d"},
      {fsDashDot, 2, "[12 12 4 12 ] 0 d"},
      {fsDashDotDot, 1.5, "[9 9 3 9 3 9 ] 0 d"},
      {fsDouble, 1, "[] 0 d"},
      {fsAltDot, 1, "[] 0 d"},
      {fsSquare, 1, "[] 0 d"},
  };
  // Patterns scale with the line width: a dash of 6 at width 1 is 12 at width 2, and dash-dot-dot
  // at 1.5 becomes 9 9 3 9 3 9. The double, alternate-dot and square styles come out solid.
  for (const auto& c : dashes) EXPECT_EQ(PDFDashText(c.style, c.width), c.text) << c.style;
}

TEST_F(PDFExportTest, OnePageDocumentNumbersObjectsInWritingOrder) {
  auto page = makePage();
  addMemo(*page, 10, 20, 200, 30, "Hello");
  const std::string pdf = exportToBytes({page.get()});

  ASSERT_TRUE(pdf.starts_with("%PDF-1.5\r\n"));
  // Content 2, page 4 (font reserved as 3 at the end of the page), then the
  // font's objects with its Type0 at 3 last, the page tree 1, the
  // information, the XMP metadata and the catalogue.
  const std::vector<int> order = objectOrder(pdf);
  ASSERT_GE(order.size(), 7u);
  const int n = static_cast<int>(order.size());
  EXPECT_EQ(order[0], 2);
  EXPECT_EQ(order[1], 4);
  const std::vector<int> tail(order.end() - 5, order.end());
  EXPECT_EQ(tail, (std::vector<int>{3, 1, n - 2, n - 1, n}));
  // The subsection starts at 0 and holds n+1 entries, because object 0 is the free head of the
  // list.
  EXPECT_NE(pdf.find("\r\nxref\r\n0 " + std::to_string(n + 1) + "\r\n0000000000 65535 f\r\n"), std::string::npos);

  // Every offset in the table points at its object; startxref at the table.
  const auto xref = pdf.find("\r\nxref\r\n") + 2;
  const auto tableAt = pdf.find("65535 f\r\n", xref) + 9;
  for (int k = 1; k <= n; ++k) {
    // Each entry is exactly 20 bytes: a 10-digit offset, a space, a 5-digit generation, a space, a
    // flag and CRLF. Entry k therefore sits 20*(k-1) bytes after the free entry.
    const std::string entry = pdf.substr(tableAt + 20 * (k - 1), 20);
    ASSERT_TRUE(entry.ends_with(" 00000 n\r\n")) << entry;
    const std::size_t offset = std::stoull(entry.substr(0, 10));
    // The header at that offset is compared; for object 12 that is the 8 characters "12 0 obj".
    EXPECT_EQ(pdf.substr(offset, std::to_string(k).size() + 6), std::to_string(k) + " 0 obj") << "object " << k;
  }
  // xref was moved past the CRLF so it points at the 'x' of the keyword, which is the offset
  // startxref must hold.
  EXPECT_TRUE(pdf.ends_with("startxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n"));

  EXPECT_EQ(objectText(pdf, 1), "<<\r\n/Type /Pages\r\n/Kids [4 0 R ]\r\n/Count 1\r\n>>\r\n");
  // The media box is the page in points: 794 by 1123 pixels times 0.75 gives 595.5 by 842.25.
  EXPECT_EQ(objectText(pdf, 4),
            "<<\r\n/Type /Page\r\n/Parent 1 0 R\r\n/MediaBox [0 0 595.5 842.25 ]\r\n/Resources <<\r\n"
            "/Font << /F0 3 0 R >>\r\n/ProcSet [/PDF /Text /ImageC ]\r\n>>\r\n/Contents 2 0 R\r\n>>\r\n");
  // With an empty title the catalogue carries no /DisplayDocTitle, and the metadata stream is the
  // object just before it.
  EXPECT_EQ(objectText(pdf, n),
            "<<\r\n/Type /Catalog\r\n/Pages 1 0 R\r\n/PageMode /UseNone\r\n/ViewerPreferences <<\r\n"
            "/PrintScaling /None\r\n>>\r\n/Metadata " + std::to_string(n - 1) + " 0 R\r\n>>\r\n");
  EXPECT_NE(objectText(pdf, n - 1).find("<< /Length "), std::string::npos);
  EXPECT_NE(objectText(pdf, n - 1).find(" /Type /Metadata /Subtype /XML >>\r\nstream\r\n<?xpacket begin="),
            std::string::npos)
      << objectText(pdf, n - 1);
  const std::string info = objectText(pdf, n - 2);
  // An empty title is still written, as the UTF-16 byte order mark alone.
  EXPECT_NE(info.find("/Title <FEFF>\r\n"), std::string::npos) << info;
  EXPECT_NE(info.find("/Author <FEFF0054006100620075006C006F007200690078>\r\n"), std::string::npos) << info;
  EXPECT_NE(info.find("/CreationDate (D:20261212120000)\r\n/ModDate (D:20261212120000)\r\n"), std::string::npos)
      << info;
  EXPECT_NE(pdf.find("/ID [<" + std::string(kFileID) + "><" + kFileID + ">]\r\n"), std::string::npos);
  EXPECT_NE(objectText(pdf, 2).find("<< /Length "), std::string::npos);
  // Compressed is false in makeReproducible, so the content stream has no /Filter.
  EXPECT_EQ(objectText(pdf, 2).find("/Filter"), std::string::npos);
}

TEST_F(PDFExportTest, DocumentSettingsChangeTheirLines) {
  // Negative sentinels name an object by its role and are resolved by searching for text in its
  // body; a positive value is an object number.
  constexpr int kCatalog = -1, kInfo = -2;
  auto page = makePage();
  addMemo(*page, 10, 20, 200, 30, "x");
  const struct {
    const char* name;
    std::function<void(TfrxPDFExport&)> setup;
    int object;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"empty title", {}, kCatalog, {"/ViewerPreferences <<\r\n/PrintScaling /None\r\n>>"}, {"/DisplayDocTitle"}},
      {"title", [](TfrxPDFExport& e) { e.Title = "Лист"; }, kCatalog, {"/DisplayDocTitle true\r\n"}, {}},
      {"title text", [](TfrxPDFExport& e) { e.Title = "Лист"; }, kInfo, {"/Title <FEFF041B043804410442>\r\n"}, {}},
      {"viewer flags",
       [](TfrxPDFExport& e) {
         // Turning PrintScaling on removes the /PrintScaling /None line, which the case lists as
         // absent.
         e.HideToolbar = e.HideMenubar = e.HideWindowUI = e.FitWindow = e.CenterWindow = e.PrintScaling = true;
       },
       kCatalog,
       {"<<\r\n/HideToolbar true\r\n/HideMenubar true\r\n/HideWindowUI true\r\n/FitWindow true\r\n"
        "/CenterWindow true\r\n>>\r\n"},
       {"/PrintScaling"}},
      {"compressed", [](TfrxPDFExport& e) { e.Compressed = true; }, 2, {"<< /Filter /FlateDecode /Length "}, {}},
      {"embedded fonts", [](TfrxPDFExport& e) { e.EmbeddedFonts = true; }, 6, {"/FontFile2 5 0 R\r\n"}, {}},
      {"outline without items", [](TfrxPDFExport& e) { e.Outline = true; }, kCatalog, {"/PageMode /UseOutlines"},
       {"/Outlines"}},
  };
  for (const auto& c : cases) {
    const std::string pdf = exportToBytes({page.get()}, c.setup);
    // The catalogue is found by /Type /Catalog and the information dictionary by /CreationDate.
    const int object = c.object > 0 ? c.object : objectWith(pdf, c.object == kCatalog ? "/Type /Catalog" : "/CreationDate");
    const std::string body = objectText(pdf, object);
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
  // Page resources only grow: page 3 uses the regular font alone, yet it still lists F1, which was
  // added on page 2.
  EXPECT_NE(objectText(pdf, 7).find("/Font << /F0 3 0 R /F1 6 0 R >>"), std::string::npos) << objectText(pdf, 7);
  EXPECT_NE(objectText(pdf, 9).find("/Font << /F0 3 0 R /F1 6 0 R >>"), std::string::npos) << objectText(pdf, 9);
  // The space in the font name is written as #20, and the bold style becomes a ,Bold suffix.
  EXPECT_NE(objectText(pdf, 6).find("/BaseFont /Liberation#20Sans,Bold"), std::string::npos) << objectText(pdf, 6);
  EXPECT_NE(objectText(pdf, 1).find("/Kids [4 0 R 7 0 R 9 0 R ]\r\n/Count 3"), std::string::npos);
}

// A fresh page starts with black colours, width 1 and a solid dash; the
// writer sets only what differs from what is in force.
TEST_F(PDFExportTest, MemoPathWritesItsOperatorsInOrder) {
  // cat flattens a list of operator lists into one expected sequence.
  auto cat = [](std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
  };
  const std::vector<std::string> text = {"Tf", "BT", "Td", "TJ", "ET"}, frame = {"w", "re", "S"};
  const struct {
    const char* name;
    std::function<void(TfrxMemoView&)> setup;
    std::vector<std::string> ops;
  } cases[] = {
      {"fill, four sides, centred bold",
       [](TfrxMemoView& m) {
         // In 0xBBGGRR, 0x00FFFF is yellow. Once the fill leaves yellow in force, the text must
         // write rg again to get back to black.
         m.SetColor(0x00FFFF);
         m.Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
         m.HAlign = haCenter;
         TFont f = m.Font();
         f.Style = fsBold;
         m.SetFont(f);
       },
       cat({{"rg", "re", "f"}, frame, {"Tf", "rg", "BT", "Td", "TJ", "ET"}})},
      {"no frame, no fill", [](TfrxMemoView&) {}, text},
      {"frame colour none",
       [](TfrxMemoView& m) {
         m.Frame.Typ = ftLeft | ftTop;
         // A frame of colour none draws nothing, although two sides are set.
         m.Frame.SetColor(clNone);
       },
       text},
      {"sides of two colours",
       [](TfrxMemoView& m) {
         m.Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
         // One side in another colour breaks the frame into four separate lines instead of one re.
         // RG appears once, before the red left side, which is drawn last; the black sides need
         // none because black is in force.
         m.Frame.LeftLine.Color = 0x0000FF;
       },
       cat({{"w", "m", "l", "S", "m", "l", "S", "m", "l", "S", "RG", "m", "l", "S"}, text})},
      {"dashed sides stay sides",
       [](TfrxMemoView& m) {
         m.Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
         // A dashed frame writes d before w and keeps four separate lines.
         m.Frame.SetStyle(fsDash);
       },
       cat({{"d", "w", "m", "l", "S", "m", "l", "S", "m", "l", "S", "m", "l", "S"}, text})},
      {"one side, double",
       [](TfrxMemoView& m) {
         m.Frame.Typ = ftTop;
         // A double line is two strokes along its one side.
         m.Frame.SetStyle(fsDouble);
       },
       cat({{"w", "m", "l", "S", "m", "l", "S"}, text})},
      {"shadow",
       [](TfrxMemoView& m) {
         m.Frame.DropShadow = true;
         // The shadow comes first as two re and B pairs, then the white fill. The text then needs
         // rg back to black.
         m.SetColor(clWhite);
       },
       cat({{"re", "B", "re", "B", "rg", "re", "f"}, {"Tf", "rg", "BT", "Td", "TJ", "ET"}})},
      {"underlined and struck out",
       [](TfrxMemoView& m) {
         TFont f = m.Font();
         // Underline and strike-out follow the text, each as one line after a single w.
         f.Style = fsUnderline | fsStrikeOut;
         m.SetFont(f);
       },
       cat({text, {"w", "m", "l", "S", "m", "l", "S"}})},
      {"empty text", [](TfrxMemoView& m) { m.SetText(""); }, {}},
      {"rotated", [](TfrxMemoView& m) { m.SetRotation(90); }, cat({{"q", "re", "W", "n", "cm"}, text, {"Q"}})},
      {"text past the box is clipped",
       [](TfrxMemoView& m) {
         // With wrapping off, the line runs past the 100-pixel box, so the text is clipped between
         // q re W n and Q. Rotated text gets the same clip plus a cm transform.
         m.WordWrap = false;
         m.SetText("Text that runs far past the right edge of its memo");
       },
       cat({{"q", "re", "W", "n"}, text, {"Q"}})},
  };
  for (const auto& c : cases) {
    auto page = makePage();
    TfrxMemoView* m = addMemo(*page, 10, 20, 100, 30, "Text");
    c.setup(*m);
    // Each case builds its own page, because setup changes the memo.
    const std::string content = firstContent(exportToBytes({page.get()}));
    EXPECT_EQ(join(operators(content), " "), join(c.ops, " ")) << c.name << "\n" << content;
  }
}

TEST_F(PDFExportTest, StateIsWrittenOnlyWhenItChanges) {
  // A table: framed cells in rows, the header filled and bold.
  auto page = makePage();
  for (int row = 0; row < 10; ++row)
    for (int col = 0; col < 2; ++col) {
      // Two columns by ten rows makes 20 memos, all framed on every side; only the first row is
      // bold and filled.
      TfrxMemoView* m = addMemo(*page, 10 + 200 * col, 20 + 25 * row, 200, 25, "Ячейка", "Liberation Sans",
                                row == 0 ? fsBold : 0);
      m->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
      if (row == 0) m->SetColor(0xDDEEFF);
    }
  const auto ops = operators(firstContent(exportToBytes({page.get()})));
  auto count = [&](const char* op) { return std::count(ops.begin(), ops.end(), op); };
  EXPECT_EQ(count("re"), 20 + 2) << "one rectangle per frame, two fills";
  EXPECT_EQ(count("w"), 1);
  EXPECT_EQ(count("RG"), 0) << "black is in force from the start";
  EXPECT_EQ(count("Tf"), 2) << "bold for the header, regular for the rest";
  // Each header cell sets its fill and then black for the text. The later rows set neither,
  // because black stays in force.
  EXPECT_EQ(count("rg"), 4) << "fill and black text in each header cell, nothing after";
  EXPECT_EQ(count("q"), 0) << "text inside its cells needs no clip";
  EXPECT_EQ(count("TJ"), 20);
}

TEST_F(PDFExportTest, MemoPathGeometryAndColours) {
  auto page = makePage();
  TfrxMemoView* m = addMemo(*page, 10, 20, 100, 30, "Text");
  m->SetColor(0x00FFFF);
  m->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
  TFont f = m->Font();
  f.Color = clNone;
  m->SetFont(f);
  // Page height 1123 px = 842.25 pt.
  const std::vector<std::string> expected = {"1 1 0 rg", "7.5 804.75 75 22.5 re", "f", "0.75 w",
                                             "7.5 804.75 75 22.5 re", "S", "/F0 10 Tf", "0 0 0 rg"};
  // The rectangle is x = 10 * 0.75 = 7.5 and width 100 * 0.75 = 75, height 30 * 0.75 = 22.5. Its y
  // is 842.25 - (20 + 30) * 0.75 = 804.75, because PDF y counts up from the bottom edge.
  const auto l = lines(firstContent(exportToBytes({page.get()})));
  ASSERT_GE(l.size(), expected.size());
  EXPECT_EQ(join({l.begin(), l.begin() + static_cast<long>(expected.size())}), join(expected))
      << "a font colour of none is written black";

  // The clip, when text needs one, grows by the frame width.
  m->SetRotation(90);
  const auto r = lines(firstContent(exportToBytes({page.get()})));
  // Rotated text always gets a clip, so q must be present.
  const auto clip = std::find(r.begin(), r.end(), "q");
  ASSERT_NE(clip, r.end());
  // The clip grows by 0.75 on each side: 7.5 - 0.75 = 6.75, 804.75 - 0.75 = 804, 75 + 1.5 = 76.5
  // and 22.5 + 1.5 = 24.
  EXPECT_EQ(*(clip + 1), "6.75 804 76.5 24 re");
}

TEST_F(PDFExportTest, AlignmentsPlaceTheTextLine) {
  // Returns the x and y of the first Td line, or -1,-1 when no text was written.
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
  // The centred x must lie halfway between left and right, within 0.02 points.
  EXPECT_NEAR(center.first - left.first, (right.first - left.first) / 2, 0.02);
  // A lower PDF y is lower on the page, so bottom alignment is below middle, and middle is below
  // top.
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
       {"0.75 w", "7.5 797.25 75 30 re", "S"}},
      {"filled diamond",
       [](TfrxReportPage& p) {
         auto* s = addView<TfrxShapeView>(p, 0, 0, 100, 40);
         // The diamond's corners are the midpoints of the sides, starting at top middle 37.5,
         // 842.25. The path returns to its start with an explicit l before B fills and strokes it.
         s->Shape = skDiamond;
         s->SetColor(clWhite);
       },
       {"0.75 w", "1 1 1 rg", "37.5 842.25 m", "75 827.25 l", "37.5 812.25 l", "0 827.25 l", "37.5 842.25 l",
        "B"}},
      {"diagonal",
       [](TfrxReportPage& p) {
         auto* s = addView<TfrxShapeView>(p, 0, 0, 100, 40);
         // Although a fill colour is set, the diagonal is only a stroke from the bottom-left to
         // the top-right corner.
         s->Shape = skDiagonal1;
         s->SetColor(clWhite);
       },
       {"0.75 w", "0 812.25 m", "75 842.25 l", "S"}},
      {"ellipse",
       [](TfrxReportPage& p) {
         auto* s = addView<TfrxShapeView>(p, 0, 0, 100, 40);
         // The ellipse is four Bézier curves whose control points lie 0.5523 of a radius from each
         // end. Horizontally 37.5 * 0.5523 = 20.71, so 37.5 + 20.71 = 58.21; vertically 15 *
         // 0.5523 = 8.28, so 827.25 - 8.28 = 818.97.
         s->Shape = skEllipse;
       },
       {"0.75 w", "75 827.25 m", "75 818.97 58.21 812.25 37.5 812.25 c", "16.79 812.25 0 818.97 0 827.25 c",
        "0 835.53 16.79 842.25 37.5 842.25 c", "58.21 842.25 75 835.53 75 827.25 c", "S"}},
      {"dashed line",
       [](TfrxReportPage& p) {
         auto* l = addView<TfrxLineView>(p, 0, 0, 100, 0);
         l->Frame.SetStyle(fsDash);
         // A width of 2 pixels becomes 1.5 points and a dash of 6 * 2 = 12.
         l->Frame.SetWidth(2);
       },
       {"[12 ] 0 d", "1.5 w", "0 842.25 m", "75 842.25 l", "S"}},
      {"unchecked empty box",
       [](TfrxReportPage& p) {
         auto* b = addView<TfrxCheckBoxView>(p, 0, 0, 20, 20);
         // An unchecked box without a frame writes nothing at all.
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
  // Left with its default check state, the box adds a cross of two strokes to its one frame
  // stroke.
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "S"), 1 + 2) << "the frame and a cross";
}

// A small JPEG in memory.
std::string jpegPicture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  TJPEGImage img;
  img.Width = 8;
  img.Height = 4;
  // 8 by 4 is 32 pixels of three bytes each.
  for (int i = 0; i < 32; ++i) img.Pixels.insert(img.Pixels.end(), {r, g, b});
  std::string out;
  // Encoded at quality 90; a failed encoding fails the test that called it.
  EXPECT_TRUE(EncodeJPEG(img, 90, out));
  return out;
}

TEST_F(PDFExportTest, PicturesAreSharedByTheirBytes) {
  auto p1 = makePage(), p2 = makePage();
  const std::string red = jpegPicture(255, 0, 0), blue = jpegPicture(0, 0, 255);
  // The same red bytes appear on both pages, so one image object serves both.
  addView<TfrxPictureView>(*p1, 0, 0, 80, 40)->Picture = red;
  addView<TfrxPictureView>(*p1, 0, 50, 80, 40)->Picture = red;
  addView<TfrxPictureView>(*p2, 0, 0, 80, 40)->Picture = blue;
  addView<TfrxPictureView>(*p2, 0, 50, 80, 40)->Picture = red;
  // Bytes that are no picture add no object and no drawing.
  addView<TfrxPictureView>(*p2, 0, 100, 80, 40)->Picture = "not a picture";
  const std::string pdf = exportToBytes({p1.get(), p2.get()});
  // Picture 2, content 3, page 4; picture 5, content 6, page 7; the page
  // tree, the information, the metadata and the catalogue.
  EXPECT_EQ(objectOrder(pdf), (std::vector<int>{2, 3, 4, 5, 6, 7, 1, 8, 9, 10}));
  EXPECT_NE(objectText(pdf, 4).find("/XObject << /Im0 2 0 R >>"), std::string::npos) << objectText(pdf, 4);
  // Page 2 lists its new blue picture, Im1, before the shared Im0.
  EXPECT_NE(objectText(pdf, 7).find("/XObject << /Im1 5 0 R /Im0 2 0 R >>"), std::string::npos)
      << objectText(pdf, 7);
  EXPECT_NE(objectText(pdf, 2).find("/Filter /DCTDecode\r\n/Width 8\r\n/Height 4\r\n"), std::string::npos);
  // 80 by 40 pixels become 60 by 30 points, and a top of 0 puts the bottom at 842.25 - 30 =
  // 812.25. The cm matrix scales the unit image onto that rectangle.
  const auto l = lines(firstContent(pdf));
  ASSERT_GE(l.size(), 4u);
  // Stretched with its aspect ratio kept: 80 x 40 pixels from the top left.
  EXPECT_EQ(join({l[0], l[1], l[2], l[3]}), join({"q", "60 0 0 30 0 812.25 cm", "/Im0 Do", "Q"}));
}

TEST_F(PDFExportTest, HatchedAndTaggedMemosStayTextAndPaths) {
  auto page = makePage();
  TfrxMemoView* html = addMemo(*page, 10, 10, 300, 20, "<b>bold</b> and <font color=\"#FF0000\">red</font>");
  html->AllowHTMLTags = true;
  TfrxMemoView* hatched = addMemo(*page, 10, 40, 100, 20, "plain");
  hatched->FillHolder.SetBrushStyle(bsCross);
  // In 0xBBGGRR, 0xFF0000 is blue, written 0 0 1 RG.
  hatched->FillHolder.Brush()->ForeColor = 0xFF0000;
  const std::string pdf = exportToBytes({page.get()});
  const std::string content = firstContent(pdf);
  const auto ops = operators(content);
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "Do"), 0) << "no pictures";
  EXPECT_EQ(pdf.find("/Subtype /Image"), std::string::npos);
  // Bold, regular and red runs of the tagged line, each in its own font and colour.
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "TJ"), 3 + 1) << content;
  EXPECT_NE(pdf.find(",Bold"), std::string::npos) << "a bold font for the bold run";
  EXPECT_NE(content.find("1 0 0 rg\r\n"), std::string::npos) << "the red run";
  // The hatch: blue lines 6 points apart, clipped to the memo.
  EXPECT_NE(content.find("0 0 1 RG\r\n"), std::string::npos) << content;
  // With integer division, 100/8 + 20/8 = 12 + 2, so at least 14 line segments are expected.
  EXPECT_GE(std::count(ops.begin(), ops.end(), "l"), 100 / 8 + 20 / 8) << content;

  // With the setting off the tags stay text.
  const std::string plain = exportToBytes({page.get()}, [](TfrxPDFExport& e) { e.HTMLTags = false; });
  EXPECT_EQ(plain.find(",Bold"), std::string::npos) << "no bold run: the tags are letters";
}

TEST_F(PDFExportTest, LinksBecomeAnnotations) {
  auto p1 = makePage(), p2 = makePage();
  // The parentheses must come out escaped in the URI string.
  addMemo(*p1, 10, 10, 100, 20, "web")->SetURL("http://example.com/a(b)");
  addMemo(*p1, 10, 40, 100, 20, "page")->SetURL("@2");
  // "@x" names no page, so it makes no annotation and page 1 lists only two.
  addMemo(*p1, 10, 70, 100, 20, "nowhere")->SetURL("@x");
  addMemo(*p2, 10, 10, 100, 20, "back");
  const std::string pdf = exportToBytes({p1.get(), p2.get()});
  // Annotations 2 and 3 are reserved while page 1 is drawn.
  const std::string page1 = objectText(pdf, 6);
  EXPECT_NE(page1.find("/Annots [2 0 R 3 0 R ]\r\n"), std::string::npos) << page1;
  // The memo spans x 10 to 110 pixels, giving 7.5 to 82.5 points. Its y runs from 842.25 - 30 *
  // 0.75 = 819.75 to 842.25 - 10 * 0.75 = 834.75.
  EXPECT_EQ(objectText(pdf, 2),
            "<<\r\n/Type /Annot\r\n/Subtype /Link\r\n/Rect [7.5 819.75 82.5 834.75]\r\n/BS << /W 0 >>\r\n/A <<\r\n"
            "/URI (http://example.com/a\\(b\\))\r\n/Type /Action\r\n/S /URI\r\n>>\r\n>>\r\n");
  // The page link targets page 2's object 8, with the top rounded to 842. Web links carry /BS with
  // width 0, and page links carry /Border [16 16 0].
  EXPECT_EQ(objectText(pdf, 3),
            "<<\r\n/Type /Annot\r\n/Subtype /Link\r\n/Rect [7.5 797.25 82.5 812.25]\r\n/Border [16 16 0]\r\n"
            "/Dest [8 0 R /XYZ null 842 null]\r\n>>\r\n");
}

TEST_F(PDFExportTest, OutlineKeepsBookmarksOfExportedPages) {
  auto p1 = makePage(), p2 = makePage();
  addMemo(*p1, 10, 10, 100, 20, "a");
  addMemo(*p2, 10, 10, 100, 20, "b");
  const std::string pdf = exportToBytes({p1.get(), p2.get()}, [](TfrxPDFExport& e) {
    e.Outline = true;
    // Each item holds a title, a page index from 0, a top in pixels and its children. "Missing"
    // points at page 7, which is never exported.
    TfrxPDFOutlineItem chapter{"Глава", 0, 0, {{"Раздел", 1, 100, {}}, {"Missing", 7, 0, {}}}};
    e.OutlineItems = {chapter, {"Конец", 1, 0, {}}};
  });
  // Pages 4 and 6; the outline root and its nodes in tree order after the information.
  const int root = objectWith(pdf, "/Type /Outlines");
  // The outline root follows both page objects.
  ASSERT_GT(root, 6);
  auto r = [](int n) { return std::to_string(n) + " 0 R"; };
  // Count 2 covers the chapter and the end item. The missing-page child is dropped, so the chapter
  // counts one child.
  EXPECT_EQ(objectText(pdf, root),
            "<<\r\n/Type /Outlines\r\n/Count 2\r\n/First " + r(root + 1) + "\r\n/Last " + r(root + 3) + "\r\n>>\r\n");
  const std::string chapter = objectText(pdf, root + 1);
  EXPECT_NE(chapter.find("/Parent " + r(root) + "\r\n/Next " + r(root + 3) + "\r\n/First " + r(root + 2) +
                         "\r\n/Last " + r(root + 2) + "\r\n/Count 1\r\n/Dest [4 0 R /XYZ 0 842 0]"),
            std::string::npos)
      << chapter;
  // The section's top of 100 pixels gives 842.25 - 75 = 767.25, written as 767.
  EXPECT_NE(objectText(pdf, root + 2).find("/Parent " + r(root + 1) + "\r\n/Dest [6 0 R /XYZ 0 767 0]"),
            std::string::npos)
      << objectText(pdf, root + 2);
  EXPECT_NE(objectText(pdf, root + 3).find("/Prev " + r(root + 1) + "\r\n"), std::string::npos);
  EXPECT_NE(objectText(pdf, objectWith(pdf, "/Type /Catalog")).find("/PageMode /UseOutlines\r\n/Outlines " + r(root)),
            std::string::npos);
  EXPECT_EQ(pdf.find("FEFF004D"), std::string::npos) << "the bookmark of a page not exported is left out";
}

// Tops of bookmarks and anchors count from the top margin, where the page's
// objects start (its top in points plus the page offset Y0 = 0.05 per mm).
TEST_F(PDFExportTest, DestinationsCountFromTheTopMargin) {
  auto p1 = makePage(), p2 = makePage();
  p2->TopMargin = 10;
  addMemo(*p1, 10, 10, 100, 20, "to the anchor")->SetURL("#there");
  addMemo(*p2, 10, 10, 100, 20, "b");
  const std::string pdf = exportToBytes({p1.get(), p2.get()}, [](TfrxPDFExport& e) {
    e.Outline = true;
    e.OutlineItems = {{"Раздел", 1, 100, {}}};
    // Only the name "there" is found, on the second page (index 1) at 50 pixels.
    e.OnFindAnchor = [](const std::string& name, int& page, double& top) {
      page = 1;
      top = 50;
      return name == "there";
    };
  });
  // For a 10 mm top margin, Y0 is 10 * 0.05 = 0.5 and the margin is 10 * 3.77953 * 0.75 = 28.35,
  // so pageTop is 813.4. The bookmark at 100 pixels gives 738.4, written 738, and the anchor at 50
  // gives 775.9, written 776.
  const double pageTop = 842.25 - 10 * 0.05 - 10 * 3.77953 * 0.75;
  const auto y = [&](double top) { return std::to_string(std::lround(pageTop - top * 0.75)); };
  EXPECT_NE(pdf.find("/XYZ 0 " + y(100) + " 0]"), std::string::npos) << "bookmark";
  EXPECT_NE(pdf.find("/XYZ null " + y(50) + " null]"), std::string::npos) << "anchor";
}

// The page colour goes under the content, the frame over it, unfilled, around
// the printable area where the page's objects are drawn.
TEST_F(PDFExportTest, PageColourAndFrame) {
  auto page = makePage();
  page->LeftMargin = 10;
  page->TopMargin = 20;
  page->RightMargin = 5;
  page->BottomMargin = 15;
  // In 0xBBGGRR, 0x0000FF is red, so the background writes 1 0 0 for both the stroke and the fill.
  page->SetColor(0x0000FF);
  page->Frame().Typ = ftLeft | ftRight | ftTop | ftBottom;
  // A white memo at the top left of the printable area, as the export walk places it.
  TfrxMemoView* m = addMemo(*page, 10 * fr01cm, 20 * fr01cm, 100, 20, "x");
  m->SetColor(clWhite);
  const auto l = lines(firstContent(exportToBytes({page.get()})));
  ASSERT_GE(l.size(), 12u);
  // The background covers the printable area without the X0/Y0 shift. Its left is 10 mm = 28.35
  // and its top 842.25 - 56.69 = 785.56. Its right is 595.5 - 14.17 = 581.33, and its bottom is 15
  // mm = 42.52.
  const std::vector<std::string> background = {"0 w", "1 0 0 RG", "1 0 0 rg", "28.35 785.56 m", "581.33 785.56 l",
                                                "581.33 42.52 l", "28.35 42.52 l", "B"};
  EXPECT_EQ(join({l.begin(), l.begin() + 8}), join(background));
  EXPECT_EQ(l[8], "1 1 1 rg") << "the memo comes next";

  // X0 = 0.5 and Y0 = 1 points shift the objects, and the frame with them.
  const double left = 10 * fr01cm * 0.75 + 0.5, top = 842.25 - 1 - 20 * fr01cm * 0.75;
  const double right = (page->Width() - 5 * fr01cm) * 0.75 + 0.5, bottom = 842.25 - 1 - (page->Height() - 15 * fr01cm) * 0.75;
  EXPECT_EQ(l[9], PDFNum(left) + " " + PDFNum(top - 15) + " 75 15 re") << "the memo's fill";
  const std::vector<std::string> frame = {"0 0 0 RG", "0.75 w",
                                          PDFNum(left) + " " + PDFNum(bottom) + " " + PDFNum(right - left) + " " +
                                              PDFNum(top - bottom) + " re",
                                          "S"};
  // The frame comes last. RG switches from the background's red back to black, and the rectangle
  // uses the shifted left, top, right and bottom computed above.
  EXPECT_EQ(join({l.end() - 4, l.end()}), join(frame));
  EXPECT_EQ(std::count(l.begin() + 8, l.end(), "B"), 0) << "nothing is painted over the content";
}

// A non-printable memo is drawn only with ExportNotPrintable, and a bare TfrxComponent or a
// zero-width view draws nothing.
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
         // A picture named _pagebackground is drawn only when the export's Background is on.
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
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "TJ"), c.texts) << c.name;
  }
}

TEST_F(PDFExportTest, HostileGeometryStillMakesAWholeFile) {
  auto page = makePage();
  // NaN positions, sizes of 1e300, negative sizes and a 1e12 frame width must leave no nan or inf
  // in the text. Broken pictures must not keep the file from ending in %%EOF.
  const double huge = 1e300, nan = std::nan("");
  addMemo(*page, nan, nan, 100, 20, "nan position");
  addMemo(*page, 0, 0, huge, huge, "huge")->Underlines = true;
  addMemo(*page, 0, 0, -50, -20, "negative");
  auto* wide = addMemo(*page, 0, 0, 100, 20, "wide frame");
  wide->Frame.Typ = ftLeft | ftTop;
  wide->Frame.SetWidth(1e12);
  auto* html = addMemo(*page, 0, 0, 1e7, 1e7, "<b>huge picture</b>");
  html->AllowHTMLTags = true;
  // The explicit length of 10 keeps the embedded zero bytes of the second string; each byte string
  // stops after those 10 bytes.
  addView<TfrxPictureView>(*page, 0, 0, 50, 50)->Picture = std::string("\xFF\xD8\xFF\xE0" "broken", 10);
  addView<TfrxPictureView>(*page, 0, 0, 50, 50)->Picture = std::string("\x89PNG\r\n\x1A\n\0\0", 10);
  const std::string pdf = exportToBytes({page.get()});
  EXPECT_TRUE(pdf.ends_with("%%EOF\r\n"));
  // PDFNum clamps huge values and turns NaN into 0, as its own table shows.
  EXPECT_EQ(pdf.find("nan"), std::string::npos);
  EXPECT_EQ(pdf.find("inf"), std::string::npos);
  // The structural check runs only where qpdf is installed.
  if (toolAvailable("qpdf")) {
    const auto f = testing::writeTempFile("hostile.pdf", pdf);
    const auto check = runTool("qpdf --check " + shellQuote(f.string()));
    EXPECT_EQ(check.exitCode, 0) << check.output;
  }
}

TEST_F(PDFExportTest, AutoWidthMemosAreDrawnAtTheWidthOfTheirText) {
  auto page = makePage();
  TfrxMemoView* m = addMemo(*page, 10, 20, 300, 20, "ab");
  m->AutoWidth = true;
  m->SetColor(clWhite);
  const auto l = lines(firstContent(exportToBytes({page.get()})));
  ASSERT_GE(l.size(), 2u);
  // l[0] is the white rg and l[1] the fill rectangle, whose third number is the drawn width.
  std::istringstream fill(l[1]);
  double x, y, w;
  fill >> x >> y >> w;
  EXPECT_GT(w, 5);
  EXPECT_LT(w, 40) << "two letters, not the 300 px of the design: " << l[1];
  EXPECT_EQ(m->Width(), 300) << "the page keeps its design values";
}

// Lines the memo's clip hides are not written: a long text costs what its
// box shows, not its length.
TEST_F(PDFExportTest, LongTextCostsWhatItsBoxShows) {
  std::string text;
  // 20000 numbered lines, far more than the 60-pixel box can show.
  for (int i = 0; i < 20000; ++i) text += "строка " + std::to_string(i) + "\r\n";
  // Bottom alignment shows the last lines of the text, so skipping hidden lines has to work from
  // either end.
  for (int valign : {vaTop, vaBottom}) {
    auto page = makePage();
    TfrxMemoView* m = addMemo(*page, 10, 20, 300, 60, text);
    m->VAlign = valign;
    const auto ops = operators(firstContent(exportToBytes({page.get()})));
    EXPECT_GE(std::count(ops.begin(), ops.end(), "TJ"), 3) << valign;
    EXPECT_LE(std::count(ops.begin(), ops.end(), "TJ"), 8) << valign;
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "q"), 1) << "the partly shown lines are clipped";
  }
}

TEST_F(PDFExportTest, TheWritingThreadChangesNoByte) {
  std::vector<std::unique_ptr<TfrxReportPage>> pages;
  std::vector<TfrxReportPage*> walkPages;
  for (int p = 0; p < 6; ++p) {
    pages.push_back(makePage());
    for (int row = 0; row < 30; ++row)
      addMemo(*pages.back(), 10, 20 + 25 * row, 300, 25, "Строка " + std::to_string(p * 30 + row))->Frame.Typ = 15;
    // The blue channel differs on each page, so six distinct pictures are written.
    addView<TfrxPictureView>(*pages.back(), 400, 20, 80, 40)->Picture = jpegPicture(10, 20, 30 + p);
    walkPages.push_back(pages.back().get());
  }
  auto bytes = [&](bool threaded, bool compressed) {
    return exportToBytes(walkPages, [&](TfrxPDFExport& e) {
      e.Threaded = threaded;
      e.Compressed = compressed;
      // An owner password makes the file encrypted, so the threaded path is compared with
      // encryption as well.
      e.OwnerPassword = "o";
    });
  };
  // Each pair must match byte for byte, both compressed and uncompressed.
  EXPECT_EQ(bytes(true, true), bytes(false, true));
  EXPECT_EQ(bytes(true, false), bytes(false, false));
}

// A picture whose header claims far more pixels than its bytes can hold is
// left out with a warning before any memory is taken for it.
TEST_F(PDFExportTest, PicturesClaimingHugeSizesAreLeftOut) {
  std::string jpeg = jpegPicture(1, 2, 3);
  // 0xFFC0 is the baseline start-of-frame marker. After it come two length bytes and one precision
  // byte, then the height and the width as big-endian 16-bit values, at sof+5 and sof+7.
  const auto sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (std::size_t at : {sof + 5, sof + 7}) {  // height, width: 16000
    // The high byte is written first, then the low byte.
    jpeg[at] = static_cast<char>(16000 >> 8);
    jpeg[at + 1] = static_cast<char>(16000 & 0xFF);
  }
  std::string png("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x3E\x80\0\0\x3E\x80\x08\x06\0\0\0", 29);
  auto page = makePage();
  addView<TfrxPictureView>(*page, 0, 0, 50, 50)->Picture = jpeg;
  addView<TfrxPictureView>(*page, 0, 60, 50, 50)->Picture = png;
  std::vector<std::string> warnings;
  const std::string pdf = exportToBytes({page.get()}, [&](TfrxPDFExport& e) {
    e.OnWarning = [&](const std::string& text) { warnings.push_back(text); };
  });
  EXPECT_EQ(pdf.find("/Subtype /Image"), std::string::npos);
  // One warning per picture, in the order the pictures lie on the page.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("16000 x 16000 pixels is too large"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("PNG picture of 16000 x 16000"), std::string::npos) << warnings[1];
}

TEST_F(PDFExportTest, StartWithoutTargetWritesNothing) {
  TfrxPDFExport e;
  // Neither Stream nor FileName is set, so Start returns false.
  EXPECT_FALSE(e.Start());
}

// Pixels of a PNG file read by cairo, as 0xRRGGBB.
struct PNGPixels {
  // If cairo cannot read the file, width and height stay 0, and every call to at() returns the
  // 0xDEAD marker.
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
          // cairo's image data is native-endian 32-bit words with alpha above RGB. Reading a whole
          // word and masking the low 24 bits gives 0xRRGGBB on any byte order.
          std::memcpy(&v, d + y * stride + 4 * x, 4);
          pixels.push_back(v & 0xFFFFFF);
        }
    }
    // cairo returns an error surface rather than null, so the surface is destroyed on both paths.
    cairo_surface_destroy(s);
  }
  std::uint32_t at(int x, int y) const {
    // Out-of-range coordinates return 0xDEAD, a value no probe expects.
    return x < 0 || y < 0 || x >= width || y >= height ? 0xDEAD : pixels[std::size_t(y) * width + x];
  }
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

class PDFFileTest : public PDFExportTest {
 protected:
  void SetUp() override {
    PDFExportTest::SetUp();
    // The process id keeps parallel test processes apart. The folder is emptied before and after
    // each test.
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
    // Sorting makes the comparisons below independent of directory order.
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
    // A folder that does not exist makes Start throw EExportError with the path in its message.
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
    // While the export runs, a second file sits beside the target. Destroying e at the end of this
    // block without Finish removes it and leaves the old target alone.
    EXPECT_EQ(files().size(), 2u) << "writes beside the target";
  }
  // Only kept.pdf remains, still holding its old bytes.
  EXPECT_EQ(files(), std::vector<std::string>{"kept.pdf"});
  EXPECT_EQ(readFile(target), "old");

  // A file name without a folder goes to DefaultPath.
  TfrxPDFExport e;
  e.FileName = "new.pdf";
  // DefaultPath supplies the folder for the bare file name.
  e.DefaultPath = dir.string();
  walk(e, {page.get()});
  EXPECT_EQ(files(), (std::vector<std::string>{"kept.pdf", "new.pdf"}));
  EXPECT_TRUE(readFile(dir / "new.pdf").ends_with("%%EOF\r\n"));

  // A report without pages makes no file: readers refuse a PDF of none.
  {
    TfrxPDFExport none;
    none.FileName = target.string();
    ASSERT_TRUE(none.Start());
    try {
      // Finish with no page started throws, names the target and leaves the earlier file as it
      // was.
      none.Finish();
      FAIL() << "no error";
    } catch (const EExportError& err) {
      EXPECT_NE(std::string(err.what()).find("no pages"), std::string::npos) << err.what();
      EXPECT_NE(std::string(err.what()).find("kept.pdf"), std::string::npos) << err.what();
    }
  }
  // Neither the old file nor the one written just before is touched.
  EXPECT_EQ(files(), (std::vector<std::string>{"kept.pdf", "new.pdf"}));
  EXPECT_EQ(readFile(target), "old");

  // A stream that fails is reported as such.
  std::ostringstream broken;
  // badbit makes every write fail, and walk must end in EExportError rather than a silently short
  // file.
  broken.setstate(std::ios::badbit);
  TfrxPDFExport s;
  s.Stream = &broken;
  EXPECT_THROW(walk(s, {page.get()}), EExportError);
}

// The questionnaire's kind of page: framed memos in Arial with Cyrillic text,
// a filled one, a line, a shape, a check box and a picture.
std::unique_ptr<TfrxReportPage> samplePage() {
  // Unlike makePage, this page keeps its default margins.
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
  // In 0xBBGGRR, 0x00CCFF is red FF, green CC and blue 00, so the render probe expects 0xFFCC00.
  shape->SetColor(0x00CCFF);
  auto* box = addView<TfrxCheckBoxView>(*page, 300, 330, 40, 40);
  frameAll(*box);
  auto* pic = addView<TfrxPictureView>(*page, 400, 310, 200, 100);
  // 200, 40, 40 is 0xC82828, the value the picture's probe expects.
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
  // pdftotext must find every text, including those of the tagged and hatched memos.
  for (const char* s : {"Опросный лист", "Номинальное напряжение, кВ", "35", "Выключатель вакуумный",
                        "Жирный и наклонный", "Штриховка"})
    EXPECT_NE(text.output.find(s), std::string::npos) << s << "\n" << text.output;

  // Arial is served by another family here: the subsets must be embedded.
  const auto fonts = runTool("pdffonts " + shellQuote(file.string()));
  std::istringstream rows(fonts.output);
  int arialRows = 0;
  for (std::string row; std::getline(rows, row);)
    if (row.find("Arial") != std::string::npos) {
      ++arialRows;
      EXPECT_NE(row.find(" yes "), std::string::npos) << row;
      // A subset name starts with six letters and a '+', so column 6 of the row holds the '+'.
      EXPECT_EQ(row[6], '+') << "a subset tag: " << row;
    }
  EXPECT_EQ(arialRows, 3) << "regular, bold and the italic run of the tagged memo\n" << fonts.output;

  // At 96 dpi a PDF point is 4/3 pixels, so report pixels map one to one.
  const auto render = runTool("pdftoppm -r 96 -png -singlefile " + shellQuote(file.string()) + " " +
                              shellQuote((dir / "page").string()));
  ASSERT_EQ(render.exitCode, 0) << render.output;
  // pdftoppm prints nothing when it draws the page without complaint.
  EXPECT_EQ(render.output, "");
  const std::string png = readFile(dir / "page.png");
  ASSERT_FALSE(png.empty());
  const PNGPixels img(dir / "page.png");
  // At 96 dpi the page is 794 by 1123 pixels, so the probes use report coordinates directly.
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
    // Each channel may differ by up to 40, to allow for antialiasing and JPEG loss.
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
  // count tallies the pixels in [x0,x1) by [y0,y1) that satisfy match. Here a green channel below
  // 100 marks dark glyph ink in the tagged memo.
  EXPECT_GT(count(62, 452, 358, 488, [&](std::uint32_t c) { return channel(c, 8) < 100; }), 100) << "HTML text";
  // Hatching pixels have high blue and low red. The fill check that follows takes red and green
  // above 240 with blue below 240.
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
  // The title box spans x 60 to 660 with its middle at 360, so about half of the dark pixels
  // should lie left of it.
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
  // The user password decrypts the text stream, so the Cyrillic words come back whole.
  const auto text = runTool("pdftotext -upw user " + shellQuote(file.string()) + " -");
  EXPECT_NE(text.output.find("Защищённый текст"), std::string::npos) << text.output;
  const auto info = runTool("qpdf --password=user --show-object=trailer " + shellQuote(file.string()));
  EXPECT_EQ(info.exitCode, 0) << info.output;
  // A wrong user password must make pdftotext exit with an error.
  EXPECT_EQ(runTool("pdftotext -upw wrong " + shellQuote(file.string()) + " -").exitCode == 0, false);
}

}  // namespace
}  // namespace fr
