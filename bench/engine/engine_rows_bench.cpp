// Prepares a master-data report of N rows (two word-wrapped memos per row,
// one of them smMaxHeight, page header and footer with the page number) and
// prints the time taken and the peak resident memory.
//
//   engine_rows_bench ROWS [--file-cache]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/report_runtime.h"
#include "pages/preview_pages.h"
#include "report/report.h"

using namespace fr;

namespace {

// Every memo sits at the top of its band, 18.9 high and word-wrapped, so how tall it grows depends
// only on its stretch mode and its text.
TfrxMemoView* addMemo(TfrxBand* band, const char* name, double left, double width, const std::string& text,
                      int stretch) {
  auto* m = new TfrxMemoView;
  m->SetParent(band);
  m->SetName(name);
  m->SetBounds(left, 0, width, 18.9);
  m->SetText(text);
  m->StretchMode = stretch;
  m->WordWrap = true;
  return m;
}

// Bands span the full 718 width, and `top` places them on the page: header at 0, master at 40,
// footer at 900.
template <class B>
B* addBand(TfrxReportPage* page, const char* name, double top, double height) {
  auto* b = new B;
  b->SetParent(page);
  b->SetName(name);
  b->SetBounds(0, top, 718, height);
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  // ROWS is required; a missing argument exits with 2, unlike the 1 returned for a failed report.
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ROWS [--file-cache]\n", argv[0]);
    return 2;
  }
  const int rows = std::atoi(argv[1]);
  // Only the exact second argument "--file-cache" turns the cache on; any other second argument
  // leaves it off.
  const bool fileCache = argc > 2 && std::strcmp(argv[2], "--file-cache") == 0;
  InstallReportRuntime();

  TfrxReport report;
  report.EngineOptions.NewSilentMode = simSilent;
  report.EngineOptions.UseFileCache = fileCache;
  auto* page = new TfrxReportPage;
  page->SetParent(&report);
  page->SetName("Page1");
  page->SetDefaults();

  TfrxUserDataSet data;
  data.SetName("Rows");
  data.SetUserName("Rows");
  // With reCount, the dataset yields exactly `rows` records, numbered by RecNo from 0.
  data.RangeEnd = reCount;
  data.RangeEndCount = rows;
  data.Fields.Lines = {"Param", "Value"};
  // Values are made on demand from RecNo. Records whose RecNo is a multiple of three (the 1st, 4th
  // and 7th rows, and so on) get a long tail in Value that wraps onto a second line.
  data.OnGetValue = [&](const std::string& field, Variant& v) {
    if (field == "Param")
      v = Variant("Параметр номер " + std::to_string(data.RecNo + 1));
    else
      v = Variant("Значение строки " + std::to_string(data.RecNo + 1) +
                  (data.RecNo % 3 == 0 ? " с длинным пояснением, которое переносится на вторую строку" : ""));
  };
  report.DataSets.Add(&data);

  auto* header = addBand<TfrxPageHeader>(page, "PageHeader1", 0, 20);
  addMemo(header, "HeaderPage", 0, 300, "Страница [Page#]", smDontStretch);
  auto* master = addBand<TfrxMasterData>(page, "MasterData1", 40, 18.9);
  master->SetDataSet(&data);
  master->Stretched = true;
  // Param stretches with smMaxHeight and Value with smActualHeight, so each row has one memo of
  // each mode.
  addMemo(master, "Param", 0, 300, "[Rows.\"Param\"]", smMaxHeight);
  addMemo(master, "Value", 300, 418, "[Rows.\"Value\"]", smActualHeight);
  auto* footer = addBand<TfrxPageFooter>(page, "PageFooter1", 900, 20);
  addMemo(footer, "FooterPage", 0, 300, "[Page#]", smDontStretch);

  // Wall-clock time around Prepare alone; setting up the report and the dataset is not counted.
  auto start = std::chrono::steady_clock::now();
  bool ok = report.Prepare();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // On Linux, ru_maxrss is in kilobytes, so dividing by 1024 prints megabytes.
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("rows=%d file_cache=%d ok=%d pages=%d seconds=%.3f us_per_row=%.2f peak_rss_mb=%.1f\n", rows,
              fileCache ? 1 : 0, ok ? 1 : 0, report.PreviewPages().Count(), seconds, seconds * 1e6 / rows,
              usage.ru_maxrss / 1024.0);
  // The exit status reports whether Prepare succeeded, even though the line above is printed
  // either way.
  return ok ? 0 : 1;
}
