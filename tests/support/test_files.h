// Files written by tests: a folder of the test's own, removed with all it holds
// when the test ends, so nothing is left behind and parallel runs never meet.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace fr::testing {

class TestFolder {
 public:
  TestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fr_test_XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder like " + pattern);
    path_ = pattern;
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

namespace detail {

// Drops the running test's folder when GoogleTest reports the test's end.
class FolderPerTest : public ::testing::EmptyTestEventListener {
 public:
  std::unique_ptr<TestFolder> folder;
  void OnTestEnd(const ::testing::TestInfo&) override { folder.reset(); }
  void OnTestProgramEnd(const ::testing::UnitTest&) override { folder.reset(); }
};

inline FolderPerTest& folderPerTest() {
  // GoogleTest owns the listener once appended.
  static FolderPerTest* listener = [] {
    auto* l = new FolderPerTest;
    ::testing::UnitTest::GetInstance()->listeners().Append(l);
    return l;
  }();
  return *listener;
}

}  // namespace detail

// The folder of the test now running: made on first use, removed when the test ends.
inline std::filesystem::path currentTestFolder() {
  auto& l = detail::folderPerTest();
  if (!l.folder) l.folder = std::make_unique<TestFolder>();
  return l.folder->path();
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace fr::testing
