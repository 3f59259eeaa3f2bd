// Pages as pictures: the prepared pages written as a PDF in memory and each
// page of it replayed onto a raster image, so a picture shows exactly what
// the PDF shows.
#pragma once

#include <memory>
#include <string>

#include "pdf/page_replay.h"
#include "platform/raster_canvas.h"

namespace fr {

class TfrxReport;
class TfrxPDFExport;

// The prepared pages of `report` as PDF bytes, drawn with the settings of
// `settings` (when given) that change what pages look like; never protected.
bool ExportReportPDF(TfrxReport& report, std::string& pdf, std::string& error,
                     const TfrxPDFExport* settings = nullptr);

// One page of a read document on a white image at `dpi` (the page's size in
// points times dpi / 72, rounded up). Null, with the reason, on failure.
std::unique_ptr<TRasterCanvas> RenderPDFPage(TfrxPDFReplay& document, int index, double dpi, std::string& error);

// Writes every prepared page of `report` as "folder/page-NNN.png" (NNN from
// 001, more digits past 999), each file complete or absent; the folder is
// made when missing. False with the reason when any page fails: the files
// written before it stay, and no file claims a page it lacks.
bool ExportPagesAsPNG(TfrxReport& report, const std::string& folder, double dpi, std::string& error);

}  // namespace fr
