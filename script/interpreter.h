// The program model: a script is a scope of named items (variables, types,
// procedures, host members) and a tree of statements that runs itself.
// Compilation (compiler.cpp) builds the tree from the parser's program tree;
// expressions live in expression.h, host registration in host_registration.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/variant.h"
#include "script/il_parser.h"
#include "script/source_position.h"

namespace fr {

enum TfsVarType : std::uint8_t {
  fvtInt, fvtBool, fvtFloat, fvtChar, fvtString, fvtClass, fvtArray, fvtVariant, fvtEnum, fvtConstructor, fvtInt64
};

// The name of a kind as messages spell it ("Integer", "Extended", the class name...).
std::string fsTypeDisplayName(TfsVarType typ, const std::string& typeName);

// A failure raised by a script or on its behalf (RaiseException, too deep recursion).
class EfsScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A script stopped by its time limit (TfsScript::SetTimeLimit). Script code
// cannot catch it; the host sees a script error.
class EfsTimeLimitError : public EfsScriptError {
 public:
  using EfsScriptError::EfsScriptError;
};
// Memory ran out inside a script ("Out of memory"); what the script held is freed.
class EfsOutOfMemory : public EfsScriptError {
 public:
  EfsOutOfMemory() : EfsScriptError("Out of memory") {}
};
// A text that does not convert ("'x' is not a valid integer value").
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TfsScript;
class TfsParamItem;
class TfsExpression;
class TfsExpressionNode;
class TfsClassVariable;
class TfsStatement;
class TfsDesignatorItem;

using TfsGetVariableValueEvent =
    std::function<Variant(const std::string& VarName, TfsVarType VarTyp, const Variant& OldValue)>;
using TfsRunLineEvent = std::function<void(TfsScript& Sender, const std::string& UnitName, const std::string& SourcePos)>;
using TfsGetUnitEvent = std::function<void(TfsScript& Sender, const std::string& UnitName, std::string& UnitText)>;
// A unit given as a ready program tree (XML text); empty means "not mine".
using TfsGetILUnitEvent = std::function<std::string(TfsScript& Sender, const std::string& UnitName)>;

// What an item is, so hot paths can dispatch without dynamic_cast.
enum class TfsItemKind : std::uint8_t {
  Variable, Type, Param, Proc, Expression, Helper, Designator, Class, Set
};

// Any named item of a scope; its children are its parameters.
class TfsCustomVariable {
 public:
  TfsCustomVariable(std::string name, TfsVarType typ, std::string typeName,
                    TfsItemKind kind = TfsItemKind::Variable);
  virtual ~TfsCustomVariable();
  TfsCustomVariable(const TfsCustomVariable&) = delete;
  TfsCustomVariable& operator=(const TfsCustomVariable&) = delete;

  std::string Name;
  std::string UppercaseName;
  TfsVarType Typ;
  std::string TypeName;
  Variant Value = Variant::Null();
  bool IsReadOnly = false;
  bool IsMacro = false;
  bool NeedResult = true;
  TfsCustomVariable* RefItem = nullptr;
  TfsSourcePos SourcePos;
  std::string SourceUnit;
  const void* AddedBy = nullptr;
  TfsGetVariableValueEvent OnGetVarValue;
  const TfsItemKind Kind;

  int Count() const noexcept { return static_cast<int>(FParams.size()); }
  TfsParamItem& Params(int index) const { return *FParams[static_cast<size_t>(index)]; }
  TfsParamItem& AddParam(std::unique_ptr<TfsParamItem> param);
  // A parameter owned elsewhere (a procedure's parameters live in its scope).
  void AddParamRef(TfsParamItem* param) { FParams.push_back(param); }
  // Parameters that must be given (those before the first optional one).
  int RequiredCount() const;

  virtual void SetValue(const Variant& v);
  virtual Variant GetValue();
  // The value without a copy when it is stored; otherwise computed into tmp.
  virtual const Variant& Read(Variant& tmp);
  // The stored value for in-place updates, or nullptr when the item computes it.
  virtual Variant* Storage() { return nullptr; }
  // Restores the item's kind after an in-place update of Storage().
  virtual void Normalize() {}

 protected:
  std::vector<TfsParamItem*> FParams;

