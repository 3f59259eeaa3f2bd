// Document fonts: naming, sharing, shaping into glyphs, the ToUnicode map and
// the font objects, checked in small PDFs by independent readers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pdf/md5.h"
#include "pdf/pdf_font.h"
#include "pdf/security.h"
#include "pdf/text_string.h"
#include "base/utf8.h"
#include "tests/pdf/external_tool.h"
#include "platform/font_service.h"
#include "tests/support/font_files.h"

namespace fr {
namespace {

// Sets only Name and Style and leaves every other TFont field at its default. FindFont is expected
// to key on these two fields only.
TFont makeFont(const std::string& name, std::uint8_t style = 0) {
  TFont f;
  f.Name = name;
  f.Style = style;
  return f;
}

// Each case gives a family, the two style flags and the exact name that PDFFontName must produce.
TEST(PDFFontName, DelimitersStyleAndHighBytes) {
  const struct {
    const char* family;
    bool bold, italic;
    const char* name;
  } cases[] = {
      {"Arial", false, false, "Arial"},
      {"Arial", true, false, "Arial,Bold"},
      {"Arial", false, true, "Arial,Italic"},
      {"Arial", true, true, "Arial,BoldItalic"},
      {"Times New Roman", false, false, "Times#20New#20Roman"},
      {"a(b)c%d<e>f[g]h{i}j/k", false, false, "a#28b#29c#25d#3Ce#3Ef#5Bg#5Dh#7Bi#7Dj#2Fk"},
      {"\xD0\xA8 1", true, false, "#D0#A8#201,Bold"},
      {"MS UI Gothic", true, true, "MS#20UI#20Gothic"},  // East Asian: no suffix
      {"-3 0\x0E\x1D", true, false, "-3#200#0E#1D"},  // control bytes escaped too
  };
  // The cases show the rules. Each delimiter, space, control byte and high byte becomes # followed
  // by two uppercase hex digits, and each byte of a multi-byte character is escaped on its own.
  // Style adds ,Bold, ,Italic or ,BoldItalic, except for the East Asian family. Example: "Times
  // New Roman" becomes "Times#20New#20Roman".
  for (const auto& c : cases) EXPECT_EQ(PDFFontName(c.family, c.bold, c.italic), c.name) << c.family;
}

// Every test built on this fixture is skipped unless the named face actually resolves. The
// expected names, glyph counts and widths all assume that face.
class PDFFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The family name of the resolved face is compared with the request, so getting a different
    // face counts as not installed.
    if (ResolveFont("Liberation Sans", 0).Face->FamilyName() != "Liberation Sans")
      GTEST_SKIP() << "Liberation Sans is not installed";
  }
};

// FindFont returns the index of an existing entry with the same name and style. Otherwise it
// appends one, so the indices follow first use: 0, 1, then 2.
TEST_F(PDFFontTest, FontsAreSharedByNameAndStyle) {
  TfrxPDFFontList list;
  EXPECT_EQ(list.FindFont(makeFont("Arial")), 0);
  EXPECT_EQ(list.FindFont(makeFont("Arial", fsBold)), 1);
  EXPECT_EQ(list.FindFont(makeFont("Arial")), 0);
  TFont bigRed = makeFont("Arial", fsBold);
  bigRed.Size = 30;
  bigRed.Color = 0xFF;
  EXPECT_EQ(list.FindFont(bigRed), 1);  // size and colour do not make another font
  EXPECT_EQ(list.FindFont(makeFont("MS UI Gothic")), 2);
  // Both styles of the East Asian family give entry 2, so only one entry exists for it.
  EXPECT_EQ(list.FindFont(makeFont("MS UI Gothic", fsBold | fsItalic)), 2);
  ASSERT_EQ(list.size(), 3u);
  // Resource names come from the list index with the prefix /F.
  EXPECT_EQ(list[0].Name(), "/F0");
  EXPECT_EQ(list[1].Name(), "/F1");
  // A substituted face gets a seven-character prefix before the family name. A face that is not
  // substituted gives the bare family.
  EXPECT_EQ(list[0].FontName(), list[0].Substituted() ? list[0].FontName().substr(0, 7) + "Arial" : "Arial");
  // ends_with allows for that prefix on a substituted face.
  EXPECT_TRUE(list[1].FontName().ends_with("Arial,Bold"));
}

