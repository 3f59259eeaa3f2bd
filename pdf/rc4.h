// RC4 stream cipher, the cipher of protected PDF documents (40 to 128-bit keys).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fr {

class TfrxRC4 {
 public:
  TfrxRC4() = default;
  TfrxRC4(const void* key, std::size_t keyLength) { Start(key, keyLength); }

  // Key schedule; an empty key is treated as a single zero byte so the state
  // is always defined.
  void Start(const void* key, std::size_t keyLength);
  // Encrypts or decrypts (the same operation) continuing the key stream.
  void Crypt(const void* in, void* out, std::size_t size);
  std::string Crypt(std::string_view data);

 private:
  std::array<std::uint8_t, 256> FS{};
  std::uint8_t FI = 0;
  std::uint8_t FJ = 0;
};

// Encrypts data from a fresh state under the key.
std::string RC4Crypt(std::string_view key, std::string_view data);

}  // namespace fr
