// How reading a CSV file grows with its size: N columns in a few rows, N
// rows of a few columns, cells N bytes long. Each shape runs at doubling
// sizes and prints the processor time of parsing and serving every cell once
// (as a report does), its ratio to the previous size (about 2 means linear,
// 4 quadratic), and the bytes the table holds against the bytes of the text.
//
//   csv_growth_bench [SHAPE] [FROM] [STEPS]
//   SHAPE: columns, rows, cells or all (default); FROM: first N; STEPS: doublings
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "app/report_render/csv_table.h"

using namespace fr;

namespace {

std::string makeText(const char* shape, long n) {
  std::string s;
  auto row = [&](long columns, long cellLength, const char* prefix) {
    for (long c = 0; c < columns; ++c) {
      if (c) s += ',';
      // Every fourth data cell quoted, with a comma and a doubled quote inside.
      if (c % 4 == 3 && !*prefix) s += "\"a,\"\"b\"";
      else s += prefix + std::string(static_cast<std::size_t>(cellLength), 'x') + std::to_string(c);
    }
    s += "\r\n";
  };
  if (std::strcmp(shape, "columns") == 0) {
    row(n, 0, "F");
    for (int r = 0; r < 4; ++r) row(n, 4, "");
  } else if (std::strcmp(shape, "rows") == 0) {
    row(8, 0, "F");
    for (long r = 0; r < n; ++r) row(8, 6, "");
  } else {
    row(4, 0, "F");
    for (int r = 0; r < 16; ++r) row(4, n, "");
  }
  return s;
}

void run(const char* shape, long from, int steps) {
  double previous = 0;
  std::printf("%-8s %10s %12s %8s %10s\n", shape, "N", "seconds", "ratio", "held/text");
  for (int i = 0; i < steps; ++i) {
    const long n = from << i;
    std::string text = makeText(shape, n);
    const double textBytes = static_cast<double>(text.size());
    const std::clock_t start = std::clock();
    const TCSVTable table = ParseCSV(std::move(text));
    std::size_t sum = 0;
    for (std::size_t r = 0; r < table.RowCount(); ++r)
      for (std::size_t c = 0; c < table.Fields.size(); ++c) sum += CSVCellValue(table.Cell(r, c)).toString().size();
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    std::printf("%-8s %10ld %12.4f %8.2f %10.2f%s\n", "", n, seconds, previous > 0 ? seconds / previous : 0.0,
                static_cast<double>(table.Capacity()) / textBytes, sum ? "" : " (no cells)");
    previous = seconds;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* shape = argc > 1 ? argv[1] : "all";
  const int steps = argc > 3 ? std::atoi(argv[3]) : 6;
  struct Shape {
    const char* name;
    long from;
  };
  for (const Shape& s : {Shape{"columns", 16000}, Shape{"rows", 32000}, Shape{"cells", 32000}}) {
    if (std::strcmp(shape, "all") != 0 && std::strcmp(shape, s.name) != 0) continue;
    run(s.name, argc > 2 ? std::atol(argv[2]) : s.from, steps);
  }
  return 0;
}
