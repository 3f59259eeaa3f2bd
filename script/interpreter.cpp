#include "script/interpreter.h"

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "script/compiler.h"
#include "script/expression.h"
#include "script/host_registration.h"
#include "base/unicode_text.h"

namespace fr {

namespace {

// Items added by registration modules carry this tag so Clear keeps them.
const char kRTTITag = 0;

thread_local int tCallDepth = 0;
thread_local int tConstantEvaluation = 0;
// Calls are refused from this depth on: kMaxCallDepth normally, 0 while the
// compiler evaluates constants, so each call tests one number.
thread_local int tCallLimit = kMaxCallDepth;

[[gnu::noinline, noreturn]] void callRefused() {
  if (tConstantEvaluation > 0) throw EfsScriptError("Constant expression expected");
  throw EfsScriptError("Stack overflow");
}

struct CallDepthGuard {
  CallDepthGuard() {
    if (tCallDepth >= tCallLimit) [[unlikely]] callRefused();
    ++tCallDepth;
  }
  ~CallDepthGuard() { --tCallDepth; }
};

Variant convertTo(TfsVarType typ, const Variant& v) {
  switch (typ) {
    case fvtInt: return Variant(v.toInt());
    case fvtBool: return Variant(v.toBool());
    case fvtFloat: return v.type() == VarType::Date ? v : Variant(v.toDouble());
    case fvtString: case fvtChar: return Variant(v.toString());
    default: return v;
  }
}

bool hasKind(TfsVarType typ, const Variant& v) {
  switch (typ) {
    case fvtInt: return v.type() == VarType::Int;
    case fvtBool: return v.type() == VarType::Bool;
    case fvtFloat: return v.type() == VarType::Double || v.type() == VarType::Date;
    case fvtString: case fvtChar: return v.type() == VarType::String;
    default: return true;
  }
}

}  // namespace

std::string fsUpperName(std::string_view name) { return utf8::upper(name); }

TfsConstantEvaluation::TfsConstantEvaluation() {
  ++tConstantEvaluation;
  tCallLimit = 0;
}
TfsConstantEvaluation::~TfsConstantEvaluation() {
  if (--tConstantEvaluation == 0) tCallLimit = kMaxCallDepth;
}
bool TfsConstantEvaluation::Active() { return tConstantEvaluation > 0; }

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

std::string fsExceptionClassName(const std::exception& e) {
  if (dynamic_cast<const EVariantError*>(&e)) return "EVariantError";
  if (dynamic_cast<const EConvertError*>(&e)) return "EConvertError";
  if (dynamic_cast<const std::out_of_range*>(&e)) return "ERangeError";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "EOutOfMemory";
  return "Exception";
}

// ---------------------------------------------------------------- items

TfsCustomVariable::TfsCustomVariable(std::string name, TfsVarType typ, std::string typeName, TfsItemKind kind)
    : Name(std::move(name)), Typ(typ), TypeName(std::move(typeName)), Kind(kind) {
  UppercaseName = fsUpperName(Name);
}

TfsCustomVariable::~TfsCustomVariable() = default;

TfsParamItem& TfsCustomVariable::AddParam(std::unique_ptr<TfsParamItem> param) {
  FParams.push_back(param.get());
  FOwnedParams.push_back(std::move(param));
  return *FParams.back();
}

int TfsCustomVariable::RequiredCount() const {
  int n = 0;
  for (const auto& p : FParams) {
    if (p->IsOptional) break;
    ++n;
  }
  return n;
}

void TfsCustomVariable::SetValue(const Variant& v) {
  if (!IsReadOnly) Value = v;
}

Variant TfsCustomVariable::GetValue() { return Value; }

const Variant& TfsCustomVariable::Read(Variant& tmp) {
  tmp = GetValue();
  return tmp;
}

TfsVariable::TfsVariable(std::string name, TfsVarType typ, std::string typeName)
    : TfsCustomVariable(std::move(name), typ, std::move(typeName), TfsItemKind::Variable) {}

void TfsVariable::SetValue(const Variant& v) {
  if (IsReadOnly) return;
  if (hasKind(Typ, v)) Value = v;
  else Value = convertTo(Typ, v);
}

void TfsVariable::Normalize() {
  if (!hasKind(Typ, Value)) Value = convertTo(Typ, Value);
}

Variant TfsVariable::GetValue() {
  if (OnGetVarValue) {
    Variant r = OnGetVarValue(Name, Typ, Value);
    if (!r.isNull()) return r;
  }
  return Value;
}

const Variant& TfsVariable::Read(Variant& tmp) {
  if (!OnGetVarValue) return Value;
  tmp = GetValue();
  return tmp;
}

TfsStringVariable::TfsStringVariable(std::string name, TfsVarType typ, std::string typeName)
    : TfsVariable(std::move(name), typ, std::move(typeName)) {}

void TfsStringVariable::SetValue(const Variant& v) {
  if (IsReadOnly) return;
  if (v.isString()) Value = v;
  else Value = Variant(v.toString());
}

TfsParamItem::TfsParamItem(std::string name, TfsVarType typ, std::string typeName, bool isOptional, bool isVarParam)
    : TfsCustomVariable(std::move(name), typ, std::move(typeName), TfsItemKind::Param),
      IsOptional(isOptional),
      IsVarParam(isVarParam) {}

// ---------------------------------------------------------------- procedures

TfsProcVariable::TfsProcVariable(std::string name, TfsVarType typ, std::string typeName, TfsScript* parent,
                                 bool isFunc)
    : TfsCustomVariable(std::move(name), typ, std::move(typeName), TfsItemKind::Proc),
      IsFunc(isFunc),
      Program(std::make_unique<TfsScript>(parent)) {
  IsReadOnly = true;
  Program->MainProg = false;
}

TfsProcVariable::~TfsProcVariable() = default;

Variant TfsProcVariable::GetValue() { return Call(nullptr, 0); }

const Variant& TfsProcVariable::Read(Variant& tmp) {
  tmp = Call(nullptr, 0);
  return tmp;
}

TfsScript* TfsProcVariable::MainProgram() {
  if (!FMainKnown) [[unlikely]] {
    FMain = Program->Parent;
    while (FMain && !FMain->MainProg) FMain = FMain->Parent;
    FMainKnown = true;
  }
  return FMain;
}

Variant TfsProcVariable::Call(Variant* args, int count) {
  Variant result;
  Invoke(args, count, result);
  return result;
}

void TfsProcVariable::BuildFrame() {
  FFrame.clear();
  TfsCustomVariable* const result = IsFunc ? RefItem : nullptr;
  for (TfsParamItem* param : FParams) FFrame.push_back(&param->Value);
  if (result) FFrame.push_back(&result->Value);
  FAssignedCount = FFrame.size();
  FResult = result ? &result->Value : nullptr;
  for (TfsCustomVariable* v : Program->LocalStorage())
    if (v != result && std::find(FParams.begin(), FParams.end(), v) == FParams.end()) FFrame.push_back(&v->Value);
  FHasVarParams = std::any_of(FParams.begin(), FParams.end(), [](const TfsParamItem* p) { return p->IsVarParam; });
  FFrameData = FFrame.data();
  FFrameSize = FFrame.size();
  FFrameStamp = Program->Stamp();
}

[[gnu::always_inline]] inline void TfsProcVariable::Activate(Variant* args, int count, Variant& out) {
  CallDepthGuard depth;
  TfsScript& p = *Program;
  const bool recursing = Executing;
  // Items added while running (late binding) are taken in by the next outermost call.
  if (FFrameStamp != p.Stamp() && !recursing) [[unlikely]] BuildFrame();
  Variant* const* const frame = FFrameData;
  const size_t frameSize = FFrameSize;
  const int pc = static_cast<int>(FParams.size());
  const int n = args ? std::min(count, pc) : 0;
  // A recursing call keeps the caller's locals on a stack of slots that only
  // grows and holds no heap storage above its top: warmed up, a call neither
  // allocates nor constructs anything. The arguments go straight in behind
  // the saved values; what the call does not set first keeps the caller's value.
  const size_t mark = FSavedTop;
  size_t copyBack = frameSize;  // slots from here on get the caller's value back
  if (recursing) {
    if (FSavedSize < mark + frameSize) [[unlikely]] {
      FSaved.resize(std::max(FSaved.size() * 2, mark + frameSize + 16));
      FSavedData = FSaved.data();
      FSavedSize = FSaved.size();
    }
    Variant* const save = FSavedData + mark;
    for (int i = 0; i < n; ++i) {
      save[i].take(*frame[i]);
      frame[i]->take(args[i]);
    }
    if (n == pc && frameSize == FAssignedCount) [[likely]] {
      // Every parameter given and no other locals: only Result is left.
      if (FResult) save[pc].take(*FResult);
    } else {
      for (size_t i = static_cast<size_t>(n); i < frameSize; ++i) save[i].take(*frame[i]);
      copyBack = std::max(args ? FAssignedCount : 0, static_cast<size_t>(n));
    }
    FSavedTop = mark + frameSize;
  } else {
    for (int i = 0; i < n; ++i) frame[i]->take(args[i]);
  }
  TfsScript* const main = MainProgram();
  TfsScript* const prevRunning = main ? main->ProgRunning : nullptr;
  // Everything the call changed outside its result is put back however it
  // ends (copies below may fail too); a handler rather than a guard object
  // lets the common path keep its state in registers.
  const auto leave = [&] {
    p.ExitCalled = p.Terminated = p.IsRunning = false;
    p.BreakCalled = p.ContinueCalled = false;
    if (main) main->ProgRunning = prevRunning;
    Executing = recursing;
    if (recursing) {
      Variant* const saved = FSavedData + mark;
      for (size_t i = 0; i < frameSize; ++i) frame[i]->take(saved[i]);
      FSavedTop = mark;
    }
  };
  try {
    for (size_t i = copyBack; i < frameSize; ++i) *frame[i] = FSavedData[mark + i];
    if (args)
      for (int i = n; i < pc; ++i) *frame[i] = FParams[static_cast<size_t>(i)]->DefValue;
    if (FResult && !FResult->isEmpty()) *FResult = Variant();
    if (main) main->ProgRunning = &p;
    p.ExitCalled = p.Terminated = false;
    p.IsRunning = true;
    // A recursing call goes by what its outermost activation found.
    if (!recursing) p.RefreshRunLineWanted();
    Executing = true;
    if (p.Statement) TfsStatement::Run(*p.Statement);
    if (FResult) out = std::move(*FResult);
    else out = Variant::Null();
    if (FHasVarParams)
      for (int i = 0; i < n; ++i)
        if (FParams[static_cast<size_t>(i)]->IsVarParam) args[i] = *frame[i];
  } catch (...) {
    leave();
    throw;
  }
  leave();
}

void TfsProcVariable::Invoke(Variant* args, int count, Variant& out) { Activate(args, count, out); }

const Variant& TfsProcVariable::InvokeStep(TfsDesignatorItem& step, TfsExpressionNode* const* roots, Variant& out) {
  const size_t n = step.Args.size();
  TfsArgBuffer args(n);
  for (size_t i = 0; i < n; ++i) {
    // Each value is computed straight into its slot unless it is stored somewhere.
    TfsExpressionNode* root = roots ? roots[i] : step.Args[i]->Root();
    const Variant& v = root->Eval(args.data[i]);
    if (&v != &args.data[i]) args.data[i] = v;
  }
  Activate(args.data, static_cast<int>(n), out);
  fsWriteBackVarParams(step, *this, args.data);
  return out;
}

template <size_t N>
const Variant& TfsProcVariable::InvokeStepN(TfsDesignatorItem& step, TfsExpressionNode* const* roots, Variant& out) {
  Variant args[N];
  for (size_t i = 0; i < N; ++i) {
    const Variant& v = roots[i]->Eval(args[i]);
    if (&v != &args[i]) args[i] = v;
  }
  Activate(args, static_cast<int>(N), out);
  fsWriteBackVarParams(step, *this, args);
  return out;
}
template const Variant& TfsProcVariable::InvokeStepN<1>(TfsDesignatorItem&, TfsExpressionNode* const*, Variant&);
template const Variant& TfsProcVariable::InvokeStepN<2>(TfsDesignatorItem&, TfsExpressionNode* const*, Variant&);
template const Variant& TfsProcVariable::InvokeStepN<3>(TfsDesignatorItem&, TfsExpressionNode* const*, Variant&);

// ---------------------------------------------------------------- helpers

TfsStringHelper::TfsStringHelper() : TfsCustomHelper("__StringHelper", fvtChar, "Char") {
  AddParam(std::make_unique<TfsParamItem>("Index", fvtInt, "Integer", false, false));
}

Variant TfsStringHelper::GetValue() {
  const std::string s = ParentValue.toString();
  const std::int64_t i = Params(0).Value.toInt64();
  if (i < 1) return Variant(std::string());
  return Variant(std::string(utf8::substr(s, static_cast<size_t>(i - 1), 1)));
}

namespace {
// Replaces the 1-based character index of s with the first character of c.
void setCharAt(std::string& s, std::int64_t index, const std::string& c) {
  if (index < 1) return;
  const size_t a = utf8::offset(s, static_cast<size_t>(index - 1));
  if (a >= s.size()) return;
  const size_t b = a + utf8::offset(std::string_view(s).substr(a), 1);
  const std::string_view first = utf8::substr(c, 0, 1);
  s.replace(a, b - a, first);
}
}  // namespace

void TfsStringHelper::SetValue(const Variant& v) {
  std::string s = ParentValue.toString();
  setCharAt(s, Params(0).Value.toInt64(), v.toString());
  ParentValue = Variant(std::move(s));
}

TfsArrayHelper::TfsArrayHelper(std::string name, int dims) : TfsCustomHelper(std::move(name), fvtVariant, "") {
  for (int i = 0; i < dims; ++i)
    AddParam(std::make_unique<TfsParamItem>("Index" + std::to_string(i), fvtInt, "Integer", i > 0, false));
}

namespace {
bool arrayIndex(const TfsCustomVariable& helper, const Variant& arr, std::vector<int>& index) {
  if (!arr.isArray()) return false;
  const int dims = arr.dimCount();
  if (dims > 3) return false;
  index.clear();
  for (int i = 0; i < helper.Count() && i < dims; ++i) {
    const Variant& v = helper.Params(i).Value;
    if (v.isNullOrEmpty() && i > 0) break;
    index.push_back(v.toInt());
  }
  if (static_cast<int>(index.size()) != dims) throw EVariantError("Variant array index out of bounds");
  for (int d = 0; d < dims; ++d)
    if (index[static_cast<size_t>(d)] < arr.lowBound(d + 1) || index[static_cast<size_t>(d)] > arr.highBound(d + 1))
      throw EVariantError("Variant array index out of bounds");
  return true;
}
}  // namespace

Variant TfsArrayHelper::GetValue() {
  std::vector<int> index;
  if (!arrayIndex(*this, ParentValue, index)) {
    if (ParentValue.isArray()) return Variant::Null();
    throw EVariantError("Variant is not an array");
  }
  return ParentValue.element(index);
}

void TfsArrayHelper::SetValue(const Variant& v) {
  std::vector<int> index;
  if (!arrayIndex(*this, ParentValue, index)) {
    if (ParentValue.isArray()) return;
    throw EVariantError("Variant is not an array");
  }
  ParentValue.element(index) = v;
}

// ---------------------------------------------------------------- designators

TfsDesignatorItem::TfsDesignatorItem() = default;
TfsDesignatorItem::~TfsDesignatorItem() = default;

TfsDesignator::TfsDesignator(TfsScript* program)
    : TfsCustomVariable("", fvtVariant, "", TfsItemKind::Designator), Program(program) {}

TfsDesignator::~TfsDesignator() = default;

TfsCustomVariable* TfsDesignator::LoneVariable() const {
  return DKind == TfsDesignatorKind::dkVariable ? Steps[0]->Ref : nullptr;
}

void TfsDesignator::Bind() {
  if (LateBindingSource) {
    fsBindLateDesignator(*this);
    LateBindingSource.reset();
  }
}

void TfsDesignator::CallProc(TfsDesignatorItem& step, Variant& out) { fsCallScriptProc(step, out); }

Variant TfsDesignator::CallStep(TfsDesignatorItem& step, const Variant& parentValue, TfsCustomVariable* parentRef,
                                bool needResult) {
  TfsCustomVariable* item = step.Ref;
  const size_t n = step.Args.size();
  if (item->Kind == TfsItemKind::Proc) {
    Variant r;
    CallProc(step, r);
    return r;
  }
  if (item->Kind == TfsItemKind::Helper) {
    auto* h = static_cast<TfsCustomHelper*>(item);
    h->ParentRef = parentRef;
    h->ParentValue = parentValue;
    h->Program = Program;
  }
  const int pc = item->Count();
  // Arguments are computed before any is stored: a host function may be called
  // again inside its own argument list.
  TfsArgBuffer args(n);
  for (size_t i = 0; i < n; ++i)
    args.data[i] = item->IsMacro ? Variant(step.Args[i]->Source) : step.Args[i]->GetValue();
  for (int i = 0; i < pc; ++i)
    item->Params(i).Value = static_cast<size_t>(i) < n ? args.data[i] : item->Params(i).DefValue;
  item->NeedResult = needResult;
  Variant r = item->GetValue();
  for (size_t i = 0; i < n && static_cast<int>(i) < pc; ++i)
    if (item->Params(static_cast<int>(i)).IsVarParam && !item->IsMacro)
      step.Args[i]->SetValue(item->Params(static_cast<int>(i)).Value);
  if (item->Kind == TfsItemKind::Class)
    for (int i = 0; i < pc; ++i) item->Params(i).Value = Variant::Null();
  return r;
}

Variant TfsDesignator::Evaluate(size_t upTo, bool forCall) {
  if (upTo == 1) return CallStep(*Steps[0], Variant(), nullptr, !(Steps.size() == 1 && forCall));
  Variant cur;
  TfsCustomVariable* prev = nullptr;
  for (size_t i = 0; i < upTo; ++i) {
    TfsDesignatorItem& step = *Steps[i];
    const bool last = i + 1 == Steps.size();
    cur = CallStep(step, cur, prev, !(last && forCall));
    prev = step.Ref;
  }
  return cur;
}

Variant TfsDesignator::GetValue() {
  Variant tmp;
  const Variant& r = Read(tmp);
  if (&r == &tmp) return tmp;
  return r;
}

const Variant& TfsDesignator::Read(Variant& tmp) {
  Bind();
  switch (DKind) {
    case TfsDesignatorKind::dkVariable:
      return Steps[0]->Ref->Read(tmp);
    case TfsDesignatorKind::dkArray: {
      TfsCustomVariable* var = Steps[0]->Ref;
      Variant vt;
      const Variant& arr = var->Read(vt);
      if (arr.isArray() && arr.dimCount() == static_cast<int>(Steps[1]->Args.size())) {
        int idx[3];
        const int dims = arr.dimCount();
        if (dims <= 3) {
          for (int d = 0; d < dims; ++d) {
            Variant it;
            idx[d] = Steps[1]->Args[static_cast<size_t>(d)]->Read(it).toInt();
            if (idx[d] < arr.lowBound(d + 1) || idx[d] > arr.highBound(d + 1))
              throw EVariantError("Variant array index out of bounds");
          }
          const Variant& e = arr.element(std::vector<int>(idx, idx + dims));
          if (&arr == &vt) { tmp = e; return tmp; }
          return e;
        }
      }
      tmp = Evaluate(Steps.size(), !NeedResult);
      return tmp;
    }
    default:
      // A lone call (f(x)) skips the chain walk.
      if (Steps.size() == 1) {
        TfsDesignatorItem& step = *Steps[0];
        if (step.Ref->Kind == TfsItemKind::Proc) CallProc(step, tmp);
        else tmp = CallStep(step, Variant(), nullptr, NeedResult);
        return tmp;
      }
      tmp = Evaluate(Steps.size(), !NeedResult);
      return tmp;
  }
}

void TfsDesignator::AssignAt(size_t index, const Variant& v) {
  TfsDesignatorItem& step = *Steps[index];
  TfsCustomVariable* item = step.Ref;
  Variant parent;
  TfsCustomVariable* prevRef = nullptr;
  if (index > 0) {
    parent = Evaluate(index, false);
    prevRef = Steps[index - 1]->Ref;
  }
  if (item->Kind == TfsItemKind::Proc || (item->IsReadOnly && item->Kind != TfsItemKind::Helper))
    throw EfsScriptError("Left side cannot be assigned to");
  const int pc = item->Count();
  const size_t n = step.Args.size();
  Variant value = v;  // v may live in the item being changed
  for (int i = 0; i < pc; ++i)
    item->Params(i).Value = static_cast<size_t>(i) < n ? step.Args[static_cast<size_t>(i)]->GetValue() : item->Params(i).DefValue;
  if (item->Kind == TfsItemKind::Helper) {
    auto* h = static_cast<TfsCustomHelper*>(item);
    h->ParentRef = prevRef;
    h->ParentValue = std::move(parent);
    h->Program = Program;
    h->SetValue(value);
    if (h->ChangesParent() && index > 0) AssignAt(index - 1, h->ParentValue);
    return;
  }
  item->SetValue(value);
}

void TfsDesignator::SetValue(const Variant& v) {
  Bind();
  if (DKind == TfsDesignatorKind::dkVariable) {
    Steps[0]->Ref->SetValue(v);
    return;
  }
  if (DKind == TfsDesignatorKind::dkArray) {
    TfsCustomVariable* var = Steps[0]->Ref;
    Variant* store = var->Storage();
    if (store && store->isArray() && store->dimCount() == static_cast<int>(Steps[1]->Args.size()) &&
        store->dimCount() <= 3) {
      std::vector<int> idx;
      for (auto& a : Steps[1]->Args) {
        Variant it;
        idx.push_back(a->Read(it).toInt());
      }
      for (int d = 0; d < store->dimCount(); ++d)
        if (idx[static_cast<size_t>(d)] < store->lowBound(d + 1) || idx[static_cast<size_t>(d)] > store->highBound(d + 1))
          throw EVariantError("Variant array index out of bounds");
      Variant value = v;
      store->element(idx) = std::move(value);
      return;
    }
  }
  if (DKind == TfsDesignatorKind::dkStringArray) {
    TfsCustomVariable* var = Steps[0]->Ref;
    Variant* store = var->Storage();
    if (store && store->isString()) {
      Variant it;
      const std::int64_t i = Steps[1]->Args[0]->Read(it).toInt64();
      const std::string c = v.toString();
      setCharAt(store->rawString(), i, c);
      return;
    }
  }
  AssignAt(Steps.size() - 1, v);
}

Variant* TfsDesignator::Storage() {
  Bind();
  return DKind == TfsDesignatorKind::dkVariable ? Steps[0]->Ref->Storage() : nullptr;
}

void TfsDesignator::Normalize() {
  if (DKind == TfsDesignatorKind::dkVariable) Steps[0]->Ref->Normalize();
}

// ---------------------------------------------------------------- script

TfsScript::TfsScript(TfsScript* parent) : Parent(parent) {}

TfsScript::~TfsScript() {
  // Statements refer to items; free them first.
  Statement.reset();
  FModules.clear();
  while (!FItems.empty()) FItems.pop_back();
}

TfsCustomVariable& TfsScript::Add(std::unique_ptr<TfsCustomVariable> item) {
  item->AddedBy = AddedBy;
  TfsCustomVariable* raw = item.get();
  FItems.push_back(std::move(item));
  FIndex[raw->UppercaseName].push_back(raw);
  ++FStamp;
  return *raw;
}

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

TfsCustomVariable* TfsScript::FindLocal(std::string_view name) const {
  auto it = FIndex.find(fsUpperName(name));
  return it == FIndex.end() || it->second.empty() ? nullptr : it->second.back();
}

TfsCustomVariable* TfsScript::Find(std::string_view name) const {
  const std::string upper = fsUpperName(name);
  for (const TfsScript* s = this; s; s = s->Parent) {
    auto it = s->FIndex.find(upper);
    if (it != s->FIndex.end() && !it->second.empty()) return it->second.back();
  }
  return nullptr;
}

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

bool TfsScript::Compile() {
  ErrorMsg.clear();
  ErrorPos.clear();
  ErrorUnitName.clear();
  try {
    TfsILParser parser(*this);
    parser.SelectLanguage(SyntaxType);
    if (parser.MakeILScript(Lines)) fsCompileProgram(*this, parser);
    else if (ErrorMsg.empty()) ErrorMsg = "Syntax error";
  } catch (const std::exception& e) {
    ErrorMsg = e.what();
    if (ErrorMsg.empty()) ErrorMsg = "Compilation failed";
  }
  const bool ok = ErrorMsg.empty();
  if (ok) ErrorPos.clear();
  return ok;
}

void TfsScript::Execute() {
  ExitCalled = false;
  Terminated = false;
  IsRunning = true;
  MainProg = true;
  RefreshRunLineWanted();
  struct Reset {
    TfsScript& s;
    ~Reset() { s.IsRunning = s.ExitCalled = s.Terminated = false; s.BreakCalled = s.ContinueCalled = false; }
  } reset{*this};
  if (Statement) Statement->Execute();
}

Variant TfsScript::CallFunction(const std::string& name, const Variant& params, bool global) {
  Variant copy = params;
  return CallFunction1(name, copy, global);
}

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
  if (params.isArray() && params.dimCount() == 1) {
    const int lo = params.lowBound(1);
    for (size_t i = 0; i < args.size(); ++i)
      if (proc->Params(static_cast<int>(i)).IsVarParam) params.element({lo + static_cast<int>(i)}) = args[i];
  }
  return r;
}

