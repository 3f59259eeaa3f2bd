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

// Decodes to RGB (grey pictures are expanded). Broken data gives false and a
// message, never a crash: libjpeg's fatal errors are turned into returns.
bool DecodeJPEG(std::string_view data, TJPEGImage& out, std::string* error = nullptr);

}  // namespace fr
