// What the export walk of prepared pages drives: a PDF writer, a printer, a test recorder.
#pragma once

#include <functional>
#include <string>

namespace fr {

class TfrxComponent;
class TfrxReport;
class TfrxReportPage;

class TfrxCustomExportFilter {
 public:
  virtual ~TfrxCustomExportFilter() = default;

  // false ends the walk before the first page.
  virtual bool Start() = 0;
  virtual void StartPage(TfrxReportPage& page, int index) = 0;
  // Bands and the objects inside them, in drawing order. The object belongs
  // to the walk and may be freed as soon as the call returns.
  virtual void ExportObject(TfrxComponent& obj) = 0;
  virtual void FinishPage(TfrxReportPage& page, int index) = 0;
  virtual void Finish() = 0;
  // Asked only when ShowDialog is on; false cancels the export.
  virtual bool ShowModal() { return true; }

  // "1,3-5": 1-based page numbers; empty means every page.
  std::string PageNumbers;
  bool CurPage = false;
  bool ShowDialog = false;
  bool ShowProgress = false;
  bool ExportNotPrintable = false;
  bool UseFileCache = false;
  // Only objects inside data bands.
  bool DataOnly = false;
  // Page headers only on the first page and footers only on the last.
  bool SuppressPageHeadersFooters = false;
  double CreationTime = 0;
  TfrxReport* Report = nullptr;
  std::function<void(TfrxCustomExportFilter&)> OnBeginExport;
};

}  // namespace fr
