/*
 * Gives name-based access to the properties of report objects. Each ClassInfo indexes its Props in
 * an open-addressing hash table for case-insensitive lookup, and Reindex must run after Props is
 * filled. FindProperty resolves dotted paths through object-valued properties, and GetPropValue
 * and SetPropValue read and write the property it finds. Text helpers turn values to and from
 * their stored text, with floats always using '.' as the decimal point.
 */
#include "report/properties.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "report/component.h"
#include "report/text_codec.h"

namespace fr {

int EnumInfo::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < Names.size(); ++i)
    if (SameTextAscii(Names[i], name)) return static_cast<int>(i);
  return -1;
}

ObjRef objRef(TfrxPersistent* p) {
  if (!p) return {};
  return {static_cast<void*>(p), &p->classInfo()};
}

namespace {

// 32-bit FNV-1a with ASCII capitals folded to lower case, so names that SameTextAscii treats as
// equal land in the same slot.
std::uint32_t foldedHash(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    h = (h ^ c) * 16777619u;
  }
  return h;
}

}  // namespace

void ClassInfo::Reindex() {
  std::size_t size = 8;
  while (size < Props.size() * 2) size *= 2;
  FSlots.assign(size, -1);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < Props.size(); ++i) {
    std::size_t at = foldedHash(Props[i].Name) & mask;
    // A name declared twice keeps its first entry, as a lookup by name would.
    bool taken = false;
    while (FSlots[at] >= 0) {
      if (SameTextAscii(Props[static_cast<std::size_t>(FSlots[at])].Name, Props[i].Name)) taken = true;
      at = (at + 1) & mask;
    }
    if (!taken) FSlots[at] = static_cast<std::int16_t>(i);
  }
}

const PropInfo* ClassInfo::Find(std::string_view name) const {
  // Empty until Reindex has run; until then every lookup fails.
  if (FSlots.empty()) return nullptr;
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t at = foldedHash(name) & mask; FSlots[at] >= 0; at = (at + 1) & mask) {
    const PropInfo& p = Props[static_cast<std::size_t>(FSlots[at])];
    if (SameTextAscii(p.Name, name)) return &p;
  }
  return nullptr;
}

int ClassInfo::IndexOf(const PropInfo* p) const {
  // Only pointers into this class's own Props array have an index; any other pointer gives -1.
  if (Props.empty() || p < Props.data() || p >= Props.data() + Props.size()) return -1;
  return static_cast<int>(p - Props.data());
}

bool ClassInfo::InheritsFrom(const ClassInfo& other) const {
  // Compares class identities up the Parent chain, starting with the class itself.
  for (const ClassInfo* c = this; c; c = c->Parent)
    if (c == &other) return true;
  return false;
}