// Glyphs and widths are checked against the font file itself, read without
// the product's font code: installed Liberation versions differ.
TEST_F(PDFFontTest, CyrillicLineMapsEachGlyphToItsCharacter) {
  TfrxPDFFont font(makeFont("Liberation Sans"), 0);
  EXPECT_FALSE(font.Substituted());
  // The font file is opened a second time with the test's own FreeType helper, at the same face
  // index, so that a collection file yields the same face.
  const std::string file = testing::readFile(font.Face().FileName());
  const testing::FreeTypeFace ft(file, font.Face().FaceIndex());
  ASSERT_TRUE(ft.ok());
  const std::string line = "Опросный лист";
  const std::u32string chars = Utf8ToU32(line);
  const auto glyphs = font.GetGlyphs(line, false);
  // This line has no ligatures, so shaping gives exactly one glyph per character.
  ASSERT_EQ(glyphs.size(), chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) EXPECT_EQ(glyphs[i], ft.glyphOf(chars[i])) << i;
  // "с" and "о" repeat: each glyph is listed once, with its own character.
  ASSERT_EQ(font.Glyphs().size(), std::u32string(U"Опросный лит").size());
  // The units per em are the big-endian 16-bit value at offset 18 of the head table. Widths are
  // scaled to 1000 per em. For example, an advance of 1139 units at 2048 per em gives 556.15, and
  // the 0.5 tolerance allows for rounding.
  const int upem = testing::be16(testing::tableOf(file, "head"), 18);
  for (std::size_t i = 0; i < font.Glyphs().size(); ++i) {
    // Chars()[i] holds the characters behind Glyphs()[i], and Widths()[i] holds the width of the
    // same glyph: the three lists run in parallel.
    ASSERT_EQ(font.Chars()[i].size(), 1u);
    EXPECT_EQ(font.Glyphs()[i], ft.glyphOf(font.Chars()[i][0]));
    const int units = testing::advanceUnits(file, font.Glyphs()[i]);
    EXPECT_NEAR(font.Widths()[i], units * 1000.0 / upem, 0.5);
  }
  // A glyph used again on another line is not listed again.
  font.GetGlyphs("лист", false);
  EXPECT_EQ(font.Glyphs().size(), std::u32string(U"Опросный лит").size());
  // GlyphsHex writes each glyph as four uppercase hex digits with no separators. For example, 0x24
  // becomes 0024 and 0x1A2 becomes 01A2.
  EXPECT_EQ(TfrxPDFFont::GlyphsHex({0x24, 0x1A2, 0xFFFF}), "002401A2FFFF");
}

TEST_F(PDFFontTest, RightToLeftLineIsInVisualOrderWithItsOwnCharacters) {
  TfrxPDFFont font(makeFont("DejaVu Sans"), 0);
  const std::u32string word = U"\u05E9\u05DC\u05D5\u05DD";  // Hebrew "shalom"
  // Glyph index 0 is the missing glyph, so the test is skipped when the face cannot draw the first
  // letter.
  if (font.Face().GlyphIndex(word[0]) == 0) GTEST_SKIP() << "the font has no Hebrew";
  // The second argument marks the line as right-to-left. The text is 7 characters: 4 letters, a
  // space and two digits.
  const auto glyphs = font.GetGlyphs(U32ToUtf8(word + U" 35"), true);
  ASSERT_EQ(glyphs.size(), 7u);
  // Visual order: the number first, then the word from its last letter.
  EXPECT_EQ(glyphs[0], font.Face().GlyphIndex(U'3'));
  EXPECT_EQ(glyphs[1], font.Face().GlyphIndex(U'5'));
  // glyphs[2] is the space and is not checked. Positions 3 to 6 hold the letters from last to
  // first, so position 3 + i holds word[3 - i].
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(glyphs[3 + i], font.Face().GlyphIndex(word[3 - i])) << i;
  // However the visual order is arranged, each listed glyph still maps to its own single
  // character.
  for (std::size_t i = 0; i < font.Glyphs().size(); ++i) {
    ASSERT_EQ(font.Chars()[i].size(), 1u);
    EXPECT_EQ(font.Glyphs()[i], font.Face().GlyphIndex(font.Chars()[i][0])) << i;
  }
}

