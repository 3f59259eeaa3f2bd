#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "report/resources.h"

namespace fr::test {
namespace {

namespace fs = std::filesystem;

// A few pages with a title, rows and footers.
void Fill(SmallReport& r, TfrxPreviewPages& store, int pages, int rowsPerPage) {
  store.PrepareStore();
  int n = 0;
  for (int p = 0; p < pages; ++p) {
    store.AppendPage(*r.page);
    if (p == 0) store.AppendBand(*r.title);
    for (int i = 0; i < rowsPerPage; ++i, ++n)
      r.AppendRow(store, 60 + 20 * i, "Параметр " + std::to_string(n), "значение & <" + std::to_string(n) + ">");
    store.AppendBand(*r.footer);
  }
  store.Outline().AddItem("Раздел", 0, 60);
  store.AddAnchor("anchor");
}

std::string Saved(TfrxPreviewPages& store) {
  std::ostringstream out;
  store.SaveToStream(out);
  return out.str();
}

TEST(StoreSaveLoadTest, RoundTripRebuildsTheSamePages) {
  struct Case {
    const char* what;
    bool compressed, partial;
  };
  const Case cases[] = {{"plain", false, false}, {"compressed", true, false}, {"plain, partial", false, true}};
  for (const Case& c : cases) {
    SmallReport r;
    r.report.ReportOptions.Compressed = c.compressed;
    TfrxPreviewPages store(r.report);
    Fill(r, store, 4, 5);
    std::string want = DumpPages(store);
    std::string bytes = Saved(store);
    EXPECT_EQ(bytes.rfind("\x1F\x8B", 0) == 0, c.compressed) << c.what;

    TfrxReport other;
    TfrxPreviewPages loaded(other);
    std::istringstream in(bytes);
    loaded.LoadFromStream(in, c.partial);
    ASSERT_EQ(loaded.Count(), 4) << c.what;
    EXPECT_EQ(DumpPages(loaded), want) << c.what;
    EXPECT_EQ(loaded.GetAnchorPage("anchor"), 4) << c.what;
    loaded.Outline().LevelRoot();
    EXPECT_EQ(loaded.Outline().ItemAt(0).Text, "Раздел") << c.what;
    // Saving what was loaded gives the same pages again.
    std::istringstream again(Saved(loaded));
    TfrxPreviewPages third(other);
    third.LoadFromStream(again);
    EXPECT_EQ(DumpPages(third), want) << c.what;
  }
}

TEST(StoreSaveLoadTest, ReportAttributesTravel) {
  SmallReport r;
  r.report.ReportOptions.Name = "Опросный лист";
  r.report.PreviewOptions.OutlineVisible = true;
  r.report.PreviewOptions.OutlineWidth = 200;
  TfrxPreviewPages store(r.report);
  Fill(r, store, 1, 1);
  std::istringstream in(Saved(store));
  TfrxReport other;
  TfrxPreviewPages loaded(other);
  loaded.LoadFromStream(in);
  EXPECT_EQ(other.ReportOptions.Name, "Опросный лист");
  EXPECT_TRUE(other.PreviewOptions.OutlineVisible);
  EXPECT_EQ(other.PreviewOptions.OutlineWidth, 200);
  // Saving leaves only the pages' own elements in the document.
  for (const char* gone : {"sourcepages", "dictionary", "report"})
    EXPECT_EQ(store.Document().Root().Find(gone), -1) << gone;
}

TEST(StoreSaveLoadTest, FilesAreReplacedWholeOrNotAtAll) {
  fs::path dir = fs::temp_directory_path() / ("pp_files_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  SmallReport r;
  TfrxPreviewPages store(r.report);
  Fill(r, store, 2, 3);
  std::string name = (dir / "out.fp3").string();
  store.SaveToFile(name);
  TfrxReport other;
  TfrxPreviewPages loaded(other);
  EXPECT_TRUE(loaded.LoadFromFile(name));
  EXPECT_EQ(DumpPages(loaded), DumpPages(store));

  EXPECT_FALSE(loaded.LoadFromFile((dir / "missing.fp3").string(), false));
  EXPECT_THROW(loaded.LoadFromFile((dir / "missing.fp3").string(), true), EReportError);
  EXPECT_EQ(loaded.Count(), 2);

  EXPECT_THROW(store.SaveToFile((dir / "no" / "such" / "dir.fp3").string()), EReportError);
  std::size_t files = 0;
  for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary left behind
  fs::remove_all(dir);
}

// A saved report is an ordinary file of the user, not a private temporary.
TEST(StoreSaveLoadTest, SavedFileGetsTheModeTheUmaskAllows) {
  fs::path dir = fs::temp_directory_path() / ("pp_mode_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  SmallReport r;
  TfrxPreviewPages store(r.report);
  Fill(r, store, 1, 1);
  struct Case {
    mode_t umask, want;
  };
  const Case cases[] = {{022, 0644}, {002, 0664}, {077, 0600}};
  for (const Case& c : cases) {
    std::string name = (dir / "out.fp3").string();
    fs::remove(name);  // a replaced file keeps the mode it had: this is about new ones
    mode_t old = ::umask(c.umask);
    store.SaveToFile(name);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.want) << std::oct << c.umask;
  }
  fs::remove_all(dir);
}

TEST(StoreSaveLoadTest, DamagedInputGivesAClearErrorAndKeepsTheStore) {
  SmallReport r;
  TfrxPreviewPages good(r.report);
  Fill(r, good, 3, 2);
  const std::string plain = Saved(good);
  r.report.ReportOptions.Compressed = true;
  const std::string packed = Saved(good);

  auto replace = [](std::string s, const std::string& from, const std::string& to) {
    auto p = s.find(from);
    if (p != std::string::npos) s.replace(p, from.size(), to);
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"garbage", "not a prepared report at all"},
      {"truncated text", plain.substr(0, plain.size() / 2)},
      {"truncated archive", packed.substr(0, packed.size() / 2)},
      {"archive with flipped bytes", replace(packed, packed.substr(20, 8), "XXXXXXXX")},
      {"a report template", "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport/>"},
      {"unknown template page", replace(plain, "<page0", "<page7")},
      {"alias without object", replace(plain, "name=\"Page0.Value\"", "name=\"Page0.Nothing\"")},
      {"unknown page kind", replace(plain, "<TfrxReportPage Name", "<TfrxNoSuchPage Name")},
  };
  // With the file cache on, loading reads lazily and unpacks into the cache
  // file: the same inputs must be refused the same way.
  for (bool fileCache : {false, true})
    for (const Case& c : cases) {
      TfrxReport other;
      other.EngineOptions.UseFileCache = fileCache;
      TfrxPreviewPages store(other);
      std::istringstream first(plain);
      store.LoadFromStream(first);
      std::string before = DumpPages(store);
      std::istringstream in(c.bytes);
      try {
        store.LoadFromStream(in);
        ADD_FAILURE() << c.what << ": loaded without error";
      } catch (const std::runtime_error& e) {
        EXPECT_FALSE(std::string(e.what()).empty()) << c.what;
        if (std::string(c.what).find("archive") != std::string::npos) {
          EXPECT_NE(std::string(e.what()).find(frxResources().Get("clDecompressError")), std::string::npos)
              << c.what << ": " << e.what();
        }
      }
      EXPECT_EQ(DumpPages(store), before) << c.what << (fileCache ? " (file cache)" : "");
    }
}

// Every cut of a saved file is either refused or read into something usable.
TEST(StoreSaveLoadTest, EveryTruncationIsSafe) {
  SmallReport r;
  TfrxPreviewPages good(r.report);
  Fill(r, good, 3, 1);
  const std::string plain = Saved(good);
  for (std::size_t n = 0; n < plain.size(); n += 7) {
    TfrxReport other;
    TfrxPreviewPages store(other);
    std::istringstream in(plain.substr(0, n));
    try {
      store.LoadFromStream(in);
      for (int i = 0; i < store.Count(); ++i) store.BuildPage(i);
    } catch (const std::runtime_error&) {
    }
  }
}

// The pages Fill makes, as a store without the file cache rebuilds them.
std::string InMemoryDump(int pages, int rowsPerPage) {
  SmallReport r;
  TfrxPreviewPages store(r.report);
  Fill(r, store, pages, rowsPerPage);
  return DumpPages(store);
}

TEST(StoreSwapTest, SwappedPagesRebuildIdentically) {
  const std::string want = InMemoryDump(8, 6);

  SmallReport r;
  r.report.EngineOptions.UseFileCache = true;
  r.report.EngineOptions.MaxMemSize = 0;  // every new page swaps out the earlier ones
  r.report.PreviewOptions.PagesInCache = 1;
  TfrxPreviewPages store(r.report);
  Fill(r, store, 8, 6);
  TfrxXMLItem& pages = store.Document().Root().FindItem("previewpages");
  int swapped = 0;
  for (int i = 0; i < pages.Count(); ++i) swapped += !pages.Items(i).InMemory;
  // Pages 3 to 6; page 7 goes at the next new page, page 8 is being filled.
  EXPECT_EQ(swapped, 4);
  EXPECT_TRUE(pages.Items(0).InMemory);
  EXPECT_TRUE(pages.Items(1).InMemory);
  EXPECT_TRUE(store.Document().HasCache());
  EXPECT_EQ(DumpPages(store), want);
  // The page cache of one page swaps pages out again as it drops them.
  int outAgain = 0;
  for (int i = 0; i < pages.Count(); ++i) outAgain += !pages.Items(i).InMemory;
  EXPECT_GE(outAgain, 5);

  // Saving reads the swapped pages back from the cache file.
  std::istringstream in(Saved(store));
  TfrxReport other;
  TfrxPreviewPages loaded(other);
  loaded.LoadFromStream(in);
  EXPECT_EQ(DumpPages(loaded), want);
}

TEST(StoreSwapTest, AppendingToASwappedPageBringsItBack) {
  SmallReport r;
  r.report.EngineOptions.UseFileCache = true;
  r.report.EngineOptions.MaxMemSize = 0;
  TfrxPreviewPages store(r.report);
  Fill(r, store, 5, 1);
  store.AppendPage(*r.page);
  store.SetCurrentPage(2);  // a page already swapped out
  TfrxXMLItem& pages = store.Document().Root().FindItem("previewpages");
  ASSERT_FALSE(pages.Items(2).InMemory);
  EXPECT_EQ(store.CurrentObjectCount(), 2);
  r.AppendRow(store, 300, "late", "row");
  TfrxReportPage* page = store.BuildPage(2);
  ASSERT_EQ(page->Objects().size(), 3u);
  EXPECT_DOUBLE_EQ(page->Objects()[2]->Top(), 300);
}

int PagesInMemory(TfrxPreviewPages& store) {
  TfrxXMLItem& pages = store.Document().Root().FindItem("previewpages");
  int n = 0;
  for (int i = 0; i < pages.Count(); ++i) n += pages.Items(i).InMemory;
  return n;
}

// With the file cache on, walking the pages for export must not bring them
// all into memory: each goes back to the cache file when the walk leaves it.
TEST(StoreSwapTest, ExportLeavesPagesInTheCacheFile) {
  struct NullFilter : TfrxCustomExportFilter {
    int pages = 0;
    bool Start() override { return true; }
    void StartPage(TfrxReportPage&, int) override { ++pages; }
    void ExportObject(TfrxComponent&) override {}
    void FinishPage(TfrxReportPage&, int) override {}
    void Finish() override {}
  };
  const std::string want = InMemoryDump(8, 4);

  SmallReport r;
  r.report.EngineOptions.UseFileCache = true;
  r.report.EngineOptions.MaxMemSize = 0;
  TfrxPreviewPages store(r.report);
  Fill(r, store, 8, 4);
  store.FinishRun();
  const int before = PagesInMemory(store);
  EXPECT_LE(before, 4);
  TfrxXMLItem& pages = store.Document().Root().FindItem("previewpages");
  std::vector<std::int64_t> positions;
  for (int round = 0; round < 2; ++round) {
    NullFilter f;
    ASSERT_TRUE(store.ExportPages(f));
    EXPECT_EQ(f.pages, 8);
    EXPECT_EQ(PagesInMemory(store), 2) << "round " << round;  // the first two never leave
    // A page only read is dropped, not written to the cache file again.
    std::vector<std::int64_t> now;
    for (int i = 0; i < pages.Count(); ++i) now.push_back(pages.Items(i).CachePosition);
    if (round == 1) {
      EXPECT_EQ(now, positions);
    }
    positions = now;
  }
  EXPECT_EQ(DumpPages(store), want);
}

// Loading a saved report with the file cache on keeps pages beyond the first
// two in the cache file, packed or not, however the caller asked to load.
TEST(StoreSwapTest, LoadingWithTheFileCacheKeepsPagesOnDisk) {
  struct Case {
    const char* what;
    bool compressed, partial, fileCache;
    int wantInMemory;
  };
  const Case cases[] = {
      {"plain", false, false, true, 2},
      {"plain, partial", false, true, true, 2},
      {"compressed", true, false, true, 2},
      {"compressed, file cache off", true, false, false, 6},
      {"plain, file cache off", false, false, false, 6},
  };
  for (const Case& c : cases) {
    SmallReport r;
    r.report.ReportOptions.Compressed = c.compressed;
    TfrxPreviewPages store(r.report);
    Fill(r, store, 6, 3);
    const std::string want = DumpPages(store);
    std::istringstream in(Saved(store));

    TfrxReport other;
    other.EngineOptions.UseFileCache = c.fileCache;
    other.PreviewOptions.PagesInCache = 2;
    TfrxPreviewPages loaded(other);
    loaded.LoadFromStream(in, c.partial);
    EXPECT_EQ(PagesInMemory(loaded), c.wantInMemory) << c.what;
    EXPECT_EQ(DumpPages(loaded), want) << c.what;
    if (c.fileCache) {
      EXPECT_LE(PagesInMemory(loaded), 2 + 2) << c.what;
    }
    // Saved again, the pages keep their swap marks and reload the same way.
    std::istringstream again(Saved(loaded));
    TfrxPreviewPages third(other);
    third.LoadFromStream(again, true);
    EXPECT_EQ(PagesInMemory(third), 2) << c.what;
    EXPECT_EQ(DumpPages(third), want) << c.what;
  }
}

}  // namespace
}  // namespace fr::test