void TfsScript::SetVariable(const std::string& name, const Variant& value) {
  if (TfsCustomVariable* v = Find(name)) v->SetValue(value);
  else AddVariable(name, "Variant", value);
}

void TfsScript::Terminate() {
  ExitCalled = true;
  Terminated = true;
  for (auto& i : FItems)
    if (i->Kind == TfsItemKind::Proc) static_cast<TfsProcVariable*>(i.get())->Program->Terminate();
}

void TfsScript::Clear() {
  Statement.reset();
  for (size_t i = FItems.size(); i-- > 0;)
    if (FItems[i]->AddedBy != &kRTTITag) Remove(FItems[i].get());
  UnitLines.clear();
  ErrorPos.clear();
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
  const void* saved = AddedBy;
  AddedBy = &kRTTITag;
  try {
    for (const auto& factory : fsRTTIModules()) FModules.push_back(factory(this));
  } catch (...) {
    AddedBy = saved;
    throw;
  }
  AddedBy = saved;
  RTTIAdded = true;
}

void TfsScript::RemoveRTTI() {
  if (!RTTIAdded) return;
  for (size_t i = FItems.size(); i-- > 0;)
    if (FItems[i]->AddedBy == &kRTTITag) Remove(FItems[i].get());
  FModules.clear();
  RTTIAdded = false;
}

