/*
 * Compiles the program tree from the IL parser into statement, expression and designator objects
 * on a TfsScript; the element names of that XML item tree (such as "assignstmt" or "dsgn") choose
 * what is built. TfsCompiler walks the tree recursively. Each block first declares its procedures,
 * so calls may come before bodies, and then compiles its children into the current statement list,
 * with Depth bounding the recursion. A designator whose types are known only at run time keeps its
 * source element and the open with-objects, and fsBindLateDesignator compiles it again with
 * FRunTime set. Errors throw ECompileError, and fsCompileProgram turns any exception into
 * ErrorMsg, ErrorPos and ErrorUnitName on the script.
 */
#include "script/compiler.h"

#include <cstdlib>
#include <type_traits>

#include "script/expression.h"
#include "script/host_registration.h"
#include "base/scope_exit.h"
#include "base/unicode_text.h"

namespace fr {

namespace {

// A compile error: the message; the position is the compiler's current one.
class ECompileError : public EfsScriptError {
 public:
  using EfsScriptError::EfsScriptError;
};

// Case-insensitive only for ASCII letters: "Var" equals "vAR", while every other byte, including
// UTF-8, must match exactly.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string quoted(const std::string& name) { return "'" + name + "'"; }

// The position the program tree gives an element (its `pos` attribute).
TfsSourcePos PosOf(const TfsXMLItem& x, std::string_view attribute = "pos") {
  // Positions that are missing give an empty position, which SetPos ignores.
  return fsPosFromText(x.RawProp(attribute));
}

// One step of a designator as the program tree writes it.
struct RawStep {
  std::string name;  // "" for a bracketed index step
  // Set for a "[" node; such a step has no name and its arguments are the indexes.
  bool index = false;
  // The "expr" elements that follow the node, in order.
  std::vector<TfsXMLItem*> args;
  TfsSourcePos pos;
};

// One compile pass: holds the position reported on error, the unit being compiled, the open
// with-objects and the nesting depth.
class TfsCompiler {
 public:
  TfsCompiler(TfsScript& script, TfsILParser* parser) : FScript(script), FParser(parser) {}

  // The top statement list is created only when the script has none, so a compile appends to an
  // existing list. FTypes is the program's own type section, searched by ResolveAlias.
  void CompileProgram(TfsXMLItem& root) {
    FTypes = root.FindItem("types");
    if (!FScript.Statement) {
      FScript.Statement = std::make_unique<TfsStatement>(&FScript, PosOf(root));
      FScript.Statement->IsList = true;
    }
    CompileBlock(root, FScript, *FScript.Statement);
  }

  std::unique_ptr<TfsDesignator> CompileDesignator(TfsXMLItem& x, TfsScript& scope, bool isNew = false);

  // Moved forward as elements are entered; fsCompileProgram reports it when compiling fails.
  TfsSourcePos FPos;
  // Name of the unit whose code is being compiled, recorded on each statement.
  std::string FUnit;
  // Set only when a late designator is bound: Variant values are then looked at, and a name that
  // cannot be resolved becomes an error instead of waiting.
  bool FRunTime = false;

  // The with-objects open where a late designator was compiled, innermost last.
  void OpenWith(const std::vector<TfsCustomVariable*>& variables) {
    for (TfsCustomVariable* v : variables) FWithList.push_back({v, v->Typ, v->TypeName});
  }

 private:
  // A with-object as open at compile time: its hidden variable and the type the designator had
  // then.
  struct WithEntry {
    TfsCustomVariable* variable;
    TfsVarType typ;
    std::string typeName;
  };

  // Counts nesting and throws before counting past the limit, so FDepth stays balanced. Blocks,
  // items, expressions, expression items and designators each add a level, so the limit counts
  // these frames rather than source nesting.
  struct Depth {
    explicit Depth(TfsCompiler& c) : c(c) {
      if (++c.FDepth > kMaxNesting) {
        --c.FDepth;
        throw ECompileError("Expression too complex");
      }
    }
    ~Depth() { --c.FDepth; }
    TfsCompiler& c;
  };
  static constexpr int kMaxNesting = 400;

  // The position reported is whatever FPos holds at the time of the throw.
  [[noreturn]] void Error(const std::string& msg) { throw ECompileError(msg); }

  // Elements without a position leave FPos at the position of their parent.
  void SetPos(const TfsXMLItem& x) {
    const TfsSourcePos p = PosOf(x);
    if (!p.Empty()) FPos = p;
  }

  // ------------------------------------------------------------ types

  std::string ResolveAlias(const std::string& name) const {
    // The program's own type section is searched before the grammar's. The first match gives its
    // "type" property, aliases are followed one level only, and a name with no alias is returned
    // as it is.
    const TfsXMLItem* grammarTypes = FParser ? FParser->Grammar().Root().FindItem("types") : nullptr;
    for (const TfsXMLItem* types : {FTypes, grammarTypes}) {
      if (!types) continue;
      for (int i = 0; i < types->Count(); ++i)
        if (sameName(types->Items(i).Name, name)) return types->Items(i).Prop("type");
    }
    return name;
  }

  // A class item gives its own name; other items give their TypeName, or their name when that is
  // empty. Type items that are neither classes nor enums give their own name.
  void ResolveType(TfsScript& scope, const std::string& rawName, TfsVarType& typ, std::string& typeName) {
    const std::string name = ResolveAlias(rawName);
    TfsCustomVariable* item = scope.Find(name);
    if (!item) Error("Unknown type: " + quoted(rawName));
    typ = item->Typ;
    typeName = item->Kind == TfsItemKind::Class ? item->Name : (item->TypeName.empty() ? item->Name : item->TypeName);
    if (item->Kind == TfsItemKind::Type && item->Typ != fvtClass && item->Typ != fvtEnum) typeName = item->Name;
  }

  void CheckCompatible(TfsScript& scope, TfsVarType target, const std::string& targetName, TfsVarType source,
                       const std::string& sourceName) {
    if (!fsTypesCompatible(scope, target, targetName, source, sourceName))
      Error("Incompatible types: " + quoted(fsTypeDisplayName(target, targetName)) + ", " +
            quoted(fsTypeDisplayName(source, sourceName)));
  }

  // Strings and chars get the string variable class. The start value follows the type: false for
  // Boolean, empty string for text, Null for arrays, Variants, enums and constructors, and 0 for
  // all other types.
  std::unique_ptr<TfsCustomVariable> CreateVariable(const std::string& name, TfsVarType typ,
                                                    const std::string& typeName) {
    std::unique_ptr<TfsVariable> v;
    if (typ == fvtString || typ == fvtChar) v = std::make_unique<TfsStringVariable>(name, typ, typeName);
    else v = std::make_unique<TfsVariable>(name, typ, typeName);
    switch (typ) {
      case fvtBool: v->Value = Variant(false); break;
      case fvtChar: case fvtString: v->Value = Variant(std::string()); break;
      case fvtArray: case fvtVariant: case fvtEnum: case fvtConstructor: v->Value = Variant::Null(); break;
      default: v->Value = Variant(0); break;
    }
    v->OnGetVarValue = FScript.OnGetVarValue;
    return v;
  }

  // Only the local scope is checked, so an inner declaration may hide an outer one.
  void CheckRedeclared(TfsScript& scope, const std::string& name) {
    if (scope.FindLocal(name)) Error("Identifier redeclared: " + quoted(name));
  }

  template <typename T>
  std::unique_ptr<T> MakeStmt(TfsScript& scope, const TfsXMLItem& x) {
    auto s = std::make_unique<T>(&scope, PosOf(x));
    if constexpr (std::is_same_v<T, TfsStatement>) s->IsList = true;
    s->UnitName = FUnit;
    FScript.AddCodeLine(FUnit, s->SourcePos);
    return s;
  }

