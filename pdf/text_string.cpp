/*
 * Produces the byte forms that PDF strings and names need. nextCodePoint decodes UTF-8 one code
 * point at a time for PDFTextBytes, which writes UTF-16BE behind a byte order mark.
 * PDFHexTextString hex-encodes those same bytes. PDFEscapeLiteral and PDFName escape raw bytes for
 * literal strings and for names.
 */
#include "pdf/text_string.h"

#include <cstdint>

namespace fr {

namespace {

// Decodes one code point at s[i], advancing i; U+FFFD for any malformed form.
char32_t nextCodePoint(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<std::uint8_t>(s[i++]);
  if (b0 < 0x80) return b0;
  int extra;
  char32_t cp;
  // Lead bytes C0 and C1 could only begin overlong two-byte forms, so they fall to the error
  // branch together with F5..FF and stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    return 0xFFFD;
  }
  for (int k = 0; k < extra; ++k) {
    // A truncated or broken sequence returns before consuming the offending byte, so that byte is
    // decoded again as the next character: "\xC3A" gives U+FFFD and then 'A'.
    if (i >= s.size()) return 0xFFFD;
    const auto b = static_cast<std::uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0xFFFD;
  return cp;
}

void appendUnit(std::string& out, std::uint16_t u) {
  out += static_cast<char>(u >> 8);
  out += static_cast<char>(u & 0xFF);
}

}  // namespace

std::string PDFTextBytes(std::string_view utf8) {
  std::string out("\xFE\xFF", 2);
  // Two output bytes per input byte is an upper bound: one byte yields at most one two-byte unit,
  // and four bytes yield at most a surrogate pair.
  out.reserve(2 + utf8.size() * 2);
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = nextCodePoint(utf8, i);
    // Code points above the BMP split into a surrogate pair: U+1F600 becomes D83D DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      appendUnit(out, static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      appendUnit(out, static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      appendUnit(out, static_cast<std::uint16_t>(cp));
    }
  }
  return out;
}

std::string PDFHexTextString(std::string_view utf8) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string bytes = PDFTextBytes(utf8);
  std::string out = "<";
  for (char c : bytes) {
    const auto b = static_cast<std::uint8_t>(c);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  out += '>';
  return out;
}

std::string PDFEscapeLiteral(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8 + 2);
  for (char c : bytes) {
    switch (c) {
      // A reader turns an unescaped end of line inside a literal into a single LF, so raw CR and
      // LF are escaped to keep binary contents such as encrypted bytes intact.
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PDFName(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "/";
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // Bytes 33..126 pass through except the delimiters and '#', which would end the name or start
    // an escape; a space becomes #20.
    if (c < 33 || c > 126 || std::string_view("()<>[]{}/%#").find(ch) != std::string_view::npos) {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace fr
