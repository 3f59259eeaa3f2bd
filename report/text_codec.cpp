#include "report/text_codec.h"

namespace fr {

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    unsigned cp;
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    if (i + static_cast<std::size_t>(len) > n) return false;
    for (int k = 1; k < len; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

namespace {
// Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF map to U+0410..U+044F. 0x98 is unassigned.
const char16_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0xFFFD, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

void put(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

std::string Cp1251ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 2);
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) put(out, c);
    else if (c < 0xC0) put(out, kCp1251High[c - 0x80]);
    else put(out, 0x0410u + (c - 0xC0u));
  }
  return out;
}

std::string LegacyToUtf8(std::string_view s) {
  if (IsValidUtf8(s)) return std::string(s);
  return Cp1251ToUtf8(s);
}

std::string LowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string TStrings::Joined() const {
  std::string r;
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    if (i) r += "\r\n";
    r += Lines[i];
  }
  return r;
}

void TStrings::SetJoined(std::string_view text) {
  Lines.clear();
  if (text.empty()) return;
  std::string cur;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      Lines.push_back(std::move(cur));
      cur.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  Lines.push_back(std::move(cur));
}

std::string TStrings::Text() const {
  std::string r;
  for (const auto& l : Lines) {
    r += l;
    r += "\r\n";
  }
  return r;
}

void TStrings::SetText(std::string_view text) {
  SetJoined(text);
  // A final line break ends the last line rather than starting an empty one.
  if (!Lines.empty() && Lines.back().empty() && !text.empty() && (text.back() == '\n' || text.back() == '\r'))
    Lines.pop_back();
}

int TStrings::IndexOf(std::string_view s) const {
  for (std::size_t i = 0; i < Lines.size(); ++i)
    if (SameTextAscii(Lines[i], s)) return static_cast<int>(i);
  return -1;
}

}  // namespace fr

namespace fr {

namespace {
unsigned foldCodePoint(unsigned cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
  return cp;
}
}  // namespace

std::string FoldCaseLocale(std::string_view s) {
  if (!IsValidUtf8(s)) return LowerAscii(s);
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    unsigned cp;
    int len;
    if (c < 0x80) cp = c, len = 1;
    else if (c < 0xE0) cp = c & 0x1F, len = 2;
    else if (c < 0xF0) cp = c & 0x0F, len = 3;
    else cp = c & 0x07, len = 4;
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(len);
    put(out, foldCodePoint(cp) < 0x10000 ? foldCodePoint(cp) : 0xFFFD);
    if (cp >= 0x10000) {
      out.resize(out.size() - 3);
      out.append(s.substr(i - static_cast<std::size_t>(len), static_cast<std::size_t>(len)));
    }
  }
  return out;
}

bool SameTextLocale(std::string_view a, std::string_view b) {
  if (a == b) return true;
  return FoldCaseLocale(a) == FoldCaseLocale(b);
}

}  // namespace fr