  // ------------------------------------------------------------ blocks

  void DeclareProcs(TfsXMLItem& x, TfsScript& scope) {
    for (int i = 0; i < x.Count(); ++i) {
      TfsXMLItem& c = x.Items(i);
      if (sameName(c.Name, "procedure") || sameName(c.Name, "function")) DeclareProc(c, scope);
      else if (sameName(c.Name, "compoundstmt")) DeclareProcs(c, scope);
    }
  }

  void CompileBlock(TfsXMLItem& x, TfsScript& scope, TfsStatement& list) {
    Depth depth(*this);
    DeclareProcs(x, scope);
    CompileChildren(x, scope, list);
  }

  // A range of children, from `from` up to `to`; the default of -1 means up to the last child.
  void CompileChildren(TfsXMLItem& x, TfsScript& scope, TfsStatement& list, int from = 0, int to = -1) {
    if (to < 0) to = x.Count();
    for (int i = from; i < to; ++i) CompileItem(x.Items(i), scope, list);
  }

  // Element names are matched case-insensitively, and a name not listed is skipped. Declarations,
  // uses, with and return add to the scope or the list themselves; a compound statement is
  // flattened into the same list.
  void CompileItem(TfsXMLItem& x, TfsScript& scope, TfsStatement& list) {
    Depth depth(*this);
    SetPos(x);
    const std::string& n = x.Name;
    if (sameName(n, "var")) CompileVar(x, scope, list);
    else if (sameName(n, "const")) CompileConst(x, scope);
    else if (sameName(n, "procedure") || sameName(n, "function")) CompileProcBody(x, scope);
    else if (sameName(n, "uses")) CompileUses(x, scope, list);
    else if (sameName(n, "assignstmt")) list.Add(CompileAssign(x, scope));
    else if (sameName(n, "callstmt")) list.Add(CompileCall(x, scope));
    else if (sameName(n, "ifstmt")) list.Add(CompileIf(x, scope));
    else if (sameName(n, "casestmt")) list.Add(CompileCase(x, scope));
    else if (sameName(n, "whilestmt")) list.Add(CompileWhile(x, scope));
    else if (sameName(n, "repeatstmt")) list.Add(CompileRepeat(x, scope));
    else if (sameName(n, "forstmt")) list.Add(CompileFor(x, scope));
    else if (sameName(n, "vbforstmt")) list.Add(CompileVbFor(x, scope));
    else if (sameName(n, "cppforstmt")) list.Add(CompileCppFor(x, scope));
    else if (sameName(n, "trystmt")) list.Add(CompileTry(x, scope));
    else if (sameName(n, "with")) CompileWith(x, scope, list);
    else if (sameName(n, "break")) list.Add(MakeStmt<TfsBreakStmt>(scope, x));
    else if (sameName(n, "continue")) list.Add(MakeStmt<TfsContinueStmt>(scope, x));
    else if (sameName(n, "exit")) list.Add(MakeStmt<TfsExitStmt>(scope, x));
    else if (sameName(n, "return")) CompileReturn(x, scope, list);
    else if (sameName(n, "delete")) list.Add(CompileDelete(x, scope));
    else if (sameName(n, "compoundstmt")) CompileChildren(x, scope, list);
  }

  // ------------------------------------------------------------ declarations

  void CompileVar(TfsXMLItem& x, TfsScript& scope, TfsStatement& list) {
    int typeIndex = -1, firstIdent = -1;
    for (int i = 0; i < x.Count(); ++i) {
      if (typeIndex < 0 && sameName(x.Items(i).Name, "type")) typeIndex = i;
      if (firstIdent < 0 && sameName(x.Items(i).Name, "ident")) firstIdent = i;
    }
    // Without a type element the variables are Variants.
    std::string rawType = typeIndex >= 0 ? x.Items(typeIndex).Prop("text") : "Variant";
    TfsVarType typ;
    std::string typeName;
    ResolveType(scope, rawType, typ, typeName);
    // C-style declarations put the type first and an array or initial value
    // after each name; Pascal ones share them after the type.
    const bool perIdent = typeIndex >= 0 && typeIndex < firstIdent;
    for (int i = 0; i < x.Count(); ++i) {
      TfsXMLItem& id = x.Items(i);
      if (!sameName(id.Name, "ident")) continue;
      TfsXMLItem* arrayEl = nullptr;
      TfsXMLItem* initEl = nullptr;
      // Pascal form: the whole element is searched. C form: only the children after this ident up
      // to the next one, so in `int a[3], b = 1` a gets the array and b the initial value.
      int j = perIdent ? i + 1 : 0;
      for (; j < x.Count(); ++j) {
        TfsXMLItem& c = x.Items(j);
        if (perIdent && sameName(c.Name, "ident")) break;
        if (sameName(c.Name, "array")) arrayEl = &c;
        else if (sameName(c.Name, "init")) initEl = &c;
      }
      const std::string name = id.Prop("text");
      CheckRedeclared(scope, name);
      TfsVarType vt = typ;
      std::string vn = typeName;
      // An array declaration replaces the element type, and the variable holds a Variant array.
      if (arrayEl) vt = fvtArray, vn = "Array";
      auto var = CreateVariable(name, vt, vn);
      TfsCustomVariable& v = scope.Add(std::move(var));
      if (arrayEl) DeclareArray(*arrayEl, scope, v);
      // The initial value becomes an assignment statement at this point of the list, so it runs
      // when execution reaches the declaration.
      if (initEl) {
        TfsXMLItem* e = initEl->FindItem("expr");
        if (!e) Error("Expression expected");
        auto expr = CompileExpression(*e, scope);
        CheckCompatible(scope, v.Typ, v.TypeName, expr->Typ, expr->TypeName);
        auto stmt = MakeStmt<TfsAssignmentStmt>(scope, *initEl);
        stmt->Designator = &v;
        // A single-operand expression is read through its item directly.
        stmt->Source = expr->SingleItem() ? expr->SingleItem() : expr.get();
        stmt->Expression = std::move(expr);
        list.Add(std::move(stmt));
      }
    }
  }

  // Each dimension gives either two bounds, lo..hi, or a count n meaning 0..n-1. Bounds are
  // evaluated as constants, so a procedure call in them is refused. `array[5]` gives {0,4}; no
  // dimensions give a single element {0,0}.
  void DeclareArray(TfsXMLItem& arrayEl, TfsScript& scope, TfsCustomVariable& v) {
    std::vector<std::pair<int, int>> bounds;
    for (int i = 0; i < arrayEl.Count(); ++i) {
      TfsXMLItem& dim = arrayEl.Items(i);
      if (!sameName(dim.Name, "dim")) continue;
      std::vector<TfsXMLItem*> exprs;
      for (int k = 0; k < dim.Count(); ++k)
        if (sameName(dim.Items(k).Name, "expr")) exprs.push_back(&dim.Items(k));
      if (exprs.empty()) Error("Expression expected");
      TfsConstantEvaluation constant;
      const Variant a = CompileExpression(*exprs[0], scope)->GetValue();
      if (exprs.size() >= 2) {
        const Variant b = CompileExpression(*exprs[1], scope)->GetValue();
        bounds.push_back({a.toInt(), b.toInt()});
      } else {
        bounds.push_back({0, a.toInt() - 1});
      }
    }
    if (bounds.empty()) bounds.push_back({0, 0});
    double total = 1;
    for (auto& b : bounds) {
      // hi = lo-1 is allowed and gives an empty dimension. The total is multiplied in double, so
      // large bounds cannot overflow an int before the limit check.
      if (b.second < b.first - 1) Error("Invalid array bounds");
      total *= static_cast<double>(b.second) - b.first + 1;
    }
    // A declaration is no place to exhaust memory.
    if (total > 16.0 * 1024 * 1024 || bounds.size() > 64) Error("Invalid array bounds");
    v.Value = Variant::Array(bounds);
    // Each array variable gets its own index helper with every index required, kept as its
    // RefItem; MemberOf binds a[i] to it.
    auto helper = std::make_unique<TfsArrayHelper>("", static_cast<int>(bounds.size()));
    for (int i = 0; i < helper->Count(); ++i) helper->Params(i).IsOptional = false;
    v.RefItem = &scope.Add(std::move(helper));
  }

