// Text helpers: letter case, case-insensitive comparison and trimming.
// `ascii` is for names and keywords of formats (tags, options, grammar
// words), where only A..Z fold; `utf8` is for text people write: Latin,
// Greek and Cyrillic letters fold, independent of the process locale.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace fr::ascii {

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
std::string lower(std::string_view s);
std::string upper(std::string_view s);
bool same(std::string_view a, std::string_view b);  // equal but for A..Z case
// `what` stands at s[at] but for A..Z case.
bool startsWith(std::string_view s, std::size_t at, std::string_view what);

// Without leading and trailing bytes up to the space: blanks, tabs, line breaks
// and the other control characters, as the run-time library's Trim.
std::string_view trim(std::string_view s);
// Without leading and trailing spaces and tabs only.
std::string_view trimSpaces(std::string_view s);

}  // namespace fr::ascii

namespace fr::utf8 {

char32_t toUpper(char32_t c);
char32_t toLower(char32_t c);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// Case-insensitive comparison: <0, 0, >0.
int compareText(std::string_view a, std::string_view b);

}  // namespace fr::utf8
