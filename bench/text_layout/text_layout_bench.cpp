// Wrapping speed: the band engine lays out every memo of every band, so a
// page of memos must never wait on the layout.
#include <benchmark/benchmark.h>

#include <random>

#include "base/utf8.h"
#include "engine/memo_layout.h"
#include "engine/text_layout.h"

namespace {

// 10000 memos of 1 to 10 source lines of Cyrillic words, always the same.
std::vector<std::vector<std::string>> makeMemos(int count) {
  static const char* words[] = {"вакуумный", "выключатель", "номинальный", "ток", "отключения", "напряжение",
                                "35", "кВ", "привод", "электромагнитный", "исполнение", "наружной",
                                "установки", "контакты", "вспомогательной", "цепи", "шкаф", "управления",
                                "и", "с", "для", "частота", "50", "Гц", "масса", "габариты"};
  std::mt19937 gen(12345);
  std::uniform_int_distribution<int> lines(1, 10), length(2, 14), word(0, std::size(words) - 1);
  std::vector<std::vector<std::string>> memos(static_cast<std::size_t>(count));
  for (auto& memo : memos) {
    memo.resize(static_cast<std::size_t>(lines(gen)));
    for (std::string& line : memo) {
      int n = length(gen);
      for (int k = 0; k < n; ++k) {
        if (k) line += ' ';
        line += words[word(gen)];
      }
    }
  }
  return memos;
}

void BM_WrapCyrillicMemos(benchmark::State& state) {
  const auto memos = makeMemos(10000);
  fr::TFont font;
  font.Name = "Arial";
  font.Size = 10;
  font.Charset = 204;
  fr::TfrxDrawText& dt = fr::TfrxDrawText::Shared();
  const fr::TRect rect{0, 0, 180, 1000};
  std::size_t wrapped = 0;
  for (auto _ : state) {
    wrapped = 0;
    for (const auto& memo : memos) {
      dt.Lock();
      dt.SetFont(font);
      dt.SetOptions(true, false, 0, true, true, state.range(0) != 0, false);
      dt.SetGaps(2, 0, 0);
      dt.SetDimensions(rect, rect);
      dt.SetText(memo);
      benchmark::DoNotOptimize(dt.CalcHeight());
      wrapped += dt.Text().size();
      dt.Unlock();
    }
  }
  state.counters["memos/s"] = benchmark::Counter(10000.0 * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["wrapped_lines"] = static_cast<double>(wrapped);
}
BENCHMARK(BM_WrapCyrillicMemos)->Arg(0)->Arg(1)->ArgName("WordBreak")->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One memo of one huge line of Cyrillic words: wrapping and measuring must
// cost the same per character however long the line is (time per doubling
// ×2, not ×4), with memory in proportion.
std::string hugeLine(std::size_t characters) {
  static const char* words[] = {"вакуумный", "выключатель", "номинальный", "ток", "отключения", "35", "кВ"};
  std::string line;
  std::size_t count = 0;
  for (std::size_t k = 0; count < characters; ++k) {
    if (k) line += ' ', ++count;
    const char* w = words[(k * 7 + k / 3) % std::size(words)];
    line += w;
    count += fr::Utf8ToU32(w).size();
  }
  return line;
}

void BM_WrapOneHugeLine(benchmark::State& state) {
  const std::string line = hugeLine(static_cast<std::size_t>(state.range(0)));
  fr::TFont font;
  font.Name = "Arial";
  font.Size = 10;
  fr::TfrxDrawText& dt = fr::TfrxDrawText::Shared();
  const fr::TRect rect{0, 0, 180, 1000};
  for (auto _ : state) {
    dt.Lock();
    dt.SetFont(font);
    dt.SetOptions(true, false, 0, true, true, false, false);
    dt.SetGaps(2, 0, 0);
    dt.SetDimensions(rect, rect);
    dt.SetText({line});
    benchmark::DoNotOptimize(dt.CalcHeight());
    benchmark::DoNotOptimize(dt.CalcWidth());
    dt.Unlock();
  }
  state.SetComplexityN(state.range(0));
  state.counters["chars/s"] = benchmark::Counter(double(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WrapOneHugeLine)->RangeMultiplier(2)->Range(1 << 15, 1 << 19)->Complexity()->Unit(benchmark::kMillisecond);

// The cells of a long table: a few header strings over and over and many
// similar values, measured as the band engine measures every memo.
void BM_MeasureTableCells(benchmark::State& state) {
  std::vector<std::string> cells;
  for (int i = 1; i <= 2000; ++i) {
    cells.push_back("Параметр № " + std::to_string(i));
    cells.push_back("Значение " + std::to_string(i) + " кВ");
  }
  fr::TFont font;
  font.Name = "Arial";
  font.Size = 10;
  fr::TfrxDrawText& dt = fr::TfrxDrawText::Shared();
  const fr::TRect rect{0, 0, 300, 20};
  for (auto _ : state) {
    for (const std::string& cell : cells) {
      dt.Lock();
      dt.SetFont(font);
      dt.SetOptions(true, false, 0, true, true, false, false);
      dt.SetGaps(2, 0, 0);
      dt.SetDimensions(rect, rect);
      dt.SetText({cell});
      benchmark::DoNotOptimize(dt.CalcWidth());
      dt.Unlock();
    }
  }
  state.counters["cells/s"] = benchmark::Counter(double(cells.size()) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MeasureTableCells)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One memo of one huge line split over pages as the band engine splits it:
// each page's part is wrapped, not all the text still to come.
void BM_SplitOneHugeLineOverPages(benchmark::State& state) {
  fr::InstallMemoLayout();
  const std::string line = hugeLine(static_cast<std::size_t>(state.range(0)));
  std::size_t parts = 0;
  for (auto _ : state) {
    fr::TfrxMemoView memo;
    memo.SetBounds(0, 0, 180, 1000);
    fr::TFont font;
    font.Charset = 204;
    memo.SetFont(font);
    memo.Memo.Lines = {line};
    memo.InitPart();
    parts = 0;
    do {
      memo.DrawPart();
      memo.FirstParaBreak = memo.LastParaBreak;
      ++parts;
    } while (memo.PartMemo.Count() > 0);
  }
  state.SetComplexityN(state.range(0));
  state.counters["pages"] = static_cast<double>(parts);
}
BENCHMARK(BM_SplitOneHugeLineOverPages)->RangeMultiplier(2)->Range(1 << 15, 1 << 18)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace
