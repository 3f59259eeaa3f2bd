// Reading and subsetting TrueType fonts, checked with FreeType as the
// independent reader of the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "pdf/truetype_font.h"
#include "pdf/truetype_subset.h"
#include "tests/support/font_files.h"

namespace fr {
namespace {

using testing::FreeTypeFace;

// Cyrillic text of the questionnaire, digits, and letters that the test font
// draws as composites (accented letters over base glyph and accent).
const std::u32string kUsedText = U"Опросный лист 35 кВ, ёЁ ÄÅé";

// A font with the given changes to its tables, checksums made right again.
std::string modified(const std::string& font, const std::function<void(testing::Tables&)>& change) {
  // The tables come out as tag and data pairs in the font's own order, so a change can rewrite or
  // rename any of them before they are written back.
  auto tables = testing::tablesOf(font);
  change(tables);
  // A list with one table set gives a single font file, not a collection.
  return testing::writeFonts({tables});
}

// The same font with its glyph offsets in the long loca form.
std::string withLongLoca(const std::string& font) {
  // This relies on the input using the short form, which SetUp asserts for the fixture before
  // calling it.
  return modified(font, [](testing::Tables& t) {
    std::string& loca = *testing::findTable(t, "loca");
    std::string offsets;
    // A short loca entry holds a glyph offset halved in 16 bits, and the long form holds the real
    // offset in 32 bits. A stored 0x0010 becomes 32. The loop goes in steps of two bytes and stops
    // before a lone trailing byte.
    for (std::size_t i = 0; i + 1 < loca.size(); i += 2) testing::put32(offsets, testing::be16(loca, i) * 2u);
    loca = offsets;
    // Per the TrueType header layout, byte 50 of head is indexToLocFormat, and 1 marks the long
    // form, matching the offsets just written.
    testing::set16(*testing::findTable(t, "head"), 50, 1);
  });
}

// The fonts are fixtures, so every case below starts from known bytes
// whatever fonts the machine has.
class TrueTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    regular = testing::fixtureFont("FixtureSans-Regular.ttf");
    bold = testing::fixtureFont("FixtureSans-Bold.ttf");
    // A failed assertion here ends SetUp, so no test runs on a fixture whose loca form differs
    // from what withLongLoca and the rebuilt fonts below expect.
    ASSERT_EQ(testing::be16(testing::tableOf(regular, "head"), 50), 0) << "the fixture should use short loca offsets";
    longLoca = withLongLoca(regular);
  }

  static std::vector<std::uint16_t> glyphsOf(const std::string& font, const std::u32string& text) {
    FreeTypeFace ft(font);
    std::vector<std::uint16_t> out;
    // FreeType gives the glyph index for each character. The cast keeps it in the 16-bit range
    // that TrueType glyph ids use.
    for (char32_t c : text) out.push_back(static_cast<std::uint16_t>(ft.glyphOf(c)));
    return out;
  }

  // Glyph 0, the used glyphs and all their components, found through FreeType.
  static std::set<unsigned> expectedPlan(const std::string& font, const std::vector<std::uint16_t>& used) {
    FreeTypeFace ft(font);
    // Glyph 0 is always in the plan, whatever the text.
    std::set<unsigned> plan{0};
    std::vector<unsigned> todo(used.begin(), used.end());
    while (!todo.empty()) {
      const unsigned g = todo.back();
      todo.pop_back();
      // A glyph already in the plan is skipped, so composite cycles end. Glyph 0 is seeded before
      // the loop, so its insert always fails; the g != 0 exemption still follows its components
      // when it appears among the used glyphs.
      if (!plan.insert(g).second && g != 0) continue;
      for (unsigned c : ft.components(g)) todo.push_back(c);
    }
    return plan;
  }

  std::string regular, bold, longLoca;
};

