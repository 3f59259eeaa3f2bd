// Calls and designators: script procedures with their frames and recursion,
// the string and array element helpers, and the designator chains that read,
// call and assign through items.
#include <algorithm>
#include <new>

#include "base/unicode_text.h"
#include "script/compiler.h"
#include "script/expression.h"
#include "script/host_registration.h"
#include "script/interpreter.h"
#include "script/run_limits.h"

namespace fr {

namespace {

// Nesting depth of script procedure activations on this thread; each CallDepthGuard raises it for
// its own lifetime.
thread_local int tCallDepth = 0;
// How many TfsConstantEvaluation scopes are open on this thread; while it is above zero tCallLimit
// is 0, so every procedure call is refused.
thread_local int tConstantEvaluation = 0;
// Calls are refused from this depth on: kMaxCallDepth normally, 0 while the
// compiler evaluates constants, so each call tests one number.
thread_local int tCallLimit = kMaxCallDepth;

// Kept out of line so the guard's fast path stays small. The message depends on the mode: inside a
// constant expression a call means the expression is not constant, and otherwise the depth limit
// was reached.
[[gnu::noinline, noreturn]] void callRefused() {
  if (tConstantEvaluation > 0) throw EfsScriptError("Constant expression expected");
  throw EfsScriptError("Stack overflow");
}

// The constructor throws before it increments, and a throwing constructor runs no destructor, so a
// refused call leaves tCallDepth unchanged.
struct CallDepthGuard {
  CallDepthGuard() {
    if (tCallDepth >= tCallLimit) [[unlikely]] callRefused();
    ++tCallDepth;
  }
  ~CallDepthGuard() { --tCallDepth; }
};

}  // namespace

// Scopes nest by counting; opening any scope drops the limit to 0.
TfsConstantEvaluation::TfsConstantEvaluation() {
  ++tConstantEvaluation;
  tCallLimit = 0;
}
TfsConstantEvaluation::~TfsConstantEvaluation() {
  // Only the end of the outermost scope restores the normal limit. With two nested scopes, the
  // inner destructor leaves the count at 1 and the limit at 0.
  if (--tConstantEvaluation == 0) tCallLimit = kMaxCallDepth;
}
bool TfsConstantEvaluation::Active() { return tConstantEvaluation > 0; }

// ---------------------------------------------------------------- procedures

TfsProcVariable::TfsProcVariable(std::string name, TfsVarType typ, std::string typeName, TfsScript* parent,
                                 bool isFunc)
    : TfsCustomVariable(std::move(name), typ, std::move(typeName), TfsItemKind::Proc),
      IsFunc(isFunc),
      Program(std::make_unique<TfsScript>(parent)) {
  // A procedure item cannot be assigned; its body script is marked as not the main program so that
  // MainProgram() walks past it.
  IsReadOnly = true;
  Program->MainProg = false;
}

TfsProcVariable::~TfsProcVariable() = default;

// Reading a procedure as a value calls it with no arguments, so its parameters keep their values
// rather than taking defaults (see Activate).
Variant TfsProcVariable::GetValue() { return Call(nullptr, 0); }

const Variant& TfsProcVariable::Read(Variant& tmp) {
  tmp = Call(nullptr, 0);
  return tmp;
}

// Finds the nearest enclosing script marked MainProg once, by following Parent links from the
// body's parent, and caches it; nullptr when no script is marked.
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

// Frame layout: parameters in declaration order, then Result (functions only), then every other
// local of the body. FAssignedCount marks the end of the parameters plus Result. The raw data
// pointer and size are cached for Activate, and the stamp records which item set of the body the
// frame was built for.
void TfsProcVariable::BuildFrame() {
  FFrame.clear();
  TfsCustomVariable* const result = IsFunc ? RefItem : nullptr;
  for (TfsParamItem* param : FParams) FFrame.push_back(&param->Value);
  if (result) FFrame.push_back(&result->Value);
  FAssignedCount = FFrame.size();
  FResult = result ? &result->Value : nullptr;
  // A string function's Result starts as the empty string (so Result := Result + s
  // works); other kinds start unassigned.
  FResultInit = result && (result->Typ == fvtString || result->Typ == fvtChar) ? Variant(std::string()) : Variant();
  // Result and the parameters are already in the frame, so each variable gets exactly one slot.
  for (TfsCustomVariable* v : Program->LocalStorage())
    if (v != result && std::find(FParams.begin(), FParams.end(), v) == FParams.end()) FFrame.push_back(&v->Value);
  FHasVarParams = std::any_of(FParams.begin(), FParams.end(), [](const TfsParamItem* p) { return p->IsVarParam; });
  FFrameData = FFrame.data();
  FFrameSize = FFrame.size();
  FFrameStamp = Program->Stamp();
}

// The arguments go into the parameters. A recursing call first keeps the
// caller's locals on a stack of slots that only grows and holds no heap
// storage above its top: warmed up, a call neither allocates nor constructs
// anything. The arguments go straight in behind the saved values; what the
// call does not set first keeps the caller's value: the slots from the
// returned index on get it back.
[[gnu::always_inline]] inline size_t TfsProcVariable::TakeArguments(Variant* args, int n, bool recursing) {
  Variant* const* const frame = FFrameData;
  const size_t frameSize = FFrameSize;
  const int pc = static_cast<int>(FParams.size());
  if (!recursing) {
    for (int i = 0; i < n; ++i) frame[i]->take(args[i]);
    return frameSize;
  }
  // A recursing call pushes the caller's whole frame onto FSaved from FSavedTop upward; deeper
  // calls stack above it, and leave() pops it again.
  const size_t mark = FSavedTop;
  // Grows to at least double the size, or to what is needed plus 16: for an empty stack and a
  // frame of 5 slots, that is 21 slots.
  if (FSavedSize < mark + frameSize) [[unlikely]] {
    FSaved.resize(std::max(FSaved.size() * 2, mark + frameSize + 16));
    FSavedData = FSaved.data();
    FSavedSize = FSaved.size();
  }
  Variant* const save = FSavedData + mark;
  // For each given argument, the caller's parameter value is saved and the argument is moved into
  // its place.
  for (int i = 0; i < n; ++i) {
    save[i].take(*frame[i]);
    frame[i]->take(args[i]);
  }
  FSavedTop = mark + frameSize;
  // With every parameter given and no other locals, returning frameSize makes Activate's copy-back
  // loop do nothing.
  if (n == pc && frameSize == FAssignedCount) [[likely]] {
    // Every parameter given and no other locals: only Result is left.
    if (FResult) save[pc].take(*FResult);
    return frameSize;
  }
  // Every remaining slot is saved. With arguments, the slots below FAssignedCount are reset anyway
  // (defaults, then Result), so copy-back starts there; without arguments it starts at 0. Example:
  // 3 parameters, 1 argument, Result and 2 locals: frame 6, FAssignedCount 4, return 4, so only
  // the two locals get the caller's values back.
  for (size_t i = static_cast<size_t>(n); i < frameSize; ++i) save[i].take(*frame[i]);
  return std::max(args ? FAssignedCount : 0, static_cast<size_t>(n));
}

// One activation: depth check, frame set-up, body run, result and var parameters out, then leave()
// restores the state whether the body returns or throws.
[[gnu::always_inline]] inline void TfsProcVariable::Activate(Variant* args, int count, Variant& out) {
  CallDepthGuard depth;
  TfsScript& p = *Program;
  fsCountStep(p);
  // True when this procedure already has an activation running further up, which makes this call
  // recursive.
  const bool recursing = Executing;
  // Items added while running (late binding) are taken in by the next outermost call.
  if (FFrameStamp != p.Stamp() && !recursing) [[unlikely]] BuildFrame();
  Variant* const* const frame = FFrameData;
  const size_t frameSize = FFrameSize;
  const int pc = static_cast<int>(FParams.size());
  // Arguments beyond the parameter count are ignored; a null args pointer counts as none.
  const int n = args ? std::min(count, pc) : 0;
  const size_t mark = FSavedTop;
  const size_t copyBack = TakeArguments(args, n, recursing);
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
    // Copied rather than moved, because leave() restores from these same saved slots.
    for (size_t i = copyBack; i < frameSize; ++i) *frame[i] = FSavedData[mark + i];
    if (args)
      for (int i = n; i < pc; ++i) *frame[i] = FParams[static_cast<size_t>(i)]->DefValue;
    // Result starts fresh on each call; the empty test skips the assignment when it is already
    // unassigned.
    if (FResult) {
      if (!FResultInit.isEmpty()) [[unlikely]] *FResult = FResultInit;
      else if (!FResult->isEmpty()) *FResult = Variant();
    }
    if (main) main->ProgRunning = &p;
    p.ExitCalled = p.Terminated = false;
    p.IsRunning = true;
    // A recursing call goes by what its outermost activation found.
    if (!recursing) p.RefreshRunLineWanted();
    Executing = true;
    if (p.Statement) TfsStatement::Run(*p.Statement);
    // Taken out before leave(), which in a recursing call overwrites Result with the caller's
    // saved value.
    if (FResult) out = std::move(*FResult);
    else out = Variant::Null();
    // Values of var parameters go back into the caller's argument array.
    if (FHasVarParams)
      for (int i = 0; i < n; ++i)
        if (FParams[static_cast<size_t>(i)]->IsVarParam) args[i] = *frame[i];
  } catch (const std::bad_alloc&) {
    leave();
    fsOutOfMemory();
  } catch (...) {
    leave();
    throw;
  }
  leave();
}

