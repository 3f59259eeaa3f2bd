/*
 * Implements RC4 as a 256-byte permutation FS and two indices FI and FJ. Start rebuilds the
 * permutation from the key and zeroes both indices. Each Crypt call then continues the same key
 * stream, so successive calls on one object act as one continuous message. RC4Crypt starts a fresh
 * state for every call.
 */
#include "pdf/rc4.h"

#include <utility>

namespace fr {

void TfrxRC4::Start(const void* key, std::size_t keyLength) {
  static const std::uint8_t kZero = 0;
  const auto* k = static_cast<const std::uint8_t*>(key);
  if (keyLength == 0) {
    k = &kZero;
    keyLength = 1;
  }
  for (int i = 0; i < 256; ++i) FS[i] = std::uint8_t(i);
  std::uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    // The uint8_t cast keeps j modulo 256, and the key repeats cyclically: a 5-byte key supplies
    // its bytes 0..4, 0..4 and so on across all 256 steps.
    j = std::uint8_t(j + FS[i] + k[i % keyLength]);
    std::swap(FS[i], FS[j]);
  }
  FI = 0;
  FJ = 0;
}

void TfrxRC4::Crypt(const void* in, void* out, std::size_t size) {
  const auto* src = static_cast<const std::uint8_t*>(in);
  auto* dst = static_cast<std::uint8_t*>(out);
  for (std::size_t n = 0; n < size; ++n) {
    FI = std::uint8_t(FI + 1);
    FJ = std::uint8_t(FJ + FS[FI]);
    std::swap(FS[FI], FS[FJ]);
    dst[n] = src[n] ^ FS[std::uint8_t(FS[FI] + FS[FJ])];
  }
}

std::string TfrxRC4::Crypt(std::string_view data) {
  std::string out(data.size(), '\0');
  Crypt(data.data(), out.data(), data.size());
  return out;
}

std::string RC4Crypt(std::string_view key, std::string_view data) {
  TfrxRC4 rc4(key.data(), key.size());
  return rc4.Crypt(data);
}

}  // namespace fr
