#include "report/script_classes.h"

#include <unordered_map>

#include "report/bands.h"
#include "report/component.h"
#include "report/datasets.h"
#include "report/page.h"
#include "report/report.h"
#include "report/views.h"
#include "base/datetime.h"

namespace fr {

// What the script knows about an object it was handed: its registry class
// and, for nested objects (Frame, Font, Fill), the owner to tell of changes.
struct TfrxScriptClasses::State {
  struct Known {
    const ClassInfo* Class = nullptr;
    void* Owner = nullptr;
    const PropInfo* Via = nullptr;
  };
  std::unordered_map<const void*, Known> Objects;
  std::unordered_map<const void*, std::string> Foreign;
  // Collections a script created with a constructor; they live as long as the script.
  std::vector<std::unique_ptr<TfrxVariables>> Created;
  std::vector<std::unique_ptr<TStrings>> CreatedLines;

  Variant ForeignValue(const void* obj, const std::string& className) {
    if (!obj) return Variant::Object(nullptr);
    Objects.erase(obj);
    Foreign[obj] = className;
    return Variant::Object(obj);
  }
  template <class T>
  T& ForeignAs(void* inst, const char* className) const {
    auto it = Foreign.find(inst);
    if (!inst || it == Foreign.end()) throw EfsScriptError(std::string("Not a ") + className);
    return *static_cast<T*>(inst);
  }