void TfsProcVariable::Invoke(Variant* args, int count, Variant& out) { Activate(args, count, out); }

// The arguments are evaluated into a buffer, from the given roots when there are some or else from
// each argument's expression, then the call runs and fsWriteBackVarParams writes var parameters
// back.
const Variant& TfsProcVariable::InvokeStep(TfsDesignatorItem& step, TfsExpressionNode* const* roots, Variant& out) {
  const size_t n = step.Args.size();
  TfsArgBuffer args(n);
  for (size_t i = 0; i < n; ++i) {
    // Each value is computed straight into its slot unless it is stored somewhere.
    TfsExpressionNode* root = roots ? roots[i] : step.Args[i]->Root();
    // Eval may return a reference to a stored value instead of filling the slot; such a value is
    // copied in.
    const Variant& v = root->Eval(args.data[i]);
    if (&v != &args.data[i]) args.data[i] = v;
  }
  Activate(args.data, static_cast<int>(n), out);
  fsWriteBackVarParams(step, *this, args.data);
  return out;
}

// Fixed-arity form with the arguments on the stack; unlike InvokeStep it needs roots to be
// non-null. It is instantiated for 1, 2 and 3 arguments.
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
  // One required Integer parameter: the 1-based character index.
  AddParam(std::make_unique<TfsParamItem>("Index", fvtInt, "Integer", false, false));
}

