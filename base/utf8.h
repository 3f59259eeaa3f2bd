// UTF-8, the one text encoding inside the system. Reading a character has
// three named policies for bytes that are not well-formed UTF-8 (overlong
// forms, surrogates, values past U+10FFFF, stray or truncated sequences):
//   strict   - the text is refused (Valid, Read)
//   replace  - each bad byte becomes U+FFFD (DecodeReplacing, Utf8ToU32)
//   bytes    - each bad byte reads as the character of its own value and is
//              kept as it is when written back (decode, upper/lower): the
//              script's strings hold any bytes and lose none
// and one fallback for text of older templates that is not UTF-8 at all:
// Windows-1251 (FromLegacy).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fr::utf8 {

// The well-formed sequence at s[i]: its character and its length in bytes,
// or length 0 when the bytes there are not one (strict).
struct Sequence {
  char32_t c = 0;
  std::size_t length = 0;
};
Sequence Read(std::string_view s, std::size_t i);
bool Valid(std::string_view s);

// Decodes the character at byte i and advances i. `decode` keeps a bad byte
// as its own value; `DecodeReplacing` gives U+FFFD for it.
char32_t decode(std::string_view s, std::size_t& i);
char32_t DecodeReplacing(std::string_view s, std::size_t& i);
// Surrogates and values past U+10FFFF have no UTF-8 form: U+FFFD is written.
void encode(std::string& out, char32_t c);

// Characters counted by their lead bytes: a stray continuation byte counts for none.
std::size_t length(std::string_view s);
// Byte offset of the character with 0-based index n (s.size() when past the end).
std::size_t offset(std::string_view s, std::size_t n);
// Characters [from, from + count) by 0-based character index, clamped.
std::string_view substr(std::string_view s, std::size_t from, std::size_t count);

// Windows-1251 bytes as UTF-8 (0x98, unassigned there, becomes U+FFFD).
std::string FromCp1251(std::string_view s);
// Valid UTF-8 as it is; anything else read as Windows-1251, the encoding of
// the single-byte Russian text older templates carry.
std::string FromLegacy(std::string_view s);

}  // namespace fr::utf8

namespace fr {

// Replace policy.
std::u32string Utf8ToU32(std::string_view s);
std::string U32ToUtf8(std::u32string_view s);
void AppendUtf8(std::string& out, char32_t c);

}  // namespace fr
