/*
 * Keeps a process-wide, case-insensitive registry of language grammars and compiles each grammar
 * document into a graph of GNode elements, cached per language. The graph is then interpreted
 * against a source text by a backtracking recursive matcher that writes the program tree.
 * SelectLanguage fetches the compiled grammar and configures the tokenizer from it. MakeILScript
 * resets the per-run state, drops a byte-order mark, honours a "#language" first line, matches the
 * "program" rule and moves the flat output list under the root. A `uses` node parses each unit
 * with a nested TfsILParser on the same host, sharing the list of included units; the first
 * recorded error wins unless a loop withdraws it or a fatal error replaces it.
 */
#include "script/il_parser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "base/unicode_text.h"

namespace fr {

// Generated at build time from script/grammars/*.xml.
void fsRegisterEmbeddedGrammars();

namespace {

const char* const kInvalidDefinition = "Invalid language definition";
const char* const kTooDeep = "Program nesting too deep";
// Caps nested unit parsers: each one runs with its includer's unitDepth plus one.
constexpr int kMaxUnitDepth = 64;

// Case-insensitive search of the raw attribute text for `name="`, accepted only at the start or
// after a byte <= 32. An attribute with an empty value still counts as present: for `addtext=""
// node="x"` the result is true, while `myaddtext="1"` gives false because 'y' precedes the key.
bool hasAttribute(const TfsXMLItem& item, std::string_view name) {
  std::string_view t = item.Text;
  std::string key = std::string(name) + "=\"";
  for (size_t p = 0; p + key.size() <= t.size(); ++p)
    if ((p == 0 || static_cast<unsigned char>(t[p - 1]) <= 32) && ascii::same(t.substr(p, key.size()), key)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// The registry.

struct Registry {
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> languages;
  // Set before the embedded grammars register, so their calls back into put() do not start the
  // registration again.
  bool embedded = false;

  void ensureEmbedded() {
    // Called with the lock held; the embedded grammars call back into put().
    if (embedded) return;
    embedded = true;
    fsRegisterEmbeddedGrammars();
  }
  // Replaces by case-insensitive name in place, so the list keeps the order of first registration.
  void put(const std::string& name, const std::string& grammar) {
    for (auto& entry : languages)
      if (ascii::same(entry.first, name)) {
        entry.second = grammar;
        return;
      }
    languages.emplace_back(name, grammar);
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

// Tells fsRegisterLanguage that this thread already holds the registry lock inside ensureEmbedded;
// without it the nested call would lock the non-recursive mutex a second time and deadlock.
thread_local bool tEmbedding = false;

}  // namespace

// The embedded grammars are loaded before a caller's grammar is stored, so a caller registering an
// embedded name replaces it rather than being overwritten later.
void fsRegisterLanguage(const std::string& name, const std::string& grammar) {
  Registry& r = registry();
  if (tEmbedding) {  // from fsRegisterEmbeddedGrammars, lock already held
    r.put(name, grammar);
    return;
  }
  std::lock_guard<std::mutex> guard(r.lock);
  tEmbedding = true;
  r.ensureEmbedded();
  tEmbedding = false;
  r.put(name, grammar);
}

namespace {
// Runs f under the registry lock after the embedded grammars are loaded; the result is returned by
// value, so callers get copies made while locked.
template <typename F>
auto withRegistry(F f) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  tEmbedding = true;
  r.ensureEmbedded();
  tEmbedding = false;
  return f(r);
}
}  // namespace

std::string fsGetLanguage(const std::string& name) {
  return withRegistry([&](Registry& r) {
    for (const auto& entry : r.languages)
      if (ascii::same(entry.first, name)) return entry.second;
    // Thrown inside the lambda; the lock guard releases the mutex during unwinding.
    throw EfsParserError("Language '" + name + "' not found");
  });
}

std::vector<std::string> fsGetLanguageList() {
  return withRegistry([](Registry& r) {
    std::vector<std::string> names;
    for (const auto& entry : r.languages) names.push_back(entry.first);
    return names;
  });
}

// With UseUnitTexts on, the result is true even for a name not in UnitTexts. The text is then
// empty, and the unit becomes an empty `uses` item instead of a file lookup.
bool TfsSimpleParseHost::GetUnit(const std::string& unitName, std::string& unitText) {
  if (!UseUnitTexts) return false;
  unitText.clear();
  for (const auto& [name, text] : UnitTexts)
    if (ascii::same(name, unitName)) {
      unitText = text;
      break;
    }
  return true;
}

// ---------------------------------------------------------------------------
// A grammar document turned into a graph of rule elements, built once per
// grammar text and shared by every parser of that language.

namespace {

// Rule is a top-level definition; Ref is any tag that is not an element kind and names another
// rule.
enum class Kind {
  Rule, Char, Keyword, Ident, Number, String, FRString, Eol,
  Sequence, Switch, OptionalSwitch, Optional, Loop, OptionalLoop, Ref
};

struct GNode {
  Kind kind = Kind::Rule;
  std::string name;
  bool hasText = false;
  std::string text;  // lower-cased
  bool hasErr = false;
  std::string errText;
  // When set, the error recorded for this element is withdrawable by an enclosing loop.
  bool term = false;
  // -1 when the attribute is absent, 0 for "0", 1 for any other value, e.g. skip="yes" gives 1.
  int skip = -1;
  std::string node, add, addText;
  bool nodeIsExpr = false, nodeIsUses = false;  // expressions also record where they end
  bool hasAddText = false;
  // Non-owning; every node is owned by CompiledGrammar::nodes.
  std::vector<const GNode*> children;
  const GNode* target = nullptr;  // for Ref; null when the rule does not exist
};

// doc is kept alive because types, parserSection and keywords point into it.
struct CompiledGrammar {
  TfsXMLDocument doc;
  std::vector<std::unique_ptr<GNode>> nodes;
  const GNode* program = nullptr;
  // The program ends with a fixed token (PascalScript's final '.'), after which
  // the text is deliberately left unread; otherwise text the program rule did
  // not take is an error, not something to drop.
  bool programClosed = false;
  std::string leftoverError = "Syntax error";
  const TfsXMLItem* types = nullptr;
  const TfsXMLItem* parserSection = nullptr;
  const TfsXMLItem* keywords = nullptr;
};

// An unknown tag falls through to Ref, so a misspelled kind becomes a reference to a rule of that
// name and fails only when matched.
Kind kindOf(std::string_view tag) {
  static const std::pair<std::string_view, Kind> kinds[] = {
      {"char", Kind::Char},         {"keyword", Kind::Keyword},         {"ident", Kind::Ident},
      {"number", Kind::Number},     {"string", Kind::String},           {"frstring", Kind::FRString},
      {"eol", Kind::Eol},           {"sequence", Kind::Sequence},       {"switch", Kind::Switch},
      {"optionalswitch", Kind::OptionalSwitch}, {"optional", Kind::Optional},
      {"loop", Kind::Loop},         {"optionalloop", Kind::OptionalLoop}};
  for (const auto& [name, kind] : kinds)
    if (ascii::same(tag, name)) return kind;
  return Kind::Ref;
}

// Root children with these names are settings or tables, not rules.
bool isSection(std::string_view tag) {
  return ascii::same(tag, "parser") || ascii::same(tag, "types") || ascii::same(tag, "empty") ||
         ascii::same(tag, "keywords") || ascii::same(tag, "errors");
}

// The flags are computed once so matching does not compare strings.
void setNode(GNode& n, std::string node) {
  n.nodeIsExpr = ascii::same(node, "expr");
  n.nodeIsUses = ascii::same(node, "uses");
  n.node = std::move(node);
}

// One element of a rule with its attributes; an err id becomes its message.
std::unique_ptr<GNode> elementNode(const TfsXMLItem& c, const TfsXMLItem* errors) {
  auto n = std::make_unique<GNode>();
  n->kind = kindOf(c.Name);
  n->name = c.Name;
  n->hasText = hasAttribute(c, "text");
  n->text = ascii::lower(c.Prop("text"));
  std::string err = c.Prop("err");
  if (!err.empty()) {
    n->hasErr = true;
    const TfsXMLItem* e = errors ? errors->FindItem(err) : nullptr;
    n->errText = e ? e->Prop("text") : err;
  }
  n->term = c.Prop("term") == "1";
  std::string skip = c.Prop("skip");
  n->skip = skip.empty() ? -1 : (skip == "0" ? 0 : 1);
  setNode(*n, c.Prop("node"));
  n->add = c.Prop("add");
  n->hasAddText = hasAttribute(c, "addtext");
  n->addText = c.Prop("addtext");
  return n;
}

// Works in three passes: it creates every rule node first, so references resolve whatever order
// rules appear in. It then expands rule bodies with an explicit work stack instead of recursion.
// Finally it resolves references.
std::shared_ptr<const CompiledGrammar> buildGrammar(const std::string& text) {
  auto g = std::make_shared<CompiledGrammar>();
  g->doc.LoadFromString(text);
  const TfsXMLItem& root = g->doc.Root();
  g->parserSection = root.FindItem("parser");
  g->types = root.FindItem("types");
  const TfsXMLItem* errors = nullptr;
  if (g->parserSection) {
    g->keywords = g->parserSection->FindItem("keywords");
    errors = g->parserSection->FindItem("errors");
  }
  // A section inside <parser> is preferred; the root's is the fallback.
  if (!g->keywords) g->keywords = root.FindItem("keywords");
  if (!errors) errors = root.FindItem("errors");

  std::map<std::string, GNode*> rules;
  std::vector<std::pair<const TfsXMLItem*, GNode*>> work;
  for (int i = 0; i < root.Count(); ++i) {
    const TfsXMLItem& item = root.Items(i);
    if (isSection(item.Name)) continue;
    auto rule = std::make_unique<GNode>();
    rule->kind = Kind::Rule;
    rule->name = item.Name;
    setNode(*rule, item.Prop("node"));
    // emplace keeps an existing entry, but a later duplicate is still built; it is just
    // unreachable by name.
    rules.emplace(ascii::lower(item.Name), rule.get());  // the first definition of a name wins
    work.emplace_back(&item, rule.get());
    g->nodes.push_back(std::move(rule));
  }
  // References to the root's `empty` placeholder match nothing and always
  // succeed, so a rule can write a node or a leaf without reading a token.
  if (root.FindItem("empty")) {
    auto placeholder = std::make_unique<GNode>();
    placeholder->name = "empty";
    // The placeholder has kind Rule and no children, so matching it succeeds without reading
    // input. A root item named empty is skipped by isSection, so no real rule takes this key.
    rules.emplace("empty", placeholder.get());
    g->nodes.push_back(std::move(placeholder));
  }
  std::vector<GNode*> refs;
  // Items are popped last-first, but each owner's children are appended in document order, so
  // child order is preserved.
  while (!work.empty()) {
    auto [item, owner] = work.back();
    work.pop_back();
    for (int i = 0; i < item->Count(); ++i) {
      const TfsXMLItem& c = item->Items(i);
      auto n = elementNode(c, errors);
      if (n->kind == Kind::Ref) refs.push_back(n.get());
      owner->children.push_back(n.get());
      work.emplace_back(&c, n.get());
      g->nodes.push_back(std::move(n));
    }
  }
  for (GNode* r : refs) {
    auto it = rules.find(ascii::lower(r->name));
    // Unresolved references keep a null target; matchKind throws kInvalidDefinition only if one is
    // reached.
    if (it != rules.end()) r->target = it->second;
  }
  auto it = rules.find("program");
  if (it != rules.end()) {
    g->program = it->second;
    const GNode* last = g->program->children.empty() ? nullptr : g->program->children.back();
    // For example, a program ending in <char text="."/> is closed.
    g->programClosed = last && (last->kind == Kind::Char || last->kind == Kind::Keyword) && last->hasText;
  }
  // Switches the leftover-text message when the grammar's errors section defines "Statement
  // expected".
  if (errors)
    for (int i = 0; i < errors->Count(); ++i)
      if (errors->Items(i).Prop("text") == "Statement expected") {
        g->leftoverError = "Statement expected";
        break;
      }
  return g;
}

// Compiled grammars by language name; rebuilt when the registered text changes.
std::shared_ptr<const CompiledGrammar> grammarFor(const std::string& name) {
  std::string text = fsGetLanguage(name);
  static std::mutex lock;
  static std::map<std::string, std::pair<std::string, std::shared_ptr<const CompiledGrammar>>> cache;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = cache[ascii::lower(name)];
  if (!slot.second || slot.first != text) {
    slot.second = buildGrammar(text);
    slot.first = std::move(text);
  }
  return slot.second;
}

}  // namespace

// ---------------------------------------------------------------------------
// The matcher. It writes the program tree as it goes: every match pushes its
// items onto one flat list of the items not yet wrapped; a node takes the
// items written since its start as children, a failure drops them.

namespace {

using TfsItems = std::vector<std::unique_ptr<TfsXMLItem>>;

// Attribute texts as the program tree stores them.
std::string posAttributes(TfsSourcePos pos) {
  std::string t = "pos=\"";
  fsAppendPos(t, pos);
  t += '"';
  return t;
}

std::string exprAttributes(TfsSourcePos pos, TfsSourcePos pos1) {
  std::string t = posAttributes(pos);
  t += " pos1=\"";
  fsAppendPos(t, pos1);
  t += '"';
  return t;
}

// The value is XML-encoded so quotes and markup in tokens stay inside the attribute.
std::string leafAttributes(std::string_view value, TfsSourcePos pos) {
  std::string t = "text=\"";
  t += fsXMLEncode(value);
  t += "\" ";
  t += posAttributes(pos);
  return t;
}

std::unique_ptr<TfsXMLItem> newItem(std::string name, std::string text) {
  return std::make_unique<TfsXMLItem>(std::move(name), std::move(text));
}

// "'unit1.pas'" gives "unit1.pas"; a lone "'" is returned unchanged because size must be at least
// 2.
std::string unquoted(std::string s) {
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') return s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

struct TfsILParser::Impl {
  TfsILParser& self;
  std::shared_ptr<const CompiledGrammar> grammar;
  TfsXMLDocument emptyGrammar;
  int unitDepth = 0;

  // State of one MakeILScript run.
  TfsItems out;  // items written and not yet taken into a node
  // Only the first error is kept (see recordError).
  bool hasError = false;
  // True when the kept error came from a term element, so an enclosing loop may drop it.
  bool errorWithdrawable = false;
  // Stops every further match; set for nesting overflow and failed units.
  bool fatal = false;
  std::string errorMsg;
  TfsSourcePos errorPos;
  int depth = 0;
  // The furthest position reached by a successful terminal. It places the generic "Syntax error"
  // when no element reported its own message.
  int furthest = 1;

  explicit Impl(TfsILParser& s) : self(s) {}

  TfsParser& P() { return self.FParser; }

  void reset() {
    out.clear();
    hasError = fatal = errorWithdrawable = false;
    errorMsg.clear();
    errorPos = {};
    depth = 0;
    furthest = 1;
  }

  // Gives the position of the first token at or after position, so nodes and errors point at code
  // rather than preceding blanks. The tokenizer position is restored afterwards.
  [[gnu::noinline]] TfsSourcePos xyAfterSpaces(int position) {
    TfsParser& p = P();
    int save = p.Position();
    p.SetPosition(position);
    p.SkipSpaces();
    TfsSourcePos xy = p.GetXY();
    p.SetPosition(save);
    return xy;
  }

  // Keeps the first error; callers that must replace it clear hasError first.
  [[gnu::noinline]] void recordError(const std::string& msg, TfsSourcePos pos, bool withdrawable) {
    if (hasError) return;
    hasError = true;
    errorMsg = msg;
    errorPos = pos;
    errorWithdrawable = withdrawable;
  }

  void withdrawError() {
    hasError = false;
    errorMsg.clear();
    errorPos = {};
  }

  // The items written since out0 become the children of a new node.
  [[gnu::noinline]] void wrap(const GNode& n, size_t out0, int pos0) {
    const TfsSourcePos at = xyAfterSpaces(pos0);
    if (n.nodeIsUses) {
      includeUnits(out0, at);
      return;
    }
    auto node = newItem(n.node, n.nodeIsExpr ? exprAttributes(at, P().GetXY()) : posAttributes(at));
    for (size_t i = out0; i < out.size(); ++i) node->AddItem(std::move(out[i]));
    out.resize(out0);
    out.push_back(std::move(node));
  }

  // The position is the tokenizer's current one, after the token just read.
  [[gnu::noinline]] void writeLeaf(const std::string& name, std::string_view value) {
    out.push_back(newItem(name, leafAttributes(value, P().GetXY())));
  }

  // A report field reference reads as the call Get('reference').
  void writeFieldReference(const std::string& reference, int start) {
    const TfsSourcePos at = P().GetXY(start);
    auto dsgn = newItem("dsgn", posAttributes(at));
    dsgn->AddItem(newItem("node", leafAttributes("Get", at)));
    TfsXMLItem& expr = dsgn->AddItem(newItem("expr", exprAttributes(at, P().GetXY())));
    expr.AddItem(newItem("string", leafAttributes("'" + reference + "'", at)));
    out.push_back(std::move(dsgn));
  }

  // Char skips spaces first unless skip is 0; other kinds rely on the tokenizer. An empty token is
  // a failure. When text is set, the token must equal it, lower-cased unless CaseSensitive.
  [[gnu::noinline]] bool matchTerminal(const GNode& n, std::string& token) {
    TfsParser& p = P();
    switch (n.kind) {
      case Kind::Char:
        if (n.skip != 0) p.SkipSpaces();
        token = p.GetChar();
        break;
      case Kind::Keyword: token = p.GetWord(); break;
      case Kind::Ident: token = p.GetIdent(); break;
      case Kind::Number: token = p.GetNumber(); break;
      case Kind::String: token = p.GetString(); break;
      case Kind::Eol:
        // The end of the text ends the last line too, newline or not.
        if (!p.GetEOL() && p.Position() <= p.Size()) return false;
        token = "\n";
        return true;
      case Kind::FRString: {
        int start = p.Position();
        token = p.GetFRString();
        if (token.empty()) return false;
        // Writes its tree right away, before the node and add handling in match.
        writeFieldReference(token, start);
        break;
      }
      default: return false;
    }
    if (token.empty()) return false;
    if (!n.hasText) return true;
    return p.CaseSensitive ? token == n.text : ascii::lower(token) == n.text;
  }

  bool matchChildren(const GNode& n) {
    for (const GNode* c : n.children)
      if (!match(*c)) return false;
    return true;
  }

  // Repeats the children at least once. With text set, that text is a separator character, e.g.
  // text="," for comma lists. Without a separator after a pass the loop stops, rewinding to just
  // before the attempted separator.
  [[gnu::noinline]] bool matchLoop(const GNode& n) {
    TfsParser& p = P();
    const bool errorBefore = hasError;
    int passes = 0;
    while (true) {
      int passStart = p.Position();
      if (!matchChildren(n)) break;
      ++passes;
      int afterPass = p.Position();
      if (n.hasText) {
        p.SkipSpaces();
        std::string c = p.GetChar();
        if (c.empty() || ascii::lower(c) != n.text) {
          p.SetPosition(afterPass);
          break;
        }
      }
      // A pass that consumed nothing would repeat forever, so the loop stops.
      if (p.Position() == passStart || fatal) break;
    }
    if (passes == 0) return false;
    // Once at least one pass succeeded, an error first recorded during the loop is dropped if it
    // is not fatal and the loop has skip 1 or the error came from a term element.
    if (!errorBefore && hasError && !fatal && (n.skip == 1 || errorWithdrawable)) withdrawError();
    return true;
  }

  // Matches an element by its kind; terminals leave their token in token.
  bool matchKind(const GNode& n, int pos0, size_t out0, std::string& token) {
    TfsParser& p = P();
    switch (n.kind) {
      case Kind::Rule:
      case Kind::Sequence: return matchChildren(n);
      case Kind::Optional:
        if (!matchChildren(n)) drop(pos0, out0);
        return true;
      case Kind::Switch:
      case Kind::OptionalSwitch:
        for (const GNode* c : n.children)
          if (match(*c)) return true;
        return n.kind == Kind::OptionalSwitch;
      case Kind::Loop: return matchLoop(n);
      case Kind::OptionalLoop:
        if (!matchLoop(n)) drop(pos0, out0);
        return true;
      case Kind::Ref:
        if (!n.target) throw EfsParserError(kInvalidDefinition);
        return match(*n.target);
      default: {
        const bool ok = matchTerminal(n, token);
        if (ok) furthest = std::max(furthest, p.Position());
        return ok;
      }
    }
  }

  void drop(int pos0, size_t out0) {
    P().SetPosition(pos0);
    out.resize(out0);
  }

  // Every element is matched through here: the depth guard, kind dispatch, then writing node and
  // add items. On failure it records the element's err message and discards its input and output.
  bool match(const GNode& n) {
    if (fatal) return false;
    const int pos0 = P().Position();
    const size_t out0 = out.size();
    if (++depth > MaxDepth) {
      fatal = true;
      // Cleared so the nesting message replaces any earlier error.
      hasError = false;
      recordError(kTooDeep, xyAfterSpaces(pos0), false);
      --depth;
      return false;
    }
    std::string token;  // only terminals fill it
    bool ok = matchKind(n, pos0, out0, token) && !fatal;
    // For a Ref the node wraps what the referenced rule wrote. add writes the token, which is
    // empty for non-terminals, unless addtext is given.
    if (ok && n.kind != Kind::Rule) {
      if (!n.node.empty()) wrap(n, out0, pos0);
      if (!n.add.empty()) writeLeaf(n.add, n.hasAddText ? n.addText : token);
      const bool leafOrRef = n.kind != Kind::Sequence && n.kind != Kind::Switch && n.kind != Kind::OptionalSwitch &&
                             n.kind != Kind::Optional && n.kind != Kind::Loop && n.kind != Kind::OptionalLoop;
      // Terminals and references may carry children, matched after them as a trailing sequence.
      if (leafOrRef && !n.children.empty()) ok = matchChildren(n);
    }
    if (ok) {
      // A rule wraps after its whole body has matched, so its node holds all of it.
      if (n.kind == Kind::Rule && !n.node.empty()) wrap(n, out0, pos0);
    } else {
      // The error is withdrawable only when the element is marked term.
      if (n.hasErr) recordError(n.errText, xyAfterSpaces(pos0), n.term);
      drop(pos0, out0);
    }
    --depth;
    return ok;
  }

  // The `uses` node just matched at out0: its file leaves become the units'
  // program trees, the last first; the node itself leaves nothing behind.
  void includeUnits(size_t out0, TfsSourcePos at) {
    TfsItems body(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(out0)),
                  std::make_move_iterator(out.end()));
    out.resize(out0);
    for (size_t k = body.size(); k-- > 0;) {
      if (body[k]->Name != "file" || body[k]->Count() > 0) continue;
      const std::string name = unquoted(body[k]->Prop("text"));
      auto& list = self.FUnitsList;
      const bool seen = std::any_of(list.begin(), list.end(), [&](const std::string& u) { return ascii::same(u, name); });
      if (!seen) list.push_back(name);
      body[k] = seen ? nullptr : includeUnit(name, at);
    }
    for (auto& item : body)
      if (item) out.push_back(std::move(item));
  }

  // The unit's text: from the host, else from the first directory of the
  // include path that has it. False with the failure in failure.
  bool unitText(const std::string& name, std::string& text, std::string& failure) {
    TfsParseHost& host = self.FProgram;
    if (host.GetUnit(name, text)) return true;
    std::vector<std::string> dirs = host.IncludePath();
    if (dirs.empty()) dirs.push_back("");
    std::string path;
    for (const std::string& dir : dirs) {
      path = dir;
      if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
      path += name;
      std::ifstream f(path, std::ios::binary);
      if (f) {
        std::ostringstream s;
        s << f.rdbuf();
        text = s.str();
        return true;
      }
    }
    failure = "Cannot open file \"" + path + "\": " + std::strerror(ENOENT);
    return false;
  }

  // <uses unit="NAME"> holding the unit's program tree; nothing when the unit fails.
  std::unique_ptr<TfsXMLItem> includeUnit(const std::string& name, TfsSourcePos at) {
    std::string text, failure;
    if (unitText(name, text, failure) && unitDepth >= kMaxUnitDepth) failure = "Too many nested units";
    if (!failure.empty()) {
      unitFailed(name, failure, at);
      return nullptr;
    }
    auto uses = newItem("uses", "unit=\"" + fsXMLEncode(name) + "\"");
    if (text.empty()) return uses;
    TfsILParser unit(self.FProgram);
    unit.FImpl->unitDepth = unitDepth + 1;
    unit.FUnitsList = self.FUnitsList;
    bool ok;
    try {
      unit.SelectLanguage(self.FLangName);
      ok = unit.MakeILScript(text);
    } catch (const std::exception& e) {
      unit.FImpl->errorMsg = e.what();
      ok = false;
    }
    self.FUnitsList = unit.FUnitsList;
    if (!ok) {
      unitFailed(name, unit.FImpl->errorMsg, unit.FImpl->errorPos);
      return nullptr;
    }
    TfsXMLItem& program = uses->AddItem(newItem("program", ""));
    for (auto& item : unit.FILScript.Root().ExtractAll()) program.AddItem(std::move(item));
    return uses;
  }

  // Nested parsers report on the same host, so the innermost failing unit's name is the one kept.
  void unitFailed(const std::string& name, const std::string& msg, TfsSourcePos pos) {
    TfsParseHost& host = self.FProgram;
    if (host.ErrorUnit().empty()) host.SetErrorUnit(name);
    // A unit's failure is final: no loop of the including text may withdraw it.
    hasError = false;
    recordError(msg.empty() ? std::string("Syntax error") : msg, pos, false);
    fatal = true;
  }

  // The position after a "#language NAME" first line, switching to that
  // language; 1 when the text has none.
  int languageLine(const std::string& text) {
    if (!(text.size() > 9 && text[0] == '#' && ascii::same(std::string_view(text).substr(1, 8), "language") &&
          !P().IdentifierCharset.test(static_cast<unsigned char>(text[9]))))
      return 1;
    size_t eol = text.find_first_of("\r\n", 9);
    if (eol == std::string::npos) eol = text.size();
    std::string_view name = std::string_view(text).substr(9, eol - 9);
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= 32) name.remove_prefix(1);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32) name.remove_suffix(1);
    self.SelectLanguage(std::string(name));
    // The text is set again after SelectLanguage reconfigures the tokenizer.
    P().SetText(text);
    if (eol < text.size() && text[eol] == '\r') ++eol;
    if (eol < text.size() && text[eol] == '\n') ++eol;
    return static_cast<int>(eol) + 1;
  }

  // Matches the program rule from start; true when it matched.
  bool matchProgram(int start) {
    TfsParser& p = P();
    if (!grammar || !grammar->program) throw EfsParserError(kInvalidDefinition);
    p.SetPosition(start);
    const bool matched = match(*grammar->program);
    // With no element message, the error sits at the furthest token reached.
    if (!matched && !hasError) recordError("Syntax error", p.GetXY(furthest), false);
    // Leftover text is checked only for successful, error-free matches of grammars without a
    // closing token.
    if (matched && !hasError && !grammar->programClosed) {
      p.SkipSpaces();
      // Line ends the grammar leaves unread are blank lines, not code.
      while (p.GetEOL()) {
      }
      // Any unread byte left after blanks and line ends is an error.
      if (p.Position() <= p.Size()) recordError(grammar->leftoverError, p.GetXY(), false);
    }
    return matched;
  }

  // The written items under the root <program>, then the grammar's types.
  void buildTree() {
    TfsXMLItem& root = self.FILScript.Root();
    root.Name = "program";
    for (auto& item : out) root.AddItem(std::move(item));
    out.clear();
    if (grammar->types) root.Add().Assign(*grammar->types);
  }
};

TfsILParser::TfsILParser(TfsParseHost& program) : FProgram(program), FImpl(std::make_unique<Impl>(*this)) {}
TfsILParser::~TfsILParser() = default;

const TfsXMLDocument& TfsILParser::Grammar() const noexcept {
  return FImpl->grammar ? FImpl->grammar->doc : FImpl->emptyGrammar;
}

// grammarFor throws before any state changes. FNeedDeclareVars is reset to true and only
// "declarevars" turns it off. Settings are read by case-insensitive child name from each child's
// text attribute. The extended charset is added after identchars, so it extends that set.
void TfsILParser::SelectLanguage(const std::string& languageName) {
  // Looked up first: an unknown name leaves the current language in place.
  std::shared_ptr<const CompiledGrammar> g = grammarFor(languageName);
  FParser.Clear();
  FImpl->grammar = g;
  FLangName = languageName;
  FNeedDeclareVars = true;
  if (g->keywords)
    for (int i = 0; i < g->keywords->Count(); ++i) FParser.AddKeyword(g->keywords->Items(i).Name);
  if (g->parserSection) {
    for (int i = 0; i < g->parserSection->Count(); ++i) {
      const TfsXMLItem& s = g->parserSection->Items(i);
      std::string name = ascii::lower(s.Name);
      std::string v = s.Prop("text");
      if (name == "identchars") FParser.SetIdentifierCharset(v);
      else if (name == "commentline1") FParser.CommentLine1 = v;
      else if (name == "commentline2") FParser.CommentLine2 = v;
      else if (name == "commentblock1") FParser.SetCommentBlock1(v);
      else if (name == "commentblock2") FParser.SetCommentBlock2(v);
      else if (name == "stringquotes") FParser.StringQuotes = v;
      else if (name == "hexsequence") FParser.HexSequence = v;
      else if (name == "specstrchar") FParser.SpecStrChar = v == "1";
      else if (name == "declarevars") FNeedDeclareVars = v != "0";
      else if (name == "skipeol") FParser.SkipEOL = v != "0";
      else if (name == "skipchar") FParser.SkipChar = v;
      else if (name == "casesensitive") FParser.CaseSensitive = v == "1";
    }
  }
  if (FProgram.ExtendedCharset()) FParser.AddExtendedCharset();
}

// The order is: reset state, clear the tree, strip the BOM, set the text, read the language line
// (which may switch language), then match. Exceptions from those steps are caught here and replace
// any earlier error.
bool TfsILParser::MakeILScript(const std::string& source) {
  Impl& m = *FImpl;
  m.reset();
  FILScript.Clear();
  // A byte-order mark is not part of the program (editors put one before UTF-8 text).
  std::string_view body = source;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  const std::string text(body);
  bool matched = false;
  try {
    FParser.SetText(text);
    matched = m.matchProgram(m.languageLine(text));
  } catch (const std::exception& e) {
    // Broken grammars and unknown languages end the parse with their message.
    matched = false;
    m.hasError = false;
    m.recordError(e.what(), FParser.GetXY(), false);
  }
  // A match that left unread text or an error still fails, and no tree is built.
  const bool ok = matched && !m.hasError;
  if (ok) m.buildTree();
  m.out.clear();
  m.out.shrink_to_fit();
  // The host always receives the message and position, which are empty after a success.
  FProgram.SetErrorMsg(m.errorMsg);
  FProgram.SetErrorPos(m.errorPos);
  return ok;
}

}  // namespace fr
