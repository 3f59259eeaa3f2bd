// Digest and cipher against published vectors.
#include <gtest/gtest.h>

#include <string>

#include "tests/pdf/hex.h"
#include "pdf/md5.h"
#include "pdf/rc4.h"

namespace fr {
namespace {

using test::toHex;

// Decodes two hex digits per output byte with std::stoi in base 16. The condition i + 1 < size
// drops a trailing odd digit, and a pair that is not hex makes stoi throw. Example: "0102" gives
// the bytes 1 and 2.
std::string fromHex(std::string_view hex) {
  std::string s;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) s += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return s;
}

// One digest vector: the input bytes and the expected digest as lowercase hex, compared as text
// with what MD5String returns.
struct MD5Case {
  std::string input;
  const char* digest;
};

// The test suite of RFC 1321, plus lengths around the 56- and 64-byte padding edges.
TEST(MD5, MatchesPublishedVectors) {
  const MD5Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
      {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
      {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
  };
  // The streamed length tells which case failed, since the long inputs cannot be read in the
  // failure output.
  for (const auto& c : cases) EXPECT_EQ(MD5String(c.input), c.digest) << "input of length " << c.input.size();
}

TEST(MD5, PiecewiseUpdatesEqualOneShot) {
  std::string data;
  // i * 7 is cast to char and wraps modulo 256, so the data covers many byte values, not only
  // text.
  for (int i = 0; i < 1000; ++i) data += static_cast<char>(i * 7);
  const auto whole = MD5Digest(data);
  // Steps 63, 64 and 65 fall on either side of the 64-byte block, so Update must carry partial
  // blocks across calls. Step 1 feeds every byte through the buffer on its own.
  for (std::size_t step : {1u, 3u, 63u, 64u, 65u, 200u}) {
    TfrxMD5 md5;
    // substr clamps at the end, so the last piece is shorter. With step 63 there are 15 full
    // pieces (945 bytes) and a last piece of 55 bytes.
    for (std::size_t pos = 0; pos < data.size(); pos += step) md5.Update(std::string_view(data).substr(pos, step));
    EXPECT_EQ(md5.Finalize(), whole) << "step " << step;
  }
  TfrxMD5 reused;
  reused.Update("garbage");
  reused.Finalize();
  // Init after Finalize must clear all state. Otherwise "garbage" would still count toward the
  // second digest.
  reused.Init();
  reused.Update(data);
  EXPECT_EQ(reused.Finalize(), whole);
}

struct RC4Case {
  const char* keyHex;
  std::string plain;
  const char* cipherHex;
};

TEST(RC4, MatchesPublishedVectors) {
  const RC4Case cases[] = {
      {"4b6579", "Plaintext", "bbf316e8d940af0ad3"},           // "Key"
      {"57696b69", "pedia", "1021bf0420"},                        // "Wiki"
      {"536563726574", "Attack at dawn", "4543cb48deea40ac797757fb1333"},  // "Secret"
      // RFC 6229, key stream at offset 0 for a 40-bit and a 128-bit key.
      {"0102030405", std::string(16, '\0'), "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405060708090a0b0c0d0e0f10", std::string(16, '\0'), "9ac7cc9a609d1ef7b2932899cde41b97"},
  };
  for (const auto& c : cases) {
    const std::string key = fromHex(c.keyHex);
    // The hex is lowercase because toHex writes it that way.
    EXPECT_EQ(toHex(RC4Crypt(key, c.plain)), c.cipherHex) << "key " << c.keyHex;
    // RC4 XORs with a key stream, so encrypting twice with the same key gives the plaintext back.
    EXPECT_EQ(RC4Crypt(key, RC4Crypt(key, c.plain)), c.plain) << "round trip, key " << c.keyHex;
  }
}

TEST(RC4, KeyStreamContinuesAcrossCalls) {
  const std::string key = fromHex("0102030405060708090a0b0c0d0e0f10");
  const std::string data(40, 'z');
  // One TfrxRC4 keeps its place in the key stream between Crypt calls. The split at 13 bytes falls
  // at no block boundary, so two calls must give the same output as one.
  TfrxRC4 rc4(key.data(), key.size());
  std::string split = rc4.Crypt(data.substr(0, 13));
  split += rc4.Crypt(data.substr(13));
  EXPECT_EQ(split, RC4Crypt(key, data));
}

TEST(RC4, EmptyKeyAndEmptyDataAreHarmless) {
  EXPECT_EQ(RC4Crypt("", "").size(), 0u);
  EXPECT_EQ(RC4Crypt("", "abc").size(), 3u);
  // An empty key must give the same output as a key of one zero byte, which is what this line
  // pins.
  EXPECT_EQ(RC4Crypt("", "abc"), RC4Crypt(std::string(1, '\0'), "abc"));
}

}  // namespace
}  // namespace fr
