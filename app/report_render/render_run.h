// What report-render does with its parsed command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "app/report_render/render_options.h"

namespace fr {

class TProgressLine;

enum TRenderExit : int { reOk = 0, reFailed = 1, reUsage = 2 };

// Where the messages of one job go: errors always, warnings unless quiet,
// each line beginning with the prefix; a progress line is taken off the
// terminal before a message is printed.
struct TRenderLog {
  std::ostream& Err;
  std::string Prefix = "report-render: ";
  bool Quiet = false;
  TProgressLine* Progress = nullptr;

  void Error(const std::string& text) const;
  void Warning(const std::string& text) const;
  // A line of the report's own error list, as it is.
  void Detail(const std::string& text) const;
};

// Loads the template, serves the CSV sources, sets the variables, prepares
// silently and writes the outputs, each through a temporary file that takes
// the output's place only when the whole run succeeded. Refuses (reUsage) an
// output that is an input or another output; fails (reFailed) when the
// template names data sources, fields or variables the command line does not
// give, since the report could not be the one meant.
int RunRenderJob(const TRenderJob& job, const TRenderLog& log);

// The whole tool: parsing included.
int ReportRenderMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The message for a failure: the reason of a file error, "out of memory"
// for an exhausted allocation, else the exception's text.
std::string FailureText(const std::exception& e);

}  // namespace fr
