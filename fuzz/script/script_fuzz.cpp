// Arbitrary bytes as a script: parsing and compiling must end with success or
// a compile error, never a crash, a sanitizer report or a hang. Programs are
// compiled but not run, so a fuzzed endless loop cannot stall the search.
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kLanguages[] = {"PascalScript", "D++Uvodur", "VivovEduvid", "JScript"};
  if (size == 0) return 0;
  fr::TfsScript script;
  script.Extended = true;
  script.AddRTTI();
  script.SyntaxType = kLanguages[data[0] % 4];
  script.Lines.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  // Units are not read from the file system while fuzzing.
  script.OnGetUnit = [](fr::TfsScript&, const std::string&, std::string& text) { text.clear(); };
  script.Compile();
  return 0;
}