TEST_F(TrueTypeTest, ReadsTheTableDirectoryAndFullName) {
  std::vector<std::string> warnings;
  // The second callback argument is the message text; the caption is ignored here.
  TrueTypeCollection file(regular, [&](const std::string&, const std::string& text) { warnings.push_back(text); });
  EXPECT_FALSE(file.IsCollection());
  ASSERT_EQ(file.Fonts().size(), 1u);
  const TrueTypeFont& font = file.Fonts()[0];
  EXPECT_EQ(font.FullName, "Fixture Sans");
  EXPECT_EQ(font.Version, 0x00010000u);
  // The stream text is only evaluated when the check fails, so front() is read only when there is
  // a warning.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  const auto raw = testing::rawDirectory(regular);
  ASSERT_EQ(font.Tables.size(), raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    EXPECT_EQ(TrueTypeTagText(font.Tables[i].Tag), raw[i].tag);
    EXPECT_EQ(font.Tables[i].Offset, raw[i].offset);
    EXPECT_EQ(font.Tables[i].Length, raw[i].length);
  }
  // Each parsed table must match the raw directory entry at the same position by tag, offset and
  // length.
  EXPECT_NE(font.FindTable(TrueTypeTag("glyf")), nullptr);
  EXPECT_EQ(font.FindTable(TrueTypeTag("EBLC")), nullptr);
}

TEST_F(TrueTypeTest, BitmapAndSignatureTablesAreLeftOut) {
  auto tables = testing::tablesOf(regular);
  // Each added table holds eight filler bytes; writeFonts gives them correct checksums, so they
  // are dropped by tag alone and not as damage.
  for (const char* tag : {"DSIG", "hdmx", "VDMX", "EBLC", "EBDT"}) tables.emplace_back(tag, std::string(8, 'x'));
  const std::string font = testing::writeFonts({tables});
  TrueTypeCollection file(font);
  for (const char* tag : {"DSIG", "hdmx", "VDMX", "EBLC", "EBDT"}) {
    // The tag is built from four characters and a terminating zero.
    EXPECT_EQ(file.Fonts()[0].FindTable(TrueTypeTag({tag[0], tag[1], tag[2], tag[3], 0})), nullptr) << tag;
  }
  // The reader has already left these tables out, so the subset written from it must not contain
  // them either.
  const std::string subset = WriteSubsetFont(file, file.Fonts()[0], glyphsOf(regular, U"A"));
  const std::set<std::string> dropped{"DSIG", "hdmx", "VDMX", "EBLC", "EBDT"};
  for (const auto& t : testing::rawDirectory(subset)) EXPECT_EQ(dropped.count(t.tag), 0u) << t.tag;
}

TEST_F(TrueTypeTest, PlanKeepsGlyphZeroUsedGlyphsAndComponents) {
  const auto used = glyphsOf(regular, kUsedText);
  TrueTypeCollection file(regular);
  const auto plan = PlanSubsetGlyphs(file, file.Fonts()[0], used);
  const auto expected = expectedPlan(regular, used);
  EXPECT_EQ(std::set<unsigned>(plan.begin(), plan.end()), expected);
  EXPECT_TRUE(std::is_sorted(plan.begin(), plan.end()));
  // More than the distinct used glyphs plus glyph 0 means that components were added, so the plan
  // walk really had composites to follow.
  EXPECT_GT(expected.size(), std::set<unsigned>(used.begin(), used.end()).size() + 1)
      << "the text should hold composite glyphs";
  // Indices the font does not have are dropped, not turned into reads past its end.
  const std::vector<std::uint16_t> outside{65535, 60000};
  // Both indices lie past the font's glyph count, so only glyph 0 is left.
  EXPECT_EQ(PlanSubsetGlyphs(file, file.Fonts()[0], outside), std::vector<std::uint16_t>{0});
}

