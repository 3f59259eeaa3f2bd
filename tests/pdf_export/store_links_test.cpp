// Bookmarks and anchor links taken from the prepared pages the export walks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/export_pdf.h"
#include "pdf/text_string.h"
#include "tests/pdf/external_tool.h"
#include "tests/preview_pages/fixture.h"

namespace fr {
namespace {

// Runs fc-list through grep. Any output at all counts as the font being installed, and SetUp skips
// every test when there is none.
bool haveFont() { return !testing::runTool("fc-list | grep -i LiberationSans-Regular").output.empty(); }

// The body of the object that holds `needle`, or empty.
std::string objectWith(const std::string& pdf, const std::string& needle) {
  // Only the first occurrence of the needle is used. The slice runs from the nearest preceding " 0
  // obj\r\n" header to the next "endobj", so it starts at " 0 obj" and leaves out the object
  // number.
  const auto at = pdf.find(needle);
  if (at == std::string::npos) return {};
  const auto start = pdf.rfind(" 0 obj\r\n", at);
  const auto end = pdf.find("endobj", at);
  return pdf.substr(start, end - start);
}

// The page objects in page order, from the page tree.
std::vector<int> pageObjects(const std::string& pdf) {
  std::vector<int> out;
  const std::string kids = objectWith(pdf, "/Kids [");
  // Adding 7 skips the characters of "/Kids [" so parsing starts at the first reference.
  const char* p = kids.c_str() + kids.find("/Kids [") + 7;
  while (*p && *p != ']') {
    char* end = nullptr;
    // strtol skips leading spaces and reads one object number. If it reads nothing, the loop ends.
    const long n = std::strtol(p, &end, 10);
    if (end == p) break;
    out.push_back(static_cast<int>(n));
    // Assumes every reference is generation zero, i.e. exactly " 0 R" after the number.
    p = end + 4;  // " 0 R"
    while (*p == ' ') ++p;
  }
  return out;
}

// Two prepared pages: a chapter with a section on the first, a closing
// bookmark and the anchor "Итог" on the second; a memo on the first links to
// the anchor in other letter case.
class StoreLinksTest : public ::testing::Test {
 protected:
  test::SmallReport r;
  test::FakeEngine engine;
  TfrxPreviewPages* store = nullptr;

  void SetUp() override {
    if (!haveFont()) GTEST_SKIP() << "Liberation Sans is not installed";
    auto& factories = TfrxReport::Factories();
    // The factory is installed only when none is set yet, so a factory that another test already
    // registered is kept.
    if (!factories.NewPreviewPages)
      factories.NewPreviewPages = [](TfrxReport& report) { return std::make_unique<TfrxPreviewPages>(report); };
    // PreviewPages() must come from the TfrxPreviewPages factory for the store calls below to be
    // valid, so the test aborts if the cast fails.
    store = dynamic_cast<TfrxPreviewPages*>(&r.report.PreviewPages());
    ASSERT_NE(store, nullptr);
    store->SetEngine(&engine);
    store->PrepareStore();
    store->AppendPage(*r.page);
    store->AppendBand(*r.title);
    // Both bookmarks go on page 1, at y 40 and 60. The test expects "Глава" to carry /Count 1, so
    // "Раздел" lands beneath it. LevelRoot returns to the top level, so "Конец" later becomes a
    // sibling of "Глава".
    store->Outline().AddItem("Глава", store->CurrentPage(), 40);
    store->Outline().AddItem("Раздел", store->CurrentPage(), 60);
    store->Outline().LevelRoot();
    // The URL is set just for this row, so only the page-1 memo links. Its upper-case "#ИТОГ"
    // checks that anchor lookup ignores letter case against "Итог".
    r.param->SetURL("#ИТОГ");
    r.AppendRow(*store, 60, "link", "1");
    r.param->SetURL("");
    store->AppendPage(*r.page);
    r.AppendRow(*store, 0, "p", "2");
    store->Outline().AddItem("Конец", store->CurrentPage(), 100);
    // The anchor takes the engine's current y of 120, which becomes the expected 842 - 120 * 0.75
    // = 752.
    engine.y = 120;
    store->AddAnchor("Итог");
    store->FinishRun();
  }