namespace {

// The byte offset of the 1-based character index of s; an index outside the
// string is an error, as for array elements.
size_t charOffset(std::string_view s, std::int64_t index) {
  // An index below 1 maps to s.size(), so it fails the same bounds test: for "abc", index 0
  // throws.
  const size_t a = index < 1 ? s.size() : utf8::offset(s, static_cast<size_t>(index - 1));
  if (a >= s.size()) throw EVariantError("String index out of bounds");
  return a;
}

// Replaces the 1-based character index of s with the first character of c.
void setCharAt(std::string& s, std::int64_t index, const std::string& c) {
  const size_t a = charOffset(s, index);
  // b ends the character that starts at a, so a multi-byte UTF-8 character is replaced whole.
  const size_t b = a + utf8::offset(std::string_view(s).substr(a), 1);
  const std::string_view first = utf8::substr(c, 0, 1);
  s.replace(a, b - a, first);
}

}  // namespace

// Returns one character of the parent value, as a string.
Variant TfsStringHelper::GetValue() {
  const std::string s = ParentValue.toString();
  const size_t a = charOffset(s, Params(0).Value.toInt64());
  return Variant(std::string(utf8::substr(std::string_view(s).substr(a), 0, 1)));
}

// Changes a copy and stores it in ParentValue; AssignAt then passes ParentValue on to the step
// before when ChangesParent() is true.
void TfsStringHelper::SetValue(const Variant& v) {
  std::string s = ParentValue.toString();
  setCharAt(s, Params(0).Value.toInt64(), v.toString());
  ParentValue = Variant(std::move(s));
}

// One Integer parameter per dimension; all but the first are optional.
TfsArrayHelper::TfsArrayHelper(std::string name, int dims) : TfsCustomHelper(std::move(name), fvtVariant, "") {
  for (int i = 0; i < dims; ++i)
    AddParam(std::make_unique<TfsParamItem>("Index" + std::to_string(i), fvtInt, "Integer", i > 0, false));
}

