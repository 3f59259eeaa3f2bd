// Wrapping speed: the band engine lays out every memo of every band, so a
// page of memos must never wait on the layout.
#include <benchmark/benchmark.h>

#include <random>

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
