// Replays the inputs the template fuzzer found through the same harness: each
// once crashed, hung or leaked, and must now run to an orderly end. The seed
// templates must go all the way to a PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/prepare/prepare_harness.h"

namespace fr::fuzzprep {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> filesIn(const char* folder) {
  std::vector<std::string> names;
  const fs::path dir = fs::path(FR_SOURCE_DIR_PATH) / folder;
  if (fs::is_directory(dir))
    for (const auto& e : fs::directory_iterator(dir))
      if (e.is_regular_file()) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string readAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string caseName(const testing::TestParamInfo<std::string>& info) {
  std::string n = fs::path(info.param).filename().string();
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

class FoundByFuzzer : public testing::TestWithParam<std::string> {};

TEST_P(FoundByFuzzer, RunsToAnOrderlyEnd) {
  const std::string text = readAll(GetParam());
  ASSERT_FALSE(text.empty()) << GetParam();
  // Any outcome is fine; a crash, a sanitizer report or an abort is not.
  RunTemplate(text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FoundByFuzzer, testing::ValuesIn(filesIn("tests/fuzz_regressions/cases")), caseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FoundByFuzzer);

class Seed : public testing::TestWithParam<std::string> {};

TEST_P(Seed, ExportsToPDF) {
  std::string why;
  EXPECT_EQ(RunTemplate(readAll(GetParam()), &why), Outcome::Exported) << GetParam() << ": " << why;
}

std::vector<std::string> seeds() {
  std::vector<std::string> all = filesIn("fuzz/prepare/seeds");
  all.push_back((fs::path(FR_SOURCE_DIR_PATH) / "app/report/questionnaire.fr3").string());
  return all;
}

INSTANTIATE_TEST_SUITE_P(Templates, Seed, testing::ValuesIn(seeds()), caseName);

}  // namespace
}  // namespace fr::fuzzprep
