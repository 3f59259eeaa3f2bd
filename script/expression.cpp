/*
 * Builds and evaluates the expression trees of a script. Operands (constants, designators, set
 * constructors) and operators are added in source order; each operator is placed by priority under
 * a hidden root holder, and parentheses are kept as nodes until their ')' arrives. Finalize checks
 * the tree's depth, then types each operator from the leaves up and fills in the pointers that let
 * operators read operands in place. Eval returns a reference that is either the caller's tmp, a
 * constant node's value or a variable's storage, so most reads make no copy. Node subclasses
 * chosen when built (stored variables, script procedure calls, fixed operator codes) cut the work
 * done while evaluating.
 */
#include "script/expression.h"

#include <cstdlib>
#include <typeinfo>

#include "script/host_registration.h"
#include "script/run_limits.h"

namespace fr {

namespace {

// ---------------------------------------------------------------- nodes

class TfsOperandNode : public TfsExpressionNode {
 public:
  explicit TfsOperandNode(Variant v) : Value(std::move(v)) {}
  Variant Value;
  // Returns the held value itself; Finalize may also point an operator's RightConst at this field.
  // Typ is set by AddConst, not here.
  const Variant& Eval(Variant&) override { return Value; }
};

class TfsDesignatorNode : public TfsExpressionNode {
 public:
  // For a lone variable Var points straight at it, so Eval skips the designator walk; otherwise
  // the designator is read as the variable and walks its steps on each read. Typ and TypeName are
  // copied so Finalize can type the parent operator.
  explicit TfsDesignatorNode(std::unique_ptr<TfsDesignator> d) : Designator(std::move(d)) {
    TfsCustomVariable* lone = Designator->LoneVariable();
    Var = lone ? lone : Designator.get();
    Typ = Designator->Typ;
    TypeName = Designator->TypeName;
  }
  std::unique_ptr<TfsDesignator> Designator;
  TfsCustomVariable* Var;
  const Variant& Eval(Variant& tmp) override { return Var->Read(tmp); }
};

// A parameter, or a script variable while no host supplies its value: the
// stored value is read without asking the item.
class TfsStoredVariableNode final : public TfsDesignatorNode {
 public:
  using TfsDesignatorNode::TfsDesignatorNode;
  const Variant& Eval(Variant& tmp) override {
    // A host getter attached after compiling still wins: Read goes through it instead of the
    // stored field.
    if (Var->OnGetVarValue) [[unlikely]] return Var->Read(tmp);
    return Var->Value;
  }
};

bool readsStoredValue(const TfsCustomVariable* v) {
  if (!v) return false;
  // The exact dynamic type must match, so classes derived from these three are not read this way.
  // A designator with no lone variable gives null here and so false.
  const std::type_info& t = typeid(*v);
  return t == typeid(TfsParamItem) || t == typeid(TfsVariable) || t == typeid(TfsStringVariable);
}

// f(x) of a script function: no designator walk between the operator and the call.
class TfsProcCallNode : public TfsDesignatorNode {
 public:
  using TfsDesignatorNode::TfsDesignatorNode;
  const Variant& Eval(Variant& tmp) override {
    // fsCallScriptProc leaves the result in tmp, which is then returned as the node's value.
    fsCallScriptProc(*Designator->Steps[0], tmp);
    return tmp;
  }
};

// The same with few arguments: what the call needs is held here rather than
// reached through the designator (each pointer followed is a load the call
// waits for), and the call is this node's last act so it costs no frame.
template <size_t N>
class TfsProcCallNodeN final : public TfsDesignatorNode {
 public:
  explicit TfsProcCallNodeN(std::unique_ptr<TfsDesignator> d)
      : TfsDesignatorNode(std::move(d)), Step(Designator->Steps[0].get()),
        Proc(static_cast<TfsProcVariable*>(Step->Ref)) {
    // AddDesignator picks N from Steps[0]->Args.size() and has already checked that Ref is a Proc
    // item, which the static_cast above relies on. Only the argument roots are cached; the step
    // itself is still passed to the call.
    for (size_t i = 0; i < N; ++i) Roots[i] = Step->Args[i]->Root();
  }
  const Variant& Eval(Variant& tmp) override { return Proc->InvokeStepN<N>(*Step, Roots, tmp); }

