// zlib-format deflate at the fastest level, for PDF streams.
#pragma once

#include <string>
#include <string_view>

namespace fr {

// Throws std::runtime_error only when zlib itself fails (out of memory).
std::string DeflateFast(std::string_view data);

}  // namespace fr
