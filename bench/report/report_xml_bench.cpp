// Loading and saving a template of 10000 text boxes.
#include <benchmark/benchmark.h>

#include <string>

#include "report/report.h"

namespace {

// A new child band starts every 50 memos and is placed with top i, so at 0, 50, 100 and so on.
// Within a band, memos step 10.5 to the right and overlap, since each is 272 wide.
std::string bigTemplate(int memos) {
  fr::TfrxReport r;
  auto* page = new fr::TfrxReportPage;
  page->SetParent(&r);
  page->SetName("Page1");
  fr::TfrxBand* band = nullptr;
  for (int i = 0; i < memos; ++i) {
    if (i % 50 == 0) {
      band = new fr::TfrxChild;
      band->SetParent(page);
      band->SetName("Child" + std::to_string(i / 50 + 1));
      band->SetBounds(0, i, 718.1107, 18.89765);
    }
    auto* m = new fr::TfrxMemoView;
    m->SetParent(band);
    m->SetName("Memo" + std::to_string(i + 1));
    m->SetBounds(i % 50 * 10.5, 0, 272.12616, 18.89765);
    m->Frame.Typ = 15;
    m->GapX = 5;
    m->SetText("[Наименование организации] " + std::to_string(i));
    fr::TFont f;
    f.SetHeight(-13);
    m->SetFont(f);
  }
  std::string s;
  // The template is serialized through the report's own writer, so the load benchmark reads
  // exactly what saving produces.
  r.SaveToString(s);
  return s;
}

// Each iteration loads into a fresh report, so the time includes building every object.
void BM_LoadTemplate(benchmark::State& state) {
  std::string text = bigTemplate(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    fr::TfrxReport r;
    r.LoadFromString(text);
    benchmark::DoNotOptimize(r.Objects().size());
  }
  // Throughput counts the whole template text once per load.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadTemplate)->Arg(10000)->Unit(benchmark::kMillisecond);

// The template is loaded once and only SaveToString is timed; no byte count is reported here.
void BM_SaveTemplate(benchmark::State& state) {
  std::string text = bigTemplate(static_cast<int>(state.range(0)));
  fr::TfrxReport r;
  r.LoadFromString(text);
  for (auto _ : state) {
    std::string out;
    r.SaveToString(out);
    benchmark::DoNotOptimize(out.size());
  }
}
BENCHMARK(BM_SaveTemplate)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