TEST_F(TrueTypeTest, SubsetKeepsUsedOutlinesAndEmptiesTheRest) {
  const struct {
    const char* name;
    const std::string* font;
  } cases[] = {{"short loca", &regular}, {"long loca", &longLoca}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& original = *c.font;
    const auto used = glyphsOf(original, kUsedText);
    std::vector<std::string> warnings;
    const std::string subset = SubsetTrueTypeFont(original, "Fixture Sans", false, false, used,
                                                  [&](auto&, auto& text) { warnings.push_back(text); });
    EXPECT_TRUE(warnings.empty());
    // Unused glyphs become empty, so glyf shrinks to less than half of its size in the original.
    EXPECT_LT(testing::tableOf(subset, "glyf").size(), testing::tableOf(original, "glyf").size() / 2);
    EXPECT_EQ(testing::be16(testing::tableOf(subset, "head"), 50), testing::be16(testing::tableOf(original, "head"), 50))
        << "the loca form is kept";

    FreeTypeFace before(original), after(subset);
    ASSERT_TRUE(after.ok());
    // Glyphs are emptied, not removed, so their count and every index stay as they were.
    EXPECT_EQ(after.face()->num_glyphs, before.face()->num_glyphs);  // indices are kept
    const auto kept = expectedPlan(original, used);
    // Every kept glyph, including components reached only through composites, must draw exactly as
    // before.
    for (unsigned g : kept) EXPECT_EQ(after.outline(g), before.outline(g)) << "glyph " << g;
    for (char32_t ch : U"ZQжW") {
      const unsigned g = before.glyphOf(ch);
      // A character whose glyph is in the plan, for instance as a component, is not expected to be
      // empty.
      if (kept.count(g)) continue;
      // This makes sure the glyph had an outline in the original, so the emptiness checked next
      // comes from the subset.
      EXPECT_FALSE(before.outline(g).ends_with(" points"));
      EXPECT_TRUE(after.outline(g).ends_with(" points")) << "glyph " << g << " should be empty";
    }
    // The cmap is kept, so characters still reach the same glyphs.
    for (char32_t ch : kUsedText) EXPECT_EQ(after.glyphOf(ch), before.glyphOf(ch));
  }
}

TEST_F(TrueTypeTest, SubsetFileStructureAndChecksums) {
  // The requested name does not match the font. The file holds a single font, and the subset is
  // still cut from it.
  const std::string subset = SubsetTrueTypeFont(regular, "Arial", false, false, glyphsOf(regular, kUsedText));
  // Whole-file sum with the adjustment in place is the magic number.
  EXPECT_EQ(testing::sum32(subset), 0xB1B0AFBAu);
  const auto dir = testing::rawDirectory(subset);
  const auto orig = testing::tablesOf(regular);
  ASSERT_EQ(dir.size(), orig.size());
  unsigned log2 = 0;
  while ((2u << log2) <= dir.size()) ++log2;
  EXPECT_EQ(testing::be16(subset, 6), 16u << log2);  // searchRange
  EXPECT_EQ(testing::be16(subset, 8), log2);         // entrySelector
  EXPECT_EQ(testing::be16(subset, 10), dir.size() * 16 - (16u << log2));
  // Tags must be in strictly ascending order, so the directory can be binary searched and holds no
  // duplicate.
  for (std::size_t i = 0; i + 1 < dir.size(); ++i) EXPECT_LT(dir[i].tag, dir[i + 1].tag);
  for (const auto& t : dir) {
    // Every table starts on a four-byte boundary.
    EXPECT_EQ(t.offset % 4, 0u) << t.tag;
    std::string data = subset.substr(t.offset, t.length);
    // Per the TrueType standard, the head checksum is taken with checkSumAdjustment at byte 8 set
    // to zero.
    if (t.tag == "head") testing::set32(data, 8, 0);
    EXPECT_EQ(testing::sum32(data), t.checkSum) << t.tag;
  }
  // Tables follow in the original file order, unchanged except glyf, loca and head.
  auto tables = testing::tablesOf(subset);
  // Here tables come in the order they were laid out, not directory order, so this checks that the
  // data kept the original order.
  for (std::size_t i = 0; i < orig.size(); ++i) {
    EXPECT_EQ(tables[i].first, orig[i].first);
    if (orig[i].first != "glyf" && orig[i].first != "loca" && orig[i].first != "head") {
      EXPECT_EQ(tables[i].second, orig[i].second) << orig[i].first;
    }
  }
  // Our own reader finds nothing wrong with it either.
  std::vector<std::string> warnings;
  TrueTypeCollection again(subset, [&](auto&, auto& text) { warnings.push_back(text); });
  EXPECT_TRUE(warnings.empty());
}

