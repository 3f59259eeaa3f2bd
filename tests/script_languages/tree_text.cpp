/*
 * Builds the compact tree text that table-driven tests compare against. ParseIn parses with a new
 * host and parser and copies the error message and position. It then splits the root's children:
 * the "types" child becomes space-separated name=type pairs, and every other child is rendered by
 * the recursive TreeText.
 */
#include "tests/script_languages/tree_text.h"

#include "script/il_parser.h"

namespace fr::tree_text {

// Children are rendered depth first inside parentheses; an element with no text and no children is
// just its name.
std::string TreeText(const TfsXMLItem& item) {
  std::string out = item.Name;
  const std::string text = item.Prop("text");
  if (!text.empty()) out += "=" + text;
  if (item.Count() > 0) {
    out += "(";
    for (int i = 0; i < item.Count(); ++i) {
      if (i > 0) out += " ";
      out += TreeText(item[i]);
    }
    out += ")";
  }
  return out;
}

ParseOutcome ParseIn(const std::string& language, const std::string& src) {
  TfsSimpleParseHost host;
  TfsILParser parser(host);
  parser.SelectLanguage(language);
  ParseOutcome r;
  r.Ok = parser.MakeILScript(src);
  r.ErrorMsg = host.ErrorMsg;
  r.ErrorPos = fsPosText(host.ErrorPos);
  const TfsXMLItem& root = parser.ILScript().Root();
  for (int i = 0; i < root.Count(); ++i) {
    if (root[i].Name == "types") {
      for (int k = 0; k < root[i].Count(); ++k) {
        if (!r.Types.empty()) r.Types += " ";
        r.Types += root[i][k].Name + "=" + root[i][k].Prop("type");
      }
      continue;
    }
    if (!r.Tree.empty()) r.Tree += " ";
    r.Tree += TreeText(root[i]);
  }
  return r;
}

std::string Crlf(const std::string& src) {
  std::string out;
  for (char c : src) {
    // A CR is inserted before every LF, so text that already has CRLF comes out as CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace fr::tree_text
