/*
 * Converts between UTF-8 bytes and code points. Read is the one decoder: Valid, decode and
 * DecodeReplacing differ only in how they treat its length-0 result. encode is the writer used by
 * FromCp1251, U32ToUtf8 and the case mapping. offset and substr step with decode, so a malformed
 * byte counts as one character there.
 */
#include "base/utf8.h"

namespace fr::utf8 {

Sequence Read(std::string_view s, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const unsigned char b = p[i];
  if (b < 0x80) return {b, 1};
  // Lead bits give the length: 110xxxxx → 2, 1110xxxx → 3, 11110xxx → 4; continuation bytes and
  // 0xF8..0xFF give 0.
  const std::size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return {};
  char32_t c = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) return {};
    // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    c = (c << 6) | (p[i + k] & 0x3F);
  }
  // Overlong forms, surrogates and values past the last plane are not characters.
  static const char32_t minOf[] = {0, 0, 0x80, 0x800, 0x10000};
  // minOf is indexed by length, so C0 80, which decodes to 0, is refused as overlong.
  if (c < minOf[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return {};
  return {c, len};
}

bool Valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = Read(s, i).length;
    if (n == 0) return false;
    i += n;
  }
  return true;
}

char32_t decode(std::string_view s, std::size_t& i) {
  const Sequence q = Read(s, i);
  // The bad byte's value becomes the character and only that byte is consumed, so the next call
  // starts on the following byte.
  if (q.length == 0) return static_cast<unsigned char>(s[i++]);
  i += q.length;
  return q.c;
}

char32_t DecodeReplacing(std::string_view s, std::size_t& i) {
  const Sequence q = Read(s, i);
  if (q.length == 0) {
    // One U+FFFD per bad byte: a three-byte sequence cut to two bytes yields two of them.
    ++i;
    return U'\uFFFD';
  }
  i += q.length;
  return q.c;
}

void encode(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::size_t length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::size_t offset(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (n > 0 && i < s.size()) {
    decode(s, i);
    --n;
  }
  return i;
}

std::string_view substr(std::string_view s, std::size_t from, std::size_t count) {
  const std::size_t a = offset(s, from);
  const std::string_view rest = s.substr(a);
  // count is measured within rest. For substr("aéb", 1, 1), a = 1, rest is "éb" and offset(rest,
  // 1) = 2, giving "é".
  return rest.substr(0, offset(rest, count));
}

namespace {
// Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF map to U+0410..U+044F.
const char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
}  // namespace

std::string FromCp1251(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) out += ch;
    else if (c < 0xC0) encode(out, kCp1251High[c - 0x80]);
    else encode(out, 0x0410u + (c - 0xC0u));
  }
  return out;
}

// Decided for the whole string: one refused sequence makes every high byte be reinterpreted, even
// those that formed valid UTF-8.
std::string FromLegacy(std::string_view s) { return Valid(s) ? std::string(s) : FromCp1251(s); }

}  // namespace fr::utf8

namespace fr {

std::u32string Utf8ToU32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) out += utf8::DecodeReplacing(s, i);
  return out;
}

void AppendUtf8(std::string& out, char32_t c) { utf8::encode(out, c); }

std::string U32ToUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

}  // namespace fr
