// The command line of report-render.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fr {

// A bad command line; the message is one line naming the argument.
class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TNamedValues = std::vector<std::pair<std::string, std::string>>;

// What one report needs: the template, its data and variables, the outputs.
struct TRenderJob {
  std::string Template;
  std::string PreparedFile, PDFFile;
  std::string PNGFolder;  // each page as a PNG file in this folder
  double PNGDpi = 96;
  TNamedValues Variables;   // name, expression, in the given order
  TNamedValues CSVSources;  // data source name, file
  std::string UserPassword, OwnerPassword;
  double TimeLimit = 0;  // seconds for the report's scripts; 0: no limit
  bool NoFileAccess = false;
};

enum TProgressMode : int { pmAuto, pmOn, pmOff };

struct TRenderOptions {
  TRenderJob Job;  // with --batch: what every job line starts from
  TProgressMode Progress = pmAuto;
  double ProgressInterval = 5;  // seconds between progress lines when standard error is no terminal
  bool Quiet = false;
  std::string BatchFile;
  int Jobs = 0;  // worker processes for --batch; 0: one per core
  bool Help = false;
};

extern const char* const kRenderUsage;

// The longest password that counts whole in a protected PDF, in bytes.
constexpr std::size_t kMaxPDFPassword = 32;

// Options take their value as the next argument or after "=" ("--pdf=a.pdf");
// "--" ends the options.
TRenderOptions ParseRenderArguments(const std::vector<std::string>& args);

// The checks of one job that need no file: a template, UTF-8 names and
// values, passwords that fit and have a PDF to protect. Raises EUsageError.
void CheckRenderJob(const TRenderJob& job);

// "NAME=VALUE" of an option (--var, --csv) with a name that is not blank.
std::pair<std::string, std::string> ParseNamedValue(const std::string& option, const std::string& text);
// Adds a --var or --csv binding; a later one of the same name replaces it
// when `replace`, else it is refused.
void AddNamedValue(TNamedValues& list, const std::string& option, std::pair<std::string, std::string> value,
                   bool replace);

}  // namespace fr
