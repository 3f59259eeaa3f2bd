// Memo lines as PDF text: the operators of a line, fallback fonts for
// characters the memo's font lacks, and text that readers copy out exactly
// as it was typed, checked with poppler's pdftotext and pdffonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "pdf/pdf_font.h"
#include "pdf/text_show.h"
#include "platform/font_service.h"
#include "tests/pdf/external_tool.h"
#include "tests/pdf_fonts/text_document.h"

namespace fr {
namespace {

using testing::runTool;
using testing::shellQuote;
using testing::textDocument;
using testing::TTextLineSpec;

TFont fontOf(const std::string& name, int size = 12, std::uint8_t style = 0) {
  TFont f;
  f.Name = name;
  f.Size = size;
  f.Style = style;
  return f;
}

// The face fontconfig gives for a family when it is that family itself.
const TFontFace* installed(const std::string& family) {
  try {
    const TFontFace* face = ResolveFont(family, 0).Face;
    return face->FamilyName() == family ? face : nullptr;
  } catch (const EFontError&) {
    return nullptr;
  }
}

// Whether every visible character is in the face or in some installed font.
bool coveredByInstalledFonts(const TFontFace& face, std::u32string_view text) {
  for (char32_t c : text)
    if (c > U' ' && !face.HasGlyph(c) && !FallbackFace(face, 0, c)) return false;
  return true;
}

class PopplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"pdftotext", "pdffonts", "qpdf"})
      if (!testing::toolAvailable(tool)) GTEST_SKIP() << tool << " is not installed";
    arial_ = installed("Liberation Sans") ? "Arial" : "";
    if (arial_.empty()) GTEST_SKIP() << "no Liberation Sans for Arial";
  }

  struct Read {
    std::string text, fonts, check;
  };
  static Read read(const std::string& pdf, const std::string& name) {
    const auto path = testing::writeTempFile(name, pdf);
    Read r;
    const auto text = runTool("pdftotext -enc UTF-8 " + shellQuote(path.string()) + " -");
    r.text = text.output;
    r.fonts = runTool("pdffonts " + shellQuote(path.string())).output;
    r.check = runTool("qpdf --check " + shellQuote(path.string())).output;
    return r;
  }
  // The rows of pdffonts after its two header lines.
  static std::vector<std::string> fontRows(const std::string& listing) {
    std::vector<std::string> rows;
    std::size_t at = 0;
    int line = 0;
    while (at < listing.size()) {
      std::size_t end = listing.find('\n', at);
      if (end == std::string::npos) end = listing.size();
      if (line++ >= 2 && end > at) rows.push_back(listing.substr(at, end - at));
      at = end + 1;
    }
    return rows;
  }
  static void expectAllEmbedded(const std::string& listing) {
    const auto rows = fontRows(listing);
    EXPECT_FALSE(rows.empty()) << listing;
    for (const std::string& row : rows) {
      // name type encoding emb sub uni object-id: emb is "yes" for an embedded font.
      EXPECT_TRUE(std::regex_search(row, std::regex("Identity-H +yes "))) << row;
    }
  }

  std::string arial_;
};

TEST_F(PopplerTest, PlainLineIsOneArrayAtTheFontsOwnWidths) {
  TfrxPDFFontList fonts;
  const TFont font = fontOf(arial_, 10);
  TfrxPDFFont& f = fonts[static_cast<std::size_t>(fonts.FindFont(font))];
  const std::string text = "Опросный лист";
  const TfrxPDFTextLine line = ShowTextLine(f, font, text, false);
  std::string hex;
  double width = 0;
  for (char32_t c : Utf8ToU32(text)) {
    const std::uint32_t g = f.Face().GlyphIndex(c);
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", g);
    hex += buf;
    width += f.GlyphWidth(g);
  }
  EXPECT_EQ(line.Operators, "[<" + hex + ">] TJ\r\n");
  EXPECT_NEAR(line.Width, width * 10 / 1000, 1e-9);
  EXPECT_FALSE(f.HasAliases());
}

TEST_F(PopplerTest, CharacterSpacingIsCountedPerCharacter) {
  TfrxPDFFontList fonts;
  const TFont font = fontOf(arial_, 10);
  TfrxPDFFont& f = fonts[static_cast<std::size_t>(fonts.FindFont(font))];
  const TfrxPDFTextLine plain = ShowTextLine(f, font, "ВВУ-35", false, 0);
  const TfrxPDFTextLine spaced = ShowTextLine(f, font, "ВВУ-35", false, 1.5);
  EXPECT_EQ(spaced.Operators, plain.Operators) << "the reader adds Tc itself";
  EXPECT_NEAR(spaced.Width - plain.Width, 6 * 1.5, 1e-9);
}

