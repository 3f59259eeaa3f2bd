#include "fuzz/prepare/prepare_harness.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "engine/report_runtime.h"
#include "pdf/export_pdf.h"
#include "report/page.h"
#include "report/report.h"
#include "script/interpreter.h"

namespace fr::fuzzprep {
namespace {

using Clock = std::chrono::steady_clock;

// Four rows with every kind of value a template tends to ask for: strings,
// numbers for SUM, a group key and a Visible flag.
void fillRow(const TfrxDataSet& ds, const std::string& field, Variant& v) {
  const int row = ds.RecNo;
  if (field == "Name" || field == "Param")
    v = Variant("Строка " + std::to_string(row + 1));
  else if (field == "Value")
    v = Variant(row % 2 ? std::string("длинное значение, которое переносится на следующую строку ") + "x" : "1,5");
  else if (field == "Group")
    v = Variant(row < 2 ? "A" : "B");
  else if (field == "Amount")
    v = Variant(row * 10 + 5);
  else if (field == "Price")
    v = Variant(row * 1.25);
  else if (field == "Visible")
    v = Variant(row != 1);
  else
    v = Variant::Null();
}

struct Source {
  TfrxUserDataSet DataSet;
  explicit Source(const char* name) {
    DataSet.SetName(name);
    DataSet.SetUserName(name);
    DataSet.RangeEnd = reCount;
    DataSet.RangeEndCount = 4;
    DataSet.Fields.Lines = {"Name", "Param", "Value", "Group", "Amount", "Price", "Visible"};
    DataSet.OnGetValue = [this](const std::string& field, Variant& v) { fillRow(DataSet, field, v); };
  }
};

void attach(TfrxReport& report, TfrxUserDataSet& ds) {
  if (!report.DataSets.Find(&ds)) report.DataSets.Add(&ds);
  if (!report.EnabledDataSets.Find(&ds)) report.EnabledDataSets.Add(&ds);
}

bool hasReportPage(const TfrxReport& report) {
  for (TfrxComponent* c : report.Objects())
    if (dynamic_cast<TfrxReportPage*>(c)) return true;
  return false;
}

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "fuzzprep: %s\n", what);
  std::abort();
}

}  // namespace

Outcome RunTemplate(std::string_view text, std::string* why) {
  auto failed = [&](Outcome o, const TfrxReport& report, const char* what) {
    if (why) {
      *why = what;
      for (const std::string& e : report.Errors()) *why += "\n" + e;
    }
    return o;
  };
  InstallReportRuntime();
  // The sources exist before the template is read so that its references
  // resolve; declared first, they outlive the report.
  Source ds("ds");
  Source questionnaire("frxUserDataSet1");
  TfrxReport report;
  try {
    report.LoadFromString(text);
  } catch (const std::exception&) {  // "Invalid file format" and its kin
    return Outcome::NotATemplate;
  }
  if (!hasReportPage(report)) return Outcome::NotATemplate;
  report.ClearErrors();
  attach(report, ds.DataSet);
  attach(report, questionnaire.DataSet);
  report.EngineOptions.NewSilentMode = simSilent;
  // The template may switch these; the run must not touch disk or wait for a user.
  report.EngineOptions.UseFileCache = false;
  report.EngineOptions.EnableThreadSafe = false;

  const auto budget = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kMaxSeconds));
  auto deadline = Clock::now() + budget;
  bool exporting = false;
  auto stop = [&report] {
    report.Terminated = true;
    report.Script().Terminate();
  };
  report.OnProgress = [&](TfrxReport&, int page) {
    // The export walk reports progress too; there only the clock counts.
    if ((!exporting && page >= kMaxPages) || Clock::now() > deadline) stop();
  };
  report.Script().OnRunLine = [&](TfsScript&, const std::string&, const std::string&) {
    if (Clock::now() > deadline) stop();
  };
  // Rows that never fill a page (a huge row count of empty bands) report no
  // progress; every printed object does.
  report.OnBeforePrint = [&](TfrxReportComponent&) {
    if (!exporting && Clock::now() > deadline) stop();
  };

  bool prepared = false;
  try {
    prepared = report.Prepare();
  } catch (const std::exception& e) {
    report.AddError(e.what());
    return failed(Outcome::PrepareFailed, report, "preparing raised");
  }
  if (!prepared) return failed(Outcome::PrepareFailed, report, "preparing failed");

  std::ostringstream out;
  TfrxPDFExport pdf;
  pdf.ShowDialog = false;
  pdf.Stream = &out;
  pdf.FixedFileID = "0123456789ABCDEF0123456789ABCDEF";
  report.Terminated = false;
  exporting = true;
  deadline = Clock::now() + budget;  // the export has a budget of its own
  bool exported = false;
  try {
    exported = report.RunExport(pdf);
  } catch (const std::exception& e) {
    report.AddError(e.what());
    return failed(Outcome::ExportFailed, report, "export raised");
  }
  if (!exported) return failed(Outcome::ExportFailed, report, "export refused");
  // Success means a whole document, not a head without its trailer.
  const std::string bytes = out.str();
  if (bytes.rfind("%PDF-", 0) != 0) broken("export reported success without a PDF header");
  if (bytes.find("%%EOF", bytes.size() > 16 ? bytes.size() - 16 : 0) == std::string::npos)
    broken("export reported success without the trailer");
  return Outcome::Exported;
}

}  // namespace fr::fuzzprep
