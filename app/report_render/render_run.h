// What report-render does with its parsed command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/report_render/render_options.h"

namespace fr {

enum TRenderExit : int { reOk = 0, reFailed = 1, reUsage = 2 };

// Loads the template, serves the CSV sources, sets the variables, prepares
// silently and writes the outputs. Messages go to `err`, one per line, each
// naming the file or argument concerned.
int RunReportRender(const TRenderOptions& options, std::ostream& err);

// The whole tool: parsing included.
int ReportRenderMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace fr