void TfsScript::RunLine(const std::string& unitName, const std::string& pos) {
  for (TfsScript* s = this; s; s = s->Parent)
    if (s->OnRunLine) {
      s->OnRunLine(*this, unitName, pos);
      return;
    }
}

void TfsScript::AddCodeLine(const std::string& unitName, const std::string& pos) {
  const int line = std::atoi(pos.c_str());
  auto& lines = UnitLines[unitName];
  auto it = std::lower_bound(lines.begin(), lines.end(), line);
  if (it == lines.end() || *it != line) lines.insert(it, line);
}

std::string TfsScript::ObjectClassName(const void* object) const {
  for (const TfsScript* s = this; s; s = s->Parent)
    if (s->OnGetObjectClass) return s->OnGetObjectClass(object);
  return {};
}

bool TfsScript::GetUnit(const std::string& unitName, std::string& unitText) {
  for (TfsScript* s = this; s; s = s->Parent)
    if (s->OnGetUnit) {
      s->OnGetUnit(*this, unitName, unitText);
      return true;
    }
  return false;
}

// ---------------------------------------------------------------- statements

TfsStatement::TfsStatement(TfsScript* program, std::string sourcePos)
    : Program(program), SourcePos(std::move(sourcePos)) {}
TfsStatement::~TfsStatement() = default;