// Placing a line needs its width before it is shown; measuring notes nothing.
TEST_F(PopplerTest, MeasuredWidthIsTheShownWidth) {
  for (const char* text : {"Опросный лист", "ab 北京 cd", "नमस्ते", "a\u200Bb\u00AD c", ""}) {
    SCOPED_TRACE(text);
    TfrxPDFFontList fonts;
    const TFont font = fontOf(arial_, 9);
    TfrxPDFFont& f = fonts[static_cast<std::size_t>(fonts.FindFont(font))];
    const double measured = TextLineWidth(f, font, text, false, 0.75);
    EXPECT_TRUE(f.Glyphs().empty());
    EXPECT_EQ(fonts.size(), 1u);
    EXPECT_NEAR(ShowTextLine(f, font, text, false, 0.75).Width, measured, 1e-9);
  }
}

// The same glyph standing for different texts gets a code per text; the
// map from codes to glyphs sends them all to it.
TEST_F(PopplerTest, BoxesOfDifferentCharactersGetTheirOwnCodes) {
  TfrxPDFFontList fonts;
  const TFont font = fontOf(arial_);
  TfrxPDFFont& f = fonts[static_cast<std::size_t>(fonts.FindFont(font))];
  const std::u32string missing = U"\U0010FFFD\U0010FFFC\U0010FFFD";  // no font has these
  ShowTextLine(f, font, U32ToUtf8(missing), false);
  ASSERT_EQ(f.Glyphs().size(), 2u);
  EXPECT_EQ(f.CodeGlyphs()[0], 0);
  EXPECT_EQ(f.CodeGlyphs()[1], 0);
  EXPECT_NE(f.Glyphs()[0], f.Glyphs()[1]);
  EXPECT_EQ(f.Chars()[0], missing.substr(0, 1));
  EXPECT_EQ(f.Chars()[1], missing.substr(1, 1));
  EXPECT_TRUE(f.HasAliases());
  const std::string map = f.CIDToGIDMap();
  ASSERT_EQ(map.size(), (std::size_t(std::max(f.Glyphs()[0], f.Glyphs()[1])) + 1) * 2);
  for (std::uint16_t code : f.Glyphs()) EXPECT_EQ(map.substr(code * 2u, 2), std::string(2, '\0'));
  EXPECT_NE(f.ToUnicodeText().find("<DBFFDFFC>"), std::string::npos);
  EXPECT_NE(f.ToUnicodeText().find("<DBFFDFFD>"), std::string::npos);
}

