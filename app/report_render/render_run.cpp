/*
 * Runs one report-render job from start to end, and is the tool's entry point. ReportRenderMain
 * parses the arguments and hands a batch file to RunBatch. Otherwise it builds a TRenderLog, with
 * a progress line when asked for or on a terminal, and calls RunRenderJob. RunRenderJob checks for
 * file clashes and reads the CSV sources before the template. It then loads and checks the
 * template, binds sources and variables, prepares, writes the prepared file and the PDF through
 * replacements committed together, and writes the PNG pages last. TJobProgress feeds the report's
 * progress callback into the shared progress line, which TRenderLog clears before each message.
 */
#include "app/report_render/render_run.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <ostream>

#include <unistd.h>

#include "app/report_render/batch_run.h"
#include "app/report_render/csv_table.h"
#include "app/report_render/output_files.h"
#include "app/report_render/progress_line.h"
#include "engine/report_runtime.h"
#include "pages/preview_pages.h"
#include "pdf/export_pdf.h"
#include "pdf/page_images.h"
#include "platform/temp_file.h"
#include "report/report.h"
#include "script/interpreter.h"

namespace fr {
namespace {

// A list of names for a message, cut short when it is long.
std::string nameList(const std::vector<std::string>& names) {
  // Example: 15 names give the first 12 followed by " and 3 more", and an empty list reads "none".
  constexpr std::size_t kShown = 12;
  std::string s;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) s += (i ? ", " : "") + names[i];
  if (names.size() > kShown) s += " and " + std::to_string(names.size() - kShown) + " more";
  return s.empty() ? "none" : s;
}

// Templates that name the source without listing it still find it: the
// references were resolved through the global list while the file was read.
void attachSource(TfrxReport& report, TfrxUserDataSet& ds) {
  // The Find checks keep each source listed once in both lists, even when the template already
  // lists it.
  if (!report.DataSets.Find(&ds)) report.DataSets.Add(&ds);
  if (!report.EnabledDataSets.Find(&ds)) report.EnabledDataSets.Add(&ds);
}

// What the template asks for by name and the command line does not give:
// a data band's source, a variable.
std::vector<std::string> missingNames(const TfrxReport& report, const TRenderJob& job) {
  std::vector<std::string> problems;
  for (TfrxComponent* c : report.AllObjects()) {
    auto* band = dynamic_cast<TfrxDataBand*>(c);
    // Skips anything that is not a data band, bands whose source was resolved, and bands that name
    // no source; each remaining band names a source the command line did not supply.
    if (!band || band->DataSet() || band->DataSetName().empty()) continue;
    problems.push_back("the band " + band->Name() + " shows the data source \"" + band->DataSetName() +
                       "\", which is not given (--csv " + band->DataSetName() + "=FILE)");
  }
  std::vector<std::string> declared;
  for (int i = 0; i < report.Variables.Count(); ++i) {
    const std::string& name = report.Variables.At(i)->Name;
    // Names beginning with a blank are the categories the variables are grouped in.
    if (!name.empty() && name[0] != ' ') declared.push_back(name);
  }
  for (const auto& [name, expression] : job.Variables)
    if (report.Variables.IndexOf(name) < 0)
      problems.push_back("--var " + name + ": the template has no variable of that name (it has: " +
                         nameList(declared) + ")");
  return problems;
}

// Script errors and other failures as the report collected them; an
// exhausted allocation reads as what it is.
void printReportErrors(const TRenderLog& log, const TfrxReport& report, const std::string& fallback) {
  if (report.Errors().empty()) log.Error(fallback);
  // The report keeps its errors as strings, so a bad_alloc is recognised by matching the text a
  // default bad_alloc reports.
  for (const std::string& e : report.Errors()) log.Detail(e == std::bad_alloc().what() ? "out of memory" : e);
}

// Progress of one report: pages and data rows while preparing, pages while exporting.
class TJobProgress {
 public:
  TJobProgress(TProgressLine& line, const std::vector<std::unique_ptr<TCSVDataSource>>& sources)
      : FLine(line), FSources(sources), FStart(std::chrono::steady_clock::now()) {
    // The row total across all sources is fixed here and is the denominator for the time left
    // while preparing.
    for (const auto& s : sources) FTotalRows += static_cast<double>(s->Table().RowCount());
  }

