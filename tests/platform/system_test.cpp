/*
 * Checks small platform services: GUID text form and uniqueness, temporary files that delete
 * themselves, the local clock in days since 1899 with a replaceable source, and UTF-8 decoding and
 * encoding with replacement characters.
 */
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/guid.h"
#include "platform/temp_file.h"
#include "base/utf8.h"

namespace fr {
namespace {

TEST(Guid, BracedTextFormVersion4AndUnique) {
  // Version 4 needs 4 as the first digit of the third group and 8, 9, A or B as the first of the
  // fourth group.
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string g = NewGUIDString();
    EXPECT_TRUE(std::regex_match(g, form)) << g;
    EXPECT_TRUE(seen.insert(g).second) << "repeated " << g;
  }
  TGUID fixed{};
  // The bytes 0x00, 0x11 up to 0xFF show that the text lists the bytes in array order, with no
  // byte swapping in the first groups.
  for (int i = 0; i < 16; ++i) fixed[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(GUIDToString(fixed), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
}

TEST(TempFile, LivesInTheTempDirectoryUntilDestroyed) {
  std::string path;
  {
    TTempFile t("fr_swap");
    path = t.FileName();
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(TempDirectory()));
    std::ofstream(path) << "data";
    TTempFile moved(std::move(t));
    EXPECT_EQ(moved.FileName(), path);
    // A moved-from temp file has an empty name, so only the moved one removes the file when the
    // scope ends.
    EXPECT_TRUE(t.FileName().empty());
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  TTempFile kept("fr_keep");
  // Release keeps the file on disk and hands the path to the caller, who must remove it.
  std::string keptPath = kept.Release();
  EXPECT_TRUE(std::filesystem::exists(keptPath));
  std::filesystem::remove(keptPath);
}

TEST(TempFile, TwoFilesNeverShareAName) {
  TTempFile a("fr_same"), b("fr_same");
  EXPECT_NE(a.FileName(), b.FileName());
}

TEST(Clock, LocalTimeInDaysSince1899AndReplaceable) {
  TClockReading r = Now();
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  // 2026-12-12 is day 46368; compare with the C library's local date.
  const double days = std::floor(r.DateTime);
  std::tm back{};
  back.tm_year = 1899 - 1900;
  back.tm_mon = 11;
  // mktime normalises the day count added to 30 December 1899, so the result can be compared with
  // the C library's local year and day of the year.
  back.tm_mday = 30 + static_cast<int>(days);
  back.tm_isdst = -1;
  std::mktime(&back);
  EXPECT_EQ(back.tm_year, local.tm_year);
  EXPECT_EQ(back.tm_yday, local.tm_yday);
  EXPECT_NEAR((r.DateTime - days) * 24, local.tm_hour + local.tm_min / 60.0, 2.0 / 60);
  EXPECT_EQ(r.UtcOffsetMinutes, local.tm_gmtoff / 60);

  SetClockSource([] { return TClockReading{46368.5, 180}; });
  EXPECT_DOUBLE_EQ(Now().DateTime, 46368.5);
  EXPECT_EQ(Now().UtcOffsetMinutes, 180);
  // Passing nullptr restores the real clock.
  SetClockSource(nullptr);
  EXPECT_NE(Now().DateTime, 46368.5);
}

TEST(Utf8, DecodesEveryInputWithoutLosingBytes) {
  struct Case { std::string in; std::u32string out; };
  const Case cases[] = {
      {"", U""},
      {"abc", U"abc"},
      {"Опрос", U"Опрос"},
      {"中文 ש ب 😀", U"中文 ש ب 😀"},
      {"a\xFF" "b", U"a\uFFFDb"},
      {"\xD0", U"\uFFFD"},                      // truncated sequence
      {"\xC0\xAF", U"\uFFFD\uFFFD"},             // overlong slash
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},   // surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Utf8ToU32(c.in), c.out);
  }
  EXPECT_EQ(U32ToUtf8(U"Опрос 中 😀"), "Опрос 中 😀");
  // A lone surrogate cannot be encoded, so it becomes the replacement character's three bytes.
  EXPECT_EQ(U32ToUtf8(std::u32string(1, char32_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace fr
