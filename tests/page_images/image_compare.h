// Two renderings of one page side by side: pixels whose colour differs by
// more than anti-aliasing explains, counted over the whole page.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fr {

struct ImageDifference {
  bool SameSize = false;
  double DifferentShare = 1;  // of the pixels both images have
  long Different = 0, Compared = 0;
  int FirstX = -1, FirstY = -1;
  std::string Describe() const {
    return std::to_string(Different) + " of " + std::to_string(Compared) + " pixels differ, the first at (" +
           std::to_string(FirstX) + ", " + std::to_string(FirstY) + ")";
  }
};

// Opaque RGB pixels, row by row.
struct Image {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> RGB;

  const std::uint8_t* At(int x, int y) const {
    return RGB.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)) * 3;
  }
  // The share of pixels darker than light grey.
  double InkShare() const {
    if (Width == 0 || Height == 0) return 0;
    long ink = 0;
    for (std::size_t i = 0; i + 2 < RGB.size(); i += 3)
      if (RGB[i] + RGB[i + 1] + RGB[i + 2] < 3 * 160) ++ink;
    return static_cast<double>(ink) / (static_cast<double>(Width) * Height);
  }

  static Image FromSurface(cairo_surface_t* s) {
    Image img;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(s),
                                                        cairo_image_surface_get_height(s));
      // Transparent parts count as the white paper under them.
      cairo_t* cr = cairo_create(rgb);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      cairo_set_source_surface(cr, s, 0, 0);
      cairo_paint(cr);
      cairo_destroy(cr);
      cairo_surface_flush(rgb);
      img.Width = cairo_image_surface_get_width(rgb);
      img.Height = cairo_image_surface_get_height(rgb);
      const unsigned char* data = cairo_image_surface_get_data(rgb);
      const int stride = cairo_image_surface_get_stride(rgb);
      img.RGB.reserve(static_cast<std::size_t>(img.Width) * static_cast<std::size_t>(img.Height) * 3);
      for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
          const std::uint32_t v = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
          img.RGB.insert(img.RGB.end(), {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                                         static_cast<std::uint8_t>(v)});
        }
      cairo_surface_destroy(rgb);
    }
    cairo_surface_destroy(s);
    return img;
  }
  static Image FromPNGFile(const std::string& file) { return FromSurface(cairo_image_surface_create_from_png(file.c_str())); }
  static Image FromPNGBytes(const std::string& png) {
    struct Reader {
      const std::string* Bytes;
      std::size_t At = 0;
    } reader{&png};
    auto read = [](void* closure, unsigned char* out, unsigned int length) -> cairo_status_t {
      auto* r = static_cast<Reader*>(closure);
      if (r->Bytes->size() - r->At < length) return CAIRO_STATUS_READ_ERROR;
      std::copy_n(r->Bytes->data() + r->At, length, out);
      r->At += length;
      return CAIRO_STATUS_SUCCESS;
    };
    return FromSurface(cairo_image_surface_create_from_png_stream(read, &reader));
  }
  void SavePNG(const std::string& file) const {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max(Width, 1), std::max(Height, 1));
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        const std::uint8_t* p = At(x, y);
        *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4) = 0xFF000000u | p[0] << 16 | p[1] << 8 | p[2];
      }
    cairo_surface_mark_dirty(s);
    cairo_surface_write_to_png(s, file.c_str());
    cairo_surface_destroy(s);
  }
};

// A pixel differs when a channel is off by more than `threshold` and no
// neighbour within one pixel in the other image comes that close: an edge
// that anti-aliasing moves by a fraction of a pixel is not a difference.
inline ImageDifference Compare(const Image& a, const Image& b, int threshold = 64) {
  ImageDifference d;
  // Page sizes may be rounded either way by one pixel.
  d.SameSize = std::abs(a.Width - b.Width) <= 1 && std::abs(a.Height - b.Height) <= 1;
  const int w = std::min(a.Width, b.Width), h = std::min(a.Height, b.Height);
  if (w == 0 || h == 0) return d;
  auto close = [&](const std::uint8_t* p, const std::uint8_t* q) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(int(p[k]) - int(q[k])) > threshold) return false;
    return true;
  };
  auto near = [&](const Image& x, const Image& y, int px, int py) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int qx = px + dx, qy = py + dy;
        if (qx >= 0 && qy >= 0 && qx < w && qy < h && close(x.At(px, py), y.At(qx, qy))) return true;
      }
    return false;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      ++d.Compared;
      if (close(a.At(x, y), b.At(x, y))) continue;
      if (near(a, b, x, y) && near(b, a, x, y)) continue;
      if (d.Different++ == 0) {
        d.FirstX = x;
        d.FirstY = y;
      }
    }
  d.DifferentShare = static_cast<double>(d.Different) / static_cast<double>(d.Compared);
  return d;
}

}  // namespace fr
