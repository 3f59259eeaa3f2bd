/*
 * Registers the report model into one script: enumerations and sets, constants and named colours,
 * every class in ancestor-first order with its hand-written members and then its registry
 * properties, a few global functions and the global variable list. A shared State records each
 * pointer handed to scripts, either as a registry object (its class, the owner it was read from
 * and the property it was read through) or as a foreign object (a class name and a family).
 * Property accessors and member calls resolve the raw pointer through that State before touching
 * it, and the script's class lookup hook asks it for an object's class name. The static registry
 * maps each script to the TfrxScriptClasses built for it until that one is destroyed.
 */
#include "report/script_classes.h"

#include <unordered_map>

#include "report/bands.h"
#include "report/component.h"
#include "report/datasets.h"
#include "report/page.h"
#include "base/datetime.h"
#include "report/dialogs.h"
#include "report/named_colors.h"
#include "report/report.h"
#include "report/script_state.h"
#include "report/views.h"

namespace fr {

// Records the pointer as foreign with its class name and family, and drops any registry record for
// it, so a pointer sits in only one of the two tables. A null pointer yields a null object and
// records nothing.
Variant TfrxScriptClasses::State::ForeignValue(const void* obj, const std::string& className, Family kind) {
  if (!obj) return Variant::Object(nullptr);
  Objects.erase(obj);
  Foreign[obj] = ForeignEntry{className, kind};
  return Variant::Object(obj);
}

// Accepts only a pointer recorded through ForeignValue with exactly this family. A null, unknown
// or registry-only pointer, or one of another family, throws "Not a <what>": a TMemoryStream
// passed where a string list is wanted has Family::Stream and fails.
void* TfrxScriptClasses::State::ForeignCheck(void* inst, Family kind, const char* what) const {
  auto it = Foreign.find(inst);
  if (!inst || it == Foreign.end() || it->second.Kind != kind) throw EfsScriptError(std::string("Not a ") + what);
  return inst;
}

// Mirror of ForeignValue for registry objects. Owner and the property read (via) are kept so
// notifyChanged can climb back to the owner; recording the same pointer again overwrites the
// entry, so the latest read path wins.
Variant TfrxScriptClasses::State::Remember(void* obj, const ClassInfo* cls, void* owner, const PropInfo* via) {
  if (!obj || !cls) return Variant::Object(nullptr);
  Foreign.erase(obj);
  Objects[obj] = Known{cls, owner, via};
  return Variant::Object(obj);
}

// Objects reached this way carry no owner or property, so a change to them is not passed upward by
// notifyChanged.
Variant TfrxScriptClasses::State::Value(TfrxPersistent* p) {
  if (!p) return Variant::Object(nullptr);
  return Remember(static_cast<void*>(p), &p->classInfo());
}

// Throws for any pointer not in Objects, foreign ones included; the returned reference stays valid
// until that entry is erased.
const TfrxScriptClasses::State::Known& TfrxScriptClasses::State::Resolve(const void* inst) const {
  auto it = Objects.find(inst);
  if (!inst || it == Objects.end()) throw EfsScriptError("Not a report object");
  return it->second;
}

// Yields null instead of throwing, for values that are neither an object nor an ordinal, for a
// null pointer, and for pointers not recorded as a TfrxComponent descendant.
TfrxComponent* TfrxScriptClasses::State::ComponentOf(const Variant& v) const {
  if (v.type() != VarType::Object && !v.isOrdinal()) return nullptr;
  const void* o = v.toObject();
  if (!o) return nullptr;
  auto it = Objects.find(o);
  if (it == Objects.end() || !it->second.Class->InheritsFrom(TfrxComponent::StaticClass())) return nullptr;
  // The pointer was stored as void* taken from a TfrxPersistent*, so it must go back through
  // TfrxPersistent* before the downcast to get the same address.
  return static_cast<TfrxComponent*>(static_cast<TfrxPersistent*>(const_cast<void*>(o)));
}

// The component's own report when it has one, otherwise the report given to SetReport; the result
// may be null.
TfrxReport* TfrxScriptClasses::State::PolicyReport(const TfrxComponent* object) const {
  if (object)
    if (TfrxReport* r = object->Report()) return r;
  return Report;
}

// With no report at all the name passes through unchecked; otherwise the access check runs on the
// name as the script wrote it, and only then is the name resolved against the report's template
// path.
std::string TfrxScriptClasses::State::ScriptFile(const TfrxComponent* object, const std::string& fileName,
                                                 bool write) const {
  TfrxReport* r = PolicyReport(object);
  if (!r) return fileName;
  CheckScriptFileAccess(r, fileName, write);
  return ResolveTemplatePath(*r, fileName);
}

// Script errors pass through unchanged, any other std::exception becomes a script error carrying
// the same message, and exceptions of other types pass through as they are.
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

// Ancestor is empty only for the root TObject.
struct ClassEntry {
  const char* Name;
  const char* Ancestor;
};

// Registration order matters: an ancestor comes before its descendants.
const ClassEntry kClasses[] = {
    // The general classes the report classes descend from.
    {"TObject", ""}, {"TPersistent", "TObject"}, {"TComponent", "TPersistent"},
    {"TCollectionItem", "TPersistent"}, {"TCollection", "TPersistent"}, {"TGraphic", "TPersistent"},
    {"TStrings", "TPersistent"}, {"TStringList", "TStrings"}, {"TWideStrings", "TPersistent"},
    {"TStream", "TObject"}, {"TMemoryStream", "TStream"}, {"TFileStream", "TStream"}, {"TStringStream", "TStream"},
    {"TList", "TObject"},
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
    {"TfrxVariables", "TCollection"}, {"TfrxStyles", "TCollection"}, {"TfrxArray", "TCollection"},
    {"TfrxReportDataSets", "TCollection"}, {"TfrxFormatCollection", "TCollection"},
    {"TfrxHighlightCollection", "TCollection"},
    {"TfrxReport", "TfrxComponent"},
    {"TfrxCustomEngine", "TPersistent"}, {"TfrxEngine", "TfrxCustomEngine"},
    {"TfrxCustomOutline", "TPersistent"}, {"TfrxOutline", "TfrxCustomOutline"},
    {"TfrxCheckBoxView", "TfrxView"},
};

// Names is one comma-separated list of value names; IsSet chooses AddEnumSet over AddEnum.
struct EnumEntry {
  const char* Type;
  const char* Names;
  bool IsSet;
};

// Registered before anything else; the constructor then adds, from the property registry, only
// enumerations whose type this list does not already define.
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

// True only for a type or set entry already registered, so scriptTypeOf never names an enumeration
// type the script does not know.
bool isEnumType(const TfsScript& s, const std::string& name) {
  TfsCustomVariable* v = s.Find(name);
  return v && (v->Kind == TfsItemKind::Type || v->Kind == TfsItemKind::Set);
}

// The registry knows a nested object's class only per object, so sample
// objects tell it once: "TfrxMemoView.Frame" and, for classes that cannot be
// created, ".Frame" -> "TfrxFrame".
// The script class of a collection, by the class of its items.
std::string collectionClassOf(const TfrxCollection* c) {
  // Keyed by the item class name: a collection whose items are TfrxFormat is exposed as
  // "TfrxFormatCollection". Any other item class, or a null collection, falls back to TCollection.
  static const std::unordered_map<std::string, std::string> byItem = {
      {"TfrxDataSetItem", "TfrxReportDataSets"}, {"TfrxFormat", "TfrxFormatCollection"},
      {"TfrxHighlight", "TfrxHighlightCollection"}, {"TfrxVariable", "TfrxVariables"},
      {"TfrxStyleItem", "TfrxStyles"}};
  if (!c) return "TCollection";
  auto it = byItem.find(c->ItemClass().Name);
  return it == byItem.end() ? "TCollection" : it->second;
}

// Built once on first use, from a sample of every class that has a Create function plus one
// default TfrxReport. Keys are "Owner.Prop" and the bare ".Prop"; emplace keeps the first value it
// sees, so an earlier sample decides when two disagree.
const std::unordered_map<std::string, std::string>& nestedTypes() {
  static const std::unordered_map<std::string, std::string> types = [] {
    std::unordered_map<std::string, std::string> m;
    // The generic lambda takes itself as an argument to recurse; depth 0 to 4 limits the walk to
    // five levels of nested objects.
    auto scan = [&m](ObjRef r, int depth, auto& self) -> void {
      for (const PropInfo& p : r.Class->Props) {
        // Collections are recorded even when the sample's collection is null; collectionClassOf
        // then answers TCollection.
        if (p.Kind == PropKind::Collection) m.emplace(r.Class->Name + "." + p.Name, collectionClassOf(p.Items(r.Obj)));
        if (p.Kind != PropKind::Object) continue;
        ObjRef n = p.Object(r.Obj);
        if (!n) continue;
        m.emplace(r.Class->Name + "." + p.Name, n.Class->Name);
        // The fallback for owners without a sample, e.g. a class that cannot be created; the first
        // class seen under that property name wins.
        m.emplace("." + p.Name, n.Class->Name);
        if (depth < 4) self(n, depth + 1, self);
      }
    };
    for (const ClassInfo* ci : AllClasses()) {
      if (!ci->Create) continue;
      // Each sample is freed at the end of its iteration; only the class names copied into the map
      // outlive it.
      std::unique_ptr<TfrxComponent> sample(ci->Create());
      if (sample) scan(objRef(sample.get()), 0, scan);
    }
    TfrxReport report;
    scan(objRef(&report), 0, scan);
    return m;
  }();
  return types;
}

// A fill's class follows its FillType, so scripts see every fill through the
// common entry, which answers every fill kind's properties (a property the
// current kind lacks is a run-time error naming it).
const char* const kFillClasses[] = {"TfrxBrushFill", "TfrxGradientFill", "TfrxGlassFill"};

// If the owner's exact entry is one of the three fill classes the answer is TfrxCustomFill: a memo
// sample whose Fill is a TfrxBrushFill gives "TfrxCustomFill". Otherwise the exact entry, then
// ".Prop", then "Variant".
std::string nestedTypeOf(const ClassInfo& owner, const PropInfo& p) {
  const auto& m = nestedTypes();
  for (const char* fill : kFillClasses)
    if (auto it = m.find(owner.Name + "." + p.Name); it != m.end() && it->second == fill) return "TfrxCustomFill";
  auto it = m.find(owner.Name + "." + p.Name);
  if (it == m.end()) it = m.find("." + p.Name);
  return it == m.end() ? "Variant" : it->second;
}

// Maps a registry property kind to the script type name; enumerations and sets are named by their
// type only when the script already has that type, otherwise they are plain Integer.
std::string scriptTypeOf(const TfsScript& s, const ClassInfo& owner, const PropInfo& p) {
  switch (p.Kind) {
    case PropKind::Int: return "Integer";
    case PropKind::Bool: return "Boolean";
    case PropKind::Enum:
    case PropKind::Set: return p.Enum && isEnumType(s, p.Enum->TypeName) ? p.Enum->TypeName : "Integer";
    case PropKind::Float: return "Extended";
    case PropKind::String:
    case PropKind::StringList: return "String";
    case PropKind::Object:
    case PropKind::Collection: return nestedTypeOf(owner, p);
    case PropKind::Component: {
      // What each reference accepts (its setter refuses anything else).
      static const std::unordered_map<std::string, std::string> targets = {
          {"DataSet", "TfrxDataSet"}, {"Child", "TfrxBand"}, {"FlowTo", "TfrxCustomMemoView"}, {"Page", "TfrxReportPage"}};
      // Chosen by property name only, so any reference property named e.g. "Child" is typed
      // TfrxBand on every class; other names are typed TfrxComponent.
      auto it = targets.find(p.Name);
      return it == targets.end() ? "TfrxComponent" : it->second;
    }
    default: return "Variant";
  }
}

// A script value for an enumeration or set property, refused when out of range.
int enumValue(const PropInfo& p, const Variant& v) {
  // Range rules: an enumeration takes 0 to count-1, a set takes bit masks below 2^count. With
  // TfrxHAlign (4 names) 3 passes while 4 and 2.5 fail; with TfrxFrameTypes (4 names) "ftTop"
  // gives 1<<2 = 4, an array of 1 and 4 gives 5, and 16 fails.
  const int count = p.Enum ? static_cast<int>(p.Enum->Names.size()) : 0;
  const std::string what = p.Enum ? p.Enum->TypeName : p.Name;
  auto bad = [&]() -> EfsScriptError {
    return EfsScriptError("Invalid value " + v.toString() + " for " + p.Name + " (" + what + ")");
  };
  // A string is a value name; without enumeration info every string is refused.
  if (v.isString()) {
    const int i = p.Enum ? p.Enum->IndexOf(v.toString()) : -1;
    if (i < 0) throw bad();
    return p.Kind == PropKind::Set ? 1 << i : i;
  }
  long long n = 0;
  if (v.isArray()) {  // a set literal [ftLeft, ftTop]
    // The elements' integer values are OR'd together as they are, with no per-element range check.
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
    // For 31 or more names only negative masks are refused.
    if (n < 0 || (count < 31 && n >= (1LL << count))) throw bad();
  } else if (n < 0 || n >= count) {
    throw bad();
  }
  return static_cast<int>(n);
}

// Each step calls the Changed hook of the property the object was read through, passing the owner,
// then moves to that owner. Memo1.Font.Size := 10 calls the Font property's hook with Memo1; Memo1
// was not read through a property, so the walk stops there. Sixteen steps at most.
void notifyChanged(State& st, void* obj) {
  // Walk up so a font or frame change reaches the component that owns it.
  for (int depth = 0; obj && depth < 16; ++depth) {
    auto it = st.Objects.find(obj);
    if (it == st.Objects.end() || !it->second.Via) return;
    // Copied before the hook runs, so the walk does not depend on the map entry while Changed
    // executes.
    const State::Known k = it->second;
    if (k.Via->Changed) k.Via->Changed(k.Owner);
    obj = k.Owner;
  }
}

// A script names members in any case; messages use the declared spelling.
EfsScriptError unknownProperty(const ClassInfo& cls, const std::string& name) {
  std::string spelled = name;
  for (const ClassInfo* ci : AllClasses())
    for (const PropInfo& p : ci->Props)
      if (SameTextAscii(p.Name, name)) spelled = p.Name;
  return EfsScriptError("Unknown property " + cls.Name + "." + spelled);
}

// Object properties come back remembered with this instance as owner and the property as path, so
// later writes to them notify this object. Components, collections and booleans get their own
// value forms; other kinds use the registry getter, or Null when there is none.
Variant getProperty(State& st, void* inst, const std::string& name) {
  const State::Known& k = st.Resolve(inst);
  const PropInfo* p = k.Class->Find(name);
  if (!p) throw unknownProperty(*k.Class, name);
  switch (p->Kind) {
    case PropKind::Object: {
      ObjRef r = p->Object(inst);
      return st.Remember(r.Obj, r.Class, inst, p);
    }
    case PropKind::Component: {
      TfrxComponent* c = p->GetRef(inst);
      return st.Value(c);
    }
    case PropKind::Collection: {
      TfrxCollection* c = p->Items(inst);
      return st.CollectionValue(c, collectionClassOf(c));
    }
    case PropKind::Bool: return Variant(p->Get(inst).toBool());
    default: return p->Get ? p->Get(inst) : Variant::Null();
  }
}

// Read-only, object and collection properties are refused before any change. A component reference
// accepts null or empty to clear it, or a recorded TfrxComponent descendant; Resolve throws for an
// unrecorded pointer. notifyChanged runs only after the setter succeeded.
void setProperty(State& st, void* inst, const std::string& name, const Variant& v) {
  const State::Known& k = st.Resolve(inst);
  const PropInfo* p = k.Class->Find(name);
  if (!p) throw unknownProperty(*k.Class, name);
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

// Short local name for frxScriptMethod.
TfsCallMethodEvent method(std::function<Variant(void*, TfsMethodHelper&)> f) { return frxScriptMethod(std::move(f)); }

// The published properties a class does not already have as members of its
// own (those come first and serve better: Report.Variables is indexed).
void addPublished(TfsScript& script, TfsClassVariable& cls, const ClassInfo& info,
                  const std::shared_ptr<State>& st, const std::vector<std::string>& ownMembers) {
  for (const PropInfo& p : info.Props) {
    // Exact-case comparison against the names registered by hand for this class.
    if (std::find(ownMembers.begin(), ownMembers.end(), p.Name) != ownMembers.end()) continue;
    const std::string type = scriptTypeOf(script, info, p);
    // Reads go by name to the object's own class, so an inherited entry with
    // the same type serves every descendant.
    if (cls.AncestorClass) {
      // An ancestor entry with the same name and type already answers for this class, so no second
      // entry is added.
      TfsCustomHelper* inherited = cls.AncestorClass->Find(p.Name);
      if (inherited && inherited->TypeName == type) continue;
    }
    // The callbacks use the raw pointer but also hold the shared_ptr, which keeps State alive as
    // long as any callback exists.
    State* s = st.get();
    TfsGetValueEvent get = [s, keep = st](void* inst, TfsClassVariable*, const std::string& name) {
      return getProperty(*s, inst, name);
    };
    TfsSetValueEvent set;
    // No setter is given for read-only, object or collection properties, matching the refusal in
    // setProperty.
    if (!p.ReadOnly && p.Kind != PropKind::Object && p.Kind != PropKind::Collection)
      set = [s, keep = st](void* inst, TfsClassVariable*, const std::string& name, const Variant& v) {
        setProperty(*s, inst, name, v);
      };
    TfsPropertyHelper* helper = cls.AddProperty(p.Name, type, std::move(get), std::move(set));
    // A set literal ([ftLeft, ftTop]) must reach the setter as written.
    if (helper && p.Kind == PropKind::Set) helper->Typ = fvtVariant;
  }
}

}  // namespace

// Enumerations come first, so that scriptTypeOf can find them when properties are typed below; a
// type already defined locally is kept as it is.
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
      // Only registry enumerations and sets whose type the script lacks; each value name already
      // defined is left out, and a type whose names are all taken is not registered.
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
      // Dialog results and file stream modes of the platform's classes.
      {"mrNone", "Integer", Variant(int(mrNone))},   {"mrOk", "Integer", Variant(int(mrOk))},
      {"mrCancel", "Integer", Variant(int(mrCancel))}, {"mrAbort", "Integer", Variant(int(mrAbort))},
      {"mrRetry", "Integer", Variant(int(mrRetry))}, {"mrIgnore", "Integer", Variant(int(mrIgnore))},
      {"mrYes", "Integer", Variant(int(mrYes))},     {"mrNo", "Integer", Variant(int(mrNo))},
      {"mrAll", "Integer", Variant(int(mrAll))},
      {"fmCreate", "Integer", Variant(0xFF00)},      {"fmOpenRead", "Integer", Variant(0)},
      {"fmOpenWrite", "Integer", Variant(1)},        {"fmOpenReadWrite", "Integer", Variant(2)},
      {"fmShareExclusive", "Integer", Variant(0x10)}, {"fmShareDenyWrite", "Integer", Variant(0x20)},
      {"fmShareDenyNone", "Integer", Variant(0x40)},
  };
  // Each entry becomes a constant of its declared type and value.
  for (const auto& c : consts) script.AddConst(c.name, c.type, c.value);
  // The named colours, the same ones a memo's <font color=...> tag knows.
  for (const TfrxNamedColor& c : NamedColors())
    script.AddConst("cl" + std::string(c.Name), "Integer", Variant(static_cast<int>(c.Color)));

  // Members beyond the published properties, by class.
  std::unordered_map<std::string, std::vector<const TfrxScriptMemberDef*>> members;
  // members holds pointers into defs, which is not changed again in this constructor.
  const std::vector<TfrxScriptMemberDef> defs = ScriptMemberDefs(FState);
  for (const TfrxScriptMemberDef& d : defs) members[d.Info.Class].push_back(&d);

  // Hand-written members go in first and their names are collected, so addPublished skips registry
  // properties of the same name.
  auto registerClass = [&](const std::string& name, const std::string& ancestor) {
    TfsClassVariable* cls = script.AddClass(name, ancestor);
    if (!cls) return;  // someone registered it first; theirs stays
    std::vector<std::string> own;
    for (const TfrxScriptMemberDef* d : members[name]) {
      const TfrxScriptMemberInfo& m = d->Info;
      own.push_back(m.Name);
      switch (m.Kind) {
        case TfrxScriptMemberInfo::Method: cls->AddMethod(m.Syntax, d->Call); break;
        case TfrxScriptMemberInfo::Constructor: cls->AddConstructor(m.Syntax, d->Call); break;
        case TfrxScriptMemberInfo::Property: cls->AddProperty(m.Name, m.Type, d->Get, d->Set); break;
        case TfrxScriptMemberInfo::IndexProperty:
          cls->AddIndexProperty(m.Name, m.IndexTypes, m.Type, d->Call, m.ReadOnly);
          break;
        case TfrxScriptMemberInfo::DefaultProperty:
          cls->AddDefaultProperty(m.Name, m.IndexTypes, m.Type, d->Call, m.ReadOnly);
          break;
      }
    }
    if (const ClassInfo* info = FindClass(name)) addPublished(script, *cls, *info, FState, own);
    // TfrxCustomFill answers the properties of all three fill kinds; each fill's names are
    // appended to own so a later fill does not add a name an earlier one added.
    if (name == "TfrxCustomFill")
      for (const char* fill : kFillClasses) {
        const ClassInfo* info = FindClass(fill);
        addPublished(script, *cls, *info, FState, own);
        for (const PropInfo& p : info->Props) own.push_back(p.Name);
      }
  };
  // Table order guarantees each ancestor already exists when its descendants are added.
  for (const ClassEntry& c : kClasses) registerClass(c.Name, c.Ancestor);
  // Classes of the model the list above does not name (fonts, data set items…).
  for (const ClassInfo* ci : AllClasses()) {
    if (script.FindClass(ci->Name)) continue;
    // Remaining registry classes take their registry parent, or TPersistent when they have none.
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
  // Each registered method gets its own copy of the function.
  for (const auto& f : functions) {
    auto run = f.run;
    script.AddMethod(f.syntax, method([run](void*, TfsMethodHelper& c) { return run(c); }), f.category);
  }
  // The process-wide variable list is exposed through the same collection value as any
  // TfrxVariables.
  script.AddObject("frxGlobalVariables", FState->CollectionValue(&frxGlobalVariables(), "TfrxVariables").rawObject(),
                   "TfrxVariables");

  // Registry objects are looked up first, then foreign ones, then any hook installed before; an
  // unknown pointer gives an empty name.
  auto previous = script.OnGetObjectClass;
  script.OnGetObjectClass = [st = FState, previous](const void* o) -> std::string {
    auto it = st->Objects.find(o);
    if (it != st->Objects.end()) return it->second.Class->Name;
    auto f = st->Foreign.find(o);
    if (f != st->Foreign.end()) return f->second.Class;
    return previous ? previous(o) : std::string();
  };
  // Registered last; a later instance built for the same script replaces this mapping, and the
  // destructor below only erases an entry that still points to this instance.
  registry()[&script] = this;
}

