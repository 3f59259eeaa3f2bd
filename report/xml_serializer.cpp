#include "report/xml_serializer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>

#include "report/component.h"
#include "report/datasets.h"
#include "report/report.h"
#include "report/resources.h"
#include "report/views.h"

namespace fr {

namespace {

const char kHex[] = "0123456789ABCDEF";

std::string toHex(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    r += kHex[c >> 4];
    r += kHex[c & 15];
  }
  return r;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Bounds-checked reads of the binary property block; a short read sticks.
class ByteReader {
 public:
  explicit ByteReader(std::string_view d) : FData(d) {}
  bool Ok() const { return FOk; }
  bool AtEnd() const { return FPos >= FData.size(); }
  std::uint32_t U8() {
    if (!Need(1)) return 0;
    return static_cast<unsigned char>(FData[FPos++]);
  }
  std::uint32_t U32() {
    if (!Need(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(FData[FPos++])) << (8 * i);
    return v;
  }
  std::string Bytes(std::size_t n) {
    if (!Need(n)) return {};
    std::string r(FData.substr(FPos, n));
    FPos += n;
    return r;
  }

 private:
  bool Need(std::size_t n) {
    if (!FOk || FData.size() - FPos < n) {
      FOk = false;
      return false;
    }
    return true;
  }
  std::string_view FData;
  std::size_t FPos = 0;
  bool FOk = true;
};

const TfrxComponent* rootOf(const TfrxComponent* c) {
  while (c->Parent()) c = c->Parent();
  return c;
}

bool isComponent(ObjRef obj) { return obj.Class && obj.Class->InheritsFrom(TfrxComponent::StaticClass()); }

TfrxComponent* asComponent(ObjRef obj) {
  if (!isComponent(obj)) return nullptr;
  return static_cast<TfrxComponent*>(static_cast<TfrxPersistent*>(obj.Obj));
}

bool sameValue(const PropInfo& p, ObjRef a, const PropInfo& q, ObjRef b) {
  Variant x = p.Get(a.Obj), y = q.Get(b.Obj);
  switch (p.Kind) {
    case PropKind::Float: return std::fabs(x.toDouble() - y.toDouble()) < 1e-6;
    case PropKind::String:
    case PropKind::StringList: return x.toString() == y.toString();
    case PropKind::Variant: return x.identical(y);
    case PropKind::Bool: return x.toBool() == y.toBool();
    default: return x.toInt() == y.toInt();
  }
}

}  // namespace

std::uint32_t Crc32(std::string_view data) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void TfrxXMLSerializer::AddError(const std::string& message) {
  auto it = std::lower_bound(Errors.begin(), Errors.end(), message);
  if (it != Errors.end() && *it == message) return;
  Errors.insert(it, message);
}

// ---------------------------------------------------------------- writing

std::string TfrxXMLSerializer::PropertiesToText(ObjRef obj, const std::string& prefix, ObjRef ancestor) {
  if (!obj) return {};
  if (!ancestor && OnFindAncestor)
    if (TfrxComponent* c = asComponent(obj))
      if (TfrxComponent* a = OnFindAncestor(c->Name())) ancestor = objRef(a);
  TfrxComponent* comp = asComponent(obj);
  TfrxComponent* ancComp = asComponent(ancestor);
  if (comp) comp->IsWriting = true;
  if (ancComp) ancComp->IsWriting = true;

  std::string out;
  auto put = [&](const std::string& name, const std::string& value) {
    out += ' ';
    out += prefix;
    out += name;
    out += "=\"";
    out += EscapeText(value);
    out += '"';
  };
  for (const PropInfo& p : obj.Class->Props) {
    if (!p.Stored || (p.IsStored && !p.IsStored(obj.Obj))) continue;
    const PropInfo* ap = ancestor ? ancestor.Class->Find(p.Name) : nullptr;
    if (ap && ap->Kind != p.Kind) ap = nullptr;
    switch (p.Kind) {
      case PropKind::Collection: break;
      case PropKind::Object: {
        ObjRef sub = p.Object(obj.Obj);
        ObjRef ancSub = ap ? ap->Object(ancestor.Obj) : ObjRef{};
        if (ancSub.Class != sub.Class) ancSub = {};
        out += PropertiesToText(sub, prefix + p.Name + ".", ancSub);
        break;
      }
      case PropKind::Component: {
        TfrxComponent* c = p.GetRef(obj.Obj);
        if (ap) {
          TfrxComponent* a = ap->GetRef(ancestor.Obj);
          std::string cn = c ? c->Name() : std::string(), an = a ? a->Name() : std::string();
          if (SameTextAscii(cn, an) && !WriteAllValues) break;
          put(p.Name, c ? cn : std::string("nil"));
        } else if (c) {
          put(p.Name, c->Name());
        }
        break;
      }
      default: {
        if (!WriteAllValues) {
          if (ap) {
            if (sameValue(p, obj, *ap, ancestor)) break;
          } else if (p.Kind == PropKind::Variant) {
            // Null has no text form; leaving it out keeps it Null on reading.
            if (p.Get(obj.Obj).isNullOrEmpty()) break;
          } else if (p.Kind == PropKind::String || p.Kind == PropKind::StringList) {
            if (p.Get(obj.Obj).toString() == (p.HasDefault ? p.Default.toString() : std::string())) break;
          } else if (p.Kind != PropKind::Float && IsDefault(obj, p)) {
            break;
          }
        }
        put(p.Kind == PropKind::StringList ? p.Name + ".Text" : p.Name, GetPropText(obj, p));
      }
    }
  }
  std::string bin = BinaryData(obj);
  if (!bin.empty()) {
    bool same = false;
    if (ancestor) same = Crc32(BinaryData(ancestor)) == Crc32(bin);
    if (!same) put("PropData", toHex(bin));
  }
  if (comp) comp->IsWriting = false;
  if (ancComp) ancComp->IsWriting = false;
  return out;
}

std::string TfrxXMLSerializer::BinaryData(ObjRef obj) const {
  if (!obj) return {};
  std::string out;
  for (const BinaryProp& b : obj.Class->Binary) {
    std::string data = b.Get(obj.Obj);
    if (data.empty() || b.Name.size() > 255) continue;
    out += static_cast<char>(b.Name.size());
    out += b.Name;
    std::uint32_t n = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>((n >> (8 * i)) & 0xFF);
    out += data;
  }
  return out;
}

void TfrxXMLSerializer::SaveElement(TfrxComponent& c, TfrxXMLItem& item, bool saveChildren, bool isRoot) {
  item.Name = c.IsAncestor && !SerializeFullClassNames ? std::string("inherited") : c.classInfo().Name;
  std::string text;
  if (!isRoot) text = " Name=\"" + EscapeText(c.Name()) + "\"";
  text += PropertiesToText(objRef(&c));
  item.Text = std::move(text);
  for (const PropInfo& p : c.classInfo().Props) {
    if (p.Kind != PropKind::Collection || !p.Stored || (p.IsStored && !p.IsStored(&c))) continue;
    TfrxCollection* coll = p.Items(static_cast<TfrxPersistent*>(&c));
    if (!coll || coll->Count() == 0) continue;
    TfrxXMLItem& list = item.Add(p.Name);
    for (int i = 0; i < coll->Count(); ++i) list.Add("item").Text = PropertiesToText(objRef(coll->Item(i)));
  }
  if (saveChildren)
    for (TfrxComponent* child : c.Objects()) SaveElement(*child, item.Add(), true, false);
}

void TfrxXMLSerializer::SaveTree(TfrxComponent& root, bool saveChildren, TfrxXMLDocument& doc) {
  doc.Indented = true;
  SaveElement(root, doc.Root(), saveChildren, true);
  if (OnSaveCustomData) OnSaveCustomData(doc.Root().Add("FrxCustomData"));
}

std::string TfrxXMLSerializer::DescribeObject(TfrxComponent& c) {
  return c.classInfo().Name + PropertiesToText(objRef(&c));
}

void TfrxXMLSerializer::WriteEmptyElement(std::ostream& stream, TfrxComponent& c) {
  stream << '<' << c.classInfo().Name << PropertiesToText(objRef(&c)) << "/>";
}

// ---------------------------------------------------------------- reading

void TfrxXMLSerializer::TextToProperties(std::string_view text, ObjRef obj) {
  std::size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    auto eq = text.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string_view name = text.substr(i, eq - i);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    auto q1 = text.find('"', eq);
    if (q1 == std::string_view::npos) break;
    auto q2 = text.find('"', q1 + 1);
    if (q2 == std::string_view::npos) {
      AddError("Unterminated value of " + std::string(name));
      break;
    }
    std::string_view value = text.substr(q1 + 1, q2 - q1 - 1);
    i = q2 + 1;
    if (name.empty()) continue;
    try {
      SetAttribute(obj, name, value);
    } catch (const std::exception& e) {
      AddError(e.what());
    }
  }
}

void TfrxXMLSerializer::SetAttribute(ObjRef obj, std::string_view name, std::string_view raw) {
  std::string value = UnescapeText(raw);
  TfrxComponent* comp = asComponent(obj);
  if (name.size() == 1 && comp) {
    double d = 0;
    auto number = [&] {
      if (!XmlToFloat(value, d)) throw EReportError("Invalid value \"" + value + "\" for property " + std::string(name));
      return d;
    };
    auto* memo = dynamic_cast<TfrxCustomMemoView*>(comp);
    switch (name[0]) {
      case 'l': comp->SetLeft(number()); return;
      case 't': comp->SetTop(number()); return;
      case 'w': comp->SetWidth(number()); return;
      case 'h': comp->SetHeight(number()); return;
      case 'u':
      case 'x':
        if (memo) {
          memo->SetText(LegacyToUtf8(value));
          return;
        }
        break;
      default: break;
    }
  }
  if (SameTextAscii(name, "PropData")) {
    ReadBinaryData(obj, value);
    return;
  }
  if (SameTextAscii(name, "Name") && comp && dynamic_cast<TfrxReport*>(comp)) return;

  auto unknown = [&]() {
    AddError(frxResources().Get("xrCantFindProp") + " " + obj.Class->Name + "." + std::string(name));
  };
  std::vector<std::pair<ObjRef, const PropInfo*>> chain;
  ObjRef cur = obj;
  std::size_t start = 0;
  const PropInfo* p = nullptr;
  for (;;) {
    auto dot = name.find('.', start);
    std::string_view part = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    p = cur.Class->Find(part);
    if (!p) return unknown();
    if (dot == std::string_view::npos) break;
    std::string_view rest = name.substr(dot + 1);
    if (p->Kind == PropKind::StringList && SameTextAscii(rest, "Text")) break;
    if (p->Kind != PropKind::Object) return unknown();
    chain.push_back({cur, p});
    cur = p->Object(cur.Obj);
    if (!cur) return unknown();
    start = dot + 1;
  }
  if (p->ReadOnly) return;
  switch (p->Kind) {
    case PropKind::Component:
      if (value.empty() || value == "nil") p->SetRef(cur.Obj, nullptr);
      else FFixups.push_back({cur, p, value});
      break;
    case PropKind::Object:
    case PropKind::Collection: return unknown();
    case PropKind::String:
    case PropKind::StringList:
    case PropKind::Variant: SetPropText(cur, *p, LegacyToUtf8(value)); break;
    default: SetPropText(cur, *p, value);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if (it->second->Changed) it->second->Changed(it->first.Obj);
}

void TfrxXMLSerializer::ReadBinaryData(ObjRef obj, std::string_view hex) {
  if (hex.size() % 2) {
    AddError("Invalid PropData of " + obj.Class->Name);
    return;
  }
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int a = hexDigit(hex[i]), b = hexDigit(hex[i + 1]);
    if (a < 0 || b < 0) {
      AddError("Invalid PropData of " + obj.Class->Name);
      return;
    }
    bytes += static_cast<char>(a * 16 + b);
  }
  ByteReader r(bytes);
  while (!r.AtEnd()) {
    std::string name = r.Bytes(r.U8());
    std::string data = r.Bytes(r.U32());
    if (!r.Ok()) {
      AddError("Invalid PropData of " + obj.Class->Name);
      return;
    }
    auto it = std::find_if(obj.Class->Binary.begin(), obj.Class->Binary.end(),
                           [&](const BinaryProp& b) { return b.Name == name; });
    if (it == obj.Class->Binary.end()) {
      AddError(frxResources().Get("xrCantFindProp") + " " + obj.Class->Name + "." + name);
      return;
    }
    it->Set(obj.Obj, data);
  }
}

TfrxComponent* TfrxXMLSerializer::FindComponent(const std::string& name) const {
  if (Owner) {
    if (TfrxComponent* c = Owner->FindObject(name)) return c;
    if (SameTextAscii(Owner->Name(), name) && !name.empty()) return Owner;
  }
  // Components outside the report (the data sources of the window that owns it).
  return frxDataSetList().FindByName(name);
}

void TfrxXMLSerializer::LoadCollection(TfrxCollection& coll, TfrxXMLItem& item) {
  auto* vars = dynamic_cast<TfrxVariables*>(&coll);
  for (int i = 0; i < item.Count(); ++i) {
    TfrxXMLItem& child = item.Items(i);
    TfrxPersistent* target = nullptr;
    if (vars) {
      std::string inherited = child.Prop("InheritedName");
      if (!inherited.empty()) target = vars->FindInherited(inherited);
    }
    if (!target) target = coll.AddItem();
    TextToProperties(child.Text, objRef(target));
  }
}

void TfrxXMLSerializer::LoadElement(TfrxComponent& c, TfrxXMLItem& item, bool isRoot) {
  c.IsLoading = true;
  FLoaded.push_back(&c);
  (void)isRoot;
  TextToProperties(item.Text, objRef(&c));
  const std::string cantFind = frxResources().Get("xrCantFindClass");
  for (int i = 0; i < item.Count(); ++i) {
    TfrxXMLItem& child = item.Items(i);
    if (SameTextAscii(child.Name, "FrxCustomData")) {
      if (OnGetCustomData) OnGetCustomData(child);
      continue;
    }
    if (const PropInfo* cp = c.classInfo().Find(child.Name); cp && cp->Kind == PropKind::Collection) {
      if (TfrxCollection* coll = cp->Items(static_cast<TfrxPersistent*>(&c))) LoadCollection(*coll, child);
      continue;
    }
    bool inherited = SameTextAscii(child.Name, "inherited");
    const ClassInfo* cls = inherited ? nullptr : FindClass(child.Name);
    if (!inherited && (!cls || !cls->Create)) {
      AddError(cantFind + " " + child.Name);
      continue;
    }
    std::string name = child.Prop("Name");
    TfrxComponent* existing = name.empty() ? nullptr : FindComponent(name);
    // Only a component of this very tree may be taken over, never one of its ancestors.
    if (existing && rootOf(existing) != rootOf(&c)) existing = nullptr;
    for (const TfrxComponent* p = &c; existing && p; p = p->Parent())
      if (p == existing) existing = nullptr;
    if (existing && !inherited && &existing->classInfo() != cls) existing = nullptr;
    TfrxComponent* target = existing;
    if (inherited && !target) {
      AddError(cantFind + " inherited " + name);
      continue;
    }
    bool created = false;
    if (!target) {
      target = cls->Create();
      created = true;
    }
    try {
      target->SetParent(&c);
    } catch (const std::exception& e) {
      AddError(e.what());
      if (created) delete target;
      continue;
    }
    LoadElement(*target, child, false);
  }
}

void TfrxXMLSerializer::LoadTree(TfrxComponent& root, TfrxXMLItem& item) {
  LoadElement(root, item, true);
  Fixup();
}

void TfrxXMLSerializer::LoadObjectText(ObjRef obj, std::string_view text) {
  TextToProperties(text, obj);
  Fixup();
}

TfrxComponent* TfrxXMLSerializer::CreateFromDescription(TfrxComponent* owner, std::string_view description) {
  auto sp = description.find(' ');
  std::string_view cls = description.substr(0, sp);
  const ClassInfo* ci = FindClass(cls);
  if (!ci || !ci->Create) {
    AddError(frxResources().Get("xrCantFindClass") + " " + std::string(cls));
    return nullptr;
  }
  TfrxComponent* c = ci->Create();
  if (owner) {
    try {
      c->SetParent(owner);
    } catch (const std::exception& e) {
      AddError(e.what());
      delete c;
      return nullptr;
    }
  }
  if (sp != std::string_view::npos) LoadObjectText(objRef(c), description.substr(sp));
  return c;
}

void TfrxXMLSerializer::Fixup() {
  std::vector<TfrxFixupItem> fixups;
  fixups.swap(FFixups);
  for (const TfrxFixupItem& f : fixups) {
    TfrxComponent* target = FindComponent(f.Value);
    if (!target) continue;
    try {
      f.Prop->SetRef(f.Obj.Obj, target);
    } catch (const std::exception& e) {
      AddError(e.what());
    }
  }
  std::vector<TfrxComponent*> loaded;
  loaded.swap(FLoaded);
  for (TfrxComponent* c : loaded) {
    if (!dynamic_cast<TfrxReport*>(c)) c->Loaded();
    c->IsLoading = false;
  }
}

}  // namespace fr
