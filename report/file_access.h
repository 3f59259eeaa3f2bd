// Files a report touches on a template's behalf, and what a template's
// scripts are allowed to touch: a template from elsewhere must not be able to
// write over the user's files or read them.
#pragma once

#include <string>
#include <string_view>

namespace fr {

class TfrxReport;

enum TfrxScriptFileAccess : int {
  sfaFull,                // anything the user may do
  sfaReadTemplateFolder,  // reading inside the template's own folder, no writing
  sfaNone,                // no file at all
};

// Raises EReportError naming the file when `report`'s policy refuses the
// access; a report of nullptr (a host's own script) may do anything.
void CheckScriptFileAccess(const TfrxReport* report, const std::string& fileName, bool write);
// A name relative to the template's folder (the current folder for a
// template read from text); absolute names stay as they are.
std::string ResolveTemplatePath(const TfrxReport& report, const std::string& fileName);

// The whole file; EReportError "Cannot open file <name>" when unreadable,
// and a refusal for what is no regular file (a device, a pipe).
std::string ReadWholeFile(const std::string& fileName);
// Writes through a temporary file beside the target that replaces it only
// when complete; a failure raises EReportError and leaves the old file alone.
void WriteWholeFile(const std::string& fileName, std::string_view data);

}  // namespace fr
