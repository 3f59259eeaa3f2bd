/*
 * Sums the advances that CharAdvances reports for the current font; an empty text measures 0.
 */
#include "platform/canvas.h"

namespace fr {

int TDeviceCanvas::TextWidth(std::u32string_view text) {
  std::vector<int> adv;
  CharAdvances(text, adv);
  int w = 0;
  for (int a : adv) w += a;
  return w;
}

}  // namespace fr