std::string FloatToXml(double v) {
  // Non-finite values and both zeros are written as "0".
  if (!std::isfinite(v) || v == 0) return "0";
  // The "%.15g" form, without the cost of printf: every prepared object
  // writes a few of these.
  char buf[40];
  // Example: 1.0/3 gives "0.333333333333333" and 1e20 gives "1e+20".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

bool XmlToFloat(std::string_view s, double& out) {
  std::string t;
  t.reserve(s.size());
  // Spaces are dropped and a comma is read as the decimal point, so "1 234,5" gives 1234.5.
  for (char c : s) {
    if (c == ' ') continue;
    t += c == ',' ? '.' : c;
  }
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  if (*b == '+') ++b;
  double v = 0;
  auto r = std::from_chars(b, e, v);
  // The whole text must parse and give a finite value; otherwise out is left unchanged.
  if (r.ec != std::errc() || r.ptr != e || !std::isfinite(v)) return false;
  out = v;
  return true;
}

namespace {

std::vector<std::string_view> splitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    auto p = path.find('.', start);
    // Example: "Font.Name" gives "Font" and "Name"; a path without dots is a single part.
    parts.push_back(path.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

[[noreturn]] void unknown(const ObjRef& obj, std::string_view path) {
  throw EReportError("Unknown property " + (obj.Class ? obj.Class->Name + "." : std::string()) + std::string(path));
}

}  // namespace

const PropInfo* FindProperty(ObjRef obj, std::string_view path, ObjRef* holder,
                             std::vector<std::pair<ObjRef, const PropInfo*>>* chain) {
  if (!obj) return nullptr;
  auto parts = splitPath(path);
  ObjRef cur = obj;
  // Every part but the last must be an Object-kind property with a non-null value, and the object
  // it yields is searched next. For "Font.Name" the holder becomes the font and chain records the
  // owner together with Font.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const PropInfo* p = cur.Class->Find(parts[i]);
    if (!p) return nullptr;
    if (i + 1 == parts.size()) {
      if (holder) *holder = cur;
      return p;
    }
    if (p->Kind != PropKind::Object) return nullptr;
    if (chain) chain->push_back({cur, p});
    cur = p->Object(cur.Obj);
    if (!cur) return nullptr;
  }
  return nullptr;
}

Variant GetPropValue(ObjRef obj, std::string_view path) {
  ObjRef h;
  const PropInfo* p = FindProperty(obj, path, &h);
  if (!p) unknown(obj, path);
  switch (p->Kind) {
    // Object, Component and Collection kinds return the object itself. Other kinds return the
    // getter's value, or an empty Variant when there is no getter.
    case PropKind::Object: return Variant::Object(p->Object(h.Obj).Obj);
    case PropKind::Component: return Variant::Object(p->GetRef(h.Obj));
    case PropKind::Collection: return Variant::Object(p->Items(h.Obj));
    default: return p->Get ? p->Get(h.Obj) : Variant();
  }
}

void SetPropValue(ObjRef obj, std::string_view path, const Variant& value) {
  ObjRef h;
  std::vector<std::pair<ObjRef, const PropInfo*>> chain;
  const PropInfo* p = FindProperty(obj, path, &h, &chain);
  if (!p) unknown(obj, path);
  if (p->ReadOnly) throw EReportError("Property " + p->Name + " is read-only");
  switch (p->Kind) {
    case PropKind::Object:
    case PropKind::Collection: throw EReportError("Property " + p->Name + " is an object");
    case PropKind::Component:
      p->SetRef(h.Obj, static_cast<TfrxComponent*>(value.isNullOrEmpty() ? nullptr : value.toObject()));
      break;
    case PropKind::Enum:
    case PropKind::Set:
      // A string given to an enum or set property is parsed as text, so a member name is accepted;
      // other values fall through to Set.
      if (value.isString()) {
        SetPropText(h, *p, value.rawString());
        break;
      }
      [[fallthrough]];
    default: p->Set(h.Obj, value);
  }
  // Innermost first: each owner whose object property the path passed through gets its Changed
  // callback, so it learns that its sub-object changed.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (it->second->Changed) it->second->Changed(it->first.Obj);
}

std::string GetPropText(ObjRef obj, const PropInfo& p) {
  switch (p.Kind) {
    case PropKind::Component: {
      TfrxComponent* c = p.GetRef(obj.Obj);
      return c ? c->Name() : std::string();
    }
    case PropKind::Object:
    case PropKind::Collection: return {};
    default: return PropValueText(p, p.Get(obj.Obj));
  }
}

std::string PropValueText(const PropInfo& p, const Variant& v) {
  switch (p.Kind) {
    // The Bool kind writes "True" or "False", while a bool held by a Variant-kind property is
    // written as "1" or "0".
    case PropKind::Bool: return v.toBool() ? "True" : "False";
    case PropKind::Enum: {
      int n = v.toInt();
      // An enum value outside the names, or one with no EnumInfo, is written as its number.
      if (p.Enum && n >= 0 && n < static_cast<int>(p.Enum->Names.size())) return p.Enum->Names[static_cast<std::size_t>(n)];
      return std::to_string(n);
    }
    case PropKind::Int:
    case PropKind::Set: return std::to_string(v.toInt());
    case PropKind::Float: return FloatToXml(v.toDouble());
    case PropKind::String:
    case PropKind::StringList: return v.isString() ? v.rawString() : v.toString();
    case PropKind::Variant: {
      switch (v.type()) {
        case VarType::Bool: return v.rawBool() ? "1" : "0";
        case VarType::Int:
        case VarType::Int64: return std::to_string(v.toInt64());
        case VarType::Double: return FloatToXml(v.rawDouble());
        case VarType::Date: return DateTimeToStr(v.rawDouble());
        case VarType::String: return v.rawString();
        default: return {};
      }
    }
    default: return {};
  }
}

bool PropTextValue(const PropInfo& p, std::string_view text, Variant& out) {
  auto asInt = [&](int& n) {
    std::int64_t v = 0;
    // Accepts INT32_MIN through UINT32_MAX. Values above INT32_MAX wrap through the unsigned cast,
    // so "4294967295" becomes -1.
    if (!TryStrToInt64(text, v) || v < INT32_MIN || v > static_cast<std::int64_t>(UINT32_MAX)) return false;
    n = static_cast<int>(static_cast<std::uint32_t>(v));
    return true;
  };
  switch (p.Kind) {
    case PropKind::Bool: {
      int n = 0;
      // Accepts "True" or "False" in any ASCII case, or any integer, with nonzero meaning true.
      if (SameTextAscii(text, "True")) out = Variant(true);
      else if (SameTextAscii(text, "False")) out = Variant(false);
      else if (asInt(n)) out = Variant(n != 0);
      else return false;
      return true;
    }
    case PropKind::Enum: {
      int n = 0;
      int count = p.Enum ? static_cast<int>(p.Enum->Names.size()) : 0;
      // Numeric enum text must be an index within the names; any other text is looked up as a
      // name.
      if (asInt(n)) {
        if (n < 0 || n >= count) return false;
      } else {
        n = p.Enum ? p.Enum->IndexOf(text) : -1;
        if (n < 0) return false;
      }
      out = Variant(n);
      return true;
    }
    case PropKind::Int:
    case PropKind::Set: {
      int n = 0;
      if (!asInt(n)) return false;
      out = Variant(n);
      return true;
    }
    case PropKind::Float: {
      double d = 0;
      if (!XmlToFloat(text, d)) return false;
      out = Variant(d);
      return true;
    }
    case PropKind::String:
    case PropKind::StringList:
    case PropKind::Variant: out = Variant(std::string(text)); return true;
    default: return false;
  }
}

void SetPropText(ObjRef obj, const PropInfo& p, std::string_view text) {
  Variant v;
  // Throws EReportError naming the text and the property when the text cannot be converted.
  if (!PropTextValue(p, text, v))
    throw EReportError("Invalid value \"" + std::string(text) + "\" for property " + p.Name);
  p.Set(obj.Obj, v);
}

bool IsDefault(ObjRef obj, const PropInfo& p) {
  if (!p.HasDefault || !p.Get) return false;
  return IsDefaultValue(p, p.Get(obj.Obj));
}

bool IsDefaultValue(const PropInfo& p, const Variant& v) {
  if (!p.HasDefault) return false;
  switch (p.Kind) {
    case PropKind::Bool: return v.toBool() == p.Default.toBool();
    // Floats within 1e-6 count as equal, Variant kinds need an identical value, and kinds not
    // listed compare as integers.
    case PropKind::Float: return std::fabs(v.toDouble() - p.Default.toDouble()) < 1e-6;
    case PropKind::String:
    case PropKind::StringList: return v.toString() == p.Default.toString();
    case PropKind::Variant: return v.identical(p.Default);
    default: return v.toInt() == p.Default.toInt();
  }
}

}  // namespace fr
