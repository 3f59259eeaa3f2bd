// Number texts met in prepared pages: attribute values and page lists.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace fr {

// Leading decimal integer of an attribute value (blanks and sign allowed);
// anything unreadable or out of range counts as 0.
int AttrToInt(std::string_view s);
// Number attribute; an empty or unreadable value gives `fallback`.
double AttrToFloat(std::string_view s, double fallback);

// "1,3-5" -> {1,3,4,5}. Blanks are ignored; a reversed range is read forwards;
// pieces that are not numbers are skipped. Numbers above `limit` are dropped
// so "1-999999999" cannot make a huge set.
std::set<int> ParsePageNumbers(std::string_view list, int limit);

}  // namespace fr