 private:
  TfsDesignatorItem* Step;
  TfsProcVariable* Proc;
  TfsExpressionNode* Roots[N];
};

class TfsSetNode : public TfsExpressionNode {
 public:
  // Typed Variant because the value built is a Variant array of the items.
  explicit TfsSetNode(std::unique_ptr<TfsSetExpression> s) : SetExpression(std::move(s)) { Typ = fvtVariant; }
  std::unique_ptr<TfsSetExpression> SetExpression;
  const Variant& Eval(Variant& tmp) override {
    // Builds a fresh array on every evaluation; 'in' with a set on the right uses Contains instead
    // and builds nothing.
    tmp = SetExpression->GetValue();
    return tmp;
  }
};

int priorityOf(int op) {
  // A smaller number binds tighter. AddOperator climbs while the new priority is at least the
  // parent's, so "a * b + c" gives (a*b)+c, "a + b * c" puts * under +, and equal priorities
  // climb, making "a - b - c" group as (a-b)-c. opNone at 7 is the root holder, so climbing always
  // stops there.
  switch (op) {
    case opNone: return 7;
    case opGreat: case opLess: case opLessEq: case opGreatEq: case opNonEq: case opEq: case opIn: case opIs: return 4;
    case opPlus: case opStrCat: case opMinus: case opOr: case opXor: return 3;
    case opMul: case opDivFloat: case opDivInt: case opMod: case opAnd: case opShl: case opShr: return 2;
    case opLeftBracket: return 6;
    case opRightBracket: return 5;
    default: return 1;  // not, unary minus
  }
}

// Relies on the six comparison codes lying consecutively from opGreat to opEq.
bool isComparison(int op) { return op >= opGreat && op <= opEq; }

// Whether a Variant array read as a set contains v (a Null element marks a range).
bool arrayContains(const Variant& arr, const Variant& v) {
  // Only a one-dimensional array is read as a set. An element followed by Null and another element
  // is an inclusive range: [1, Null, 5, 9] contains 3 and 9 but not 7.
  if (!arr.isArray() || arr.dimCount() != 1) throw EVariantError("Invalid variant operation");
  const auto& items = arr.elements();
  for (size_t i = 0; i < items.size(); ++i) {
    if (i + 2 < items.size() && items[i + 1].isNull()) {
      if (varCompare(v, items[i]) >= 0 && varCompare(v, items[i + 2]) <= 0) return true;
      i += 2;
    } else if (varEquals(v, items[i])) {
      return true;
    }
  }
  return false;
}

// Integers on both sides are the common case of loops and counters: the
// operation done without leaving 32 bits, or false to take the general path.
[[gnu::always_inline]] inline bool intCompare(int op, int a, int b) {
  // Called only with comparison codes, so the default case stands for opEq.
  switch (op) {
    case opGreat: return a > b;
    case opLess: return a < b;
    case opLessEq: return a <= b;
    case opGreatEq: return a >= b;
    case opNonEq: return a != b;
    default: return a == b;
  }
}

[[gnu::always_inline]] inline bool intOperation(int op, int a, int b, Variant& tmp) {
  // A false return sends the operands to General. 2147483647 + 1 overflows and goes to varAdd;
  // opDivFloat, logic and shifts always go there, so 7 / 2 is never truncated here. opStrCat on
  // two integers adds them.
  int out;
  switch (op) {
    case opGreat: case opLess: case opLessEq: case opGreatEq: case opNonEq: case opEq:
      tmp = Variant(intCompare(op, a, b));
      return true;
    case opPlus: case opStrCat:
      if (__builtin_add_overflow(a, b, &out)) return false;
      break;
    case opMinus:
      if (__builtin_sub_overflow(a, b, &out)) return false;
      break;
    case opMul:
      if (__builtin_mul_overflow(a, b, &out)) return false;
      break;
    case opMod:
      // Negative operands and a zero divisor are left to varMod and varIntDiv, so their sign rules
      // and zero handling apply.
      if (!(b > 0 && a >= 0)) return false;
      out = a % b;
      break;
    case opDivInt:
      // A negative divisor, such as -7 div -2, is likewise left to varIntDiv.
      if (!(b > 0)) return false;
      out = a / b;
      break;
    default: return false;
  }
  tmp = Variant(out);
  return true;
}

class TfsOperatorNode : public TfsExpressionNode {
 public:
  TfsOperatorNode(int op, TfsScript* script) : Op(op), Script(script) {}
  int Op;
  // OptimizeBool is set by Finalize when both sides are typed Bool; and/or then evaluate the right
  // side only when needed.
  bool OptimizeBool = false;
  // Set by Finalize from isPure on the right child.
  bool RightPure = false;  // evaluating the right side cannot change the left value
  TfsScript* Script;
  int Priority() const override { return priorityOf(Op); }
  bool IsOperator() const override { return true; }

  // Set once typed: a binary operator with both sides always evaluated.
  bool Plain = false;
  // Operands read in place when typed: a stored variable on the left, a
  // constant or stored variable on the right (no call through the node).
  TfsCustomVariable* LeftVar = nullptr;
  TfsCustomVariable* RightVar = nullptr;
  const Variant* RightConst = nullptr;

