// The statements of the program model: each runs itself, checks the line
// handler and the run flags, and counts its loop passes for the time limit.
#include <typeinfo>

#include "base/scope_exit.h"
#include "script/expression.h"
#include "script/interpreter.h"
#include "script/run_limits.h"
#include "script/value_kinds.h"

namespace fr {

// ---------------------------------------------------------------- statements

TfsStatement::TfsStatement(TfsScript* program, TfsSourcePos sourcePos)
    : Program(program), SourcePos(sourcePos) {}
TfsStatement::~TfsStatement() = default;

namespace {
// True when any of break, exit or termination has been set; a set continue does not end the loop.
inline bool stopLoop(const TfsScript& p) { return static_cast<bool>(p.BreakCalled | p.ExitCalled | p.Terminated); }
}  // namespace

void TfsStatement::Execute() {
  if (!Enter()) return;
  RunList();
}

// One pass of a loop body, shared by every loop kind. It returns false to end the loop on break,
// exit or termination. Otherwise it clears ContinueCalled, so a continue ends only this pass, and
// counts a step, so the clock is read once every kStepsPerClockRead passes.
[[gnu::always_inline]] inline bool TfsStatement::RunPass() {
  RunList();
  TfsScript& p = *Program;
  if (stopLoop(p)) return false;
  p.ContinueCalled = false;
  fsCountStep(p);
  return true;
}

TfsAssignmentStmt::TfsAssignmentStmt(TfsScript* program, TfsSourcePos sourcePos)
    : TfsStatement(program, sourcePos) {}
TfsAssignmentStmt::~TfsAssignmentStmt() = default;

void TfsAssignmentStmt::Execute() {
  if (!Enter()) return;
  Variant tmp;
  // The root is looked up once, and only when the source is the statement's own expression; any
  // other source is always read through Read.
  if (!FRoot && Source == Expression.get()) [[unlikely]] FRoot = Expression->Root();
  const Variant& v = FRoot ? FRoot->Eval(tmp) : Source->Read(tmp);
  // A computed value moves into a stored target instead of being copied;
  // a failed conversion leaves the target as it was.
  TfsCustomVariable* target = Designator;
  // A designator that comes down to one variable is written directly; when LoneVariable gives
  // null, the checks below fall through to the general SetValue.
  if (target->Kind == TfsItemKind::Designator) target = static_cast<TfsDesignator*>(target)->LoneVariable();
  // A negative FStoredTarget means not yet decided. It is set once, on the first run, by the exact
  // dynamic type, so a subclass of these three types never takes the fast path.
  if (FStoredTarget < 0) [[unlikely]] {
    const std::type_info* t = target ? &typeid(*target) : nullptr;
    FStoredTarget = t && (*t == typeid(TfsVariable) || *t == typeid(TfsStringVariable) || *t == typeid(TfsParamItem));
  }
  // Fast path: the value already has the target's kind, so nothing needs converting.
  if (FStoredTarget && !target->IsReadOnly && fsHasKind(target->Typ, v)) {
    // What these items' SetValue would do: store the value as it is.
    if (&v == &tmp) target->Value = std::move(tmp);
    else target->Value = v;
    return;
  }
  // Only a freshly computed temporary may be moved. A value read by reference from elsewhere goes
  // through SetValue instead.
  if (&v == &tmp && target && !target->IsReadOnly) {
    if (Variant* p = target->Storage()) {
      if (fsHasKind(target->Typ, tmp)) {
        *p = std::move(tmp);  // nothing to convert
        return;
      }
      // The value is moved in before Normalize converts it in place. If Normalize throws, the
      // ScopeExit puts the old value back. Release keeps the new value once the conversion has
      // succeeded.
      Variant old = std::move(*p);
      *p = std::move(tmp);
      auto undo = ScopeExit([&] { *p = std::move(old); });
      target->Normalize();
      undo.Release();
      return;
    }
  }
  Designator->SetValue(v);
}

namespace {

void applyOp(TfsAssignOp op, Variant& v, const Variant& e) {
  switch (op) {
    case TfsAssignOp::Plus: varAddInPlace(v, e); break;
    case TfsAssignOp::Minus: varSubInPlace(v, e); break;
    case TfsAssignOp::Mul: varMulInPlace(v, e); break;
    case TfsAssignOp::Div: varDivInPlace(v, e); break;
  }
}

// Null gives Null whatever the other operand holds; a string may not outgrow
// the bound of script values.
[[gnu::noinline]] void applyGeneral(TfsAssignOp op, Variant& v, const Variant& e) {
  // Null on either side gives Null, even for an integer counter: Null + 5 is Null.
  if (v.isNull() || e.isNull()) {
    v = Variant::Null();
    return;
  }
  // The check comes before the concatenation is built. Two 200 MB strings exceed the 256 MB bound,
  // so the script stops with EfsOutOfMemory before memory is allocated.
  if (op == TfsAssignOp::Plus && v.isString() && e.isString())
    fsCheckStringSize(v.rawString().size() + e.rawString().size());
  applyOp(op, v, e);
}

// v := v op e; two integers, the usual case of counters, go straight through.
[[gnu::always_inline]] inline void applyInPlace(TfsAssignOp op, Variant& v, const Variant& e) {
  if (v.type() == VarType::Int && e.type() == VarType::Int) [[likely]] applyOp(op, v, e);
  else applyGeneral(op, v, e);
}

}  // namespace

void TfsAssignOpStmt::Execute() {
  if (!Enter()) return;
  Variant tmp;
  const Variant& e = Source->Read(tmp);
  if (Variant* p = Designator->Storage()) {
    Variant copy;
    // When the source is the stored value itself, as in s += s, it is copied first, because
    // applyInPlace writes *p while it still reads e.
    const Variant& arg = (&e == p) ? (copy = e) : e;
    applyInPlace(Op, *p, arg);
    // Brings the result back to the designator's declared kind after the raw operation.
    Designator->Normalize();
    return;
  }
  // With no direct storage (a property or an indexed item), the value is read, changed and written
  // back through the designator.
  Variant cur = Designator->GetValue();
  applyInPlace(Op, cur, e);
  Designator->SetValue(cur);
}

TfsCallStmt::~TfsCallStmt() = default;

void TfsCallStmt::Execute() {
  if (!Enter()) return;
  // With no modifier, this is a plain call and its result is dropped. Otherwise "-" subtracts 1
  // and any other modifier adds 1, through GetValue and SetValue.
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

TfsIfStmt::TfsIfStmt(TfsScript* program, TfsSourcePos sourcePos)
    : TfsStatement(program, sourcePos) {}
TfsIfStmt::~TfsIfStmt() = default;

void TfsIfStmt::Execute() {
  if (!Enter()) return;
  // The condition's root is looked up on the first run and kept for later runs.
  if (!FTest) [[unlikely]] FTest = Condition->Root();
  if (FTest->Test()) RunList();
  else if (ElseStmt) Run(*ElseStmt);
}

TfsCaseSelector::TfsCaseSelector(TfsScript* program, TfsSourcePos sourcePos)
    : TfsStatement(program, sourcePos) {}
TfsCaseSelector::~TfsCaseSelector() = default;

bool TfsCaseSelector::Check(const Variant& v) { return SetExpression->Contains(v); }

TfsCaseStmt::TfsCaseStmt(TfsScript* program, TfsSourcePos sourcePos)
    : TfsStatement(program, sourcePos) {}
TfsCaseStmt::~TfsCaseStmt() = default;

void TfsCaseStmt::Execute() {
  if (!Enter()) return;
  // The selector value is computed once. Only the first selector whose set contains it runs;
  // ElseStmt runs only when none match.
  const Variant v = Condition->GetValue();
  for (auto& sel : Selectors)
    if (sel->Check(v)) {
      sel->Execute();
      return;
    }
  if (ElseStmt) ElseStmt->Execute();
}

TfsRepeatStmt::TfsRepeatStmt(TfsScript* program, TfsSourcePos sourcePos)
    : TfsStatement(program, sourcePos) {}
TfsRepeatStmt::~TfsRepeatStmt() = default;

// The body runs at least once, and the test comes after each pass. InverseCondition makes a false
// test end the loop instead of a true one.
void TfsRepeatStmt::Execute() {
  if (!Enter()) return;
  for (;;) {
    if (!RunPass()) break;
    const bool c = Condition->Root()->Test();
    if (InverseCondition ? !c : c) break;
  }
  EndLoop();
}

TfsWhileStmt::TfsWhileStmt(TfsScript* program, TfsSourcePos sourcePos)
    : TfsStatement(program, sourcePos) {}
TfsWhileStmt::~TfsWhileStmt() = default;

void TfsWhileStmt::Execute() {
  if (!Enter()) return;
  while (Condition->Root()->Test())
    if (!RunPass()) break;
  EndLoop();
}

TfsForStmt::TfsForStmt(TfsScript* program, TfsSourcePos sourcePos)
    : TfsStatement(program, sourcePos) {}
TfsForStmt::~TfsForStmt() = default;

void TfsForStmt::Execute() {
  if (!Enter()) return;
  // Both bounds are read once, before the first pass, so a body that changes them does not change
  // the count. Bounds 1 and 3 give 1, 2, 3; with Down, 3 and 1 give 3, 2, 1; a start past the end
  // gives no pass.
  const std::int64_t b = BeginValue->GetValue().toInt();
  const std::int64_t e = EndValue->GetValue().toInt();
  // A script variable or parameter that keeps an integer as it is (every kind
  // but Extended) takes the count in place, as its SetValue would.
  const std::type_info& t = typeid(*Variable);
  // The direct write is chosen once per run. A float variable or a read-only one goes through
  // SetValue, which can convert or refuse the value.
  const bool inPlace = !Variable->IsReadOnly && (t == typeid(TfsParamItem) || (t == typeid(TfsVariable) && Variable->Typ != fvtFloat));
  for (std::int64_t i = b; Down ? i >= e : i <= e; Down ? --i : ++i) {
    if (inPlace) Variable->Value = Variant(static_cast<int>(i));
    else Variable->SetValue(Variant(static_cast<int>(i)));
    if (!RunPass()) break;
  }
  EndLoop();
}

TfsVbForStmt::TfsVbForStmt(TfsScript* program, TfsSourcePos sourcePos)
    : TfsStatement(program, sourcePos) {}
TfsVbForStmt::~TfsVbForStmt() = default;

void TfsVbForStmt::Execute() {
  if (!Enter()) return;
  const Variant e = EndValue->GetValue();
  const Variant step = Step ? Step->GetValue() : Variant(1);
  // The sign of the step fixes the direction, and a zero step counts as upward. The variable is
  // read again before each pass, so the body can change the count. Begin 1, end 10 and step 3 run
  // 1, 4, 7, 10, and then 13 stops the loop.
  const bool up = varCompare(step, Variant(0)) >= 0;
  Variable->SetValue(BeginValue->GetValue());
  for (;;) {
    const int c = varCompare(Variable->GetValue(), e);
    if (up ? c > 0 : c < 0) break;
    if (!RunPass()) break;
    Variable->SetValue(varAdd(Variable->GetValue(), step));
  }
  EndLoop();
}

TfsCppForStmt::TfsCppForStmt(TfsScript* program, TfsSourcePos sourcePos)
    : TfsStatement(program, sourcePos) {}
TfsCppForStmt::~TfsCppForStmt() = default;

void TfsCppForStmt::Execute() {
  if (!Enter()) return;
  // The first statement runs once. SecondStmt runs after every pass that did not stop the loop,
  // including one ended by continue, because RunPass has cleared the flag by then.
  if (FirstStmt) FirstStmt->Execute();
  while (Expression->Root()->Test()) {
    if (!RunPass()) break;
    if (SecondStmt) SecondStmt->Execute();
  }
  EndLoop();
}

TfsTryStmt::~TfsTryStmt() = default;

void TfsTryStmt::Execute() {
  if (!Enter()) return;
  TfsScript& p = *Program;
  // Except form: a time-limit error passes on so the script still stops. Any other std::exception
  // is swallowed after its class name and message are stored in the script variables the handler
  // reads. Exceptions not derived from std::exception are not caught here.
  if (IsExcept) {
    try {
      RunList();
    } catch (const EfsTimeLimitError&) {
      throw;  // the script is being stopped, not failing
    } catch (const std::exception& e) {
      p.SetVariable("ExceptionClassName", Variant(fsExceptionClassName(e)));
      p.SetVariable("ExceptionMessage", Variant(fsExceptionMessage(e)));
      if (ExceptStmt) ExceptStmt->Execute();
    }
    return;
  }
  // Finally form. The finally block runs with ExitCalled cleared, so it runs in full; the flag is
  // then restored and the exception passes on.
  try {
    RunList();
  } catch (...) {
    const bool exitCalled = p.ExitCalled;
    p.ExitCalled = false;
    if (ExceptStmt) ExceptStmt->Execute();
    p.ExitCalled = exitCalled;
    throw;
  }
  // On a normal end, break, continue and exit are cleared while the finally block runs and then
  // merged back. A flag set in either block survives.
  const bool exitCalled = p.ExitCalled;
  const bool breakCalled = p.BreakCalled, continueCalled = p.ContinueCalled;
  p.ExitCalled = p.BreakCalled = p.ContinueCalled = false;
  if (ExceptStmt) ExceptStmt->Execute();
  p.ExitCalled = p.ExitCalled || exitCalled;
  p.BreakCalled = p.BreakCalled || breakCalled;
  p.ContinueCalled = p.ContinueCalled || continueCalled;
}

void TfsBreakStmt::Execute() {
  // These three only set a flag; RunPass and stopLoop act on it.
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
  // The designator is read once, on entry; the body works with the variable holding that value.
  Variable->Value = Designator->GetValue();
  RunList();
}

}  // namespace fr