TEST_F(TrueTypeTest, CollectionChoosesTheFontByFullName) {
  // The collection header is written in both versions the reader accepts.
  for (std::uint32_t version : {0x00010000u, 0x00020000u}) {
    SCOPED_TRACE(version);
    const std::string ttc = testing::writeFonts({testing::tablesOf(regular), testing::tablesOf(bold)}, version);
    TrueTypeCollection file(ttc);
    EXPECT_TRUE(file.IsCollection());
    ASSERT_EQ(file.Fonts().size(), 2u);
    EXPECT_EQ(file.Fonts()[0].FullName, "Fixture Sans");
    EXPECT_EQ(file.Fonts()[1].FullName, "Fixture Sans Bold");
    EXPECT_EQ(&file.FindFont("Fixture Sans", false, false), &file.Fonts()[0]);
    // The second argument asks for the bold font.
    EXPECT_EQ(&file.FindFont("Fixture Sans", true, false), &file.Fonts()[1]);
    EXPECT_EQ(&file.FindFont("Arial", false, false), &file.Fonts()[1]) << "no match: the last font";

    // Cutting a font out of the collection gives the same file as cutting its own file.
    const auto used = glyphsOf(bold, kUsedText);
    // The single-font file is cut under a name that does not match. With one font, the fallback to
    // the last font still selects it.
    EXPECT_EQ(SubsetTrueTypeFont(ttc, "Fixture Sans", true, false, used),
              SubsetTrueTypeFont(testing::writeFonts({testing::tablesOf(bold)}), "x", false, false, used));
    FreeTypeFace ft(SubsetTrueTypeFont(ttc, "Fixture Sans", false, false, used));
    ASSERT_TRUE(ft.ok());
    // Asking for the family without bold selects the regular font.
    EXPECT_STREQ(ft.face()->style_name, "Regular");
  }
}

