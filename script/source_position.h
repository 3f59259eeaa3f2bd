// A place in a script's source: line and column, both counted from 1, the
// column in characters (what an editor shows). Line 0 means "no position".
//
// Positions travel as this value through the parser, the compiler and the
// program model; fsPosText gives the one text form every message uses
// ("3:5"), and fsPosFromText reads it back (the program tree keeps
// positions as `pos="3:5"` attributes).
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace fr {

struct TfsSourcePos {
  int Line = 0;
  int Col = 0;

  bool Empty() const noexcept { return Line <= 0; }
  friend bool operator==(const TfsSourcePos&, const TfsSourcePos&) = default;
};

// "line:column", or "" for no position.
std::string fsPosText(TfsSourcePos pos);
// Appends the text form to out (the parser writes many positions).
void fsAppendPos(std::string& out, TfsSourcePos pos);
// The value of a "line:column" text; no position for any other text.
TfsSourcePos fsPosFromText(std::string_view text);
// Writes the text form (for messages built on streams).
std::ostream& operator<<(std::ostream& out, TfsSourcePos pos);

}  // namespace fr