TfrxScriptClasses::~TfrxScriptClasses() {
  auto it = registry().find(&FScript);
  if (it != registry().end() && it->second == this) registry().erase(it);
}

// A function-local static, shared by every script in the process.
std::unordered_map<const TfsScript*, TfrxScriptClasses*>& TfrxScriptClasses::registry() {
  static std::unordered_map<const TfsScript*, TfrxScriptClasses*> map;
  return map;
}

TfrxScriptClasses* TfrxScriptClasses::Of(const TfsScript& script) {
  auto it = registry().find(&script);
  return it == registry().end() ? nullptr : it->second;
}

// Only the fixed table, not the classes added later from the registry or TFont.
std::vector<std::pair<std::string, std::string>> TfrxScriptClasses::Classes() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const ClassEntry& c : kClasses) out.emplace_back(c.Name, c.Ancestor);
  return out;
}

std::vector<TfrxScriptMemberInfo> TfrxScriptClasses::Members() {
  std::vector<TfrxScriptMemberInfo> out;
  // A throwaway State is enough, since only the member descriptions are kept.
  for (const TfrxScriptMemberDef& d : ScriptMemberDefs(std::make_shared<State>())) out.push_back(d.Info);
  return out;
}

// The fallback report for file access policy when a component has no report of its own.
void TfrxScriptClasses::SetReport(TfrxReport* report) { FState->Report = report; }

