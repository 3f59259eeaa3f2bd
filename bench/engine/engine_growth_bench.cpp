// How the time of preparing grows with the size of one band: a memo of N
// lines split over pages, a memo of N characters in lines of a sentence or
// in one paragraph (on a data band or on the report title), N objects side
// by side in rows, N objects stacked in a band taller than a page, N objects
// in a grid taller than a page, N objects in a staggered wall under an
// object that grows, and a script of N statements on one line. Each shape
// runs at doubling sizes and prints the processor time of preparing and its
// ratio to the previous size: about 2 means linear, 4 quadratic.
//
//   engine_growth_bench [SHAPE] [FROM] [STEPS]
//   SHAPE: memo, text, para, title, row, stack, grid, wall, script or all
//   (default); FROM: first N; STEPS: doublings
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "engine/report_runtime.h"
#include "report/prepared_pages.h"
#include "report/report.h"

using namespace fr;

namespace {

TfrxMemoView* addMemo(TfrxBand* band, const std::string& name, double left, double top, double width, double height,
                      const std::string& text, int stretch) {
  auto* m = new TfrxMemoView;
  m->SetParent(band);
  m->SetName(name);
  m->SetBounds(left, top, width, height);
  m->SetText(text);
  m->StretchMode = stretch;
  return m;
}

// One page with a page header and a one-row master band that `fill` builds.
double prepareSeconds(const std::function<void(TfrxMasterData*)>& fill, int* pages) {
  TfrxReport report;
  report.EngineOptions.NewSilentMode = simSilent;
  auto* page = new TfrxReportPage;
  page->SetParent(&report);
  page->SetName("Page1");
  page->SetDefaults();
  auto* header = new TfrxPageHeader;
  header->SetParent(page);
  header->SetName("PageHeader1");
  header->SetBounds(0, 0, 718, 20);
  auto* band = new TfrxMasterData;
  band->SetParent(page);
  band->SetName("MasterData1");
  band->SetBounds(0, 40, 718, 20);
  band->SetRowCount(1);
  fill(band);
  // Processor time, not wall time: other work on the machine does not count.
  const std::clock_t start = std::clock();
  report.Prepare();
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  *pages = report.PreviewPages().Count();
  return seconds;
}

void memoOfLines(TfrxMasterData* band, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "Строка номер " + std::to_string(i) + " длинного примечания\n";
  band->Stretched = true;
  addMemo(band, "Long", 0, 0, 400, 20, text, smActualHeight);
}

// N characters of sentences, one line each, or of one paragraph.
std::string textOf(int n, bool lineEnds) {
  std::string text;
  for (int i = 0; static_cast<int>(text.size()) < n; ++i) {
    text += "Предложение " + std::to_string(i) + " длинного примечания к заказу выключателя.";
    text += lineEnds ? '\n' : ' ';
  }
  return text;
}

void memoOfCharacters(TfrxMasterData* band, int n, bool lineEnds) {
  band->Stretched = true;
  addMemo(band, "Long", 0, 0, 400, 20, textOf(n, lineEnds), smActualHeight);
}

void memoOnTheTitle(TfrxMasterData* band, int n) {
  auto* title = new TfrxReportTitle;
  title->SetParent(band->Parent());
  title->SetName("ReportTitle1");
  title->SetBounds(0, 0, 718, 20);
  title->Stretched = true;
  addMemo(title, "Long", 0, 0, 400, 20, textOf(n, true), smActualHeight);
}

void statementsOnOneLine(TfrxMasterData* band, int n) {
  std::string line = "var a: Integer; begin";
  for (int i = 0; i < n; ++i) line += " a := a + 1;";
  line += " end.";
  band->Report()->ScriptText.Lines = {line};
}

void objectsInRows(TfrxMasterData* band, int n) {
  // Rows of 50 narrow objects; the band holds them all on about a page.
  band->SetHeight(1000);
  for (int i = 0; i < n; ++i)
    addMemo(band, "M" + std::to_string(i), (i % 50) * 14, (i / 50) * (1000.0 / (n / 50 + 1)), 14, 10, "x",
            smDontStretch);
}

void objectsStacked(TfrxMasterData* band, int n) {
  band->SetHeight(n * 20.0);
  for (int i = 0; i < n; ++i) addMemo(band, "M" + std::to_string(i), 0, i * 20.0, 300, 20, "x", smDontStretch);
}

void objectsInAGrid(TfrxMasterData* band, int n) {
  // Fifty columns of objects 15 px high in a band taller than a page: each
  // page boundary cuts through a row.
  const int rows = n / 50 + 1;
  band->SetHeight(rows * 15.0);
  for (int i = 0; i < n; ++i)
    addMemo(band, "M" + std::to_string(i), (i % 50) * 14, (i / 50) * 15.0, 14, 15, "x", smDontStretch);
}

void objectsInAWall(TfrxMasterData* band, int n) {
  // Rows of three and two bricks, each under two of the row above, under a
  // memo that grows.
  band->SetHeight(1000);
  addMemo(band, "Top", 0, 0, 300, 10, "a\nb\nc", smActualHeight);
  for (int i = 0; i < n; ++i) {
    const int row = i / 5, k = i % 5;
    const bool second = k >= 3;
    const double left = second ? 50 + 100 * (k - 3) : 100 * k;
    addMemo(band, "B" + std::to_string(i), left, 20 + row * 20.0 + (second ? 10 : 0), 100, 10, "", smDontStretch);
  }
}

void run(const char* name, const std::function<void(TfrxMasterData*, int)>& shape, int from, int steps) {
  double previous = 0;
  for (int s = 0, n = from; s < steps; ++s, n *= 2) {
    int pages = 0;
    const double seconds = prepareSeconds([&](TfrxMasterData* band) { shape(band, n); }, &pages);
    std::printf("%-6s n=%-8d pages=%-6d seconds=%.4f ratio=%.2f\n", name, n, pages, seconds,
                previous > 0 ? seconds / previous : 0.0);
    std::fflush(stdout);
    previous = seconds;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* shape = argc > 1 ? argv[1] : "all";
  const int from = argc > 2 ? std::atoi(argv[2]) : 0;
  const int steps = argc > 3 ? std::atoi(argv[3]) : 6;
  InstallReportRuntime();
  auto want = [&](const char* s) { return std::strcmp(shape, "all") == 0 || std::strcmp(shape, s) == 0; };
  if (want("memo")) run("memo", memoOfLines, from > 0 ? from : 1000, steps);
  const int chars = from > 0 ? from : 100000;
  if (want("text")) run("text", [](TfrxMasterData* b, int n) { memoOfCharacters(b, n, true); }, chars, steps);
  if (want("para")) run("para", [](TfrxMasterData* b, int n) { memoOfCharacters(b, n, false); }, chars, steps);
  if (want("title")) run("title", memoOnTheTitle, chars, steps);
  if (want("script")) run("script", statementsOnOneLine, from > 0 ? from : 10000, steps);
  if (want("row")) run("row", objectsInRows, from > 0 ? from : 1000, steps);
  if (want("stack")) run("stack", objectsStacked, from > 0 ? from : 1000, steps);
  if (want("grid")) run("grid", objectsInAGrid, from > 0 ? from : 1000, steps);
  if (want("wall")) run("wall", objectsInAWall, from > 0 ? from : 1000, steps);
  return 0;
}