namespace {
// Returns false only when arr is not an array or has more than 3 dimensions. Indexes are taken
// from the parameters up to the first null or empty one after the first. Their count must equal
// the dimension count and each must lie within its bounds, or an error is thrown: a 2-D array
// given one index throws.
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
    // An array of more than three dimensions reads as Null, and a write to one (below) is ignored;
    // a value that is not an array is an error.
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

// The single item of a plain-variable designator, so that callers can read or assign it directly.
TfsCustomVariable* TfsDesignator::LoneVariable() const {
  return DKind == TfsDesignatorKind::dkVariable ? Steps[0]->Ref : nullptr;
}

// The first use of a late designator binds it with run-time values; resetting the source makes the
// binding happen only once.
void TfsDesignator::Bind() {
  if (LateBindingSource) {
    fsBindLateDesignator(*this);
    LateBindingSource.reset();
  }
}

void TfsDesignator::CallProc(TfsDesignatorItem& step, Variant& out) { fsCallScriptProc(step, out); }

// Procedures go straight to fsCallScriptProc. A helper is first given the parent item, the parent
// value and the program, since it works on the value of the step before.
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
  // A macro receives the source text of each argument instead of its value.
  for (size_t i = 0; i < n; ++i)
    args.data[i] = item->IsMacro ? Variant(step.Args[i]->Source) : step.Args[i]->GetValue();
  // Parameter values live on the item itself, so they are set just before GetValue; parameters not
  // given take their defaults.
  for (int i = 0; i < pc; ++i)
    item->Params(i).Value = static_cast<size_t>(i) < n ? args.data[i] : item->Params(i).DefValue;
  item->NeedResult = needResult;
  Variant r = item->GetValue();
  // Var parameters are written back through the argument designators, except for macros, whose
  // arguments are only text.
  for (size_t i = 0; i < n && static_cast<int>(i) < pc; ++i)
    if (item->Params(static_cast<int>(i)).IsVarParam && !item->IsMacro)
      step.Args[i]->SetValue(item->Params(static_cast<int>(i)).Value);
  // After the call of a Class item, its parameter values are reset to Null.
  if (item->Kind == TfsItemKind::Class)
    for (int i = 0; i < pc; ++i) item->Params(i).Value = Variant::Null();
  return r;
}

// Walks the steps below upTo, passing each step the value and the item of the one before.
// needResult is false only for the last step of the whole designator when it is evaluated as a
// call statement.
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

// Read may return a reference into storage rather than tmp; in either case a copy is returned.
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
      // Fast path when the index count equals the dimension count, for up to 3 dimensions;
      // otherwise the full chain runs and its helper reports any error.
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
          // When the array is the temporary vt, the element refers into it and would dangle after
          // return, so it is copied into tmp.
          if (&arr == &vt) { tmp = e; return tmp; }
          return e;
        }
      }
      // Evaluated as a call (without a result) when NeedResult is off.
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

// Assigns through step index. The chain before it is evaluated to give the parent value, and the
// step's arguments become its parameters. For a helper the new value goes into the parent value,
// which is then assigned to the step before; a string helper on a.s[2] sets s to the changed
// string.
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
    // Direct storage of the variable, so the element is written in place without evaluating the
    // chain.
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
      // Copied before storing, as in AssignAt, since v may refer into the array being changed.
      Variant value = v;
      store->element(idx) = std::move(value);
      return;
    }
  }
  if (DKind == TfsDesignatorKind::dkStringArray) {
    TfsCustomVariable* var = Steps[0]->Ref;
    Variant* store = var->Storage();
    // Fast path for s[i] := c on a string variable: the character is replaced in the stored string
    // itself.
    if (store && store->isString()) {
      Variant it;
      const std::int64_t i = Steps[1]->Args[0]->Read(it).toInt64();
      const std::string c = v.toString();
      setCharAt(store->rawString(), i, c);
      return;
    }
  }
  // Every other form is assigned from its last step.
  AssignAt(Steps.size() - 1, v);
}

// Only a plain-variable designator has one storage slot; all other forms give nullptr.
Variant* TfsDesignator::Storage() {
  Bind();
  return DKind == TfsDesignatorKind::dkVariable ? Steps[0]->Ref->Storage() : nullptr;
}

void TfsDesignator::Normalize() {
  if (DKind == TfsDesignatorKind::dkVariable) Steps[0]->Ref->Normalize();
}

}  // namespace fr
