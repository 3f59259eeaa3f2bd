// Filling the store the way the band engine does and rebuilding every page.
#include <benchmark/benchmark.h>

#include <string>

#include "pages/preview_pages.h"
#include "report/report.h"

namespace {

using namespace fr;

constexpr int kRowsPerPage = 40;

// One page holding one master band with two memos, all attached with SetParent. Fill reuses these
// same objects for every row.
struct Template {
  TfrxReport report;
  TfrxReportPage* page = new TfrxReportPage;
  TfrxBand* data = new TfrxMasterData;
  TfrxMemoView* param = new TfrxMemoView;
  TfrxMemoView* value = new TfrxMemoView;
  Template(bool fileCache) {
    report.EngineOptions.UseFileCache = fileCache;
    report.EngineOptions.MaxMemSize = 1;
    page->SetParent(&report);
    page->SetName("Page1");
    data->SetParent(page);
    data->SetName("MasterData1");
    data->SetBounds(0, 0, 718, 20);
    param->SetParent(data);
    param->SetName("Param");
    param->SetBounds(0, 0, 300, 20);
    value->SetParent(data);
    value->SetName("Value");
    value->SetBounds(300, 0, 418, 20);
  }
  // PrepareStore comes before any append. A new page starts every 40 rows, and the band's top
  // wraps with it: row 0 and row 40 sit at 0, and row 41 at 20. 10000 rows make 250 pages.
  void Fill(TfrxPreviewPages& store, int rows) {
    store.PrepareStore();
    for (int i = 0; i < rows; ++i) {
      if (i % kRowsPerPage == 0) store.AppendPage(*page);
      data->SetTop(20.0 * (i % kRowsPerPage));
      param->SetText("Параметр номер " + std::to_string(i));
      value->SetText("Значение параметра, довольно длинное, номер " + std::to_string(i));
      // The band is appended only after its top and both texts are set for the current row.
      store.AppendBand(*data);
    }
  }
};

void BM_AppendBands(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const bool fileCache = state.range(1) != 0;
  for (auto _ : state) {
    // The template and the store are rebuilt in each iteration, so construction and filling are
    // timed together.
    Template t(fileCache);
    TfrxPreviewPages store(t.report);
    t.Fill(store, rows);
    benchmark::DoNotOptimize(store.Count());
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_AppendBands)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);

void BM_BuildAllPages(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const bool fileCache = state.range(1) != 0;
  // The store is filled once outside the loop; only BuildPage over every page is timed.
  Template t(fileCache);
  TfrxPreviewPages store(t.report);
  t.Fill(store, rows);
  for (auto _ : state) {
    for (int i = 0; i < store.Count(); ++i) benchmark::DoNotOptimize(store.BuildPage(i));
  }
  // Items are pages built, so the rate is in pages per second.
  state.SetItemsProcessed(state.iterations() * store.Count());
  state.counters["pages"] = store.Count();
}
BENCHMARK(BM_BuildAllPages)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
