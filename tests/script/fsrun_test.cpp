// The command-line runner: output, exit codes and error lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_files.h"

namespace {

// code stays -1 when the process did not exit normally, for example when a signal killed it.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Reading in binary mode keeps "\r" and multi-byte text byte for byte. A file that cannot be
// opened reads as an empty string.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program through the shell and sends stdout and stderr to files in the current test
// folder. Both files are overwritten on each call, so each Outcome holds only one run.
Outcome runFsrun(const std::string& args) {
  Outcome o;
  const std::string dir = fr::testing::currentTestFolder().string() + "/";
  const std::string out = dir + "fsrun_out.txt", err = dir + "fsrun_err.txt";
  const std::string cmd = std::string(FSRUN_PATH) + " " + args + " >" + out + " 2>" + err;
  const int status = std::system(cmd.c_str());
  // WEXITSTATUS is only meaningful after a normal exit, which is why it is guarded by WIFEXITED.
  o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = readFile(out);
  o.err = readFile(err);
  return o;
}

// Binary mode writes the script's text unchanged, so the UTF-8 letters in the cases reach the
// runner as given.
std::string writeScript(const std::string& name, const std::string& text) {
  const std::string path = (fr::testing::currentTestFolder() / name).string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The usage line follows every command-line error, which is why those cases end with it.
#define USAGE "usage: fsrun [--language NAME] [--time-limit SECONDS] FILE\n"

// Exit code 0 means the script ran. Code 1 means the script failed: a compile error reported as
// file:line:col, an uncaught exception, an unknown language, the time limit, or a missing file.
// Code 2 means the command line was wrong. In the first case, Length('Ж') prints 1, so the length
// counts characters, not bytes.
TEST(Fsrun, ExitCodesAndMessages) {
  struct Case {
    const char* name;
    const char* args;  // "%s" is the script file
    const char* text;
    int code;
    const char* out;
    const char* err;  // stderr; "%s" is the script file
  } cases[] = {
      {"runs", "%s", "var s: String; begin s := 'Ж'; Write(s); WriteLn(Length(s)); end.", 0, "Ж1\n", ""},
      {"compile error", "%s", "begin\n  x := 1;\nend.", 1, "", "%s:2:3: Undeclared identifier: 'x'\n"},
      {"syntax error", "%s", "begin a : = 1; end.", 1, "", "%s:1:11: '=' expected\n"},
      {"uncaught exception", "%s", "begin Write('partial'); RaiseException('Ошибка'); end.", 1, "partial", "Ошибка\n"},
      {"other language", "--language JScript %s", "WriteLn(\"js\");", 0, "js\n", ""},
      {"unknown language", "--language Nope %s", "begin end.", 1, "", "%s: Language 'Nope' not found\n"},
      {"time limit", "--time-limit 0.05 %s", "begin Write('a'); while True do ; end.", 1, "a",
       "Script time limit exceeded\n"},
      {"time limit not reached", "--time-limit=30 --language JScript %s", "WriteLn(\"ok\");", 0, "ok\n", ""},
      {"time limit not a number", "--time-limit soon %s", "begin end.", 2, "",
       "fsrun: --time-limit wants a positive number of seconds, not 'soon'\n" USAGE},
      {"time limit zero", "--time-limit 0 %s", "begin end.", 2, "",
       "fsrun: --time-limit wants a positive number of seconds, not '0'\n" USAGE},
      {"unknown option", "--fast %s", "begin end.", 2, "", "fsrun: unknown option: --fast\n" USAGE},
      {"option without its value", "%s --language", "begin end.", 2, "", "fsrun: option needs a value: --language\n" USAGE},
      {"two files", "%s other.pas", "begin end.", 2, "", "fsrun: one script file expected\n" USAGE},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same file name, so errors name the same path every time.
    const std::string file = writeScript("fsrun_case.txt", c.text);
    std::string args = c.args;
    // Every args string holds exactly one "%s", so the find always succeeds.
    args.replace(args.find("%s"), 2, file);
    std::string err = c.err;
    // Only errors that name the script carry "%s"; other messages are compared as they are.
    if (const auto at = err.find("%s"); at != std::string::npos) err.replace(at, 2, file);
    const Outcome o = runFsrun(args);
    EXPECT_EQ(o.code, c.code) << c.name;
    EXPECT_EQ(o.out, c.out) << c.name;
    EXPECT_EQ(o.err, err) << c.name;
  }
  // The message is only searched for "cannot open file" because the rest of its text is not fixed
  // by this test.
  const Outcome missing = runFsrun((fr::testing::currentTestFolder() / "no_such_script.pas").string());
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("cannot open file"), std::string::npos) << missing.err;
}

}  // namespace