  const Variant& Eval(Variant& tmp) override {
    if (!Plain) [[unlikely]] return EvalSpecial(tmp);
    Variant lt;
    // Left may return a reference into a variable's storage. If the right side could change that
    // variable (a call, an indexed read), the value is copied into lt first so it is read before
    // the right side runs; a value already in lt needs no copy.
    const Variant* l = &Left->Eval(lt);
    if (!RightPure && l != &lt) {
      lt = *l;
      l = &lt;
    }
    Variant rt;
    return Binary(*l, Right->Eval(rt), tmp);
  }

 protected:
  [[gnu::noinline]] const Variant& EvalSpecial(Variant& tmp) {
    // Covers the root holder, open brackets, the prefix operators, short-circuit and/or, and 'in';
    // every operator Finalize did not mark Plain comes here.
    switch (Op) {
      case opNone: case opLeftBracket: return Left->Eval(tmp);
      case opNot: { Variant t; tmp = varNot(Left->Eval(t)); return tmp; }
      case opUnMinus: { Variant t; tmp = varNeg(Left->Eval(t)); return tmp; }
      default: break;
    }
    Variant lt;
    const Variant* l = &Left->Eval(lt);
    if (OptimizeBool && (Op == opAnd || Op == opOr)) {
      const bool lb = l->toBool();
      // With and, a false left returns the left value untouched; with or, a true left does.
      // Otherwise the result is the right side's value as evaluated, without conversion to a
      // boolean.
      if (Op == opAnd ? !lb : lb) {
        tmp = *l;
        return tmp;
      }
      Variant rt;
      tmp = Right->Eval(rt);
      return tmp;
    }
    if (!RightPure && l != &lt) {
      lt = *l;
      l = &lt;
    }
    // 'in' against a set constructor tests each item directly, so ranges and single items are
    // compared without building an array.
    if (Op == opIn && Right->IsOperator() == false) {
      if (auto* s = dynamic_cast<TfsSetNode*>(Right)) {
        tmp = Variant(s->SetExpression->Contains(*l));
        return tmp;
      }
    }
    Variant rt;
    return Binary(*l, Right->Eval(rt), tmp);
  }

  // Arithmetic and logic with Null give Null whatever the other operand holds
  // (it is not converted first). Concatenation onto a string reads Null as ''.
  bool NullPropagates(const Variant& left) const {
    // Comparisons, 'in' and 'is' are absent here, so Null reaches varCompare, varEquals or the
    // class test instead.
    switch (Op) {
      case opPlus: case opMinus: case opMul: case opDivFloat: case opDivInt: case opMod: case opShl: case opShr:
      case opAnd: case opOr: case opXor:
        return true;
      case opStrCat: return !left.isString();
      default: return false;
    }
  }

  [[gnu::always_inline]] const Variant& Binary(const Variant& l, const Variant& r, Variant& tmp) {
    // Both sides must hold Int and the fast path must accept the operation; anything else goes to
    // General.
    if (l.type() == VarType::Int && r.type() == VarType::Int && intOperation(Op, l.rawInt(), r.rawInt(), tmp))
      return tmp;
    return General(l, r, tmp);
  }

