/*
 * Turns a typed text into what the report evaluates back to that text: a single-quoted literal
 * with doubled quotes, or, when it has line breaks, the text itself with each break made CR LF.
 */
#include "app/report_values.h"

namespace fr {

std::string ReportStringExpression(std::string_view text) {
  if (text.find_first_of("\r\n") != std::string_view::npos) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '\r' || c == '\n') {
        out += "\r\n";
        // A CR LF pair counts as one break, so "a\r\nb" stays as it is and "a\nb" becomes
        // "a\r\nb".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        out += c;
      }
    }
    return out;
  }
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  out += '\'';
  return out;
}

}  // namespace fr
