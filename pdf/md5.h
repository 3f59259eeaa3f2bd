// MD5 message digest (RFC 1321): document identifiers, picture sharing and the
// key derivation of protected documents.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fr {

using TfrxMD5Digest = std::array<std::uint8_t, 16>;

class TfrxMD5 {
 public:
  TfrxMD5() { Init(); }

  // Starts a new message; the object can be reused after Finalize.
  void Init();
  void Update(const void* data, std::size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  // Pads the message, returns the digest and leaves the object finalised:
  // further Update calls need a new Init.
  TfrxMD5Digest Finalize();

 private:
  void Transform(const std::uint8_t* block);

  std::array<std::uint32_t, 4> FState{};
  std::uint64_t FBitCount = 0;
  std::array<std::uint8_t, 64> FBuffer{};
  std::size_t FBuffered = 0;
};

// One-shot helpers.
TfrxMD5Digest MD5Digest(std::string_view data);
// Lower-case hexadecimal, as the PDF file identifier is written.
std::string MD5DigestToHex(const TfrxMD5Digest& digest);
std::string MD5String(std::string_view data);

}  // namespace fr
