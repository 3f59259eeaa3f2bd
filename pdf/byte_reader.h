// Big-endian reads from untrusted bytes. Every read is bounds-checked; the
// first read past the end sets a sticky failure and all later reads give 0,
// so a parser checks failed() once per stage instead of after every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fr {

class ByteReader {
 public:
  explicit ByteReader(std::string_view data) : FData(data) {}

  bool failed() const { return FFailed; }
  std::size_t pos() const { return FPos; }
  std::size_t size() const { return FData.size(); }
  std::size_t remaining() const { return FFailed ? 0 : FData.size() - FPos; }

  void seek(std::size_t pos) {
    if (pos > FData.size()) fail();
    else if (!FFailed) FPos = pos;
  }
  void skip(std::size_t n) {
    if (n > remaining()) fail();
    else FPos += n;
  }

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }

  std::string_view bytes(std::size_t n) {
    if (n > remaining()) {
      fail();
      return {};
    }
    std::string_view v = FData.substr(FPos, n);
    FPos += n;
    return v;
  }

 private:
  void fail() {
    FFailed = true;
    FPos = FData.size();
  }
  std::uint64_t take(std::size_t n) {
    if (n > remaining()) {
      fail();
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<std::uint8_t>(FData[FPos + i]);
    FPos += n;
    return v;
  }

  std::string_view FData;
  std::size_t FPos = 0;
  bool FFailed = false;
};

}  // namespace fr
