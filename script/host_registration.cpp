/*
 * Turns host registrations into script items. Declaration texts such as "function F(a, b: T = 1):
 * R" are scanned into method helpers with parameter items. Property, method and event helpers send
 * reads, writes and calls to host callbacks, taking the host instance from ParentValue. Class
 * variables own their members and resolve ancestors either by pointer or by name through the
 * script. TfsScript gains types, constants, variables, enumerations, classes and methods, and a
 * process-wide list of module factories starts with the system functions module.
 */
#include "script/host_registration.h"

#include <cctype>

#include "script/expression.h"
#include "script/system_functions.h"
#include "base/unicode_text.h"

namespace fr {

namespace {

// An Object value gives its raw pointer, and a nonzero Int or Int64 is converted through toObject.
// Anything else, including 0, gives nullptr, so the helpers below skip their callbacks.
void* instanceOf(const Variant& v) {
  if (v.type() == VarType::Object) return v.rawObject();
  if ((v.type() == VarType::Int || v.type() == VarType::Int64) && v.toInt64() != 0) return v.toObject();
  return nullptr;
}

// A small scanner for registration texts: names, numbers, quoted strings and
// single punctuation characters.
class SyntaxScanner {
 public:
  explicit SyntaxScanner(std::string_view text) : s_(text) {}

  // Every byte at or below space counts as whitespace, control characters included.
  void skip() {
    while (i_ < s_.size() && static_cast<unsigned char>(s_[i_]) <= ' ') ++i_;
  }
  bool atEnd() {
    skip();
    return i_ >= s_.size();
  }
  // Gives '\0' at the end, so a test against any punctuation character simply fails there.
  char peek() {
    skip();
    return i_ < s_.size() ? s_[i_] : '\0';
  }
  bool accept(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  static bool identChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 128; }
  // Gives an empty string when the next character is a digit or not an identifier character;
  // callers treat empty as an error. Bytes of 128 and up count as identifier characters, so
  // multibyte UTF-8 names are read whole.
  std::string ident() {
    skip();
    const size_t start = i_;
    if (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) return {};
    while (i_ < s_.size() && identChar(static_cast<unsigned char>(s_[i_]))) ++i_;
    return std::string(s_.substr(start, i_ - start));
  }
  // Reads an optional '$' followed by letters, digits and dots, so "$FF" and "1.5" come out whole.
  // A leading sign is not consumed; the caller handles '-'.
  std::string number() {
    skip();
    const size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '$') ++i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) ++i_;
    return std::string(s_.substr(start, i_ - start));
  }
  // A doubled quote yields one quote, so 'it''s' reads as it's. Text without a closing quote
  // returns everything up to the end. If the next character is not a quote, the result is empty
  // and nothing is consumed.
  std::string quotedString() {
    skip();
    std::string out;
    if (i_ >= s_.size() || s_[i_] != '\'') return out;
    ++i_;
    while (i_ < s_.size()) {
      if (s_[i_] == '\'') {
        if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
          out += '\'';
          i_ += 2;
          continue;
        }
        ++i_;
        break;
      }
      out += s_[i_++];
    }
    return out;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

[[noreturn]] void syntaxError(const std::string& syntax) {
  throw EfsScriptError("Invalid declaration: '" + syntax + "'");
}

}  // namespace

// ---------------------------------------------------------------- declaration texts