  // The type is taken from the expression, and the value is computed once now, under constant
  // evaluation; the constant is read-only.
  void CompileConst(TfsXMLItem& x, TfsScript& scope) {
    TfsXMLItem* id = x.FindItem("ident");
    TfsXMLItem* e = x.FindItem("expr");
    if (!id || !e) Error("Expression expected");
    const std::string name = id->Prop("text");
    CheckRedeclared(scope, name);
    auto expr = CompileExpression(*e, scope);
    auto v = std::make_unique<TfsVariable>(name, expr->Typ, expr->TypeName);
    TfsConstantEvaluation constant;
    v->Value = expr->GetValue();
    v->IsReadOnly = true;
    scope.Add(std::move(v));
  }

  // Adds the procedure item to the scope with its own inner script. A function's Result is the
  // first item of the inner script, and the return type "void" makes a function a procedure.
  // x.Data keeps the added item for CompileProcBody.
  void DeclareProc(TfsXMLItem& x, TfsScript& scope) {
    SetPos(x);
    TfsXMLItem* nameEl = x.FindItem("name");
    if (!nameEl) Error("Identifier expected");
    const std::string name = nameEl->Prop("text");
    CheckRedeclared(scope, name);
    bool isFunc = sameName(x.Name, "function");
    TfsXMLItem* typeEl = x.FindItem("type");
    const std::string rawType = typeEl ? typeEl->Prop("text") : "Variant";
    if (sameName(rawType, "void")) isFunc = false;
    TfsVarType typ = fvtVariant;
    std::string typeName = "Variant";
    if (isFunc) ResolveType(scope, rawType, typ, typeName);
    auto proc = std::make_unique<TfsProcVariable>(name, typ, typeName, &scope, isFunc);
    proc->SourcePos = PosOf(x);
    proc->SourceUnit = FUnit;
    TfsScript& inner = *proc->Program;
    inner.Extended = scope.Extended;
    if (isFunc) proc->RefItem = &inner.Add(CreateVariable("Result", typ, typeName));
    if (TfsXMLItem* params = x.FindItem("parameters")) CompileParams(*params, *proc, inner);
    TfsCustomVariable& added = scope.Add(std::move(proc));
    x.Data = &added;
  }

  // A "varparam(s)" element makes the next var group pass by reference, as does such an element
  // inside the group. A default is computed once as a constant and makes the parameter optional.
  // Each ident of the group shares the type and default, and is added to the inner script and to
  // the parameter list in order.
  void CompileParams(TfsXMLItem& params, TfsProcVariable& proc, TfsScript& inner) {
    bool nextByRef = false;
    for (int i = 0; i < params.Count(); ++i) {
      TfsXMLItem& g = params.Items(i);
      if (sameName(g.Name, "varparams") || sameName(g.Name, "varparam")) {
        nextByRef = true;
        continue;
      }
      if (!sameName(g.Name, "var")) continue;
      const bool byRef = nextByRef || g.FindItem("varparam") || g.FindItem("varparams");
      nextByRef = false;
      TfsXMLItem* typeEl = g.FindItem("type");
      TfsVarType typ;
      std::string typeName;
      ResolveType(inner, typeEl ? typeEl->Prop("text") : "Variant", typ, typeName);
      // An open array (a: array of T) is the array passed in, with its own bounds.
      if (g.FindItem("array")) typ = fvtArray, typeName = "Array";
      TfsXMLItem* initEl = g.FindItem("init");
      Variant def = Variant::Null();
      if (initEl) {
        TfsXMLItem* e = initEl->FindItem("expr");
        if (!e) Error("Expression expected");
        TfsConstantEvaluation constant;
        def = CompileExpression(*e, inner)->GetValue();
      }
      for (int k = 0; k < g.Count(); ++k) {
        if (!sameName(g.Items(k).Name, "ident")) continue;
        const std::string name = g.Items(k).Prop("text");
        CheckRedeclared(inner, name);
        auto p = std::make_unique<TfsParamItem>(name, typ, typeName, initEl != nullptr, byRef);
        p->DefValue = def;
        p->Value = def;
        auto& added = static_cast<TfsParamItem&>(inner.Add(std::move(p)));
        proc.AddParamRef(&added);
      }
    }
  }

  // A body without its DeclareProcs pass is declared here. The body replaces any statement list
  // the inner script had.
  void CompileProcBody(TfsXMLItem& x, TfsScript& scope) {
    if (!x.Data) DeclareProc(x, scope);
    auto* proc = static_cast<TfsProcVariable*>(x.Data);
    x.Data = nullptr;  // compiled once
    TfsScript& inner = *proc->Program;
    inner.Statement = std::make_unique<TfsStatement>(&inner, PosOf(x));
    inner.Statement->IsList = true;
    inner.Statement->UnitName = FUnit;
    // The with-objects of the enclosing code are not visible inside the body.
    std::vector<WithEntry> saved;
    saved.swap(FWithList);
    // The with-list is swapped back even when compiling the body throws.
    auto restore = ScopeExit([&] { FWithList.swap(saved); });
    CompileBlock(x, inner, *inner.Statement);
  }

  // IL text for the unit is asked of this script and then of its parents, and the first non-empty
  // answer is compiled into the same scope and list. Without it the element's own children are
  // compiled. FUnit is not restored when an error passes through, so fsCompileProgram reports the
  // unit where the error arose.
  void CompileUses(TfsXMLItem& x, TfsScript& scope, TfsStatement& list) {
    const std::string unit = x.Prop("unit");
    const std::string saved = FUnit;
    FUnit = unit;
    std::string il;
    for (TfsScript* s = &FScript; s && il.empty(); s = s->Parent)
      if (s->OnGetILUnit) il = s->OnGetILUnit(FScript, unit);
    if (!il.empty()) {
      TfsXMLDocument doc;
      doc.LoadFromString(il);
      CompileBlock(doc.Root(), scope, list);
    } else {
      for (int i = 0; i < x.Count(); ++i) {
        TfsXMLItem& c = x.Items(i);
        if (sameName(c.Name, "program")) CompileBlock(c, scope, list);
        else CompileItem(c, scope, list);
      }
    }
    FUnit = saved;
  }

  // ------------------------------------------------------------ statements

