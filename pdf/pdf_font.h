// One font of a PDF document: the glyphs its text uses, their widths and
// characters, and the composite-font objects (Type0 over CIDFontType2 with
// Identity-H) that describe it, optionally with the embedded font subset.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/object_sink.h"
#include "pdf/truetype_font.h"
#include "platform/font.h"
#include "platform/font_service.h"

namespace fr {

// Families whose bold and italic are imitated and whose PDF name has no style suffix.
bool IsEastAsianFamily(std::string_view family);

// The PDF name of a family and style, without the leading slash: delimiters
// and bytes of 128 and above written as #XX ("Arial" bold gives "Arial,Bold").
std::string PDFFontName(std::string_view family, bool bold, bool italic);

class TfrxPDFFontList;

// A glyph's own advance in thousandths of an em, as the width array lists it.
int GlyphSpaceWidth(const TFontFace& face, std::uint32_t glyph);

// Text the ToUnicode map can give a code: longer texts are left to
// marked-content spans, since readers refuse long map entries.
constexpr std::size_t kLongestMappedText = 32;  // UTF-16 code units

class TfrxPDFFont {
 public:
  // Finds the face that draws the font and reads its metrics, falling back
  // to Arial; throws EFontError when not even that can be had.
  TfrxPDFFont(const TFont& font, int index);
  // A font for a face found for characters the memo's font lacks; named
  // after that face.
  TfrxPDFFont(const TFont& font, const TFontFace& face, int index);
  TfrxPDFFont(const TfrxPDFFont&) = delete;
  TfrxPDFFont& operator=(const TfrxPDFFont&) = delete;

  const TFont& Font() const { return FFont; }
  const std::string& Name() const { return FName; }  // resource name, "/F0"
  const TFontFace& Face() const { return *FFace; }
  const TOutlineMetrics& Metrics() const { return FMetrics; }
  // The document list the font belongs to (for fallback fonts); may be null.
  TfrxPDFFontList* List() const { return FList; }
  // The font stands in for characters of another font.
  bool IsFallback() const { return FFallback; }

  // Codes shown in the content, in order of first use, with the glyph each
  // draws, its advance (thousandths of an em, the glyph's own) and the text
  // it stands for. A glyph's first code is its glyph index; the same glyph
  // standing for another text (the missing-glyph box for every character
  // the font lacks, a glyph shared by different clusters) gets a further
  // code, drawn through the CID-to-glyph map.
  const std::vector<std::uint16_t>& Glyphs() const { return FCodes; }
  const std::vector<std::uint16_t>& CodeGlyphs() const { return FCodeGlyphs; }
  const std::vector<int>& Widths() const { return FWidths; }
  const std::vector<std::u32string>& Chars() const { return FChars; }
  // Whether some code is not its glyph's index (a CID-to-glyph map is written).
  bool HasAliases() const { return FHasAliases; }

  // The code that shows `glyph` standing for `text` (empty: a glyph that
  // stands for nothing of its own, as the second glyph of a cluster).
  std::uint16_t CodeFor(std::uint32_t glyph, std::u32string_view text);
  // The glyph's own advance in thousandths of an em.
  int GlyphWidth(std::uint32_t glyph) const;

  // True when the face that supplies the glyphs is not the named family.
  bool Substituted() const { return FSubstituted; }
  // Every font is shown through Identity-H codes that only the font's own
  // file can draw, so the subset is always embedded.
  bool Embedded(bool /*embeddedFonts*/) const { return true; }

  // Told about font tables with wrong checksums while embedding; work goes on.
  TrueTypeWarning OnFontWarning;

  // The Type0 object number, reserved when the font is first listed in a page.
  int ObjectNumber = 0;
  bool Reserved = false;

  // Shapes one line (UTF-8) with this font's face alone into codes in
  // visual order, noting every code not seen before.
  std::vector<std::uint16_t> GetGlyphs(std::string_view text, bool rightToLeft);
  // Four upper-case hex digits per glyph, for a hexadecimal string in the content.
  static std::string GlyphsHex(const std::vector<std::uint16_t>& glyphs);

  // The PDF font name, with a subset tag in front when the font is substituted.
  std::string FontName() const;
  std::string ToUnicodeText() const;
  // The CID-to-glyph map: two bytes per code from 0 to the highest code.
  std::string CIDToGIDMap() const;
  // The font file bytes as embedded: the face's font cut down to the used glyphs.
  std::string SubsetData() const;

  // Font file, descriptor, ToUnicode map, CID system information, the
  // CID-to-glyph map (only with aliases), CID font, and the Type0 font at
  // ObjectNumber.
  void WriteFontObjects(TfrxPDFObjectSink& out, bool embeddedFonts) const;

 private:
  friend class TfrxPDFFontList;
  void Init();
  std::uint16_t AddCode(std::uint16_t code, std::uint16_t glyph, std::u32string_view text);

  TFont FFont;
  std::string FName;
  const TFontFace* FFace = nullptr;
  TOutlineMetrics FMetrics;
  bool FSubstituted = false;
  bool FFallback = false;
  TfrxPDFFontList* FList = nullptr;
  std::vector<std::uint16_t> FCodes;
  std::vector<std::uint16_t> FCodeGlyphs;
  std::vector<int> FWidths;
  std::vector<std::u32string> FChars;
  bool FHasAliases = false;
  std::vector<std::int32_t> FFirstCode;  // by glyph: entry of its first code, -1 none
  std::vector<bool> FCodeUsed = std::vector<bool>(0x10000, false);
  std::map<std::pair<std::uint16_t, std::u32string>, std::uint16_t> FAliases;
  std::uint32_t FNextAlias = 0;
};

// The document's fonts in order of first use.
class TfrxPDFFontList {
 public:
  // The index of the font, created on first use. Fonts are the same when the
  // names and styles are equal; East Asian families ignore the style.
  int FindFont(const TFont& font);
  // The font that shows a fallback face's glyphs for characters `base`
  // lacks, created on first use; it inherits base's warning handler.
  TfrxPDFFont& FallbackFont(const TfrxPDFFont& base, const TFontFace& face);
  TfrxPDFFont& operator[](std::size_t i) { return *FFonts[i]; }
  std::size_t size() const { return FFonts.size(); }
  void clear() { FFonts.clear(); }

 private:
  std::vector<std::unique_ptr<TfrxPDFFont>> FFonts;
};

}  // namespace fr
