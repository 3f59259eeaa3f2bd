// A questionnaire-like template whose band handler is written in each script
// language: every language must hide the same rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/report_runtime.h"
#include "pages/preview_pages.h"
#include "report/report.h"

namespace fr {
namespace {

// Pairs a ScriptLanguage name with the handler source that goes into ScriptText for that language.
struct Language {
  const char* name;
  const char* script;
};

// Each handler hides a row whose "Visible" field is false, and also every
// row whose number is a multiple of five, so arithmetic and a condition run too.
const Language kLanguages[] = {
    {"PascalScript",
     "procedure MasterData1OnBeforePrint(Sender: TfrxComponent);\n"
     "begin\n"
     "  MasterData1.Visible := <ds.\"Visible\">;\n"
     "  if <Line#> mod 5 = 0 then TfrxMasterData(Sender).Visible := False;\n"
     "end;\n"
     "\n"
     "begin\n"
     "\n"
     "end."},
    {"D++Uvodur",
     "void MasterData1OnBeforePrint(TfrxComponent Sender)\n"
     "{\n"
     "  MasterData1.Visible = <ds.\"Visible\">;\n"
     "  if (<Line#> % 5 == 0) { TfrxMasterData(Sender).Visible = false; }\n"
     "}\n"
     "\n"
     "{\n"
     "}"},
    {"VivovEduvid",
     "Sub MasterData1OnBeforePrint(Sender)\n"
     "  MasterData1.Visible = <ds.\"Visible\">\n"
     "  If <Line#> Mod 5 = 0 Then\n"
     "    TfrxMasterData(Sender).Visible = False\n"
     "  End If\n"
     "End Sub\n"},
    {"JScript",
     "function MasterData1OnBeforePrint(Sender) {\n"
     "  MasterData1.Visible = <ds.\"Visible\">;\n"
     "  if (<Line#> % 5 == 0) { TfrxMasterData(Sender).Visible = false; }\n"
     "}\n"},
};

// Twenty rows; the data hides rows 3, 4, 11 and 17 (1-based).
bool RowVisibleInData(int row) { return row != 3 && row != 4 && row != 11 && row != 17; }

// Builds a report in code with one page, one user dataset of 20 records and one master band whose
// OnBeforePrint names the script handler. It then prepares the report and returns the memo text of
// each printed band. If Prepare fails, the report's errors are appended to *error, which must not
// be null, and no rows come back, so the comparison fails with the errors shown.
std::vector<std::string> PrintedRows(const Language& lang, std::string* error) {
  InstallReportRuntime();
  TfrxReport report;
  report.EngineOptions.NewSilentMode = simSilent;
  report.ScriptLanguage = lang.name;
  report.ScriptText.SetJoined(lang.script);

  auto* page = new TfrxReportPage;
  page->SetParent(&report);
  page->SetName("Page1");
  page->SetDefaults();

  auto* ds = new TfrxUserDataSet;
  ds->SetParent(&report);
  ds->SetName("ds");
  ds->SetUserName("ds");
  ds->RangeEnd = reCount;
  ds->RangeEndCount = 20;
  ds->Fields.Lines = {"Visible", "Name"};
  ds->OnGetValue = [ds](const std::string& field, Variant& v) {
    // RecNo counts from 0 here, so record 0 maps to row 1. This keeps the names and the visibility
    // in step with RowVisibleInData and the expected list.
    const int row = ds->RecNo + 1;
    v = field == "Visible" ? Variant(RowVisibleInData(row)) : Variant("Строка " + std::to_string(row));
  };
  report.DataSets.Add(ds);

  auto* band = new TfrxMasterData;
  band->SetParent(page);
  band->SetName("MasterData1");
  band->SetBounds(0, 40, 718, 20);
  band->SetDataSet(ds);
  // The band refers to the handler by name, so each script must define a routine with exactly this
  // name.
  band->OnBeforePrint = "MasterData1OnBeforePrint";
  auto* memo = new TfrxMemoView;
  memo->SetParent(band);
  memo->SetName("Memo1");
  memo->SetBounds(0, 0, 300, 18);
  memo->SetText("[ds.\"Name\"]");

  std::vector<std::string> rows;
  if (!report.Prepare()) {
    for (const auto& e : report.Errors()) *error += e + "\n";
    return rows;
  }
  auto& store = dynamic_cast<TfrxPreviewPages&>(report.PreviewPages());
  // Each built page is searched for objects named MasterData1, one per printed record. A hidden
  // record leaves no band, so the memo texts list exactly the printed rows in order.
  for (int i = 0; i < store.Count(); ++i)
    for (TfrxComponent* c : store.BuildPage(i)->Objects())
      if (c->Name() == "MasterData1")
        for (TfrxComponent* o : c->Objects())
          if (auto* m = dynamic_cast<TfrxMemoView*>(o)) rows.push_back(m->Text());
  return rows;
}

TEST(BandHandlerInEveryLanguage, HidesTheSameRows) {
  std::vector<std::string> expected;
  // Rows 1 to 20, minus 3, 4, 11 and 17 from the data and 5, 10, 15 and 20 from the handler, leave
  // twelve rows: 1, 2, 6 to 9, 12 to 14, 16, 18 and 19.
  for (int row = 1; row <= 20; ++row)
    if (RowVisibleInData(row) && row % 5 != 0) expected.push_back("Строка " + std::to_string(row));
  for (const Language& lang : kLanguages) {
    SCOPED_TRACE(lang.name);
    std::string error;
    EXPECT_EQ(PrintedRows(lang, &error), expected) << error;
  }
}

}  // namespace
}  // namespace fr