  Variant Remember(void* obj, const ClassInfo* cls, void* owner = nullptr, const PropInfo* via = nullptr) {
    if (!obj || !cls) return Variant::Object(nullptr);
    Objects[obj] = Known{cls, owner, via};
    return Variant::Object(obj);
  }
  Variant Value(TfrxPersistent* p) {
    if (!p) return Variant::Object(nullptr);
    return Remember(static_cast<void*>(p), &p->classInfo());
  }
  const Known& Resolve(const void* inst) const {
    auto it = Objects.find(inst);
    if (!inst || it == Objects.end()) throw EfsScriptError("Not a report object");
    return it->second;
  }
  template <class T>
  T& As(void* inst) const {
    const Known& k = Resolve(inst);
    if (!k.Class->InheritsFrom(T::StaticClass())) throw EfsScriptError("Object is not " + T::StaticClass().Name);
    return *static_cast<T*>(static_cast<TfrxPersistent*>(inst));
  }
};

TfsCallMethodEvent frxScriptMethod(std::function<Variant(void*, TfsMethodHelper&)> f) {
  return [f = std::move(f)](void* inst, TfsClassVariable*, const std::string&, TfsMethodHelper& c) -> Variant {
    try {
      return f(inst, c);
    } catch (const EfsScriptError&) {
      throw;
    } catch (const std::exception& e) {
      throw EfsScriptError(e.what());
    }
  };
}

namespace {

using State = TfrxScriptClasses::State;

struct ClassEntry {
  const char* Name;
  const char* Ancestor;
};

// Registration order matters: an ancestor comes before its descendants.
const ClassEntry kClasses[] = {
    // The general classes the report classes descend from.
    {"TObject", ""}, {"TPersistent", "TObject"}, {"TComponent", "TPersistent"},
    {"TCollectionItem", "TPersistent"}, {"TCollection", "TPersistent"}, {"TGraphic", "TPersistent"},
    {"TStrings", "TPersistent"}, {"TWideStrings", "TPersistent"},
    {"TJPEGImage", "TGraphic"}, {"TPNGObject", "TGraphic"},
    {"TfrxHyperlink", "TPersistent"}, {"TfrxCustomFill", "TPersistent"},
    {"TfrxBrushFill", "TfrxCustomFill"}, {"TfrxGradientFill", "TfrxCustomFill"}, {"TfrxGlassFill", "TfrxCustomFill"},
    {"TfrxDataSet", "TComponent"},
    {"TfrxUserDataSet", "TfrxDataSet"}, {"TfrxCustomDBDataSet", "TfrxDataSet"},
    {"TfrxComponent", "TComponent"},
    {"TfrxReportComponent", "TfrxComponent"},
    {"TfrxDialogComponent", "TfrxReportComponent"},
    {"TfrxDialogControl", "TfrxReportComponent"},
    {"TfrxFrameLine", "TPersistent"}, {"TfrxFrame", "TPersistent"}, {"TfrxHighlight", "TPersistent"},
    {"TfrxFormat", "TPersistent"},
    {"TfrxView", "TfrxReportComponent"},
    {"TfrxShapeView", "TfrxView"}, {"TfrxDMPCommand", "TfrxView"}, {"TfrxSubreport", "TfrxView"},
    {"TfrxStretcheable", "TfrxView"},
    {"TfrxCustomMemoView", "TfrxStretcheable"},
    {"TfrxMemoView", "TfrxCustomMemoView"}, {"TfrxSysMemoView", "TfrxCustomMemoView"},
    {"TfrxDMPMemoView", "TfrxCustomMemoView"},
    {"TfrxCustomLineView", "TfrxStretcheable"},
    {"TfrxLineView", "TfrxCustomLineView"}, {"TfrxDMPLineView", "TfrxCustomLineView"},
    {"TfrxPictureView", "TfrxView"},
    {"TfrxBand", "TfrxReportComponent"},
    {"TfrxDataBand", "TfrxBand"}, {"TfrxHeader", "TfrxBand"}, {"TfrxFooter", "TfrxBand"},
    {"TfrxPageHeader", "TfrxBand"}, {"TfrxPageFooter", "TfrxBand"}, {"TfrxColumnHeader", "TfrxBand"},
    {"TfrxColumnFooter", "TfrxBand"}, {"TfrxGroupHeader", "TfrxBand"}, {"TfrxGroupFooter", "TfrxBand"},
    {"TfrxReportTitle", "TfrxBand"}, {"TfrxReportSummary", "TfrxBand"}, {"TfrxChild", "TfrxBand"},
    {"TfrxOverlay", "TfrxBand"},
    {"TfrxMasterData", "TfrxDataBand"}, {"TfrxDetailData", "TfrxDataBand"}, {"TfrxSubdetailData", "TfrxDataBand"},
    {"TfrxDataBand4", "TfrxDataBand"}, {"TfrxDataBand5", "TfrxDataBand"}, {"TfrxDataBand6", "TfrxDataBand"},
    {"TfrxPage", "TfrxComponent"},
    {"TfrxReportPage", "TfrxPage"}, {"TfrxDataPage", "TfrxPage"},
    {"TfrxDialogPage", "TfrxPage"},
    {"TfrxDMPPage", "TfrxReportPage"},
    {"TfrxEngineOptions", "TPersistent"},
    {"TfrxPrintOptions", "TPersistent"}, {"TfrxPreviewOptions", "TPersistent"}, {"TfrxReportOptions", "TPersistent"},
    {"TfrxVariable", "TCollectionItem"}, {"TfrxStyleItem", "TCollectionItem"},
    {"TfrxVariables", "TCollection"}, {"TfrxArray", "TCollection"},
    {"TfrxReport", "TfrxComponent"},
    {"TfrxCheckBoxView", "TfrxView"},
};

struct EnumEntry {
  const char* Type;
  const char* Names;
  bool IsSet;
};

const EnumEntry kEnums[] = {
    {"TfrxStretchMode", "smDontStretch, smActualHeight, smMaxHeight", false},
    {"TfrxShiftMode", "smDontShift, smAlways, smWhenOverlapped", false},
    {"TfrxDuplexMode", "dmNone, dmVertical, dmHorizontal, dmSimplex", false},
    {"TfrxAlign", "baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient", false},
    {"TfrxFrameStyle", "fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble", false},
    {"TfrxHAlign", "haLeft, haRight, haCenter, haBlock", false},
    {"TfrxVAlign", "vaTop, vaBottom, vaCenter", false},
    {"TfrxShapeKind", "skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2", false},
    {"TfrxZoomMode", "zmDefault, zmWholePage, zmPageWidth, zmManyPages", false},
    {"TfrxPrintPages", "ppAll, ppOdd, ppEven", false},
    {"TfrxRangeBegin", "rbFirst, rbCurrent", false},
    {"TfrxRangeEnd", "reLast, reCurrent, reCount", false},
    {"TfrxFieldType", "fftNumeric, fftString, fftBoolean", false},
    {"TfrxFormatKind", "fkText, fkNumeric, fkDateTime, fkBoolean", false},
    {"TfrxFillType", "ftBrush, ftGradient, ftGlass", false},
    {"TfrxFrameTypes", "ftLeft, ftRight, ftTop, ftBottom", true},
    {"TfrxRestrictions", "rfDontModify, rfDontSize, rfDontMove, rfDontDelete", true},
    {"TfrxPreviewButtons",
     "pbPrint, pbLoad, pbSave, pbExport, pbZoom, pbFind, pbTree, pbPageSetup, pbRefresh, pbTools, pbEdit, "
     "pbNavigator, pbExportQuick",
     true},
    {"TfrxDMPFontStyles", "fsxBold, fsxItalic, fsxUnderline, fsxSuperScript, fsxSubScript, fsxCondensed, fsxWide, "
                          "fsx12cpi, fsx15cpi",
     true},
    {"TfrxCheckStyle", "csCross, csCheck, csLineCross, csPlus", false},
    {"TfrxUncheckStyle", "usEmpty, usCross, usLineCross, usMinus", false},
};

bool isEnumType(const TfsScript& s, const std::string& name) {
  TfsCustomVariable* v = s.Find(name);
  return v && (v->Kind == TfsItemKind::Type || v->Kind == TfsItemKind::Set);
}

// The registry knows a nested object's class only per object, so sample
// objects tell it once: "TfrxMemoView.Frame" and, for classes that cannot be
// created, ".Frame" -> "TfrxFrame".
const std::unordered_map<std::string, std::string>& nestedTypes() {
  static const std::unordered_map<std::string, std::string> types = [] {
    std::unordered_map<std::string, std::string> m;
    auto scan = [&m](ObjRef r, int depth, auto& self) -> void {
      for (const PropInfo& p : r.Class->Props) {
        if (p.Kind != PropKind::Object) continue;
        ObjRef n = p.Object(r.Obj);
        if (!n) continue;
        m.emplace(r.Class->Name + "." + p.Name, n.Class->Name);
        m.emplace("." + p.Name, n.Class->Name);
        if (depth < 4) self(n, depth + 1, self);
      }
    };
    for (const ClassInfo* ci : AllClasses()) {
      if (!ci->Create) continue;
      std::unique_ptr<TfrxComponent> sample(ci->Create());
      if (sample) scan(objRef(sample.get()), 0, scan);
    }
    TfrxReport report;
    scan(objRef(&report), 0, scan);
    return m;
  }();
  return types;
}

std::string nestedTypeOf(const ClassInfo& owner, const PropInfo& p) {
  const auto& m = nestedTypes();
  auto it = m.find(owner.Name + "." + p.Name);
  if (it == m.end()) it = m.find("." + p.Name);
  return it == m.end() ? "Variant" : it->second;
}

std::string scriptTypeOf(const TfsScript& s, const ClassInfo& owner, const PropInfo& p) {
  switch (p.Kind) {
    case PropKind::Int: return "Integer";
    case PropKind::Bool: return "Boolean";
    case PropKind::Enum:
    case PropKind::Set: return p.Enum && isEnumType(s, p.Enum->TypeName) ? p.Enum->TypeName : "Integer";
    case PropKind::Float: return "Extended";
    case PropKind::String:
    case PropKind::StringList: return "String";
    case PropKind::Object: return nestedTypeOf(owner, p);
    case PropKind::Component: {
      // What each reference accepts (its setter refuses anything else).
      static const std::unordered_map<std::string, std::string> targets = {
          {"DataSet", "TfrxDataSet"}, {"Child", "TfrxBand"}, {"FlowTo", "TfrxCustomMemoView"}, {"Page", "TfrxReportPage"}};
      auto it = targets.find(p.Name);
      return it == targets.end() ? "TfrxComponent" : it->second;
    }
    default: return "Variant";
  }
}

// A script value for an enumeration or set property, refused when out of range.
int enumValue(const PropInfo& p, const Variant& v) {
  const int count = p.Enum ? static_cast<int>(p.Enum->Names.size()) : 0;
  const std::string what = p.Enum ? p.Enum->TypeName : p.Name;
  auto bad = [&]() -> EfsScriptError {
    return EfsScriptError("Invalid value " + v.toString() + " for " + p.Name + " (" + what + ")");
  };
  if (v.isString()) {
    const int i = p.Enum ? p.Enum->IndexOf(v.toString()) : -1;
    if (i < 0) throw bad();
    return p.Kind == PropKind::Set ? 1 << i : i;
  }
  long long n = 0;
  if (v.isArray()) {  // a set literal [ftLeft, ftTop]
    for (const Variant& e : v.elements()) n |= e.toInt64();
  } else {
    if (!v.isOrdinal() && !v.isNullOrEmpty()) {
      // Non-ordinal numbers must still be whole.
      const double d = v.toDouble();
      if (d != static_cast<double>(static_cast<long long>(d))) throw bad();
    }
    n = v.toInt64();
  }
  if (p.Kind == PropKind::Set) {
    if (n < 0 || (count < 31 && n >= (1LL << count))) throw bad();
  } else if (n < 0 || n >= count) {
    throw bad();
  }
  return static_cast<int>(n);
}

void notifyChanged(State& st, void* obj) {
  // Walk up so a font or frame change reaches the component that owns it.
  for (int depth = 0; obj && depth < 16; ++depth) {
    auto it = st.Objects.find(obj);
    if (it == st.Objects.end() || !it->second.Via) return;
    const State::Known k = it->second;
    if (k.Via->Changed) k.Via->Changed(k.Owner);
    obj = k.Owner;
  }
}

Variant getProperty(State& st, void* inst, const std::string& name) {
  const State::Known& k = st.Resolve(inst);
  const PropInfo* p = k.Class->Find(name);
  if (!p) throw EfsScriptError("Unknown property " + k.Class->Name + "." + name);
  switch (p->Kind) {
    case PropKind::Object: {
      ObjRef r = p->Object(inst);
      return st.Remember(r.Obj, r.Class, inst, p);
    }
    case PropKind::Component: {
      TfrxComponent* c = p->GetRef(inst);
      return st.Value(c);
    }
    case PropKind::Collection: throw EfsScriptError("Property " + name + " is not available to scripts");
    case PropKind::Bool: return Variant(p->Get(inst).toBool());
    default: return p->Get ? p->Get(inst) : Variant::Null();
  }
}

void setProperty(State& st, void* inst, const std::string& name, const Variant& v) {
  const State::Known& k = st.Resolve(inst);
  const PropInfo* p = k.Class->Find(name);
  if (!p) throw EfsScriptError("Unknown property " + k.Class->Name + "." + name);
  if (p->ReadOnly || p->Kind == PropKind::Object || p->Kind == PropKind::Collection)
    throw EfsScriptError("Property " + p->Name + " is read-only");
  try {
    switch (p->Kind) {
      case PropKind::Component: {
        TfrxComponent* target = nullptr;
        if (const void* o = v.isNullOrEmpty() ? nullptr : v.toObject()) {
          const State::Known& t = st.Resolve(o);
          if (!t.Class->InheritsFrom(TfrxComponent::StaticClass()))
            throw EfsScriptError("Invalid value for " + p->Name);
          target = static_cast<TfrxComponent*>(static_cast<TfrxPersistent*>(const_cast<void*>(o)));
        }
        p->SetRef(inst, target);
        break;
      }
      case PropKind::Enum:
      case PropKind::Set: p->Set(inst, Variant(enumValue(*p, v))); break;
      default: p->Set(inst, v); break;
    }
  } catch (const EfsScriptError&) {
    throw;
  } catch (const std::exception& e) {
    throw EfsScriptError(e.what());
  }
  notifyChanged(st, inst);
}

TfsCallMethodEvent method(std::function<Variant(void*, TfsMethodHelper&)> f) { return frxScriptMethod(std::move(f)); }

// An indexed property's callback: `store` tells a write (".SET") from a read.
TfsCallMethodEvent indexed(std::function<Variant(void*, TfsMethodHelper&, bool store)> f) {
  return [f](void* inst, TfsClassVariable*, const std::string& name, TfsMethodHelper& c) {
    const bool store = name.size() > 4 && name.compare(name.size() - 4, 4, ".SET") == 0;
    try {
      return f(inst, c, store);
    } catch (const EfsScriptError&) {
      throw;
    } catch (const std::exception& e) {
      throw EfsScriptError(e.what());
    }
  };
}

TfsGetValueEvent getter(std::function<Variant(void*)> f) {
  return [f](void* inst, TfsClassVariable*, const std::string&) { return f(inst); };
}
TfsSetValueEvent setter(std::function<void(void*, const Variant&)> f) {
  return [f](void* inst, TfsClassVariable*, const std::string&, const Variant& v) { f(inst, v); };
}

void addPublished(TfsScript& script, TfsClassVariable& cls, const ClassInfo& info,
                  const std::shared_ptr<State>& st) {
  for (const PropInfo& p : info.Props) {
    if (p.Kind == PropKind::Collection) continue;
    const std::string type = scriptTypeOf(script, info, p);
    // Reads go by name to the object's own class, so an inherited entry with
    // the same type serves every descendant.
    if (cls.AncestorClass) {
      TfsCustomHelper* inherited = cls.AncestorClass->Find(p.Name);
      if (inherited && inherited->TypeName == type) continue;
    }
    State* s = st.get();
    TfsGetValueEvent get = [s, keep = st](void* inst, TfsClassVariable*, const std::string& name) {
      return getProperty(*s, inst, name);
    };
    TfsSetValueEvent set;
    if (!p.ReadOnly && p.Kind != PropKind::Object)
      set = [s, keep = st](void* inst, TfsClassVariable*, const std::string& name, const Variant& v) {
        setProperty(*s, inst, name, v);
      };
    TfsPropertyHelper* helper = cls.AddProperty(p.Name, type, std::move(get), std::move(set));
    // A set literal ([ftLeft, ftTop]) must reach the setter as written.
    if (helper && p.Kind == PropKind::Set) helper->Typ = fvtVariant;
  }
}

void addMembers(const std::string& name, TfsClassVariable& cls, const std::shared_ptr<State>& st) {
  const std::shared_ptr<State> sp = st;
  if (name == "TfrxComponent") {
    cls.AddMethod("procedure Clear", method([sp](void* i, TfsMethodHelper&) {
                    sp->As<TfrxComponent>(i).Clear();
                    return Variant::Null();
                  }));
    cls.AddMethod("function FindObject(s: String): TfrxComponent", method([sp](void* i, TfsMethodHelper& c) {
                    return sp->Value(sp->As<TfrxComponent>(i).FindObject(c.Param(0).toString()));
                  }));
    cls.AddMethod("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Extended)",
                  method([sp](void* i, TfsMethodHelper& c) {
                    sp->As<TfrxComponent>(i).SetBounds(c.Param(0).toDouble(), c.Param(1).toDouble(),
                                                     c.Param(2).toDouble(), c.Param(3).toDouble());
                    return Variant::Null();
                  }));
    cls.AddProperty("Parent", "TfrxComponent", getter([sp](void* i) { return sp->Value(sp->As<TfrxComponent>(i).Parent()); }));
    cls.AddProperty("Page", "TfrxPage", getter([sp](void* i) {
                      TfrxComponent* page = sp->As<TfrxComponent>(i).Page();
                      return sp->Value(page);
                    }));
    cls.AddProperty("AbsLeft", "Extended", getter([sp](void* i) { return Variant(sp->As<TfrxComponent>(i).AbsLeft()); }));
    cls.AddProperty("AbsTop", "Extended", getter([sp](void* i) { return Variant(sp->As<TfrxComponent>(i).AbsTop()); }));
  } else if (name == "TfrxView") {
    cls.AddProperty(
        "TagStr", "String", getter([sp](void* i) { return Variant(sp->As<TfrxView>(i).TagStr); }),
        setter([sp](void* i, const Variant& v) { sp->As<TfrxView>(i).TagStr = v.toString(); }));
  } else if (name == "TfrxCustomMemoView") {
    for (const char* text : {"Text", "AnsiText"})
      cls.AddProperty(
          text, "String", getter([sp](void* i) { return Variant(sp->As<TfrxCustomMemoView>(i).Text()); }),
          setter([sp](void* i, const Variant& v) { sp->As<TfrxCustomMemoView>(i).SetText(v.toString()); }));
    cls.AddProperty("Lines", "TWideStrings", getter([sp](void* i) {
                      return sp->ForeignValue(&sp->As<TfrxCustomMemoView>(i).Memo, "TWideStrings");
                    }));
    cls.AddProperty(
        "Value", "Variant", getter([sp](void* i) { return sp->As<TfrxCustomMemoView>(i).Value; }),
        setter([sp](void* i, const Variant& v) { sp->As<TfrxCustomMemoView>(i).Value = v; }));
  } else if (name == "TfrxBand") {
    cls.AddProperty(
        "Overflow", "Boolean", getter([sp](void* i) { return Variant(sp->As<TfrxBand>(i).Overflow); }),
        setter([sp](void* i, const Variant& v) { sp->As<TfrxBand>(i).Overflow = v.toBool(); }));
  } else if (name == "TfrxDataSet") {
    struct Op {
      const char* syntax;
      std::function<Variant(TfrxDataSet&, TfsMethodHelper&)> run;
    };
    const Op ops[] = {
        {"procedure Open", [](TfrxDataSet& d, TfsMethodHelper&) { d.Open(); return Variant::Null(); }},
        {"procedure Close", [](TfrxDataSet& d, TfsMethodHelper&) { d.Close(); return Variant::Null(); }},
        {"procedure First", [](TfrxDataSet& d, TfsMethodHelper&) { d.First(); return Variant::Null(); }},
        {"procedure Next", [](TfrxDataSet& d, TfsMethodHelper&) { d.Next(); return Variant::Null(); }},
        {"procedure Prior", [](TfrxDataSet& d, TfsMethodHelper&) { d.Prior(); return Variant::Null(); }},
        {"function Eof: Boolean", [](TfrxDataSet& d, TfsMethodHelper&) { return Variant(d.Eof()); }},
        {"function FieldsCount: Integer", [](TfrxDataSet& d, TfsMethodHelper&) { return Variant(d.FieldsCount()); }},
        {"function HasField(const fName: String): Boolean",
         [](TfrxDataSet& d, TfsMethodHelper& c) { return Variant(d.HasField(c.Param(0).toString())); }},
        {"function IsBlobField(const fName: String): Boolean",
         [](TfrxDataSet& d, TfsMethodHelper& c) { return Variant(d.IsBlobField(c.Param(0).toString())); }},
        {"function RecordCount: Integer", [](TfrxDataSet& d, TfsMethodHelper&) { return Variant(d.RecordCount()); }},
    };
    for (const Op& op : ops) {
      auto run = op.run;
      cls.AddMethod(op.syntax, method([sp, run](void* i, TfsMethodHelper& c) { return run(sp->As<TfrxDataSet>(i), c); }));
    }
    cls.AddProperty(
        "RecNo", "Integer", getter([sp](void* i) { return Variant(sp->As<TfrxDataSet>(i).RecNo); }),
        setter([sp](void* i, const Variant& v) { sp->As<TfrxDataSet>(i).RecNo = v.toInt(); }));
    cls.AddIndexProperty("DisplayText", "String", "String", method([sp](void* i, TfsMethodHelper& c) {
                           return Variant(sp->As<TfrxDataSet>(i).DisplayText(c.Param(0).toString()));
                         }), true);
    cls.AddIndexProperty("DisplayWidth", "String", "Integer", method([sp](void* i, TfsMethodHelper& c) {
                           return Variant(sp->As<TfrxDataSet>(i).DisplayWidth(c.Param(0).toString()));
                         }), true);
    cls.AddIndexProperty("FieldType", "String", "TfrxFieldType", method([sp](void* i, TfsMethodHelper& c) {
                           return Variant(sp->As<TfrxDataSet>(i).FieldType(c.Param(0).toString()));
                         }), true);
    cls.AddIndexProperty("Value", "String", "Variant", method([sp](void* i, TfsMethodHelper& c) {
                           return sp->As<TfrxDataSet>(i).Value(c.Param(0).toString());
                         }), true);
  } else if (name == "TfrxVariables" || name == "TfrxArray") {
    const bool isArray = name == "TfrxArray";
    const char* kind = isArray ? "TfrxArray" : "TfrxVariables";
    cls.AddConstructor("constructor Create", method([sp, isArray, kind](void*, TfsMethodHelper&) {
                         if (isArray) sp->Created.push_back(std::make_unique<TfrxArray>());
                         else sp->Created.push_back(std::make_unique<TfrxVariables>());
                         return sp->ForeignValue(sp->Created.back().get(), kind);
                       }));
    cls.AddDefaultProperty("Variables", isArray ? "Variant" : "String", "Variant",
                           indexed([sp, kind](void* i, TfsMethodHelper& c, bool store) -> Variant {
                             auto& vars = sp->ForeignAs<TfrxVariables>(i, kind);
                             const std::string key = c.Param(0).toString();
                             if (store) {
                               vars.Set(key, c.Value);
                               return Variant::Null();
                             }
                             return vars.Get(key);
                           }));
  } else if (name == "TWideStrings") {
    cls.AddConstructor("constructor Create", method([sp](void*, TfsMethodHelper&) {
                         sp->CreatedLines.push_back(std::make_unique<TStrings>());
                         return sp->ForeignValue(sp->CreatedLines.back().get(), "TWideStrings");
                       }));
    auto lines = [sp](void* i) -> TStrings& { return sp->ForeignAs<TStrings>(i, "TWideStrings"); };
    auto index = [](TStrings& l, const Variant& v, bool insert) {
      const int n = v.toInt();
      if (n < 0 || n > l.Count() - (insert ? 0 : 1)) throw EfsScriptError("List index out of bounds (" + std::to_string(n) + ")");
      return static_cast<std::size_t>(n);
    };
    cls.AddMethod("function Add(const S: string): Integer", method([lines](void* i, TfsMethodHelper& c) {
                    TStrings& l = lines(i);
                    l.Add(c.Param(0).toString());
                    return Variant(l.Count() - 1);
                  }));
    cls.AddMethod("procedure Clear", method([lines](void* i, TfsMethodHelper&) {
                    lines(i).Clear();
                    return Variant::Null();
                  }));
    cls.AddMethod("procedure Delete(Index: Integer)", method([lines, index](void* i, TfsMethodHelper& c) {
                    TStrings& l = lines(i);
                    l.Lines.erase(l.Lines.begin() + static_cast<std::ptrdiff_t>(index(l, c.Param(0), false)));
                    return Variant::Null();
                  }));
    cls.AddMethod("function IndexOf(const S: string): Integer", method([lines](void* i, TfsMethodHelper& c) {
                    return Variant(lines(i).IndexOf(c.Param(0).toString()));
                  }));
    cls.AddMethod("procedure Insert(Index: Integer; const S: string)", method([lines, index](void* i, TfsMethodHelper& c) {
                    TStrings& l = lines(i);
                    l.Lines.insert(l.Lines.begin() + static_cast<std::ptrdiff_t>(index(l, c.Param(0), true)),
                                   c.Param(1).toString());
                    return Variant::Null();
                  }));
    cls.AddProperty("Count", "Integer", getter([lines](void* i) { return Variant(lines(i).Count()); }));
    cls.AddProperty(
        "Text", "String", getter([lines](void* i) { return Variant(lines(i).Text()); }),
        setter([lines](void* i, const Variant& v) { lines(i).SetText(v.toString()); }));
    cls.AddDefaultProperty("Strings", "Integer", "String", indexed([lines, index](void* i, TfsMethodHelper& c, bool store) -> Variant {
                             TStrings& l = lines(i);
                             const std::size_t n = index(l, c.Param(0), false);
                             if (store) {
                               l.Lines[n] = c.Value.toString();
                               return Variant::Null();
                             }
                             return Variant(l.Lines[n]);
                           }));
  } else if (name == "TfrxEngineOptions") {
    cls.AddProperty(
        "DestroyForms", "Boolean", getter([sp](void* i) { return Variant(sp->As<TfrxEngineOptions>(i).DestroyForms); }),
        setter([sp](void* i, const Variant& v) { sp->As<TfrxEngineOptions>(i).DestroyForms = v.toBool(); }));
  } else if (name == "TfrxReport") {
    cls.AddMethod("function Calc(const Expr: String): Variant", method([sp](void* i, TfsMethodHelper& c) {
                    return sp->As<TfrxReport>(i).CalcInScript(c.Param(0).toString());
                  }));
    cls.AddMethod("function GetDataset(const Alias: String): TfrxDataset", method([sp](void* i, TfsMethodHelper& c) {
                    return sp->Value(sp->As<TfrxReport>(i).GetDataset(c.Param(0).toString()));
                  }));
    cls.AddMethod("function LoadFromFile(const FileName: String): Boolean", method([sp](void* i, TfsMethodHelper& c) {
                    return Variant(sp->As<TfrxReport>(i).LoadFromFile(c.Param(0).toString()));
                  }));
    cls.AddMethod("procedure SaveToFile(const FileName: String)", method([sp](void* i, TfsMethodHelper& c) {
                    sp->As<TfrxReport>(i).SaveToFile(c.Param(0).toString());
                    return Variant::Null();
                  }));
    cls.AddProperty("Variables", "TfrxVariables", getter([sp](void* i) {
                      return sp->ForeignValue(&sp->As<TfrxReport>(i).Variables, "TfrxVariables");
                    }));
    cls.AddProperty(
        "Terminated", "Boolean", getter([sp](void* i) { return Variant(sp->As<TfrxReport>(i).Terminated); }),
        setter([sp](void* i, const Variant& v) { sp->As<TfrxReport>(i).Terminated = v.toBool(); }));
  }
}

}  // namespace

TfrxScriptClasses::TfrxScriptClasses(TfsScript& script) : FScript(script), FState(std::make_shared<State>()) {
  for (const EnumEntry& e : kEnums) {
    if (script.FindLocal(e.Type)) continue;
    if (e.IsSet)
      script.AddEnumSet(e.Type, e.Names);
    else
      script.AddEnum(e.Type, e.Names);
  }
  // Enumerations the registry uses beyond those above, so such properties
  // take their value names too.
  for (const ClassInfo* ci : AllClasses())
    for (const PropInfo& p : ci->Props) {
      if ((p.Kind != PropKind::Enum && p.Kind != PropKind::Set) || !p.Enum || script.Find(p.Enum->TypeName)) continue;
      std::string names;
      for (const auto& n : p.Enum->Names) {
        if (script.Find(n)) continue;
        names += (names.empty() ? "" : ", ") + n;
      }
      if (names.empty()) continue;
      if (p.Kind == PropKind::Set)
        script.AddEnumSet(p.Enum->TypeName, names);
      else
        script.AddEnum(p.Enum->TypeName, names);
    }

  const struct {
    const char* name;
    const char* type;
    Variant value;
  } consts[] = {
      {"fr01cm", "Extended", Variant(3.77953)},   {"fr1cm", "Extended", Variant(37.7953)},
      {"fr01in", "Extended", Variant(9.6)},       {"fr1in", "Extended", Variant(96.0)},
      {"fr1CharX", "Extended", Variant(9.6)},     {"fr1CharY", "Extended", Variant(17.0)},
      {"clTransparent", "Integer", Variant(536870911)},
      {"crHand", "Integer", Variant(150)},        {"crZoom", "Integer", Variant(151)},
      {"crFormat", "Integer", Variant(152)},
  };
  for (const auto& c : consts) script.AddConst(c.name, c.type, c.value);

  std::vector<std::string> done;
  auto registerClass = [&](const std::string& name, const std::string& ancestor) {
    TfsClassVariable* cls = script.AddClass(name, ancestor);
    if (!cls) return;  // someone registered it first; theirs stays
    done.push_back(name);
    if (const ClassInfo* info = FindClass(name)) addPublished(script, *cls, *info, FState);
    addMembers(name, *cls, FState);
  };
  for (const ClassEntry& c : kClasses) registerClass(c.Name, c.Ancestor);
  // Classes of the model the list above does not name (fonts, data set items…).
  for (const ClassInfo* ci : AllClasses()) {
    if (script.FindClass(ci->Name)) continue;
    registerClass(ci->Name, ci->Parent ? ci->Parent->Name : "TPersistent");
  }
  if (!script.FindClass("TFont")) registerClass(FontClassInfo().Name, "TPersistent");

  const struct {
    const char* syntax;
    const char* category;
    std::function<Variant(TfsMethodHelper&)> run;
  } functions[] = {
      {"function DayOf(Date: TDateTime): Integer", "ctDate",
       [](TfsMethodHelper& c) { return Variant(DecodeDate(c.Param(0).toDouble()).day); }},
      {"function MonthOf(Date: TDateTime): Integer", "ctDate",
       [](TfsMethodHelper& c) { return Variant(DecodeDate(c.Param(0).toDouble()).month); }},
      {"function YearOf(Date: TDateTime): Integer", "ctDate",
       [](TfsMethodHelper& c) { return Variant(DecodeDate(c.Param(0).toDouble()).year); }},
      {"function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", "ctOther",
       [](TfsMethodHelper& c) { return c.Param(0).toBool() ? c.Param(1) : c.Param(2); }},
  };
  for (const auto& f : functions) {
    auto run = f.run;
    script.AddMethod(f.syntax, method([run](void*, TfsMethodHelper& c) { return run(c); }), f.category);
  }
  script.AddObject("frxGlobalVariables", FState->ForeignValue(&frxGlobalVariables(), "TfrxVariables").rawObject(),
                   "TfrxVariables");

  auto previous = script.OnGetObjectClass;
  script.OnGetObjectClass = [st = FState, previous](const void* o) -> std::string {
    auto it = st->Objects.find(o);
    if (it != st->Objects.end()) return it->second.Class->Name;
    auto f = st->Foreign.find(o);
    if (f != st->Foreign.end()) return f->second;
    return previous ? previous(o) : std::string();
  };
  registry()[&script] = this;
}

TfrxScriptClasses::~TfrxScriptClasses() {
  auto it = registry().find(&FScript);
  if (it != registry().end() && it->second == this) registry().erase(it);
}

std::unordered_map<const TfsScript*, TfrxScriptClasses*>& TfrxScriptClasses::registry() {
  static std::unordered_map<const TfsScript*, TfrxScriptClasses*> map;
  return map;
}

TfrxScriptClasses* TfrxScriptClasses::Of(const TfsScript& script) {
  auto it = registry().find(&script);
  return it == registry().end() ? nullptr : it->second;
}

TfsCustomVariable* TfrxScriptClasses::AddForeignObject(const std::string& name, void* object,
                                                       const std::string& className) {
  if (!object) return nullptr;
  FState->Foreign[object] = className;
  FState->Objects.erase(object);
  return FScript.AddObject(name, object, className);
}

TfsCustomVariable* TfrxScriptClasses::AddObject(const std::string& name, TfrxPersistent* object) {
  if (!object) return nullptr;
  ObjectValue(object);
  return FScript.AddObject(name, static_cast<void*>(object), object->classInfo().Name);
}

Variant TfrxScriptClasses::ObjectValue(TfrxPersistent* object) {
  if (object) FState->Foreign.erase(object);
  return FState->Value(object);
}

}  // namespace fr