std::unique_ptr<TfsMethodHelper> fsParseMethodSyntax(const std::string& syntax, TfsScript& script) {
  SyntaxScanner sc(syntax);
  // A kind such as "macrofunction" sets macro and leaves "function".
  std::string kind = ascii::lower(sc.ident());
  bool macro = false;
  if (kind.rfind("macro", 0) == 0) {
    macro = true;
    kind = kind.substr(5);
  }
  const std::string name = sc.ident();
  // The kind is not checked against a list; any kind other than "function" simply gets no result
  // type.
  if (kind.empty() || name.empty()) syntaxError(syntax);
  std::string resultType;
  if (kind == "function") {
    // The result type is read after the last colon of the whole text, which follows the parameter
    // list: "function F(a: Integer): String" gives String.
    const auto colon = syntax.rfind(':');
    if (colon == std::string::npos) syntaxError(syntax);
    SyntaxScanner rs(std::string_view(syntax).substr(colon + 1));
    resultType = rs.ident();
    if (resultType.empty()) syntaxError(syntax);
  }
  TfsVarType typ = fvtVariant;
  std::string typeName = "Variant";
  if (!resultType.empty()) {
    // Unknown type names come back as fvtClass from TypeKind.
    typ = script.TypeKind(resultType);
    typeName = resultType;
  }
  auto m = std::make_unique<TfsMethodHelper>(name, typ, typeName);
  m->Syntax = syntax;
  m->IsMacro = macro;
  // Without '(' the method has no parameters.
  if (sc.accept('(')) {
    while (!sc.accept(')')) {
      // Reaching the end before ')' is an error, which keeps the loop from spinning on truncated
      // text.
      if (sc.atEnd()) syntaxError(syntax);
      bool byRef = false;
      std::vector<std::string> names;
      std::string first = sc.ident();
      // "var" makes the parameter by reference; "const" is read and dropped.
      if (ascii::lower(first) == "var") {
        byRef = true;
        first = sc.ident();
      } else if (ascii::lower(first) == "const") {
        first = sc.ident();
      }
      if (first.empty()) syntaxError(syntax);
      names.push_back(first);
      // Names that share a type, as in "a, b: Integer", become separate parameters with the same
      // type and default.
      while (sc.accept(',')) {
        std::string n = sc.ident();
        if (n.empty()) syntaxError(syntax);
        names.push_back(n);
      }
      if (!sc.accept(':')) syntaxError(syntax);
      const std::string ptype = sc.ident();
      if (ptype.empty()) syntaxError(syntax);
      bool optional = false;
      Variant def = Variant::Null();
      // A default value makes the parameter optional.
      if (sc.accept('=')) {
        optional = true;
        const char c = sc.peek();
        if (c == '\'') {
          def = Variant(sc.quotedString());
        } else if (c == '-') {
          sc.accept('-');
          // "-1" is read as the literal 1 and then negated.
          def = varNeg(fsLiteralValue(sc.number()));
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
          def = fsLiteralValue(sc.number());
        } else {
          // A named default is looked up now, and that item's current Value is copied; an unknown
          // name gives Null.
          const std::string constName = sc.ident();
          if (constName.empty()) syntaxError(syntax);
          TfsCustomVariable* k = script.Find(constName);
          def = k ? k->Value : Variant::Null();
        }
      }
      const TfsVarType pt = script.TypeKind(ptype);
      for (const std::string& n : names) {
        auto p = std::make_unique<TfsParamItem>(n, pt, ptype, optional, byRef);
        p->DefValue = def;
        m->AddParam(std::move(p));
      }
      // Each group must be followed by ';' or by ')', which the loop condition then consumes.
      if (!sc.accept(';') && sc.peek() != ')') syntaxError(syntax);
    }
  }
  return m;
}

// ---------------------------------------------------------------- helpers

TfsPropertyHelper::TfsPropertyHelper(std::string name, TfsVarType typ, std::string typeName)
    : TfsCustomHelper(std::move(name), typ, std::move(typeName)) {}

Variant TfsPropertyHelper::GetValue() {
  void* instance = instanceOf(ParentValue);
  // With no instance or getter the result is Null.
  if (!instance || !OnGetValue) return Variant::Null();
  Variant v = OnGetValue(instance, ClassRef, UppercaseName);
  // A Boolean property converts the getter's result to Bool, unless the result is null or empty.
  if (Typ == fvtBool && !v.isNullOrEmpty()) return Variant(v.toBool());
  return v;
}

// The value is converted to the property's kind before the setter sees it. For Char only the first
// UTF-8 character is kept ("abc" gives "a"), and for Float a Date value passes through unchanged.
void TfsPropertyHelper::SetValue(const Variant& v) {
  void* instance = instanceOf(ParentValue);
  if (IsReadOnly || !instance || !OnSetValue) return;
  Variant stored;
  switch (Typ) {
    case fvtBool: stored = Variant(v.type() == VarType::Bool ? v.rawBool() : v.toBool()); break;
    case fvtChar: stored = Variant(std::string(utf8::substr(v.toString(), 0, 1))); break;
    case fvtFloat: stored = v.type() == VarType::Date ? v : Variant(v.toDouble()); break;
    case fvtString: stored = Variant(v.toString()); break;
    case fvtInt: case fvtEnum: stored = Variant(v.toInt()); break;
    case fvtInt64: stored = Variant(v.toInt64()); break;
    default: stored = v; break;
  }
  OnSetValue(instance, ClassRef, UppercaseName, stored);
}