 private:
  std::vector<std::unique_ptr<TfsParamItem>> FOwnedParams;
};

// A script variable: converts what is stored to its kind.
class TfsVariable : public TfsCustomVariable {
 public:
  TfsVariable(std::string name, TfsVarType typ, std::string typeName);
  void SetValue(const Variant& v) override;
  Variant GetValue() override;
  const Variant& Read(Variant& tmp) override;
  Variant* Storage() override { return OnGetVarValue || IsReadOnly ? nullptr : &Value; }
  void Normalize() override;
};

// A String or Char variable.
class TfsStringVariable : public TfsVariable {
 public:
  TfsStringVariable(std::string name, TfsVarType typ, std::string typeName);
  void SetValue(const Variant& v) override;
};

class TfsTypeVariable : public TfsCustomVariable {
 public:
  TfsTypeVariable(std::string name, TfsVarType typ, std::string typeName)
      : TfsCustomVariable(std::move(name), typ, std::move(typeName), TfsItemKind::Type) {}
};

class TfsParamItem : public TfsCustomVariable {
 public:
  TfsParamItem(std::string name, TfsVarType typ, std::string typeName, bool isOptional, bool isVarParam);
  bool IsOptional;
  bool IsVarParam;
  Variant DefValue = Variant::Null();
  Variant* Storage() override { return &Value; }
  const Variant& Read(Variant&) override { return Value; }
};

// A script procedure or function with its private scope.
class TfsProcVariable : public TfsCustomVariable {
 public:
  TfsProcVariable(std::string name, TfsVarType typ, std::string typeName, TfsScript* parent, bool isFunc);
  ~TfsProcVariable() override;
  bool IsFunc;
  std::unique_ptr<TfsScript> Program;
  bool Executing = false;
  Variant GetValue() override;
  const Variant& Read(Variant& tmp) override;
  void SetValue(const Variant&) override {}
  // A call with argument values: saves the scope when recursing, assigns the
  // arguments, runs, reads var parameters back into args, restores the scope.
  Variant Call(Variant* args, int count);
  // The same, leaving the value in out (Null for a procedure) without a
  // temporary; args may be moved from.
  void Invoke(Variant* args, int count, Variant& out);
  // A call made by a designator step: the argument values are computed in
  // the call's own native frame (deep recursion keeps one frame less per
  // level), var parameters are written back through their expressions.
  // roots are the arguments' expression roots when the caller holds them,
  // else nullptr. Returns out.
  const Variant& InvokeStep(TfsDesignatorItem& step, TfsExpressionNode* const* roots, Variant& out);
  // The same for exactly N arguments (1 to 3), their values in a fixed array.
  template <size_t N>
  const Variant& InvokeStepN(TfsDesignatorItem& step, TfsExpressionNode* const* roots, Variant& out);
  // Whether a var parameter needs writing back; known once called.
  bool MayHaveVarParams() const noexcept { return FHasVarParams || FFrameStamp == static_cast<size_t>(-1); }
 private:
  TfsScript* MainProgram();
  void BuildFrame();
  void Activate(Variant* args, int count, Variant& out);
  size_t TakeArguments(Variant* args, int n, bool recursing);
  // Saved locals of the calls below this one; slots above FSavedTop hold no
  // heap storage.
  std::vector<Variant> FSaved;
  size_t FSavedTop = 0;
  // The values a call saves when recursing: the parameters in order, then
  // Result, then the other variables of the scope.
  std::vector<Variant*> FFrame;
  Variant* const* FFrameData = nullptr;  // FFrame's, kept apart for the call path
  size_t FFrameSize = 0;
  Variant* FSavedData = nullptr;  // FSaved's, likewise
  size_t FSavedSize = 0;
  size_t FFrameStamp = static_cast<size_t>(-1);
  size_t FAssignedCount = 0;  // parameters and Result: a call with arguments sets them all
  Variant* FResult = nullptr;
  Variant FResultInit;  // what Result holds when a call starts
  bool FHasVarParams = false;
  // The innermost main program above this scope (the chain never changes).
  TfsScript* FMain = nullptr;
  bool FMainKnown = false;
};

// A host member that applies to the value of the item before it in a designator.
class TfsCustomHelper : public TfsCustomVariable {
 public:
  TfsCustomHelper(std::string name, TfsVarType typ, std::string typeName)
      : TfsCustomVariable(std::move(name), typ, std::move(typeName), TfsItemKind::Helper) {}
  TfsCustomVariable* ParentRef = nullptr;
  Variant ParentValue;
  TfsScript* Program = nullptr;
  // String and array helpers change a copy of the parent value; the
  // designator stores it back into the parent.
  virtual bool ChangesParent() const { return false; }
};

// s[i] on a string value: the character at a 1-based index.
class TfsStringHelper : public TfsCustomHelper {
 public:
  TfsStringHelper();
  Variant GetValue() override;
  void SetValue(const Variant& v) override;
  bool ChangesParent() const override { return true; }
};

// a[i, j, k] on a Variant array: one required and two optional indices.
class TfsArrayHelper : public TfsCustomHelper {
 public:
  TfsArrayHelper(std::string name, int dims);
  Variant GetValue() override;
  void SetValue(const Variant& v) override;
  bool ChangesParent() const override { return true; }
};

// One step of a designator: the item named and its arguments.
class TfsDesignatorItem {
 public:
  TfsDesignatorItem();
  ~TfsDesignatorItem();
  TfsCustomVariable* Ref = nullptr;
  std::vector<std::unique_ptr<TfsExpression>> Args;
  bool IndexFlag = false;
  TfsSourcePos SourcePos;
};

enum class TfsDesignatorKind : std::uint8_t { dkOther, dkVariable, dkStringArray, dkArray };

// A chain a.b(x).c[i] evaluated step by step.
class TfsDesignator : public TfsCustomVariable {
 public:
  explicit TfsDesignator(TfsScript* program);
  ~TfsDesignator() override;
  TfsScript* Program;
  TfsDesignatorKind DKind = TfsDesignatorKind::dkOther;
  std::vector<std::unique_ptr<TfsDesignatorItem>> Steps;
  // A designator left for binding at run time keeps its program-tree fragment,
  // and the hidden variables of the with-objects open around it.
  std::unique_ptr<TfsXMLItem> LateBindingSource;
  std::vector<TfsCustomVariable*> LateWith;

