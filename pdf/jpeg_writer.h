// JPEG encoding of rasterised objects and decoding of JPEG pictures (libjpeg).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fr {

// Pixels row by row without padding, `components` bytes each (1: grey, 3: RGB).
struct TJPEGImage {
  int Width = 0, Height = 0, Components = 3;
  std::vector<std::uint8_t> Pixels;
};

// Baseline JPEG at the given quality (clamped to 1..100). Returns false and
// fills `error` when the image is empty or malformed or libjpeg gives up.
bool EncodeJPEG(const TJPEGImage& image, int quality, std::string& out, std::string* error = nullptr);

// The most pixels a picture of so many bytes may decode to: proportional to
// the data, with a floor for small pictures and a ceiling for any.
long MaxDecodedPixels(std::size_t dataBytes);

// Decodes to RGB (grey pictures are expanded). A picture larger than
// MaxDecodedPixels is refused. Broken data gives false and a
// message, never a crash: libjpeg's fatal errors are turned into returns.
bool DecodeJPEG(std::string_view data, TJPEGImage& out, std::string* error = nullptr);

}  // namespace fr