TfsMethodHelper::TfsMethodHelper(std::string name, TfsVarType typ, std::string typeName)
    : TfsCustomHelper(std::move(name), typ, std::move(typeName)) {
  // Methods start read-only, and the description defaults to the name.
  IsReadOnly = true;
  Description = Name;
}

Variant TfsMethodHelper::GetValue() {
  // Without a callback the value is 0. Indexed properties are read through the name with ".GET"
  // appended, e.g. ITEMS.GET.
  if (!OnCall) return Variant(0);
  return OnCall(instanceOf(ParentValue), ClassRef, IndexMethod ? UppercaseName + ".GET" : UppercaseName, *this);
}

void TfsMethodHelper::SetValue(const Variant& v) {
  // Only indexed, writable properties that have a callback accept writes; the callback is given
  // the name with ".SET" appended.
  if (!IndexMethod || IsReadOnly || !OnCall) return;
  // The callback finds the value to store in Value.
  Value = v;
  OnCall(instanceOf(ParentValue), ClassRef, UppercaseName + ".SET", *this);
}

TfsEventHelper::TfsEventHelper(std::string name, TfsHookEvent hook)
    : TfsCustomHelper(std::move(name), fvtVariant, "Variant"), Hook(std::move(hook)) {}

void TfsEventHelper::SetValue(const Variant& v) {
  void* instance = instanceOf(ParentValue);
  const std::string name = v.toString();
  // The text "0" or an empty value unhooks by passing a nullptr handler.
  if (name == "0" || name.empty()) {
    if (Hook) Hook(instance, nullptr);
    return;
  }
  TfsCustomVariable* item = Program ? Program->Find(name) : nullptr;
  // The name must resolve in Program to a procedure, or the write throws even when no hook is set.
  if (!item || item->Kind != TfsItemKind::Proc) throw EfsScriptError("Event handler must be a procedure");
  if (Hook) Hook(instance, static_cast<TfsProcVariable*>(item));
}

// ---------------------------------------------------------------- classes

TfsClassVariable::TfsClassVariable(std::string className, std::string ancestor, TfsScript* program)
    : TfsCustomVariable(className, fvtClass, className, TfsItemKind::Class),
      Ancestor(std::move(ancestor)),
      Program(program) {
  IsReadOnly = true;
  // The single optional parameter Obj holds the cast argument that GetValue returns.
  AddParam(std::make_unique<TfsParamItem>("Obj", fvtVariant, "Variant", true, false));
  if (!Ancestor.empty() && program) {
    AncestorClass = program->FindClass(Ancestor);
    // A class naming itself as ancestor gets no ancestor pointer.
    if (AncestorClass == this) AncestorClass = nullptr;
    // The ancestor's default property is copied at construction; a later AddDefaultProperty
    // replaces it for this class only.
    if (AncestorClass) DefProperty = AncestorClass->DefProperty;
  }
}

TfsClassVariable::~TfsClassVariable() = default;

Variant TfsClassVariable::GetValue() {
  const Variant& arg = Params(0).Value;
  // A null or empty argument gives Null.
  if (!arg.isNullOrEmpty()) return arg;
  return Variant::Null();
}

namespace {
template <typename T>
T* addMember(std::vector<std::unique_ptr<TfsCustomHelper>>& members, std::unique_ptr<T> m) {
  T* raw = m.get();
  members.push_back(std::move(m));
  return raw;
}
}  // namespace

TfsMethodHelper* TfsClassVariable::AddMethod(const std::string& syntax, TfsCallMethodEvent callback) {
  auto m = fsParseMethodSyntax(syntax, *Program);
  m->ClassRef = this;
  m->OnCall = std::move(callback);
  m->Category = Name;
  return addMember(FMembers, std::move(m));
}

TfsMethodHelper* TfsClassVariable::AddConstructor(const std::string& syntax, TfsCallMethodEvent callback) {
  // The first word is swapped for "function", trailing ';' and spaces are trimmed, and the result
  // type is Constructor: "constructor Create(a: Integer);" becomes "function Create(a: Integer):
  // Constructor".
  SyntaxScanner sc(syntax);
  const std::string first = sc.ident();
  const auto at = syntax.find(first);
  std::string text = "function" + syntax.substr(at + first.size());
  while (!text.empty() && (text.back() == ';' || text.back() == ' ')) text.pop_back();
  return AddMethod(text + ": Constructor", std::move(callback));
}

