// The interpreter on three classic loads: an integer loop, recursive calls and
// string building; compare_python.sh runs the same programs in CPython. Also
// the loop under a time limit (what the limit's checks cost) and compiling
// many statements on one line (time per statement must not grow with the line).
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "script/interpreter.h"

namespace {

const char* const kLoop =
    "var i, s: Integer;\n"
    "begin\n"
    "  s := 0;\n"
    "  for i := 1 to 5000000 do s := s + i mod 7;\n"
    "end.";

const char* const kFib =
    "var r: Integer;\n"
    "function fib(n: Integer): Integer;\n"
    "begin\n"
    "  if n < 2 then Result := n else Result := fib(n - 1) + fib(n - 2);\n"
    "end;\n"
    "begin\n"
    "  r := fib(27);\n"
    "end.";

const char* const kConcat =
    "var i: Integer; s: String;\n"
    "begin\n"
    "  s := '';\n"
    "  for i := 1 to 100000 do s := s + 'x';\n"
    "end.";

void runProgram(benchmark::State& state, const char* source, const char* resultName, long long expected,
                double timeLimit = 0) {
  fr::TfsScript script;
  script.AddRTTI();
  script.Lines = source;
  if (!script.Compile()) {
    state.SkipWithError(script.ErrorMsg.c_str());
    return;
  }
  for (auto _ : state) {
    if (timeLimit > 0) script.SetTimeLimit(timeLimit);
    script.Execute();
    benchmark::DoNotOptimize(script.Find(resultName)->Value);
  }
  const fr::Variant& v = script.Find(resultName)->Value;
  const long long got = v.isString() ? static_cast<long long>(v.rawString().size()) : v.toInt64();
  if (got != expected) state.SkipWithError("wrong result");
}

void BM_IntegerLoop(benchmark::State& state) { runProgram(state, kLoop, "s", 15000000); }
void BM_RecursiveFib27(benchmark::State& state) { runProgram(state, kFib, "r", 196418); }
void BM_StringConcat100k(benchmark::State& state) { runProgram(state, kConcat, "s", 100000); }

void BM_IntegerLoopUnderTimeLimit(benchmark::State& state) { runProgram(state, kLoop, "s", 15000000, 3600); }

// "begin x := x + 1; x := x + 1; ... end." on a single line, compiled.
void BM_CompileStatementsOnOneLine(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string source = "var x: Integer; begin";
  for (int i = 0; i < n; ++i) source += " x := x + 1;";
  source += " end.";
  for (auto _ : state) {
    fr::TfsScript script;
    script.AddRTTI();
    script.Lines = source;
    if (!script.Compile()) state.SkipWithError(script.ErrorMsg.c_str());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_IntegerLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegerLoopUnderTimeLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileStatementsOnOneLine)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecursiveFib27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StringConcat100k)->Unit(benchmark::kMillisecond);

}  // namespace
