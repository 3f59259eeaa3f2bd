// Arbitrary bytes into the XML reader and the report loader: a load either
// raises "Invalid file format" or yields a report that saves and loads again.
// A template that names a parent report inherits from a small one held here,
// so the fuzzer reads no files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/xml_document.h"
#include "report/report.h"

namespace {

const char* const kParent =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport ScriptText.Text=\"begin end.\">"
    "<Styles><item Name=\"S\" Font.Name=\"Arial\"/></Styles>"
    "<Variables><item Name=\"V\" Value=\"1\"/></Variables>"
    "<TfrxReportPage Name=\"Page1\"><TfrxReportTitle Name=\"Title1\" Height=\"20\">"
    "<TfrxMemoView Name=\"Memo1\" Style=\"S\" Text=\"x\"/></TfrxReportTitle></TfrxReportPage></TfrxReport>";

void inheritFromHere(fr::TfrxReport& report) {
  report.OnLoadTemplate = [](fr::TfrxReport& r, const std::string&) { r.LoadFromString(kParent); };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    fr::TfrxXMLDocument doc;
    try {
      doc.LoadFromString(text);
      doc.SaveToString();
    } catch (const fr::TfrxInvalidXMLException&) {
    }
  }
  fr::TfrxReport report;
  inheritFromHere(report);
  try {
    report.LoadFromString(text);
  } catch (const fr::TfrxInvalidXMLException&) {
    return 0;
  }
  // What was read must write out and read back without failing.
  std::string saved;
  report.SaveToString(saved);
  fr::TfrxReport again;
  inheritFromHere(again);
  try {
    again.LoadFromString(saved);
  } catch (const fr::TfrxInvalidXMLException&) {
    std::abort();
  }
  return 0;
}