namespace {
inline bool stopLoop(const TfsScript& p) { return static_cast<bool>(p.BreakCalled | p.ExitCalled | p.Terminated); }
}  // namespace

void TfsStatement::Execute() {
  if (!Enter()) return;
  RunList();
}

TfsAssignmentStmt::TfsAssignmentStmt(TfsScript* program, std::string sourcePos)
    : TfsStatement(program, std::move(sourcePos)) {}
TfsAssignmentStmt::~TfsAssignmentStmt() = default;

void TfsAssignmentStmt::Execute() {
  if (!Enter()) return;
  Variant tmp;
  if (!FRoot && Source == Expression.get()) [[unlikely]] FRoot = Expression->Root();
  const Variant& v = FRoot ? FRoot->Eval(tmp) : Source->Read(tmp);
  // A computed value moves into a stored target instead of being copied;
  // a failed conversion leaves the target as it was.
  TfsCustomVariable* target = Designator;
  if (target->Kind == TfsItemKind::Designator) target = static_cast<TfsDesignator*>(target)->LoneVariable();
  if (FStoredTarget < 0) [[unlikely]] {
    const std::type_info* t = target ? &typeid(*target) : nullptr;
    FStoredTarget = t && (*t == typeid(TfsVariable) || *t == typeid(TfsStringVariable) || *t == typeid(TfsParamItem));
  }
  if (FStoredTarget && !target->IsReadOnly && hasKind(target->Typ, v)) {
    // What these items' SetValue would do: store the value as it is.
    if (&v == &tmp) target->Value = std::move(tmp);
    else target->Value = v;
    return;
  }
  if (&v == &tmp && target && !target->IsReadOnly) {
    if (Variant* p = target->Storage()) {
      if (hasKind(target->Typ, tmp)) {
        *p = std::move(tmp);  // nothing to convert
        return;
      }
      Variant old = std::move(*p);
      *p = std::move(tmp);
      try {
        target->Normalize();
      } catch (...) {
        *p = std::move(old);
        throw;
      }
      return;
    }
  }
  Designator->SetValue(v);
}

