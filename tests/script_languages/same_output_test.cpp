// The same small programs written in each of the four languages must print
// the same text when run by fsrun.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// name is passed to fsrun's --language flag, and extension picks the program file in PROGRAMS_DIR;
// for example, "loops" with ".js" reads loops.js.
struct Language {
  const char* name;
  const char* extension;
};

// gtest finds this overload through argument-dependent lookup, so a failing parameterised case
// prints the language name instead of the struct's raw bytes.
void PrintTo(const Language& l, std::ostream* os) { *os << l.name; }

const Language kLanguages[] = {
    {"PascalScript", ".pas"}, {"D++Uvodur", ".dpp"}, {"VivovEduvid", ".vb"}, {"JScript", ".js"}};
// Each base name gives one source per language and one shared "<name>.out" expectation, so 5
// programs and 4 languages make 20 test instances.
const char* const kPrograms[] = {"recursion", "loops", "strings", "arrays", "exceptions"};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Quotes an argument for the shell. An embedded quote closes the quoting, adds an escaped quote
// and reopens it, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

struct RunResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together, so a failure shows its message
};

// popen runs the command through the shell, which applies timeout and the 2>&1 redirection. The
// pipe is read to end of file before pclose waits for the child and returns its status.
RunResult RunFsrun(const std::string& language, const fs::path& file) {
  // The time limit only keeps a looping script from blocking the suite.
  const std::string cmd = "timeout 60 " + Quoted(FSRUN_PATH) + " --language " + Quoted(language) + " " +
                          Quoted(file.string()) + " 2>&1";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  // If the shell cannot start, exitCode stays -1 and the output stays empty, which fails the
  // exit-code check.
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = pclose(p);
  // A child ended by a signal also gives -1.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class SameOutputTest : public ::testing::TestWithParam<std::tuple<const char*, Language>> {};

TEST_P(SameOutputTest, PrintsTheExpectedText) {
  const std::string program = std::get<0>(GetParam());
  const Language lang = std::get<1>(GetParam());
  const fs::path dir = PROGRAMS_DIR;
  const fs::path source = dir / (program + lang.extension);
  ASSERT_TRUE(fs::exists(source)) << source;
  const RunResult r = RunFsrun(lang.name, source);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  // The expected file is read in binary, so no line-end translation can hide a difference. stderr
  // is part of the output, so any extra message breaks the match.
  EXPECT_EQ(r.output, ReadFile(dir / (program + ".out")));
}

// A first line naming the language wins over the language asked for.
TEST(LanguageLine, WinsOverTheRequestedLanguage) {
  const struct {
    std::string text;
  } cases[] = {
      {"#language D++Uvodur\n{ WriteLn(\"Привет\" + IntToStr(0x10)); }\n"},
      {"#language VivovEduvid\nWriteLn(\"Привет\" & IntToStr(0x10))\n"},
      {"#language JScript\nWriteLn(\"Привет\" + IntToStr(0x10));\n"},
  };
  // The pid keeps parallel runs from sharing one file. The .txt extension names no language, so
  // only the first line can choose one.
  const fs::path file = fs::temp_directory_path() / ("fr_language_line_" + std::to_string(::getpid()) + ".txt");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // fsrun reads it.
    std::ofstream(file, std::ios::binary) << c.text;
    const RunResult r = RunFsrun("PascalScript", file);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "Привет16\n");
  }
  fs::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Programs, SameOutputTest,
                         ::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::ValuesIn(kLanguages)),
                         [](const auto& info) {
                           // Test names allow only letters, digits and underscores, so only the
                           // language name's alphanumerics are kept: "loops" with "D++Uvodur"
                           // becomes loops_DUvodur.
                           std::string name = std::string(std::get<0>(info.param)) + "_";
                           for (const char* c = std::get<1>(info.param).name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
