/*
 * Implements the report's text helpers: forwards to the shared UTF-8 and ASCII routines, the
 * line-list conversions of TStrings, and a case fold for typed names. TStrings has two text forms:
 * Joined puts CR LF only between lines, Text puts it after every line, and SetText drops the empty
 * last line a trailing break would leave. The fold lowers ASCII, Latin-1 and Cyrillic capitals one
 * code point at a time and falls back to ASCII lowering for text that is not valid UTF-8.
 */
#include "report/text_codec.h"

#include "base/unicode_text.h"
#include "base/utf8.h"

namespace fr {

// The report's names for the shared UTF-8 and ASCII helpers.
bool IsValidUtf8(std::string_view s) { return utf8::Valid(s); }
std::string Cp1251ToUtf8(std::string_view s) { return utf8::FromCp1251(s); }
std::string LegacyToUtf8(std::string_view s) { return utf8::FromLegacy(s); }
std::string LowerAscii(std::string_view s) { return ascii::lower(s); }
bool SameTextAscii(std::string_view a, std::string_view b) { return ascii::same(a, b); }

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
  // Empty text gives no lines; any other text gives at least one, so "a\n" gives "a" and "", which
  // Joined writes back as "a\r\n".
  if (text.empty()) return;
  std::string cur;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      Lines.push_back(std::move(cur));
      cur.clear();
      // A CR LF pair is one break; a lone CR or a lone LF is one break too.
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
  // Latin-1 capitals move up by 32, except the one code point in that range that is excluded.
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
  if (cp >= 0x410 && cp <= 0x42F) return cp + 32;
  // These capitals lie 80 below their small letters: 0x401 becomes 0x451.
  if (cp >= 0x400 && cp <= 0x40F) return cp + 80;
  return cp;
}
}  // namespace

std::string FoldCaseLocale(std::string_view s) {
  // Text that is not valid UTF-8 gets ASCII lowering only, so its other bytes compare exactly.
  if (!IsValidUtf8(s)) return LowerAscii(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t cp = utf8::decode(s, i);
    const unsigned folded = foldCodePoint(cp);
    // A code point that does not fold keeps its original bytes, so the output equals the input
    // wherever nothing folds.
    if (folded == cp) out.append(s.substr(start, i - start));
    else utf8::encode(out, folded);
  }
  return out;
}

bool SameTextLocale(std::string_view a, std::string_view b) {
  // Identical strings skip both folds.
  if (a == b) return true;
  return FoldCaseLocale(a) == FoldCaseLocale(b);
}

}  // namespace fr