  std::unique_ptr<TfsStatement> CompileAssign(TfsXMLItem& x, TfsScript& scope) {
    // The target is compiled and checked as writable before the source, so its errors are reported
    // first.
    TfsXMLItem* d = x.FindItem("dsgn");
    TfsXMLItem* e = x.FindItem("expr");
    if (!d || !e) Error("Expression expected");
    auto target = CompileDesignator(*d, scope);
    SetPos(x);
    if (target->IsReadOnly) Error("Left side cannot be assigned to");
    auto expr = CompileExpression(*e, scope);
    SetPos(x);
    CheckCompatible(scope, target->Typ, target->TypeName, expr->Typ, expr->TypeName);
    // An explicit modificator picks its first character. Without one, the expression's Optimize
    // for a plain-variable target may give an operator character, and that chooses an in-place
    // statement.
    char op = 0;
    if (TfsXMLItem* m = x.FindItem("modificator")) {
      const std::string t = m->Prop("text");
      op = t.empty() ? 0 : t[0];
    } else if (TfsCustomVariable* lone = target->LoneVariable()) {
      op = expr->Optimize(lone);
    }
    std::unique_ptr<TfsAssignmentStmt> stmt;
    switch (op) {
      case '+': stmt = std::make_unique<TfsAssignOpStmt>(&scope, PosOf(x), TfsAssignOp::Plus); break;
      case '-': stmt = std::make_unique<TfsAssignOpStmt>(&scope, PosOf(x), TfsAssignOp::Minus); break;
      case '*': stmt = std::make_unique<TfsAssignOpStmt>(&scope, PosOf(x), TfsAssignOp::Mul); break;
      case '/': stmt = std::make_unique<TfsAssignOpStmt>(&scope, PosOf(x), TfsAssignOp::Div); break;
      default: stmt = std::make_unique<TfsAssignmentStmt>(&scope, PosOf(x)); break;
    }
    stmt->UnitName = FUnit;
    FScript.AddCodeLine(FUnit, stmt->SourcePos);
    TfsCustomVariable* lone = target->LoneVariable();
    // A plain variable is assigned directly, while the designator stays owned by the statement.
    stmt->Designator = lone ? lone : target.get();
    stmt->OwnedDesignator = std::move(target);
    stmt->Source = expr->SingleItem() ? expr->SingleItem() : expr.get();
    stmt->Expression = std::move(expr);
    return stmt;
  }

  std::unique_ptr<TfsStatement> CompileCall(TfsXMLItem& x, TfsScript& scope) {
    TfsXMLItem* d = x.FindItem("dsgn");
    if (!d) Error("Statement expected");
    auto stmt = MakeStmt<TfsCallStmt>(scope, x);
    stmt->Designator = CompileDesignator(*d, scope);
    // The last step then runs as a statement rather than for its value.
    stmt->Designator->NeedResult = false;
    if (TfsXMLItem* m = x.FindItem("modificator")) {
      SetPos(x);
      // The modificator text "-" gives "-", and any other text gives "+"; either one writes to the
      // target, which must then be writable.
      stmt->Modificator = m->Prop("text") == "-" ? "-" : "+";
      if (stmt->Designator->IsReadOnly) Error("Left side cannot be assigned to");
    }
    return stmt;
  }

  TfsXMLItem* FirstExpr(TfsXMLItem& x) {
    TfsXMLItem* e = x.FindItem("expr");
    if (!e) Error("Expression expected");
    return e;
  }

  // The first expr is the condition; the then-children go into the if-statement itself and the
  // else-children into their own list.
  std::unique_ptr<TfsStatement> CompileIf(TfsXMLItem& x, TfsScript& scope) {
    auto stmt = MakeStmt<TfsIfStmt>(scope, x);
    stmt->Condition = CompileExpression(*FirstExpr(x), scope);
    for (int i = 0; i < x.Count(); ++i) {
      TfsXMLItem& c = x.Items(i);
      if (sameName(c.Name, "thenstmt")) {
        CompileChildren(c, scope, *stmt);
      } else if (sameName(c.Name, "elsestmt")) {
        stmt->ElseStmt = MakeStmt<TfsStatement>(scope, c);
        CompileChildren(c, scope, *stmt->ElseStmt);
      }
    }
    return stmt;
  }

  // The first expr is the selector. Each caseselector gets its set and its statements; every other
  // element goes into one shared else-list.
  std::unique_ptr<TfsStatement> CompileCase(TfsXMLItem& x, TfsScript& scope) {
    auto stmt = MakeStmt<TfsCaseStmt>(scope, x);
    const int condIndex = x.Find("expr");
    if (condIndex < 0) Error("Expression expected");
    stmt->Condition = CompileExpression(x.Items(condIndex), scope);
    for (int i = 0; i < x.Count(); ++i) {
      TfsXMLItem& c = x.Items(i);
      if (i == condIndex) continue;
      if (sameName(c.Name, "caseselector")) {
        auto sel = MakeStmt<TfsCaseSelector>(scope, c);
        TfsXMLItem* set = c.FindItem("set");
        if (!set) Error("Expression expected");
        sel->SetExpression = CompileSet(*set, scope);
        for (int k = 0; k < c.Count(); ++k)
          if (&c.Items(k) != set) CompileItem(c.Items(k), scope, *sel);
        stmt->Selectors.push_back(std::move(sel));
      } else {
        if (!stmt->ElseStmt) stmt->ElseStmt = MakeStmt<TfsStatement>(scope, c);
        CompileItem(c, scope, *stmt->ElseStmt);
      }
    }
    return stmt;
  }

  std::unique_ptr<TfsStatement> CompileWhile(TfsXMLItem& x, TfsScript& scope) {
    auto stmt = MakeStmt<TfsWhileStmt>(scope, x);
    const int ci = x.Find("expr");
    if (ci < 0) Error("Expression expected");
    stmt->Condition = CompileExpression(x.Items(ci), scope);
    for (int i = 0; i < x.Count(); ++i)
      if (i != ci) CompileItem(x.Items(i), scope, *stmt);
    return stmt;
  }

  // The last expr is the condition; it is compiled after the body, and an "inverse" element flips
  // its sense.
  std::unique_ptr<TfsStatement> CompileRepeat(TfsXMLItem& x, TfsScript& scope) {
    auto stmt = MakeStmt<TfsRepeatStmt>(scope, x);
    int ci = -1;
    for (int i = 0; i < x.Count(); ++i)
      if (sameName(x.Items(i).Name, "expr")) ci = i;
    if (ci < 0) Error("Expression expected");
    for (int i = 0; i < x.Count(); ++i) {
      TfsXMLItem& c = x.Items(i);
      if (i == ci) continue;
      if (sameName(c.Name, "inverse")) stmt->InverseCondition = true;
      else CompileItem(c, scope, *stmt);
    }
    SetPos(x.Items(ci));
    stmt->Condition = CompileExpression(x.Items(ci), scope);
    return stmt;
  }

  // An undeclared name becomes a Variant variable when the parser does not require declarations.
  // The variable must be an Integer, Int64, Float or Variant variable or parameter, and not
  // read-only.
  TfsCustomVariable* LoopVariable(TfsXMLItem& x, TfsScript& scope) {
    TfsXMLItem* id = x.FindItem("ident");
    if (!id) Error("Identifier expected");
    const std::string name = id->Prop("text");
    TfsCustomVariable* v = scope.Find(name);
    if (!v && FParser && !FParser->NeedDeclareVars()) v = &scope.Add(CreateVariable(name, fvtVariant, "Variant"));
    if (!v) Error("Undeclared identifier: " + quoted(name));
    const bool numeric = v->Typ == fvtInt || v->Typ == fvtFloat || v->Typ == fvtVariant || v->Typ == fvtInt64;
    if (!numeric || (v->Kind != TfsItemKind::Variable && v->Kind != TfsItemKind::Param) || v->IsReadOnly)
      Error("For loop variable must be numeric variable");
    return v;
  }

  std::vector<int> ExprIndexes(TfsXMLItem& x) {
    std::vector<int> out;
    for (int i = 0; i < x.Count(); ++i)
      if (sameName(x.Items(i).Name, "expr")) out.push_back(i);
    return out;
  }