// The property is added on TfrxComponent itself, so every descendant inherits it; the descendant
// is looked up by name on each read and an error names the owner by its Name, or by class when
// Name is empty. Nothing is added when the base class is missing, the name is empty or the name is
// already a member.
void TfrxScriptClasses::AddOwnedName(const std::string& name, const std::string& className) {
  TfsClassVariable* base = FScript.FindClass("TfrxComponent");
  if (!base || name.empty() || base->Find(name)) return;
  std::shared_ptr<State> st = FState;
  base->AddProperty(name, className, [st, name](void* inst, TfsClassVariable*, const std::string&) -> Variant {
    TfrxComponent& owner = st->As<TfrxComponent>(inst);
    TfrxComponent* found = owner.FindObject(name);
    if (!found) throw EfsScriptError("\"" + name + "\" is not inside " + (owner.Name().empty() ? owner.classInfo().Name : owner.Name()));
    return st->Value(found);
  });
}

// The family is taken from the class's ancestry: engine, outline or other; ForeignCheck later
// relies on it.
TfsCustomVariable* TfrxScriptClasses::AddForeignObject(const std::string& name, void* object,
                                                       const std::string& className) {
  if (!object) return nullptr;
  State::Family kind = State::Family::Other;
  if (TfsClassVariable* cls = FScript.FindClass(className)) {
    if (cls->InheritsFrom("TfrxCustomEngine")) kind = State::Family::Engine;
    else if (cls->InheritsFrom("TfrxCustomOutline")) kind = State::Family::Outline;
  }
  FState->ForeignValue(object, className, kind);
  return FScript.AddObject(name, object, className);
}

// The object is recorded before the script sees it, so its members can resolve it.
TfsCustomVariable* TfrxScriptClasses::AddObject(const std::string& name, TfrxPersistent* object) {
  if (!object) return nullptr;
  ObjectValue(object);
  return FScript.AddObject(name, static_cast<void*>(object), object->classInfo().Name);
}

Variant TfrxScriptClasses::ObjectValue(TfrxPersistent* object) {
  return FState->Value(object);
}

}  // namespace fr
