/*
 * Registers, on TfrxReport's factories, an engine maker returning TfrxEngine and a preview-pages
 * maker. The preview-pages maker links the store to the report's engine when that engine is a
 * TfrxEngine. It also forwards progress, progress-end and message pumping to the report. The memo
 * layout is installed first.
 */
#include "engine/report_runtime.h"

#include "engine/band_engine.h"
#include "engine/memo_layout.h"
#include "pages/preview_pages.h"

namespace fr {

void InstallReportRuntime() {
  InstallMemoLayout();
  TfrxReport::Runtime& f = TfrxReport::Factories();
  f.NewEngine = [](TfrxReport& report) -> std::unique_ptr<TfrxCustomEngine> {
    return std::make_unique<TfrxEngine>(report);
  };
  f.NewPreviewPages = [](TfrxReport& report) -> std::unique_ptr<TfrxCustomPreviewPages> {
    auto store = std::make_unique<TfrxPreviewPages>(report);
    if (auto* engine = dynamic_cast<TfrxEngine*>(&report.Engine())) store->SetEngine(engine);
    TfrxReport* r = &report;
    // The callbacks hold a raw pointer to the report.
    store->OnProgress = [r](int page) { r->DoProgress(page); };
    store->OnProgressEnd = [r] { r->DoProgressStop(); };
    store->OnProcessMessages = [r] { r->ProcessMessages(); };
    return store;
  };
}

}  // namespace fr