  Variant GetValue() override;
  const Variant& Read(Variant& tmp) override;
  void SetValue(const Variant& v) override;
  Variant* Storage() override;
  void Normalize() override;
  // The lone variable of a dkVariable designator.
  TfsCustomVariable* LoneVariable() const;

 private:
  void Bind();
  // Value of steps [0, upTo); the last step's item stays prepared in *parent.
  Variant Evaluate(size_t upTo, bool forCall);
  void AssignAt(size_t index, const Variant& v);
  Variant CallStep(TfsDesignatorItem& step, const Variant& parentValue, TfsCustomVariable* parentRef, bool needResult);

 public:
  // A script procedure step: arguments by value, var parameters written back;
  // the value goes to out.
  static void CallProc(TfsDesignatorItem& step, Variant& out);
};

// Host class entry (host_registration.h fills it).
class TfsRTTIModule;

class TfsScript : public TfsParseHost {
 public:
  explicit TfsScript(TfsScript* parent = nullptr);
  ~TfsScript() override;
  TfsScript(const TfsScript&) = delete;
  TfsScript& operator=(const TfsScript&) = delete;

  std::string Lines;
  std::string SyntaxType = "PascalScript";
  TfsGetILUnitEvent OnGetILUnit;
  TfsGetUnitEvent OnGetUnit;
  TfsRunLineEvent OnRunLine;
  TfsGetVariableValueEvent OnGetVarValue;
  // The class name of a host object (C++ objects carry none); asked through the parent chain.
  std::function<std::string(const void* object)> OnGetObjectClass;

  TfsScript* Parent = nullptr;
  std::unique_ptr<TfsStatement> Statement;
  bool Extended = false;  // ExtendedCharset
  std::vector<std::string> IncludeDirs{""};
  std::map<std::string, std::vector<int>> UnitLines;
  std::string ErrorMsg, ErrorUnitName;
  TfsSourcePos ErrorPos;  // fsPosText gives the line:column text
  bool IsRunning = false, Terminated = false, ExitCalled = false, BreakCalled = false, ContinueCalled = false;
  bool MainProg = true;
  TfsScript* ProgRunning = nullptr;
  const void* AddedBy = nullptr;
  bool RTTIAdded = false;
  bool UseClassLateBinding = false;

