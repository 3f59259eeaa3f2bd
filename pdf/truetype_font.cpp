/*
 * Parses the table directories of a TrueType or OpenType font, or of a collection of them, from
 * raw bytes. The TrueTypeCollection constructor reads the header and calls ReadFont for each font
 * offset. ReadFont keeps each table that is not skipped, checks its bounds, compares checksums
 * through the optional warning callback and takes the full name from the name table. FindFont
 * picks a font by exact comparison of that full name with the family plus style suffixes.
 * Structural errors throw ETrueTypeError, while checksum mismatches only warn.
 */
#include "pdf/truetype_font.h"

#include "base/unicode_text.h"

#include <algorithm>

#include "pdf/byte_reader.h"

namespace fr {

namespace {

// These are the sfnt version values accepted for a single font; kCollection marks a header that
// lists an offset for each font.
constexpr std::uint32_t kTrueType = 0x00010000;
constexpr std::uint32_t kAppleTrueType = TrueTypeTag("true");
constexpr std::uint32_t kOpenTypeCff = TrueTypeTag("OTTO");
constexpr std::uint32_t kCollection = TrueTypeTag("ttcf");

// Bitmap strikes, device metrics and the digital signature do not survive subsetting.
bool isSkippedTable(std::uint32_t tag) {
  return tag == TrueTypeTag("EBLC") || tag == TrueTypeTag("EBDT") || tag == TrueTypeTag("hdmx") ||
         tag == TrueTypeTag("VDMX") || tag == TrueTypeTag("DSIG");
}

void appendUtf8(std::string& out, char32_t cp) { utf8::encode(out, cp); }

std::string utf16beToUtf8(std::string_view bytes) {
  std::string out;
  ByteReader r(bytes);
  // Only whole two-byte units are read; an odd trailing byte is dropped.
  while (r.remaining() >= 2) {
    char32_t cp = r.u16();
    // A high surrogate pairs only with a following low one. Otherwise the reader steps back so the
    // next unit is decoded alone, and any unpaired surrogate becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && r.remaining() >= 2) {
      const std::size_t back = r.pos();
      const char32_t lo = r.u16();
      if (lo >= 0xDC00 && lo <= 0xDFFF) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
      else r.seek(back);
    }
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    appendUtf8(out, cp);
  }
  return out;
}

std::string latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (char c : bytes) appendUtf8(out, static_cast<std::uint8_t>(c));
  return out;
}

// Name ID 4 from the name table, preferring the US English Windows record,
// which is the name the system reports for the font.
std::string readFullName(std::string_view table) {
  ByteReader r(table);
  r.u16();  // format
  const std::uint16_t count = r.u16();
  const std::uint16_t storage = r.u16();
  int bestRank = 0;
  std::string best;
  // Each record is 12 bytes. A short read ends the loop, and the best name found so far is
  // returned, empty if there is none.
  for (std::uint16_t i = 0; i < count && !r.failed(); ++i) {
    const std::uint16_t platform = r.u16(), encoding = r.u16(), language = r.u16(), nameId = r.u16();
    const std::uint16_t length = r.u16(), offset = r.u16();
    if (r.failed() || nameId != 4) continue;
    int rank = 0;
    // Ranks: 4 for Windows Unicode in US English, 3 for other Windows Unicode languages, 2 for the
    // Unicode platform and 1 for Macintosh Roman. Any other record ranks 0 and is never chosen,
    // and since only a strictly higher rank replaces, the first record among equals wins.
    if (platform == 3 && (encoding == 1 || encoding == 10)) rank = language == 0x409 ? 4 : 3;
    else if (platform == 0) rank = 2;
    else if (platform == 1 && encoding == 0) rank = 1;  // Macintosh Roman
    if (rank <= bestRank) continue;
    const std::size_t start = std::size_t(storage) + offset;
    // String offsets count from the storage area. A record whose text lies outside the table is
    // skipped without changing bestRank.
    if (start > table.size() || length > table.size() - start) continue;
    const std::string_view raw = table.substr(start, length);
    // Macintosh Roman bytes are read as Latin-1 code points.
    best = rank == 1 ? latin1ToUtf8(raw) : utf16beToUtf8(raw);
    bestRank = rank;
  }
  return best;
}

std::string checksumText(std::uint32_t tag, std::uint32_t computed, std::uint32_t stored) {
  return "Table ID \"" + TrueTypeTagText(tag) + "\" checksum error." + std::to_string(computed) + " " +
         std::to_string(stored);
}

}  // namespace

std::string TrueTypeTagText(std::uint32_t tag) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>((tag >> shift) & 0xFF);
    // Bytes outside printable ASCII show as '?', so even a damaged tag prints as four characters.
    s += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return s;
}

std::uint32_t TrueTypeCheckSum(std::string_view data) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  // Sums big-endian 32-bit words modulo 2^32, padding a short tail with zero bytes: 01 02 03 04 05
  // sums to 0x01020304 + 0x05000000 = 0x06020304.
  for (; i + 4 <= data.size(); i += 4)
    sum += std::uint32_t(std::uint8_t(data[i])) << 24 | std::uint32_t(std::uint8_t(data[i + 1])) << 16 |
           std::uint32_t(std::uint8_t(data[i + 2])) << 8 | std::uint32_t(std::uint8_t(data[i + 3]));
  std::uint32_t last = 0;
  for (int shift = 24; i < data.size(); ++i, shift -= 8) last |= std::uint32_t(std::uint8_t(data[i])) << shift;
  return sum + last;
}