  std::string Export(const std::function<void(TfrxPDFExport&)>& setup) {
    TfrxPDFExport e;
    e.ShowDialog = false;
    // An uncompressed stream and a fixed file ID keep the dictionaries readable as plain text and
    // the output repeatable, so string searches work.
    e.Compressed = false;
    e.FixedFileID = "0123456789abcdef0123456789abcdef";
    std::ostringstream out;
    e.Stream = &out;
    setup(e);
    // On failure, the first recorded report error is shown, or nothing if there are none.
    EXPECT_TRUE(r.report.RunExport(e)) << (r.report.Errors().empty() ? "" : r.report.Errors().front());
    return out.str();
  }
};

TEST_F(StoreLinksTest, OutlineComesFromTheStore) {
  struct Case {
    const char* what;
    bool outline;
    const char* pageNumbers;
    std::vector<std::string> kept, dropped;
  };
  // With PageNumbers "2" only the second page is exported, so only its bookmark "Конец" may
  // appear.
  const Case cases[] = {
      {"all pages", true, "", {"Глава", "Раздел", "Конец"}, {}},
      {"second page only", true, "2", {"Конец"}, {"Глава", "Раздел"}},
      {"outline off", false, "", {}, {"Глава", "Раздел", "Конец"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pdf = Export([&](TfrxPDFExport& e) {
      e.Outline = c.outline;
      e.PageNumbers = c.pageNumbers;
    });
    // The outline root must be present exactly when Outline is on.
    EXPECT_EQ(pdf.find("/Type /Outlines") != std::string::npos, c.outline);
    for (const auto& t : c.kept) EXPECT_NE(pdf.find("/Title " + PDFHexTextString(t)), std::string::npos) << t;
    for (const auto& t : c.dropped) EXPECT_EQ(pdf.find("/Title " + PDFHexTextString(t)), std::string::npos) << t;
  }

  const std::string pdf = Export([](TfrxPDFExport& e) { e.Outline = true; });
  const std::vector<int> pages = pageObjects(pdf);
  ASSERT_EQ(pages.size(), 2u);
  // A4 is 841.89 points high: 842 - 40 * 0.75 and 842 - 100 * 0.75, rounded.
  const std::string chapter = objectWith(pdf, "/Title " + PDFHexTextString("Глава"));
  EXPECT_NE(chapter.find("/Count 1\r\n/Dest [" + std::to_string(pages[0]) + " 0 R /XYZ 0 812 0]"), std::string::npos)
      << chapter;
  const std::string section = objectWith(pdf, "/Title " + PDFHexTextString("Раздел"));
  EXPECT_NE(section.find("/Dest [" + std::to_string(pages[0]) + " 0 R /XYZ 0 797 0]"), std::string::npos) << section;
  const std::string last = objectWith(pdf, "/Title " + PDFHexTextString("Конец"));
  EXPECT_NE(last.find("/Dest [" + std::to_string(pages[1]) + " 0 R /XYZ 0 767 0]"), std::string::npos) << last;
}

TEST_F(StoreLinksTest, CallerBookmarksReplaceTheStoreOutline) {
  const std::string pdf = Export([](TfrxPDFExport& e) {
    e.Outline = true;
    // Once caller items are given, none of the store's bookmarks are written.
    e.OutlineItems = {{"Своё", 1, 0, {}}};
  });
  EXPECT_NE(pdf.find("/Title " + PDFHexTextString("Своё")), std::string::npos);
  EXPECT_EQ(pdf.find("/Title " + PDFHexTextString("Глава")), std::string::npos);
}

TEST_F(StoreLinksTest, AnchorLinksPointAtTheAnchorPage) {
  struct Case {
    const char* what;
    std::function<void(TfrxPDFExport&)> setup;
    int page;  // index into the exported pages, -1: no link
    int y;
  };
  const Case cases[] = {
      // 842 - 120 * 0.75, rounded.
      {"store anchor, other letter case", [](TfrxPDFExport&) {}, 1, 752},
      {"caller's resolver wins",
       [](TfrxPDFExport& e) {
         // The resolver's page 0 and top 8 give 842 - 8 * 0.75 = 836, which overrides the store's
         // page-2 anchor.
         e.OnFindAnchor = [](const std::string&, int& page, double& top) {
           page = 0;
           top = 8;
           return true;
         };
       },
       0, 836},
      {"caller's resolver finds nothing",
       [](TfrxPDFExport& e) { e.OnFindAnchor = [](const std::string&, int&, double&) { return false; }; }, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pdf = Export(c.setup);
    const std::vector<int> pages = pageObjects(pdf);
    ASSERT_EQ(pages.size(), 2u);
    // When the resolver finds nothing, no link annotation is written at all.
    if (c.page < 0) {
      EXPECT_EQ(pdf.find("/Subtype /Link"), std::string::npos);
      continue;
    }
    // The destination keeps the left and zoom as null and sets only the top.
    EXPECT_NE(pdf.find("/Border [16 16 0]\r\n/Dest [" + std::to_string(pages[static_cast<std::size_t>(c.page)]) +
                       " 0 R /XYZ null " + std::to_string(c.y) + " null]"),
              std::string::npos)
        << objectWith(pdf, "/Subtype /Link");
  }
}

TEST_F(StoreLinksTest, AnchorMissingFromTheStoreMakesNoLink) {
  // Emptying the anchors node leaves "#ИТОГ" with nothing to resolve to. The export must still
  // succeed with both pages.
  store->Document().Root().FindItem("anchors").Clear();
  const std::string pdf = Export([](TfrxPDFExport&) {});
  EXPECT_EQ(pdf.find("/Subtype /Link"), std::string::npos);
  EXPECT_EQ(pageObjects(pdf).size(), 2u);
}

}  // namespace
}  // namespace fr
