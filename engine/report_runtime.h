// Wires the band engine and the prepared pages store into every report.
#pragma once

namespace fr {

// Installs the engine and store factories of TfrxReport and the memo text
// layout; safe to call more than once.
void InstallReportRuntime();

}  // namespace fr
