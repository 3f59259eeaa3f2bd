#include "app/report_render/render_run.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>

#include "app/report_render/csv_table.h"
#include "pages/preview_pages.h"
#include "pdf/export_pdf.h"
#include "report/report.h"
#include "engine/report_runtime.h"

namespace fr {
namespace {

constexpr const char* kTool = "report-render: ";

void installRuntime() {
  InstallReportRuntime();
}

void printErrors(std::ostream& err, const TfrxReport& report, const std::string& fallback) {
  if (report.Errors().empty()) err << kTool << fallback << '\n';
  for (const std::string& e : report.Errors()) err << e << '\n';
}

// Templates that name the source without listing it still find it: the
// references were resolved through the global list while the file was read.
void attachSource(TfrxReport& report, TfrxUserDataSet& ds) {
  if (!report.DataSets.Find(&ds)) report.DataSets.Add(&ds);
  if (!report.EnabledDataSets.Find(&ds)) report.EnabledDataSets.Add(&ds);
}

}  // namespace

int RunReportRender(const TRenderOptions& o, std::ostream& err) {
  installRuntime();

  // The sources exist before the template is read, so that its references find them.
  std::vector<std::unique_ptr<TCSVDataSource>> sources;
  for (const auto& [name, file] : o.CSVSources) {
    try {
      sources.push_back(std::make_unique<TCSVDataSource>(name, ReadCSVFile(file)));
    } catch (const std::exception& e) {
      err << kTool << "--csv " << name << ": " << e.what() << '\n';
      return reFailed;
    }
  }

  // Declared after the sources: the report lets go of them before they go away.
  TfrxReport report;
  {
    std::ifstream probe(o.Template, std::ios::binary);
    if (!probe) {
      err << kTool << "cannot open template " << o.Template << ": " << std::strerror(errno) << '\n';
      return reFailed;
    }
  }
  if (!report.LoadFromFile(o.Template)) {
    err << kTool << "cannot read template " << o.Template << '\n';
    printErrors(err, report, "the file is not a report template");
    return reFailed;
  }
  // Any XML file loads; without a page it is not a template that gives pages.
  bool hasPage = false;
  for (TfrxComponent* c : report.Objects()) hasPage |= dynamic_cast<TfrxReportPage*>(c) != nullptr;
  if (!hasPage) {
    err << kTool << "cannot read template " << o.Template << ": it has no report page\n";
    return reFailed;
  }
  for (const std::string& e : report.Errors()) err << kTool << "warning: " << o.Template << ": " << e << '\n';
  report.ClearErrors();

  for (auto& s : sources) attachSource(report, s->DataSet());
  for (const auto& [name, expression] : o.Variables) report.Variables.Set(name, Variant(expression));
  report.EngineOptions.NewSilentMode = simSilent;

  bool prepared = false;
  try {
    prepared = report.Prepare();
  } catch (const std::exception& e) {
    report.AddError(e.what());
  }
  if (!prepared) {
    err << kTool << "preparing " << o.Template << " failed:\n";
    printErrors(err, report, "no reason given");
    return reFailed;
  }

  if (!o.PreparedFile.empty()) {
    try {
      report.PreviewPages().SaveToFile(o.PreparedFile);
    } catch (const std::exception& e) {
      err << kTool << "cannot write " << o.PreparedFile << ": " << e.what() << '\n';
      return reFailed;
    }
  }

  if (!o.PDFFile.empty()) {
    TfrxPDFExport pdf;
    pdf.ShowDialog = false;
    pdf.FileName = o.PDFFile;
    pdf.UserPassword = o.UserPassword;
    pdf.OwnerPassword = o.OwnerPassword;
    pdf.OnWarning = [&](const std::string& text) { err << kTool << "warning: " << o.PDFFile << ": " << text << '\n'; };
    report.ClearErrors();
    bool done = false;
    try {
      done = report.RunExport(pdf);
    } catch (const std::exception& e) {
      report.AddError(e.what());
    }
    if (!done) {
      err << kTool << "cannot export " << o.PDFFile << ":\n";
      printErrors(err, report, "the export was stopped");
      return reFailed;
    }
  }
  return reOk;
}

int ReportRenderMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TRenderOptions o;
  try {
    o = ParseRenderArguments(args);
  } catch (const EUsageError& e) {
    err << kTool << e.what() << '\n';
    return reUsage;
  }
  if (o.Help) {
    out << kRenderUsage;
    return reOk;
  }
  try {
    return RunReportRender(o, err);
  } catch (const std::exception& e) {
    err << kTool << e.what() << '\n';
    return reFailed;
  }
}

}  // namespace fr
