/*
 * Reads integers and floats from attribute text, and expands page-list text into a sorted set of
 * page numbers capped at a limit.
 */
#include "report/page_numbers.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "report/properties.h"

namespace fr {

int AttrToInt(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  (void)p;
  // Text after the digits is ignored, so "12px" gives 12. A value beyond the 32-bit range, or text
  // with no digits, gives 0.
  if (ec != std::errc() || v < INT32_MIN || v > INT32_MAX) return 0;
  return static_cast<int>(v);
}

double AttrToFloat(std::string_view s, double fallback) {
  double d = 0;
  if (s.empty() || !XmlToFloat(s, d)) return fallback;
  return d;
}

std::set<int> ParsePageNumbers(std::string_view list, int limit) {
  std::set<int> pages;
  std::string clean;
  for (char c : list)
    if (c != ' ' && c != '\t') clean += c;
  std::size_t start = 0;
  // Using <= lets the piece after the last separator be read; start then passes the end and the
  // loop stops.
  while (start <= clean.size()) {
    std::size_t comma = clean.find_first_of(",;", start);
    if (comma == std::string::npos) comma = clean.size();
    std::string_view piece(clean.data() + start, comma - start);
    start = comma + 1;
    if (piece.empty()) continue;
    auto number = [](std::string_view t, int& out) {
      auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
      // A number must fill its whole piece and be positive, so "0", "3x" and "-2" are skipped.
      return ec == std::errc() && p == t.data() + t.size() && out > 0;
    };
    auto dash = piece.find('-');
    int a = 0, b = 0;
    if (dash == std::string_view::npos) {
      if (number(piece, a) && a <= limit) pages.insert(a);
      continue;
    }
    if (!number(piece.substr(0, dash), a) || !number(piece.substr(dash + 1), b)) continue;
    if (a > b) std::swap(a, b);
    // Example with limit 5: "2-4;9" gives {2, 3, 4}, and "7-9" adds nothing because the range
    // starts above the limit.
    for (int i = a; i <= std::min(b, limit); ++i) pages.insert(i);
  }
  return pages;
}

}  // namespace fr
