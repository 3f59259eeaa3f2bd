// The report-render program run as a user runs it, in the test's own folder:
// a template with a title from a variable, a master band over a CSV source
// and a page footer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/pdf/external_tool.h"

namespace fr::testing {

// A title from a variable, one row per record of "Rows", a page footer with the page number.
inline const char* const kRenderTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="5.2.3" ScriptLanguage="PascalScript" ScriptText.Text="begin&#13;&#10;&#13;&#10;end.">
  <Datasets>
    <item DataSet="Rows" DataSetName="Rows"/>
  </Datasets>
  <Variables>
    <item Name="Title"/>
  </Variables>
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297" PaperSize="9" LeftMargin="10" RightMargin="10" TopMargin="10" BottomMargin="10">
    <TfrxReportTitle Name="ReportTitle1" Height="30" Left="0" Top="0" Width="718.1107">
      <TfrxMemoView Name="TitleMemo" Left="0" Top="0" Width="718.1107" Height="24" Font.Name="Arial" Font.Height="-16" ParentFont="False" Text="[Title]"/>
    </TfrxReportTitle>
    <TfrxMasterData Name="MasterData1" Height="20" Left="0" Top="60" Width="718.1107" DataSet="Rows" DataSetName="Rows" RowCount="0">
      <TfrxMemoView Name="ParamMemo" Left="0" Top="0" Width="300" Height="20" Font.Name="Arial" Font.Height="-13" ParentFont="False" Frame.Typ="15" Text="[Rows.&#34;Param&#34;]"/>
      <TfrxMemoView Name="ValueMemo" Left="300" Top="0" Width="418.1107" Height="20" Font.Name="Arial" Font.Height="-13" ParentFont="False" Frame.Typ="15" Text="[Rows.&#34;Value&#34;]"/>
    </TfrxMasterData>
    <TfrxPageFooter Name="PageFooter1" Height="22" Left="0" Top="1000" Width="718.1107">
      <TfrxMemoView Name="PageMemo" Left="500" Top="0" Width="218.1107" Height="20" Font.Name="Arial" Font.Height="-13" ParentFont="False" Text="Стр. [Page#]"/>
    </TfrxPageFooter>
  </TfrxReportPage>
</TfrxReport>
)";

// The template with `from` replaced by `to` (the first place only).
inline std::string changedTemplate(const std::string& from, const std::string& to) {
  std::string t = kRenderTemplate;
  const auto at = t.find(from);
  if (at == std::string::npos) throw std::logic_error("not in the template: " + from);
  return t.replace(at, from.size(), to);
}

// The template whose main script is `pascal` (written as an XML attribute).
inline std::string templateWithScript(const std::string& pascal) {
  std::string attr;
  for (char c : pascal) {
    switch (c) {
      case '&': attr += "&amp;"; break;
      case '<': attr += "&lt;"; break;
      case '>': attr += "&gt;"; break;
      case '"': attr += "&quot;"; break;
      case '\n': attr += "&#13;&#10;"; break;
      default: attr += c;
    }
  }
  return changedTemplate("begin&#13;&#10;&#13;&#10;end.", attr);
}

class RenderTest : public ::testing::Test {
 protected:
  std::filesystem::path dir;

  void SetUp() override {
    dir = currentTestFolder();
    write("t.xml", kRenderTemplate);
    write("rows.csv", "Param,Value\r\n\"Напряжение, номинальное\",35 кВ\r\nТок,\"1600 \"\"А\"\"\"\r\n");
  }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const { return readFile(dir / name); }
  ToolResult render(const std::string& args) const { return runTool(shellQuote(REPORT_RENDER_EXE) + " " + args); }
  std::string q(const std::string& name) const { return shellQuote(path(name)); }
  std::string base() const { return q("t.xml") + " --csv Rows=" + q("rows.csv") + " --var \"Title='Отчёт №1'\""; }
  // Names in the folder, sorted: what a run left behind.
  std::vector<std::string> listing(const std::string& sub = {}) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(sub.empty() ? dir : dir / sub))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace fr::testing
