/*
 * Turns a report into page pictures by way of PDF. ExportReportPDF runs the PDF export into a
 * memory stream, TfrxPDFReplay reads those bytes back, and RenderPDFPage paints one page onto a
 * white raster canvas, which ExportPagesAsPNG saves as one file per page. Every function reports
 * failure as false or null, with the reason in `error`.
 */
#include "pdf/page_images.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "pdf/export_pdf.h"
#include "platform/raster_painter.h"
#include "report/report.h"

namespace fr {

// Only the six settings that change what pages look like are copied from `settings`. Dialogs and
// progress are switched off, and any exception the export throws becomes the error text.
bool ExportReportPDF(TfrxReport& report, std::string& pdf, std::string& error, const TfrxPDFExport* settings) {
  TfrxPDFExport out;
  if (settings) {
    out.Compressed = settings->Compressed;
    out.EmbeddedFonts = settings->EmbeddedFonts;
    out.PrintOptimized = settings->PrintOptimized;
    out.Background = settings->Background;
    out.HTMLTags = settings->HTMLTags;
    out.Quality = settings->Quality;
  }
  out.ShowDialog = false;
  out.ShowProgress = false;
  // Drawn at once, with no thread of its own: the pages go straight to a picture.
  out.Threaded = false;
  std::ostringstream bytes;
  out.Stream = &bytes;
  std::vector<std::string> warnings;
  out.OnWarning = [&](const std::string& text) { warnings.push_back(text); };
  try {
    if (!report.RunExport(out)) {
      error = "the report has no prepared pages to draw";
      return false;
    }
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  pdf = std::move(bytes).str();
  return true;
}

std::unique_ptr<TRasterCanvas> RenderPDFPage(TfrxPDFReplay& document, int index, double dpi, std::string& error) {
  double w = 0, h = 0;
  if (!document.PageSize(index, w, h)) {
    error = "no page " + std::to_string(index + 1);
    return nullptr;
  }
  // The test is written as a negated range so that a NaN resolution fails too.
  if (!(dpi >= 1 && dpi <= 2400)) {
    error = "a resolution of " + std::to_string(dpi) + " dpi is outside 1..2400";
    return nullptr;
  }
  const double scale = dpi / 72;
  // The 1e-6 keeps exact products from rounding up through floating-point error. For example, 612
  // pt at 150 dpi gives 1275 pixels, not 1276, while 595.28 pt gives 1240.17, which is rounded up
  // to 1241.
  const double pw = std::ceil(w * scale - 1e-6), ph = std::ceil(h * scale - 1e-6);
  if (pw > 32767 || ph > 32767) {
    error = "page " + std::to_string(index + 1) + " is too large for a picture at " + std::to_string(int(dpi)) + " dpi";
    return nullptr;
  }
  auto canvas = std::make_unique<TRasterCanvas>(static_cast<int>(pw), static_cast<int>(ph), clWhite,
                                                static_cast<int>(std::lround(dpi)));
  {
    // The painter sits in its own scope so that it is destroyed before the canvas is returned.
    TRasterPainter painter(*canvas, scale);
    if (!document.DrawPage(index, painter, error)) return nullptr;
  }
  return canvas;
}

bool ExportPagesAsPNG(TfrxReport& report, const std::string& folder, double dpi, std::string& error) {
  std::string pdf;
  if (!ExportReportPDF(report, pdf, error)) return false;
  TfrxPDFReplay document;
  if (!document.Open(std::move(pdf), error)) return false;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    error = "cannot make the folder \"" + folder + "\": " + (ec ? ec.message() : "it is not a folder");
    return false;
  }
  for (int i = 0; i < document.PageCount(); ++i) {
    const auto canvas = RenderPDFPage(document, i, dpi, error);
    if (!canvas) return false;
    char name[32];
    // "%03d" pads to three digits: page 7 gives "page-007.png" and page 1000 gives
    // "page-1000.png".
    std::snprintf(name, sizeof name, "page-%03d.png", i + 1);
    const std::string file = (std::filesystem::path(folder) / name).string();
    if (!canvas->SavePNG(file, &error)) return false;
  }
  return true;
}

}  // namespace fr
