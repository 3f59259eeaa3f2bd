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

struct TRenderOptions {
  std::string Template;
  std::string PreparedFile, PDFFile;
  std::vector<std::pair<std::string, std::string>> Variables;  // name, expression, in the given order
  std::vector<std::pair<std::string, std::string>> CSVSources;  // data source name, file
  std::string UserPassword, OwnerPassword;
  bool Help = false;
};

extern const char* const kRenderUsage;

// Options take their value as the next argument or after "=" ("--pdf=a.pdf");
// "--" ends the options.
TRenderOptions ParseRenderArguments(const std::vector<std::string>& args);

}  // namespace fr
