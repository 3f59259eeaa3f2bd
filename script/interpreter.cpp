// The program model's scopes and items: variables, parameters, type items
// and the script itself (lookup, compiling, running, registration modules).
// Procedure calls and designators are in calls.cpp, statements in statements.cpp.
#include "script/interpreter.h"

#include <algorithm>
#include <new>

#include "base/scope_exit.h"
#include "base/unicode_text.h"
#include "script/compiler.h"
#include "script/host_registration.h"
#include "script/run_limits.h"
#include "script/value_kinds.h"

namespace fr {

namespace {

// Items added by registration modules carry this tag so Clear keeps them.
const char kRTTITag = 0;

}  // namespace

// Item names are stored and looked up in this upper-cased form, so every scope lookup ignores
// letter case.
std::string fsUpperName(std::string_view name) { return utf8::upper(name); }

// Only class and enum kinds show their own type name. fvtVariant and fvtConstructor fall through
// to "Variant".
std::string fsTypeDisplayName(TfsVarType typ, const std::string& typeName) {
  switch (typ) {
    case fvtInt: return "Integer";
    case fvtBool: return "Boolean";
    case fvtFloat: return "Extended";
    case fvtChar: return "Char";
    case fvtString: return "String";
    case fvtClass: case fvtEnum: return typeName;
    case fvtArray: return "Array";
    case fvtInt64: return "Int64";
    default: return "Variant";
  }
}

// EfsOutOfMemory and std::bad_alloc both report as "EOutOfMemory". Any other std::exception,
// EfsScriptError included, reports as plain "Exception".
std::string fsExceptionClassName(const std::exception& e) {
  if (dynamic_cast<const EVariantError*>(&e)) return "EVariantError";
  if (dynamic_cast<const EConvertError*>(&e)) return "EConvertError";
  if (dynamic_cast<const std::out_of_range*>(&e)) return "ERangeError";
  if (dynamic_cast<const std::bad_alloc*>(&e) || dynamic_cast<const EfsOutOfMemory*>(&e)) return "EOutOfMemory";
  return "Exception";
}

std::string fsExceptionMessage(const std::exception& e) {
  // The text of std::bad_alloc::what() depends on the library, so it is replaced with
  // EfsOutOfMemory's "Out of memory".
  if (dynamic_cast<const std::bad_alloc*>(&e)) return EfsOutOfMemory().what();
  return e.what();
}

// ---------------------------------------------------------------- items

TfsCustomVariable::TfsCustomVariable(std::string name, TfsVarType typ, std::string typeName, TfsItemKind kind)
    : Name(std::move(name)), Typ(typ), TypeName(std::move(typeName)), Kind(kind) {
  // Add indexes the item under this key and Remove looks it up again by the same key, so it must
  // not change while the item is in a scope.
  UppercaseName = fsUpperName(Name);
}

TfsCustomVariable::~TfsCustomVariable() = default;

// FParams keeps the raw pointer for lookup, and FOwnedParams keeps the item alive; AddParamRef
// adds only to FParams.
TfsParamItem& TfsCustomVariable::AddParam(std::unique_ptr<TfsParamItem> param) {
  FParams.push_back(param.get());
  FOwnedParams.push_back(std::move(param));
  return *FParams.back();
}

// Counting stops at the first optional parameter. Parameters (a, b, c optional, d) give 2, even
// though d is not optional.
int TfsCustomVariable::RequiredCount() const {
  int n = 0;
  for (const auto& p : FParams) {
    if (p->IsOptional) break;
    ++n;
  }
  return n;
}

// A write to a read-only item is silently dropped.
void TfsCustomVariable::SetValue(const Variant& v) {
  if (!IsReadOnly) Value = v;
}

Variant TfsCustomVariable::GetValue() { return Value; }

// The base item has no stored value to hand out, so it always copies into tmp.
const Variant& TfsCustomVariable::Read(Variant& tmp) {
  tmp = GetValue();
  return tmp;
}

TfsVariable::TfsVariable(std::string name, TfsVarType typ, std::string typeName)
    : TfsCustomVariable(std::move(name), typ, std::move(typeName), TfsItemKind::Variable) {}

// A value of another kind is converted to Typ before storing; read-only items ignore the write.
void TfsVariable::SetValue(const Variant& v) {
  if (IsReadOnly) return;
  if (fsHasKind(Typ, v)) Value = v;
  else Value = fsConvertTo(Typ, v);
}

// Called after Storage() was changed in place, which may have left a value of another kind.
void TfsVariable::Normalize() {
  if (!fsHasKind(Typ, Value)) Value = fsConvertTo(Typ, Value);
}

// A non-Null handler result replaces the stored value; a Null result falls back to Value.
Variant TfsVariable::GetValue() {
  if (OnGetVarValue) {
    Variant r = OnGetVarValue(Name, Typ, Value);
    if (!r.isNull()) return r;
  }
  return Value;
}

// With no handler, this returns a reference to Value itself; it is valid until the next write to
// the variable.
const Variant& TfsVariable::Read(Variant& tmp) {
  if (!OnGetVarValue) return Value;
  tmp = GetValue();
  return tmp;
}

TfsStringVariable::TfsStringVariable(std::string name, TfsVarType typ, std::string typeName)
    : TfsVariable(std::move(name), typ, std::move(typeName)) {}

// Typ is not consulted here: every non-string value, for a Char variable too, is stored as its
// string form.
void TfsStringVariable::SetValue(const Variant& v) {
  if (IsReadOnly) return;
  if (v.isString()) Value = v;
  else Value = Variant(v.toString());
}

TfsParamItem::TfsParamItem(std::string name, TfsVarType typ, std::string typeName, bool isOptional, bool isVarParam)
    : TfsCustomVariable(std::move(name), typ, std::move(typeName), TfsItemKind::Param),
      IsOptional(isOptional),
      IsVarParam(isVarParam) {}

// ---------------------------------------------------------------- script

TfsScript::TfsScript(TfsScript* parent) : Parent(parent) {}

TfsScript::~TfsScript() {
  // Statements refer to items; free them first.
  Statement.reset();
  // Host modules go before the items. The items are then freed from the last one added back to the
  // first.
  FModules.clear();
  while (!FItems.empty()) FItems.pop_back();
}

// The item takes the script's current AddedBy tag. A second item of the same name is appended to
// that name's index list, and lookups return the newest one. The stamp bump makes LocalStorage
// rebuild.
TfsCustomVariable& TfsScript::Add(std::unique_ptr<TfsCustomVariable> item) {
  item->AddedBy = AddedBy;
  TfsCustomVariable* raw = item.get();
  FItems.push_back(std::move(item));
  FIndex[raw->UppercaseName].push_back(raw);
  ++FStamp;
  return *raw;
}

// The index entry is removed first because it reads item->UppercaseName; erasing from FItems frees
// the item, so the pointer is dangling afterwards.
void TfsScript::Remove(TfsCustomVariable* item) {
  auto it = FIndex.find(item->UppercaseName);
  if (it != FIndex.end()) {
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
    if (list.empty()) FIndex.erase(it);
  }
  for (auto i = FItems.begin(); i != FItems.end(); ++i)
    if (i->get() == item) {
      FItems.erase(i);
      break;
    }
  ++FStamp;
}

// Searches this scope only and returns the newest item of that name.
TfsCustomVariable* TfsScript::FindLocal(std::string_view name) const {
  auto it = FIndex.find(fsUpperName(name));
  return it == FIndex.end() || it->second.empty() ? nullptr : it->second.back();
}

// Walks from this scope up through Parent; the first scope that has the name wins, so inner items
// shadow outer ones.
TfsCustomVariable* TfsScript::Find(std::string_view name) const {
  const std::string upper = fsUpperName(name);
  for (const TfsScript* s = this; s; s = s->Parent) {
    auto it = s->FIndex.find(upper);
    if (it != s->FIndex.end() && !it->second.empty()) return it->second.back();
  }
  return nullptr;
}

// If the nearest item of that name is not a class, this returns nullptr even when an outer scope
// has a class by that name.
TfsClassVariable* TfsScript::FindClass(std::string_view name) const {
  TfsCustomVariable* v = Find(name);
  return v && v->Kind == TfsItemKind::Class ? static_cast<TfsClassVariable*>(v) : nullptr;
}

void TfsScript::CollectLocals() {
  FLocals.clear();
  for (auto& i : FItems)
    if (i->Kind == TfsItemKind::Variable || i->Kind == TfsItemKind::Param) FLocals.push_back(i.get());
  FLocalsStamp = FStamp;
}

// Success is judged only by ErrorMsg being empty. The parser reports through SetErrorMsg, and a
// failed parse with no message becomes "Syntax error".
bool TfsScript::Compile() {
  ErrorMsg.clear();
  ErrorPos = {};
  ErrorUnitName.clear();
  try {
    TfsILParser parser(*this);
    parser.SelectLanguage(SyntaxType);
    if (parser.MakeILScript(Lines)) fsCompileProgram(*this, parser);
    else if (ErrorMsg.empty()) ErrorMsg = "Syntax error";
  } catch (const std::exception& e) {
    ErrorMsg = fsExceptionMessage(e);
    if (ErrorMsg.empty()) ErrorMsg = "Compilation failed";
  }
  const bool ok = ErrorMsg.empty();
  // ErrorPos is cleared on success because the parser or compiler may have set it without leaving
  // a message.
  if (ok) ErrorPos = {};
  return ok;
}

void TfsScript::Execute() {
  ExitCalled = false;
  Terminated = false;
  IsRunning = true;
  MainProg = true;
  RefreshRunLineWanted();
  // The destructor clears the run flags whether the statements return normally or throw.
  struct Reset {
    TfsScript& s;
    ~Reset() { s.IsRunning = s.ExitCalled = s.Terminated = false; s.BreakCalled = s.ContinueCalled = false; }
  } reset{*this};
  try {
    if (Statement) Statement->Execute();
  } catch (const std::bad_alloc&) {
    fsOutOfMemory();
  }
}

void TfsScript::SetTimeLimit(double seconds) {
  // Written as !(seconds > 0) so that NaN also removes the limit.
  if (!(seconds > 0)) {
    ClearTimeLimit();
    return;
  }
  // A limit beyond a century is no limit, and must not overflow the clock.
  seconds = std::min(seconds, 3.2e9);
  SetDeadline(std::chrono::steady_clock::now() +
              std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
}

void TfsScript::SetDeadline(std::chrono::steady_clock::time_point deadline) {
  FDeadline = deadline;
  FHasDeadline = true;
  // The clock is read at the next step, so a deadline already past stops the next loop pass or call.
  tfsStepsLeft = 1;
}

// The nearest scope with a deadline wins, so a limit set on a procedure's scope overrides the
// script's limit.
bool TfsScript::FindDeadline(std::chrono::steady_clock::time_point& deadline) const {
  for (const TfsScript* s = this; s; s = s->Parent)
    if (s->FHasDeadline) {
      deadline = s->FDeadline;
      return true;
    }
  return false;
}

Variant TfsScript::CallFunction(const std::string& name, const Variant& params, bool global) {
  // Writes to var parameters land in this copy, so the caller's params stay unchanged.
  Variant copy = params;
  return CallFunction1(name, copy, global);
}

// Only procedure items are called; any other name yields Null. Arguments come only from a
// one-dimensional array and are capped at the parameter count. An array [2..5] passed to a
// 3-parameter procedure supplies elements 2, 3 and 4; a non-array passes none.
Variant TfsScript::CallFunction1(const std::string& name, Variant& params, bool global) {
  TfsCustomVariable* item = global ? Find(name) : FindLocal(name);
  if (!item || item->Kind != TfsItemKind::Proc) return Variant::Null();
  auto* proc = static_cast<TfsProcVariable*>(item);
  std::vector<Variant> args;
  if (params.isArray() && params.dimCount() == 1) {
    const int lo = params.lowBound(1), hi = params.highBound(1);
    for (int i = lo; i <= hi && static_cast<int>(args.size()) < proc->Count(); ++i) args.push_back(params.element({i}));
  }
  Variant r = proc->Call(args.data(), static_cast<int>(args.size()));
  // Var parameters are copied back to the same array positions they were read from.
  if (params.isArray() && params.dimCount() == 1) {
    const int lo = params.lowBound(1);
    for (size_t i = 0; i < args.size(); ++i)
      if (proc->Params(static_cast<int>(i)).IsVarParam) params.element({lo + static_cast<int>(i)}) = args[i];
  }
  return r;
}

void TfsScript::SetVariable(const std::string& name, const Variant& value) {
  // An existing item anywhere up the chain is assigned through its own SetValue, so read-only and
  // conversion rules apply. Otherwise a Variant variable is added to this scope.
  if (TfsCustomVariable* v = Find(name)) v->SetValue(value);
  else AddVariable(name, "Variant", value);
}

void TfsScript::Terminate() {
  ExitCalled = true;
  Terminated = true;
  // Only procedures of this scope are told; each procedure's Program gets the same flags.
  for (auto& i : FItems)
    if (i->Kind == TfsItemKind::Proc) static_cast<TfsProcVariable*>(i.get())->Program->Terminate();
}

void TfsScript::Clear() {
  Statement.reset();
  // The loop runs backwards because Remove erases from FItems; the lower indices stay valid. Items
  // tagged by AddRTTI survive.
  for (size_t i = FItems.size(); i-- > 0;)
    if (FItems[i]->AddedBy != &kRTTITag) Remove(FItems[i].get());
  UnitLines.clear();
  ErrorPos = {};
  ErrorMsg.clear();
  ErrorUnitName.clear();
}

void TfsScript::ClearItems(const void* owner) {
  Statement.reset();
  for (size_t i = FItems.size(); i-- > 0;)
    if (FItems[i]->AddedBy == owner) Remove(FItems[i].get());
  UnitLines.clear();
}

void TfsScript::AddRTTI() {
  if (RTTIAdded) return;
  {
    // AddedBy is restored even if a module factory throws, and RTTIAdded stays false in that case.
    auto restore = ScopeExit([this, saved = AddedBy] { AddedBy = saved; });
    AddedBy = &kRTTITag;
    for (const auto& factory : fsRTTIModules()) FModules.push_back(factory(this));
  }
  RTTIAdded = true;
}

void TfsScript::RemoveRTTI() {
  if (!RTTIAdded) return;
  for (size_t i = FItems.size(); i-- > 0;)
    if (FItems[i]->AddedBy == &kRTTITag) Remove(FItems[i].get());
  FModules.clear();
  RTTIAdded = false;
}

void TfsScript::RunLine(const std::string& unitName, TfsSourcePos pos) {
  // The nearest handler is called with this script as Sender, not with the scope that owns the
  // handler.
  for (TfsScript* s = this; s; s = s->Parent)
    if (s->OnRunLine) {
      s->OnRunLine(*this, unitName, fsPosText(pos));
      return;
    }
}

// Keeps each unit's line numbers sorted and unique; the column is ignored. Adding 7 to {3, 9}
// gives {3, 7, 9}, and adding 7 again changes nothing.
void TfsScript::AddCodeLine(const std::string& unitName, TfsSourcePos pos) {
  const int line = pos.Line;
  auto& lines = UnitLines[unitName];
  auto it = std::lower_bound(lines.begin(), lines.end(), line);
  if (it == lines.end() || *it != line) lines.insert(it, line);
}

// The first handler found answers, even with an empty name; with no handler the result is empty.
std::string TfsScript::ObjectClassName(const void* object) const {
  for (const TfsScript* s = this; s; s = s->Parent)
    if (s->OnGetObjectClass) return s->OnGetObjectClass(object);
  return {};
}

// Returns true whenever a handler exists, whether or not it filled unitText.
bool TfsScript::GetUnit(const std::string& unitName, std::string& unitText) {
  for (TfsScript* s = this; s; s = s->Parent)
    if (s->OnGetUnit) {
      s->OnGetUnit(*this, unitName, unitText);
      return true;
    }
  return false;
}

}  // namespace fr
