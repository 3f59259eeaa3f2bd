// UTF-8 <-> UTF-32 for code that counts and indexes characters.
#pragma once

#include <string>
#include <string_view>

namespace fr {

// Malformed or truncated sequences become U+FFFD one byte at a time, so no
// input byte is lost silently and decoding never fails.
std::u32string Utf8ToU32(std::string_view s);
// Surrogates and values past U+10FFFF are written as U+FFFD.
std::string U32ToUtf8(std::u32string_view s);
void AppendUtf8(std::string& out, char32_t c);

}  // namespace fr
