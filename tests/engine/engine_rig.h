// A report with one A4 page and helpers to build bands and read back where
// the engine placed them, shared by the band engine tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/report_runtime.h"
#include "pages/preview_pages.h"
#include "report/report.h"

namespace fr::enginetest {

// One band as read back from a prepared report: the index of its page, its name, and its top and
// height on that rebuilt page.
struct Placed {
  int page;
  std::string name;
  double top, height;
};

// The rig never deletes `page` or anything its helpers create. Each object is handed to a parent
// with SetParent: the page to `report`, bands to the page, memos and subreports to their band.
struct Rig {
  TfrxReport report;
  TfrxReportPage* page = new TfrxReportPage;

  // The runtime is installed first, before any property is set. The silent mode is set before any
  // band exists, so every test built on a Rig prepares with it.
  Rig() {
    InstallReportRuntime();
    report.EngineOptions.NewSilentMode = simSilent;
    page->SetParent(&report);
    page->SetName("Page1");
    page->SetDefaults();
  }

  // Every band spans 718 wide from the left edge at the given top. The caller gets the typed
  // pointer back to set row counts, children or keep flags.
  template <class B>
  B* band(const char* name, double top, double height) {
    auto* b = new B;
    b->SetParent(page);
    b->SetName(name);
    b->SetBounds(0, top, 718, height);
    return b;
  }

  // `stretch` defaults to smDontStretch, so a memo keeps the height it is given unless a test asks
  // otherwise.
  TfrxMemoView* memo(TfrxBand* b, const char* name, double l, double t, double w, double h, const std::string& text,
                     int stretch = smDontStretch) {
    auto* m = new TfrxMemoView;
    m->SetParent(b);
    m->SetName(name);
    m->SetBounds(l, t, w, h);
    m->SetText(text);
    m->StretchMode = stretch;
    return m;
  }

  // A subreport on `host` at (50, 10) whose own page has one master band,
  // "Inner", of `rows` rows 15 px high.
  TfrxSubreport* subreport(TfrxBand* host, int rows) {
    // The inner page is a second page of the same report. The master band sits at its top, and the
    // engine reaches it only through SetPage on the subreport.
    auto* inner = new TfrxReportPage;
    inner->SetParent(&report);
    inner->SetName("Page2");
    inner->SetDefaults();
    auto* data = new TfrxMasterData;
    data->SetParent(inner);
    data->SetName("Inner");
    data->SetBounds(0, 0, 200, 15);
    data->SetRowCount(rows);
    auto* sub = new TfrxSubreport;
    sub->SetParent(host);
    sub->SetName("Subreport1");
    sub->SetBounds(50, 10, 200, 20);
    sub->SetPage(inner);
    return sub;
  }

  // A dynamic_cast to a reference throws std::bad_cast rather than returning null if the report's
  // pages are of another type.
  TfrxPreviewPages& store() { return dynamic_cast<TfrxPreviewPages&>(report.PreviewPages()); }

  // Each prepared page is rebuilt with BuildPage in page order. Only objects that are bands are
  // kept, in the order the rebuilt page lists them, so tests can read placement order straight
  // from the result.
  std::vector<Placed> bands() {
    std::vector<Placed> out;
    for (int i = 0; i < store().Count(); ++i) {
      TfrxReportPage* p = store().BuildPage(i);
      for (TfrxComponent* c : p->Objects())
        if (dynamic_cast<TfrxBand*>(c)) out.push_back({i, c->Name(), c->Top(), c->Height()});
    }
    return out;
  }

  // The same walk as bands(), keeping only the names in the same order.
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Placed& p : bands()) out.push_back(p.name);
    return out;
  }

  // Objects of one band as rebuilt for export, by name.
  TfrxComponent* object(int pageIndex, const std::string& bandName, int occurrence, const std::string& objName) {
    TfrxReportPage* p = store().BuildPage(pageIndex);
    int seen = 0;
    for (TfrxComponent* c : p->Objects())
      if (c->Name() == bandName && seen++ == occurrence)
        for (TfrxComponent* o : c->Objects())
          if (o->Name() == objName) return o;
    return nullptr;
  }
};

// A data source of `rows` records whose fields come from a function.
struct Rows : TfrxUserDataSet {
  // The default makes record 0 read as 1, record 1 as 2, and so on. OnGetValue calls `value` with
  // RecNo at read time, so a test may replace `value` after construction.
  std::function<Variant(int, const std::string&)> value;
  explicit Rows(const char* name, int rows, std::vector<std::string> fields = {"N"}) {
    SetName(name);
    SetUserName(name);
    RangeEnd = reCount;
    RangeEndCount = rows;
    Fields.Lines = std::move(fields);
    value = [](int rec, const std::string&) { return Variant(rec + 1); };
    OnGetValue = [this](const std::string& field, Variant& v) { v = value(RecNo, field); };
  }
};

// The lowest bottom any placed band may reach on a page. The tests compare top plus height against
// it with a 1e-6 allowance.
inline const double kPrintable = (297 - 20) * fr01cm;

// The questionnaire's own template with twenty option rows.
struct Questionnaire {
  // `rows` reports 20 records, and the Visible field indexes `visible` by RecNo. The vector must
  // therefore hold at least 20 entries.
  TfrxUserDataSet rows;
  std::unique_ptr<Rig> rig;
  std::vector<bool> visible = std::vector<bool>(20, true);
  std::string note = "нет";
  // Texts of other report variables by name; the rest get a short name.
  std::map<std::string, std::string> values;

  Questionnaire() {
    rows.SetName("frxUserDataSet1");
    rows.SetUserName("frxUserDataSet1");
    rows.RangeEnd = reCount;
    rows.RangeEndCount = 20;
    rows.Fields.Lines = {"Param", "Value", "Visible"};
    rows.OnGetValue = [this](const std::string& field, Variant& v) {
      int i = rows.RecNo;
      if (field == "Param")
        v = Variant("Параметр " + std::to_string(i + 1));
      else if (field == "Value")
        v = Variant("Значение " + std::to_string(i + 1));
      else
        v = Variant(static_cast<bool>(visible[static_cast<size_t>(i)]));
    };
    rig = std::make_unique<Rig>();
  }

  // The report is cleared and the template file is loaded afresh on each call. A failed load only
  // records a test failure and does not stop the run. Prepare's result is returned for the caller
  // to assert on.
  bool prepare() {
    TfrxReport& r = rig->report;
    r.Clear();
    EXPECT_TRUE(r.LoadFromFile(std::string(FR_SOURCE_DIR_PATH) + "/app/report/questionnaire.fr3"));
    // Set after loading, so this run is silent whatever the loaded file sets.
    r.EngineOptions.NewSilentMode = simSilent;
    for (int i = 0; i < r.Variables.Count(); ++i) {
      const std::string& name = r.Variables.At(i)->Name;
      // Variables with an empty name, or a name starting with a blank, are left as loaded.
      if (name.empty() || name[0] == ' ') continue;
      auto given = values.find(name);
      // A text in `values` wins. Otherwise the note variable gets `note`, and every other variable
      // gets the fixed organisation name.
      std::string value = given != values.end() ? given->second : name == "Примечание" ? note : "ООО «Ромашка»";
      // Each value is stored wrapped in single quotes, as a quoted string.
      r.Variables.Set(name, Variant("'" + value + "'"));
    }
    return r.Prepare();
  }
};

}  // namespace fr::enginetest
