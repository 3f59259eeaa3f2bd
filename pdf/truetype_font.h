// Reading TrueType font files and collections: the container, each font's
// table directory with checksum verification, and the full name of each font.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fr {

// Malformed font data: one exception type with the message shown to the user.
class ETrueTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

constexpr std::uint32_t TrueTypeTag(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}
std::string TrueTypeTagText(std::uint32_t tag);

struct TrueTypeTable {
  std::uint32_t Tag = 0;
  std::uint32_t CheckSum = 0;
  std::uint32_t Offset = 0;  // from the start of the file, also inside a collection
  std::uint32_t Length = 0;
};

// A table whose stored checksum is wrong is reported and then used as it is.
// caption is "Font table checksum error"; text names the table and both sums.
using TrueTypeWarning = std::function<void(const std::string& caption, const std::string& text)>;

struct TrueTypeFont {
  std::uint32_t Version = 0;          // sfnt version of the font's offset table
  std::vector<TrueTypeTable> Tables;  // directory order, bitmap and signature tables left out
  std::string FullName;               // name ID 4, UTF-8; empty when the font has none

  const TrueTypeTable* FindTable(std::uint32_t tag) const;
};

class TrueTypeCollection {
 public:
  // Parses a single font (0x00010000, "true" or "OTTO") or a collection ("ttcf").
  // The bytes are not copied and must outlive this object. Throws ETrueTypeError.
  explicit TrueTypeCollection(std::string_view data, const TrueTypeWarning& warning = {});

  bool IsCollection() const { return FIsCollection; }
  const std::vector<TrueTypeFont>& Fonts() const { return FFonts; }
  std::string_view Data() const { return FData; }
  std::string_view TableData(const TrueTypeTable& table) const { return FData.substr(table.Offset, table.Length); }

  // The font whose full name is the family with " Bold" and/or " Italic"
  // appended for the style (a few Japanese families are matched by their
  // English names); the last font when none matches.
  const TrueTypeFont& FindFont(std::string_view family, bool bold, bool italic) const;

 private:
  void ReadFont(std::uint32_t offset, const TrueTypeWarning& warning);

  std::string_view FData;
  bool FIsCollection = false;
  std::vector<TrueTypeFont> FFonts;
};

// Sum of the big-endian 32-bit words of the data, the last word padded with zeros.
std::uint32_t TrueTypeCheckSum(std::string_view data);

}  // namespace fr
