/*
 * Turns command-line words into TRenderOptions and checks that a single job's options fit
 * together. ParseRenderArguments feeds the words to getopt_long with the long option table, fills
 * the job and the run-wide options as each option comes, and throws EUsageError with the option's
 * name on the first fault. Options that may be given only once are tracked by flags; the checks
 * that involve several options run after the whole line is read, except for a help request. A
 * batch run skips the job check, while a single run ends with CheckRenderJob.
 */
#include "app/report_render/render_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <getopt.h>

#include "report/text_codec.h"

namespace fr {

const char* const kRenderUsage =
    "usage: report-render TEMPLATE.xml [--prepared OUT.fp3] [--pdf OUT.pdf] [--var NAME=EXPR]...\n"
    "                     [--csv NAME=FILE]... [--user-password P] [--owner-password P]\n"
    "                     [--png DIR [--dpi N]] [--time-limit SECONDS] [--no-file-access]\n"
    "                     [--progress[=SECONDS] | --quiet]\n"
    "       report-render --batch JOBS.tsv [--jobs N] [TEMPLATE.xml] [options for every job]\n"
    "Prepares a report template (report XML form) and saves the prepared pages and/or a PDF file.\n"
    "  --var NAME=EXPR     sets the report variable NAME to the expression EXPR (a text needs quotes: 'text')\n"
    "  --csv NAME=FILE     serves the CSV file (UTF-8, header row = field names) as the data source NAME\n"
    "  --png DIR           writes each page as DIR/page-001.png, ... drawn as the PDF draws it\n"
    "  --dpi N             resolution of the PNG pages (default 96, from 1 to 2400)\n"
    "  --user-password P, --owner-password P\n"
    "                      protect the PDF (at most 32 bytes each)\n"
    "  --time-limit S      stops the report when its scripts have run S seconds\n"
    "  --no-file-access    the template's scripts may only read files in the template's folder\n"
    "  --progress[=S]      a progress line on standard error (a line every S seconds when it is no terminal);\n"
    "                      on by default on a terminal\n"
    "  --quiet             no progress and no warnings, only errors\n"
    "  --batch JOBS.tsv    runs one job per line of the table, spread over --jobs N processes (default: cores)\n"
    "Exit status: 0 done, 1 the report, a file or a job failed, 2 bad arguments.\n";

namespace {

// Strips spaces and tabs at both ends; a string of nothing else gives "".
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Accepts "1.5" and "30"; rejects "", "5s", infinities, NaN, negatives, and 0 unless zeroAllowed.
double positiveSeconds(const std::string& option, const std::string& text, bool zeroAllowed) {
  double v = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || p != end || !std::isfinite(v) || v < 0 || (v == 0 && !zeroAllowed))
    throw EUsageError(option + " " + text + ": expected a number of seconds" + (zeroAllowed ? "" : " above 0"));
  return v;
}

enum TOptionCode : int {
  // Codes start at 256 so they never equal a short option's letter or the 1, '?' and ':' that
  // getopt_long returns.
  ocPrepared = 256,
  ocPDF,
  ocVar,
  ocCSV,
  ocUserPassword,
  ocOwnerPassword,
  ocTimeLimit,
  ocNoFileAccess,
  ocProgress,
  ocBatch,
  ocPNG,
  ocDpi,
};

// With a null flag pointer getopt_long returns the val of the option found; the table ends in the
// null entry it requires.
const struct option kLongOptions[] = {
    {"prepared", required_argument, nullptr, ocPrepared},
    {"pdf", required_argument, nullptr, ocPDF},
    {"var", required_argument, nullptr, ocVar},
    {"csv", required_argument, nullptr, ocCSV},
    {"user-password", required_argument, nullptr, ocUserPassword},
    {"owner-password", required_argument, nullptr, ocOwnerPassword},
    {"time-limit", required_argument, nullptr, ocTimeLimit},
    {"no-file-access", no_argument, nullptr, ocNoFileAccess},
    {"progress", optional_argument, nullptr, ocProgress},
    {"quiet", no_argument, nullptr, 'q'},
    {"batch", required_argument, nullptr, ocBatch},
    {"png", required_argument, nullptr, ocPNG},
    {"dpi", required_argument, nullptr, ocDpi},
    {"jobs", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// Short letters that have a long form come back by it, so 'q' is named "--quiet"; any other code
// becomes "-" and its character.
std::string optionName(int code) {
  for (const struct option& o : kLongOptions)
    if (o.name && o.val == code) return std::string("--") + o.name;
  return std::string("-") + static_cast<char>(code);
}

}  // namespace

std::pair<std::string, std::string> ParseNamedValue(const std::string& option, const std::string& text) {
  // Splits at the first '=', so "a=b=c" gives name "a" and value "b=c"; only the name is trimmed.
  const auto eq = text.find('=');
  if (eq == std::string::npos) throw EUsageError(option + " " + text + ": expected NAME=VALUE");
  std::string name = trimmed(text.substr(0, eq));
  if (name.empty()) throw EUsageError(option + " " + text + ": the name is empty");
  return {name, text.substr(eq + 1)};
}

void AddNamedValue(TNamedValues& list, const std::string& option, std::pair<std::string, std::string> value,
                   bool replace) {
  // Names are compared with SameTextLocale, so names differing only in case count as the same; a
  // replaced entry keeps its place in the list.
  for (auto& v : list) {
    if (!SameTextLocale(v.first, value.first)) continue;
    if (!replace) throw EUsageError(option + " " + value.first + " given twice");
    v = std::move(value);
    return;
  }
  list.push_back(std::move(value));
}

void CheckRenderJob(const TRenderJob& job) {
  if (job.Template.empty()) throw EUsageError("missing TEMPLATE.xml");
  for (const auto& [name, expression] : job.Variables) {
    // Text that is not UTF-8 would be read as Windows-1251, a different text from the one typed.
    if (!IsValidUtf8(name) || !IsValidUtf8(expression)) throw EUsageError("--var " + name + ": the text is not UTF-8");
  }
  for (const auto& [name, file] : job.CSVSources) {
    if (!IsValidUtf8(name)) throw EUsageError("--csv " + name + ": the name is not UTF-8");
    if (file.empty()) throw EUsageError("--csv " + name + "=: the file name is empty");
  }
  const bool user = !job.UserPassword.empty(), owner = !job.OwnerPassword.empty();
  // Passwords only protect a PDF, so without --pdf they would be dropped.
  if ((user || owner) && job.PDFFile.empty())
    throw EUsageError(std::string(user ? "--user-password" : "--owner-password") + " needs --pdf");
  // The PDF standard's encryption uses 32 bytes of a password; a longer one
  // would protect less than its owner believes.
  for (const auto& [option, password] : {std::pair{"--user-password", &job.UserPassword},
                                         std::pair{"--owner-password", &job.OwnerPassword}})
    if (password->size() > kMaxPDFPassword)
      throw EUsageError(std::string(option) + " is " + std::to_string(password->size()) +
                        " bytes long; a PDF password counts " + std::to_string(kMaxPDFPassword) + " bytes at most");
}

TRenderOptions ParseRenderArguments(const std::vector<std::string>& args) {
  TRenderOptions o;
  TRenderJob& job = o.Job;
  // getopt needs a program name in front, and argv points into the strings of words, so words must
  // live through the whole parse.
  std::vector<std::string> words{"report-render"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  bool seenPrepared = false, seenPDF = false, seenUser = false, seenOwner = false, seenTime = false,
       seenBatch = false, seenJobs = false, seenPNG = false, seenDpi = false;
  // Raises the "given twice" error on the second use of an option allowed once.
  auto single = [&](bool& seen, int code) {
    if (seen) throw EUsageError(optionName(code) + " given twice");
    seen = true;
  };
  // "-": arguments that are no options come back in their place (code 1),
  // whatever POSIXLY_CORRECT says; ":": a missing value is told apart.
  optind = 0;
  // getopt prints nothing itself; every fault is raised below as EUsageError.
  opterr = 0;
  for (;;) {
    const int code = getopt_long(static_cast<int>(words.size()), argv.data(), "-:hqj:", kLongOptions, nullptr);
    if (code == -1) break;
    // optarg is null for an option without a value, which then reads as "".
    const std::string value = optarg ? optarg : "";
    const std::string name = optionName(code);
    switch (code) {
      case 1:
        if (!job.Template.empty()) throw EUsageError("unexpected argument " + value + " (one template only)");
        if (value.empty()) throw EUsageError("the template file name is empty");
        job.Template = value;
        break;
      case '?': {
        // argv[optind - 1] is the word getopt has just rejected.
        const std::string arg = argv[optind - 1];
        // A known long option given a value it does not take.
        if (optopt != 0 && arg.rfind("--", 0) == 0) throw EUsageError(optionName(optopt) + " takes no value");
        throw EUsageError("unknown option " +
                          (optopt ? std::string("-") + static_cast<char>(optopt) : arg.substr(0, arg.find('='))));
      }
      case ':': throw EUsageError(optionName(optopt) + " needs a value");
      case 'h': o.Help = true; break;
      case 'q': o.Quiet = true; break;
      case ocPrepared:
      case ocPDF:
        // Both options share one branch; the code picks the flag and the field to set.
        single(code == ocPDF ? seenPDF : seenPrepared, code);
        if (value.empty()) throw EUsageError(name + " needs a file name");
        (code == ocPDF ? job.PDFFile : job.PreparedFile) = value;
        break;
      case ocUserPassword:
      case ocOwnerPassword:
        single(code == ocUserPassword ? seenUser : seenOwner, code);
        // An empty password would leave the file unprotected while the caller believes otherwise.
        if (value.empty()) throw EUsageError(name + " is empty");
        (code == ocUserPassword ? job.UserPassword : job.OwnerPassword) = value;
        break;
      case ocVar: job.Variables.push_back(ParseNamedValue(name, value)); break;
      case ocCSV: {
        auto source = ParseNamedValue(name, value);
        // "--csv Rows=" is rejected here, quoting the whole text.
        if (source.second.empty()) throw EUsageError("--csv " + value + ": the file name is empty");
        // No replacing: a second --csv with the same name, in any case, is an error.
        AddNamedValue(job.CSVSources, name, std::move(source), false);
        break;
      }
      case ocTimeLimit:
        single(seenTime, code);
        job.TimeLimit = positiveSeconds(name, value, false);
        break;
      case ocNoFileAccess: job.NoFileAccess = true; break;
      case ocProgress:
        o.Progress = pmOn;
        // Only the "--progress=S" form carries a value; in "--progress 5" the 5 comes back as a
        // free argument, and a bare --progress keeps the default interval.
        if (optarg) o.ProgressInterval = positiveSeconds(name, value, true);
        break;
      case ocBatch:
        single(seenBatch, code);
        if (value.empty()) throw EUsageError("--batch needs a file name");
        o.BatchFile = value;
        break;
      case ocPNG:
        single(seenPNG, code);
        if (value.empty()) throw EUsageError("--png needs a folder name");
        job.PNGFolder = value;
        break;
      case ocDpi: {
        single(seenDpi, code);
        double dpi = 0;
        const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        // The range test is negated so that a NaN, which passes no comparison, is rejected too.
        if (value.empty() || ec != std::errc() || p != value.data() + value.size() || !(dpi >= 1 && dpi <= 2400))
          throw EUsageError("--dpi " + value + ": expected a resolution from 1 to 2400");
        job.PNGDpi = dpi;
        break;
      }
      case 'j': {
        single(seenJobs, code);
        int n = 0;
        const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // "8" passes; "0", "1025" and "4x" fail, the last by the end-of-text check.
        if (value.empty() || ec != std::errc() || p != value.data() + value.size() || n < 1 || n > 1024)
          throw EUsageError("--jobs " + value + ": expected a number of processes from 1 to 1024");
        o.Jobs = n;
        break;
      }
      // Reached by any code with no branch above.
      default: throw EUsageError("unknown option " + name);
    }
  }
  // After "--" the rest are file names even when they begin with a dash.
  for (int i = optind; i < static_cast<int>(words.size()); ++i) {
    if (!job.Template.empty()) throw EUsageError("unexpected argument " + words[i] + " (one template only)");
    if (words[i].empty()) throw EUsageError("the template file name is empty");
    job.Template = words[i];
  }
  // Help is returned before the checks below, so "--help --quiet --progress" still gives help.
  if (o.Help) return o;
  if (o.Quiet && o.Progress == pmOn) throw EUsageError("--progress and --quiet exclude each other");
  if (seenJobs && !seenBatch) throw EUsageError("--jobs needs --batch");
  if (seenDpi && !seenPNG) throw EUsageError("--dpi needs --png");
  if (seenBatch) {
    // Each job line names its own outputs.
    if (seenPDF || seenPrepared || seenPNG)
      throw EUsageError(std::string(seenPDF ? "--pdf" : seenPrepared ? "--prepared" : "--png") + " cannot go with --batch");
    // The job here holds only the defaults every line starts from; the template may still be
    // empty, as a job line may name its own.
    return o;
  }
  // A single run has no table to fill in the rest, so its job must be complete now.
  CheckRenderJob(job);
  return o;
}

}  // namespace fr