void TfsAssignOpStmt::Execute() {
  if (!Enter()) return;
  Variant tmp;
  const Variant& e = Source->Read(tmp);
  if (Variant* p = Designator->Storage()) {
    Variant copy;
    const Variant& arg = (&e == p) ? (copy = e) : e;
    switch (Op) {
      case TfsAssignOp::Plus: varAddInPlace(*p, arg); break;
      case TfsAssignOp::Minus: varSubInPlace(*p, arg); break;
      case TfsAssignOp::Mul: varMulInPlace(*p, arg); break;
      case TfsAssignOp::Div: varDivInPlace(*p, arg); break;
    }
    Designator->Normalize();
    return;
  }
  Variant cur = Designator->GetValue();
  switch (Op) {
    case TfsAssignOp::Plus: cur = varAdd(cur, e); break;
    case TfsAssignOp::Minus: cur = varSub(cur, e); break;
    case TfsAssignOp::Mul: cur = varMul(cur, e); break;
    case TfsAssignOp::Div: cur = varDiv(cur, e); break;
  }
  Designator->SetValue(cur);
}

TfsCallStmt::~TfsCallStmt() = default;

void TfsCallStmt::Execute() {
  if (!Enter()) return;
  if (Modificator.empty()) {
    Designator->NeedResult = false;
    Variant tmp;
    Designator->Read(tmp);
    return;
  }
  Designator->NeedResult = true;
  Variant v = Designator->GetValue();
  v = Modificator == "-" ? varSub(v, Variant(1)) : varAdd(v, Variant(1));
  Designator->SetValue(v);
}

