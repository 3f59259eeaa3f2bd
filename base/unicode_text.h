// UTF-8 helpers for the script engine: character counting and indexing, and
// letter case for the scripts' names and string functions (Latin, Greek and
// Cyrillic letters, independent of the process locale).
#pragma once

#include <string>
#include <string_view>

namespace fr::utf8 {

// Decodes the character at byte i and advances i; a malformed byte reads as itself.
char32_t decode(std::string_view s, size_t& i);
void encode(std::string& out, char32_t c);

size_t length(std::string_view s);
// Byte offset of the character with 0-based index n (s.size() when past the end).
size_t offset(std::string_view s, size_t n);
// Characters [from, from + count) by 0-based character index, clamped.
std::string_view substr(std::string_view s, size_t from, size_t count);

char32_t toUpper(char32_t c);
char32_t toLower(char32_t c);
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// Case-insensitive comparison: <0, 0, >0.
int compareText(std::string_view a, std::string_view b);

}  // namespace fr::utf8
