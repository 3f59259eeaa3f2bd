#include "platform/font_service.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

#include "platform/temp_file.h"

namespace fr {
namespace {

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(FontResolve, ReportFontsFindTheirMetricCompatibleFiles) {
  struct Case { const char* name; std::uint8_t style; int charset; const char* file; bool bold, italic; };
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
    EXPECT_FALSE(r.SyntheticBold);
    EXPECT_FALSE(r.SyntheticItalic);
  }
}

TEST(FontResolve, OneFacePerFileAndCachedResolution) {
  const TFontFace* a = ResolveFont("Arial", 0, 204).Face;
  EXPECT_EQ(a, ResolveFont("Arial", 0, 204).Face);
  EXPECT_EQ(a, ResolveFont("Arial", fsUnderline, 204).Face);
  EXPECT_EQ(a, ResolveFont("Liberation Sans", 0, 1).Face);  // another name, the same file
  EXPECT_EQ(a, &OpenFontFile(a->FileName(), 0));
}

TEST(FontResolve, UnknownFamilyStillGivesAUsableFace) {
  TResolvedFont r = ResolveFont("No Such Font Family 123", fsBold, 204);
  ASSERT_NE(r.Face, nullptr);
  EXPECT_NE(r.Face->GlyphIndex(U'Ж'), 0u);
  TResolvedFont empty = ResolveFont("", 0, 1);
  ASSERT_NE(empty.Face, nullptr);
}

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

TEST(FontMeasure, AdvancesAreDesignWidthsScaledAndRounded) {
  const TFontFace& f = *ResolveFont("Arial", 0, 204).Face;
  ASSERT_EQ(f.UnitsPerEm(), 2048);
  struct Case { char32_t ch; int em; int expected; };
  const Case cases[] = {
      {U'a', 83, 46},      // 1139 * 83 / 2048 = 46.16
      {U'a', 1000, 556},   // 1139 * 1000 / 2048 = 556.15
      {U' ', 83, 23},      // 569 * 83 / 2048 = 23.06
      {U'Ж', 1000, 923},    // 1890 * 1000 / 2048 = 922.85
      {U'中', 83, 30},     // not in the font: the default glyph's own advance, 748 units
      {U'\U0001F600', 83, 30},
      {U'a', 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.ch));
    EXPECT_EQ(f.CharAdvance(c.ch, c.em), c.expected);
    EXPECT_EQ(f.CharAdvance(c.ch, c.em),
              std::lround(f.GlyphAdvanceUnits(f.GlyphIndex(c.ch)) * double(c.em) / f.UnitsPerEm()));
  }
  EXPECT_EQ(f.GlyphIndex(U'中'), 0u);
}

TEST(FontMeasure, RunningSumsAndExtentAgreeWithSingleAdvances) {
  const TFontFace& f = *ResolveFont("Arial", fsBold, 204).Face;
  const std::u32string text = U"Опросный лист 35 кВ";
  std::vector<int> adv(text.size()), sums(text.size());
  f.CharAdvances(text, 83, adv.data());
  f.CumulativeAdvances(text, 83, sums.data());
  int running = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(adv[i], f.CharAdvance(text[i], 83));
    running += adv[i];
    EXPECT_EQ(sums[i], running);
  }
  TTextExtent e = f.TextExtent(text, 83);
  EXPECT_EQ(e.Width, running);
  EXPECT_EQ(e.Height, f.OutlineMetrics(83).TextHeight);
  EXPECT_EQ(f.TextExtent(U"", 83).Width, 0);
}

TEST(FontMetrics, GlyphSpaceValuesOfTheInstalledArialSubstitute) {
  struct Case { std::uint8_t style; int boxLeft, boxBottom, boxRight, boxTop, weight; double italic; int avg, max; };
  const Case cases[] = {
      {0, -203, -303, 1050, 910, 400, 0, 590, 1094},
      {fsBold, -184, -303, 1062, 1033, 700, 0, 613, 1115},
      {fsItalic, -272, -303, 1063, 1014, 400, -12, 591, 1094},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.style));
    TOutlineMetrics m = ResolveFont("Arial", c.style, 204).Face->OutlineMetrics(1000);
    EXPECT_EQ(m.FontBoxLeft, c.boxLeft);
    EXPECT_EQ(m.FontBoxBottom, c.boxBottom);
    EXPECT_EQ(m.FontBoxRight, c.boxRight);
    EXPECT_EQ(m.FontBoxTop, c.boxTop);
    EXPECT_EQ(m.Ascent, 728);
    EXPECT_EQ(m.Descent, c.style == fsItalic ? -208 : -210);
    EXPECT_EQ(m.TextAscent, 905);
    EXPECT_EQ(m.TextDescent, 212);
    EXPECT_EQ(m.TextHeight, 1117);
    EXPECT_EQ(m.InternalLeading, 117);
    EXPECT_EQ(m.CapHeight, 688);
    EXPECT_EQ(m.Weight, c.weight);
    EXPECT_DOUBLE_EQ(m.ItalicAngle, c.italic);
    EXPECT_EQ(m.AvgCharWidth, c.avg);
    EXPECT_EQ(m.MaxCharWidth, c.max);
  }
}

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
  EXPECT_EQ(&data, &f.FontData());  // read once
}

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
  r.Face->CharAdvance(U'Ж', 83);
  const TFontServiceStats before = FontServiceStats();
  for (int i = 0; i < 100; ++i) {
    TResolvedFont again = ResolveFont("Arial", fsBold, 204);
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
