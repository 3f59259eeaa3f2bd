/*
 * Converts picture bytes to straight RGBA pixels and turns RGBA back into PDF image data.
 * DecodePicture recognises JPEG or PNG by signature and refuses PNGs whose declared size is too
 * large for their byte count. EncodePDFImage flattens the pixels onto white into a JPEG and keeps
 * alpha as a separate soft mask. DrawHatch draws brush hatching on a raster canvas, and
 * CanvasPixels reads a canvas back as the same TDecoded form EncodePDFImage accepts.
 */
#include "pdf/picture_image.h"

#include <cairo.h>

#include <algorithm>

#include "pdf/jpeg_writer.h"
#include "pdf/page_content.h"
#include "platform/raster_canvas.h"
#include "report/views.h"

namespace fr {
namespace {

bool decodePNG(std::string_view data, TDecoded& out) {
  // Cairo pulls the PNG through read, which serves exact slices of data and fails once fewer bytes
  // remain than were asked for.
  struct Reader {
    std::string_view data;
    std::size_t pos = 0;
  } reader{data};
  auto read = [](void* closure, unsigned char* buf, unsigned int len) -> cairo_status_t {
    auto* r = static_cast<Reader*>(closure);
    if (r->data.size() - r->pos < len) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(r->data.data() + r->pos, len, buf);
    r->pos += len;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(read, &reader);
  // A failed load still returns a surface object, and that object must be destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_t* argb = s;
  // Other formats are painted onto a new ARGB32 surface, so the loop below reads only one layout.
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
    argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s),
                                      cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  cairo_surface_flush(argb);
  out.Width = cairo_image_surface_get_width(argb);
  out.Height = cairo_image_surface_get_height(argb);
  const int stride = cairo_image_surface_get_stride(argb);
  const unsigned char* px = cairo_image_surface_get_data(argb);
  out.RGBA.resize(static_cast<std::size_t>(out.Width) * out.Height * 4);
  for (int y = 0; y < out.Height && px; ++y)
    for (int x = 0; x < out.Width; ++x) {
      std::uint32_t v;
      // Cairo stores each ARGB32 pixel as a native 32-bit value, with alpha in the top byte and
      // the colours premultiplied by it.
      std::copy_n(px + static_cast<std::size_t>(y) * stride + x * 4, 4, reinterpret_cast<unsigned char*>(&v));
      const std::uint8_t a = v >> 24;
      // Undoes the premultiplication with rounding: alpha 128 and a stored 64 give (16320 + 64) /
      // 128 = 128. Fully transparent pixels become 0.
      auto un = [a](std::uint32_t c) -> std::uint8_t { return a ? static_cast<std::uint8_t>(std::min(255u, (c * 255 + a / 2) / a)) : 0; };
      std::uint8_t* o = &out.RGBA[(static_cast<std::size_t>(y) * out.Width + x) * 4];
      o[0] = un((v >> 16) & 0xFF);
      o[1] = un((v >> 8) & 0xFF);
      o[2] = un(v & 0xFF);
      o[3] = a;
    }
  cairo_surface_destroy(argb);
  // A picture with zero width or height counts as a failure.
  return out.Width > 0 && out.Height > 0;
}

}  // namespace

bool DecodePicture(std::string_view data, TDecoded& out, std::string& error) {
  // JPEG is recognised by its first two bytes; its three-byte pixels each gain an opaque alpha.
  if (data.size() > 2 && std::uint8_t(data[0]) == 0xFF && std::uint8_t(data[1]) == 0xD8) {
    TJPEGImage j;
    if (!DecodeJPEG(data, j, &error)) return false;
    out.Width = j.Width;
    out.Height = j.Height;
    out.RGBA.resize(static_cast<std::size_t>(j.Width) * j.Height * 4);
    for (std::size_t i = 0, n = static_cast<std::size_t>(j.Width) * j.Height; i < n; ++i) {
      std::copy_n(&j.Pixels[i * 3], 3, &out.RGBA[i * 4]);
      out.RGBA[i * 4 + 3] = 255;
    }
    return true;
  }
  if (data.size() > 24 && data.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) {
    // The size stands in the header chunk, before any pixel data.
    auto be32 = [&](std::size_t at) {
      return static_cast<long>(std::uint8_t(data[at])) << 24 | static_cast<long>(std::uint8_t(data[at + 1])) << 16 |
             static_cast<long>(std::uint8_t(data[at + 2])) << 8 | static_cast<long>(std::uint8_t(data[at + 3]));
    };
    // Width and height are read at offsets 16 and 20, past the 8-byte signature and the first
    // chunk's length and type. The width is tested alone before the product. Sizes of zero or
    // below skip the test and are left to the decoder.
    const long w = be32(16), h = be32(20);
    if (w > 0 && h > 0 && (w > MaxDecodedPixels(data.size()) || w * h > MaxDecodedPixels(data.size()))) {
      error = "PNG picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large for its " +
              std::to_string(data.size()) + " bytes";
      return false;
    }
    if (decodePNG(data, out)) return true;
    error = "broken PNG picture";
    return false;
  }
  error = "unknown picture format";
  return false;
}

bool EncodePDFImage(const TDecoded& d, int quality, TfrxPDFImage& image) {
  TJPEGImage j;
  j.Width = d.Width;
  j.Height = d.Height;
  j.Pixels.resize(static_cast<std::size_t>(d.Width) * d.Height * 3);
  std::string mask(static_cast<std::size_t>(d.Width) * d.Height, '\xFF');
  bool transparent = false;
  for (std::size_t i = 0, n = mask.size(); i < n; ++i) {
    const std::uint8_t* p = &d.RGBA[i * 4];
    const unsigned a = p[3];
    // Colours are composited over white by alpha, with rounding: alpha 0 gives 255, and alpha 128
    // over black gives 32512 / 255 = 127.
    for (int c = 0; c < 3; ++c) j.Pixels[i * 3 + c] = static_cast<std::uint8_t>((p[c] * a + 255 * (255 - a) + 127) / 255);
    mask[i] = static_cast<char>(a);
    transparent |= a != 255;
  }
  image.Width = d.Width;
  image.Height = d.Height;
  // Width and Height are already set even when JPEG encoding fails.
  if (!EncodeJPEG(j, quality, image.JPEG)) return false;
  // The alpha bytes become the soft mask only when some pixel is not fully opaque.
  if (transparent) image.Mask = std::move(mask);
  return true;
}

void DrawHatch(TRasterCanvas& c, int style, std::uint32_t color, int s) {
  // Lines are s pixels wide and 8 × s apart, so an s of 2 spaces them 16 pixels.
  const int w = c.Width(), h = c.Height(), step = 8 * s;
  const bool hor = style == bsHorizontal || style == bsCross, ver = style == bsVertical || style == bsCross;
  const bool fd = style == bsFDiagonal || style == bsDiagCross, bd = style == bsBDiagonal || style == bsDiagCross;
  for (int y = 0; hor && y < h; y += step) c.Line(0, y, w, y, color, s);
  for (int x = 0; ver && x < w; x += step) c.Line(x, 0, x, h, color, s);
  // Diagonals start h to the left of the canvas, so the 45-degree lines also cover the lower left
  // corner. The cross style draws both directions from the same offsets.
  for (int k = -h; (fd || bd) && k < w; k += step) {
    if (fd) c.Line(k, 0, k + h, h, color, s);
    if (bd) c.Line(k, h, k + h, 0, color, s);
  }
}

TDecoded CanvasPixels(const TRasterCanvas& canvas) {
  TDecoded d;
  d.Width = canvas.Width();
  d.Height = canvas.Height();
  d.RGBA.resize(static_cast<std::size_t>(d.Width) * d.Height * 4);
  // Rows are copied top to bottom into the same RGBA layout that DecodePicture produces.
  for (int y = 0; y < d.Height; ++y)
    for (int x = 0; x < d.Width; ++x) {
      const TPixel p = canvas.PixelAt(x, y);
      std::uint8_t* o = &d.RGBA[(static_cast<std::size_t>(y) * d.Width + x) * 4];
      o[0] = p.R;
      o[1] = p.G;
      o[2] = p.B;
      o[3] = p.A;
    }
  return d;
}

}  // namespace fr