TEST_F(PDFFontTest, GlyphStandingForSeveralCharactersMapsToAllOfThem) {
  TfrxPDFFont font(makeFont("Liberation Sans"), 0);
  // "e" with a combining acute: HarfBuzz uses the precomposed glyph.
  const auto glyphs = font.GetGlyphs("e\xCC\x81", false);
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0], font.Face().GlyphIndex(U'\u00E9'));
  // That one glyph keeps both characters, so text extraction can give back the original sequence.
  EXPECT_EQ(font.Chars()[0], U"e\u0301");
  // The ToUnicode entry maps the single glyph to both UTF-16 code units, 0065 and 0301.
  EXPECT_NE(font.ToUnicodeText().find("<" + TfrxPDFFont::GlyphsHex(glyphs) + "> <00650301>"), std::string::npos);
}

TEST_F(PDFFontTest, ToUnicodeMapText) {
  // Bold shows up in the CMap name as +Bold. The text is compared exactly, CRLF line ends
  // included, so any change to the layout of ToUnicodeText breaks this test.
  TfrxPDFFont font(makeFont("Liberation Sans", fsBold), 0);
  // The glyph numbers depend on the installed face, so the expected text builds them with
  // GlyphsHex. 0041 and 042F are the UTF-16 codes of the two characters.
  const auto g = font.GetGlyphs("AЯ", false);
  const std::string expected =
      "/CIDInit /ProcSet findresource begin\r\n12 dict begin\r\nbegincmap\r\n/CIDSystemInfo\r\n"
      "<< /Registry (Adobe)\r\n/Ordering (UCS)\r\n/Ordering (Identity)\r\n/Supplement 0\r\n>> def\r\n"
      "/CMapName /Liberation#20Sans+Bold def\r\n/CMapType 2 def\r\n1 begincodespacerange\r\n<0000> <FFFF>\r\n"
      "endcodespacerange\r\n2 beginbfchar\r\n<" + TfrxPDFFont::GlyphsHex({g[0]}) + "> <0041>\r\n<" +
      TfrxPDFFont::GlyphsHex({g[1]}) + "> <042F>\r\nendbfchar\r\nendcmap\r\n"
      "CMapName currentdict /CMap defineresource pop\r\nend\r\nend\r\n";
  EXPECT_EQ(font.ToUnicodeText(), expected);

  // More than 100 glyphs are split into blocks of at most 100.
  std::string many;
  // 0x410 to 0x44F is 64 characters and 0x21 to 0x7E is 94. Both ranges include the two characters
  // already mapped, so at most 158 glyphs are listed.
  for (char32_t c = 0x410; c < 0x450; ++c) AppendUtf8(many, c);
  for (char32_t c = 0x21; c < 0x7F; ++c) AppendUtf8(many, c);
  font.GetGlyphs(many, false);
  const std::string text = font.ToUnicodeText();
  const std::size_t total = font.Glyphs().size();
  ASSERT_GT(total, 100u);
  // The first block holds exactly 100 entries.
  EXPECT_NE(text.find("\r\n100 beginbfchar\r\n"), std::string::npos);
  // The second block holds the rest. With at most 158 glyphs there can be only these two blocks.
  EXPECT_NE(text.find("\r\n" + std::to_string(total - 100) + " beginbfchar\r\n"), std::string::npos);
}

