#include "pages/object_difference.h"

#include <cmath>
#include <initializer_list>
#include <string_view>

#include "base/xml_document.h"
#include "report/xml_serializer.h"
#include "report/bands.h"
#include "report/views.h"

namespace fr {

namespace {

bool differs(double a, double b) { return std::fabs(a - b) > 1e-9; }

void put(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += EscapeText(value);
  out += '"';
}

ObjRef fontOf(TfrxComponent& c) { return {static_cast<void*>(&c.FontRef()), &FontClassInfo()}; }

// One published property, written in the compact form (booleans "1"/"0",
// enumerations by ordinal) when it differs from the copy's value. Nested
// objects go through the serializer with the copy's object as ancestor.
void propertyDifference(std::string& out, TfrxXMLSerializer& s, ObjRef obj, ObjRef copy, std::string_view name) {
  const PropInfo* p = obj.Class->Find(name);
  const PropInfo* q = copy.Class->Find(name);
  if (!p || !q || p->Kind != q->Kind) return;
  switch (p->Kind) {
    case PropKind::Object: {
      ObjRef sub = p->Object(obj.Obj), ancSub = q->Object(copy.Obj);
      if (!sub) return;
      if (ancSub.Class != sub.Class) ancSub = {};
      out += s.PropertiesToText(sub, std::string(name) + ".", ancSub);
      return;
    }
    case PropKind::Collection:
    case PropKind::Component: return;
    case PropKind::Bool: {
      bool a = p->Get(obj.Obj).toBool(), b = q->Get(copy.Obj).toBool();
      if (a != b) put(out, name, a ? "1" : "0");
      return;
    }
    case PropKind::Enum:
    case PropKind::Int:
    case PropKind::Set: {
      int a = p->Get(obj.Obj).toInt(), b = q->Get(copy.Obj).toInt();
      if (a != b) put(out, name, std::to_string(a));
      return;
    }
    case PropKind::Float: {
      double a = p->Get(obj.Obj).toDouble(), b = q->Get(copy.Obj).toDouble();
      if (std::fabs(a - b) >= 1e-6) put(out, name, FloatToXml(a));
      return;
    }
    default: {
      std::string a = GetPropText(obj, *p), b = GetPropText(copy, *q);
      if (a != b) put(out, name, a);
    }
  }
}

void propertyDifferences(std::string& out, TfrxXMLSerializer& s, ObjRef obj, ObjRef copy,
                         std::initializer_list<std::string_view> names) {
  for (auto n : names) propertyDifference(out, s, obj, copy, n);
}

}  // namespace

std::string GeometryDifference(TfrxComponent& obj, TfrxComponent& copy) {
  std::string out;
  if (differs(obj.Left(), copy.Left())) put(out, "l", FloatToXml(obj.Left()));
  if (dynamic_cast<TfrxBand*>(&obj) || differs(obj.Top(), copy.Top())) put(out, "t", FloatToXml(obj.Top()));
  auto* memo = dynamic_cast<TfrxCustomMemoView*>(&obj);
  if (differs(obj.Width(), copy.Width()) && !(memo && memo->AutoWidth)) put(out, "w", FloatToXml(obj.Width()));
  if (differs(obj.Height(), copy.Height())) put(out, "h", FloatToXml(obj.Height()));
  if (obj.Visible() != copy.Visible()) put(out, "Visible", obj.Visible() ? "1" : "0");
  if (!obj.ParentFont()) {
    TfrxXMLSerializer s;
    out += s.PropertiesToText(fontOf(obj), "Font.", fontOf(copy));
  }
  if (obj.ParentFont() != copy.ParentFont()) put(out, "ParentFont", obj.ParentFont() ? "1" : "0");
  if (obj.Tag != copy.Tag) put(out, "Tag", std::to_string(obj.Tag));
  return out;
}

std::string ObjectDifference(TfrxComponent& obj, TfrxComponent& copy) {
  std::string out = GeometryDifference(obj, copy);
  auto* view = dynamic_cast<TfrxView*>(&obj);
  if (!view || &obj.classInfo() != &copy.classInfo()) return out;
  TfrxXMLSerializer s;
  ObjRef o = objRef(&obj), c = objRef(&copy);
  propertyDifferences(out, s, o, c, {"Align", "Frame", "Cursor", "Visibility", "TagStr", "FillType", "Fill", "Hyperlink"});
  if (auto* memo = dynamic_cast<TfrxCustomMemoView*>(&obj)) {
    auto* copyMemo = static_cast<TfrxCustomMemoView*>(&copy);
    propertyDifferences(out, s, o, c,
                        {"AutoWidth", "CharSpacing", "GapX", "GapY", "HAlign", "LineSpacing", "UseDefaultCharset"});
    put(out, "u", memo->Text());
    propertyDifferences(out, s, o, c, {"ParagraphGap", "Rotation", "RTLReading", "Underlines", "VAlign", "WordWrap"});
    if (memo->Formats.Count() == 1) {
      // The copy gets its first format on access; it stays a copy-only change.
      ObjRef f = objRef(&memo->DisplayFormat()), cf = objRef(&copyMemo->DisplayFormat());
      for (std::string_view n : {"Kind", "DecimalSeparator", "ThousandSeparator", "FormatStr"}) {
        std::string part;
        propertyDifference(part, s, f, cf, n);
        if (!part.empty()) out += " DisplayFormat." + part.substr(1);
      }
    }
    if (memo->FirstParaBreak) put(out, "FirstParaBreak", "1");
    if (memo->LastParaBreak) put(out, "LastParaBreak", "1");
  }
  // Pictures travel with the object: no picture cache stands behind the store.
  if (!obj.classInfo().Binary.empty()) {
    std::string mine = s.PropertiesToText(o, "", c);
    auto pos = mine.find(" PropData=\"");
    if (pos != std::string::npos) out += mine.substr(pos, mine.find('"', pos + 11) + 1 - pos);
  }
  return out;
}

}  // namespace fr
