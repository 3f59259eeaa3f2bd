// Pictures for a PDF page: stored pictures (JPEG, PNG) decoded, and RGBA
// pixels encoded as a JPEG with a soft mask for their transparency.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fr {

class TRasterCanvas;
struct TfrxPDFImage;

// Pictures as stored: JPEG or PNG; RGBA, not premultiplied.
struct TDecoded {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> RGBA;
};

// False, with the reason, for data that is neither a JPEG nor a PNG, that is
// damaged, or that claims more pixels than its size can carry.
bool DecodePicture(std::string_view data, TDecoded& out, std::string& error);
// Transparent pixels are painted on white; their coverage becomes the mask.
bool EncodePDFImage(const TDecoded& d, int quality, TfrxPDFImage& image);
// The canvas's pixels.
TDecoded CanvasPixels(const TRasterCanvas& canvas);
// Brush hatching lines over the whole canvas, s device pixels per pixel.
void DrawHatch(TRasterCanvas& c, int style, std::uint32_t color, int s);

}  // namespace fr