// The writer's side of the object protocol, as the document writer keeps it.
class MemorySink : public TfrxPDFObjectSink {
 public:
  // Every byte written so far; the offsets below are positions in this string.
  std::string data;
  // offsets[n - 1] is where object n starts.
  std::vector<std::size_t> offsets;
  bool compressed = true;
  const TfrxPDFSecurity* security = nullptr;

  // Records the current end of the data as the object's offset and returns a 1-based object
  // number, the next one in order.
  int NewObject() override {
    offsets.push_back(data.size());
    return static_cast<int>(offsets.size());
  }
  // Moves an object reserved earlier to the current position, for objects that are numbered before
  // they are written. at() throws for a number that was never handed out.
  void SetObjectOffset(int n) override { offsets.at(n - 1) = data.size(); }
  void Write(std::string_view bytes) override { data += bytes; }
  // WriteFontObjects reads this setting and the security handler below from the sink, not from its
  // own arguments.
  bool Compressed() const override { return compressed; }
  const TfrxPDFSecurity* Security() const override { return security; }
};

// The font file is written whatever the setting: only it can draw the codes.
TEST_F(PDFFontTest, ObjectNumbersFollowTheWritingOrder) {
  // Both settings must give the same set of objects, since the font file is written either way.
  for (bool embedded : {false, true}) {
    SCOPED_TRACE(embedded);
    TfrxPDFFont font(makeFont("Liberation Sans"), 0);
    font.GetGlyphs("Тест", false);
    MemorySink sink;
    sink.NewObject();  // page tree
    sink.NewObject();  // content
    // The font is numbered 3 before any of its objects are written, as the page needs that number
    // in its resources first.
    font.ObjectNumber = sink.NewObject();
    // Marks that the font's number is already taken, so WriteFontObjects writes into object 3
    // instead of asking for a new number.
    font.Reserved = true;
    sink.NewObject();  // page
    font.WriteFontObjects(sink, embedded);
    const int first = 6;
    // Four objects were reserved, so WriteFontObjects must add five: 5 is the font file, 6 the
    // descriptor, 7 the ToUnicode map, 8 the system info and 9 the CID font.
    ASSERT_EQ(sink.offsets.size(), std::size_t(first + 3));
    // Cuts out object n from its recorded offset up to, but not including, the next "endobj".
    auto objectAt = [&](int n) { return sink.data.substr(sink.offsets[n - 1], sink.data.find("endobj", sink.offsets[n - 1]) - sink.offsets[n - 1]); };
    EXPECT_TRUE(objectAt(5).starts_with("5 0 obj\r\n<< ")) << objectAt(5);
    EXPECT_NE(objectAt(5).find("/Filter /FlateDecode /Length "), std::string::npos) << objectAt(5);
    // The font file stream carries /Length1 beside the /Length of the compressed stream.
    EXPECT_NE(objectAt(5).find(" /Length1 "), std::string::npos) << objectAt(5);
    EXPECT_NE(objectAt(first).find("/FontFile2 5 0 R\r\n"), std::string::npos);
    EXPECT_TRUE(objectAt(first).starts_with(std::to_string(first) + " 0 obj\r\n<<\r\n/Type /FontDescriptor\r\n"
                                            "/FontName /Liberation#20Sans\r\n/FontFamily /Liberation#20Sans\r\n"
                                            "/Flags 32\r\n/FontBBox ["));
    // The ToUnicode stream is compressed as well.
    EXPECT_NE(objectAt(first + 1).find("/Filter /FlateDecode"), std::string::npos);
    EXPECT_EQ(objectAt(first + 2), std::to_string(first + 2) +
                                       " 0 obj\r\n<<\r\n/Registry (Adobe) /Ordering (Identity) /Supplement 0\r\n>>\r\n");
    // /W lists each glyph with its width in brackets, in the order of Glyphs().
    std::string w = "/W [ ";
    for (std::size_t i = 0; i < font.Glyphs().size(); ++i)
      w += std::to_string(font.Glyphs()[i]) + " [" + std::to_string(font.Widths()[i]) + "] ";
    EXPECT_EQ(objectAt(first + 3), std::to_string(first + 3) + " 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /CIDFontType2\r\n"
                                       "/BaseFont /Liberation#20Sans\r\n/CIDSystemInfo " + std::to_string(first + 2) +
                                       " 0 R\r\n/FontDescriptor " + std::to_string(first) + " 0 R\r\n" + w +
                                       "\r\n]\r\n>>\r\n");
    EXPECT_EQ(objectAt(3), "3 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /Type0\r\n/BaseFont /Liberation#20Sans\r\n"
                           "/Encoding /Identity-H\r\n/DescendantFonts [" + std::to_string(first + 3) +
                           " 0 R]\r\n/ToUnicode " + std::to_string(first + 1) + " 0 R\r\n>>\r\n");
    // offsets[2] is object 3 and offsets[first + 2] is object 9, so the Type0 font must come after
    // the CID font it refers to.
    EXPECT_GT(sink.offsets[2], sink.offsets[first + 2]) << "the Type0 font is written last";
  }
}

