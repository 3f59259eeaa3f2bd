// A small report (title, data band with two memos, page footer) and helpers
// to fill a store the way the band engine does.
#pragma once

#include <string>

#include "pages/preview_pages.h"
#include "report/xml_serializer.h"
#include "report/report.h"

namespace fr::test {

struct FakeEngine : TfrxPagesEngineState {
  bool running = false, finalPass = true;
  double y = 0;
  int total = 0;
  bool Running() const override { return running; }
  bool FinalPass() const override { return finalPass; }
  double CurY() const override { return y; }
  int TotalPages() const override { return total; }
};

// A new component of class T in `parent`, named and placed.
template <class T>
T* Place(TfrxComponent* parent, const char* name, double l, double t, double w, double h) {
  auto* c = new T;
  c->SetParent(parent);
  c->SetName(name);
  c->SetBounds(l, t, w, h);
  return c;
}

struct SmallReport {
  TfrxReport report;
  TfrxReportPage* page = new TfrxReportPage;
  TfrxBand* title = Place<TfrxReportTitle>(page, "ReportTitle1", 0, 0, 718, 40);
  TfrxBand* data = Place<TfrxMasterData>(page, "MasterData1", 0, 60, 718, 20);
  TfrxBand* footer = Place<TfrxPageFooter>(page, "PageFooter1", 0, 1000, 718, 20);
  TfrxMemoView* caption = Place<TfrxMemoView>(title, "Memo1", 0, 0, 718, 30);
  TfrxMemoView* param = Place<TfrxMemoView>(data, "Param", 0, 0, 300, 20);
  TfrxMemoView* value = Place<TfrxMemoView>(data, "Value", 300, 0, 418, 20);
  TfrxMemoView* pageNo = Place<TfrxMemoView>(footer, "PageNo", 600, 0, 118, 20);

  SmallReport() {
    page->SetParent(&report);
    page->SetName("Page1");
    caption->SetText("Опросный лист");
    param->SetText("[Param]");
    value->SetText("[Value]");
    pageNo->SetText("[Page#]");
  }

  // One data row as the engine prints it: the band at `top`, texts filled in,
  // then the design values put back.
  void AppendRow(TfrxPreviewPages& store, double top, const std::string& p, const std::string& v) {
    double oldTop = data->Top();
    std::string oldP = param->Text(), oldV = value->Text();
    data->SetTop(top);
    param->SetText(p);
    value->SetText(v);
    store.AppendBand(*data);
    data->SetTop(oldTop);
    param->SetText(oldP);
    value->SetText(oldV);
  }
};

// Class, name and every stored property of an object tree: equal dumps mean
// equal objects.
inline std::string Dump(TfrxComponent& c, int depth = 0) {
  TfrxXMLSerializer s;
  std::string out(static_cast<std::size_t>(depth) * 2, ' ');
  out += c.classInfo().Name + " " + c.Name() + s.PropertiesToText(objRef(&c)) + "\n";
  for (TfrxComponent* child : c.Objects()) out += Dump(*child, depth + 1);
  return out;
}

inline std::string DumpPages(TfrxPreviewPages& store) {
  std::string out;
  for (int i = 0; i < store.Count(); ++i) {
    TfrxReportPage* p = store.BuildPage(i);
    out += p ? Dump(*p) : std::string("<none>\n");
  }
  return out;
}

}  // namespace fr::test
