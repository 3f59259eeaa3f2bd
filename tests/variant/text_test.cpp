// The shared text toolkit: the UTF-8 reading policies, the Windows-1251
// fallback, ASCII case and trimming, and the scope guard.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/scope_exit.h"
#include "base/unicode_text.h"
#include "base/utf8.h"

namespace {

// Each bad form once: what strict reading says, and what the replace and the
// bytes policies make of it.
TEST(Utf8, PoliciesForBadBytes) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    std::u32string replaced;  // Utf8ToU32
    std::u32string asBytes;   // decode, one call per character
  } cases[] = {
      {"ascii and Cyrillic", "aЖ€😀", true, U"aЖ€😀", U"aЖ€😀"},
      {"empty", "", true, U"", U""},
      {"overlong slash", "\xC0\xAF", false, U"\uFFFD\uFFFD", U"\u00C0\u00AF"},
      {"overlong three bytes", "\xE0\x80\xAF", false, U"\uFFFD\uFFFD\uFFFD", U"\u00E0\u0080\u00AF"},
      {"surrogate", "\xED\xA0\x80", false, U"\uFFFD\uFFFD\uFFFD", U"\u00ED\u00A0\u0080"},
      {"past the last plane", "\xF4\x90\x80\x80", false, U"\uFFFD\uFFFD\uFFFD\uFFFD",
       U"\u00F4\u0090\u0080\u0080"},
      {"truncated at the end", "a\xD0", false, U"a\uFFFD", U"a\u00D0"},
      {"lead byte before ASCII", "\xD0z", false, U"\uFFFDz", U"\u00D0z"},
      {"stray continuation", "\x80Ж", false, U"\uFFFDЖ", U"\u0080Ж"},
      {"Windows-1251 byte", "\xCF", false, U"\uFFFD", U"\u00CF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fr::utf8::Valid(c.text), c.valid) << c.name;
    EXPECT_EQ(fr::Utf8ToU32(c.text), c.replaced) << c.name;
    std::u32string bytes;
    for (std::size_t i = 0; i < c.text.size();) bytes += fr::utf8::decode(c.text, i);
    EXPECT_EQ(bytes, c.asBytes) << c.name;
    // Case mapping under the bytes policy loses no byte of a bad form.
    if (!c.valid) {
      EXPECT_EQ(fr::utf8::upper(c.text), fr::ascii::upper(c.text)) << c.name;
    }
  }
}

TEST(Utf8, EncodeAndCharacterIndexes) {
  std::string out;
  for (char32_t c : {U'A', U'Ж', U'€', U'😀', char32_t(0xD800), char32_t(0x110000)}) fr::utf8::encode(out, c);
  EXPECT_EQ(out, "AЖ€😀\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(fr::U32ToUtf8(U"Жx😀"), "Жx😀");

  const std::string s = "аб😀в";
  EXPECT_EQ(fr::utf8::length(s), 4u);
  EXPECT_EQ(fr::utf8::offset(s, 2), 4u);
  EXPECT_EQ(fr::utf8::offset(s, 9), s.size());
  EXPECT_EQ(fr::utf8::substr(s, 1, 2), "б😀");
  EXPECT_EQ(fr::utf8::substr(s, 3, 10), "в");
  EXPECT_EQ(fr::utf8::substr(s, 7, 1), "");
}

TEST(Utf8, LegacyTextReadAsWindows1251) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"UTF-8 kept as it is", "Опросный лист", "Опросный лист"},
      {"Russian letters", "\xCE\xEF\xF0\xEE\xF1", "Опрос"},
      {"Yo, No sign and quotes", "\xA8\xB8 \xB9 \xAB\xBB", "Ёё № «»"},
      {"unassigned byte", "a\x98z", "a\uFFFDz"},
      {"ASCII only", "plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(fr::utf8::FromLegacy(c.in), c.out) << c.name;
  // The fallback alone reads every byte, even of text that is valid UTF-8.
  EXPECT_EQ(fr::utf8::FromCp1251("\xD0\x96"), "Р–");
}

TEST(Text, AsciiCaseAndTrim) {
  EXPECT_TRUE(fr::ascii::same("TfrxMemoView", "TFRXMEMOVIEW"));
  EXPECT_FALSE(fr::ascii::same("Memo", "Memo1"));
  EXPECT_FALSE(fr::ascii::same("Жук", "жук"));  // only A..Z fold
  EXPECT_EQ(fr::ascii::lower("AbЖ"), "abЖ");
  EXPECT_EQ(fr::ascii::upper("am/pm"), "AM/PM");
  EXPECT_TRUE(fr::ascii::startsWith("hh:nn AM/PM", 6, "am/pm"));
  EXPECT_FALSE(fr::ascii::startsWith("hh AM/P", 3, "am/pm"));
  EXPECT_FALSE(fr::ascii::startsWith("ab", 5, ""));

  EXPECT_EQ(fr::ascii::trim("\t\r\n x y \x01"), "x y");
  EXPECT_EQ(fr::ascii::trim(" \n "), "");
  EXPECT_EQ(fr::ascii::trimSpaces("\t 12 \n"), "12 \n");
  EXPECT_EQ(fr::ascii::trim("\xC2\xA0x"), "\xC2\xA0x");  // a no-break space is text
}

TEST(ScopeExit, RunsOnReturnAndOnExceptionUnlessReleased) {
  int runs = 0;
  { auto g = fr::ScopeExit([&] { ++runs; }); }
  EXPECT_EQ(runs, 1);
  try {
    auto g = fr::ScopeExit([&] { ++runs; });
    throw std::runtime_error("x");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(runs, 2);
  {
    auto g = fr::ScopeExit([&] { ++runs; });
    g.Release();
  }
  EXPECT_EQ(runs, 2);
}

}  // namespace