  // Items
  TfsCustomVariable& Add(std::unique_ptr<TfsCustomVariable> item);
  template <typename T>
  T& AddItem(std::unique_ptr<T> item) { return static_cast<T&>(Add(std::move(item))); }
  void Remove(TfsCustomVariable* item);  // frees it
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  TfsCustomVariable& Items(int index) const { return *FItems.at(static_cast<size_t>(index)); }
  TfsCustomVariable* Find(std::string_view name) const;
  TfsCustomVariable* FindLocal(std::string_view name) const;
  TfsClassVariable* FindClass(std::string_view name) const;

  bool Compile();
  void Execute();

  // Time limit. From this call on, script code of this script and of every
  // scope below it (its procedures, a report's expression script whose
  // Parent it is) stops with EfsTimeLimitError, "Script time limit
  // exceeded", once `seconds` have passed: at the next loop pass or call
  // after that moment (the clock is read every few thousand of them, so the
  // check costs nothing measurable). Script `except` blocks do not catch it;
  // `finally` blocks still run. A host sets it right before Execute, or
  // before a run that calls script procedures (a report's Prepare), and
  // catches EfsScriptError (or std::exception) as for any script error.
  // Zero or less removes the limit, as does ClearTimeLimit.
  void SetTimeLimit(double seconds);
  // The same with the moment given on the steady clock.
  void SetDeadline(std::chrono::steady_clock::time_point deadline);
  void ClearTimeLimit() { FHasDeadline = false; }
  // The deadline of this script or the nearest scope above it that has one.
  bool FindDeadline(std::chrono::steady_clock::time_point& deadline) const;
  Variant CallFunction(const std::string& name, const Variant& params, bool global = false);
  Variant CallFunction1(const std::string& name, Variant& params, bool global = false);
  void SetVariable(const std::string& name, const Variant& value);
  void Terminate();
  void Clear();
  void ClearItems(const void* owner);
  void AddRTTI();
  void RemoveRTTI();
  void RunLine(const std::string& unitName, TfsSourcePos pos);
  void AddCodeLine(const std::string& unitName, TfsSourcePos pos);
  bool HasRunLineHandler() const {
    for (const TfsScript* s = this; s; s = s->Parent)
      if (s->OnRunLine) return true;
    return false;
  }
  // HasRunLineHandler as of the last Execute or procedure call of this scope:
  // statements ask it once each, so walking the chain every time would cost
  // more than most statements.
  bool RunLineWanted() const noexcept { return FRunLineWanted; }
  void RefreshRunLineWanted() { FRunLineWanted = HasRunLineHandler(); }
  std::string ObjectClassName(const void* object) const;

  // Registration (host_registration.cpp).
  TfsCustomVariable* AddType(const std::string& name, TfsVarType typ);
  TfsCustomVariable* AddConst(const std::string& name, const std::string& typeName, const Variant& value);
  TfsCustomVariable* AddVariable(const std::string& name, const std::string& typeName, const Variant& value);
  TfsCustomVariable* AddObject(const std::string& name, const void* object, const std::string& className);
  void AddEnum(const std::string& typeName, const std::string& names);
  void AddEnumSet(const std::string& typeName, const std::string& names);
  TfsClassVariable* AddClass(const std::string& className, const std::string& ancestor);
  using TfsCallMethod = std::function<Variant(void* Instance, TfsClassVariable* ClassType,
                                              const std::string& MethodName, class TfsMethodHelper& Caller)>;
  TfsCustomVariable* AddMethod(const std::string& syntax, TfsCallMethod callback,
                               const std::string& category = "", const std::string& description = "");
  // The kind of a type name: aliases are the caller's business; unknown names are classes.
  TfsVarType TypeKind(const std::string& typeName) const;

  // TfsParseHost
  void SetErrorMsg(const std::string& msg) override { ErrorMsg = msg; }
  void SetErrorPos(TfsSourcePos pos) override { ErrorPos = pos; }
  std::string ErrorUnit() const override { return ErrorUnitName; }
  void SetErrorUnit(const std::string& unitName) override { ErrorUnitName = unitName; }
  bool GetUnit(const std::string& unitName, std::string& unitText) override;
  std::vector<std::string> IncludePath() const override { return IncludeDirs; }
  bool ExtendedCharset() const override { return Extended; }

  // Changes whenever an item is added or removed.
  size_t Stamp() const noexcept { return FStamp; }
  // Variables and parameters of this scope, for saving a recursing procedure.
  const std::vector<TfsCustomVariable*>& LocalStorage() {
    if (FLocalsStamp != FStamp) CollectLocals();
    return FLocals;
  }

