/*
 * Folds letter case and compares text in two tiers. The ascii functions touch only the bytes A..Z
 * and a..z, so byte lengths never change. The utf8 functions decode each character, fold it with
 * toUpper or toLower and encode it back. mapCase runs that per-character loop on decode's bytes
 * policy, and compareText orders texts by code point after folding both to upper case.
 */
#include "base/unicode_text.h"

namespace fr::ascii {

std::string lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = lower(c);
  return r;
}

std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upper(c);
  return r;
}

bool same(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool startsWith(std::string_view s, std::size_t at, std::string_view what) {
  // The at check keeps substr from throwing past the end; substr clamps, so a tail shorter than
  // what has a different size and gives false.
  return at <= s.size() && same(s.substr(at, what.size()), what);
}

std::string_view trim(std::string_view s) {
  // The unsigned cast keeps UTF-8 bytes 0x80..0xFF from reading as negative and being trimmed.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trimSpaces(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace fr::ascii

namespace fr::utf8 {


char32_t toUpper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Most pairs in this block put the capital on the even value (0x101 → 0x100); in these two
    // ranges the capital is odd, so 0x13A → 0x139.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  // This range maps down by 0x50, so 0x451 → 0x401, which toLower maps back.
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return (c & 1) ? c - 1 : c;
  return c;
}

char32_t toLower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) ? c : c + 1;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
    return (c & 1) ? c : c + 1;
  return c;
}

namespace {
template <typename F>
std::string mapCase(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(f(b));
      ++i;
      continue;
    }
    const size_t start = i;
    const char32_t c = decode(s, i);
    // A byte of 0x80 or more is consumed alone only when malformed, since well-formed sequences
    // there take two to four bytes; encode would write it as two bytes.
    if (i - start == 1) out += s[start];  // keep a malformed byte as it is
    else encode(out, f(c));
  }
  return out;
}
}  // namespace

std::string upper(std::string_view s) { return mapCase(s, toUpper); }
std::string lower(std::string_view s) { return mapCase(s, toLower); }

int compareText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t x = toUpper(decode(a, i)), y = toUpper(decode(b, j));
    // Folded characters are compared by code point: "abc" against "ABD" gives -1, and when one
    // text ends first the longer one sorts after.
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace fr::utf8