TEST_F(PopplerTest, OperatorsOfALine) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> expected;  // in this order
  } cases[] = {
      // A fallback font is switched to and back; the memo's font is in force after the line.
      {"fallback", "ab 北京 cd", {"[<", "] TJ\r\n/F1 12 Tf\r\n[<", "] TJ\r\n/F0 12 Tf\r\n[<", ">] TJ\r\n"}},
      // A cluster of several glyphs copies out through a span of its own text.
      {"cluster", "कि", {"/Span <</ActualText <FEFF0915093F>>> BDC\r\n", "] TJ\r\nEMC\r\n/F0 12 Tf\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TfrxPDFFontList fonts;
    const TFont font = fontOf(arial_);
    TfrxPDFFont& f = fonts[static_cast<std::size_t>(fonts.FindFont(font))];
    if (!coveredByInstalledFonts(f.Face(), Utf8ToU32(c.text))) continue;
    const std::string ops = ShowTextLine(f, font, c.text, false).Operators;
    std::size_t at = 0;
    for (const std::string& part : c.expected) {
      const std::size_t found = ops.find(part, at);
      ASSERT_NE(found, std::string::npos) << part << " in " << ops;
      at = found + part.size();
    }
    EXPECT_EQ(at, ops.size()) << ops;
  }
}

// A zero-width character's glyph (the blank the shaper gives it) is drawn,
// then the pen goes back by the glyph's width.
TEST_F(PopplerTest, ZeroWidthCharacterIsPositionedNotRewidthed) {
  TfrxPDFFontList fonts;
  const TFont font = fontOf(arial_);
  TfrxPDFFont& f = fonts[static_cast<std::size_t>(fonts.FindFont(font))];
  const std::string ops = ShowTextLine(f, font, "a b\u200Bc", false).Operators;
  const std::uint32_t space = f.Face().GlyphIndex(U' ');
  auto hex = [](unsigned v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", v);
    return std::string(buf);
  };
  ASSERT_EQ(f.Glyphs().size(), 5u);
  EXPECT_EQ(f.CodeGlyphs()[3], space);
  EXPECT_NE(f.Glyphs()[3], space);
  EXPECT_EQ(f.Chars()[3], U"\u200B");
  EXPECT_EQ(ops, "[<" + hex(f.Glyphs()[0]) + hex(space) + hex(f.Glyphs()[2]) + hex(f.Glyphs()[3]) + "> " +
                     std::to_string(f.GlyphWidth(space)) + " <" + hex(f.Glyphs()[4]) + ">] TJ\r\n");
}

// A zero-width character once made every space of the font zero-width and
// copy out as that character.
TEST_F(PopplerTest, InvisibleCharactersLeaveSpacesAlone) {
  const struct {
    char32_t ch;
    const char* name;
  } cases[] = {
      {0x00AD, "soft hyphen"},    {0x200B, "zero-width space"}, {0x200C, "zero-width non-joiner"},
      {0x200D, "zero-width joiner"}, {0x200E, "left-to-right mark"}, {0x200F, "right-to-left mark"},
      {0xFEFF, "byte order mark"},  {0x2060, "word joiner"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::u32string typed = U"ab cd";
    typed.insert(3, 1, c.ch);  // "ab " + ch + "cd"
    typed += U" ef";
    const std::string text = U32ToUtf8(typed);
    TfrxPDFFontList fonts;
    const TFont font = fontOf(arial_);
    TfrxPDFFont& f = fonts[static_cast<std::size_t>(fonts.FindFont(font))];
    ShowTextLine(f, font, text, false);
    const std::uint32_t space = f.Face().GlyphIndex(U' ');
    for (std::size_t i = 0; i < f.Glyphs().size(); ++i) {
      // Every code is drawn at its glyph's own advance.
      EXPECT_EQ(f.Widths()[i], f.GlyphWidth(f.CodeGlyphs()[i])) << i;
      if (f.Glyphs()[i] == space) {
        EXPECT_EQ(f.Chars()[i], U" ");
      }
    }
    const Read r = read(textDocument({{font, text}}), "invisible.pdf");
    EXPECT_NE(r.text.find("ab "), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("cd ef"), std::string::npos) << r.text;
  }
}

// Every character copies out as typed: characters the font lacks (each its
// own box), letters after letters with marks, clusters too long for a map
// entry, and scripts the memo's font does not have.
TEST_F(PopplerTest, TextCopiesOutAsTyped) {
  const struct {
    const char* name;
    std::string text;
    bool rightToLeft;
  } cases[] = {
      {"missing characters", "emoji 👍 🐍 arabic مرحبا", false},
      {"letters after marked letters", "е\u0308е и\u0306и a\u0301a", false},
      {"long cluster", "x" + U32ToUtf8(std::u32string(40, U'\u0301')) + "y", false},
      {"Chinese", "客户名称：北京电力设备有限公司", false},
      {"Arabic", "شركة الكهرباء", true},
      {"Hindi", "नमस्ते दुनिया, किताब", false},
      {"mixed", "Заказчик: 北京 ООО «Ромашка»", false},
  };
  std::string uncovered;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TFont font = fontOf(arial_);
    if (!coveredByInstalledFonts(*ResolveFont(font).Face, Utf8ToU32(c.text)) && std::string(c.name) != "missing characters") {
      uncovered += std::string(" ") + c.name;
      continue;
    }
    const Read r = read(textDocument({{font, c.text, c.rightToLeft}}), "typed.pdf");
    // pdftotext brackets right-to-left text with embedding marks of its own.
    std::u32string got = Utf8ToU32(r.text.substr(0, r.text.find('\n')));
    std::erase_if(got, [](char32_t ch) { return ch >= 0x202A && ch <= 0x202E; });
    EXPECT_EQ(U32ToUtf8(got), c.text);
    EXPECT_EQ(r.check.find("WARNING"), std::string::npos) << r.check;
    expectAllEmbedded(r.fonts);
  }
  if (!uncovered.empty()) GTEST_SKIP() << "no installed font covers:" << uncovered;
}

// A font shown with Identity-H codes is useless to a reader without its file.
TEST_F(PopplerTest, EveryFontIsEmbedded) {
  std::vector<TTextLineSpec> lines = {{fontOf(arial_), "Arial"}, {fontOf(arial_, 12, fsBold), "Arial bold"}};
  for (const char* family : {"DejaVu Sans", "Liberation Sans", "Liberation Serif"})
    if (installed(family)) lines.push_back({fontOf(family), std::string("memo in ") + family});
  const Read r = read(textDocument(lines), "fonts.pdf");
  EXPECT_EQ(fontRows(r.fonts).size(), lines.size()) << r.fonts;
  expectAllEmbedded(r.fonts);
  for (const TTextLineSpec& l : lines) EXPECT_NE(r.text.find(l.text), std::string::npos) << r.text;
}

}  // namespace
}  // namespace fr
