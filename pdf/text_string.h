// Byte forms of PDF strings shared by the writer and the security handler.
#pragma once

#include <string>
#include <string_view>

namespace fr {

// A text string's bytes: the byte order mark FE FF, then each UTF-16 code unit
// high byte first. Malformed UTF-8 becomes U+FFFD, so no input is lost silently
// into a broken string.
std::string PDFTextBytes(std::string_view utf8);

// Hexadecimal text string: "<FEFF" and four upper-case hex digits per code unit, ">".
std::string PDFHexTextString(std::string_view utf8);

// A name object: "/" and the bytes, delimiters, blanks, "#" and bytes outside
// 33..126 written as #XX ("application/json" gives "/application#2Fjson").
std::string PDFName(std::string_view bytes);

// Body of a literal string: line feed, carriage return, both parentheses and
// the backslash escaped with a backslash; all other bytes as they are.
std::string PDFEscapeLiteral(std::string_view bytes);

}  // namespace fr
