/*
 * Checks font resolution, measuring, metrics, file data and shaping against the actual font files
 * that fontconfig picks. Most expected values are read straight from the chosen file's tables with
 * the helpers in tests/support/font_files.h, so the tests hold for any installed version of the
 * substitute fonts. Faces come from ResolveFont or OpenFontFile and are shared, so tests compare
 * face pointers to show caching. The last test reads FontServiceStats before and after repeated
 * work to show that measuring never matches or opens a file again.
 */
#include "platform/font_service.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/temp_file.h"
#include "tests/support/font_files.h"

namespace fr {
namespace {

// Suffix match, so the expected file name holds whatever directory fontconfig installs the fonts
// in.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(FontResolve, ReportFontsFindTheirMetricCompatibleFiles) {
  struct Case { const char* name; std::uint8_t style; int charset; const char* file; bool bold, italic; };
  // Each case gives a report font name, style bits and charset, then the file fontconfig must
  // choose and the bold and italic flags that face must report.
  const Case cases[] = {
      {"Arial", 0, DEFAULT_CHARSET, "LiberationSans-Regular.ttf", false, false},
      {"Arial", fsBold, 204, "LiberationSans-Bold.ttf", true, false},
      {"Arial", fsItalic, 204, "LiberationSans-Italic.ttf", false, true},
      {"Arial", fsBold | fsItalic, 204, "LiberationSans-BoldItalic.ttf", true, true},
      // Underline and strike-out do not change the face.
      {"arial", fsUnderline | fsStrikeOut, 204, "LiberationSans-Regular.ttf", false, false},
      {"Times New Roman", 0, 204, "LiberationSerif-Regular.ttf", false, false},
      {"Courier New", 0, 204, "LiberationMono-Regular.ttf", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " style " + std::to_string(c.style));
    TResolvedFont r = ResolveFont(c.name, c.style, c.charset);
    ASSERT_NE(r.Face, nullptr);
    EXPECT_TRUE(endsWith(r.Face->FileName(), c.file)) << r.Face->FileName();
    EXPECT_EQ(r.Face->IsBold(), c.bold);
    EXPECT_EQ(r.Face->IsItalic(), c.italic);
    // A real bold or italic file exists for each style here, so the resolver must use it and never
    // fall back to slanting or emboldening the regular face.
    EXPECT_FALSE(r.SyntheticBold);
    EXPECT_FALSE(r.SyntheticItalic);
  }
}

// Resolution is cached and faces are shared per file, so identity of pointers proves it: another
// charset, an underline bit or a different family name that lands on the same file all give back
// the same object.
TEST(FontResolve, OneFacePerFileAndCachedResolution) {
  const TFontFace* a = ResolveFont("Arial", 0, 204).Face;
  EXPECT_EQ(a, ResolveFont("Arial", 0, 204).Face);
  EXPECT_EQ(a, ResolveFont("Arial", fsUnderline, 204).Face);
  EXPECT_EQ(a, ResolveFont("Liberation Sans", 0, 1).Face);  // another name, the same file
  EXPECT_EQ(a, &OpenFontFile(a->FileName(), 0));
}

// An unknown or empty family must still resolve to some face rather than null; a nonzero glyph for
// a Cyrillic letter shows the fallback face is usable for the memo text.
TEST(FontResolve, UnknownFamilyStillGivesAUsableFace) {
  TResolvedFont r = ResolveFont("No Such Font Family 123", fsBold, 204);
  ASSERT_NE(r.Face, nullptr);
  EXPECT_NE(r.Face->GlyphIndex(U'Ж'), 0u);
  TResolvedFont empty = ResolveFont("", 0, 1);
  ASSERT_NE(empty.Face, nullptr);
}

// A missing path and a file with non-font bytes must both throw EFontError, and the message must
// name the file so the failure can be traced.
TEST(FontResolve, UnreadableFontFilesGiveAClearError) {
  TTempFile junk("fr_font_test");
  {
    std::ofstream out(junk.FileName(), std::ios::binary);
    out << "this is not a font";
  }
  const std::string missing = "/nonexistent/dir/font.ttf";
  for (const std::string& file : {missing, junk.FileName()}) {
    try {
      OpenFontFile(file, 0);
      ADD_FAILURE() << "no error for " << file;
    } catch (const EFontError& e) {
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
  }
}

// Expected numbers come from the very file fontconfig chose for "Arial" (the
// Liberation Sans versions differ), read through FreeType and the raw tables.
TEST(FontMeasure, AdvancesAreDesignWidthsScaledAndRounded) {
  const TFontFace& f = *ResolveFont("Arial", 0, 204).Face;
  const std::string file = testing::readFile(f.FileName());
  testing::FreeTypeFace ft(file, f.FaceIndex());
  ASSERT_TRUE(ft.ok()) << f.FileName();
  // The face's units per em must equal the value read from the file's own head table, since every
  // scaled advance below divides by it.
  ASSERT_EQ(f.UnitsPerEm(), testing::be16(testing::tableOf(file, "head"), 18));
  // The list mixes characters the font has with a CJK ideograph and an emoji it lacks, so both
  // mapped glyphs and the missing-glyph path are checked against FreeType.
  const char32_t chars[] = {U'a', U' ', U'Ж', U'W', U'1', U'中', U'\U0001F600'};
  for (char32_t ch : chars) {
    SCOPED_TRACE(static_cast<unsigned>(ch));
    const unsigned glyph = ft.glyphOf(ch);
    EXPECT_EQ(f.GlyphIndex(ch), glyph);
    const int units = testing::advanceUnits(file, glyph);
    EXPECT_EQ(f.GlyphAdvanceUnits(glyph), units);
    // Every em from 0 to 1000 meets both rounding directions.
    for (int em = 0; em <= 1000; ++em)
      ASSERT_EQ(f.CharAdvance(ch, em), std::lround(units * double(em) / f.UnitsPerEm())) << "em " << em;
  }
  // Characters the font lacks advance by the default glyph's own width.
  EXPECT_EQ(f.GlyphIndex(U'中'), 0u);
  // Both lacking characters map to glyph 0, so their advances are equal; comparing with the space
  // shows that glyph 0 has its own width and not a blank's.
  EXPECT_EQ(f.CharAdvance(U'中', 1000), f.CharAdvance(U'\U0001F600', 1000));
  EXPECT_NE(f.CharAdvance(U'中', 1000), f.CharAdvance(U' ', 1000));
}

// Per-character advances, running sums and the extent must all be built from the same scaled
// values at one em size, here 83.
TEST(FontMeasure, RunningSumsAndExtentAgreeWithSingleAdvances) {
  const TFontFace& f = *ResolveFont("Arial", fsBold, 204).Face;
  const std::u32string text = U"Опросный лист 35 кВ";
  std::vector<int> adv(text.size()), sums(text.size());
  // Each entry is one character's advance; for example, if the first three were 50, 47 and 46, the
  // running sums would be 50, 97 and 143.
  f.CharAdvances(text, 83, adv.data());
  f.CumulativeAdvances(text, 83, sums.data());
  int running = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(adv[i], f.CharAdvance(text[i], 83));
    running += adv[i];
    EXPECT_EQ(sums[i], running);
  }
  // The extent's width is the last running sum and its height is the text height of the outline
  // metrics at the same size; empty text has width 0.
  TTextExtent e = f.TextExtent(text, 83);
  EXPECT_EQ(e.Width, running);
  EXPECT_EQ(e.Height, f.OutlineMetrics(83).TextHeight);
  EXPECT_EQ(f.TextExtent(U"", 83).Width, 0);
}

TEST(FontMetrics, GlyphSpaceValuesOfTheInstalledArialSubstitute) {
  struct Case { std::uint8_t style; int weight; double italic; };
  const Case cases[] = {{0, 400, 0}, {fsBold, 700, 0}, {fsItalic, 400, -12}, {fsBold | fsItalic, 700, -12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    const TFontFace& face = *ResolveFont("Arial", c.style, 204).Face;
    SCOPED_TRACE(face.FileName());
    const std::string file = testing::readFile(face.FileName());
    const std::string head = testing::tableOf(file, "head"), hhea = testing::tableOf(file, "hhea");
    const std::string os2 = testing::tableOf(file, "OS/2"), post = testing::tableOf(file, "post");
    ASSERT_GE(os2.size(), 96u) << "OS/2 version 2 or later, with the cap height";
    const int upem = testing::be16(head, 18);
    // Converts font units to thousandths of an em with rounding; for example, with 2048 units per
    // em, 1854 units give 1854000 / 2048 = 905.27, so 905.
    auto thousandths = [&](int units) { return static_cast<int>(std::lround(units * 1000.0 / upem)); };

    // Asking at size 1000 makes every metric come out in thousandths of an em, the scale the
    // expected values use.
    const TOutlineMetrics m = face.OutlineMetrics(1000);
    EXPECT_EQ(m.UnitsPerEm, upem);
    EXPECT_EQ(m.FontBoxLeft, thousandths(testing::s16(head, 36)));
    EXPECT_EQ(m.FontBoxBottom, thousandths(testing::s16(head, 38)));
    EXPECT_EQ(m.FontBoxRight, thousandths(testing::s16(head, 40)));
    EXPECT_EQ(m.FontBoxTop, thousandths(testing::s16(head, 42)));
    EXPECT_EQ(m.Ascent, thousandths(testing::s16(os2, 68)));
    EXPECT_EQ(m.Descent, thousandths(testing::s16(os2, 70)));
    EXPECT_EQ(m.LineGap, thousandths(testing::s16(os2, 72)));
    EXPECT_EQ(m.TextAscent, thousandths(testing::be16(os2, 74)));
    EXPECT_EQ(m.TextDescent, thousandths(testing::be16(os2, 76)));
    EXPECT_EQ(m.TextHeight, m.TextAscent + m.TextDescent);
    // Internal leading is the part of the text height above one em, so a height of 1117 gives 117.
    EXPECT_EQ(m.InternalLeading, m.TextHeight - 1000);
    EXPECT_EQ(m.CapHeight, thousandths(testing::s16(os2, 88)));
    EXPECT_EQ(m.AvgCharWidth, thousandths(testing::s16(os2, 2)));
    EXPECT_EQ(m.MaxCharWidth, thousandths(testing::be16(hhea, 10)));
    EXPECT_EQ(m.Weight, testing::be16(os2, 4));
    // The post table holds the italic angle as signed 16.16 fixed point, so dividing by 65536
    // gives degrees; for example, the value -12 × 65536 gives -12.
    EXPECT_DOUBLE_EQ(m.ItalicAngle, static_cast<std::int32_t>(testing::be32(post, 4)) / 65536.0);
    // Every metric-compatible substitute of Arial has its weights and slant.
    EXPECT_EQ(m.Weight, c.weight);
    EXPECT_DOUBLE_EQ(m.ItalicAngle, c.italic);
  }
}

// FontData must be the whole file: its size equals the file's length on disk, and its first four
// bytes must equal fixed values.
TEST(FontData, WholeFileBytesOfTheFace) {
  const TFontFace& f = *ResolveFont("Arial", 0, 204).Face;
  const auto& data = f.FontData();
  std::ifstream in(f.FileName(), std::ios::binary | std::ios::ate);
  ASSERT_TRUE(in);
  EXPECT_EQ(data.size(), static_cast<std::size_t>(in.tellg()));
  ASSERT_GE(data.size(), 4u);
  EXPECT_EQ(data[0], 0x00);
  EXPECT_EQ(data[1], 0x01);
  EXPECT_EQ(data[2], 0x00);
  EXPECT_EQ(data[3], 0x00);
  // The same reference comes back on a second call, so the bytes are read once and kept by the
  // face.
  EXPECT_EQ(&data, &f.FontData());  // read once
}

// Clusters list, in visual order, the index of the source character each glyph comes from;
// right-to-left runs appear reversed, as with the Hebrew word's indices 7 to 4 inside Latin text.
TEST(FontShape, GlyphsOfTheSameFileInVisualOrder) {
  const TFontFace& arial = *ResolveFont("Arial", 0, 204).Face;
  const TFontFace& dejavu = *ResolveFont("DejaVu Sans", 0, 1).Face;
  struct Case {
    const char* what;
    const TFontFace* face;
    std::u32string text;
    bool rtl;
    std::vector<std::uint32_t> clusters;
  };
  const Case cases[] = {
      {"cyrillic", &arial, U"Привет", false, {0, 1, 2, 3, 4, 5}},
      {"hebrew in latin", &dejavu, U"abc שלום def", false, {0, 1, 2, 3, 7, 6, 5, 4, 8, 9, 10, 11}},
      {"hebrew paragraph", &dejavu, U"שלום", true, {3, 2, 1, 0}},
      {"latin in a right-to-left paragraph", &dejavu, U"אב cd", true, {3, 4, 2, 1, 0}},
      {"missing glyphs keep their place", &arial, U"a中b", false, {0, 1, 2}},
      {"a tab keeps its place", &arial, U"a\tb", false, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TShapedText s = c.face->Shape(c.text, c.rtl, 1000);
    ASSERT_EQ(s.Glyphs.size(), s.Advances.size());
    EXPECT_EQ(s.Clusters, c.clusters);
    // The bound on both sizes keeps a wrong glyph count from reading past the expected list; for
    // these scripts each glyph is its character's nominal glyph at its nominal advance.
    for (std::size_t i = 0; i < s.Glyphs.size() && i < c.clusters.size(); ++i) {
      const char32_t ch = c.text[s.Clusters[i]];
      EXPECT_EQ(s.Glyphs[i], c.face->GlyphIndex(ch));
      EXPECT_EQ(s.Advances[i], c.face->CharAdvance(ch, 1000)) << "nominal advance of glyph " << i;
    }
  }
  EXPECT_TRUE(arial.Shape(U"", false, 1000).Glyphs.empty());
  // The font maps no glyph to a tab: it is measured and drawn as a blank, not as the missing-glyph box.
  EXPECT_NE(arial.GlyphIndex(U' '), 0u);
  EXPECT_EQ(arial.GlyphIndex(U'\t'), arial.GlyphIndex(U' '));
  EXPECT_EQ(arial.CharAdvance(U'\t', 1000), arial.CharAdvance(U' ', 1000));
}

// Arabic joins letters, so glyphs need not match characters one to one; the test only needs every
// cluster index to be in range and the first and last characters to be covered.
TEST(FontShape, ArabicJoinsWithoutLosingText) {
  const TFontFace& dejavu = *ResolveFont("DejaVu Sans", 0, 1).Face;
  const std::u32string text = U"مرحبا بالعالم";
  TShapedText s = dejavu.Shape(text, true, 1000);
  ASSERT_FALSE(s.Glyphs.empty());
  std::vector<bool> covered(text.size(), false);
  for (std::uint32_t c : s.Clusters) {
    ASSERT_LT(c, text.size());
    covered[c] = true;
  }
  // Joined forms differ from the isolated ones, so shaping did happen.
  bool contextual = false;
  for (std::size_t i = 0; i < s.Glyphs.size(); ++i)
    if (s.Glyphs[i] != dejavu.GlyphIndex(text[s.Clusters[i]])) contextual = true;
  EXPECT_TRUE(contextual);
  EXPECT_TRUE(covered.front());
  EXPECT_TRUE(covered.back());
  EXPECT_GT(s.Width(), 0);
}

}  // namespace
}  // namespace fr

namespace fr {
namespace {

TEST(FontResolve, MeasuringNeverResolvesOrOpensAgain) {
  TResolvedFont r = ResolveFont("Arial", fsBold, 204);
  // The first measurement happens before the stats are taken, so any one-time opening or matching
  // is not counted.
  r.Face->CharAdvance(U'Ж', 83);
  const TFontServiceStats before = FontServiceStats();
  for (int i = 0; i < 100; ++i) {
    TResolvedFont again = ResolveFont("Arial", fsBold, 204);
    // Sizes 83 to 85 alternate, so caching one size alone would not pass; the match and file-open
    // counts must stay unchanged.
    again.Face->TextExtent(U"Опросный лист", 83 + i % 3);
    again.Face->Shape(U"Опросный лист", false, 1000);
    again.Face->OutlineMetrics(1000);
  }
  const TFontServiceStats after = FontServiceStats();
  EXPECT_EQ(after.Matches, before.Matches);
  EXPECT_EQ(after.FilesOpened, before.FilesOpened);
}

}  // namespace
}  // namespace fr