// A one-page document showing the lines in the fonts, written through the
// font objects; fonts not embedded unless substituted or asked for.
std::string documentWith(std::vector<std::pair<TFont, std::string>> lines, bool embedded, bool compressed,
                         const TfrxPDFSecurity* security, const std::string& id) {
  // The sink's settings are the ones WriteFontObjects sees, which is how compression and
  // encryption reach the font streams.
  MemorySink sink;
  sink.compressed = compressed;
  sink.security = security;
  sink.Write("%PDF-1.5\r\n");
  // Object 1 is numbered first so that the page can refer to its parent as 1 0 R. SetObjectOffset
  // moves it to where it is finally written.
  sink.NewObject();  // 1: the page tree, written at the end
  TfrxPDFFontList fonts;
  std::string content;
  double y = 150;
  for (auto& [font, text] : lines) {
    // FindFont shares one entry per name and style, so a regular line and a bold line get two
    // fonts. Each line shows through its own font's resource name at size 14.
    TfrxPDFFont& f = fonts[fonts.FindFont(font)];
    // y starts at 150 and drops by 30 for each line: 150, then 120.
    content += "BT\r\n" + f.Name() + " 14 Tf\r\n20 " + std::to_string(int(y)) + " Td\r\n<" +
               TfrxPDFFont::GlyphsHex(f.GetGlyphs(text, false)) + "> Tj\r\nET\r\n";
    y -= 30;
  }
  const int contentNo = sink.NewObject();
  // The content is encrypted with its own object number, because the per-object key is derived
  // from that number.
  const std::string stored = security ? security->EncryptData(contentNo, content) : content;
  sink.Write(std::to_string(contentNo) + " 0 obj\r\n<< /Length " + std::to_string(stored.size()) + " >>\r\nstream\r\n" +
             stored + "\r\nendstream\r\nendobj\r\n");
  // The fonts are numbered before the page so the page can name them in its resources. The comma
  // operator sets both fields in one loop.
  for (std::size_t i = 0; i < fonts.size(); ++i) fonts[i].ObjectNumber = sink.NewObject(), fonts[i].Reserved = true;
  const int page = sink.NewObject();
  std::string res;
  for (std::size_t i = 0; i < fonts.size(); ++i) res += fonts[i].Name() + " " + std::to_string(fonts[i].ObjectNumber) + " 0 R ";
  sink.Write(std::to_string(page) + " 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 1 0 R\r\n/MediaBox [0 0 400.00 200.00 ]\r\n"
             "/Resources <<\r\n/Font << " + res + ">>\r\n/ProcSet [/PDF /Text /ImageC ]\r\n>>\r\n/Contents " +
             std::to_string(contentNo) + " 0 R\r\n>>\r\nendobj\r\n");
  // The font objects are written only after every line has gone through GetGlyphs. Each font's
  // glyph list grows with use, so its subset, widths and ToUnicode map then cover all the text.
  for (std::size_t i = 0; i < fonts.size(); ++i) fonts[i].WriteFontObjects(sink, embedded);
  sink.SetObjectOffset(1);
  sink.Write("1 0 obj\r\n<<\r\n/Type /Pages\r\n/Kids [" + std::to_string(page) + " 0 R ]\r\n/Count 1\r\n>>\r\nendobj\r\n");
  const int catalog = sink.NewObject();
  sink.Write(std::to_string(catalog) + " 0 obj\r\n<<\r\n/Type /Catalog\r\n/Pages 1 0 R\r\n>>\r\nendobj\r\n");
  const std::size_t xref = sink.data.size();
  // The xref has one more entry than there are objects, for the free object 0. Each entry is a
  // 10-digit zero-padded offset, a space, the 5-digit generation, a space, a flag and CRLF, 20
  // bytes in all.
  sink.Write("xref\r\n0 " + std::to_string(sink.offsets.size() + 1) + "\r\n0000000000 65535 f\r\n");
  for (std::size_t off : sink.offsets) {
    const std::string n = std::to_string(off);
    sink.Write(std::string(10 - n.size(), '0') + n + " 00000 n\r\n");
  }
  // The same id goes into /ID and into Prepare, since the keys are derived from it. The encryption
  // dictionary sits inside the trailer.
  sink.Write("trailer\r\n<<\r\n/Size " + std::to_string(sink.offsets.size() + 1) + "\r\n/Root " + std::to_string(catalog) +
             " 0 R\r\n/ID [<" + id + "><" + id + ">]\r\n" + (security ? security->EncryptionDictionary() : "") +
             ">>\r\nstartxref\r\n" + std::to_string(xref) + "\r\n%%EOF\r\n");
  return sink.data;
}

