// Preparing a report: the script, value requests, expressions and events.
#include <cstdio>
#include <type_traits>
#include <unordered_map>

#include "report/export_filter.h"
#include "report/prepared_pages.h"
#include "report/engine.h"
#include "report/report.h"
#include "report/resources.h"
#include "report/script_classes.h"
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

struct TfrxReport::RunState {
  std::unique_ptr<TfrxScriptClasses> OwnClasses;
  TfrxScriptClasses* Classes = nullptr;
  // The expression cache: a second script whose parent is the main one, and
  // the compiled function of each expression text.
  std::unique_ptr<TfsScript> Expr;
  std::unordered_map<std::string, TfsProcVariable*> Cache;
  std::string Language;
  int CalcDepth = 0;
  // What scripts hold as "Outline": a handle of its own, so the report's
  // object value keeps its class.
  struct OutlineHandle {
    TfrxReport* Report = nullptr;
  } Outline;

  void ClearCache(TfsScript& main, const std::string& language) {
    Cache.clear();
    Expr = std::make_unique<TfsScript>(&main);
    Expr->Extended = true;
    Language = language;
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

// The engine and the outline as scripts see them; neither lives in the
// property registry, so their members are written out here.
void registerRuntimeClasses(TfsScript& s) {
  if (!s.FindClass("TfrxCustomEngine")) {
    if (TfsClassVariable* c = s.AddClass("TfrxCustomEngine", "TPersistent")) {
      auto eng = [](void* i) -> TfrxCustomEngine& {
        if (!i) throw EfsScriptError("Engine is not available");
        return *static_cast<TfrxCustomEngine*>(i);
      };
      // A published field of the engine, read and written in place.
      auto field = [c, eng](const char* name, const char* type, auto TfrxCustomEngine::*m) {
        using T = std::remove_reference_t<decltype(std::declval<TfrxCustomEngine&>().*m)>;
        c->AddProperty(
            name, type, [eng, m](void* i, TfsClassVariable*, const std::string&) { return Variant(eng(i).*m); },
            [eng, m](void* i, TfsClassVariable*, const std::string&, const Variant& v) {
              if constexpr (std::is_same_v<T, bool>) eng(i).*m = v.toBool();
              else if constexpr (std::is_same_v<T, int>) eng(i).*m = v.toInt();
              else eng(i).*m = v.toDouble();
            });
      };
      for (auto [name, m] : {std::pair{"CurColumn", &TfrxCustomEngine::CurColumn},
                             std::pair{"CurVColumn", &TfrxCustomEngine::CurVColumn},
                             std::pair{"TotalPages", &TfrxCustomEngine::TotalPages},
                             std::pair{"CurLine", &TfrxCustomEngine::CurLine},
                             std::pair{"CurLineThrough", &TfrxCustomEngine::CurLineThrough}})
        field(name, "Integer", m);
      for (auto [name, m] : {std::pair{"CurX", &TfrxCustomEngine::CurX}, std::pair{"CurY", &TfrxCustomEngine::CurY},
                             std::pair{"PageHeight", &TfrxCustomEngine::PageHeight},
                             std::pair{"PageWidth", &TfrxCustomEngine::PageWidth},
                             std::pair{"StartDate", &TfrxCustomEngine::StartDate},
                             std::pair{"StartTime", &TfrxCustomEngine::StartTime}})
        field(name, "Extended", m);
      for (auto [name, m] : {std::pair{"FinalPass", &TfrxCustomEngine::FinalPass},
                             std::pair{"SecondScriptCall", &TfrxCustomEngine::SecondScriptCall}})
        field(name, "Boolean", m);
      c->AddProperty("DoublePass", "Boolean", [eng](void* i, TfsClassVariable*, const std::string&) {
        return Variant(eng(i).DoublePass());
      });
      c->AddMethod("procedure AddAnchor(const Text: String)", hostCall([eng](void* i, TfsMethodHelper& m) {
                     eng(i).AddAnchor(m.Param(0).toString());
                     return Variant::Null();
                   }));
      c->AddMethod("procedure NewPage", hostCall([eng](void* i, TfsMethodHelper&) {
                     eng(i).NewPage();
                     return Variant::Null();
                   }));
      c->AddMethod("procedure NewColumn", hostCall([eng](void* i, TfsMethodHelper&) {
                     eng(i).NewColumn();
                     return Variant::Null();
                   }));
      c->AddMethod("procedure ShowBand(Band: TfrxBand)", hostCall([eng](void* i, TfsMethodHelper& m) {
                     const Variant& v = m.Param(0);
                     auto* p = v.isNullOrEmpty() ? nullptr : static_cast<TfrxPersistent*>(const_cast<void*>(v.toObject()));
                     auto* band = dynamic_cast<TfrxBand*>(p);
                     if (!band) throw EfsScriptError("ShowBand needs a band");
                     eng(i).ShowBand(band);
                     return Variant::Null();
                   }));
      c->AddMethod("procedure StopReport", hostCall([eng](void* i, TfsMethodHelper&) {
                     eng(i).StopReport();
                     return Variant::Null();
                   }));
      c->AddMethod("function FreeSpace: Extended",
                   hostCall([eng](void* i, TfsMethodHelper&) { return Variant(eng(i).FreeSpace()); }));
      c->AddMethod("function GetAnchorPage(const Text: String): Integer", hostCall([eng](void* i, TfsMethodHelper& m) {
                     return Variant(eng(i).GetAnchorPage(m.Param(0).toString()));
                   }));
    }
    s.AddClass("TfrxEngine", "TfrxCustomEngine");
  }
  if (!s.FindClass("TfrxCustomOutline")) {
    if (TfsClassVariable* c = s.AddClass("TfrxCustomOutline", "TPersistent")) {
      // The outline object is the report: items go to its prepared pages at
      // the engine's current position.
      auto report = [](void* i) -> TfrxReport* {
        return i ? static_cast<TfrxReport::RunState::OutlineHandle*>(i)->Report : nullptr;
      };
      auto store = [report](void* i) -> TfrxCustomPreviewPages& {
        TfrxReport* r = report(i);
        TfrxCustomPreviewPages* p = r ? storeIfAny(*r) : nullptr;
        if (!p) throw EfsScriptError("Outline is not available");
        return *p;
      };
      c->AddMethod("procedure AddItem(const Text: String)", hostCall([store, report](void* i, TfsMethodHelper& m) {
                     TfrxCustomPreviewPages& p = store(i);
                     TfrxCustomEngine* e = engineIfAny(*report(i));
                     p.Outline().AddItem(m.Param(0).toString(), std::max(p.CurrentPage(), 0),
                                         e ? static_cast<int>(e->CurY) : 0);
                     return Variant::Null();
                   }));
      c->AddMethod("procedure LevelRoot", hostCall([store](void* i, TfsMethodHelper&) {
                     store(i).Outline().LevelRoot();
                     return Variant::Null();
                   }));
      c->AddMethod("procedure LevelUp", hostCall([store](void* i, TfsMethodHelper&) {
                     store(i).Outline().LevelUp();
                     return Variant::Null();
                   }));
    }
    s.AddClass("TfrxOutline", "TfrxCustomOutline");
  }
}

}  // namespace

// ---------------------------------------------------------------- script preparation

namespace {

TfrxReport::RunState& runState(std::shared_ptr<TfrxReport::RunState>& slot) {
  if (!slot) slot = std::make_shared<TfrxReport::RunState>();
  return *slot;
}

}  // namespace

// The script's one-time registrations: built-in functions, report classes,
// engine and outline classes. Preparing never removes them.
static TfrxScriptClasses& scriptClasses(TfrxReport& r, TfrxReport::RunState& st) {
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
    registerRuntimeClasses(s);
  } catch (...) {
    s.AddedBy = saved;
    throw;
  }
  s.AddedBy = saved;
  return *st.Classes;
}