TfsIfStmt::TfsIfStmt(TfsScript* program, std::string sourcePos)
    : TfsStatement(program, std::move(sourcePos)) {}
TfsIfStmt::~TfsIfStmt() = default;

void TfsIfStmt::Execute() {
  if (!Enter()) return;
  if (!FTest) [[unlikely]] FTest = Condition->Root();
  if (FTest->Test()) RunList();
  else if (ElseStmt) Run(*ElseStmt);
}

TfsCaseSelector::TfsCaseSelector(TfsScript* program, std::string sourcePos)
    : TfsStatement(program, std::move(sourcePos)) {}
TfsCaseSelector::~TfsCaseSelector() = default;

bool TfsCaseSelector::Check(const Variant& v) { return SetExpression->Contains(v); }

TfsCaseStmt::TfsCaseStmt(TfsScript* program, std::string sourcePos)
    : TfsStatement(program, std::move(sourcePos)) {}
TfsCaseStmt::~TfsCaseStmt() = default;

void TfsCaseStmt::Execute() {
  if (!Enter()) return;
  const Variant v = Condition->GetValue();
  for (auto& sel : Selectors)
    if (sel->Check(v)) {
      sel->Execute();
      return;
    }
  if (ElseStmt) ElseStmt->Execute();
}

TfsRepeatStmt::TfsRepeatStmt(TfsScript* program, std::string sourcePos)
    : TfsStatement(program, std::move(sourcePos)) {}