  [[gnu::noinline]] const Variant& General(const Variant& left, const Variant& r, Variant& tmp) {
    const Variant* l = &left;
    // Example: Null + 5 gives Null, but 'ab' strcat Null gives 'ab', because the right side is
    // then read with toString.
    if ((l->isNull() || r.isNull()) && NullPropagates(*l)) {
      tmp = Variant::Null();
      return tmp;
    }
    switch (Op) {
      case opGreat: tmp = Variant(varCompare(*l, r) > 0); break;
      case opLess: tmp = Variant(varCompare(*l, r) < 0); break;
      case opLessEq: tmp = Variant(varCompare(*l, r) <= 0); break;
      case opGreatEq: tmp = Variant(varCompare(*l, r) >= 0); break;
      case opNonEq: tmp = Variant(!varEquals(*l, r)); break;
      case opEq: tmp = Variant(varEquals(*l, r)); break;
      case opPlus:
        // The combined length is checked with fsCheckStringSize before the concatenated string is
        // built.
        if (l->isString() && r.isString()) fsCheckStringSize(l->rawString().size() + r.rawString().size());
        tmp = varAdd(*l, r);
        break;
      case opStrCat:
        if (l->isString()) {
          std::string right = r.toString();
          fsCheckStringSize(l->rawString().size() + right.size());
          tmp = Variant(l->rawString() + right);
        } else {
          tmp = varAdd(*l, r);
        }
        break;
      case opMinus: tmp = varSub(*l, r); break;
      case opOr: tmp = varOr(*l, r); break;
      case opXor: tmp = varXor(*l, r); break;
      case opMul: tmp = varMul(*l, r); break;
      case opDivFloat: tmp = varDiv(*l, r); break;
      case opDivInt: tmp = varIntDiv(*l, r); break;
      case opMod: tmp = varMod(*l, r); break;
      case opAnd: tmp = varAnd(*l, r); break;
      case opShl: tmp = varShl(*l, r); break;
      case opShr: tmp = varShr(*l, r); break;
      // The operands swap here: the right side is the array searched and the left is the value
      // sought.
      case opIn: tmp = Variant(arrayContains(r, *l)); break;
      case opIs: {
        bool result = false;
        // An object, or a non-zero ordinal read as an object pointer, is looked up by its class
        // name; the result is true when that class inherits from the class named by the right
        // node's TypeName. Zero, Null or an unknown class gives false.
        if (l->type() == VarType::Object || (l->isOrdinal() && l->toInt64() != 0)) {
          const void* obj = l->toObject();
          if (obj) {
            TfsClassVariable* cls = Script->FindClass(Script->ObjectClassName(obj));
            result = cls && cls->InheritsFrom(Right->TypeName);
          }
        }
        tmp = Variant(result);
        break;
      }
      default: tmp = Variant::Null(); break;
    }
    return tmp;
  }
};

// An operator with the integer fast path fixed when built: no dispatch on
// the operator code while evaluating.
template <int OpCode>
class TfsFixedOperatorNode final : public TfsOperatorNode {
 public:
  explicit TfsFixedOperatorNode(TfsScript* script) : TfsOperatorNode(OpCode, script) {}
  const Variant& Eval(Variant& tmp) override {
    // OpCode is a constant here, so intOperation's switch on it folds away.
    if (!Plain) [[unlikely]] return EvalSpecial(tmp);
    // "i < 10", "n - 1": both operands read in place, no temporaries.
    if (LeftVar && RightConst && !LeftVar->OnGetVarValue) {
      const Variant& l = LeftVar->Value;
      if (l.type() == VarType::Int && RightConst->type() == VarType::Int &&
          intOperation(OpCode, l.rawInt(), RightConst->rawInt(), tmp))
        return tmp;
      return General(l, *RightConst, tmp);
    }
    Variant lt;
    // A stored variable on the left is read in place unless a host getter is attached; the
    // RightPure copy below still applies to it.
    const Variant* l = LeftVar && !LeftVar->OnGetVarValue ? &LeftVar->Value : &Left->Eval(lt);
    if (!RightPure && l != &lt) {
      lt = *l;
      l = &lt;
    }
    Variant rt;
    // A constant is preferred, then a stored variable without a getter, and only then a call
    // through the right node.
    const Variant& r = RightConst                                ? *RightConst
                       : RightVar && !RightVar->OnGetVarValue ? RightVar->Value
                                                                : Right->Eval(rt);
    if (l->type() == VarType::Int && r.type() == VarType::Int && intOperation(OpCode, l->rawInt(), r.rawInt(), tmp))
      return tmp;
    return General(*l, r, tmp);
  }