TfsPropertyHelper* TfsClassVariable::AddProperty(const std::string& name, const std::string& typeName,
                                                 TfsGetValueEvent getter, TfsSetValueEvent setter) {
  auto p = std::make_unique<TfsPropertyHelper>(name, Program->TypeKind(typeName), typeName);
  p->ClassRef = this;
  // A property registered without a setter is read-only.
  p->IsReadOnly = !setter;
  p->OnGetValue = std::move(getter);
  p->OnSetValue = std::move(setter);
  return addMember(FMembers, std::move(p));
}

TfsMethodHelper* TfsClassVariable::AddIndexProperty(const std::string& name, const std::string& indexTypes,
                                                    const std::string& typeName, TfsCallMethodEvent callback,
                                                    bool readOnly) {
  // Builds a declaration from the comma-separated index types: name Items, "Integer, String" and
  // type Variant give "function Items(p0: Integer; p1: String): Variant". Empty pieces are
  // skipped, and "<=" makes sure the last piece is read.
  std::string syntax = "function " + name + "(";
  int n = 0;
  size_t start = 0;
  while (start <= indexTypes.size()) {
    size_t comma = indexTypes.find(',', start);
    if (comma == std::string::npos) comma = indexTypes.size();
    std::string t = indexTypes.substr(start, comma - start);
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    if (!t.empty()) {
      syntax += (n ? "; p" : "p") + std::to_string(n) + ": " + t;
      ++n;
    }
    start = comma + 1;
  }
  syntax += "): " + typeName;
  TfsMethodHelper* m = AddMethod(syntax, std::move(callback));
  m->IndexMethod = true;
  m->IsReadOnly = readOnly;
  return m;
}

TfsMethodHelper* TfsClassVariable::AddDefaultProperty(const std::string& name, const std::string& indexTypes,
                                                      const std::string& typeName, TfsCallMethodEvent callback,
                                                      bool readOnly) {
  TfsMethodHelper* m = AddIndexProperty(name, indexTypes, typeName, std::move(callback), readOnly);
  DefProperty = m;
  return m;
}

TfsEventHelper* TfsClassVariable::AddEvent(const std::string& name, TfsHookEvent hook) {
  return addMember(FMembers, std::make_unique<TfsEventHelper>(name, std::move(hook)));
}

TfsCustomHelper* TfsClassVariable::Find(std::string_view name) const {
  const std::string upper = fsUpperName(name);
  const TfsClassVariable* c = this;
  for (int guard = 0; c && guard < 64; ++guard) {
    // Members are searched newest first, so a later registration of a name hides an earlier one.
    for (size_t i = c->FMembers.size(); i-- > 0;)
      if (c->FMembers[i]->UppercaseName == upper) return c->FMembers[i].get();
    const TfsClassVariable* next = c->AncestorClass;
    // An ancestor not yet resolved by pointer is looked up by name, so it may be registered after
    // this class.
    if (!next && !c->Ancestor.empty() && c->Program) next = c->Program->FindClass(c->Ancestor);
    // A class that leads back to itself ends the walk, and the guard caps chains at 64 levels.
    c = next == c ? nullptr : next;
  }
  return nullptr;
}

bool TfsClassVariable::InheritsFrom(std::string_view className) const {
  const std::string upper = fsUpperName(className);
  const TfsClassVariable* c = this;
  for (int guard = 0; c && guard < 64; ++guard) {
    if (c->UppercaseName == upper) return true;
    // A match on the ancestor's name counts even when no class of that name is registered.
    if (!c->Ancestor.empty() && fsUpperName(c->Ancestor) == upper) return true;
    const TfsClassVariable* next = c->AncestorClass;
    if (!next && !c->Ancestor.empty() && c->Program) next = c->Program->FindClass(c->Ancestor);
    c = next == c ? nullptr : next;
  }
  return false;
}

// ---------------------------------------------------------------- modules

namespace {
std::vector<TfsRTTIModuleFactory>& moduleList() {
  // Built on first use with the system functions factory first; registrations append after it.
  static std::vector<TfsRTTIModuleFactory> list{fsCreateSysFunctions};
  return list;
}
}  // namespace

void fsRegisterRTTIModule(TfsRTTIModuleFactory factory) { moduleList().push_back(std::move(factory)); }

const std::vector<TfsRTTIModuleFactory>& fsRTTIModules() { return moduleList(); }

// ---------------------------------------------------------------- script registration