TfsRepeatStmt::~TfsRepeatStmt() = default;

void TfsRepeatStmt::Execute() {
  if (!Enter()) return;
  TfsScript& p = *Program;
  for (;;) {
    RunList();
    if (stopLoop(p)) break;
    p.ContinueCalled = false;
    const bool c = Condition->Root()->Test();
    if (InverseCondition ? !c : c) break;
  }
  p.BreakCalled = false;
  p.ContinueCalled = false;
}

TfsWhileStmt::TfsWhileStmt(TfsScript* program, std::string sourcePos)
    : TfsStatement(program, std::move(sourcePos)) {}
TfsWhileStmt::~TfsWhileStmt() = default;

void TfsWhileStmt::Execute() {
  if (!Enter()) return;
  TfsScript& p = *Program;
  while (Condition->Root()->Test()) {
    RunList();
    if (stopLoop(p)) break;
    p.ContinueCalled = false;
  }
  p.BreakCalled = false;
  p.ContinueCalled = false;
}

TfsForStmt::TfsForStmt(TfsScript* program, std::string sourcePos)
    : TfsStatement(program, std::move(sourcePos)) {}
TfsForStmt::~TfsForStmt() = default;

void TfsForStmt::Execute() {
  if (!Enter()) return;
  TfsScript& p = *Program;
  const std::int64_t b = BeginValue->GetValue().toInt();
  const std::int64_t e = EndValue->GetValue().toInt();
  for (std::int64_t i = b; Down ? i >= e : i <= e; Down ? --i : ++i) {
    Variable->SetValue(Variant(static_cast<int>(i)));
    RunList();
    if (stopLoop(p)) break;
    p.ContinueCalled = false;
  }
  p.BreakCalled = false;
  p.ContinueCalled = false;
}

