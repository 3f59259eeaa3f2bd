/*
 * Makes random version 4 GUIDs from one shared 64-bit Mersenne Twister, seeded once from eight
 * draws of the system random device, and formats them as braced uppercase hex. A mutex serialises
 * draws, and the version and variant bits are stamped after the lock.
 */
#include "platform/guid.h"

#include <cstdio>
#include <mutex>
#include <random>

namespace fr {

TGUID NewGUID() {
  static std::mutex m;
  static std::mt19937_64 gen{[] {
    std::random_device rd;
    std::seed_seq seq{rd(), rd(), rd(), rd(), rd(), rd(), rd(), rd()};
    return std::mt19937_64(seq);
  }()};
  TGUID g{};
  {
    std::lock_guard<std::mutex> lock(m);
    for (int i = 0; i < 16; i += 8) {
      std::uint64_t v = gen();
      for (int k = 0; k < 8; ++k) g[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
  }
  // The top nibble of byte 6 becomes 4 and the top two bits of byte 8 become binary 10.
  g[6] = static_cast<std::uint8_t>((g[6] & 0x0F) | 0x40);
  g[8] = static_cast<std::uint8_t>((g[8] & 0x3F) | 0x80);
  return g;
}

std::string GUIDToString(const TGUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[0], g[1],
                g[2], g[3], g[4], g[5], g[6], g[7], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
  return buf;
}

}  // namespace fr