  void Attach(TfrxReport& report) {
    // The lambda captures this, so the object must stay alive for as long as the report can raise
    // OnProgress.
    report.OnProgress = [this](TfrxReport&, int page) { Update(page); };
  }
  void StartExport(int pages) {
    FExporting = true;
    FPages = pages;
    // Restarting the clock makes the export's rate and time left count only export time.
    FStart = std::chrono::steady_clock::now();
  }
  void Finish(const std::string& text) { FLine.Finish(text + " in " + DurationText(Elapsed())); }
  double Elapsed() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
  }

 private:
  void Update(int page) {
    const double elapsed = Elapsed();
    std::string text;
    std::vector<std::string> parts;
    if (!FExporting) {
      double rows = 0;
      for (const auto& s : FSources) rows += static_cast<double>(s->RowsWalked());
      text = "preparing: page " + std::to_string(page);
      // With no CSV rows there is nothing to estimate, so only the page number is shown.
      if (FTotalRows > 0) {
        text += ", " + std::to_string(static_cast<long long>(rows)) + " rows";
        parts = {RateText(rows, elapsed, "rows"), TimeLeftText(rows, FTotalRows, elapsed)};
      }
    } else {
      text = "exporting: page " + std::to_string(page) + " of " + std::to_string(FPages);
      parts = {RateText(page, elapsed, "pages"), TimeLeftText(page, FPages, elapsed)};
    }
    // Parts that come back empty are left out, so no dangling comma is printed.
    for (const std::string& p : parts)
      if (!p.empty()) text += ", " + p;
    FLine.Show(text);
  }

  TProgressLine& FLine;
  const std::vector<std::unique_ptr<TCSVDataSource>>& FSources;
  std::chrono::steady_clock::time_point FStart;
  double FTotalRows = 0;
  bool FExporting = false;
  int FPages = 0;
};

}  // namespace

void TRenderLog::Error(const std::string& text) const {
  if (Progress) Progress->Clear();
  Err << Prefix << text << '\n';
}

void TRenderLog::Warning(const std::string& text) const {
  // Quiet silences warnings only; errors are always printed.
  if (Quiet) return;
  if (Progress) Progress->Clear();
  Err << Prefix << "warning: " << text << '\n';
}

void TRenderLog::Detail(const std::string& text) const {
  if (Progress) Progress->Clear();
  // No prefix, because these lines continue an error already printed with one.
  Err << text << '\n';
}

std::string FailureText(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "out of memory";
  // A file write error is reported by its reason and not by what().
  if (const auto* f = dynamic_cast<const EFileWriteError*>(&e)) return f->Reason();
  return e.what();
}