  // The first two exprs are the start and end values and must suit the variable; a "downto"
  // element reverses the direction, and the other children form the body.
  std::unique_ptr<TfsStatement> CompileFor(TfsXMLItem& x, TfsScript& scope) {
    auto stmt = MakeStmt<TfsForStmt>(scope, x);
    stmt->Variable = LoopVariable(x, scope);
    const std::vector<int> ex = ExprIndexes(x);
    if (ex.size() < 2) Error("Expression expected");
    stmt->BeginValue = CompileExpression(x.Items(ex[0]), scope);
    stmt->EndValue = CompileExpression(x.Items(ex[1]), scope);
    SetPos(x);
    CheckCompatible(scope, stmt->Variable->Typ, stmt->Variable->TypeName, stmt->BeginValue->Typ,
                    stmt->BeginValue->TypeName);
    CheckCompatible(scope, stmt->Variable->Typ, stmt->Variable->TypeName, stmt->EndValue->Typ,
                    stmt->EndValue->TypeName);
    stmt->Down = x.FindItem("downto") != nullptr;
    for (int i = 0; i < x.Count(); ++i) {
      TfsXMLItem& c = x.Items(i);
      if (i == ex[0] || i == ex[1] || sameName(c.Name, "ident") || sameName(c.Name, "downto")) continue;
      CompileItem(c, scope, *stmt);
    }
    return stmt;
  }

  // A third expr, when present, is the step; these values are not type-checked here.
  std::unique_ptr<TfsStatement> CompileVbFor(TfsXMLItem& x, TfsScript& scope) {
    auto stmt = MakeStmt<TfsVbForStmt>(scope, x);
    stmt->Variable = LoopVariable(x, scope);
    const std::vector<int> ex = ExprIndexes(x);
    if (ex.size() < 2) Error("Expression expected");
    stmt->BeginValue = CompileExpression(x.Items(ex[0]), scope);
    stmt->EndValue = CompileExpression(x.Items(ex[1]), scope);
    if (ex.size() >= 3) stmt->Step = CompileExpression(x.Items(ex[2]), scope);
    for (int i = 0; i < x.Count(); ++i) {
      TfsXMLItem& c = x.Items(i);
      bool isExpr = false;
      for (size_t k = 0; k < ex.size() && k < 3; ++k) isExpr = isExpr || i == ex[k];
      if (isExpr || sameName(c.Name, "ident")) continue;
      CompileItem(c, scope, *stmt);
    }
    return stmt;
  }

  // Children before the first expr form the start list, that expr is the condition, the next child
  // is the step statement and the rest is the body: for (i = 0; i < n; i++) body.
  std::unique_ptr<TfsStatement> CompileCppFor(TfsXMLItem& x, TfsScript& scope) {
    auto stmt = MakeStmt<TfsCppForStmt>(scope, x);
    const int ci = x.Find("expr");
    if (ci < 0) Error("Expression expected");
    stmt->FirstStmt = MakeStmt<TfsStatement>(scope, x);
    for (int i = 0; i < ci; ++i) CompileItem(x.Items(i), scope, *stmt->FirstStmt);
    stmt->Expression = CompileExpression(x.Items(ci), scope);
    stmt->SecondStmt = MakeStmt<TfsStatement>(scope, x);
    if (ci + 1 < x.Count()) CompileItem(x.Items(ci + 1), scope, *stmt->SecondStmt);
    for (int i = ci + 2; i < x.Count(); ++i) CompileItem(x.Items(i), scope, *stmt);
    return stmt;
  }

  // Only one handler is kept: each except or finally element replaces ExceptStmt and sets IsExcept
  // by its own kind.
  std::unique_ptr<TfsStatement> CompileTry(TfsXMLItem& x, TfsScript& scope) {
    auto stmt = MakeStmt<TfsTryStmt>(scope, x);
    for (int i = 0; i < x.Count(); ++i) {
      TfsXMLItem& c = x.Items(i);
      if (sameName(c.Name, "exceptstmt") || sameName(c.Name, "finallystmt")) {
        stmt->IsExcept = sameName(c.Name, "exceptstmt");
        stmt->ExceptStmt = MakeStmt<TfsStatement>(scope, c);
        CompileChildren(c, scope, *stmt->ExceptStmt);
      } else {
        CompileItem(c, scope, *stmt);
      }
    }
    return stmt;
  }

  // Each leading dsgn opens a with-statement nested in the one before, with a hidden variable
  // holding the object. The body goes into the innermost statement, and the ScopeExit closes the
  // with-objects again even on error.
  void CompileWith(TfsXMLItem& x, TfsScript& scope, TfsStatement& list) {
    TfsStatement* container = &list;
    const size_t openBefore = FWithList.size();
    auto close = ScopeExit([&] { FWithList.resize(openBefore); });
    int i = 0;
    for (; i < x.Count(); ++i) {
      TfsXMLItem& c = x.Items(i);
      if (!sameName(c.Name, "dsgn")) break;
      auto w = MakeStmt<TfsWithStmt>(scope, c);
      w->Designator = CompileDesignator(c, scope);
      SetPos(c);
      const TfsVarType t = w->Designator->Typ;
      if (t != fvtClass && t != fvtVariant) Error("Class type required");
      // The hidden name takes the smallest n not used by an open with-object, so nested withs get
      // distinct names and sibling ones reuse _WithList_0.
      int n = 0;
      for (;; ++n) {
        bool used = false;
        for (auto& e : FWithList) used = used || e.variable->Name == "_WithList_" + std::to_string(n);
        if (!used) break;
      }
      auto var = std::make_unique<TfsVariable>("_WithList_" + std::to_string(n), t, w->Designator->TypeName);
      w->Variable = &scope.Add(std::move(var));
      FWithList.push_back({w->Variable, t, w->Designator->TypeName});
      TfsStatement* next = w.get();
      container->Add(std::move(w));
      container = next;
    }
    CompileChildren(x, scope, *container, i);
  }

  // `return e` assigns to Result and then exits, and is allowed only inside a function body whose
  // own scope holds Result; a bare return just exits.
  void CompileReturn(TfsXMLItem& x, TfsScript& scope, TfsStatement& list) {
    if (TfsXMLItem* e = x.FindItem("expr")) {
      TfsCustomVariable* result = scope.FindLocal("Result");
      if (!result || scope.MainProg) Error("Undeclared identifier: 'Result'");
      auto expr = CompileExpression(*e, scope);
      SetPos(x);
      CheckCompatible(scope, result->Typ, result->TypeName, expr->Typ, expr->TypeName);
      auto stmt = MakeStmt<TfsAssignmentStmt>(scope, x);
      stmt->Designator = result;
      stmt->Source = expr->SingleItem() ? expr->SingleItem() : expr.get();
      stmt->Expression = std::move(expr);
      list.Add(std::move(stmt));
    }
    list.Add(MakeStmt<TfsExitStmt>(scope, x));
  }

  // Compiled as a call statement. When the object's class has Free, a Free step is appended and
  // the kind becomes dkOther, so the plain-variable fast path is not taken.
  std::unique_ptr<TfsStatement> CompileDelete(TfsXMLItem& x, TfsScript& scope) {
    TfsXMLItem* d = x.FindItem("dsgn");
    if (!d) Error("Expression expected");
    auto stmt = MakeStmt<TfsCallStmt>(scope, x);
    stmt->Designator = CompileDesignator(*d, scope);
    SetPos(x);
    TfsDesignator& des = *stmt->Designator;
    if (des.Typ != fvtClass && des.Typ != fvtVariant) Error("Class type required");
    // The object's Free, when its class has one.
    if (TfsClassVariable* cls = scope.FindClass(des.TypeName)) {
      if (TfsCustomHelper* freeMember = cls->Find("Free")) {
        auto step = std::make_unique<TfsDesignatorItem>();
        step->Ref = freeMember;
        step->SourcePos = PosOf(x);
        des.Steps.push_back(std::move(step));
        des.DKind = TfsDesignatorKind::dkOther;
      }
    }
    des.NeedResult = false;
    return stmt;
  }

  // ------------------------------------------------------------ expressions

