// Composition of the order code and the breaker's designation from the series
// and the per-group choices.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/catalogue.h"

namespace fr {

using TChoices = std::array<std::int8_t, GroupCount>;

struct TOrderCode {
  std::string Code;         // the hidden Edit1
  std::string Designation;  // Edit2
};

// Choices outside a code table's range (which the window never produces)
// leave the strings empty instead of reading past the table.
TOrderCode ComposeOrderCode(int series, const TChoices& choices);

}  // namespace fr