int RunRenderJob(const TRenderJob& job, const TRenderLog& log) {
  InstallReportRuntime();

  // Each file carries the role that a clash message names; the PNG folder is not part of this
  // check.
  std::vector<TFileRole> inputs{{job.Template, "the template"}};
  for (const auto& [name, file] : job.CSVSources) inputs.push_back({file, "the CSV file of --csv " + name});
  std::vector<TFileRole> outputs;
  if (!job.PreparedFile.empty()) outputs.push_back({job.PreparedFile, "--prepared"});
  if (!job.PDFFile.empty()) outputs.push_back({job.PDFFile, "--pdf"});
  // Checked before anything is read or written, so a clash leaves every file untouched and exits
  // with reUsage.
  if (const std::string clash = FindFileClash(inputs, outputs); !clash.empty()) {
    log.Error(clash + "; nothing was written");
    return reUsage;
  }

  // The sources exist before the template is read, so that its references find them.
  std::vector<std::unique_ptr<TCSVDataSource>> sources;
  std::vector<std::string> unknownFields;
  for (const auto& [name, file] : job.CSVSources) {
    try {
      sources.push_back(std::make_unique<TCSVDataSource>(name, ReadCSVFile(file)));
    } catch (const std::exception& e) {
      log.Error("--csv " + name + ": " + FailureText(e));
      return reFailed;
    }
    const TCSVDataSource& source = *sources.back();
    // The callback only collects the field names, which are checked after Prepare. It reaches the
    // source through the unique_ptr's object, whose address stays fixed as the vector grows, and
    // both it and the vector outlive the report's use of the callback within this function.
    sources.back()->OnUnknownField = [&unknownFields, &source, name = name](const std::string& field) {
      unknownFields.push_back("--csv " + name + ": the template asks for the field \"" + field +
                              "\", which the CSV file does not have (it has: " + nameList(source.Table().Fields) +
                              ")");
    };
  }

  // Declared after the sources: the report lets go of them before they go away.
  TfrxReport report;
  // Set before loading: a parent template is read under the same rule.
  report.ScriptFileAccess = job.NoFileAccess ? sfaReadTemplateFolder : sfaFull;
  {
    // Opening the file separately gives an errno reason, such as a missing file, that LoadFromFile
    // does not report.
    std::ifstream probe(job.Template, std::ios::binary);
    if (!probe) {
      log.Error("cannot open template " + job.Template + ": " + std::strerror(errno));
      return reFailed;
    }
  }
  if (!report.LoadFromFile(job.Template)) {
    log.Error("cannot read template " + job.Template);
    printReportErrors(log, report, "the file is not a report template");
    return reFailed;
  }
  // Any XML file loads; without a page it is not a template that gives pages.
  bool hasPage = false;
  for (TfrxComponent* c : report.Objects()) hasPage |= dynamic_cast<TfrxReportPage*>(c) != nullptr;
  if (!hasPage) {
    log.Error("cannot read template " + job.Template + ": it has no report page");
    return reFailed;
  }
  // Load errors that still left a page become warnings; clearing them keeps later error lists to
  // preparation alone.
  for (const std::string& e : report.Errors()) log.Warning(job.Template + ": " + e);
  report.ClearErrors();

  for (auto& s : sources) attachSource(report, s->DataSet());
  if (const auto missing = missingNames(report, job); !missing.empty()) {
    for (const std::string& m : missing) log.Error(job.Template + ": " + m);
    log.Error("the report would not be the one asked for; nothing was written");
    return reFailed;
  }
  // Runs after the missing-names check, so every name set here exists in the template. The text is
  // stored as an expression for the report to evaluate.
  for (const auto& [name, expression] : job.Variables) report.Variables.Set(name, Variant(expression));
  report.EngineOptions.NewSilentMode = simSilent;

  std::unique_ptr<TJobProgress> progress;
  if (log.Progress) {
    progress = std::make_unique<TJobProgress>(*log.Progress, sources);
    progress->Attach(report);
  }

  // From here on the scripts' clock runs: loading read no script code.
  if (job.TimeLimit > 0) report.Script().SetTimeLimit(job.TimeLimit);
  bool prepared = false;
  try {
    prepared = report.Prepare();
  } catch (const std::exception& e) {
    // An exception becomes a report error, so it is printed the same way as other preparation
    // failures, with prepared still false.
    report.AddError(FailureText(e));
  }
  // Checked before the success of preparing, so a report that asked for absent fields is refused
  // even if it prepared.
  if (!unknownFields.empty()) {
    for (const std::string& u : unknownFields) log.Error(job.Template + ": " + u);
    log.Error("the report would not be the one asked for; nothing was written");
    return reFailed;
  }
  if (!prepared) {
    log.Error("preparing " + job.Template + " failed:");
    printReportErrors(log, report, "no reason given");
    // Adds a plain hint when an error mentions the time limit; the break prints the hint only
    // once.
    if (job.TimeLimit > 0)
      for (const std::string& e : report.Errors())
        if (e.find("time limit") != std::string::npos) {
          log.Error("the report's scripts ran longer than --time-limit " + DurationText(job.TimeLimit));
          break;
        }
    return reFailed;
  }
  for (const std::string& w : report.Warnings()) log.Warning(job.Template + ": " + w);

  // Both outputs are complete before either takes its name.
  std::unique_ptr<TFileReplacement> preparedFile, pdfFile;
  if (!job.PreparedFile.empty()) {
    try {
      // The output is written into the replacement, so a later return before Commit leaves the
      // named file as it was.
      preparedFile = std::make_unique<TFileReplacement>(job.PreparedFile);
      report.PreviewPages().SaveToStream(preparedFile->Stream());
    } catch (const std::exception& e) {
      log.Error("cannot write " + job.PreparedFile + ": " + FailureText(e));
      return reFailed;
    }
  }
  if (!job.PDFFile.empty()) {
    TfrxPDFExport pdf;
    pdf.ShowDialog = false;
    pdf.ShowProgress = progress != nullptr;
    pdf.UserPassword = job.UserPassword;
    pdf.OwnerPassword = job.OwnerPassword;
    pdf.OnWarning = [&](const std::string& text) { log.Warning(job.PDFFile + ": " + text); };
    // Clears earlier errors, so the failure printed below comes from this export only.
    report.ClearErrors();
    bool done = false;
    try {
      pdfFile = std::make_unique<TFileReplacement>(job.PDFFile);
      pdf.Stream = &pdfFile->Stream();
      // The page count is known before exporting, which gives "page N of M" in the progress line.
      if (progress) progress->StartExport(report.PreviewPages().Count());
      done = report.RunExport(pdf);
    } catch (const std::exception& e) {
      report.AddError(FailureText(e));
    }
    if (!done) {
      log.Error("cannot export " + job.PDFFile + ":");
      printReportErrors(log, report, "the export was stopped");
      return reFailed;
    }
  }
  // Commits happen only after both outputs are fully written, the prepared file first and then the
  // PDF.
  for (auto* file : {preparedFile.get(), pdfFile.get()}) {
    if (!file) continue;
    try {
      file->Commit();
    } catch (const std::exception& e) {
      log.Error("cannot write " + (file == pdfFile.get() ? job.PDFFile : job.PreparedFile) + ": " + FailureText(e));
      return reFailed;
    }
  }
  // The PNG pages are written after the commits, straight into the folder.
  if (!job.PNGFolder.empty()) {
    std::string why;
    bool done = false;
    try {
      done = ExportPagesAsPNG(report, job.PNGFolder, job.PNGDpi, why);
    } catch (const std::exception& e) {
      why = FailureText(e);
    }
    if (!done) {
      log.Error("cannot write the pages as PNG into " + job.PNGFolder + ": " + why);
      return reFailed;
    }
  }
  // The done line appears only if the progress line printed something, so runs that showed no
  // progress print none.
  if (progress && log.Progress->Printed()) {
    const int pages = report.PreviewPages().Count();
    progress->Finish("done: " + std::to_string(pages) + (pages == 1 ? " page" : " pages"));
  }
  return reOk;
}

int ReportRenderMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // This log has the default prefix, is not quiet and has no progress line; it reports parse
  // errors and any exception escaping the run.
  const TRenderLog usage{err};
  TRenderOptions o;
  try {
    o = ParseRenderArguments(args);
  } catch (const EUsageError& e) {
    usage.Error(e.what());
    return reUsage;
  }
  if (o.Help) {
    out << kRenderUsage;
    return reOk;
  }
  try {
    if (!o.BatchFile.empty()) return RunBatch(o, err);
    // Only standard error that is a terminal counts; any other stream gets no progress under
    // pmAuto.
    const bool terminal = &err == &std::cerr && ::isatty(STDERR_FILENO);
    std::unique_ptr<TProgressLine> line;
    // Quiet wins over pmOn.
    if (!o.Quiet && (o.Progress == pmOn || (o.Progress == pmAuto && terminal)))
      line = std::make_unique<TProgressLine>(err, terminal, o.ProgressInterval);
    const TRenderLog log{err, "report-render: ", o.Quiet, line.get()};
    return RunRenderJob(o.Job, log);
  } catch (const std::exception& e) {
    // Any exception from a batch or a single job ends with reFailed.
    usage.Error(FailureText(e));
    return reFailed;
  }
}

}  // namespace fr