  bool Test() override {
    // "n < 2" as a condition: compared in place, no value built.
    if constexpr (OpCode >= opGreat && OpCode <= opEq) {
      if (Plain && LeftVar && RightConst && !LeftVar->OnGetVarValue) {
        const Variant& l = LeftVar->Value;
        if (l.type() == VarType::Int && RightConst->type() == VarType::Int)
          return intCompare(OpCode, l.rawInt(), RightConst->rawInt());
      }
    }
    return TfsOperatorNode::Test();
  }
};

std::unique_ptr<TfsOperatorNode> makeOperator(int code, TfsScript* script) {
  // Only codes with an integer fast path get a fixed subclass; logic, shifts, float division,
  // 'in', 'is', brackets, not and unary minus use the general node.
  switch (code) {
    case opGreat: return std::make_unique<TfsFixedOperatorNode<opGreat>>(script);
    case opLess: return std::make_unique<TfsFixedOperatorNode<opLess>>(script);
    case opLessEq: return std::make_unique<TfsFixedOperatorNode<opLessEq>>(script);
    case opGreatEq: return std::make_unique<TfsFixedOperatorNode<opGreatEq>>(script);
    case opNonEq: return std::make_unique<TfsFixedOperatorNode<opNonEq>>(script);
    case opEq: return std::make_unique<TfsFixedOperatorNode<opEq>>(script);
    case opPlus: return std::make_unique<TfsFixedOperatorNode<opPlus>>(script);
    case opStrCat: return std::make_unique<TfsFixedOperatorNode<opStrCat>>(script);
    case opMinus: return std::make_unique<TfsFixedOperatorNode<opMinus>>(script);
    case opMul: return std::make_unique<TfsFixedOperatorNode<opMul>>(script);
    case opMod: return std::make_unique<TfsFixedOperatorNode<opMod>>(script);
    case opDivInt: return std::make_unique<TfsFixedOperatorNode<opDivInt>>(script);
    default: return std::make_unique<TfsOperatorNode>(code, script);
  }
}

int operatorCode(const std::string& text) {
  static const struct { const char* text; int code; } table[] = {
      {">", opGreat}, {"<", opLess}, {"<=", opLessEq}, {">=", opGreatEq}, {"<>", opNonEq}, {"=", opEq},
      {"+", opPlus}, {"strcat", opStrCat}, {"-", opMinus}, {"or", opOr}, {"xor", opXor}, {"*", opMul},
      {"/", opDivFloat}, {"div", opDivInt}, {"mod", opMod}, {"and", opAnd}, {"shl", opShl}, {"shr", opShr},
      {"(", opLeftBracket}, {")", opRightBracket}, {"not", opNot}, {"unminus", opUnMinus}, {"in", opIn},
      {"is", opIs},
  };
  std::string lower;
  // ASCII letters are lowered, so "DIV" and "div" match alike. Unary minus and concatenation
  // arrive as the words "unminus" and "strcat". An unknown text gives -1, which AddOperator turns
  // into an error.
  for (char c : text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  for (const auto& e : table)
    if (lower == e.text) return e.code;
  return -1;
}

bool isPure(const TfsExpressionNode* n) {
  // A missing child counts as pure. A designator is pure only as a lone variable, a constant
  // always is, and an operator is pure when both children are; set constructors and any other node
  // count as impure.
  if (!n) return true;
  if (auto* d = dynamic_cast<const TfsDesignatorNode*>(n)) return d->Designator->LoneVariable() != nullptr;
  if (dynamic_cast<const TfsOperandNode*>(n)) return true;
  if (n->IsOperator()) return isPure(n->Left) && isPure(n->Right);
  return false;
}

}  // namespace

// ---------------------------------------------------------------- compatibility

bool fsTypesCompatible(TfsScript& script, TfsVarType target, const std::string& targetName, TfsVarType source,
                       const std::string& sourceName, bool intAcceptsFloat) {
  // The check is one-way: whether a value of the source kind is accepted where the target kind is
  // expected. Finalize passes intAcceptsFloat as true. A Variant source is accepted by every
  // listed target, and a Variant target accepts any source.
  switch (target) {
    case fvtInt:
      return source == fvtInt || source == fvtVariant || source == fvtEnum || source == fvtInt64 ||
             (intAcceptsFloat && source == fvtFloat);
    case fvtBool: return source == fvtBool || source == fvtVariant;
    case fvtFloat: return source == fvtInt || source == fvtFloat || source == fvtVariant;
    case fvtChar: case fvtString: return source == fvtChar || source == fvtString || source == fvtVariant;
    case fvtClass: {
      if (source == fvtVariant) return true;
      if (source != fvtClass) return false;
      TfsClassVariable* t = script.FindClass(targetName);
      TfsClassVariable* s = script.FindClass(sourceName);
      // Both classes must be found, and the source must inherit from the target.
      return t && s && s->InheritsFrom(t->Name);
    }
    case fvtArray: return source == fvtArray || source == fvtVariant;
    case fvtVariant: return true;
    case fvtEnum:
      if (source == fvtInt || source == fvtVariant || source == fvtInt64) return true;
      // Two enums are compatible only when their type names match ignoring case.
      return source == fvtEnum && fsUpperName(targetName) == fsUpperName(sourceName);
    default: return false;
  }
}

TfsVarType fsConstKind(const Variant& v) {
  switch (v.type()) {
    case VarType::Bool: return fvtBool;
    case VarType::Double: return fvtFloat;
    case VarType::String: return fvtString;
    // Int64 and every other kind not listed above fall to fvtInt.
    default: return fvtInt;
  }
}

Variant fsLiteralValue(const std::string& text) {
  // A quoted literal has its first and last characters removed; a lone quote gives the empty
  // string.
  if (!text.empty() && text[0] == '\'') return Variant(text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string());
  std::int64_t i = 0;
  bool isInt = false;
  // "0x1F" is rewritten as "$1F" before parsing.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) isInt = TryStrToInt64("$" + text.substr(2), i);
  else isInt = TryStrToInt64(text, i);
  if (isInt) {
    // Values that fit 32 bits become Int so the fast path can take them; 3000000000 stays Int64.
    if (i >= INT32_MIN && i <= INT32_MAX) return Variant(static_cast<int>(i));
    return Variant(i);
  }
  double d = 0;
  if (TryStrToFloat(text, d)) return Variant(d);
  // Text that is neither an integer nor a float raises a script error.
  throw EfsScriptError("Invalid number: '" + text + "'");
}

// ---------------------------------------------------------------- set constructor

TfsSetExpression::TfsSetExpression() : TfsCustomVariable("", fvtVariant, "", TfsItemKind::Set) {}
TfsSetExpression::~TfsSetExpression() = default;

bool TfsSetExpression::Contains(const Variant& v) {
  for (size_t i = 0; i < Items.size(); ++i) {
    if (!Items[i]) continue;
    // A null item between two present items marks an inclusive range, so [1, null, 5] contains 3;
    // range bounds are read with GetValue, single items with Read.
    if (i + 2 < Items.size() && !Items[i + 1] && Items[i + 2]) {
      const Variant lo = Items[i]->GetValue(), hi = Items[i + 2]->GetValue();
      if (varCompare(v, lo) >= 0 && varCompare(v, hi) <= 0) return true;
      i += 2;
      continue;
    }
    Variant tmp;
    if (varEquals(v, Items[i]->Read(tmp))) return true;
  }
  return false;
}

Variant TfsSetExpression::GetValue() {
  std::vector<Variant> out;
  out.reserve(Items.size());
  // Null items become Null elements, which keeps the range layout that arrayContains reads.
  for (auto& e : Items) out.push_back(e ? e->GetValue() : Variant::Null());
  return Variant::ArrayOf(std::move(out));
}

// ---------------------------------------------------------------- expression

TfsExpression::TfsExpression(TfsScript* script) : Script(script) {
  // The root holder is an opNone node whose Left holds the real root; its priority 7 stops every
  // climb in AddOperator.
  FRootHolder = add(std::make_unique<TfsOperatorNode>(opNone, script));
  FCurNode = FRootHolder;
}

TfsExpression::~TfsExpression() = default;

TfsExpressionNode* TfsExpression::add(std::unique_ptr<TfsExpressionNode> node) {
  FNodes.push_back(std::move(node));
  return FNodes.back().get();
}

void TfsExpression::attach(TfsExpressionNode* parent, TfsExpressionNode* child) {
  // The first child fills Left and the next fills Right; a further child replaces Right.
  if (!parent->Left) parent->Left = child;
  else parent->Right = child;
  child->Parent = parent;
}

void TfsExpression::replace(TfsExpressionNode* old, TfsExpressionNode* with) {
  // Puts with in old's slot under old's parent; with may be null, which just empties the slot.
  TfsExpressionNode* p = old->Parent;
  if (p) {
    if (p->Left == old) p->Left = with;
    else if (p->Right == old) p->Right = with;
  }
  if (with) with->Parent = p;
  old->Parent = nullptr;
}


// An operand hangs under the current node and becomes the current node.
void TfsExpression::addOperand(std::unique_ptr<TfsExpressionNode> operand, TfsSourcePos pos) {
  operand->SourcePos = pos;
  TfsExpressionNode* node = add(std::move(operand));
  attach(FCurNode, node);
  FCurNode = node;
  FEmpty = false;
}

void TfsExpression::AddConst(const Variant& value, TfsSourcePos pos) {
  auto n = std::make_unique<TfsOperandNode>(value);
  n->Typ = fsConstKind(value);
  addOperand(std::move(n), pos);
}

void TfsExpression::AddDesignator(std::unique_ptr<TfsDesignator> designator, TfsSourcePos pos) {
  // Late-bound designators take neither shortcut, because their target is resolved only at run
  // time by fsBindLateDesignator.
  const bool procCall = designator->DKind == TfsDesignatorKind::dkOther && !designator->LateBindingSource &&
                        designator->Steps.size() == 1 && designator->Steps[0]->Ref->Kind == TfsItemKind::Proc;
  const bool stored = !designator->LateBindingSource && readsStoredValue(designator->LoneVariable());
  std::unique_ptr<TfsDesignatorNode> n;
  if (procCall) {
    switch (designator->Steps[0]->Args.size()) {
      case 1: n = std::make_unique<TfsProcCallNodeN<1>>(std::move(designator)); break;
      case 2: n = std::make_unique<TfsProcCallNodeN<2>>(std::move(designator)); break;
      case 3: n = std::make_unique<TfsProcCallNodeN<3>>(std::move(designator)); break;
      default: n = std::make_unique<TfsProcCallNode>(std::move(designator)); break;
    }
  }
  else if (stored) n = std::make_unique<TfsStoredVariableNode>(std::move(designator));
  else n = std::make_unique<TfsDesignatorNode>(std::move(designator));
  addOperand(std::move(n), pos);
}

void TfsExpression::AddSet(std::unique_ptr<TfsSetExpression> set, TfsSourcePos pos) {
  auto n = std::make_unique<TfsSetNode>(std::move(set));
  addOperand(std::move(n), pos);
}

void TfsExpression::AddOperator(const std::string& text, TfsSourcePos pos) {
  const int code = operatorCode(text);
  if (code < 0) throw EfsScriptError("Unknown operator: '" + text + "'");
  if (code == opRightBracket) {
    // Climbs past every node of priority 5 or less (binary and prefix operators) to the nearest
    // '(' or the holder. If no open bracket is found, the ')' changes nothing.
    TfsExpressionNode* n = FCurNode;
    while (n && n->Priority() <= 5) n = n->Parent;
    if (!n || n == FRootHolder || !n->IsOperator() || static_cast<TfsOperatorNode*>(n)->Op != opLeftBracket) return;
    TfsExpressionNode* inner = n->Left;
    if (!inner) throw EfsScriptError("Expression expected");
    // The bracket node is removed from the tree and its content takes its place, so later
    // operators place themselves against the content.
    replace(n, inner);
    FCurNode = inner;
    return;
  }
  auto op = makeOperator(code, Script);
  op->SourcePos = pos;
  TfsExpressionNode* node = add(std::move(op));
  if (code == opLeftBracket || code == opNot || code == opUnMinus) {
    // Prefix operators and '(' hang under the current node like operands and become current, so
    // the next operand fills their Left. A current node whose two slots are both full cannot take
    // one.
    if (FCurNode->Left && FCurNode->Right) throw EfsScriptError("Expression expected");
    attach(FCurNode, node);
    FCurNode = node;
    FEmpty = false;
    return;
  }
  // An operator before any operand goes straight under the holder.
  if (FEmpty) {
    attach(FRootHolder, node);
    FCurNode = node;
    FEmpty = false;
    return;
  }
  TfsExpressionNode* c = FCurNode;
  TfsExpressionNode* p = c->Parent;
  // An operator right after '(' becomes the bracket's child with nothing to its left.
  if (c->IsOperator() && static_cast<TfsOperatorNode*>(c)->Op == opLeftBracket) {
    p = c;
    c = nullptr;
  }
  const int pr = node->Priority();
  while (p && pr >= p->Priority()) {
    c = p;
    p = p->Parent;
  }
  if (!p) throw EfsScriptError("Expression expected");
  // The climbed-to node c moves down to be the new operator's Left, and the operator takes c's
  // slot under p.
  if (c) {
    replace(c, nullptr);
    if (p->Left == nullptr) p->Left = node;
    else if (p->Right == nullptr) p->Right = node;
    node->Parent = p;
    node->Left = c;
    c->Parent = node;
  } else {
    attach(p, node);
  }
  FCurNode = node;
}

bool TfsExpression::Finalize(TfsSourcePos& errorPos) {
  FRoot = FRootHolder->Left;
  // The holder is left behind; FRoot is the real root and is detached from it.
  if (!FRoot) throw EfsScriptError("Expression expected");
  FRoot->Parent = nullptr;
  // Depth first, without recursion: evaluation and typing recurse over the tree.
  {
    std::vector<std::pair<TfsExpressionNode*, int>> stack{{FRoot, 1}};
    while (!stack.empty()) {
      auto [n, d] = stack.back();
      stack.pop_back();
      // Trees deeper than MaxDepth are rejected here, before any recursive typing or evaluation
      // can meet them.
      if (d > MaxDepth) throw EfsScriptError("Expression too complex");
      if (n->Left) stack.push_back({n->Left, d + 1});
      if (n->Right) stack.push_back({n->Right, d + 1});
    }
  }
  bool typed = true;
  errorPos = {};
  // Post-order typing.
  std::vector<std::pair<TfsExpressionNode*, bool>> stack{{FRoot, false}};
  while (!stack.empty()) {
    auto [n, visited] = stack.back();
    stack.pop_back();
    if (!n->IsOperator()) continue;
    if (!visited) {
      stack.push_back({n, true});
      if (n->Left) stack.push_back({n->Left, false});
      if (n->Right) stack.push_back({n->Right, false});
      continue;
    }
    auto* op = static_cast<TfsOperatorNode*>(n);
    const bool unary = op->Op == opNot || op->Op == opUnMinus || op->Op == opLeftBracket || op->Op == opNone;
    // Every binary operator needs two children and every unary one a Left; a gap left by
    // AddOperator is reported here.
    if (!op->Left || (!unary && !op->Right)) throw EfsScriptError("Expression expected");
    op->RightPure = isPure(op->Right);
    // These fill the in-place operand pointers that TfsFixedOperatorNode reads.
    if (auto* v = dynamic_cast<TfsStoredVariableNode*>(op->Left)) op->LeftVar = v->Var;
    if (auto* v = dynamic_cast<TfsStoredVariableNode*>(op->Right)) op->RightVar = v->Var;
    if (auto* c = dynamic_cast<TfsOperandNode*>(op->Right)) op->RightConst = &c->Value;
    if (op->Op == opLeftBracket) {
      op->Typ = op->Left->Typ;
      op->TypeName = op->Left->TypeName;
      continue;
    }
    const TfsVarType lt = op->Left->Typ;
    const TfsVarType rt = op->Right ? op->Right->Typ : fvtVariant;
    const std::string& ln = op->Left->TypeName;
    const std::string rn = op->Right ? op->Right->TypeName : std::string();
    if (lt == fvtBool && rt == fvtBool) op->OptimizeBool = true;
    // Plain marks operators that take the two-sided path in Eval; everything else goes through
    // EvalSpecial.
    op->Plain = !unary && op->Op != opIn && !(op->OptimizeBool && (op->Op == opAnd || op->Op == opOr));
    bool ok = true;
    if (!(op->Op == opIs && lt == fvtClass && rt == fvtClass)) {
      ok = fsTypesCompatible(*Script, lt, ln, rt, rn, true);
      if (ok) {
        const int o = op->Op;
        switch (lt) {
          // Beyond kind compatibility, the left type limits the operators: for example string - 1
          // fails, and two arrays allow only = and <>.
          case fvtBool: ok = o == opNonEq || o == opEq || o == opOr || o == opXor || o == opAnd || o == opNot; break;
          case fvtChar: case fvtString: ok = isComparison(o) || o == opPlus || o == opStrCat || o == opIn; break;
          case fvtClass: case fvtArray: ok = o == opNonEq || o == opEq; break;
          default: break;
        }
      }
    }
    if (!ok) {
      // Only the first mismatch met keeps its position; the operator becomes Variant so typing of
      // its parents can go on.
      if (typed) errorPos = op->SourcePos;
      typed = false;
      op->Typ = fvtVariant;
      continue;
    }
    op->Typ = lt;
    op->TypeName = ln;
    if ((lt == fvtInt && rt == fvtFloat) || (lt == fvtFloat && rt == fvtInt)) op->Typ = fvtFloat;
    // Int with Float gives Float, and Int / Int gives Float as well, so 7 / 2 is typed Float;
    // comparisons, 'in' and 'is' give Bool with no type name.
    if (lt == fvtInt && rt == fvtInt && op->Op == opDivFloat) op->Typ = fvtFloat;
    if (isComparison(op->Op) || op->Op == opIn || op->Op == opIs) {
      op->Typ = fvtBool;
      op->TypeName.clear();
    }
  }
  Typ = FRoot->Typ;
  TypeName = FRoot->TypeName;
  return typed;
}

Variant TfsExpression::GetValue() {
  Variant tmp;
  const Variant& r = FRoot->Eval(tmp);
  // A result in tmp is returned as it is; a result referring elsewhere is copied.
  if (&r == &tmp) return tmp;
  return r;
}

// The returned reference may point at tmp, at a constant node's value or at a variable's storage.
const Variant& TfsExpression::Read(Variant& tmp) { return FRoot->Eval(tmp); }

void TfsExpression::SetValue(const Variant& v) {
  // Only a root that is a designator that is not read-only is written; any other root ignores the
  // value.
  if (auto* d = dynamic_cast<TfsDesignatorNode*>(FRoot))
    if (!d->Designator->IsReadOnly) d->Designator->SetValue(v);
}

TfsCustomVariable* TfsExpression::SingleItem() const {
  // Gives the lone variable or the designator itself, as chosen when the node was built; null for
  // any other root.
  if (auto* d = dynamic_cast<TfsDesignatorNode*>(FRoot)) return d->Var;
  return nullptr;
}

// Recognises a root of +, -, * or / with target as an operand. For "x - 1" with target x the root
// becomes "1" and '-' is returned; for "2 * x" the root becomes "2" and '*'. 0 means no change.
// The old root stays owned in FNodes.
char TfsExpression::Optimize(TfsCustomVariable* target) {
  if (!target || !FRoot || !FRoot->IsOperator()) return 0;
  auto* op = static_cast<TfsOperatorNode*>(FRoot);
  char c = 0;
  switch (op->Op) {
    case opPlus: c = '+'; break;
    case opMinus: c = '-'; break;
    case opMul: c = '*'; break;
    case opDivFloat: c = '/'; break;
    default: return 0;
  }
  auto isTarget = [&](TfsExpressionNode* n) {
    auto* d = dynamic_cast<TfsDesignatorNode*>(n);
    return d && d->Designator->LoneVariable() == target;
  };
  if (isTarget(op->Left) && op->Right) {
    FRoot = op->Right;
    FRoot->Parent = nullptr;
    return c;
  }
  // Target on the right is taken only for + and *, and not for string or Variant targets, where +
  // may concatenate and order then matters.
  if (isTarget(op->Right) && (c == '+' || c == '*') && target->Typ != fvtString && target->Typ != fvtVariant) {
    FRoot = op->Left;
    FRoot->Parent = nullptr;
    return c;
  }
  return 0;
}

}  // namespace fr
