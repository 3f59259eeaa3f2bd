/*
 * Writes, for one printed object, attribute text saying how it differs from its template copy.
 * Each public function looks up a per-class Plan (kind flags plus property lookups), writes the
 * geometry difference first and then, for views, the published properties in the fixed name orders
 * below, the memo text and display format, and picture data. Plans are cached per thread, keyed by
 * class, so the property lookups run once per class per thread. The full description writes every
 * property without binary data, then the geometry difference, then binary data compared with the
 * copy's.
 */
#include "pages/object_difference.h"

#include <array>
#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "base/xml_document.h"
#include "report/bands.h"
#include "report/views.h"
#include "report/xml_serializer.h"

namespace fr {

namespace {

// Geometry counts as changed above 1e-9; Float properties use the looser 1e-6 test in
// propertyDifference.
bool differs(double a, double b) { return std::fabs(a - b) > 1e-9; }

// Each attribute begins with a space, e.g. ` Tag="3"`; the DisplayFormat code relies on that space
// to strip it off and add the prefix.
void put(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += EscapeText(value);
  out += '"';
}

// Wraps the font with its own class info so the serializer can walk its properties like any
// object's.
ObjRef fontOf(TfrxComponent& c) { return {static_cast<void*>(&c.FontRef()), &FontClassInfo()}; }

// The attributes of the difference operation, in the order they are written.
constexpr std::array<std::string_view, 8> kViewNames{"Align",      "Frame",    "Cursor", "Visibility",
                                                      "TagStr",     "FillType", "Fill",   "Hyperlink"};
// The memo attributes are split in two because the text attribute "u" is written between the two
// runs.
constexpr std::array<std::string_view, 7> kMemoNamesBeforeText{"AutoWidth", "CharSpacing", "GapX",
                                                                "GapY",      "HAlign",      "LineSpacing",
                                                                "UseDefaultCharset"};
constexpr std::array<std::string_view, 6> kMemoNamesAfterText{"ParagraphGap", "Rotation",  "RTLReading",
                                                               "Underlines",   "VAlign",    "WordWrap"};

// What the difference writer needs of one class, looked up once: the
// properties it compares (nullptr where the class does not publish one) and
// the class's kind.
struct Plan {
  bool Band = false, View = false, Memo = false, Binary = false;
  // Slot i holds the lookup of name i; a nullptr slot is skipped by propertyDifference.
  std::array<const PropInfo*, kViewNames.size()> View1{};
  std::array<const PropInfo*, kMemoNamesBeforeText.size()> Memo1{};
  std::array<const PropInfo*, kMemoNamesAfterText.size()> Memo2{};
};

template <std::size_t N>
void findAll(const ClassInfo& ci, const std::array<std::string_view, N>& names, std::array<const PropInfo*, N>& out) {
  for (std::size_t i = 0; i < N; ++i) out[i] = ci.Find(names[i]);
}

const Plan& planFor(const ClassInfo& ci) {
  // Plans are held by pointer, so the returned reference stays valid when the map rehashes;
  // entries are never removed.
  thread_local std::unordered_map<const ClassInfo*, std::unique_ptr<Plan>> plans;
  auto& slot = plans[&ci];
  if (!slot) {
    slot = std::make_unique<Plan>();
    slot->Band = ci.InheritsFrom(TfrxBand::StaticClass());
    slot->View = ci.InheritsFrom(TfrxView::StaticClass());
    slot->Memo = ci.InheritsFrom(TfrxCustomMemoView::StaticClass());
    slot->Binary = !ci.Binary.empty();
    findAll(ci, kViewNames, slot->View1);
    findAll(ci, kMemoNamesBeforeText, slot->Memo1);
    findAll(ci, kMemoNamesAfterText, slot->Memo2);
  }
  return *slot;
}

// Whether two nested objects would write no difference at all; exact
// equality of the kinds that have one spares the property walk.
bool sameNested(ObjRef a, ObjRef b) {
  // Objects of different classes are never treated as the same.
  if (a.Class != b.Class) return false;
  // Only frames and fills have a quick equality test; any other class returns false and goes
  // through the serializer's walk.
  if (a.Class == &TfrxFrame::StaticClass())
    return *static_cast<const TfrxFrame*>(static_cast<TfrxPersistent*>(a.Obj)) ==
           *static_cast<const TfrxFrame*>(static_cast<TfrxPersistent*>(b.Obj));
  if (auto* fill = dynamic_cast<const TfrxCustomFill*>(static_cast<TfrxPersistent*>(a.Obj)))
    return fill->Equals(*static_cast<const TfrxCustomFill*>(static_cast<TfrxPersistent*>(b.Obj)));
  return false;
}

// One published property of the object's class, written in the compact form
// (booleans "1"/"0", enumerations by ordinal) when it differs from the
// copy's value. Nested objects go through the serializer with the copy's
// object as ancestor.
void propertyDifference(std::string& out, TfrxXMLSerializer& s, ObjRef obj, ObjRef copy, const PropInfo* p) {
  if (!p) return;
  switch (p->Kind) {
    case PropKind::Object: {
      ObjRef sub = p->Object(obj.Obj), ancSub = p->Object(copy.Obj);
      if (!sub) return;
      // With a different class the nested object is written against no ancestor, so all of its
      // properties come out.
      if (ancSub.Class != sub.Class) ancSub = {};
      else if (sameNested(sub, ancSub)) return;
      out += s.PropertiesToText(sub, p->Name + ".", ancSub);
      return;
    }
    case PropKind::Collection:
    // Collections and component references are never written here.
    case PropKind::Component: return;
    case PropKind::Bool: {
      bool a = p->Get(obj.Obj).toBool(), b = p->Get(copy.Obj).toBool();
      if (a != b) put(out, p->Name, a ? "1" : "0");
      return;
    }
    case PropKind::Enum:
    case PropKind::Int:
    case PropKind::Set: {
      int a = p->Get(obj.Obj).toInt(), b = p->Get(copy.Obj).toInt();
      if (a != b) put(out, p->Name, std::to_string(a));
      return;
    }
    case PropKind::Float: {
      double a = p->Get(obj.Obj).toDouble(), b = p->Get(copy.Obj).toDouble();
      if (std::fabs(a - b) >= 1e-6) put(out, p->Name, FloatToXml(a));
      return;
    }
    default: {
      std::string a = GetPropText(obj, *p), b = GetPropText(copy, *p);
      if (a != b) put(out, p->Name, a);
    }
  }
}

template <std::size_t N>
void propertyDifferences(std::string& out, TfrxXMLSerializer& s, ObjRef obj, ObjRef copy,
                         const std::array<const PropInfo*, N>& props) {
  for (const PropInfo* p : props) propertyDifference(out, s, obj, copy, p);
}

void geometryDifference(std::string& out, TfrxComponent& obj, TfrxComponent& copy, const Plan& plan) {
  if (differs(obj.Left(), copy.Left())) put(out, "l", FloatToXml(obj.Left()));
  // A band writes its top even when it matches the copy's.
  if (plan.Band || differs(obj.Top(), copy.Top())) put(out, "t", FloatToXml(obj.Top()));
  // An AutoWidth memo never writes its width, however it changed.
  if (differs(obj.Width(), copy.Width()) && !(plan.Memo && static_cast<TfrxCustomMemoView&>(obj).AutoWidth))
    put(out, "w", FloatToXml(obj.Width()));
  if (differs(obj.Height(), copy.Height())) put(out, "h", FloatToXml(obj.Height()));
  if (obj.Visible() != copy.Visible()) put(out, "Visible", obj.Visible() ? "1" : "0");
  // The font is written only for objects not taking the parent font, and only when the font or its
  // PixelsPerInch differs; each font property gets the "Font." prefix.
  if (!obj.ParentFont() &&
      !(obj.Font() == copy.Font() && obj.Font().PixelsPerInch == copy.Font().PixelsPerInch)) {
    TfrxXMLSerializer s;
    out += s.PropertiesToText(fontOf(obj), "Font.", fontOf(copy));
  }
  if (obj.ParentFont() != copy.ParentFont()) put(out, "ParentFont", obj.ParentFont() ? "1" : "0");
  if (obj.Tag != copy.Tag) put(out, "Tag", std::to_string(obj.Tag));
}

}  // namespace

void AppendGeometryDifference(std::string& out, TfrxComponent& obj, TfrxComponent& copy) {
  geometryDifference(out, obj, copy, planFor(obj.classInfo()));
}

void AppendObjectDifference(std::string& out, TfrxComponent& obj, TfrxComponent& copy) {
  const ClassInfo& ci = obj.classInfo();
  const Plan& plan = planFor(ci);
  geometryDifference(out, obj, copy, plan);
  // Past the geometry, only views of exactly the copy's class are compared property by property.
  if (!plan.View || &ci != &copy.classInfo()) return;
  TfrxXMLSerializer s;
  ObjRef o = objRef(&obj), c = objRef(&copy);
  propertyDifferences(out, s, o, c, plan.View1);
  if (plan.Memo) {
    auto& memo = static_cast<TfrxCustomMemoView&>(obj);
    auto& copyMemo = static_cast<TfrxCustomMemoView&>(copy);
    propertyDifferences(out, s, o, c, plan.Memo1);
    // The text is written even when it equals the copy's.
    put(out, "u", memo.Text());
    propertyDifferences(out, s, o, c, plan.Memo2);
    // The display format is compared only for memos with exactly one format.
    if (memo.Formats.Count() == 1) {
      // The copy gets its first format on access; it stays a copy-only change.
      TfrxFormat& mine = memo.DisplayFormat();
      TfrxFormat& theirs = copyMemo.DisplayFormat();
      if (!(mine == theirs)) {
        ObjRef f = objRef(&mine), cf = objRef(&theirs);
        // Each field is written to a scratch string and re-prefixed: ` Kind="1"` becomes `
        // DisplayFormat.Kind="1"`.
        for (std::string_view n : {"Kind", "DecimalSeparator", "ThousandSeparator", "FormatStr"}) {
          std::string part;
          propertyDifference(part, s, f, cf, f.Class->Find(n));
          if (!part.empty()) out += " DisplayFormat." + part.substr(1);
        }
      }
    }
    // These flags are written only when set; a cleared flag writes nothing.
    if (memo.FirstParaBreak) put(out, "FirstParaBreak", "1");
    if (memo.LastParaBreak) put(out, "LastParaBreak", "1");
  }
  // Pictures travel with the object: no picture cache stands behind the store.
  if (plan.Binary) out += s.BinaryDataText(o, {}, c);
}

// Views that are not memos are stored in full; bands and every other class are not.
bool StoredInFull(const ClassInfo& ci) {
  const Plan& plan = planFor(ci);
  return plan.View && !plan.Memo;
}

void AppendFullDescription(std::string& out, TfrxComponent& obj, TfrxComponent& copy) {
  TfrxXMLSerializer s;
  // Binary data is left out of the full walk so that the final step writes it only where it
  // differs from the copy's.
  s.WriteBinaryData = false;
  ObjRef o = objRef(&obj);
  out += s.PropertiesToText(o);
  AppendGeometryDifference(out, obj, copy);
  if (planFor(obj.classInfo()).Binary) out += s.BinaryDataText(o, {}, objRef(&copy));
}

}  // namespace fr
