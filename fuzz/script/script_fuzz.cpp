// Arbitrary bytes as a script: parsing, compiling and running must end with
// success, a compile error or a script error, never a crash, a sanitizer
// report or a hang. A program that compiles runs under a short time limit, so
// a fuzzed endless loop ends with the time-limit error instead of stalling
// the search.
#include <cstddef>
#include <cstdint>
#include <exception>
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
  if (!script.Compile()) return 0;
  try {
    script.SetTimeLimit(0.02);
    script.Execute();
  } catch (const std::exception&) {
    // Script errors, the time limit and running out of memory are outcomes, not faults.
  }
  return 0;
}
