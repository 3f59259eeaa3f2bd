// Font files for the font tests, read without the product's code: the fonts
// kept beside the tests, a reader of sfnt tables, a FreeType view of a font
// held in memory, and a writer of sfnt files and collections from tables, for
// building damaged or synthetic fonts.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

namespace fr::testing {

// A font kept in tests/fixtures/fonts (cut from Liberation Sans 2.1.5 and
// renamed "Fixture Sans"), so its bytes are known whatever is installed.
inline std::string fixtureFont(const std::string& fileName) {
  const std::string bytes = readFile(std::filesystem::path(FR_SOURCE_DIR_PATH) / "tests/fixtures/fonts" / fileName);
  if (bytes.empty()) throw std::runtime_error("test font " + fileName + " is missing");
  return bytes;
}

inline std::uint32_t be32(const std::string& d, std::size_t at) {
  return std::uint32_t(std::uint8_t(d[at])) << 24 | std::uint32_t(std::uint8_t(d[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(d[at + 2])) << 8 | std::uint32_t(std::uint8_t(d[at + 3]));
}
inline std::uint16_t be16(const std::string& d, std::size_t at) {
  return static_cast<std::uint16_t>(std::uint8_t(d[at]) << 8 | std::uint8_t(d[at + 1]));
}
inline std::int16_t s16(const std::string& d, std::size_t at) { return static_cast<std::int16_t>(be16(d, at)); }
inline void put16(std::string& d, std::uint16_t v) {
  d += static_cast<char>(v >> 8);
  d += static_cast<char>(v);
}
inline void put32(std::string& d, std::uint32_t v) {
  put16(d, static_cast<std::uint16_t>(v >> 16));
  put16(d, static_cast<std::uint16_t>(v));
}
inline void set16(std::string& d, std::size_t at, std::uint16_t v) {
  d[at] = static_cast<char>(v >> 8);
  d[at + 1] = static_cast<char>(v);
}
inline void set32(std::string& d, std::size_t at, std::uint32_t v) {
  set16(d, at, static_cast<std::uint16_t>(v >> 16));
  set16(d, at + 2, static_cast<std::uint16_t>(v));
}

inline std::uint32_t sum32(const std::string& d) {
  std::string p = d;
  p.append((4 - p.size() % 4) % 4, '\0');
  std::uint32_t s = 0;
  for (std::size_t i = 0; i < p.size(); i += 4) s += be32(p, i);
  return s;
}

struct RawTable {
  std::string tag;
  std::uint32_t checkSum, offset, length;
};

// The table directory of the font whose offset table starts at `at`.
inline std::vector<RawTable> rawDirectory(const std::string& d, std::size_t at = 0) {
  std::vector<RawTable> out;
  const std::uint16_t n = be16(d, at + 4);
  for (std::uint16_t i = 0; i < n; ++i) {
    const std::size_t e = at + 12 + 16 * i;
    out.push_back({d.substr(e, 4), be32(d, e + 4), be32(d, e + 8), be32(d, e + 12)});
  }
  return out;
}

// The bytes of one table of the font at `at`; empty when it has none.
inline std::string tableOf(const std::string& font, const std::string& tag, std::size_t at = 0) {
  for (const RawTable& t : rawDirectory(font, at))
    if (t.tag == tag) return font.substr(t.offset, t.length);
  return {};
}

// A glyph's advance in design units, from hhea and hmtx (glyphs past the last
// long metric share its advance).
inline int advanceUnits(const std::string& font, unsigned glyph, std::size_t at = 0) {
  const std::string hmtx = tableOf(font, "hmtx", at);
  const unsigned longMetrics = be16(tableOf(font, "hhea", at), 34);
  return be16(hmtx, 4 * (std::min(glyph + 1, longMetrics) - 1));
}

// (tag, bytes) in file order.
using Tables = std::vector<std::pair<std::string, std::string>>;

inline Tables tablesOf(const std::string& font, std::size_t at = 0) {
  Tables t;
  auto dir = rawDirectory(font, at);
  std::sort(dir.begin(), dir.end(), [](const RawTable& a, const RawTable& b) { return a.offset < b.offset; });
  for (const auto& e : dir) t.emplace_back(e.tag, font.substr(e.offset, e.length));
  return t;
}

inline std::string* findTable(Tables& tables, const std::string& tag) {
  for (auto& [t, d] : tables)
    if (t == tag) return &d;
  return nullptr;
}

// Writes the fonts' offset tables first, then every font's tables, with
// correct table checksums (head adjustment left as given).
inline std::string writeFonts(const std::vector<Tables>& fonts, std::uint32_t ttcVersion = 0) {
  std::string out;
  std::size_t header = 0;
  if (ttcVersion) {
    out = "ttcf";
    put32(out, ttcVersion);
    put32(out, static_cast<std::uint32_t>(fonts.size()));
    header = out.size() + 4 * fonts.size();
    if (ttcVersion == 0x00020000) header += 12;
  }
  std::vector<std::size_t> dirAt;
  std::size_t pos = header;
  for (const auto& f : fonts) {
    dirAt.push_back(pos);
    pos += 12 + 16 * f.size();
  }
  if (ttcVersion) {
    for (std::size_t at : dirAt) put32(out, static_cast<std::uint32_t>(at));
    if (ttcVersion == 0x00020000) out.append(12, '\0');
  }
  out.resize(pos, '\0');
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    const Tables& f = fonts[i];
    std::string dir;
    put32(dir, 0x00010000);
    put16(dir, static_cast<std::uint16_t>(f.size()));
    put16(dir, 0);
    put16(dir, 0);
    put16(dir, 0);
    for (const auto& [tag, data] : f) {
      dir += tag;
      std::string sumData = data;
      if (tag == "head") set32(sumData, 8, 0);
      put32(dir, sum32(sumData));
      put32(dir, static_cast<std::uint32_t>(out.size()));
      put32(dir, static_cast<std::uint32_t>(data.size()));
      out += data;
      out.append((4 - out.size() % 4) % 4, '\0');
    }
    out.replace(dirAt[i], dir.size(), dir);
  }
  return out;
}

// A name table with only the full name (ID 4), as a Windows US English record.
inline std::string nameTable(const std::u16string& fullName) {
  std::string s;
  put16(s, 0);
  put16(s, 1);
  put16(s, 6 + 12);
  put16(s, 3);
  put16(s, 1);
  put16(s, 0x409);
  put16(s, 4);
  put16(s, static_cast<std::uint16_t>(fullName.size() * 2));
  put16(s, 0);
  for (char16_t c : fullName) put16(s, c);
  return s;
}

class FreeTypeFace {
 public:
  explicit FreeTypeFace(const std::string& bytes, long index = 0) : FBytes(bytes) {
    FT_Init_FreeType(&FLib);
    FError = FT_New_Memory_Face(FLib, reinterpret_cast<const FT_Byte*>(FBytes.data()),
                                static_cast<FT_Long>(FBytes.size()), index, &FFace);
  }
  ~FreeTypeFace() {
    if (!FError) FT_Done_Face(FFace);
    FT_Done_FreeType(FLib);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  bool ok() const { return FError == 0; }
  FT_Face face() const { return FFace; }
  unsigned glyphOf(char32_t c) const { return FT_Get_Char_Index(FFace, c); }

  // Unscaled outline and advance; a description of the difference is the
  // useful failure message, so the comparison text is built here.
  std::string outline(unsigned glyph) const {
    if (FT_Load_Glyph(FFace, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP))
      return "<load error>";
    const FT_Outline& o = FFace->glyph->outline;
    std::string s = "adv " + std::to_string(FFace->glyph->metrics.horiAdvance) + " contours";
    for (int i = 0; i < o.n_contours; ++i) s += " " + std::to_string(o.contours[i]);
    s += " points";
    for (int i = 0; i < o.n_points; ++i)
      s += " " + std::to_string(o.points[i].x) + "," + std::to_string(o.points[i].y) + ":" +
           std::to_string(o.tags[i] & 1);
    return s;
  }

  // The components of a composite glyph (direct ones only).
  std::vector<unsigned> components(unsigned glyph) const {
    std::vector<unsigned> out;
    if (FT_Load_Glyph(FFace, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_RECURSE)) return out;
    if (FFace->glyph->format != FT_GLYPH_FORMAT_COMPOSITE) return out;
    for (FT_UInt i = 0; i < FFace->glyph->num_subglyphs; ++i) {
      FT_Int index, a1, a2;
      FT_UInt flags;
      FT_Matrix m;
      if (!FT_Get_SubGlyph_Info(FFace->glyph, i, &index, &flags, &a1, &a2, &m)) out.push_back(index);
    }
    return out;
  }

 private:
  std::string FBytes;
  FT_Library FLib = nullptr;
  FT_Face FFace = nullptr;
  FT_Error FError = 1;
};

}  // namespace fr::testing