const TrueTypeTable* TrueTypeFont::FindTable(std::uint32_t tag) const {
  // A linear search in which the first table with the tag wins.
  for (const auto& t : Tables)
    if (t.Tag == tag) return &t;
  return nullptr;
}

TrueTypeCollection::TrueTypeCollection(std::string_view data, const TrueTypeWarning& warning) : FData(data) {
  ByteReader r(data);
  const std::uint32_t version = r.u32();
  if (r.failed()) throw ETrueTypeError("TrueType font format error");
  if (version == kCollection) {
    FIsCollection = true;
    const std::uint32_t ttcVersion = r.u32();
    if (r.failed()) throw ETrueTypeError("TrueType font data truncated");
    if (ttcVersion != 0x00010000 && ttcVersion != 0x00020000) throw ETrueTypeError("Unknown font collection version");
    const std::uint32_t count = r.u32();
    // Checked before anything is allocated for the count.
    if (r.failed() || count > r.remaining() / 4) throw ETrueTypeError("TrueType font data truncated");
    // Rejecting an empty collection means FFonts always holds a font after construction, which
    // FindFont's fallback reads.
    if (count == 0) throw ETrueTypeError("The font collection holds no fonts");
    std::vector<std::uint32_t> offsets(count);
    for (auto& o : offsets) o = r.u32();
    // Offsets count from the start of the data. The first bad font throws out of the constructor,
    // so no partly read collection is produced.
    for (std::uint32_t o : offsets) ReadFont(o, warning);
  } else if (version == kTrueType || version == kAppleTrueType || version == kOpenTypeCff) {
    // A single font has its table directory at offset 0.
    ReadFont(0, warning);
  } else {
    throw ETrueTypeError("TrueType font format error");
  }
}

void TrueTypeCollection::ReadFont(std::uint32_t offset, const TrueTypeWarning& warning) {
  ByteReader r(FData);
  r.seek(offset);
  TrueTypeFont font;
  font.Version = r.u32();
  const std::uint16_t numTables = r.u16();
  // The skipped six bytes are searchRange, entrySelector and rangeShift.
  r.skip(6);  // search hints, recomputed when written
  // Each directory entry is 16 bytes; the count is checked against the bytes left before anything
  // is reserved, and truncation is reported ahead of a bad version.
  if (r.failed() || std::size_t(numTables) * 16 > r.remaining()) throw ETrueTypeError("TrueType font data truncated");
  if (font.Version != kTrueType && font.Version != kAppleTrueType && font.Version != kOpenTypeCff)
    throw ETrueTypeError("TrueType font format error");
  font.Tables.reserve(numTables);
  for (std::uint16_t i = 0; i < numTables; ++i) {
    TrueTypeTable t;
    t.Tag = r.u32();
    t.CheckSum = r.u32();
    t.Offset = r.u32();
    t.Length = r.u32();
    // Skipped tables are dropped before the bounds check, so a bad offset in one of them does not
    // reject the font.
    if (isSkippedTable(t.Tag)) continue;
    // Written as a subtraction so that Offset + Length cannot overflow 32 bits.
    if (t.Offset > FData.size() || t.Length > FData.size() - t.Offset)
      throw ETrueTypeError("TrueType table \"" + TrueTypeTagText(t.Tag) + "\" lies outside the font data");
    font.Tables.push_back(t);
  }
  for (const auto& t : font.Tables) {
    std::uint32_t sum = TrueTypeCheckSum(TableData(t));
    // The head table's own sum is taken with checkSumAdjustment as zero.
    if (t.Tag == TrueTypeTag("head") && t.Length >= 12) {
      ByteReader h(TableData(t));
      h.seek(8);
      sum -= h.u32();
    }
    // A mismatch is reported only when a callback was given; the table is kept either way.
    if (sum != t.CheckSum && warning) warning("Font table checksum error", checksumText(t.Tag, sum, t.CheckSum));
  }
  // A font without a name table keeps an empty FullName.
  if (const TrueTypeTable* name = font.FindTable(TrueTypeTag("name"))) font.FullName = readFullName(TableData(*name));
  FFonts.push_back(std::move(font));
}

const TrueTypeFont& TrueTypeCollection::FindFont(std::string_view family, bool bold, bool italic) const {
  // The system may report these families by their Japanese names; the fonts'
  // English full names are what the name table is searched for.
  static const std::pair<std::string_view, std::string_view> kJapanese[] = {
      {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "MS Gothic"},
      {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "MS PGothic"},
      {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", "MS Mincho"},
      {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", "MS PMincho"},
      {"\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA", "Meiryo"},
  };
  // Family names listed in the table are replaced by their English counterparts before matching;
  // all other names are used as given.
  std::string wanted(family);
  for (const auto& [ja, en] : kJapanese)
    if (family == ja) wanted = en;
  // Family "Sans" with bold and italic looks for "Sans Bold Italic"; the comparison is exact and
  // case-sensitive.
  if (bold) wanted += " Bold";
  if (italic) wanted += " Italic";
  for (const auto& f : FFonts)
    if (f.FullName == wanted) return f;
  // With no match, the last font read is returned; for a single font that is its only font.
  return FFonts.back();
}

}  // namespace fr
