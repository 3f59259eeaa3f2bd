// What a template's script changes on check boxes and shapes row by row
// reaches the objects the export hands to its filter (the PDF writer draws
// exactly those), with the real engine and script filling the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/report_runtime.h"
#include "pages/preview_pages.h"
#include "report/report.h"

namespace fr::test {
namespace {

// Records the state of each check box and shape in the order the export walk hands them over, and
// ignores every other object.
struct Drawn : TfrxCustomExportFilter {
  std::vector<std::string> seen;
  bool Start() override { return true; }
  void StartPage(TfrxReportPage&, int) override {}
  void ExportObject(TfrxComponent& obj) override {
    if (auto* b = dynamic_cast<TfrxCheckBoxView*>(&obj)) seen.push_back(b->Checked ? "checked" : "unchecked");
    if (auto* s = dynamic_cast<TfrxShapeView*>(&obj)) seen.push_back(s->Shape == skEllipse ? "ellipse" : "rectangle");
  }
  void FinishPage(TfrxReportPage&, int) override {}
  void Finish() override {}
};

TEST(ScriptChangesTest, CheckBoxesAndShapesChangedPerRowReachTheExport) {
  // The report runtime has to be installed before the report is built and prepared.
  InstallReportRuntime();
  TfrxReport report;
  report.EngineOptions.NewSilentMode = simSilent;
  auto* page = new TfrxReportPage;
  page->SetParent(&report);
  page->SetName("Page1");
  page->SetDefaults();
  TfrxUserDataSet rows;
  rows.SetName("Rows");
  rows.SetUserName("Rows");
  // The dataset yields four records, and any field reads RecNo + 1, so N runs from 1 to 4.
  rows.RangeEnd = reCount;
  rows.RangeEndCount = 4;
  rows.Fields.Lines = {"N"};
  rows.OnGetValue = [&](const std::string&, Variant& v) { v = Variant(rows.RecNo + 1); };
  report.DataSets.Add(&rows);
  auto* data = new TfrxMasterData;
  data->SetParent(page);
  data->SetName("MasterData1");
  data->SetBounds(0, 40, 718, 20);
  data->SetDataSet(&rows);
  // The script procedure runs before each row prints and sets the box and shape for that row.
  data->OnBeforePrint = "MasterData1OnBeforePrint";
  auto* box = new TfrxCheckBoxView;
  box->SetParent(data);
  box->SetName("CheckBox1");
  box->SetBounds(0, 0, 16, 16);
  auto* shape = new TfrxShapeView;
  shape->SetParent(data);
  shape->SetName("Shape1");
  shape->SetBounds(20, 0, 16, 16);
  report.ScriptText.Lines = {"procedure MasterData1OnBeforePrint(Sender: TfrxComponent);",
                             "begin",
                             "  CheckBox1.Checked := <Rows.\"N\"> mod 2 = 0;",
                             "  if <Rows.\"N\"> = 3 then Shape1.Shape := skEllipse else Shape1.Shape := skRectangle;",
                             "end;",
                             "",
                             "begin",
                             "end."};
  ASSERT_TRUE(report.Prepare()) << (report.Errors().empty() ? "" : report.Errors().front());
  Drawn filter;
  ASSERT_TRUE(report.RunExport(filter));
  // Each row yields a box and then a shape: N 1 unchecked and rectangle, N 2 checked, N 3
  // unchecked with the only ellipse, N 4 checked.
  EXPECT_EQ(filter.seen, (std::vector<std::string>{"unchecked", "rectangle", "checked", "rectangle", "unchecked",
                                                   "ellipse", "checked", "rectangle"}));
}

}  // namespace
}  // namespace fr::test