 public:
  // Items are flattened into one expression and finalized. A type error is reported at the
  // position Finalize gives, or else at the expression's start; afterwards FPos goes back to the
  // start of the expression.
  std::unique_ptr<TfsExpression> CompileExpression(TfsXMLItem& x, TfsScript& scope) {
    Depth depth(*this);
    SetPos(x);
    const TfsSourcePos exprPos = FPos;
    auto e = std::make_unique<TfsExpression>(&scope);
    AddExprItems(*e, x, scope);
    TfsSourcePos err;
    if (!e->Finalize(err)) {
      if (!err.Empty()) FPos = err;
      Error("Incompatible types");
    }
    e->Source = SourceText(x);
    FPos = exprPos;
    return e;
  }

 private:
  // Nested expr elements are flattened into the same item sequence. A trailing operator other than
  // ")" is dropped, and "new" compiles its designator as a constructor call.
  void AddExprItems(TfsExpression& e, TfsXMLItem& x, TfsScript& scope) {
    Depth depth(*this);
    for (int i = 0; i < x.Count(); ++i) {
      TfsXMLItem& c = x.Items(i);
      const TfsSourcePos pos = PosOf(c);
      if (sameName(c.Name, "op")) {
        const std::string text = c.Prop("text");
        if (text != ")" && i == x.Count() - 1) continue;
        e.AddOperator(text, pos);
      } else if (sameName(c.Name, "number") || sameName(c.Name, "string")) {
        e.AddConst(fsLiteralValue(c.Prop("text")), pos);
      } else if (sameName(c.Name, "dsgn")) {
        e.AddDesignator(CompileDesignator(c, scope), pos);
      } else if (sameName(c.Name, "set")) {
        e.AddSet(CompileSet(c, scope), pos);
      } else if (sameName(c.Name, "new")) {
        TfsXMLItem* d = c.FindItem("dsgn");
        if (!d) Error("Expression expected");
        e.AddDesignator(CompileDesignator(*d, scope, true), pos);
      } else if (sameName(c.Name, "expr")) {
        AddExprItems(e, c, scope);
      }
    }
  }

  // The text between the pos and pos1 positions, as 1-based offsets into the parser's text,
  // trimmed of bytes up to the space character. It is empty without a parser or when the range is
  // invalid: a=5, b=9 takes the 4 bytes from offset 4.
  std::string SourceText(const TfsXMLItem& x) {
    if (!FParser) return {};
    auto plain = [&](TfsSourcePos p) -> int {
      return p.Empty() ? -1 : FParser->Parser().GetPlainPosition(p.Col, p.Line);
    };
    const int a = plain(PosOf(x)), b = plain(PosOf(x, "pos1"));
    const std::string_view text = FParser->Parser().Text();
    if (a < 1 || b < a || static_cast<size_t>(b - 1) > text.size()) return {};
    std::string_view s = text.substr(static_cast<size_t>(a - 1), static_cast<size_t>(b - a));
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    return std::string(s);
  }

  // A "range" element is kept as a nullptr entry among the item expressions.
  std::unique_ptr<TfsSetExpression> CompileSet(TfsXMLItem& x, TfsScript& scope) {
    auto set = std::make_unique<TfsSetExpression>();
    for (int i = 0; i < x.Count(); ++i) {
      TfsXMLItem& c = x.Items(i);
      if (sameName(c.Name, "expr")) set->Items.push_back(CompileExpression(c, scope));
      else if (sameName(c.Name, "range")) set->Items.push_back(nullptr);
    }
    return set;
  }

  // ------------------------------------------------------------ designators

  void CheckArguments(TfsScript& scope, TfsDesignatorItem& step) {
    TfsCustomVariable* item = step.Ref;
    const int given = static_cast<int>(step.Args.size());
    if (given < item->RequiredCount()) Error("Not enough actual parameters");
    if (given > item->Count()) Error("Too many actual parameters");
    if (item->IsMacro) return;
    for (int i = 0; i < given; ++i) {
      const TfsParamItem& p = item->Params(i);
      CheckCompatible(scope, p.Typ, p.TypeName, step.Args[static_cast<size_t>(i)]->Typ,
                      step.Args[static_cast<size_t>(i)]->TypeName);
    }
  }

  void CompileArgs(TfsScript& scope, TfsDesignatorItem& step, const std::vector<TfsXMLItem*>& args) {
    for (TfsXMLItem* a : args) step.Args.push_back(CompileExpression(*a, scope));
  }

  std::unique_ptr<TfsDesignatorItem> NewStep(TfsCustomVariable* ref, TfsSourcePos pos) {
    auto s = std::make_unique<TfsDesignatorItem>();
    s->Ref = ref;
    s->SourcePos = pos;
    return s;
  }

  // Designator steps (below the class).
  struct FirstStep {
    TfsCustomVariable* item;  // nullptr: left for run time
    bool consumed;            // the first raw step is bound (else it names a with-object's member)
  };
  // late: the step can be bound only when the script runs; done: KindBefore has already added the
  // step.
  struct NextKind {
    TfsVarType typ;
    std::string typeName;
    bool late = false, done = false;
    NextKind Late() const { return {typ, typeName, true, false}; }
    NextKind Done() const { return {typ, typeName, false, true}; }
  };
  std::vector<RawStep> GroupSteps(TfsXMLItem& x, bool& addr);
  std::unique_ptr<TfsDesignator> AddressOf(const std::vector<RawStep>& raw, TfsScript& scope);
  std::unique_ptr<TfsDesignator> LeaveLate(std::unique_ptr<TfsDesignator> d, const TfsXMLItem& x);
  static TfsClassVariable* ClassOfValue(const Variant& v, TfsScript& scope);
  bool WithHasMember(const WithEntry& e, const std::string& name, TfsScript& scope);
  FirstStep BindFirst(TfsDesignator& d, const RawStep& s, TfsScript& scope);
  TfsCustomVariable* BindConstructor(TfsDesignator& d, TfsCustomVariable* cls, const RawStep& s);
  NextKind KindBefore(TfsDesignator& d, TfsCustomVariable*& prev, const RawStep& s, TfsScript& scope);
  TfsCustomVariable* MemberOf(const NextKind& k, TfsCustomVariable* prev, const RawStep& s, TfsScript& scope);
  bool BindNext(TfsDesignator& d, TfsCustomVariable*& prev, const RawStep& s, TfsScript& scope);
  void CheckSteps(TfsDesignator& d, TfsScript& scope);
  void FinishDesignator(TfsDesignator& d);

  // Built-in helper items are found by name; a missing one is reported as undeclared.
  TfsCustomVariable* FindHelper(TfsScript& scope, const char* name) {
    TfsCustomVariable* h = scope.Find(name);
    if (!h) Error(std::string("Undeclared identifier: ") + quoted(name));
    return h;
  }