TEST_F(TrueTypeTest, JapaneseFamilyNamesMatchTheirEnglishFullNames) {
  const struct {
    const char* family;
    const char16_t* fullName;
  } cases[] = {
      {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", u"MS Gothic"},
      {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", u"MS PGothic"},
      {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", u"MS Mincho"},
      {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", u"MS PMincho"},
      {"\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA", u"Meiryo"},
      {"Plain Name", u"Plain Name Bold Italic"},
  };
  for (const auto& c : cases) {
    auto named = testing::tablesOf(regular);
    *testing::findTable(named, "name") = testing::nameTable(c.fullName);
    const std::string ttc = testing::writeFonts({named, testing::tablesOf(bold)}, 0x00010000);
    TrueTypeCollection file(ttc);
    // Only the final case sets both style flags, so its full name, with the style words, must
    // still match the plain family.
    const bool styled = std::u16string(c.fullName).ends_with(u"Italic");
    // The first font must win over the bold one next to it.
    EXPECT_EQ(&file.FindFont(c.family, styled, styled), &file.Fonts()[0]) << c.family;
  }
}

TEST_F(TrueTypeTest, ChecksumMismatchIsReportedAndWorkGoesOn) {
  std::string damaged = regular;
  const auto dir = testing::rawDirectory(damaged);
  const auto post = std::find_if(dir.begin(), dir.end(), [](auto& t) { return t.tag == "post"; });
  ASSERT_NE(post, dir.end());
  // Flipping one bit of the last byte of post breaks its stored checksum and nothing else.
  damaged[post->offset + post->length - 1] ^= 0x01;
  // The sum is taken over the damaged bytes, so it is the value the reader computes. The message
  // gives that value first and the stored checksum second.
  std::string sum = damaged.substr(post->offset, post->length);
  std::vector<std::pair<std::string, std::string>> warnings;
  const std::string subset = SubsetTrueTypeFont(damaged, "Fixture Sans", false, false, glyphsOf(regular, U"AB"),
                                                [&](auto& caption, auto& text) { warnings.emplace_back(caption, text); });
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].first, "Font table checksum error");
  EXPECT_EQ(warnings[0].second, "Table ID \"post\" checksum error." + std::to_string(testing::sum32(sum)) + " " +
                                    std::to_string(post->checkSum));
  // The whole-file sum is right again, so the output does not carry the input's damage forward.
  EXPECT_EQ(testing::sum32(subset), 0xB1B0AFBAu);
  FreeTypeFace ft(subset);
  EXPECT_TRUE(ft.ok());
}

TEST_F(TrueTypeTest, MalformedFontsRaiseClearErrors) {
  std::string hugeCollection = "ttcf";
  testing::put32(hugeCollection, 0x00010000);
  // The font count points far past the 12 bytes that exist.
  testing::put32(hugeCollection, 0xFFFFFFF0u);
  std::string emptyCollection = "ttcf";
  testing::put32(emptyCollection, 0x00020000);
  testing::put32(emptyCollection, 0);
  // The first 2048 bytes keep the whole directory, but the tables it lists start beyond them.
  std::string badTableOffset = regular.substr(0, 2048);

  const struct {
    const char* name;
    std::string data;
    const char* message;
  } cases[] = {
      {"empty", "", "TrueType font format error"},
      {"unknown container", "wOFF" + std::string(100, '\0'), "TrueType font format error"},
      {"collection version", "ttcf" + std::string("\x00\x03\x00\x00", 4) + std::string(8, '\0'),
       "Unknown font collection version"},
      {"collection count past the end", hugeCollection, "TrueType font data truncated"},
      {"collection without fonts", emptyCollection, "The font collection holds no fonts"},
      {"directory cut short", regular.substr(0, 40), "TrueType font data truncated"},
      {"tables past the end", badTableOffset, "lies outside the font data"},
      {"no glyph table",
       modified(regular,
                [](auto& t) {
                  // Renaming the table leaves the font with no glyf.
                  for (auto& [tag, data] : t)
                    if (tag == "glyf") tag = "glyx";
                }),
       "Glyph table not found"},
      {"index-to-loc format 2", modified(regular, [](auto& t) { testing::set16(*testing::findTable(t, "head"), 50, 2); }),
       "Unknown IndexToLoc value"},
      {"short head", modified(regular, [](auto& t) { testing::findTable(t, "head")->resize(20); }),
       "TrueType font header is truncated"},
      {"short loca", modified(regular, [](auto& t) { testing::findTable(t, "loca")->resize(100); }),
       "TrueType table \"loca\" is truncated"},
      {"loca going backwards", modified(regular, [](auto& t) { testing::set16(*testing::findTable(t, "loca"), 20, 0); }),
       "TrueType table \"loca\" is damaged"},
      {"short long loca", modified(longLoca, [](auto& t) { testing::findTable(t, "loca")->resize(200); }),
       "TrueType table \"loca\" is truncated"},
      {"long loca going backwards",
       modified(longLoca, [](auto& t) { testing::set32(*testing::findTable(t, "loca"), 40, 0); }),
       "TrueType table \"loca\" is damaged"},
      {"long loca past the glyph table", modified(longLoca, [](auto& t) { testing::findTable(t, "glyf")->resize(1000); }),
       "lies outside the glyph table"},
      {"glyph past the glyph table", modified(regular, [](auto& t) { testing::findTable(t, "glyf")->resize(1000); }),
       "lies outside the glyph table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      // The used glyphs come from the intact font, since c.data may be unreadable to FreeType.
      SubsetTrueTypeFont(c.data, "Fixture Sans", false, false, glyphsOf(regular, kUsedText));
      ADD_FAILURE() << "no error raised";
    } catch (const ETrueTypeError& e) {
      // Only part of the text is checked, so messages may name the table or glyph involved.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST_F(TrueTypeTest, CompositeCyclesAndTruncatedCompositesEnd) {
  // Glyph "A" is rewritten as a composite of itself and of glyph "B", which
  // refers back to "A": the plan must end and hold both.
  FreeTypeFace ft(regular);
  // Glyph indices come from the original font, which stay valid in the rebuilt one because every
  // other glyph keeps its index.
  const unsigned a = ft.glyphOf('A'), b = ft.glyphOf('B');
  auto composite = [](unsigned first, unsigned second, bool truncated) {
    std::string g;
    // Ten bytes of header follow: the contour count of -1, then a bounding box of zeros.
    testing::put16(g, 0xFFFF);  // numberOfContours < 0: composite
    g.append(8, '\0');
    // The first component has one byte for each argument, two in all.
    testing::put16(g, 0x0020);  // MORE_COMPONENTS, byte arguments
    testing::put16(g, static_cast<std::uint16_t>(first));
    g.append(2, '\0');
    // The second component has no MORE_COMPONENTS flag, so it ends the glyph. It needs four
    // argument bytes and a two-byte scale, six in all; the truncated form gives only two.
    testing::put16(g, 0x0001 | 0x0008);  // word arguments and a scale
    testing::put16(g, static_cast<std::uint16_t>(second));
    g.append(truncated ? 2 : 6, '\0');
    return g;
  };
  // Rebuild glyf and (long) loca with the two glyphs replaced.
  auto rebuild = [&](bool truncated) {
    return modified(regular, [&](testing::Tables& t) {
      std::string& head = *testing::findTable(t, "head");
      std::string& loca = *testing::findTable(t, "loca");
      std::string& glyf = *testing::findTable(t, "glyf");
      // The original uses short loca, so its entry count is size / 2, and there is one glyph
      // fewer.
      const unsigned n = static_cast<unsigned>(loca.size() / 2 - 1);
      std::string newGlyf, newLoca;
      for (unsigned g = 0; g < n; ++g) {
        testing::put32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));
        // A is built from A and B, and B from A twice, which makes a cycle through both.
        if (g == a) newGlyf += composite(a, b, false);
        else if (g == b) newGlyf += composite(a, a, truncated);
        else newGlyf += glyf.substr(testing::be16(loca, 2 * g) * 2u, (testing::be16(loca, 2 * g + 2) - testing::be16(loca, 2 * g)) * 2u);
      }
      testing::put32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));
      glyf = newGlyf;
      loca = newLoca;
      // The new offsets are 32-bit, so head is switched to the long form.
      testing::set16(head, 50, 1);
    });
  };
  const std::string cyclic = rebuild(false);
  TrueTypeCollection file(cyclic);
  const std::vector<std::uint16_t> used{static_cast<std::uint16_t>(b)};
  // The plan is sorted, so this expected order holds only if A's glyph index is below B's in the
  // fixture.
  EXPECT_EQ(PlanSubsetGlyphs(file, file.Fonts()[0], used), (std::vector<std::uint16_t>{0, static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b)}));

  const std::string truncated = rebuild(true);
  TrueTypeCollection broken(truncated);
  try {
    // Only B is truncated, and the walk reaches it directly from the used list.
    PlanSubsetGlyphs(broken, broken.Fonts()[0], used);
    ADD_FAILURE() << "no error raised";
  } catch (const ETrueTypeError& e) {
    EXPECT_EQ(std::string(e.what()), "TrueType composite glyph " + std::to_string(b) + " is truncated");
  }
}

// Every prefix of a font is either a font or an error, never a crash.
TEST_F(TrueTypeTest, TruncatedFilesNeverCrash) {
  const auto used = glyphsOf(regular, kUsedText);
  // Lengths go up by 7 below 1024 bytes, covering the header and the directory densely: 0, 7, ...,
  // 1022, 1029. After that, steps of 4099 sample the tables: 5128, 9227 and so on.
  for (std::size_t len = 0; len < regular.size(); len += len < 1024 ? 7 : 4099) {
    try {
      // Any error other than ETrueTypeError, or a crash, ends the test as a failure.
      SubsetTrueTypeFont(std::string_view(regular).substr(0, len), "Fixture Sans", false, false, used);
    } catch (const ETrueTypeError&) {
    }
  }
}

}  // namespace
}  // namespace fr
