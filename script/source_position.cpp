/*
 * Writes positions as "line:column" text and reads them back; fsPosText and the stream operator
 * both build on fsAppendPos.
 */
#include "script/source_position.h"

#include <charconv>
#include <ostream>

namespace fr {

void fsAppendPos(std::string& out, TfsSourcePos pos) {
  if (pos.Empty()) return;
  char buf[16];
  // to_chars writes no terminator and returns where it stopped, so the append takes exactly the
  // digits; 16 bytes hold any int.
  out.append(buf, std::to_chars(buf, buf + sizeof buf, pos.Line).ptr);
  out += ':';
  out.append(buf, std::to_chars(buf, buf + sizeof buf, pos.Col).ptr);
}

std::string fsPosText(TfsSourcePos pos) {
  std::string s;
  fsAppendPos(s, pos);
  return s;
}

std::ostream& operator<<(std::ostream& out, TfsSourcePos pos) { return out << fsPosText(pos); }

TfsSourcePos fsPosFromText(std::string_view text) {
  TfsSourcePos pos;
  const char* const end = text.data() + text.size();
  auto r = std::from_chars(text.data(), end, pos.Line);
  if (r.ec != std::errc() || r.ptr == end || *r.ptr != ':') return {};
  r = std::from_chars(r.ptr + 1, end, pos.Col);
  // "3:5" parses; "3:", "3:5x" and "0:5" all give no position.
  if (r.ec != std::errc() || r.ptr != end || pos.Line <= 0) return {};
  return pos;
}

}  // namespace fr
