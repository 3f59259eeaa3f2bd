// One run of a template through the whole road: load, prepare with a small
// data source, export to PDF in memory. Shared by the fuzzer and by the
// replay of the inputs it found.
#pragma once

#include <string>
#include <string_view>

namespace fr::fuzzprep {

// What the run reached; a crash, a leak or a broken invariant (a PDF that
// claims success without being complete) never returns.
enum class Outcome { NotATemplate, PrepareFailed, ExportFailed, Exported };

// Pages and wall time after which the run stops the report as a user would,
// so that legitimate huge reports and endless script loops do not read as hangs.
inline constexpr int kMaxPages = 40;
inline constexpr double kMaxSeconds = 3.0;

// `why`, when given, receives the report's error lines of a failed run.
Outcome RunTemplate(std::string_view text, std::string* why = nullptr);

}  // namespace fr::fuzzprep
