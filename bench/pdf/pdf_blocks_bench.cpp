// Throughput of the building blocks the export runs per object: digests of
// pictures, encryption of streams, and cutting fonts down at the end.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pdf/md5.h"
#include "pdf/rc4.h"
#include "pdf/security.h"
#include "pdf/truetype_subset.h"
#include "platform/font_service.h"

namespace {

std::string payload(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 131 + (i >> 7));
  return s;
}

void BM_MD5(benchmark::State& state) {
  const std::string data = payload(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(fr::MD5Digest(data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MD5)->Arg(64)->Arg(64 << 10);

void BM_EncryptStream(benchmark::State& state) {
  fr::TfrxPDFSecurity sec;
  sec.Prepare("user", "owner", fr::AllPDFEncBits, "00112233445566778899aabbccddeeff");
  const std::string data = payload(static_cast<std::size_t>(state.range(0)));
  int object = 1;
  for (auto _ : state) benchmark::DoNotOptimize(sec.EncryptData(object++, data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncryptStream)->Arg(64)->Arg(64 << 10);

void BM_PrepareKeys(benchmark::State& state) {
  for (auto _ : state) {
    fr::TfrxPDFSecurity sec;
    sec.Prepare("user", "owner", fr::AllPDFEncBits, "00112233445566778899aabbccddeeff");
    benchmark::DoNotOptimize(sec.FileKey());
  }
}
BENCHMARK(BM_PrepareKeys);

// A questionnaire page's worth of glyphs (Cyrillic and Latin) out of the
// installed stand-in for Arial, whichever file fontconfig picks.
void BM_SubsetFont(benchmark::State& state) {
  std::ifstream in(fr::ResolveFont("Arial", 0).Face->FileName(), std::ios::binary);
  const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (font.empty()) {
    state.SkipWithError("the font for Arial cannot be read");
    return;
  }
  std::vector<std::uint16_t> glyphs;
  for (std::uint16_t g = 3; g < 400; g += 3) glyphs.push_back(g);
  std::size_t out = 0;
  for (auto _ : state) out = fr::SubsetTrueTypeFont(font, "Arial", false, false, glyphs).size();
  state.counters["subset_bytes"] = static_cast<double>(out);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(font.size()));
}
BENCHMARK(BM_SubsetFont);

}  // namespace

BENCHMARK_MAIN();
