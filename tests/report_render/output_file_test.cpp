// Output files replaced only by complete new ones (the writer every saving
// path goes through), and their removal when a signal stops the process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "app/report_render/render_run.h"
#include "platform/temp_file.h"
#include "report/text_codec.h"
#include "tests/support/test_files.h"

namespace fr {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A new file is an ordinary file of the user (the umask decides); a
// replaced one keeps the mode its owner gave it.
TEST(FileReplacement, ModeOfNewAndReplacedFiles) {
  const fs::path dir = testing::currentTestFolder();
  struct Case {
    const char* what;
    mode_t umask;
    mode_t existing;  // 0: no file before
    mode_t want;
  };
  const Case cases[] = {
      {"new, umask 022", 022, 0, 0644},
      {"new, umask 002", 002, 0, 0664},
      {"new, umask 077", 077, 0, 0600},
      {"replaced private file", 022, 0600, 0600},
      {"replaced group-writable file", 077, 0664, 0664},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "out.bin";
    fs::remove(file);
    if (c.existing) {
      testing::writeFile(file, "old");
      ::chmod(file.c_str(), c.existing);
    }
    const mode_t old = ::umask(c.umask);
    {
      TFileReplacement out(file.string());
      out.Stream() << "new";
      out.Commit();
    }
    ::umask(old);
    EXPECT_EQ(testing::readFile(file), "new");
    EXPECT_EQ(modeOf(file), c.want);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"out.bin"}));
  }
}

TEST(FileReplacement, WithoutCommitTheOldFileStays) {
  const fs::path dir = testing::currentTestFolder();
  testing::writeFile(dir / "keep.txt", "old");
  {
    TFileReplacement out((dir / "keep.txt").string());
    out.Stream() << "half";
    EXPECT_EQ(listing(dir).size(), 2u);  // the temporary file beside it
    EXPECT_EQ(fs::path(out.FileName()).parent_path(), dir);
  }
  EXPECT_EQ(testing::readFile(dir / "keep.txt"), "old");
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"keep.txt"}));
}

TEST(FileReplacement, WhatCannotBeWrittenSaysWhy) {
  const fs::path dir = testing::currentTestFolder();
  fs::create_directory(dir / "folder");
  struct Case {
    std::string target;
    const char* reason;
  };
  const Case cases[] = {
      {(dir / "folder").string(), "Is a directory"},
      {(dir / "no" / "such.pdf").string(), "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    try {
      TFileReplacement out(c.target);
      ADD_FAILURE() << "opened";
    } catch (const EFileWriteError& e) {
      EXPECT_EQ(e.Reason(), c.reason);
      EXPECT_EQ(std::string(e.what()), c.target + ": " + c.reason);
    }
  }
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"folder"}));
}

// The hidden temporary name stays within the system's limit however long
// the target's name is, cut at a character boundary.
TEST(FileReplacement, TemporaryNameFitsBesideALongName) {
  const fs::path dir = testing::currentTestFolder();
  std::string cyrillic;
  while (cyrillic.size() + 2 <= NAME_MAX) cyrillic += "я";
  for (const std::string& target : {std::string(NAME_MAX, 'a'), "a" + cyrillic.substr(2)}) {
    SCOPED_TRACE(target.size());
    TFileReplacement out((dir / target).string());
    const std::string temp = fs::path(out.FileName()).filename().string();
    EXPECT_LE(temp.size(), static_cast<std::size_t>(NAME_MAX));
    EXPECT_EQ(temp[0], '.');
    EXPECT_TRUE(IsValidUtf8(temp)) << temp;
    out.Stream() << "x";
    out.Commit();
    EXPECT_EQ(testing::readFile(dir / target), "x");
    fs::remove(dir / target);
  }
}

// A process stopped by a signal removes its temporary files and dies by that signal.
TEST(FileReplacement, ASignalRemovesTheTemporaryFiles) {
  const fs::path dir = testing::currentTestFolder();
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    testing::writeFile(dir / "out.pdf", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The cache files of a run go to the temporary folder: here, the test's own.
      ::setenv("TMPDIR", dir.c_str(), 1);
      InstallSignalCleanup();
      TFileReplacement out((dir / "out.pdf").string());
      out.Stream() << "half" << std::flush;
      TTempFile cache("fr_cache_");
      ::raise(signal);
      ::_exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(testing::readFile(dir / "out.pdf"), "old");
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"out.pdf"}));
  }
}

TEST(FileReplacement, FailureTexts) {
  EXPECT_EQ(FailureText(std::bad_alloc()), "out of memory");
  EXPECT_EQ(FailureText(EFileWriteError("a.pdf", "File too large")), "File too large");
  EXPECT_EQ(FailureText(std::runtime_error("other")), "other");
}

}  // namespace
}  // namespace fr
