// Exports a saved prepared report to PDF and prints the page rate. Run it
// under /usr/bin/time -v for the peak resident memory (run.sh does).
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "engine/report_runtime.h"
#include "pages/preview_pages.h"
#include "pdf/export_pdf.h"
#include "report/report.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pdf_export_bench PREPARED.fp3 OUT.pdf\n");
    return 2;
  }
  fr::InstallReportRuntime();
  try {
    fr::TfrxReport report;
    // As the report that made the file had it: pages stay in the cache file until exported.
    report.EngineOptions.UseFileCache = true;
    auto& store = dynamic_cast<fr::TfrxPreviewPages&>(report.PreviewPages());
    const auto t0 = std::chrono::steady_clock::now();
    if (!store.LoadFromFile(argv[1])) {
      std::fprintf(stderr, "pdf_export_bench: cannot read %s\n", argv[1]);
      return 1;
    }
    const auto t1 = std::chrono::steady_clock::now();
    fr::TfrxPDFExport pdf;
    pdf.ShowDialog = false;
    pdf.FileName = argv[2];
    if (!report.RunExport(pdf)) {
      for (const auto& e : report.Errors()) std::fprintf(stderr, "%s\n", e.c_str());
      return 1;
    }
    const auto t2 = std::chrono::steady_clock::now();
    const double load = std::chrono::duration<double>(t1 - t0).count();
    const double exportTime = std::chrono::duration<double>(t2 - t1).count();
    std::printf("pages %d load_s %.2f export_s %.2f pages_per_s %.1f\n", store.Count(), load, exportTime,
                store.Count() / exportTime);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pdf_export_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
