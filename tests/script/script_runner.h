// Runs a script the way fsrun does and reports what happened as one text:
// the output, "error L:C: message" for a compile error, or the output followed
// by "exception: message" for an uncaught exception.
#pragma once

#include <string>

#include "script/host_registration.h"
#include "script/interpreter.h"

namespace fr {

// A script in a language and what it should give (what runScript returns,
// or what a test's own runner reports).
struct LanguageCase {
  const char* name;
  const char* language;
  const char* source;
  const char* want;
};

inline std::string runScript(const std::string& source, const std::string& language = "PascalScript") {
  std::string out;
  TfsScript script;
  script.Extended = true;
  script.AddRTTI();
  auto print = [&out](bool newline) {
    return [&out, newline](void*, TfsClassVariable*, const std::string&, TfsMethodHelper& c) {
      const Variant& v = c.Param(0);
      out += v.isNullOrEmpty() ? std::string() : v.toString();
      if (newline) out += "\n";
      return Variant::Null();
    };
  };
  script.AddMethod("procedure Write(v: Variant)", print(false));
  script.AddMethod("procedure WriteLn(v: Variant = '')", print(true));
  script.SyntaxType = language;
  script.Lines = source;
  if (!script.Compile()) return "error " + fsPosText(script.ErrorPos) + ": " + script.ErrorMsg;
  try {
    script.Execute();
  } catch (const std::exception& e) {
    return out + "exception: " + e.what();
  }
  return out;
}

}  // namespace fr