 private:
  std::vector<std::unique_ptr<TfsCustomVariable>> FItems;
  std::unordered_map<std::string, std::vector<TfsCustomVariable*>> FIndex;
  std::vector<std::unique_ptr<TfsRTTIModule>> FModules;
  void CollectLocals();
  std::vector<TfsCustomVariable*> FLocals;
  size_t FLocalsStamp = static_cast<size_t>(-1);
  size_t FStamp = 0;
  bool FRunLineWanted = false;
  bool FHasDeadline = false;
  std::chrono::steady_clock::time_point FDeadline;
};

// Upper-cased name for lookups (letters of every script alphabet).
std::string fsUpperName(std::string_view name);

// While set on this thread, constant expressions are being evaluated by the
// compiler: script procedures may not run (their bodies may not exist yet,
// or never end).
struct TfsConstantEvaluation {
  TfsConstantEvaluation();
  ~TfsConstantEvaluation();
  static bool Active();
};

// Call depth shared by every script on this thread: a runaway recursion ends
// with "Stack overflow" instead of exhausting the process stack.
// About 2 KB of native stack per script call level (ten times that with
// AddressSanitizer), so either limit stays far inside an 8 MB thread stack.
#if defined(__SANITIZE_ADDRESS__)
#define FR_SCRIPT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FR_SCRIPT_SANITIZED 1
#endif
#endif
#ifdef FR_SCRIPT_SANITIZED
constexpr int kMaxCallDepth = 400;
#else
constexpr int kMaxCallDepth = 1000;
#endif

// ---------------------------------------------------------------- statements

class TfsStatement {
 public:
  TfsStatement(TfsScript* program, TfsSourcePos sourcePos);
  virtual ~TfsStatement();
  TfsStatement(const TfsStatement&) = delete;
  TfsStatement& operator=(const TfsStatement&) = delete;
  TfsScript* Program;
  TfsSourcePos SourcePos;
  std::string UnitName;
  std::vector<std::unique_ptr<TfsStatement>> Items;
  // A plain statement list (set by whoever builds one): its children may be
  // run in the caller's native frame.
  bool IsList = false;
  TfsStatement& Add(std::unique_ptr<TfsStatement> s) { Items.push_back(std::move(s)); return *Items.back(); }
  // A statement list: the children in order, stopping on break, continue or exit.
  virtual void Execute();
  // Execute, run in this frame for a plain list while no line handler listens
  // (the same effect; deep recursion keeps fewer native frames per level).
  static void Run(TfsStatement& s) {
    if (s.IsList && !s.Program->RunLineWanted()) {
      if (!s.Program->Terminated) s.RunList();
    } else {
      s.Execute();
    }
  }

 protected:
  // RunLine, then whether the statement may run at all.
  bool Enter() {
    if (Program->RunLineWanted()) [[unlikely]] Program->RunLine(UnitName, SourcePos);
    return !Program->Terminated;
  }
  // One pass of a loop's body: false when the loop ends with it (break, exit,
  // terminate). Every pass counts towards the time limit.
  bool RunPass();
  // After a loop: its break and continue are spent.
  void EndLoop() { Program->BreakCalled = Program->ContinueCalled = false; }
  // The children in order, until one sets break, continue, exit or terminate.
  // After the last child there is nothing left to stop, so it is not asked.
  void RunList() {
    const std::unique_ptr<TfsStatement>* it = Items.data();
    const std::unique_ptr<TfsStatement>* const end = it + Items.size();
    if (it == end) return;
    for (;;) {
      (*it)->Execute();
      if (++it == end) break;
      const TfsScript& p = *Program;
      if (p.BreakCalled | p.ContinueCalled | p.ExitCalled | p.Terminated) break;
    }
  }
};

class TfsAssignmentStmt : public TfsStatement {
 public:
  TfsAssignmentStmt(TfsScript* program, TfsSourcePos sourcePos);
  ~TfsAssignmentStmt() override;
  TfsCustomVariable* Designator = nullptr;  // the target (owned by OwnedDesignator or a scope)
  std::unique_ptr<TfsDesignator> OwnedDesignator;
  std::unique_ptr<TfsExpression> Expression;
  TfsCustomVariable* Source = nullptr;  // the expression, or its single operand
  void Execute() override;

