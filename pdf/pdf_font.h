// One font of a PDF document: the glyphs its text uses, their widths and
// characters, and the composite-font objects (Type0 over CIDFontType2 with
// Identity-H) that describe it, optionally with the embedded font subset.
#pragma once

#include <cstdint>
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

class TfrxPDFFont {
 public:
  // Finds the face that draws the font and reads its metrics, falling back
  // to Arial; throws EFontError when not even that can be had.
  TfrxPDFFont(const TFont& font, int index);
  TfrxPDFFont(const TfrxPDFFont&) = delete;
  TfrxPDFFont& operator=(const TfrxPDFFont&) = delete;

  const TFont& Font() const { return FFont; }
  const std::string& Name() const { return FName; }  // resource name, "/F0"
  const TFontFace& Face() const { return *FFace; }
  const TOutlineMetrics& Metrics() const { return FMetrics; }

  // Glyphs in order of first use, with the advance (thousandths of an em)
  // and the characters each one stands for.
  const std::vector<std::uint16_t>& Glyphs() const { return FGlyphs; }
  const std::vector<int>& Widths() const { return FWidths; }
  const std::vector<std::u32string>& Chars() const { return FChars; }

  // True when the face that supplies the glyphs is not the named family: a
  // reader's own font of that name would have other glyph indices, so the
  // subset is embedded whatever the export settings say.
  bool Substituted() const { return FSubstituted; }
  bool Embedded(bool embeddedFonts) const { return embeddedFonts || FSubstituted; }

  // Told about font tables with wrong checksums while embedding; work goes on.
  TrueTypeWarning OnFontWarning;

  // The Type0 object number, reserved when the font is first listed in a page.
  int ObjectNumber = 0;
  bool Reserved = false;

  // Shapes one line (UTF-8) into glyphs of the face in visual order, noting
  // every glyph not seen before.
  std::vector<std::uint16_t> GetGlyphs(std::string_view text, bool rightToLeft);
  // Four upper-case hex digits per glyph, for a hexadecimal string in the content.
  static std::string GlyphsHex(const std::vector<std::uint16_t>& glyphs);

  // The PDF font name, with a subset tag in front when the font is substituted.
  std::string FontName() const;
  std::string ToUnicodeText() const;
  // The font file bytes as embedded: the face's font cut down to the used glyphs.
  std::string SubsetData() const;

  // Font file (when embedded), descriptor, ToUnicode map, CID system
  // information, CID font, and the Type0 font at ObjectNumber.
  void WriteFontObjects(TfrxPDFObjectSink& out, bool embeddedFonts) const;

 private:
  TFont FFont;
  std::string FName;
  const TFontFace* FFace = nullptr;
  TOutlineMetrics FMetrics;
  bool FSubstituted = false;
  std::vector<std::uint16_t> FGlyphs;
  std::vector<int> FWidths;
  std::vector<std::u32string> FChars;
  std::vector<bool> FSeen = std::vector<bool>(0x10000, false);  // by glyph index
};

// The document's fonts in order of first use.
class TfrxPDFFontList {
 public:
  // The index of the font, created on first use. Fonts are the same when the
  // names and styles are equal; East Asian families ignore the style.
  int FindFont(const TFont& font);
  TfrxPDFFont& operator[](std::size_t i) { return *FFonts[i]; }
  std::size_t size() const { return FFonts.size(); }
  void clear() { FFonts.clear(); }

 private:
  std::vector<std::unique_ptr<TfrxPDFFont>> FFonts;
};

}  // namespace fr
