// Pixel probes shared by the tests that draw on the raster canvas.
#pragma once

#include <algorithm>

#include "platform/raster_canvas.h"

namespace fr::test {

// Bounding box of the dark pixels inside `area`; Right < Left when there are none.
inline TRect ink(const TRasterCanvas& c, TRect area) {
  TRect box{area.Right, area.Bottom, area.Left - 1, area.Top - 1};
  for (int y = area.Top; y < area.Bottom; ++y)
    for (int x = area.Left; x < area.Right; ++x) {
      TPixel p = c.PixelAt(x, y);
      if (p.A > 0 && p.R < 160 && p.G < 160 && p.B < 160) {
        box.Left = std::min(box.Left, x);
        box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x);
        box.Bottom = std::max(box.Bottom, y);
      }
    }
  return box;
}

}  // namespace fr::test
