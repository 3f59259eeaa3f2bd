#include "pdf/text_show.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/utf8.h"

namespace fr {

namespace {

constexpr double kEm = 1000;           // glyph space: thousandths of an em
constexpr double kLeastShift = 0.005;  // smaller position differences are not written

const char kHex[] = "0123456789ABCDEF";

void appendHex4(std::string& out, unsigned v) {
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(v >> shift) & 15];
}

// At most two decimals, without trailing zeros ("-12.5", "278").
std::string number(double v) {
  long long hundredths = std::llround(v * 100);
  if (hundredths == 0) return "0";
  std::string s = hundredths < 0 ? "-" : "";
  const unsigned long long a = static_cast<unsigned long long>(hundredths < 0 ? -hundredths : hundredths);
  s += std::to_string(a / 100);
  if (const unsigned long long frac = a % 100) {
    s += '.';
    s += static_cast<char>('0' + frac / 10);
    if (frac % 10) s += static_cast<char>('0' + frac % 10);
  }
  return s;
}

std::size_t utf16Length(std::u32string_view s) {
  std::size_t n = 0;
  for (char32_t c : s) n += c >= 0x10000 && c <= 0x10FFFF ? 2 : 1;
  return n;
}

// A PDF text string in UTF-16 with its byte order mark, as a hex string.
std::string textStringHex(std::u32string_view s) {
  std::string out = "<FEFF";
  for (char32_t c : s) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
      appendHex4(out, 0xD800 + ((c - 0x10000) >> 10));
      appendHex4(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      appendHex4(out, c > 0xFFFF || (c >= 0xD800 && c < 0xE000) ? 0xFFFD : static_cast<unsigned>(c));
    }
  }
  return out + ">";
}

// Builds the operators: codes gather in hex strings inside TJ arrays,
// position corrections go between them.
class TOperators {
 public:
  explicit TOperators(std::string& out) : FOut(out) {}

  void Code(std::uint16_t code) {
    OpenArray();
    if (!FInHex) {
      if (FOut.back() != '[') FOut += ' ';
      FOut += '<';
      FInHex = true;
    }
    appendHex4(FOut, code);
  }
  // Moves the next glyph by `shift` thousandths of an em to the right.
  void Shift(double shift) {
    CloseHex();
    OpenArray();
    if (FOut.back() != '[') FOut += ' ';
    FOut += number(-shift);
  }
  // An operator line of its own, outside any array.
  void Line(const std::string& op) {
    CloseArray();
    FOut += op;
    FOut += "\r\n";
  }
  void CloseArray() {
    CloseHex();
    if (FInArray) FOut += "] TJ\r\n";
    FInArray = false;
  }

 private:
  void OpenArray() {
    if (!FInArray) FOut += '[';
    FInArray = true;
  }
  void CloseHex() {
    if (FInHex) FOut += '>';
    FInHex = false;
  }

  std::string& FOut;
  bool FInArray = false, FInHex = false;
};

// How far the pen moves for a glyph, in glyph space. A glyph advancing by
// its own width moves by the width the reader knows: the fractions the
// font's units leave are not worth a shift.
double penAdvance(const TShapedGlyph& g, int width) {
  const double own = g.Face->GlyphAdvanceUnits(g.Glyph) * kEm / g.Face->UnitsPerEm();
  return std::abs(g.Advance - own) < 1e-6 ? width : g.Advance;
}

void shapeFor(const TfrxPDFFont& primary, const TFont& font, const std::u32string& chars, bool rightToLeft,
              std::vector<TShapedGlyph>& glyphs) {
  ShapeLine(primary.Face(), static_cast<std::uint8_t>(font.Style & (fsBold | fsItalic)), chars, rightToLeft, kEm,
            glyphs);
}

}  // namespace

double TextLineWidth(const TfrxPDFFont& primary, const TFont& font, std::string_view line, bool rightToLeft,
                     double charSpacing) {
  const std::u32string chars = Utf8ToU32(line);
  const double size = font.Size;
  const double tc = size > 0 ? charSpacing * kEm / size : 0;
  std::vector<TShapedGlyph> glyphs;
  shapeFor(primary, font, chars, rightToLeft, glyphs);
  double pen = 0;
  for (const TShapedGlyph& g : glyphs) {
    // The box of a font outside any document is drawn at the fallback's advance too.
    pen += penAdvance(g, GlyphSpaceWidth(*g.Face, g.Glyph));
    if (g.ClusterStart) pen += tc * (g.ClusterEnd - g.Cluster);
  }
  return pen * size / kEm;
}

TfrxPDFTextLine ShowTextLine(TfrxPDFFont& primary, const TFont& font, std::string_view line, bool rightToLeft,
                             double charSpacing) {
  TfrxPDFTextLine result;
  const std::u32string chars = Utf8ToU32(line);
  if (chars.empty()) return result;
  const double size = font.Size;
  const std::string sizeText = std::to_string(font.Size);
  // Character spacing in glyph space: the reader adds it after every glyph,
  // the layout after every character.
  const double tc = size > 0 ? charSpacing * kEm / size : 0;

  std::vector<TShapedGlyph> glyphs;
  shapeFor(primary, font, chars, rightToLeft, glyphs);

  TOperators ops(result.Operators);
  TfrxPDFFont* current = &primary;
  double pen = 0;    // where the shaper puts the pen
  double drawn = 0;  // where the reader's pen is
  double rise = 0;
  bool inSpan = false;
  std::uint32_t spanCluster = 0;
  for (const TShapedGlyph& g : glyphs) {
    TfrxPDFFont* target = &primary;
    std::uint32_t glyph = g.Glyph;
    if (g.Face != &primary.Face()) {
      if (TfrxPDFFontList* list = primary.List())
        target = &list->FallbackFont(primary, *g.Face);
      else
        glyph = 0;  // no document to add a font to: the missing-glyph box
    }
    const std::u32string_view cluster = std::u32string_view(chars).substr(g.Cluster, g.ClusterEnd - g.Cluster);
    const bool mappable = utf16Length(cluster) <= kLongestMappedText;

    // A cluster of several glyphs, or one too long for the map, copies out
    // through a span that carries its text.
    if (inSpan && g.Cluster != spanCluster) {
      ops.Line("EMC");
      inSpan = false;
    }
    if (!inSpan && (g.SharedCluster || !mappable)) {
      ops.Line("/Span <</ActualText " + textStringHex(cluster) + ">> BDC");
      inSpan = true;
      spanCluster = g.Cluster;
    }
    if (target != current) {
      ops.Line(target->Name() + " " + sizeText + " Tf");
      current = target;
    }
    const double y = g.YOffset * size / kEm;
    if (std::abs(y - rise) >= kLeastShift * size / kEm) {
      ops.Line(number(y) + " Ts");
      rise = y;
    }
    const std::uint16_t code = target->CodeFor(glyph, g.ClusterStart && mappable ? cluster : std::u32string_view());
    const double at = pen + g.XOffset;
    if (std::abs(at - drawn) >= kLeastShift) ops.Shift(at - drawn);
    ops.Code(code);
    drawn = at + target->GlyphWidth(glyph) + tc;
    pen += penAdvance(g, GlyphSpaceWidth(*g.Face, g.Glyph));
    if (g.ClusterStart) pen += tc * (g.ClusterEnd - g.Cluster);
  }
  ops.CloseArray();
  if (inSpan) ops.Line("EMC");
  if (rise != 0) ops.Line("0 Ts");
  if (current != &primary) ops.Line(primary.Name() + " " + sizeText + " Tf");
  result.Width = pen * size / kEm;
  return result;
}

}  // namespace fr
