/*
 * Turns shaped text into the codes, widths and objects of one composite PDF font per face.
 * TfrxPDFFontList owns the fonts and hands out indices, adding a fallback font for each face that
 * covers characters a memo font lacks. Each font records its codes as text is shaped through
 * GetGlyphs and CodeFor. Per code it keeps the glyph, the advance and the text. All text must be
 * shaped before the font's name, ToUnicode map, CID-to-glyph map, subset or objects are produced,
 * because every one of them reads those recorded codes. The name of a substituted font even hashes
 * the glyph set.
 */
#include "pdf/pdf_font.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "pdf/md5.h"
#include "pdf/object_writer.h"
#include "pdf/text_string.h"
#include "pdf/truetype_subset.h"
#include "base/utf8.h"

namespace fr {

namespace {

// Glyph-space metrics: an em of 1000.
constexpr int kGlyphSpaceEm = 1000;

// Four of these are byte strings of the single-byte code page, kept as the
// characters those bytes stand for.
const std::string_view kEastAsianFamilies[] = {
    "-3 \xD2\x91\xC2\xB7\xD0\x93\xD0\x87",
    "-3 0\xD2\x91\xC2\xB7\xD0\x93\xD0\x87",
    "-3 \x0E\x1D",
    "-3 0\x0E\x1D",
    "MS UI Gothic",
};

const char kHex[] = "0123456789ABCDEF";

// Appends the low 16 bits of v as four upper-case hex digits, most significant first: 500 gives
// "01F4".
void appendHex4(std::string& out, unsigned v) {
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 15];
}

// UTF-16 code units, high byte first, as hex: a ToUnicode destination.
std::string utf16Hex(const std::u32string& chars) {
  std::string out;
  for (char32_t c : chars) {
    // Characters beyond the basic plane become a surrogate pair. For U+1F600, subtracting 0x10000
    // leaves 0xF600; its top ten bits, 0x3D, give D83D and its low ten bits, 0x200, give DE00.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      appendHex4(out, 0xD800 + ((c - 0x10000) >> 10));
      appendHex4(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      // Values past U+10FFFF are written as U+FFFD, and everything up to 0xFFFF goes out as a
      // single unit.
      appendHex4(out, c > 0xFFFF ? 0xFFFD : static_cast<unsigned>(c));
    }
  }
  return out;
}

std::size_t utf16Length(const std::u32string& s) {
  std::size_t n = 0;
  // Counts units by the same rule utf16Hex writes them, so the ToUnicode length limit measures
  // what is actually emitted.
  for (char32_t c : s) n += c >= 0x10000 && c <= 0x10FFFF ? 2 : 1;
  return n;
}

// A byte-by-byte comparison through std::tolower; strings of different lengths never match.
bool sameAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// An exact, case-sensitive match against the fixed family list.
bool IsEastAsianFamily(std::string_view family) {
  return std::find(std::begin(kEastAsianFamilies), std::end(kEastAsianFamilies), family) !=
         std::end(kEastAsianFamilies);
}

std::string PDFFontName(std::string_view family, bool bold, bool italic) {
  std::string name(family);
  // Bold and italic join into one suffix, so both together give ",BoldItalic"; East Asian families
  // never get a suffix.
  if (!IsEastAsianFamily(family) && (bold || italic))
    name += std::string(",") + (bold ? "Bold" : "") + (italic ? "Italic" : "");
  // PDFName returns the name with its leading slash, which is dropped here.
  return PDFName(name).substr(1);
}

TfrxPDFFont::TfrxPDFFont(const TFont& font, int index) : FFont(font), FName("/F" + std::to_string(index)) {
  TResolvedFont resolved;
  // If the requested family cannot be resolved, the same font is retried as Arial; an EFontError
  // from that second attempt leaves the constructor.
  try {
    resolved = ResolveFont(font);
  } catch (const EFontError&) {
    TFont arial = font;
    arial.Name = "Arial";
    resolved = ResolveFont(arial);
  }
  FFace = resolved.Face;
  // The font counts as substituted when the resolved face's family differs from the requested
  // name, ignoring case. That decides whether FontName puts a subset tag in front.
  FSubstituted = !sameAscii(FFace->FamilyName(), font.Name);
  Init();
}

TfrxPDFFont::TfrxPDFFont(const TFont& font, const TFontFace& face, int index)
    : FFont(font), FName("/F" + std::to_string(index)), FFace(&face), FFallback(true) {
  // The fallback font takes the face's family and style, so its name and descriptor describe that
  // face. FSubstituted stays false, so its name carries no tag.
  FFont.Name = face.FamilyName();
  FFont.Style = static_cast<std::uint8_t>((face.IsBold() ? fsBold : 0) | (face.IsItalic() ? fsItalic : 0));
  Init();
}

void TfrxPDFFont::Init() {
  FMetrics = FFace->OutlineMetrics(kGlyphSpaceEm);
  // One slot per glyph, and at least one so glyph 0 always has a slot; -1 means the glyph has no
  // code yet.
  FFirstCode.assign(static_cast<std::size_t>(std::max(FFace->GlyphCount(), 1)), -1);
  // Further codes for a glyph start above the font's own glyph numbers, so
  // they rarely take the number of a glyph drawn later.
  FNextAlias = static_cast<std::uint32_t>(std::min(FFace->GlyphCount(), 0xFFFF));
}

int GlyphSpaceWidth(const TFontFace& face, std::uint32_t glyph) {
  // Rounded to the nearest unit: an advance of 1229 in a 2048-unit em gives 600.09, so 600.
  return static_cast<int>(std::lround(face.GlyphAdvanceUnits(glyph) * double(kGlyphSpaceEm) / face.UnitsPerEm()));
}

int TfrxPDFFont::GlyphWidth(std::uint32_t glyph) const { return GlyphSpaceWidth(*FFace, glyph); }

std::uint16_t TfrxPDFFont::AddCode(std::uint16_t code, std::uint16_t glyph, std::u32string_view text) {
  // Each code is stored at the same index in the four parallel vectors, and that index is what
  // FFirstCode keeps.
  FCodeUsed[code] = true;
  FCodes.push_back(code);
  FCodeGlyphs.push_back(glyph);
  FWidths.push_back(GlyphWidth(glyph));
  FChars.emplace_back(text);
  // A code that differs from its glyph can only be drawn through a CID-to-glyph map, which
  // WriteFontObjects then writes.
  if (code != glyph) FHasAliases = true;
  return code;
}

std::uint16_t TfrxPDFFont::CodeFor(std::uint32_t glyphIndex, std::u32string_view text) {
  const auto glyph = static_cast<std::uint16_t>(
      glyphIndex < FFirstCode.size() ? glyphIndex : 0);  // a glyph the face does not have draws as the box
  // A reference, so the stores below update the glyph's slot in place.
  std::int32_t& first = FFirstCode[glyph];
  if (first < 0) {
    // Points at the entry about to be appended, whether that entry gets the glyph's own code here
    // or an alias below.
    first = static_cast<std::int32_t>(FCodes.size());
    // The glyph's own index may already be held by an alias of another glyph; in that case even
    // this first use takes an alias.
    if (!FCodeUsed[glyph]) return AddCode(glyph, glyph, text);
  } else if (FChars[static_cast<std::size_t>(first)] == text) {
    return FCodes[static_cast<std::size_t>(first)];
  }
  const auto key = std::make_pair(glyph, std::u32string(text));
  // The same glyph with the same other text reuses the alias made for it before.
  if (auto it = FAliases.find(key); it != FAliases.end()) return it->second;
  // A free code: above the glyph numbers first, then any still unused.
  std::uint32_t code = FNextAlias;
  // Scans at most 65536 codes, skipping 0 and used codes and wrapping from 0xFFFF back to 1. With
  // 500 glyphs, glyph 3 first shown for "a" gets code 3; shown later for "b" it gets 500, and the
  // next alias search starts at 501.
  for (std::uint32_t tried = 0; tried < 0x10000 && (code == 0 || code > 0xFFFF || FCodeUsed[code]); ++tried)
    code = code >= 0xFFFF ? 1 : code + 1;
  if (code == 0 || code > 0xFFFF || FCodeUsed[code]) {
    // Every code is taken: the glyph's first code, or the box, is shown.
    if (first >= static_cast<std::int32_t>(FCodes.size())) first = -1;
    return first >= 0 ? FCodes[static_cast<std::size_t>(first)] : 0;
  }
  // This may reach 0x10000; the scan turns that into 1 on its first step.
  FNextAlias = code + 1;
  const std::uint16_t c = AddCode(static_cast<std::uint16_t>(code), glyph, text);
  FAliases.emplace(key, c);
  return c;
}

std::vector<std::uint16_t> TfrxPDFFont::GetGlyphs(std::string_view text, bool rightToLeft) {
  const std::u32string chars = Utf8ToU32(text);
  std::vector<TShapedGlyph> shaped;
  ShapeLine(*FFace, 0, chars, rightToLeft, kGlyphSpaceEm, shaped);
  std::vector<std::uint16_t> out;
  out.reserve(shaped.size());
  for (const TShapedGlyph& g : shaped) {
    // Another face's glyph cannot be shown with this font: its box stands in.
    const std::uint32_t glyph = g.Face == FFace ? g.Glyph : 0;
    // The characters of the glyph's cluster, from Cluster up to ClusterEnd.
    const std::u32string_view cluster = std::u32string_view(chars).substr(g.Cluster, g.ClusterEnd - g.Cluster);
    // Only the glyph that starts a cluster carries its text; any further glyphs of the cluster get
    // a code that stands for no text.
    out.push_back(CodeFor(glyph, g.ClusterStart ? cluster : std::u32string_view()));
  }
  return out;
}

std::string TfrxPDFFont::GlyphsHex(const std::vector<std::uint16_t>& glyphs) {
  std::string out;
  out.reserve(glyphs.size() * 4);
  // Each code takes two bytes, matching Identity-H.
  for (std::uint16_t g : glyphs) appendHex4(out, g);
  return out;
}

std::string TfrxPDFFont::FontName() const {
  const bool eastAsian = IsEastAsianFamily(FFont.Name);
  // East Asian families get no style suffix, following the same rule as PDFFontName.
  std::string name = PDFFontName(FFont.Name, !eastAsian && (FFont.Style & fsBold),
                                 !eastAsian && (FFont.Style & fsItalic));
  if (!FSubstituted) return name;
  // Six capitals from the glyph set, so different subsets get different tags.
  const auto digest = MD5Digest(GlyphsHex(FCodeGlyphs) + "|" + FFace->FullName());
  std::string tag;
  for (int i = 0; i < 6; ++i) tag += static_cast<char>('A' + digest[i] % 26);
  return tag + "+" + name;
}

std::string TfrxPDFFont::ToUnicodeText() const {
  std::string s =
      "/CIDInit /ProcSet findresource begin\r\n12 dict begin\r\nbegincmap\r\n/CIDSystemInfo\r\n"
      "<< /Registry (Adobe)\r\n/Ordering (UCS)\r\n/Ordering (Identity)\r\n/Supplement 0\r\n>> def\r\n";
  std::string cmapName = FontName();
  // A styled name such as "Arial,Bold" becomes the CMap name "Arial+Bold".
  std::replace(cmapName.begin(), cmapName.end(), ',', '+');
  s += "/CMapName /" + cmapName + " def\r\n/CMapType 2 def\r\n1 begincodespacerange\r\n<0000> <FFFF>\r\n"
       "endcodespacerange\r\n";
  // Codes that stand for no text of their own, or for more than a map entry
  // may hold, are left out. A bfchar block holds at most 100 entries.
  std::vector<std::size_t> mapped;
  mapped.reserve(FCodes.size());
  for (std::size_t i = 0; i < FCodes.size(); ++i)
    if (!FChars[i].empty() && utf16Length(FChars[i]) <= kLongestMappedText) mapped.push_back(i);
  // Entries go out in blocks of at most 100, so 250 mapped codes give blocks of 100, 100 and 50.
  for (std::size_t from = 0; from < mapped.size(); from += 100) {
    const std::size_t to = std::min(mapped.size(), from + 100);
    s += std::to_string(to - from) + " beginbfchar\r\n";
    for (std::size_t k = from; k < to; ++k) {
      s += "<";
      appendHex4(s, FCodes[mapped[k]]);
      s += "> <" + utf16Hex(FChars[mapped[k]]) + ">\r\n";
    }
    s += "endbfchar\r\n";
  }
  s += "endcmap\r\nCMapName currentdict /CMap defineresource pop\r\nend\r\nend\r\n";
  return s;
}

std::string TfrxPDFFont::CIDToGIDMap() const {
  std::uint16_t highest = 0;
  for (std::uint16_t c : FCodes) highest = std::max(highest, c);
  // Codes that are not listed keep two zero bytes, which means glyph 0.
  std::string map((static_cast<std::size_t>(highest) + 1) * 2, '\0');
  for (std::size_t i = 0; i < FCodes.size(); ++i) {
    // Each entry holds the glyph number, high byte first: code 500 drawing glyph 3 sets bytes 1000
    // and 1001 to 0 and 3.
    map[FCodes[i] * 2u] = static_cast<char>(FCodeGlyphs[i] >> 8);
    map[FCodes[i] * 2u + 1] = static_cast<char>(FCodeGlyphs[i] & 0xFF);
  }
  return map;
}

std::string TfrxPDFFont::SubsetData() const {
  const std::vector<std::uint8_t>& data = FFace->FontData();
  // A face with no font bytes gives an empty result, which WriteFontObjects treats as having no
  // font file.
  if (data.empty()) return {};
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  // The very face that shaped the text, also inside a collection.
  const TrueTypeCollection file(bytes, OnFontWarning);
  // The face's index selects the font inside a collection. An index the parsed file lacks falls
  // back to a lookup by family and style.
  const auto index = static_cast<std::size_t>(FFace->FaceIndex());
  const TrueTypeFont& font = index < file.Fonts().size()
                                 ? file.Fonts()[index]
                                 : file.FindFont(FFont.Name, FFont.Style & fsBold, FFont.Style & fsItalic);
  return WriteSubsetFont(file, font, FCodeGlyphs);
}

void TfrxPDFFont::WriteFontObjects(TfrxPDFObjectSink& out, bool embeddedFonts) const {
  // The name is computed once, so the descriptor, the CID font and the Type0 font all carry the
  // same tag.
  const std::string name = FontName();
  TfrxPDFObjectWriter o(out);

  int fontFile = 0;
  // A font file the platform cannot read is left out rather than written
  // empty: an empty font program is an error to every reader.
  if (std::string data = Embedded(embeddedFonts) ? SubsetData() : std::string(); !data.empty()) {
    fontFile = o.Begin();
    // Compressed streams carry /Length1 already; a plain one needs it for the font program.
    const std::string length1 = out.Compressed() ? std::string() : " /Length1 " + std::to_string(data.size());
    o.Stream(fontFile, std::move(data), length1);
    o.End();
  }

  const TOutlineMetrics& m = FMetrics;
  const int descriptor = o.Begin();
  // StemV is estimated from the weight. Weight 400 gives (400/65)² ≈ 37.9, rounded to 38, plus 50,
  // so 88.
  const long stemV = std::lround(std::pow(m.Weight / 65.0, 2)) + 50;
  // Flags 32 marks the font as nonsymbolic; MissingWidth reuses the average width.
  std::string d = "<<\r\n/Type /FontDescriptor\r\n/FontName /" + name + "\r\n/FontFamily /" + name +
                  "\r\n/Flags 32\r\n/FontBBox [" + std::to_string(m.FontBoxLeft) + " " +
                  std::to_string(m.FontBoxBottom) + " " + std::to_string(m.FontBoxRight) + " " +
                  std::to_string(m.FontBoxTop) + " ]\r\n/ItalicAngle " + std::to_string(std::lround(m.ItalicAngle)) +
                  "\r\n/Ascent " + std::to_string(m.Ascent) + "\r\n/Descent " + std::to_string(m.Descent) +
                  "\r\n/Leading " + std::to_string(m.InternalLeading) + "\r\n/CapHeight " +
                  std::to_string(m.CapHeight) + "\r\n/StemV " + std::to_string(stemV) + "\r\n/AvgWidth " +
                  std::to_string(m.AvgCharWidth) + "\r\n/MxWidth " + std::to_string(m.MaxCharWidth) +
                  "\r\n/MissingWidth " + std::to_string(m.AvgCharWidth) + "\r\n";
  if (fontFile) d += "/FontFile2 " + PDFRef(fontFile) + "\r\n";
  o.Line(d + ">>");
  o.End();

  const int toUnicode = o.Begin();
  o.Stream(toUnicode, ToUnicodeText());
  o.End();

  const int systemInfo = o.Begin();
  o.Line("<<\r\n/Registry (Adobe) /Ordering (Identity) /Supplement 0\r\n>>");
  o.End();

  int glyphMap = 0;
  // Without aliases every code equals its glyph, so the map is left out.
  if (FHasAliases) {
    glyphMap = o.Begin();
    o.Stream(glyphMap, CIDToGIDMap());
    o.End();
  }

  const int cidFont = o.Begin();
  std::string w = "/W [ ";
  // Each code gets its own width entry, "code [width]", in order of first use.
  for (std::size_t i = 0; i < FCodes.size(); ++i)
    w += std::to_string(FCodes[i]) + " [" + std::to_string(FWidths[i]) + "] ";
  o.Line("<<\r\n/Type /Font\r\n/Subtype /CIDFontType2\r\n/BaseFont /" + name + "\r\n/CIDSystemInfo " +
         PDFRef(systemInfo) + "\r\n/FontDescriptor " + PDFRef(descriptor) + "\r\n" +
         (glyphMap ? "/CIDToGIDMap " + PDFRef(glyphMap) + "\r\n" : std::string()) + w + "\r\n]\r\n>>");
  o.End();

  // The Type0 font goes to the number reserved earlier, so pages written before this call already
  // refer to it correctly.
  o.BeginAt(ObjectNumber);
  o.Line("<<\r\n/Type /Font\r\n/Subtype /Type0\r\n/BaseFont /" + name + "\r\n/Encoding /Identity-H\r\n" +
         "/DescendantFonts [" + PDFRef(cidFont) + "]\r\n/ToUnicode " + PDFRef(toUnicode) + "\r\n>>");
  o.End();
}

int TfrxPDFFontList::FindFont(const TFont& font) {
  const bool eastAsian = IsEastAsianFamily(font.Name);
  for (std::size_t i = 0; i < FFonts.size(); ++i) {
    const TFont& f = FFonts[i]->Font();
    // Fallback fonts are never returned here, and East Asian families match whatever the style.
    if (!FFonts[i]->IsFallback() && f.Name == font.Name && (eastAsian || f.Style == font.Style))
      return static_cast<int>(i);
  }
  // A new font's index is also its resource number, /F0 for the first. If the constructor throws,
  // nothing is added to the list.
  FFonts.push_back(std::make_unique<TfrxPDFFont>(font, static_cast<int>(FFonts.size())));
  FFonts.back()->FList = this;
  return static_cast<int>(FFonts.size() - 1);
}

TfrxPDFFont& TfrxPDFFontList::FallbackFont(const TfrxPDFFont& base, const TFontFace& face) {
  // Fallback fonts are shared by face identity (the same face object), whichever base font asked
  // for them.
  for (auto& f : FFonts)
    if (f->IsFallback() && &f->Face() == &face) return *f;
  FFonts.push_back(std::make_unique<TfrxPDFFont>(base.Font(), face, static_cast<int>(FFonts.size())));
  TfrxPDFFont& f = *FFonts.back();
  f.FList = this;
  // The new font keeps base's font description and warning handler, though its constructor renames
  // it after the face.
  f.OnFontWarning = base.OnFontWarning;
  return f;
}

}  // namespace fr
