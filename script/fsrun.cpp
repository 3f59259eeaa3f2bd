// fsrun [--language NAME] [--time-limit SECONDS] FILE: compiles a script and
// runs its main block. Write(v) and WriteLn(v) print to standard output.
// Exit codes as the other tools have them: 0 success; 1 failure (a file that
// cannot be read, a compile error printed as FILE:LINE:COL: message, an
// uncaught exception or a time limit run out, printed as its message);
// 2 a malformed command line, printed with the usage.
#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "script/host_registration.h"
#include "script/interpreter.h"

namespace {

constexpr int kFailure = 1;
constexpr int kUsageError = 2;

int usage(const char* problem = nullptr) {
  if (problem) std::fprintf(stderr, "fsrun: %s\n", problem);
  std::fprintf(stderr, "usage: fsrun [--language NAME] [--time-limit SECONDS] FILE\n");
  return kUsageError;
}

void writeOut(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

struct Options {
  std::string language = "PascalScript";
  double timeLimit = 0;  // seconds; 0 is none
  std::string file;
};

// The options, or nothing after a usage message.
std::optional<Options> parseOptions(int argc, char** argv, int& exitCode) {
  static const option kOptions[] = {
      {"language", required_argument, nullptr, 'l'},
      {"time-limit", required_argument, nullptr, 't'},
      {nullptr, 0, nullptr, 0},
  };
  Options o;
  opterr = 0;  // the messages are ours; the leading ':' reports a missing value as ':'
  int c;
  while ((c = getopt_long(argc, argv, ":", kOptions, nullptr)) != -1) {
    if (c == 'l') {
      o.language = optarg;
    } else if (c == 't') {
      char* end = nullptr;
      errno = 0;
      o.timeLimit = std::strtod(optarg, &end);
      if (end == optarg || *end != '\0' || errno != 0 || !std::isfinite(o.timeLimit) || o.timeLimit <= 0) {
        exitCode = usage(("--time-limit wants a positive number of seconds, not '" + std::string(optarg) + "'").c_str());
        return std::nullopt;
      }
    } else {
      const char* name = optind > 0 && optind <= argc ? argv[optind - 1] : "";
      exitCode = usage(((c == ':' ? "option needs a value: " : "unknown option: ") + std::string(name)).c_str());
      return std::nullopt;
    }
  }
  if (optind != argc - 1) {
    exitCode = usage(optind >= argc ? "no script file given" : "one script file expected");
    return std::nullopt;
  }
  o.file = argv[optind];
  return o;
}

void addOutput(fr::TfsScript& script) {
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
}

int run(const Options& o, const std::string& text) {
  fr::TfsScript script;
  script.Extended = true;
  script.AddRTTI();
  addOutput(script);
  script.SyntaxType = o.language;
  script.Lines = text;
  if (!script.Compile()) {
    const std::string where = script.ErrorUnitName.empty() ? o.file : script.ErrorUnitName;
    if (script.ErrorPos.Empty()) std::fprintf(stderr, "%s: %s\n", where.c_str(), script.ErrorMsg.c_str());
    else
      std::fprintf(stderr, "%s:%s: %s\n", where.c_str(), fr::fsPosText(script.ErrorPos).c_str(),
                   script.ErrorMsg.c_str());
    return kFailure;
  }
  try {
    if (o.timeLimit > 0) script.SetTimeLimit(o.timeLimit);
    script.Execute();
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", fr::fsExceptionMessage(e).c_str());
    return kFailure;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  const std::optional<Options> o = parseOptions(argc, argv, exitCode);
  if (!o) return exitCode;

  std::ifstream in(o->file, std::ios::binary);
  std::ostringstream text;
  if (!in || !(text << in.rdbuf())) {
    // An empty file reads as nothing; only an unopenable one is an error.
    if (!in.is_open()) {
      std::fprintf(stderr, "%s: cannot open file: %s\n", o->file.c_str(), std::strerror(errno));
      return kFailure;
    }
  }
  try {
    exitCode = run(*o, text.str());
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", o->file.c_str(), fr::fsExceptionMessage(e).c_str());
    exitCode = kFailure;
  }
  std::fflush(stdout);
  return exitCode;
}
