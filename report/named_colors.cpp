/*
 * Holds the fixed table of colour names and values that templates and scripts refer to, hands it
 * out as a read-only span, and resolves a name to its value by a linear search.
 */
#include "report/named_colors.h"

#include "platform/font.h"
#include "report/text_codec.h"

namespace fr {

namespace {

constexpr TfrxNamedColor kColors[] = {
    {"Black", 0x000000},      {"Maroon", 0x000080},   {"Green", 0x008000},   {"Olive", 0x008080},
    {"Navy", 0x800000},       {"Purple", 0x800080},   {"Teal", 0x808000},    {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},     {"Red", 0x0000FF},      {"Lime", 0x00FF00},    {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},       {"Fuchsia", 0xFF00FF},  {"Aqua", 0xFFFF00},    {"White", 0xFFFFFF},
    {"LtGray", 0xC0C0C0},     {"DkGray", 0x808080},   {"MoneyGreen", 0xC0DCC0}, {"SkyBlue", 0xF0CAA6},
    {"Cream", 0xF0FBFF},      {"MedGray", 0xA4A0A0},  {"None", clNone},      {"Default", 0x20000000},
};

}  // namespace

std::span<const TfrxNamedColor> NamedColors() { return kColors; }

bool NamedColorValue(std::string_view name, std::uint32_t& color) {
  // Names are compared with SameTextAscii, so "navy" and "NAVY" both match. The first matching
  // entry wins, and on a miss `color` is left as it was.
  for (const TfrxNamedColor& c : kColors)
    if (SameTextAscii(c.Name, name)) {
      color = c.Color;
      return true;
    }
  return false;
}

}  // namespace fr
