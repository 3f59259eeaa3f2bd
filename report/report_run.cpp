// Preparing a report: the script, value requests, expressions and events.
#include <cstdio>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "base/xml_document.h"
#include "report/export_filter.h"
#include "report/prepared_pages.h"
#include "report/dialogs.h"
#include "report/engine.h"
#include "report/report.h"
#include "report/resources.h"
#include "report/script_classes.h"
#include "report/script_state.h"
#include "report/xml_serializer.h"
#include "script/host_registration.h"
#include "script/interpreter.h"

namespace fr {

namespace {

// "%s" placeholders of a resource text filled in order.
std::string formatText(std::string text, std::initializer_list<std::string> args) {
  std::size_t from = 0;
  for (const std::string& a : args) {
    std::size_t at = text.find("%s", from);
    if (at == std::string::npos) break;
    text.replace(at, 2, a);
    from = at + a.size();
  }
  return text;
}

std::string trimmed(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.erase(0, 1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

std::string upperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

bool isAggregateName(const std::string& n) {
  return n == "SUM" || n == "MIN" || n == "MAX" || n == "AVG" || n == "COUNT";
}

// Variables refer to variables; a cycle must end with an error, not a crashed stack.
constexpr int kMaxCalcDepth = 64;

// Tag for the registrations made once per script: they survive every preparing.
const char kClassesTag = 0;

}  // namespace


// Counts the report busy while preparing or running one of its scripts.
struct TfrxReportBusy {
  TfrxReport& R;
  explicit TfrxReportBusy(TfrxReport& r) : R(r) { ++R.FBusy; }
  ~TfrxReportBusy() { --R.FBusy; }
  TfrxReportBusy(const TfrxReportBusy&) = delete;
  TfrxReportBusy& operator=(const TfrxReportBusy&) = delete;
};

struct TfrxReport::RunState {
  std::unique_ptr<TfrxScriptClasses> OwnClasses;
  TfrxScriptClasses* Classes = nullptr;
  // An inherited report's programs: the report's own script holds the
  // farthest ancestor's, each nearer one and last the report's own text is
  // compiled in a scope whose parent is the one before, so a child sees (and
  // may call) what its ancestors declared, and its own declarations win.
  std::vector<std::unique_ptr<TfsScript>> Chain;
  // The expression cache: a script whose parent is the innermost program,
  // and the compiled function of each expression text. Declared after the
  // chain so it goes first.
  std::unique_ptr<TfsScript> Expr;
  std::unordered_map<std::string, TfsProcVariable*> Cache;
  std::string Language;
  int CalcDepth = 0;
  // What scripts hold as "Outline".
  TfrxScriptOutline Outline;
  // Whether the report installed the script's unit reader itself.
  bool OwnUnitReader = false;

  TfsScript& Main(TfrxReport& r) { return Chain.empty() ? r.Script() : *Chain.back(); }
  void ClearCache(TfsScript& main, const std::string& language) {
    Cache.clear();
    Expr = std::make_unique<TfsScript>(&main);
    Expr->Extended = true;
    Language = language;
  }
  // Before the report's own items go (they are what the chain was compiled against).
  void DropPrograms(TfrxReport& r) {
    Expr.reset();
    Cache.clear();
    Chain.clear();
    r.Script().ClearItems(&r);
    ClearCache(r.Script(), r.ScriptLanguage);
  }
};

namespace {

// The program text that wraps one expression into function fr3f<n>.
std::string expressionProgram(const std::string& language, const std::string& fn, const std::string& x) {
  if (language == "D++Uvodur") return "Variant " + fn + "() { return " + x + "; } {}";
  if (language == "VivovEduvid") return "function " + fn + "\r\nreturn " + x + "\r\nend function";
  if (language == "JScript") return "function " + fn + "() { return " + x + "; }";
  return "function " + fn + ": Variant; begin Result := " + x + " end; begin end.";
}

TfrxCustomEngine* engineIfAny(TfrxReport& r) {
  try {
    return &r.Engine();
  } catch (const EReportError&) {
    return nullptr;
  }
}

TfrxCustomPreviewPages* storeIfAny(TfrxReport& r) {
  try {
    return &r.PreviewPages();
  } catch (const EReportError&) {
    return nullptr;
  }
}

TfsCallMethodEvent hostCall(std::function<Variant(void*, TfsMethodHelper&)> f) { return frxScriptMethod(std::move(f)); }

TfrxReport::RunState& runState(std::shared_ptr<TfrxReport::RunState>& slot) {
  if (!slot) slot = std::make_shared<TfrxReport::RunState>();
  return *slot;
}

// The script's one-time registrations: built-in functions and the report
// classes. Preparing never removes them.
TfrxScriptClasses& scriptClasses(TfrxReport& r, TfrxReport::RunState& st) {
  if (st.Classes) return *st.Classes;
  TfsScript& s = r.Script();
  s.Extended = true;
  s.AddRTTI();
  const void* saved = s.AddedBy;
  s.AddedBy = &kClassesTag;
  try {
    st.Classes = TfrxScriptClasses::Of(s);
    if (!st.Classes) {
      st.OwnClasses = std::make_unique<TfrxScriptClasses>(s);
      st.Classes = st.OwnClasses.get();
    }
  } catch (...) {
    s.AddedBy = saved;
    throw;
  }
  s.AddedBy = saved;
  return *st.Classes;
}

// Units a script names ("uses 'lib.pas'") are files too: with a file access
// policy they are read only where the policy allows, relative to the
// template's folder. A unit reader the application installed stays.
void installUnitReader(TfrxReport& r, TfrxReport::RunState& st) {
  TfsScript& s = r.Script();
  if (s.OnGetUnit && !st.OwnUnitReader) return;
  if (r.ScriptFileAccess == sfaFull) {
    s.OnGetUnit = nullptr;
    st.OwnUnitReader = false;
    return;
  }
  TfrxReport* rp = &r;
  s.OnGetUnit = [rp](TfsScript&, const std::string& unitName, std::string& unitText) {
    CheckScriptFileAccess(rp, unitName, false);
    unitText = LegacyToUtf8(ReadWholeFile(ResolveTemplatePath(*rp, unitName)));
  };
  st.OwnUnitReader = true;
}

// What the report adds to its script for one preparing (replacing what the
// previous one added): its objects, Report, Engine, Outline, Value, Self,
// the report functions and the application's functions.
void registerReportItems(TfrxReport& r, TfrxReport::RunState& st, const std::vector<TfrxReport::UserFunctionInfo>& functions) {
  TfsScript& s = r.Script();
  TfrxScriptClasses& classes = scriptClasses(r, st);
  classes.SetReport(&r);
  st.DropPrograms(r);
  s.AddedBy = &r;
  // Duplicate names (a damaged template) leave the first holder known by the name.
  std::unordered_set<std::string> named;
  for (TfrxComponent* c : r.AllObjects()) {
    if (c->Name().empty() || !named.insert(LowerAscii(c->Name())).second) continue;
    classes.AddObject(c->Name(), c);
    classes.AddOwnedName(c->Name(), c->classInfo().Name);
  }
  // Sources the report lists but does not own (the application's) are known by their user names.
  for (int i = 0; i < r.DataSets.Count(); ++i)
    if (TfrxDataSet* ds = r.DataSets.At(i)->DataSet())
      if (!ds->UserName().empty() && !s.FindLocal(ds->UserName())) classes.AddObject(ds->UserName(), ds);
  classes.AddObject("Report", &r);
  if (TfrxCustomEngine* e = engineIfAny(r)) classes.AddForeignObject("Engine", e, "TfrxEngine");
  st.Outline.Report = &r;
  classes.AddForeignObject("Outline", &st.Outline, "TfrxOutline");
  s.AddVariable("Value", "Variant", Variant::Null());
  s.AddVariable("Self", "TfrxView", Variant::Null());

  TfrxReport* rp = &r;
  s.AddMethod("function Get(Name: String): Variant", hostCall([rp](void*, TfsMethodHelper& m) -> Variant {
                const std::string name = m.Param(0).toString();
                Variant v;
                if (rp->ResolveValue(name, v)) return v;
                const auto open = name.find('(');
                if (open != std::string::npos && isAggregateName(upperAscii(trimmed(name.substr(0, open)))))
                  return rp->Calc(name);
                rp->AddError(frxResources().Get("clUnknownVar") + " " + name);
                return Variant::Null();
              }));
  s.AddMethod("procedure Set(Name: String; Value: Variant)", hostCall([rp](void*, TfsMethodHelper& m) {
                rp->Variables.Set(m.Param(0).toString(), m.Param(1));
                return Variant::Null();
              }));
  s.AddMethod("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant",
              hostCall([rp](void*, TfsMethodHelper& m) -> Variant {
                // Only the chosen branch is evaluated.
                const bool cond = rp->CalcInScript(m.Param(0).toString()).toBool();
                return rp->CalcInScript(m.Param(cond ? 1 : 2).toString());
              }));
  auto aggregate = [rp](const std::string& name, bool hasExpr) {
    return hostCall([rp, name, hasExpr](void*, TfsMethodHelper& m) -> Variant {
      const int first = hasExpr ? 1 : 0;
      const std::string expr = hasExpr ? trimmed(m.Param(0).toString()) : std::string();
      TfrxBand* band = nullptr;
      const Variant& b = m.Param(first);
      if (b.isString()) {
        const std::string bandName = trimmed(b.toString());
        if (!bandName.empty() && bandName != "0") {
          band = dynamic_cast<TfrxBand*>(rp->FindObject(bandName));
          if (!band) throw EfsScriptError("Band " + bandName + " not found");
        }
      }
      int flags = 0;
      const Variant& f = m.Param(first + 1);
      if (f.isString()) {
        const std::string t = trimmed(f.toString());
        if (!t.empty()) flags = rp->CalcInScript(t).toInt();
      } else if (!f.isNullOrEmpty()) {
        flags = f.toInt();
      }
      return rp->Engine().GetAggregateValue(name, expr, band, flags);
    });
  };
  for (const char* n : {"SUM", "AVG", "MIN", "MAX"})
    s.AddMethod(std::string("macrofunction ") + n + "(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
                aggregate(n, true), "ctAggregate");
  s.AddMethod("macrofunction COUNT(Band: Variant = 0; Flags: Integer = 0): Variant", aggregate("COUNT", false),
              "ctAggregate");

  for (const TfrxReport::UserFunctionInfo& f : functions)
    s.AddMethod(f.Syntax,
                [rp](void*, TfsClassVariable*, const std::string& methodName, TfsMethodHelper& m) -> Variant {
                  const std::string name = upperAscii(methodName);
                  if (!rp->OnUserFunction) throw EfsScriptError("The function " + name + " has no handler in this program");
                  std::vector<Variant> params;
                  for (int i = 0; i < m.ParamCount(); ++i) params.push_back(m.Param(i));
                  Variant result;
                  try {
                    result = rp->OnUserFunction(name, params);
                  } catch (const EfsScriptError&) {
                    throw;
                  } catch (const std::exception& e) {
                    throw EfsScriptError(name + ": " + e.what());
                  }
                  for (int i = 0; i < m.ParamCount() && i < static_cast<int>(params.size()); ++i) m.Param(i) = params[static_cast<std::size_t>(i)];
                  return result;
                },
                f.Category, f.Description);
}

// Outside preparing (or after it) expressions still see the report's objects.
void ensureScriptItems(TfrxReport& r, TfrxReport::RunState& st) {
  if (!r.Script().FindLocal("Get")) registerReportItems(r, st, r.UserFunctions());
}

// Builds the report's programs for one preparing; false (with an error line)
// when one does not compile.
bool prepareScript(TfrxReport& r, TfrxReport::RunState& st) {
  for (TfrxComponent* c : r.AllObjects()) c->BeforeStartReport();
  registerReportItems(r, st, r.UserFunctions());
  installUnitReader(r, st);
  auto compile = [&r](TfsScript& program, const TStrings& text, const std::string& language) {
    program.Lines = text.Joined();
    program.SyntaxType = language;
    if (program.Compile()) return true;
    r.AddError(formatText(frxResources().Get("clScrError"), {fsPosText(program.ErrorPos), program.ErrorMsg}));
    return false;
  };
  TfsScript& s = r.Script();
  const auto& ancestors = r.AncestorScripts();
  if (ancestors.empty()) return compile(s, r.ScriptText, r.ScriptLanguage);
  if (!compile(s, ancestors.front().Text, ancestors.front().Language)) return false;
  auto scope = [&]() -> TfsScript& {
    TfsScript* parent = &st.Main(r);
    st.Chain.push_back(std::make_unique<TfsScript>(parent));
    TfsScript& c = *st.Chain.back();
    c.Extended = true;
    c.AddedBy = &r;
    return c;
  };
  for (std::size_t i = 1; i < ancestors.size(); ++i)
    if (!compile(scope(), ancestors[i].Text, ancestors[i].Language)) return false;
  if (!compile(scope(), r.ScriptText, r.ScriptLanguage)) return false;
  st.ClearCache(st.Main(r), r.ScriptLanguage);
  return true;
}

// The template as it stands, with full class names: the copy Prepare puts
// back must not depend on finding the parent report again.
std::string saveForRestore(TfrxReport& r) {
  TfrxXMLDocument doc;
  TfrxXMLSerializer s(&r);
  s.SerializeFullClassNames = true;
  s.SaveTree(r, true, doc);
  return doc.SaveToString();
}

}  // namespace

void TfrxReport::AddFunction(const std::string& syntax, const std::string& category, const std::string& description) {
  // Checked now, so a bad declaration fails where it is made.
  TfsScript probe;
  fsParseMethodSyntax(syntax, probe);
  FUserFunctions.push_back({syntax, category, description});
}

void TfrxReport::RestoreTemplate(const std::string& saved) {
  std::vector<std::string> ancestors;
  for (TfrxComponent* c : AllObjects())
    if (c->IsAncestor) ancestors.push_back(c->Name());
  TfrxXMLDocument doc;
  doc.LoadFromString(saved);
  IsLoading = true;
  try {
    LoadDocument(doc, false);
  } catch (...) {
    IsLoading = false;
    throw;
  }
  IsLoading = false;
  for (const std::string& name : ancestors)
    if (TfrxComponent* c = FindObject(name)) c->IsAncestor = true;
}

// ---------------------------------------------------------------- Prepare

bool TfrxReport::Prepare(bool clearLastReport) {
  TfrxReportBusy busy(*this);
  bool result = false;
  ClearErrors();
  FWarnings.Clear();
  Terminated = false;
  for (TfrxComponent* c : Objects())
    if (auto* dialog = dynamic_cast<TfrxDialogPage*>(c))
      AddWarning(formatText(frxResources().Get("dsDialogSkipped"), {dialog->Name()}));
  for (int i = 0; i < DataSets.Count(); ++i) {
    TfrxDataSetItem* item = DataSets.At(i);
    if (!item->DataSet()) AddError(formatText(frxResources().Get("clDSNotExist"), {item->DataSetName()}));
  }
  if (FErrors.Empty()) {
    const bool destroyForms = EngineOptions.DestroyForms;
    std::string saved;
    const std::string password = ReportOptions.Password;
    bool savedOk = false;
    if (destroyForms) {
      try {
        ReportOptions.Password.clear();
        saved = saveForRestore(*this);
        savedOk = true;
      } catch (const std::exception& e) {
        AddError(e.what());
      }
      ReportOptions.Password = password;
    }
    if (!destroyForms || savedOk) {
      RunState& st = runState(FRun);
      try {
        if (clearLastReport) PreviewPages().Clear();
        if (OnBeginDoc) OnBeginDoc(*this);
        if (prepareScript(*this, st)) {
          if (OnAfterScriptCompile) OnAfterScriptCompile(*this);
          // The ancestors' main blocks first, the report's own last.
          std::vector<TfsScript*> programs{&Script()};
          for (const auto& p : st.Chain) programs.push_back(p.get());
          for (TfsScript* p : programs)
            if (!Terminated && p->Statement && !p->Statement->Items.empty()) p->Execute();
          if (Terminated) {
            AddError(frxResources().Get("clScriptStopped"));
          } else if (Engine().Run()) {
            if (OnEndDoc) OnEndDoc(*this);
            result = true;
          }
        }
      } catch (const std::exception& e) {
        AddError(e.what());
      }
      if (destroyForms) {
        // The template goes back to what it was; the errors of this run stay.
        std::vector<std::string> errors = Errors();
        // The programs refer to the objects about to be replaced.
        st.DropPrograms(*this);
        try {
          RestoreTemplate(saved);
        } catch (const std::exception& e) {
          errors.push_back(e.what());
        }
        ReportOptions.Password = password;
        ClearErrors();
        for (const std::string& e : errors) AddError(e);
      }
    }
  }
  if (FErrors.Empty()) return result;
  std::string text = frxResources().Get("clErrors");
  for (const std::string& e : Errors()) text += "\n" + e;
  switch (EngineOptions.NewSilentMode) {
    case simSilent: break;
    case simReThrow: throw EReportError(text);
    default:
      if (OnShowMessage) OnShowMessage(text, frxResources().Get("mbError"));
      else std::fprintf(stderr, "%s\n", text.c_str());
      break;
  }
  return false;
}

bool TfrxReport::RunExport(TfrxCustomExportFilter& filter) {
  // A stop request ended the preparing that made these pages; it is no
  // request to stop their export.
  Terminated = false;
  return PreviewPages().ExportPages(filter);
}

bool TfrxReport::LoadDetailTemplate(TfrxReport& detail, const TfrxHyperlink& link) {
  detail.ScriptFileAccess = ScriptFileAccess;
  try {
    if (link.DetailReport.empty()) throw EReportError("The hyperlink names no detail report");
    if (OnLoadDetailTemplate) {
      OnLoadDetailTemplate(detail, link.DetailReport, link);
    } else {
      if (ScriptFileAccess != sfaFull) CheckScriptFileAccess(this, link.DetailReport, false);
      if (!detail.LoadFromFile(ResolveTemplatePath(*this, link.DetailReport))) return false;
    }
  } catch (const std::exception& e) {
    detail.AddError(e.what());
    return false;
  }
  if (!link.ReportVariable.empty()) {
    // A text in quotes: variables hold expressions.
    std::string quoted = "'";
    for (char c : link.Value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    detail.Variables.Set(link.ReportVariable, Variant(quoted + "'"));
  }
  return true;
}

// ---------------------------------------------------------------- expressions

Variant TfrxReport::Evaluate(const std::string& expression, std::string& error) {
  error.clear();
  RunState& st = runState(FRun);
  ensureScriptItems(*this, st);
  TfsScript& main = st.Main(*this);
  if (!st.Expr || st.Expr->Parent != &main) st.ClearCache(main, ScriptLanguage);
  TfsScript& e = *st.Expr;
  TfsProcVariable* fn = nullptr;
  auto it = st.Cache.find(expression);
  if (it != st.Cache.end()) {
    fn = it->second;
  } else {
    const std::string name = "fr3f" + std::to_string(st.Cache.size());
    e.Lines = expressionProgram(st.Language, name, expression);
    e.SyntaxType = st.Language;
    const bool ok = e.Compile();
    TfsCustomVariable* item = e.FindLocal(name);
    if (!ok || !item || item->Kind != TfsItemKind::Proc) {
      if (item) e.Remove(item);
      error = frxResources().Get("clExprError") + " '" + expression + "': " +
              (e.ErrorMsg.empty() ? std::string("Syntax error") : e.ErrorMsg);
      return Variant::Null();
    }
    fn = static_cast<TfsProcVariable*>(item);
    st.Cache.emplace(expression, fn);
  }
  TfrxReportBusy busy(*this);
  const bool mainProg = main.MainProg;
  main.MainProg = false;
  Variant result = Variant::Null();
  try {
    result = fn->Call(nullptr, 0);
  } catch (const std::exception& ex) {
    error = ex.what();
    result = Variant::Null();
  }
  main.MainProg = mainProg;
  return result;
}

namespace {

struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

bool isDivisionByZero(const std::string& message) { return message.find("Division by zero") != std::string::npos; }

// `Source."Field"` with a source the report does not list: the expression
// parser would only say it expected an identifier.
bool unknownSourceField(TfrxReport& r, const std::string& expression, std::string& error) {
  const std::string x = trimmed(expression);
  const auto pair = x.find(".\"");
  if (pair == std::string::npos || pair == 0 || x.size() < pair + 3 || x.back() != '"') return false;
  const std::string source = x.substr(0, pair);
  const std::string field = x.substr(pair + 2, x.size() - pair - 3);
  if (source.find_first_of("\"'()[]<>+-*/=,; ") != std::string::npos || field.find('"') != std::string::npos)
    return false;
  if (r.DataSets.Find(source)) return false;
  error = frxResources().Get("clUnknownDataSet") + " \"" + source + "\" (" + x + ")";
  return true;
}

// The value of an expression text, or the error text (empty when none or
// when it is an ignored division by zero).
Variant calcExpression(TfrxReport& r, TfrxReport::RunState& st, const std::string& expression, std::string& error) {
  DepthGuard guard(st.CalcDepth);
  error.clear();
  if (st.CalcDepth > kMaxCalcDepth) {
    error = frxResources().Get("clExprError") + " '" + expression + "': circular reference";
    return Variant::Null();
  }
  Variant v;
  try {
    // A variable's own expression may fail; its error is this one's.
    if (r.ResolveValue(expression, v)) return v;
  } catch (const std::exception& e) {
    error = e.what();
    return Variant::Null();
  }
  if (unknownSourceField(r, expression, error)) return Variant::Null();
  v = r.Evaluate(expression, error);
  if (isDivisionByZero(error) && r.EngineOptions.IgnoreDevByZero) error.clear();
  return v;
}

}  // namespace

Variant TfrxReport::Calc(const std::string& expression) {
  RunState& st = runState(FRun);
  std::string error;
  Variant v = calcExpression(*this, st, expression, error);
  if (error.empty()) return v;
  // Inside another evaluation (a variable naming a variable) the outermost
  // one reports it, once.
  if (st.CalcDepth > 0) throw EReportError(error);
  const std::string message = CurObject.empty() ? error : CurObject + ": " + error;
  AddError(message);
  throw EReportError(message);
}

Variant TfrxReport::CalcInScript(const std::string& expression) {
  std::string error;
  Variant v = calcExpression(*this, runState(FRun), expression, error);
  if (error.empty()) return v;
  // An error from a nested Calc already says what it is; saying it again at
  // every level only buries it.
  const std::string prefix = frxResources().Get("clErrorInExp");
  if (error.find(prefix) != std::string::npos) throw EfsScriptError(error.substr(error.find(prefix)));
  throw EfsScriptError(prefix + " " + error);
}

// ---------------------------------------------------------------- value requests

bool TfrxReport::ResolveValue(const std::string& name, Variant& value) {
  value = Variant::Null();
  // A data source field: DataSet."Field".
  const auto pair = name.find(".\"");
  if (pair != std::string::npos) {
    const std::string dsName = name.substr(0, pair);
    std::string field = name.substr(pair + 2);
    if (!field.empty()) field.pop_back();
    TfrxDataSet* ds = DataSets.Find(dsName);
    if (ds && !field.empty()) {
      value = ds->Value(field);
      if (EngineOptions.ConvertNulls && value.isNull()) {
        switch (ds->FieldType(field)) {
          case fftString: value = Variant(std::string()); break;
          case fftBoolean: value = Variant(false); break;
          default: value = Variant(0); break;
        }
      }
      return true;
    }
  }

  const int sys = SysVariables.IndexOf(name);
  if (sys >= 0) {
    const std::string key = upperAscii(SysVariables.Lines[static_cast<std::size_t>(sys)]);
    TfrxCustomEngine* e = engineIfAny(*this);
    if (key == "DATE") value = e ? Variant::Date(e->StartDate) : Variant::Null();
    else if (key == "TIME") value = e ? Variant::Date(e->StartTime) : Variant::Null();
    else if (key == "PAGE" || key == "TOTALPAGES") {
      TfrxCustomPreviewPages* p = nullptr;
      try {
        p = &PreviewPages();
      } catch (const EReportError&) {
      }
      if (p) value = Variant(key == "PAGE" ? p->LogicalPageNumber() : p->LogicalPageTotal());
    } else if (key == "PAGE#") {
      if (TfrxCustomPreviewPages* p = storeIfAny(*this)) value = Variant(p->CurrentPage() + 1);
    } else if (key == "TOTALPAGES#") value = e ? Variant(e->TotalPages) : Variant::Null();
    else if (key == "LINE") value = e ? Variant(e->CurLine) : Variant::Null();
    else if (key == "LINE#") value = e ? Variant(e->CurLineThrough) : Variant::Null();
    else if (key == "COPYNAME#") value = frxGlobalVariables().Get("CopyName0");
    return true;
  }

  if (OnGetValue || OnNewGetValue) {
    Variant v;
    if (OnGetValue) OnGetValue(name, v);
    if (OnNewGetValue) OnNewGetValue(*this, name, v);
    if (!v.isEmpty()) {
      value = v;
      return true;
    }
  }

  if (TfrxVariable* var = Variables.Find(name)) {
    const Variant& v = var->Value;
    if (v.isString()) {
      const std::string text = v.toString();
      // A text with a line break is a text, not an expression; an empty one
      // (a field the application left blank) is no expression either.
      if (text.find("\r\n") != std::string::npos || trimmed(text).empty()) value = v;
      else value = Calc(text);
    } else {
      value = v;
    }
    return true;
  }

  if (TfrxVariable* var = frxGlobalVariables().Find(name)) {
    value = var->Value;
    return true;
  }

  if (TfsCustomVariable* item = runState(FRun).Main(*this).Find(name))
    if (item->Kind == TfsItemKind::Variable) {
      value = item->GetValue();
      return true;
    }
  return false;
}

void TfrxReport::SetScriptSelf(TfrxComponent* c) {
  ensureScriptItems(*this, runState(FRun));
  if (TfsCustomVariable* self = Script().FindLocal("Self"))
    if (self->Kind == TfsItemKind::Variable) self->Value = FRun->Classes->ObjectValue(c);
}

void TfrxReport::SetScriptValue(const Variant& v) {
  ensureScriptItems(*this, runState(FRun));
  if (TfsCustomVariable* item = Script().FindLocal("Value"))
    if (item->Kind == TfsItemKind::Variable) item->Value = v;
}

// ---------------------------------------------------------------- events

void TfrxReport::DoNotifyEvent(TfrxComponent* obj, const std::string& eventName, bool runAlways) {
  if (eventName.empty() || !FScript) return;
  if (!runAlways && !(FEngine && FEngine->Running)) return;
  TfsScript& main = runState(FRun).Main(*this);
  TfsCustomVariable* proc = main.Find(eventName);
  if (!proc || proc->Kind != TfsItemKind::Proc) return;
  Variant sender = FRun && FRun->Classes ? FRun->Classes->ObjectValue(obj) : Variant::Object(obj);
  TfrxReportBusy busy(*this);
  main.CallFunction(eventName, Variant::ArrayOf({sender}), true);
}

void TfrxReport::DoParamEvent(const std::string& eventName, std::vector<Variant>& params, bool runAlways) {
  if (eventName.empty() || !FScript) return;
  if (!runAlways && !(FEngine && FEngine->Running)) return;
  TfsScript& main = runState(FRun).Main(*this);
  TfsCustomVariable* proc = main.Find(eventName);
  if (!proc || proc->Kind != TfsItemKind::Proc) return;
  Variant args = Variant::ArrayOf(params);
  TfrxReportBusy busy(*this);
  main.CallFunction1(eventName, args, true);
  for (std::size_t i = 0; i < params.size(); ++i)
    params[i] = args.element({args.lowBound(1) + static_cast<int>(i)});
}

void TfrxReport::DoBeforePrint(TfrxReportComponent* c) {
  if (OnBeforePrint) OnBeforePrint(*c);
  DoNotifyEvent(c, c->OnBeforePrint);
}

void TfrxReport::DoAfterPrint(TfrxReportComponent* c) {
  if (OnAfterPrint) OnAfterPrint(*c);
  DoNotifyEvent(c, c->OnAfterPrint);
}

}  // namespace fr
