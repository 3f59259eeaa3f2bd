// Arbitrary bytes into the XML reader and the report loader: a load either
// raises "Invalid file format" or yields a report that saves and loads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/xml_document.h"
#include "report/report.h"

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
  try {
    report.LoadFromString(text);
  } catch (const fr::TfrxInvalidXMLException&) {
    return 0;
  }
  // What was read must write out and read back without failing.
  std::string saved;
  report.SaveToString(saved);
  fr::TfrxReport again;
  try {
    again.LoadFromString(saved);
  } catch (const fr::TfrxInvalidXMLException&) {
    std::abort();
  }
  return 0;
}