TfsVbForStmt::TfsVbForStmt(TfsScript* program, std::string sourcePos)
    : TfsStatement(program, std::move(sourcePos)) {}
TfsVbForStmt::~TfsVbForStmt() = default;

void TfsVbForStmt::Execute() {
  if (!Enter()) return;
  TfsScript& p = *Program;
  const Variant e = EndValue->GetValue();
  const Variant step = Step ? Step->GetValue() : Variant(1);
  const bool up = varCompare(step, Variant(0)) >= 0;
  Variable->SetValue(BeginValue->GetValue());
  for (;;) {
    const int c = varCompare(Variable->GetValue(), e);
    if (up ? c > 0 : c < 0) break;
    RunList();
    if (stopLoop(p)) break;
    p.ContinueCalled = false;
    Variable->SetValue(varAdd(Variable->GetValue(), step));
  }
  p.BreakCalled = false;
  p.ContinueCalled = false;
}

TfsCppForStmt::TfsCppForStmt(TfsScript* program, std::string sourcePos)
    : TfsStatement(program, std::move(sourcePos)) {}
TfsCppForStmt::~TfsCppForStmt() = default;

void TfsCppForStmt::Execute() {
  if (!Enter()) return;
  TfsScript& p = *Program;
  if (FirstStmt) FirstStmt->Execute();
  while (Expression->Root()->Test()) {
    RunList();
    if (stopLoop(p)) break;
    p.ContinueCalled = false;
    if (SecondStmt) SecondStmt->Execute();
  }
  p.BreakCalled = false;
  p.ContinueCalled = false;
}

TfsTryStmt::~TfsTryStmt() = default;

void TfsTryStmt::Execute() {
  if (!Enter()) return;
  TfsScript& p = *Program;
  if (IsExcept) {
    try {
      RunList();
    } catch (const std::exception& e) {
      p.SetVariable("ExceptionClassName", Variant(fsExceptionClassName(e)));
      p.SetVariable("ExceptionMessage", Variant(std::string(e.what())));
      if (ExceptStmt) ExceptStmt->Execute();
    }
    return;
  }
  try {
    RunList();
  } catch (...) {
    const bool exitCalled = p.ExitCalled;
    p.ExitCalled = false;
    if (ExceptStmt) ExceptStmt->Execute();
    p.ExitCalled = exitCalled;
    throw;
  }
  const bool exitCalled = p.ExitCalled;
  const bool breakCalled = p.BreakCalled, continueCalled = p.ContinueCalled;
  p.ExitCalled = p.BreakCalled = p.ContinueCalled = false;
  if (ExceptStmt) ExceptStmt->Execute();
  p.ExitCalled = p.ExitCalled || exitCalled;
  p.BreakCalled = p.BreakCalled || breakCalled;
  p.ContinueCalled = p.ContinueCalled || continueCalled;
}

void TfsBreakStmt::Execute() {
  if (Enter()) Program->BreakCalled = true;
}

void TfsContinueStmt::Execute() {
  if (Enter()) Program->ContinueCalled = true;
}

void TfsExitStmt::Execute() {
  if (Enter()) Program->ExitCalled = true;
}

TfsWithStmt::~TfsWithStmt() = default;

void TfsWithStmt::Execute() {
  if (!Enter()) return;
  Variable->Value = Designator->GetValue();
  RunList();
}

}  // namespace fr