  TfsScript& FScript;
  TfsILParser* FParser;
  const TfsXMLItem* FTypes = nullptr;
  // The with-objects open at this point of compiling, innermost last.
  std::vector<WithEntry> FWithList;
  int FDepth = 0;
};

// ---------------------------------------------------------------- designators
//
// A designator compiles in steps: its program-tree children are grouped into
// raw steps; the first name is bound (to a with-object's member, an item of
// the scope, or nothing yet); every following step is bound by the kind of
// the item before it; then the arguments of every step are checked and the
// designator takes its kind and fast form. A step whose kind is only known
// when the script runs leaves the whole designator for binding then.

std::vector<RawStep> TfsCompiler::GroupSteps(TfsXMLItem& x, bool& addr) {
  // "node" elements start steps, with "[" starting an index step; "expr" elements are arguments of
  // the latest step; "addr" anywhere marks @. So a[1] gives the steps "a" and "[" with one
  // argument, and a first step that is an index is an error.
  std::vector<RawStep> raw;
  addr = false;
  for (int i = 0; i < x.Count(); ++i) {
    TfsXMLItem& c = x.Items(i);
    if (sameName(c.Name, "addr")) {
      addr = true;
    } else if (sameName(c.Name, "node")) {
      RawStep s;
      s.pos = PosOf(c);
      const std::string t = c.Prop("text");
      if (t == "[") s.index = true;
      else s.name = t;
      raw.push_back(std::move(s));
    } else if (sameName(c.Name, "expr")) {
      if (raw.empty()) Error("Identifier expected");
      raw.back().args.push_back(&c);
    }
  }
  if (raw.empty() || raw[0].index) Error("Identifier expected");
  return raw;
}

// @Name: a String constant holding the name (so @Proc passes a procedure's name).
std::unique_ptr<TfsDesignator> TfsCompiler::AddressOf(const std::vector<RawStep>& raw, TfsScript& scope) {
  // Only a single name without arguments is allowed; each use adds its own read-only constant to
  // the scope.
  if (raw.size() != 1 || !raw[0].args.empty()) Error("Variable required");
  auto d = std::make_unique<TfsDesignator>(&scope);
  auto c = std::make_unique<TfsVariable>("", fvtString, "String");
  c->Value = Variant(raw[0].name);
  c->IsReadOnly = true;
  TfsCustomVariable& item = scope.Add(std::move(c));
  d->Steps.push_back(NewStep(&item, raw[0].pos));
  d->Typ = fvtString;
  d->TypeName = "String";
  d->IsReadOnly = true;
  d->DKind = TfsDesignatorKind::dkVariable;
  return d;
}

// Drops any steps bound so far, keeps a copy of the source element and the open with-variables,
// and presents the designator as a writable Variant until it is bound.
std::unique_ptr<TfsDesignator> TfsCompiler::LeaveLate(std::unique_ptr<TfsDesignator> d, const TfsXMLItem& x) {
  d->Steps.clear();
  d->LateBindingSource = std::make_unique<TfsXMLItem>();
  d->LateBindingSource->Assign(x);
  d->LateWith.clear();
  for (const WithEntry& e : FWithList) d->LateWith.push_back(e.variable);
  d->Typ = fvtVariant;
  d->TypeName = "Variant";
  d->IsReadOnly = false;
  d->DKind = TfsDesignatorKind::dkOther;
  return d;
}

// The registered class of the object a value refers to, if any.
TfsClassVariable* TfsCompiler::ClassOfValue(const Variant& v, TfsScript& scope) {
  // Either an object value or a non-zero ordinal is taken as an object pointer.
  if (!(v.type() == VarType::Object || (v.isOrdinal() && v.toInt64() != 0))) return nullptr;
  const void* obj = v.toObject();
  return obj ? scope.FindClass(scope.ObjectClassName(obj)) : nullptr;
}

// Whether a name is a member of an open with-object: of its class, or, for a
// Variant one while the script runs, of the class of the object it holds.
bool TfsCompiler::WithHasMember(const WithEntry& e, const std::string& name, TfsScript& scope) {
  TfsClassVariable* cls = nullptr;
  if (e.typ == fvtClass) cls = scope.FindClass(e.typeName);
  else if (e.typ == fvtVariant && FRunTime) cls = ClassOfValue(e.variable->Value, scope);
  return cls && cls->Find(name);
}

// The first name: a member of the innermost with-object that has it, else an
// item of the scope. A with-object held in a Variant is known only when the
// script runs: before it, a name the scope does not know waits for then.
TfsCompiler::FirstStep TfsCompiler::BindFirst(TfsDesignator& d, const RawStep& s, TfsScript& scope) {
  // With-objects are searched from the innermost outward. At compile time a Variant with-object
  // ends the search with a wait when the scope does not know the name, and is passed over when it
  // does. On a member match the hidden variable becomes the first step, and consumed is false so
  // that the name is bound again as its member.
  TfsCustomVariable* item = scope.Find(s.name);
  for (size_t w = FWithList.size(); w-- > 0;) {
    const WithEntry& e = FWithList[w];
    if (e.typ == fvtVariant && !FRunTime) {
      if (!item) return {nullptr, true};
    } else if (WithHasMember(e, s.name, scope)) {
      // The hidden with-variable; the name is then bound as its member.
      d.Steps.push_back(NewStep(e.variable, s.pos));
      return {e.variable, false};
    }
  }
  if (!item) {
    // Without a parser, as in run-time binding, an unknown name is always an error.
    if (FParser && !FParser->NeedDeclareVars()) item = &scope.Add(CreateVariable(s.name, fvtVariant, "Variant"));
    else Error("Undeclared identifier: " + quoted(s.name));
  }
  auto step = NewStep(item, s.pos);
  CompileArgs(scope, *step, s.args);
  d.Steps.push_back(std::move(step));
  return {item, true};
}

// new C(args): the class's Create takes the arguments written after the class name.
TfsCustomVariable* TfsCompiler::BindConstructor(TfsDesignator& d, TfsCustomVariable* cls, const RawStep& s) {
  // The arguments written after the class name move from the class step to the Create step.
  if (!cls || cls->Kind != TfsItemKind::Class) Error("Class type required");
  TfsCustomHelper* create = static_cast<TfsClassVariable*>(cls)->Find("Create");
  if (!create) Error("Undeclared identifier: 'Create'");
  auto step = NewStep(create, s.pos);
  step->Args = std::move(d.Steps.back()->Args);
  d.Steps.back()->Args.clear();
  d.Steps.push_back(std::move(step));
  return create;
}

// The kind and type a step applies to, from the item before it; false when
// that is known only at run time. A Variant array takes its index here.
TfsCompiler::NextKind TfsCompiler::KindBefore(TfsDesignator& d, TfsCustomVariable*& prev, const RawStep& s,
                                              TfsScript& scope) {
  // A constructor step gives the class of the step before it. Non-Variant kinds are returned as
  // they are; a Variant is looked at only when it is a variable or parameter with a value, and
  // otherwise it waits for run time, or fails if already at run time.
  NextKind k{prev->Typ, prev->TypeName};
  if (prev->Typ == fvtConstructor && d.Steps.size() >= 2) {
    const TfsCustomVariable* before = d.Steps[d.Steps.size() - 2]->Ref;
    k = {fvtClass, before->Kind == TfsItemKind::Class ? before->Name : before->TypeName};
  }
  if (k.typ != fvtVariant) return k;
  const Variant& v = prev->Value;
  if (prev->Kind != TfsItemKind::Variable && prev->Kind != TfsItemKind::Param && !FRunTime) return k.Late();
  if (v.isNullOrEmpty()) {
    if (FRunTime) Error("Undeclared identifier: " + quoted(s.name));
    return k.Late();
  }
  // A Variant holding a string or an array takes the string or array road; an array's index step
  // is added here and reported as done.
  if (v.isString()) return {fvtString, "String"};
  if (v.isArray()) {
    if (!s.index) Error("Index required");
    auto step = NewStep(FindHelper(scope, "__ArrayHelper"), s.pos);
    CompileArgs(scope, *step, s.args);
    step->IndexFlag = true;
    CheckArguments(scope, *step);
    prev = step->Ref;
    d.Steps.push_back(std::move(step));
    return k.Done();
  }
  const void* obj = v.toObject();
  // Otherwise the value is taken as an object and its class name gives the kind.
  k = {fvtClass, obj ? scope.ObjectClassName(obj) : std::string()};
  if (k.typeName.empty()) {
    if (FRunTime) Error("Undeclared identifier: " + quoted(s.name));
    return k.Late();
  }
  return k;
}

// The member a step names on a value of the given kind; nullptr when it is
// left for run time.
TfsCustomVariable* TfsCompiler::MemberOf(const NextKind& k, TfsCustomVariable* prev, const RawStep& s,
                                         TfsScript& scope) {
  // A string can only be indexed. On a class an index goes to the default property, and a name
  // unknown to the class waits for run time only when class late binding is on, the script is not
  // running and this is not run-time binding. An array uses its own helper, or else the shared
  // one.
  if (k.typ == fvtString) {
    if (!s.index) Error("Strings doesn't have properties or methods");
    return FindHelper(scope, "__StringHelper");
  }
  if (k.typ == fvtClass) {
    TfsClassVariable* cls = scope.FindClass(k.typeName);
    if (s.index) {
      if (!cls || !cls->DefProperty) Error("Class " + k.typeName + " does not have a default property");
      return cls->DefProperty;
    }
    TfsCustomVariable* item = cls ? cls->Find(s.name) : nullptr;
    if (!item) {
      if (!FScript.IsRunning && FScript.UseClassLateBinding && !FRunTime) return nullptr;
      Error("Undeclared identifier: " + quoted(s.name));
    }
    return item;
  }
  if (k.typ == fvtArray) {
    if (!s.index) Error("Array type required");
    return prev->RefItem ? prev->RefItem : FindHelper(scope, "__ArrayHelper");
  }
  if (s.index) Error("Array type required");
  Error("Undeclared identifier: " + quoted(s.name));
}

// Binds the step after prev; false when the designator is left for run time.
bool TfsCompiler::BindNext(TfsDesignator& d, TfsCustomVariable*& prev, const RawStep& s, TfsScript& scope) {
  // The position is moved to this step, so errors are reported at the step itself.
  if (!s.pos.Empty()) FPos = s.pos;
  TfsDesignatorItem& last = *d.Steps.back();
  // An indexed property takes the bracketed arguments itself.
  auto* method = prev->Kind == TfsItemKind::Helper ? dynamic_cast<TfsMethodHelper*>(prev) : nullptr;
  // An index method that has no arguments yet takes the bracketed arguments itself, so p[i] adds
  // no step.
  if (method && !method->IsMacro && method->IndexMethod && s.index && last.Args.empty()) {
    CompileArgs(scope, last, s.args);
    last.IndexFlag = true;
    return true;
  }
  const NextKind k = KindBefore(d, prev, s, scope);
  if (k.late) return false;
  if (k.done) return true;
  TfsCustomVariable* item = MemberOf(k, prev, s, scope);
  if (!item) return false;
  auto step = NewStep(item, s.pos);
  CompileArgs(scope, *step, s.args);
  step->IndexFlag = s.index;
  prev = item;
  d.Steps.push_back(std::move(step));
  return true;
}

// Nested designator items are skipped. An index method must have been given its index, and each
// step's arguments are checked with FPos set to that step.
void TfsCompiler::CheckSteps(TfsDesignator& d, TfsScript& scope) {
  for (const auto& stepPtr : d.Steps) {
    TfsDesignatorItem& step = *stepPtr;
    if (step.Ref->Kind == TfsItemKind::Designator) continue;
    if (auto* m = dynamic_cast<TfsMethodHelper*>(step.Ref); m && m->IndexMethod && !step.IndexFlag)
      Error("Index required");
    if (!step.SourcePos.Empty()) FPos = step.SourcePos;
    CheckArguments(scope, step);
  }
}

// The kind and type of the last item (a constructor gives its class), and the
// fast form for a lone variable, s[i] on a string and a[i] on an array.
void TfsCompiler::FinishDesignator(TfsDesignator& d) {
  // Sets the type and writability from the last item. Three fast forms are chosen here for Read
  // and SetValue: a plain variable, s[i] on a string variable and a[i] on an array variable; other
  // designators keep their kind.
  TfsCustomVariable* lastItem = d.Steps.back()->Ref;
  d.Typ = lastItem->Typ;
  d.TypeName = lastItem->Kind == TfsItemKind::Class ? lastItem->Name : lastItem->TypeName;
  if (lastItem->Typ == fvtConstructor && d.Steps.size() >= 2) {
    TfsCustomVariable* before = d.Steps[d.Steps.size() - 2]->Ref;
    d.Typ = fvtClass;
    d.TypeName = before->Kind == TfsItemKind::Class ? before->Name : before->TypeName;
  }
  d.IsReadOnly = lastItem->IsReadOnly;
  const TfsCustomVariable* first = d.Steps[0]->Ref;
  const bool plain0 =
      d.Steps[0]->Args.empty() && (first->Kind == TfsItemKind::Variable || first->Kind == TfsItemKind::Param);
  if (d.Steps.size() == 1 && plain0) {
    d.DKind = TfsDesignatorKind::dkVariable;
  } else if (d.Steps.size() == 2 && plain0 && d.Steps[1]->Args.size() == 1 &&
             (first->Typ == fvtString || first->Typ == fvtChar) && dynamic_cast<TfsStringHelper*>(lastItem)) {
    d.DKind = TfsDesignatorKind::dkStringArray;
  } else if (d.Steps.size() == 2 && plain0 && first->Typ == fvtArray && dynamic_cast<TfsArrayHelper*>(lastItem)) {
    d.DKind = TfsDesignatorKind::dkArray;
  }
}

// Steps are grouped, the first name is bound, then each following step; any step that waits makes
// the whole designator late. Arguments are checked last.
std::unique_ptr<TfsDesignator> TfsCompiler::CompileDesignator(TfsXMLItem& x, TfsScript& scope, bool isNew) {
  Depth depth(*this);
  SetPos(x);
  bool addr;
  const std::vector<RawStep> raw = GroupSteps(x, addr);
  if (addr) return AddressOf(raw, scope);
  auto d = std::make_unique<TfsDesignator>(&scope);
  FirstStep first = BindFirst(*d, raw[0], scope);
  if (!first.item) return LeaveLate(std::move(d), x);
  TfsCustomVariable* prev = first.item;
  if (isNew) prev = BindConstructor(*d, prev, raw[0]);
  // When the first name was bound as a with-object's member, raw step 0 is bound again as that
  // member.
  for (size_t r = first.consumed ? 1 : 0; r < raw.size(); ++r)
    if (!BindNext(*d, prev, raw[r], scope)) return LeaveLate(std::move(d), x);
  CheckSteps(*d, scope);
  SetPos(x);
  FinishDesignator(*d);
  return d;
}

}  // namespace

// Any exception ends compiling; its message, or a generic one when it is empty, goes into
// ErrorMsg. ErrorUnitName is set only when it is still empty.
void fsCompileProgram(TfsScript& script, TfsILParser& parser) {
  TfsCompiler c(script, &parser);
  try {
    c.CompileProgram(parser.ILScript().Root());
  } catch (const std::exception& e) {
    script.ErrorMsg = e.what();
    if (script.ErrorMsg.empty()) script.ErrorMsg = "Compilation failed";
    script.ErrorPos = c.FPos;
    if (script.ErrorUnitName.empty()) script.ErrorUnitName = c.FUnit;
  }
}

// Compiles the saved source again with run-time values and the with-variables saved at compile
// time, then moves the steps, kind and type into the original designator. With no parser,
// undeclared names are errors here rather than new variables.
void fsBindLateDesignator(TfsDesignator& designator) {
  TfsScript& scope = *designator.Program;
  TfsCompiler c(scope, nullptr);
  c.FRunTime = true;
  c.OpenWith(designator.LateWith);
  auto bound = c.CompileDesignator(*designator.LateBindingSource, scope);
  designator.Steps = std::move(bound->Steps);
  designator.DKind = bound->DKind;
  designator.Typ = bound->Typ;
  designator.TypeName = bound->TypeName;
  designator.IsReadOnly = bound->IsReadOnly;
}

}  // namespace fr