 private:
  // Whether the target is a script variable or parameter that stores what it
  // is given (then assigned in place); -1 until first run.
  std::int8_t FStoredTarget = -1;
  TfsExpressionNode* FRoot = nullptr;  // Expression's root when it is the source, taken on first run
};

enum class TfsAssignOp : std::uint8_t { Plus, Minus, Mul, Div };

// V := V op e, computed in place when the target stores its value.
class TfsAssignOpStmt : public TfsAssignmentStmt {
 public:
  TfsAssignOpStmt(TfsScript* program, TfsSourcePos sourcePos, TfsAssignOp op)
      : TfsAssignmentStmt(program, sourcePos), Op(op) {}
  TfsAssignOp Op;
  void Execute() override;
};

class TfsCallStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  ~TfsCallStmt() override;
  std::unique_ptr<TfsDesignator> Designator;
  std::string Modificator;  // "+", "-" or ""
  void Execute() override;
};

class TfsIfStmt : public TfsStatement {
 public:
  TfsIfStmt(TfsScript* program, TfsSourcePos sourcePos);
  ~TfsIfStmt() override;
  std::unique_ptr<TfsExpression> Condition;
  std::unique_ptr<TfsStatement> ElseStmt;  // children are the then-branch
  void Execute() override;

 private:
  TfsExpressionNode* FTest = nullptr;  // Condition's root, taken on first run
};

class TfsCaseSelector : public TfsStatement {
 public:
  TfsCaseSelector(TfsScript* program, TfsSourcePos sourcePos);
  ~TfsCaseSelector() override;
  std::unique_ptr<class TfsSetExpression> SetExpression;
  bool Check(const Variant& v);
};

class TfsCaseStmt : public TfsStatement {
 public:
  TfsCaseStmt(TfsScript* program, TfsSourcePos sourcePos);
  ~TfsCaseStmt() override;
  std::unique_ptr<TfsExpression> Condition;
  std::vector<std::unique_ptr<TfsCaseSelector>> Selectors;
  std::unique_ptr<TfsStatement> ElseStmt;
  void Execute() override;
};

class TfsRepeatStmt : public TfsStatement {
 public:
  TfsRepeatStmt(TfsScript* program, TfsSourcePos sourcePos);
  ~TfsRepeatStmt() override;
  std::unique_ptr<TfsExpression> Condition;
  bool InverseCondition = false;
  void Execute() override;
};

class TfsWhileStmt : public TfsStatement {
 public:
  TfsWhileStmt(TfsScript* program, TfsSourcePos sourcePos);
  ~TfsWhileStmt() override;
  std::unique_ptr<TfsExpression> Condition;
  void Execute() override;
};

class TfsForStmt : public TfsStatement {
 public:
  TfsForStmt(TfsScript* program, TfsSourcePos sourcePos);
  ~TfsForStmt() override;
  TfsCustomVariable* Variable = nullptr;
  std::unique_ptr<TfsExpression> BeginValue, EndValue;
  bool Down = false;
  void Execute() override;
};

class TfsVbForStmt : public TfsStatement {
 public:
  TfsVbForStmt(TfsScript* program, TfsSourcePos sourcePos);
  ~TfsVbForStmt() override;
  TfsCustomVariable* Variable = nullptr;
  std::unique_ptr<TfsExpression> BeginValue, EndValue, Step;
  void Execute() override;
};

class TfsCppForStmt : public TfsStatement {
 public:
  TfsCppForStmt(TfsScript* program, TfsSourcePos sourcePos);
  ~TfsCppForStmt() override;
  std::unique_ptr<TfsStatement> FirstStmt, SecondStmt;
  std::unique_ptr<TfsExpression> Expression;
  void Execute() override;
};

class TfsTryStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  ~TfsTryStmt() override;
  bool IsExcept = false;
  std::unique_ptr<TfsStatement> ExceptStmt;
  void Execute() override;
};

class TfsBreakStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  void Execute() override;
};

class TfsContinueStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  void Execute() override;
};

class TfsExitStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  void Execute() override;
};

class TfsWithStmt : public TfsStatement {
 public:
  using TfsStatement::TfsStatement;
  ~TfsWithStmt() override;
  std::unique_ptr<TfsDesignator> Designator;
  TfsCustomVariable* Variable = nullptr;
  void Execute() override;
};

// The exception class name and message a script sees in ExceptionClassName
// and ExceptionMessage (and a host in its error list).
std::string fsExceptionClassName(const std::exception& e);
std::string fsExceptionMessage(const std::exception& e);

}  // namespace fr
