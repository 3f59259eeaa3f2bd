// Preparing a report: script, value requests, expressions, events.
// PROVISIONAL: minimal bodies so that the engine links; replaced by the real
// preparing code.
#include "pages/export_filter.h"
#include "pages/preview_pages.h"
#include "report/engine.h"
#include "report/report.h"

namespace fr {

bool TfrxReport::Prepare(bool clearLastReport) {
  if (clearLastReport) PreviewPages().Clear();
  ClearErrors();
  Terminated = false;
  return Engine().Run() && FErrors.empty();
}

bool TfrxReport::RunExport(TfrxCustomExportFilter& filter) { return PreviewPages().ExportPages(filter); }

Variant TfrxReport::Calc(const std::string& expression) {
  Variant v;
  if (ResolveValue(expression, v)) return v;
  return Variant::Null();
}

bool TfrxReport::ResolveValue(const std::string&, Variant&) { return false; }

void TfrxReport::DoNotifyEvent(TfrxComponent*, const std::string&, bool) {}

void TfrxReport::DoParamEvent(const std::string&, std::vector<Variant>&, bool) {}

void TfrxReport::DoBeforePrint(TfrxReportComponent* c) {
  if (OnBeforePrint) OnBeforePrint(*c);
}

void TfrxReport::DoAfterPrint(TfrxReportComponent* c) {
  if (OnAfterPrint) OnAfterPrint(*c);
}

}  // namespace fr
