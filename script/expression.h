// Expressions: a binary tree of operator and operand nodes built from the flat
// infix sequence of the program tree by operator priority, typed once when
// finalized and evaluated over Variants.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "script/interpreter.h"

namespace fr {

enum TfsOperatorCode : int {
  opNone, opGreat, opLess, opLessEq, opGreatEq, opNonEq, opEq, opPlus, opMinus, opOr, opXor, opMul,
  opDivFloat, opDivInt, opMod, opAnd, opShl, opShr, opLeftBracket, opRightBracket, opNot, opUnMinus,
  opIn, opIs, opStrCat
};

class TfsExpressionNode {
 public:
  virtual ~TfsExpressionNode() = default;
  TfsExpressionNode* Left = nullptr;
  TfsExpressionNode* Right = nullptr;
  TfsExpressionNode* Parent = nullptr;
  TfsVarType Typ = fvtVariant;
  std::string TypeName;
  TfsSourcePos SourcePos;
  // The value; a reference into the operand when stored there, else into tmp.
  virtual const Variant& Eval(Variant& tmp) = 0;
  // The value as a condition (Boolean, else converted).
  virtual bool Test() {
    Variant tmp;
    const Variant& v = Eval(tmp);
    return v.type() == VarType::Bool ? v.rawBool() : v.toBool();
  }
  virtual int Priority() const { return 0; }
  virtual bool IsOperator() const { return false; }
};

// A set constructor [a, b..c]: items, a Null between two items marks a range.
class TfsSetExpression : public TfsCustomVariable {
 public:
  TfsSetExpression();
  ~TfsSetExpression() override;
  std::vector<std::unique_ptr<TfsExpression>> Items;  // nullptr marks a range
  bool Contains(const Variant& v);
  Variant GetValue() override;
};

class TfsCustomExpression : public TfsCustomVariable {
 public:
  TfsCustomExpression() : TfsCustomVariable("", fvtVariant, "", TfsItemKind::Expression) {}
};

class TfsExpression : public TfsCustomExpression {
 public:
  explicit TfsExpression(TfsScript* script);
  ~TfsExpression() override;

  TfsScript* Script;
  std::string Source;
  TfsExpressionNode* Root() const noexcept { return FRoot; }

  void AddConst(const Variant& value, TfsSourcePos pos);
  void AddDesignator(std::unique_ptr<TfsDesignator> designator, TfsSourcePos pos);
  void AddSet(std::unique_ptr<TfsSetExpression> set, TfsSourcePos pos);
  // Operator texts of the program tree ("+", "div", "unminus", "(", ...).
  void AddOperator(const std::string& text, TfsSourcePos pos);
  // Completes and types the tree: true, or false with the position of the
  // first type error (none when the node had none) in errorPos. An
  // expression nested too deeply raises EfsScriptError.
  bool Finalize(TfsSourcePos& errorPos);

  Variant GetValue() override;
  const Variant& Read(Variant& tmp) override;
  void SetValue(const Variant& v) override;
  // The operand of a one-operand expression (the variable itself for a plain variable).
  TfsCustomVariable* SingleItem() const;
  // For "V := V op e": drops V from the tree and returns the op ('+', '-', '*', '/'), or 0.
  char Optimize(TfsCustomVariable* target);

  static constexpr int MaxDepth = 1000;

 private:
  TfsExpressionNode* add(std::unique_ptr<TfsExpressionNode> node);
  void addOperand(std::unique_ptr<TfsExpressionNode> operand, TfsSourcePos pos);
  void attach(TfsExpressionNode* parent, TfsExpressionNode* child);
  void replace(TfsExpressionNode* old, TfsExpressionNode* with);
  // Nodes are owned here, flat, so freeing a deep tree never recurses.
  std::vector<std::unique_ptr<TfsExpressionNode>> FNodes;
  TfsExpressionNode* FRootHolder = nullptr;  // the placeholder root while building
  TfsExpressionNode* FRoot = nullptr;
  TfsExpressionNode* FCurNode = nullptr;
  bool FEmpty = true;
};

// Argument values of a call: small calls stay off the heap, and only the
// values actually passed are ever constructed.
class TfsArgBuffer {
 public:
  explicit TfsArgBuffer(size_t n) : n_(n) {
    if (n > kLocal) {
      heap_ = std::make_unique<Variant[]>(n);
      data = heap_.get();
    } else {
      data = reinterpret_cast<Variant*>(local_);
      for (size_t i = 0; i < n; ++i) new (&data[i]) Variant();
    }
  }
  ~TfsArgBuffer() {
    if (n_ <= kLocal)
      for (size_t i = 0; i < n_; ++i) data[i].~Variant();
  }
  TfsArgBuffer(const TfsArgBuffer&) = delete;
  TfsArgBuffer& operator=(const TfsArgBuffer&) = delete;
  Variant* data;

 private:
  static constexpr size_t kLocal = 6;
  size_t n_;
  alignas(Variant) unsigned char local_[kLocal * sizeof(Variant)];
  std::unique_ptr<Variant[]> heap_;
};

// After a call of a script procedure, the var parameters' values go back
// through their argument expressions.
inline void fsWriteBackVarParams(TfsDesignatorItem& step, TfsProcVariable& proc, Variant* args) {
  if (!proc.MayHaveVarParams()) return;
  const size_t given = std::min(step.Args.size(), static_cast<size_t>(proc.Count()));
  for (size_t i = 0; i < given; ++i)
    if (proc.Params(static_cast<int>(i)).IsVarParam) step.Args[i]->SetValue(args[i]);
}

// A step calling a script procedure: arguments by value into the call, var
// parameters written back; the value goes to out.
inline void fsCallScriptProc(TfsDesignatorItem& step, Variant& out) {
  static_cast<TfsProcVariable*>(step.Ref)->InvokeStep(step, nullptr, out);
}

// Literal text of the program tree to a value ("'abc'", "12", "$FF", "1.5").
Variant fsLiteralValue(const std::string& text);
// Whether a target of one kind accepts a source of another (assignments,
// arguments; expressions pass intAcceptsFloat). Messages are the caller's.
bool fsTypesCompatible(TfsScript& script, TfsVarType target, const std::string& targetName, TfsVarType source,
                       const std::string& sourceName, bool intAcceptsFloat = false);
// Kind of a constant value.
TfsVarType fsConstKind(const Variant& v);

}  // namespace fr
