// Compact text of a program tree for table-driven expectations:
// `assignstmt(dsgn(node=x) expr(number=1))`. Positions are left out; they are
// checked where they matter through the parse error position.
#pragma once

#include <string>

#include "script/xml_document.h"

namespace fr::tree_text {

std::string TreeText(const TfsXMLItem& item);

struct ParseOutcome {
  bool Ok = false;
  std::string Tree;   // the program's statements and declarations, without the type aliases
  std::string Types;  // the copied type aliases: `int=integer long=integer`
  std::string ErrorMsg;
  std::string ErrorPos;
};

// Parses src in the given language with a plain host (national letters on).
ParseOutcome ParseIn(const std::string& language, const std::string& src);

// Line ends as the system's scripts carry them (the Basic dialect needs CR).
std::string Crlf(const std::string& src);

}  // namespace fr::tree_text
