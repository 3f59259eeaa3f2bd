// The colours templates and scripts may call by name: "red" in a memo's
// <font color=red> tag, clRed in a script.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace fr {

struct TfrxNamedColor {
  std::string_view Name;  // without the "cl" prefix, as "MoneyGreen"
  std::uint32_t Color;    // red in the low byte
};

// Every named colour, in the order of the platform's colour constants.
std::span<const TfrxNamedColor> NamedColors();
// The colour of a name (ASCII case ignored, no "cl" prefix); false when unknown.
bool NamedColorValue(std::string_view name, std::uint32_t& color);

}  // namespace fr
