// The PDF writer alone: pages of the framed two-column table of the scale
// peer (a filled bold header, 44 framed rows, Arial), exported to memory with
// compression, the writing thread off (0) and on (1). Counters: pages per
// second and bytes per page of the finished file.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/export_pdf.h"
#include "report/page.h"
#include "report/views.h"

namespace {

using namespace fr;

// Each cell is 359.0554 wide and 23.2 high, framed on all four sides, in Arial 10. Two cells side
// by side fill about 718 px. Header cells are bold and filled with colour 15853019.
TfrxMemoView* cell(TfrxReportPage& page, double left, double top, const std::string& text, bool header) {
  auto* m = new TfrxMemoView();
  m->SetParent(&page);
  m->SetLeft(left);
  m->SetTop(top);
  m->SetWidth(359.0554);
  m->SetHeight(23.2);
  TFont f;
  f.Name = "Arial";
  f.Size = 10;
  f.Style = header ? fsBold : 0;
  m->SetFont(f);
  m->Frame.Typ = ftLeft | ftRight | ftTop | ftBottom;
  m->GapX = 5;
  if (header) m->SetColor(15853019);
  m->SetText(text);
  return m;
}

// `row` keeps counting across pages, so numbering continues from page to page: page 2 starts at
// "Параметр № 45". Data rows start 40 below the header's top, which leaves 16.8 between the
// 23.2-high header and the first row. The 44th row starts at top + 1037.6.
std::vector<std::unique_ptr<TfrxReportPage>> tablePages(int count) {
  std::vector<std::unique_ptr<TfrxReportPage>> pages;
  int row = 0;
  for (int p = 0; p < count; ++p) {
    auto page = std::make_unique<TfrxReportPage>();
    // Margins are multiplied by fr01cm to turn them into positions on the page.
    const double left = page->LeftMargin * fr01cm, top = page->TopMargin * fr01cm;
    cell(*page, left, top, "Наименование параметра", true);
    cell(*page, left + 359.0554, top, "Значение", true);
    for (int r = 0; r < 44; ++r, ++row) {
      const double y = top + 40 + 23.2 * r;
      cell(*page, left, y, "Параметр № " + std::to_string(row + 1), false);
      cell(*page, left + 359.0554, y, "Значение " + std::to_string(row + 1) + " кВ", false);
    }
    pages.push_back(std::move(page));
  }
  return pages;
}

void BM_ExportTable(benchmark::State& state) {
  const auto pages = tablePages(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  // The pages are built once, outside the loop, so each iteration times only a new exporter
  // writing all of them.
  for (auto _ : state) {
    TfrxPDFExport e;
    e.Threaded = state.range(1) != 0;
    std::ostringstream out;
    e.Stream = &out;
    e.Start();
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // The exporter is driven in order: Start, then StartPage, ExportObject for each object and
      // FinishPage for every page, then Finish.
      e.StartPage(*pages[i], static_cast<int>(i));
      for (TfrxComponent* c : pages[i]->AllObjects()) e.ExportObject(*c);
      e.FinishPage(*pages[i], static_cast<int>(i));
    }
    e.Finish();
    // Only the size from the last iteration is kept; every iteration writes the same pages.
    bytes = out.str().size();
  }
  const double n = static_cast<double>(pages.size());
  // kIsRate divides the page total by the elapsed time, which gives pages per second.
  state.counters["pages/s"] = benchmark::Counter(n * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bytes/page"] = static_cast<double>(bytes) / n;
}
BENCHMARK(BM_ExportTable)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
