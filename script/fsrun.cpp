// fsrun [--language NAME] FILE: compiles a script and runs its main block.
// Write(v) and WriteLn(v) print to standard output. A compile error prints
// FILE:LINE:COL: message and exits 1; an uncaught exception prints its
// message and exits 2.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "script/host_registration.h"
#include "script/interpreter.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: fsrun [--language NAME] FILE\n");
  return 1;
}

void writeOut(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

}  // namespace

int main(int argc, char** argv) {
  std::string language = "PascalScript";
  std::string file;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--language") == 0) {
      if (++i >= argc) return usage();
      language = argv[i];
    } else if (file.empty()) {
      file = argv[i];
    } else {
      return usage();
    }
  }
  if (file.empty()) return usage();

  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    // An empty file reads as nothing; only an unopenable one is an error.
    if (!in.is_open()) {
      std::fprintf(stderr, "%s: cannot open file: %s\n", file.c_str(), std::strerror(errno));
      return 1;
    }
  }

  try {
    fr::TfsScript script;
    script.Extended = true;
    script.AddRTTI();
    auto print = [](bool newline) {
      return [newline](void*, fr::TfsClassVariable*, const std::string&, fr::TfsMethodHelper& c) {
        const fr::Variant& v = c.Param(0);
        writeOut(v.isNullOrEmpty() ? std::string() : v.toString());
        if (newline) writeOut("\n");
        return fr::Variant::Null();
      };
    };
    script.AddMethod("procedure Write(v: Variant)", print(false), "ctOther");
    script.AddMethod("procedure WriteLn(v: Variant = '')", print(true), "ctOther");
    script.SyntaxType = language;
    script.Lines = text.str();
    if (!script.Compile()) {
      const std::string where = script.ErrorUnitName.empty() ? file : script.ErrorUnitName;
      if (script.ErrorPos.empty()) std::fprintf(stderr, "%s: %s\n", where.c_str(), script.ErrorMsg.c_str());
      else std::fprintf(stderr, "%s:%s: %s\n", where.c_str(), script.ErrorPos.c_str(), script.ErrorMsg.c_str());
      return 1;
    }
    try {
      script.Execute();
    } catch (const std::exception& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", e.what());
      return 2;
    }
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", file.c_str(), e.what());
    return 1;
  }
  std::fflush(stdout);
  return 0;
}