namespace {

// What the report adds to its script for one preparing (replacing what the
// previous one added): its objects, Report, Engine, Outline, Value, Self and
// the report functions.
void registerReportItems(TfrxReport& r, TfrxReport::RunState& st) {
  TfsScript& s = r.Script();
  TfrxScriptClasses& classes = scriptClasses(r, st);
  st.ClearCache(s, r.ScriptLanguage);
  const std::vector<TfrxComponent*> all = r.AllObjects();
  s.ClearItems(&r);
  s.AddedBy = &r;
  for (TfrxComponent* c : all)
    if (!c->IsAncestor && !c->Name().empty()) classes.AddObject(c->Name(), c);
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
}

// Outside preparing (or after it) expressions still see the report's objects.
void ensureScriptItems(TfrxReport& r, TfrxReport::RunState& st) {
  if (!r.Script().FindLocal("Get")) registerReportItems(r, st);
}

// Builds the report's script for one preparing; false (with an error line)
// when it does not compile.
bool prepareScript(TfrxReport& r, TfrxReport::RunState& st) {
  for (TfrxComponent* c : r.AllObjects()) c->BeforeStartReport();
  registerReportItems(r, st);
  TfsScript& s = r.Script();
  s.Lines = r.ScriptText.Joined();
  s.SyntaxType = r.ScriptLanguage;
  if (!s.Compile()) {
    r.AddError(formatText(frxResources().Get("clScrError"), {fsPosText(s.ErrorPos), s.ErrorMsg}));
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- Prepare

bool TfrxReport::Prepare(bool clearLastReport) {
  bool result = false;
  ClearErrors();
  Terminated = false;
  for (int i = 0; i < DataSets.Count(); ++i) {
    TfrxDataSetItem* item = DataSets.At(i);
    if (!item->DataSet()) AddError(formatText(frxResources().Get("clDSNotExist"), {item->DataSetName()}));
  }
  if (FErrors.empty()) {
    const bool destroyForms = EngineOptions.DestroyForms;
    std::string saved;
    const std::string password = ReportOptions.Password;
    bool savedOk = false;
    if (destroyForms) {
      try {
        ReportOptions.Password.clear();
        SaveToString(saved);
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
          TfsScript& s = Script();
          if (s.Statement && !s.Statement->Items.empty()) s.Execute();
          if (!Terminated && Engine().Run()) {
            if (OnEndDoc) OnEndDoc(*this);
            result = true;
          }
        }
      } catch (const std::exception& e) {
        AddError(e.what());
      }
      if (destroyForms) {
        // The template goes back to what it was; the errors of this run stay.
        std::vector<std::string> errors = FErrors;
        // The script refers to the objects about to be replaced.
        Script().ClearItems(this);
        st.ClearCache(Script(), ScriptLanguage);
        try {
          IsLoading = true;
          LoadFromString(saved);
          IsLoading = false;
        } catch (const std::exception& e) {
          IsLoading = false;
          errors.push_back(e.what());
        }
        ReportOptions.Password = password;
        FErrors.clear();
        for (const std::string& e : errors) AddError(e);
      }
    }
  }
  if (FErrors.empty()) return result;
  std::string text = frxResources().Get("clErrors");
  for (const std::string& e : FErrors) text += "\n" + e;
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

bool TfrxReport::RunExport(TfrxCustomExportFilter& filter) { return PreviewPages().ExportPages(filter); }

// ---------------------------------------------------------------- expressions

Variant TfrxReport::Evaluate(const std::string& expression, std::string& error) {
  error.clear();
  RunState& st = runState(FRun);
  TfsScript& s = Script();
  ensureScriptItems(*this, st);
  if (!st.Expr || st.Expr->Parent != &s) st.ClearCache(s, ScriptLanguage);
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
  const bool mainProg = s.MainProg;
  s.MainProg = false;
  Variant result = Variant::Null();
  try {
    result = fn->Call(nullptr, 0);
  } catch (const std::exception& ex) {
    error = ex.what();
    result = Variant::Null();
  }
  s.MainProg = mainProg;
  return result;
}

namespace {

struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

bool isDivisionByZero(const std::string& message) { return message.find("Division by zero") != std::string::npos; }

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
  if (r.ResolveValue(expression, v)) return v;
  v = r.Evaluate(expression, error);
  if (isDivisionByZero(error) && r.EngineOptions.IgnoreDevByZero) error.clear();
  return v;
}

}  // namespace

Variant TfrxReport::Calc(const std::string& expression) {
  std::string error;
  Variant v = calcExpression(*this, runState(FRun), expression, error);
  if (error.empty()) return v;
  const std::string message = CurObject.empty() ? error : CurObject + ": " + error;
  AddError(message);
  throw EReportError(message);
}

Variant TfrxReport::CalcInScript(const std::string& expression) {
  std::string error;
  Variant v = calcExpression(*this, runState(FRun), expression, error);
  if (error.empty()) return v;
  throw EfsScriptError(frxResources().Get("clErrorInExp") + " " + error);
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

  if (TfsCustomVariable* item = Script().Find(name))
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
  TfsCustomVariable* proc = Script().Find(eventName);
  if (!proc || proc->Kind != TfsItemKind::Proc) return;
  Variant sender = FRun && FRun->Classes ? FRun->Classes->ObjectValue(obj) : Variant::Object(obj);
  Script().CallFunction(eventName, Variant::ArrayOf({sender}), true);
}

void TfrxReport::DoParamEvent(const std::string& eventName, std::vector<Variant>& params, bool runAlways) {
  if (eventName.empty() || !FScript) return;
  if (!runAlways && !(FEngine && FEngine->Running)) return;
  TfsCustomVariable* proc = Script().Find(eventName);
  if (!proc || proc->Kind != TfsItemKind::Proc) return;
  Variant args = Variant::ArrayOf(params);
  Script().CallFunction1(eventName, args, true);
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