class PDFFontDocument : public PDFFontTest {
 protected:
  void SetUp() override {
    PDFFontTest::SetUp();
    // GTEST_SKIP in the base SetUp only returns from that function, so this check keeps the tool
    // checks from running after a skip.
    if (IsSkipped()) return;
    for (const char* tool : {"qpdf", "pdftotext", "pdffonts"})
      if (!testing::toolAvailable(tool)) GTEST_SKIP() << tool << " not installed";
  }
};

TEST_F(PDFFontDocument, ReadersGetTheTextBackAndSeeTheFonts) {
  const std::string regularLine = "Опросный лист: выключатель 35 кВ";
  const std::string boldLine = "Ёлка (№ 5) — «ВВУ-35»";
  // MD5String gives 32 hex digits, the form Prepare accepts.
  const std::string id = MD5String("font document");
  const struct {
    const char* name;
    bool embedded, compressed, protect;
    const char* family;
  } cases[] = {
      {"named_plain", false, false, false, "Liberation Sans"},
      {"named_embedded", true, true, false, "Liberation Sans"},
      {"substituted", false, true, false, "Arial"},
      {"protected", true, true, true, "Liberation Sans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TfrxPDFSecurity security;
    // Without protection, security stays unprepared and documentWith is given nullptr.
    if (c.protect) security.Prepare("user", "owner", AllPDFEncBits, id);
    const std::string pdf = documentWith({{makeFont(c.family), regularLine}, {makeFont(c.family, fsBold), boldLine}},
                                         c.embedded, c.compressed, c.protect ? &security : nullptr, id);
    const std::string file = testing::writeTempFile(std::string(c.name) + ".pdf", pdf).string();
    const std::string pw = c.protect ? " --password=user" : "";
    auto check = testing::runTool("qpdf" + pw + " --check " + testing::shellQuote(file));
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // A warning fails the case even when qpdf exits with 0.
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
    // -layout keeps each shown line on its own row, so whole lines can be searched for.
    auto text = testing::runTool(std::string("pdftotext") + (c.protect ? " -upw user" : "") + " -layout " +
                                 testing::shellQuote(file) + " -");
    EXPECT_NE(text.output.find(regularLine), std::string::npos) << text.output;
    EXPECT_NE(text.output.find(boldLine), std::string::npos) << text.output;
    auto fonts = testing::runTool(std::string("pdffonts") + (c.protect ? " -upw user" : "") + " " + testing::shellQuote(file));
    SCOPED_TRACE(fonts.output);
    std::size_t rows = 0;
    // Each pdffonts row with "CID TrueType" is one font.
    for (std::size_t pos = fonts.output.find("CID TrueType"); pos != std::string::npos;
         pos = fonts.output.find("CID TrueType", pos + 1)) {
      ++rows;
      const std::string row = fonts.output.substr(pos, fonts.output.find('\n', pos) - pos);
      const std::size_t encoding = row.find("Identity-H");
      ASSERT_NE(encoding, std::string::npos) << row;
      std::string emb, sub, uni;
      // The emb, sub and uni columns follow the 10-character "Identity-H" and are read split on
      // whitespace.
      std::istringstream(row.substr(encoding + 10)) >> emb >> sub >> uni;
      // Every font is embedded, even in the cases that do not ask for it, because the font file is
      // always written.
      EXPECT_EQ(emb, "yes") << row;  // every font, whatever the setting
      EXPECT_EQ(uni, "yes") << row;
    }
    // Exactly two fonts: one regular and one bold.
    EXPECT_EQ(rows, 2u);
    if (std::string(c.family) == "Arial") {
      // The substituted font's name carries a prefix that ends in +.
      EXPECT_NE(fonts.output.find("+Arial,Bold "), std::string::npos);
    }
  }
}

// Whichever file stands in for Arial, the embedded subset, the widths and the
// characters behind each glyph are those of that file.
TEST_F(PDFFontDocument, EmbeddedSubsetDrawsTheSameGlyphs) {
  TfrxPDFFont font(makeFont("Arial", fsBold), 0);
  // The test only makes sense when another file stands in for the requested family.
  ASSERT_TRUE(font.Substituted());
  SCOPED_TRACE(font.Face().FileName());
  const std::u32string line = U"Выключатель ВВУ-35";
  font.GetGlyphs(U32ToUtf8(line), false);
  // SubsetData is the font program that gets embedded, opened here from memory.
  testing::FreeTypeFace subset(font.SubsetData());
  ASSERT_TRUE(subset.ok());
  const std::string file = testing::readFile(font.Face().FileName());
  testing::FreeTypeFace full(file, font.Face().FaceIndex());
  ASSERT_TRUE(full.ok());
  const int upem = testing::be16(testing::tableOf(file, "head"), 18);
  // The line has 18 characters. Listing the second л and the repeated В only once leaves 15
  // glyphs.
  ASSERT_EQ(font.Glyphs().size(), std::u32string(U"ВыключатеьУ-35 ").size());
  for (std::size_t i = 0; i < font.Glyphs().size(); ++i) {
    const std::uint16_t g = font.Glyphs()[i];
    // The subset is looked up with the same glyph numbers as the full file, so it must keep the
    // original glyph numbering.
    EXPECT_EQ(subset.outline(g), full.outline(g)) << "glyph " << g;
    ASSERT_EQ(font.Chars()[i].size(), 1u);
    EXPECT_EQ(g, full.glyphOf(font.Chars()[i][0]));
    EXPECT_NEAR(font.Widths()[i], testing::advanceUnits(file, g) * 1000.0 / upem, 0.5) << "glyph " << g;
  }
}

}  // namespace
}  // namespace fr
