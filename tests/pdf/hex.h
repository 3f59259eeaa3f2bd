// Hex text of byte strings, for comparing against published test vectors.
#pragma once

#include <string>
#include <string_view>

namespace fr::test {

inline std::string toHex(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  for (char c : bytes) {
    s += kHex[static_cast<unsigned char>(c) >> 4];
    s += kHex[static_cast<unsigned char>(c) & 15];
  }
  return s;
}

}  // namespace fr::test
