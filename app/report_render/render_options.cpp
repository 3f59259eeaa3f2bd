#include "app/report_render/render_options.h"

#include "report/text_codec.h"

namespace fr {

const char* const kRenderUsage =
    "usage: report-render TEMPLATE.xml [--prepared OUT.fp3] [--pdf OUT.pdf] [--var NAME=EXPR]...\n"
    "                     [--csv NAME=FILE]... [--user-password P] [--owner-password P]\n"
    "Prepares a report template (report XML form) and saves the prepared pages and/or a PDF file.\n"
    "  --var NAME=EXPR   sets the report variable NAME to the expression EXPR (a text needs quotes: 'text')\n"
    "  --csv NAME=FILE   serves the CSV file (UTF-8, header row = field names) as the data source NAME\n"
    "Exit status: 0 done, 1 the report or a file failed, 2 bad arguments.\n";

namespace {

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// "NAME=VALUE" with a name that is not blank.
std::pair<std::string, std::string> namedValue(const std::string& option, const std::string& text) {
  const auto eq = text.find('=');
  if (eq == std::string::npos) throw EUsageError(option + " " + text + ": expected NAME=VALUE");
  std::string name = trimmed(text.substr(0, eq));
  if (name.empty()) throw EUsageError(option + " " + text + ": the name is empty");
  return {name, text.substr(eq + 1)};
}

}  // namespace

TRenderOptions ParseRenderArguments(const std::vector<std::string>& args) {
  TRenderOptions o;
  bool optionsEnded = false;
  bool seenPrepared = false, seenPDF = false, seenUser = false, seenOwner = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (!o.Template.empty()) throw EUsageError("unexpected argument " + arg + " (one template only)");
      if (arg.empty()) throw EUsageError("the template file name is empty");
      o.Template = arg;
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      o.Help = true;
      continue;
    }
    std::string name = arg, value;
    bool inlineValue = false;
    if (const auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inlineValue = true;
    }
    auto single = [&](bool& seen, std::string& target) {
      if (seen) throw EUsageError(name + " given twice");
      seen = true;
      target = value;
    };
    if (name != "--prepared" && name != "--pdf" && name != "--var" && name != "--csv" && name != "--user-password" &&
        name != "--owner-password")
      throw EUsageError("unknown option " + name);
    if (!inlineValue) {
      if (i + 1 >= args.size()) throw EUsageError(name + " needs a value");
      value = args[++i];
    }
    if (name == "--prepared") {
      single(seenPrepared, o.PreparedFile);
      if (value.empty()) throw EUsageError("--prepared needs a file name");
    } else if (name == "--pdf") {
      single(seenPDF, o.PDFFile);
      if (value.empty()) throw EUsageError("--pdf needs a file name");
    } else if (name == "--user-password" || name == "--owner-password") {
      // An empty password would leave the file unprotected while the caller believes otherwise.
      if (value.empty()) throw EUsageError(name + " is empty");
      single(name == "--user-password" ? seenUser : seenOwner,
             name == "--user-password" ? o.UserPassword : o.OwnerPassword);
    } else if (name == "--var") {
      o.Variables.push_back(namedValue(name, value));
    } else {
      auto source = namedValue(name, value);
      if (source.second.empty()) throw EUsageError("--csv " + value + ": the file name is empty");
      for (const auto& s : o.CSVSources)
        if (SameTextLocale(s.first, source.first)) throw EUsageError("--csv " + source.first + " given twice");
      o.CSVSources.push_back(std::move(source));
    }
  }
  if (o.Help) return o;
  if (o.Template.empty()) throw EUsageError("missing TEMPLATE.xml");
  if ((seenUser || seenOwner) && !seenPDF)
    throw EUsageError(std::string(seenUser ? "--user-password" : "--owner-password") + " needs --pdf");
  if (seenPDF && seenPrepared && o.PDFFile == o.PreparedFile)
    throw EUsageError("--prepared and --pdf name the same file " + o.PDFFile);
  return o;
}

}  // namespace fr
