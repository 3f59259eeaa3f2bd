// In-process cost of one questionnaire PDF, start-up excluded: the window's
// report template, its twenty option rows and eight variables, prepared and
// exported to memory the way the save button does it, REPEATS times after
// one warm-up. Prints min, median and max seconds per document like the
// peers' in-process script, so the two lines compare directly; on standard
// error, what the first document cost more (loading the template, and the
// fonts, font configuration and script grammar that later documents reuse).
//   questionnaire_inproc_bench [REPEATS] [TEMPLATE.fr3]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "engine/report_runtime.h"
#include "pdf/export_pdf.h"
#include "report/report.h"

namespace {

using namespace fr;

// Variables as the window stores them: each text as a string expression.
void SetVariables(TfrxReport& report) {
  const std::pair<const char*, const char*> values[] = {
      {"Наименование серии", "Выключатели вакуумные наружной установки 35 кВ серии ВВН-СЭЩ-35"},
      {"Наименование организации", "ООО «Энергомонтаж»"},
      {"Адрес и номер телефона организации", "г. Самара, ул. Промышленная, д. 7, тел. +7 846 000-00-00"},
      {"ФИО контактного лица", "Иванов Иван Иванович"},
      {"Количество данного типоисполнения", "3"},
      {"Описание", "ВВН-СЭЩ-35-20/1600 УХЛ1"},
      {"Примечание", "Поставка в третьем квартале"},
      {"Код для заказа", "ВВН-35-20-1600-1-1-А-1-1"},
  };
  for (const auto& [name, text] : values) report.Variables.Set(name, Variant("'" + std::string(text) + "'"));
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const std::string templatePath = argc > 2 ? argv[2] : FR_TEMPLATE_PATH;
  std::ifstream in(templatePath, std::ios::binary);
  const std::string templateText((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (templateText.empty()) {
    std::fprintf(stderr, "cannot read %s\n", templatePath.c_str());
    return 1;
  }

  using Clock = std::chrono::steady_clock;
  auto since = [](Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); };
  const auto loadStart = Clock::now();
  InstallReportRuntime();
  TfrxUserDataSet rows;
  rows.SetName("frxUserDataSet1");
  rows.RangeEnd = reCount;
  rows.RangeEndCount = GroupCount;
  rows.Fields.Lines = {"Param", "Value", "Visible"};
  rows.OnGetValue = [&rows](const std::string& field, Variant& value) {
    const int r = rows.RecNo;
    if (r < 0 || r >= GroupCount) return;
    const TOptionGroupInfo& g = OptionGroups()[static_cast<std::size_t>(r)];
    if (field == "Param") value = Variant(std::string(RowNames[static_cast<std::size_t>(r)]));
    else if (field == "Value") value = Variant(std::string(g.Options[static_cast<std::size_t>(g.DefaultOption)]));
    else if (field == "Visible") value = Variant(true);
  };
  TfrxReport report;
  report.SetName("frxReport1");
  report.LoadFromString(templateText);
  report.EngineOptions.NewSilentMode = simSilent;
  TfrxPDFExport pdf;
  pdf.ShowDialog = false;
  pdf.OverwritePrompt = false;

  const double loadSeconds = since(loadStart);

  std::size_t bytes = 0;
  auto once = [&]() {
    SetVariables(report);
    if (!report.Prepare(true)) {
      for (const auto& e : report.Errors()) std::fprintf(stderr, "%s\n", e.c_str());
      std::exit(1);
    }
    std::ostringstream out;
    pdf.Stream = &out;
    if (!report.RunExport(pdf)) {
      std::fprintf(stderr, "export failed\n");
      std::exit(1);
    }
    bytes = out.str().size();
  };
  const auto firstStart = Clock::now();
  once();
  const double firstSeconds = since(firstStart);
  std::vector<double> seconds;
  for (int i = 0; i < repeats; ++i) {
    const auto start = Clock::now();
    once();
    seconds.push_back(since(start));
  }
  std::sort(seconds.begin(), seconds.end());
  std::fprintf(stderr, "template load %.4f s, first document %.4f s (%.4f s more than the median)\n", loadSeconds,
               firstSeconds, firstSeconds - seconds[seconds.size() / 2]);
  std::printf("questionnaire x%d: min %.4f  median %.4f  max %.4f s/doc  (%zu bytes)\n", repeats, seconds.front(),
              seconds[seconds.size() / 2], seconds.back(), bytes);
  return 0;
}
