// Many reports in one call: a table of jobs, one per line, spread over
// worker processes that each run job after job with their fonts and caches
// warm.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "app/report_render/render_options.h"

namespace fr {

struct TBatchJob {
  int Line = 0;  // in the table, from 1
  TRenderJob Job;
  std::string Problem;  // why the line cannot run; "" when it can
};

// The table: tab-separated columns, lines ending in LF or CR LF. Lines that
// begin with "#" and blank lines are skipped; the first other line is the
// header naming the columns: "template", "pdf", "prepared", "csv:NAME",
// "var:NAME", "user-password", "owner-password" (letter case ignored). Each
// further line is a job: it starts from `defaults` (the command line's
// template and options) and its non-empty cells replace what they name.
// A header it cannot use raises EUsageError ("line N: ..."); a job line
// that cannot run gets its Problem.
std::vector<TBatchJob> ParseBatchTable(std::string_view text, const TRenderJob& defaults);
// The same for a file; messages begin with the file name.
std::vector<TBatchJob> ReadBatchFile(const std::string& fileName, const TRenderJob& defaults);

// Gives a Problem to every job whose output is an input of any job (a
// template, a CSV file), the table itself, or an output of an earlier job.
void FindBatchClashes(std::vector<TBatchJob>& jobs, const std::string& tableFile);

// Runs the table of options.BatchFile over options.Jobs processes (one per
// core when 0). Every message of a job is one line beginning with
// "report-render: TABLE:LINE: "; a failed job does not stop the others.
// Returns 0 when every job succeeded, 1 when any failed, 2 for a table that
// cannot be read.
int RunBatch(const TRenderOptions& options, std::ostream& err);

}  // namespace fr
