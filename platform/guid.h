// A new random GUID in its braced text form, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace fr {

using TGUID = std::array<std::uint8_t, 16>;

TGUID NewGUID();  // version 4, variant 1
std::string GUIDToString(const TGUID& g);
inline std::string NewGUIDString() { return GUIDToString(NewGUID()); }

}  // namespace fr
