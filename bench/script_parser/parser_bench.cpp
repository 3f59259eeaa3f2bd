// Parsing speed of the grammar-driven parser: the questionnaire's script, a
// long generated program, a single very long expression, and many statements
// on one line (time per statement must not grow with the line).
#include <benchmark/benchmark.h>

#include <string>

#include "script/il_parser.h"

namespace {

const std::string kQuestionnaire =
    "procedure MasterData1OnBeforePrint(Sender: TfrxComponent);\r\n"
    "begin\r\n"
    "  MasterData1.Visible := <frxUserDataSet1.\"Visible\">;                    \r\n"
    "end;\r\n\r\nbegin\r\n\r\nend.";

// Builds `procedures` copies of one function that differ only in their names F0, F1 and so on,
// followed by a main block that calls F0, so the text grows linearly with the argument. Each body
// uses for, if with or, case with ranges, try/except and character codes, so every benchmark run
// covers those rules.
std::string generatedProgram(int procedures) {
  std::string s = "var Total: integer; Names: array[0..9] of string;\n";
  for (int i = 0; i < procedures; ++i) {
    std::string n = std::to_string(i);
    s += "function F" + n + "(var a: integer; const b: string): integer;\nvar i, k: integer;\nbegin\n"
         "  k := 0;\n  for i := 1 to a do\n    if (i mod 3 = 0) or (b <> 'x') then k := k + i * 2 - 1\n"
         "    else k := k - 1;\n  case k of 1..5, 7: k := 0; else k := -k end;\n"
         "  try Names[i mod 10] := IntToStr(k) + #13#10 except k := 0 end;\n  Result := k\nend;\n\n";
  }
  s += "begin\n  Total := 0;\n  while Total < 100 do Total := Total + F0(Total, 'y')\nend.";
  return s;
}

// Builds one expression with `terms` added terms. Each term is a non-ASCII identifier suffixed
// with i mod 10, so ten names repeat, and the whole program stays on a single line.
std::string longLine(int terms) {
  std::string s = "begin x := 0";
  for (int i = 0; i < terms; ++i) s += " + Описание" + std::to_string(i % 10) + " * (y - 1)";
  return s + " end.";
}

// A fresh parser is built and the language selected on every iteration, so both costs are counted,
// while the host is shared across iterations and supplies the error text. Reading the root's count
// keeps the parse result in use, and counting bytes as iterations times text size makes throughput
// comparable across inputs of different sizes.
void parseLoop(benchmark::State& state, const std::string& text) {
  fr::TfsSimpleParseHost host;
  for (auto _ : state) {
    fr::TfsILParser parser(host);
    parser.SelectLanguage("PascalScript");
    bool ok = parser.MakeILScript(text);
    if (!ok) state.SkipWithError(host.ErrorMsg.c_str());
    benchmark::DoNotOptimize(parser.ILScript().Root().Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_QuestionnaireScript(benchmark::State& state) { parseLoop(state, kQuestionnaire); }
BENCHMARK(BM_QuestionnaireScript);

void BM_GeneratedProgram(benchmark::State& state) { parseLoop(state, generatedProgram(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_GeneratedProgram)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_LongLine(benchmark::State& state) { parseLoop(state, longLine(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_LongLine)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_StatementsOnOneLine(benchmark::State& state) {
  std::string s = "begin";
  // Every statement reads and writes the same non-ASCII identifier. The second argument is eight
  // times the first, so time per statement should stay flat between the two runs.
  for (int i = 0; i < state.range(0); ++i) s += " Описание := Описание + 1;";
  parseLoop(state, s + " end.");
}
BENCHMARK(BM_StatementsOnOneLine)->Arg(2000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