namespace {
// A name counts as known when a variable, constant or type of it exists here;
// functions of that name may be hidden by a later object.
bool knownLocally(const TfsScript& s, const std::string& name) {
  TfsCustomVariable* v = s.FindLocal(name);
  return v && v->Kind != TfsItemKind::Helper && v->Kind != TfsItemKind::Proc;
}
}  // namespace

TfsVarType TfsScript::TypeKind(const std::string& typeName) const {
  TfsCustomVariable* item = Find(typeName);
  // Unknown type names are taken as class types.
  return item ? item->Typ : fvtClass;
}

TfsCustomVariable* TfsScript::AddType(const std::string& name, TfsVarType typ) {
  // Any existing item of that name, found through Find rather than FindLocal, refuses the type
  // with nullptr.
  if (Find(name)) return nullptr;
  return &Add(std::make_unique<TfsTypeVariable>(name, typ, name));
}

TfsCustomVariable* TfsScript::AddConst(const std::string& name, const std::string& typeName, const Variant& value) {
  // Refused with nullptr only when a local variable, constant or type of the name exists.
  if (knownLocally(*this, name)) return nullptr;
  auto v = std::make_unique<TfsVariable>(name, TypeKind(typeName), typeName);
  v->Value = value;
  v->IsReadOnly = true;
  return &Add(std::move(v));
}

TfsCustomVariable* TfsScript::AddVariable(const std::string& name, const std::string& typeName, const Variant& value) {
  if (knownLocally(*this, name)) return nullptr;
  const TfsVarType typ = TypeKind(typeName);
  std::unique_ptr<TfsVariable> v;
  // String and Char variables get the string variable class; the script's OnGetVarValue is copied
  // as it stands at this moment.
  if (typ == fvtString || typ == fvtChar) v = std::make_unique<TfsStringVariable>(name, typ, typeName);
  else v = std::make_unique<TfsVariable>(name, typ, typeName);
  v->Value = value;
  v->OnGetVarValue = OnGetVarValue;
  return &Add(std::move(v));
}

TfsCustomVariable* TfsScript::AddObject(const std::string& name, const void* object, const std::string& className) {
  return AddVariable(name, className, Variant::Object(object));
}

namespace {
void addEnumeration(TfsScript& s, const std::string& typeName, const std::string& names, bool flags) {
  // The type is added only when no item of that name exists, but the values are always added.
  if (!s.Find(typeName)) s.Add(std::make_unique<TfsTypeVariable>(typeName, fvtEnum, typeName));
  int index = 0;
  size_t start = 0;
  while (start <= names.size()) {
    size_t comma = names.find(',', start);
    if (comma == std::string::npos) comma = names.size();
    std::string n = names.substr(start, comma - start);
    while (!n.empty() && static_cast<unsigned char>(n.front()) <= ' ') n.erase(0, 1);
    while (!n.empty() && static_cast<unsigned char>(n.back()) <= ' ') n.pop_back();
    // Names are trimmed, and empty names are skipped without advancing the index.
    if (!n.empty()) {
      auto v = std::make_unique<TfsVariable>(n, fvtEnum, typeName);
      // Flags give powers of two, so "a, b, c" becomes 1, 2, 4; from index 31 on the value is 0.
      // Plain enumerations count 0, 1, 2.
      v->Value = Variant(flags ? (index < 31 ? 1 << index : 0) : index);
      v->IsReadOnly = true;
      s.Add(std::move(v));
      ++index;
    }
    start = comma + 1;
  }
}
}  // namespace

void TfsScript::AddEnum(const std::string& typeName, const std::string& names) {
  addEnumeration(*this, typeName, names, false);
}

void TfsScript::AddEnumSet(const std::string& typeName, const std::string& names) {
  addEnumeration(*this, typeName, names, true);
}

TfsClassVariable* TfsScript::AddClass(const std::string& className, const std::string& ancestor) {
  // Registering an existing class name again returns nullptr.
  if (FindClass(className)) return nullptr;
  return &AddItem(std::make_unique<TfsClassVariable>(className, ancestor, this));
}

TfsCustomVariable* TfsScript::AddMethod(const std::string& syntax, TfsCallMethod callback, const std::string& category,
                                        const std::string& description) {
  auto m = fsParseMethodSyntax(syntax, *this);
  m->OnCall = std::move(callback);
  m->Category = category;
  // An empty description falls back to the method name.
  m->Description = description.empty() ? m->Name : description;
  return &Add(std::move(m));
}

}  // namespace fr
