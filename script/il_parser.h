// The grammar-driven parser: interprets a language's grammar document against
// a source text and writes the intermediate program tree.
//
// Languages are registered as `Name=GrammarText`; every grammar embedded at
// build time (script/grammars/*.xml) is registered on the first lookup.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "script/source_position.h"
#include "script/tokenizer.h"
#include "script/xml_document.h"

namespace fr {

// Raised for an unknown language, a broken grammar ("Invalid language
// definition") and unreadable unit files. Syntax errors are not raised.
class EfsParserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the parser needs from the program it parses for. The script
// implements it; the parser never depends on the interpreter.
class TfsParseHost {
 public:
  virtual ~TfsParseHost() = default;

  // The outcome of a parse: message ("" when none) and position (none when
  // none), and the unit that failed (only set when still empty).
  virtual void SetErrorMsg(const std::string& msg) = 0;
  virtual void SetErrorPos(TfsSourcePos pos) = 0;
  virtual std::string ErrorUnit() const = 0;
  virtual void SetErrorUnit(const std::string& unitName) = 0;

  // OnGetUnit: returns false when no handler is assigned, so the unit is
  // looked up in IncludePath instead; true with the text (possibly empty) otherwise.
  virtual bool GetUnit(const std::string& unitName, std::string& unitText) = 0;
  // Directories searched for unit files, in order ("" is the current directory).
  virtual std::vector<std::string> IncludePath() const = 0;
  // Bytes 128..255 are identifier bytes (national letters).
  virtual bool ExtendedCharset() const = 0;
};

// A ready-made host holding plain fields; for tools and tests.
class TfsSimpleParseHost : public TfsParseHost {
 public:
  std::string ErrorMsg, ErrorUnitName;
  TfsSourcePos ErrorPos;
  std::vector<std::string> IncludeDirs{""};
  bool Extended = true;
  // Units served by name (like an OnGetUnit handler) when UseUnitTexts is on.
  bool UseUnitTexts = false;
  std::vector<std::pair<std::string, std::string>> UnitTexts;

  void SetErrorMsg(const std::string& msg) override { ErrorMsg = msg; }
  void SetErrorPos(TfsSourcePos pos) override { ErrorPos = pos; }
  std::string ErrorUnit() const override { return ErrorUnitName; }
  void SetErrorUnit(const std::string& unitName) override { ErrorUnitName = unitName; }
  bool GetUnit(const std::string& unitName, std::string& unitText) override;
  std::vector<std::string> IncludePath() const override { return IncludeDirs; }
  bool ExtendedCharset() const override { return Extended; }
};

// Language registry. Registering an existing name replaces its grammar.
void fsRegisterLanguage(const std::string& name, const std::string& grammar);
// The grammar text; an unknown name raises "Language '%s' not found".
std::string fsGetLanguage(const std::string& name);
std::vector<std::string> fsGetLanguageList();

class TfsILParser {
 public:
  explicit TfsILParser(TfsParseHost& program);
  ~TfsILParser();
  TfsILParser(const TfsILParser&) = delete;
  TfsILParser& operator=(const TfsILParser&) = delete;

  // Loads the grammar and applies its lexical settings and reserved words.
  void SelectLanguage(const std::string& languageName);
  // Parses text into ILScript(); false on a syntax error, whose text and
  // position are then in the host. Raises EfsParserError for broken grammars.
  bool MakeILScript(const std::string& text);

  TfsXMLDocument& ILScript() noexcept { return FILScript; }
  // The selected language's grammar (shared, read-only); empty before SelectLanguage.
  const TfsXMLDocument& Grammar() const noexcept;
  TfsParser& Parser() noexcept { return FParser; }
  TfsParseHost& Program() noexcept { return FProgram; }
  const std::string& LangName() const noexcept { return FLangName; }
  // "declarevars" "0": unknown identifiers are declared on first use.
  bool NeedDeclareVars() const noexcept { return FNeedDeclareVars; }
  // Units already included in this compilation (shared with unit parsers).
  std::vector<std::string>& UnitsList() noexcept { return FUnitsList; }

  // Nesting of grammar elements beyond this records "Program nesting too deep"
  // instead of exhausting the stack.
  static constexpr int MaxDepth = 2000;

 private:
  struct Impl;
  TfsParseHost& FProgram;
  TfsXMLDocument FILScript;
  TfsParser FParser;
  std::string FLangName;
  bool FNeedDeclareVars = true;
  std::vector<std::string> FUnitsList;
  std::unique_ptr<Impl> FImpl;
};

}  // namespace fr
