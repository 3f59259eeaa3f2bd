/*
 * Converts report components to and from the attribute text of an XML element, and copies
 * properties between objects. Writing walks each class's published property list and skips values
 * equal to an ancestor's or to the default. Binary properties are appended as one hex-encoded
 * PropData attribute. Reading parses name="value" pairs, resolves each name to a setter, and
 * collects failures in a deduplicated error list. Component references are queued in FFixups and
 * loaded components in FLoaded, and only Fixup settles both, so a read must be followed by it.
 * AssignProperties and TfrxObjectDescription reach what a text round trip would, but walk values
 * directly; the description also caches each attribute's resolved path.
 */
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

// Each byte becomes two uppercase digits, high nibble first: byte 200 gives kHex[12] then kHex[8],
// so "C8".
std::string toHex(std::string_view bytes) {
  std::string r;
  r.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    r += kHex[c >> 4];
    r += kHex[c & 15];
  }
  return r;
}

// Accepts either case so PropData written elsewhere in lowercase still reads; -1 marks a
// non-digit, which ReadBinaryData turns into an error.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Bounds-checked reads of the binary property block; a short read sticks.
class ByteReader {
 public:
  // The reader only views the bytes, so the string passed in must outlive it.
  explicit ByteReader(std::string_view d) : FData(d) {}
  bool Ok() const { return FOk; }
  bool AtEnd() const { return FPos >= FData.size(); }
  // Once any read falls short, FOk stays false and every later read returns 0 or an empty string,
  // so a caller may read a whole record and test Ok() once.
  std::uint32_t U8() {
    if (!Need(1)) return 0;
    return static_cast<unsigned char>(FData[FPos++]);
  }
  // Little-endian: bytes 03 00 00 00 give 3, matching how BinaryData writes lengths.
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
  // FPos never passes FData.size(), so the subtraction cannot wrap; a request larger than what
  // remains fails without moving FPos.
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

// Follows Parent() up to the object with none; c must not be null.
const TfrxComponent* rootOf(const TfrxComponent* c) {
  while (c->Parent()) c = c->Parent();
  return c;
}

bool isComponent(ObjRef obj) { return obj.Class && obj.Class->InheritsFrom(TfrxComponent::StaticClass()); }

// The pointer is first taken as the TfrxPersistent base and only then narrowed, so it is only
// valid once the class check has passed; anything else gives null.
TfrxComponent* asComponent(ObjRef obj) {
  if (!isComponent(obj)) return nullptr;
  return static_cast<TfrxComponent*>(static_cast<TfrxPersistent*>(obj.Obj));
}

// Floats closer than 1e-6 count as equal, so 10.0000004 against 10 is left out of the text; kinds
// without their own case compare as integers.
bool sameValue(const PropInfo& p, const Variant& x, const Variant& y) {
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

// Table-driven CRC-32: the 256-entry table is built once, on the first call, through a static
// local, and the register starts and ends inverted.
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

// A message already recorded is dropped, so Errors holds each text once, in the order first seen.
void TfrxXMLSerializer::AddError(const std::string& message) {
  if (FErrorSet.insert(message).second) Errors.push_back(message);
}

// ---------------------------------------------------------------- writing

std::string TfrxXMLSerializer::PropertiesToText(ObjRef obj, const std::string& prefix, ObjRef ancestor) {
  // A null object writes nothing, not even binary data.
  if (!obj) return {};
  // Without an explicit ancestor, a component may still get one looked up by its own name, so
  // inherited objects write only what differs.
  if (!ancestor && OnFindAncestor)
    if (TfrxComponent* c = asComponent(obj))
      if (TfrxComponent* a = OnFindAncestor(c->Name())) ancestor = objRef(a);
  TfrxComponent* comp = asComponent(obj);
  TfrxComponent* ancComp = asComponent(ancestor);
  // IsWriting is raised on both objects for the whole walk and lowered at the end, nested objects
  // and binary data included.
  if (comp) comp->IsWriting = true;
  if (ancComp) ancComp->IsWriting = true;

  std::string out;
  auto put = [&](const std::string& name, const std::string& value) {
    out += ' ';
    out += prefix;
    out += name;
    out += "=\"";
    // Most values hold none of the characters escaping replaces.
    if (value.find_first_of(std::string_view("\0\n\r\"&<>", 7)) == std::string::npos) out += value;
    else out += EscapeText(value);
    out += '"';
  };
  // An ancestor of the same class has every property at the same place.
  const bool sameClass = ancestor && ancestor.Class == obj.Class;
  // Each property gives at most one attribute; collections are written as child elements by
  // SaveElement instead.
  const std::vector<PropInfo>& props = obj.Class->Props;
  for (std::size_t i = 0; i < props.size(); ++i) {
    const PropInfo& p = props[i];
    // A property marked not stored, or whose IsStored test refuses this object, is never written,
    // whatever WriteAllValues says.
    if (!p.Stored || (p.IsStored && !p.IsStored(obj.Obj))) continue;
    // With a different class, the ancestor's property is found by name; a missing one makes the
    // value compare as if there were no ancestor.
    const PropInfo* ap = !ancestor ? nullptr : sameClass ? &p : ancestor.Class->Find(p.Name);
    // A same-named property of another kind cannot be compared, so it counts as absent.
    if (ap && ap->Kind != p.Kind) ap = nullptr;
    switch (p.Kind) {
      case PropKind::Collection: break;
      case PropKind::Object: {
        ObjRef sub = p.Object(obj.Obj);
        ObjRef ancSub = ap ? ap->Object(ancestor.Obj) : ObjRef{};
        // A nested ancestor object of another class is dropped, so the nested object writes in
        // full.
        if (ancSub.Class != sub.Class) ancSub = {};
        // The prefix grows by one name per level, so a colour two levels down comes out as
        // Frame.LeftLine.Color.
        out += PropertiesToText(sub, prefix + p.Name + ".", ancSub);
        break;
      }
      case PropKind::Component: {
        TfrxComponent* c = p.GetRef(obj.Obj);
        // Against an ancestor, a cleared reference is written as "nil" so that reading clears the
        // inherited value; without one, only a set reference is written.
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
        const Variant v = p.Get(obj.Obj);
        // The skips below mirror what reading leaves untouched, so a left-out value reads back as
        // the default or the ancestor's value.
        if (!WriteAllValues) {
          if (ap) {
            if (sameValue(p, v, ap->Get(ancestor.Obj))) break;
          } else if (p.Kind == PropKind::Variant) {
            // Null has no text form; leaving it out keeps it Null on reading.
            if (v.isNullOrEmpty()) break;
          } else if (p.Kind == PropKind::String || p.Kind == PropKind::StringList) {
            // Strings are compared as text with the declared default, or with the empty string
            // when there is none.
            if (v.toString() == (p.HasDefault ? p.Default.toString() : std::string())) break;
          } else if (p.Kind != PropKind::Float && IsDefaultValue(p, v)) {
            break;
          }
        }
        // Without an ancestor, floats are always written, because they never reach the default
        // test; string lists are written under Name.Text, which resolve maps back to the list.
        put(p.Kind == PropKind::StringList ? p.Name + ".Text" : p.Name, PropValueText(p, v));
      }
    }
  }
  // Binary data always comes last, after any nested objects' attributes.
  if (WriteBinaryData) out += BinaryDataText(obj, prefix, ancestor);
  if (comp) comp->IsWriting = false;
  if (ancComp) ancComp->IsWriting = false;
  return out;
}

// The ancestor's data is compared by checksum only, so data with the same CRC counts as unchanged
// and is not written.
std::string TfrxXMLSerializer::BinaryDataText(ObjRef obj, const std::string& prefix, ObjRef ancestor) const {
  std::string bin = BinaryData(obj);
  if (bin.empty()) return {};
  if (ancestor && Crc32(BinaryData(ancestor)) == Crc32(bin)) return {};
  // Hexadecimal digits need no escaping.
  return " " + prefix + "PropData=\"" + toHex(bin) + "\"";
}

// Each record is a one-byte name length, the name, a four-byte little-endian data length and the
// data: name "Picture" with 3 bytes takes 1+7+4+3 = 15 bytes.
std::string TfrxXMLSerializer::BinaryData(ObjRef obj) const {
  if (!obj) return {};
  std::string out;
  for (const BinaryProp& b : obj.Class->Binary) {
    std::string data = b.Get(obj.Obj);
    // Empty data and names longer than one length byte can hold are skipped, so such properties
    // never travel.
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
  // An ancestor-derived component is written as an "inherited" element, and reading then only
  // looks up its existing counterpart.
  item.Name = c.IsAncestor && !SerializeFullClassNames ? std::string("inherited") : c.classInfo().Name;
  std::string text;
  // The root element carries no Name attribute.
  if (!isRoot) text = " Name=\"" + EscapeText(c.Name()) + "\"";
  text += PropertiesToText(objRef(&c));
  item.Text = std::move(text);
  for (const PropInfo& p : c.classInfo().Props) {
    // Collections use the same stored tests as attributes; each one that is not empty becomes a
    // child element holding one "item" element per entry.
    if (p.Kind != PropKind::Collection || !p.Stored || (p.IsStored && !p.IsStored(&c))) continue;
    TfrxCollection* coll = p.Items(static_cast<TfrxPersistent*>(&c));
    if (!coll || coll->Count() == 0) continue;
    TfrxXMLItem& list = item.Add(p.Name);
    for (int i = 0; i < coll->Count(); ++i) list.Add("item").Text = PropertiesToText(objRef(coll->Item(i)));
  }
  // Children follow the collections, so reading meets them after the element's own attributes.
  if (saveChildren)
    for (TfrxComponent* child : c.Objects()) SaveElement(*child, item.Add(), true, false);
}

void TfrxXMLSerializer::SaveTree(TfrxComponent& root, bool saveChildren, TfrxXMLDocument& doc) {
  doc.Indented = true;
  SaveElement(root, doc.Root(), saveChildren, true);
  // The custom-data element is added after the whole tree, as the root's last child.
  if (OnSaveCustomData) OnSaveCustomData(doc.Root().Add("FrxCustomData"));
}

// Gives the class name, then the attributes, each led by a space, which is the form
// CreateFromDescription and TfrxObjectDescription split at the first space.
std::string TfrxXMLSerializer::DescribeObject(TfrxComponent& c) {
  return c.classInfo().Name + PropertiesToText(objRef(&c));
}

void TfrxXMLSerializer::WriteEmptyElement(std::ostream& stream, TfrxComponent& c) {
  stream << '<' << c.classInfo().Name << PropertiesToText(objRef(&c)) << "/>";
}

// ---------------------------------------------------------------- reading

namespace {

// Pairs of name, equals sign and quoted value; blanks around names are
// skipped. False, with the name, when a value has no closing quote.
template <class F>
bool forEachAttribute(std::string_view text, F&& f, std::string_view& unterminated) {
  // Leading blanks are skipped; anything between the equals sign and the opening quote is ignored.
  std::size_t i = 0, n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    // Text with no further equals sign, or with no opening quote after it, ends the walk without
    // an error.
    auto eq = text.find('=', i);
    if (eq == std::string_view::npos) break;
    std::string_view name = text.substr(i, eq - i);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    auto q1 = text.find('"', eq);
    if (q1 == std::string_view::npos) break;
    auto q2 = text.find('"', q1 + 1);
    // Attributes parsed before the broken one have already been handed to f; only the rest is
    // lost.
    if (q2 == std::string_view::npos) {
      unterminated = name;
      return false;
    }
    i = q2 + 1;
    // An empty name such as in `="x"` is passed over, but its value is still consumed.
    if (!name.empty()) f(name, text.substr(q1 + 1, q2 - q1 - 1));
  }
  return true;
}

std::string unterminatedMessage(std::string_view name) { return "Unterminated value of " + std::string(name); }

// Nested objects are at most a few levels deep (Highlight.Frame.LeftLine.Color).
constexpr int kMaxDepth = 8;

// Where one attribute name lands on an object.
struct Target {
  // The first four are the one-letter geometry codes; kIgnored is accepted without effect, and
  // kUnknown is reported as a missing property.
  enum Kind { kLeft, kTop, kWidth, kHeight, kMemoText, kPropData, kIgnored, kProperty, kUnknown };
  Kind kind = kUnknown;
  ObjRef holder;  // the object that has `prop`
  const PropInfo* prop = nullptr;
  int depth = 0;  // nested objects walked into, each with the property that leads inside
  // outer[i] is the object whose property through[i] leads to the next level down.
  ObjRef outer[kMaxDepth];
  const PropInfo* through[kMaxDepth] = {};
};

// One-letter names are the compact difference form of prepared pages; other
// names are published properties, points leading into nested objects.
Target resolve(ObjRef obj, std::string_view name) {
  Target t;
  TfrxComponent* comp = asComponent(obj);
  // One-letter codes apply only to components; on other objects, and for letters that are not
  // codes, the name is looked up as a property.
  if (name.size() == 1 && comp) {
    switch (name[0]) {
      case 'l': t.kind = Target::kLeft; return t;
      case 't': t.kind = Target::kTop; return t;
      case 'w': t.kind = Target::kWidth; return t;
      case 'h': t.kind = Target::kHeight; return t;
      // 'u' and 'x' set a memo's text; on any other component they fall through to the property
      // lookup.
      case 'u':
      case 'x':
        if (dynamic_cast<TfrxCustomMemoView*>(comp)) {
          t.kind = Target::kMemoText;
          return t;
        }
        break;
      default: break;
    }
  }
  if (SameTextAscii(name, "PropData")) {
    t.kind = Target::kPropData;
    return t;
  }
  // A report's own Name is never set from text.
  if (comp && SameTextAscii(name, "Name") && dynamic_cast<TfrxReport*>(comp)) {
    t.kind = Target::kIgnored;
    return t;
  }
  // Each dotted part must name an Object-kind property, except the final part, and a string list
  // followed by ".Text" also stops there: "Lines.Text" resolves to Lines.
  ObjRef cur = obj;
  std::size_t start = 0;
  const PropInfo* p = nullptr;
  for (;;) {
    auto dot = name.find('.', start);
    std::string_view part = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    p = cur.Class->Find(part);
    if (!p) return t;
    if (dot == std::string_view::npos) break;
    if (p->Kind == PropKind::StringList && SameTextAscii(name.substr(dot + 1), "Text")) break;
    // More than kMaxDepth levels, or a missing nested object, leaves the name unknown.
    if (p->Kind != PropKind::Object || t.depth == kMaxDepth) return t;
    t.outer[t.depth] = cur;
    t.through[t.depth] = p;
    ++t.depth;
    cur = p->Object(cur.Obj);
    if (!cur) return t;
    start = dot + 1;
  }
  // Read-only properties are accepted silently rather than reported.
  if (p->ReadOnly) {
    t.kind = Target::kIgnored;
    return t;
  }
  // A name ending on a whole object or collection cannot take a text value and is reported as
  // unknown.
  if (p->Kind == PropKind::Object || p->Kind == PropKind::Collection) return t;
  t.kind = Target::kProperty;
  t.holder = cur;
  t.prop = p;
  return t;
}

// The nested objects hear that one of their properties changed, innermost first.
void notifyChanged(const Target& t) {
  for (int i = t.depth - 1; i >= 0; --i)
    if (t.through[i]->Changed) t.through[i]->Changed(t.outer[i].Obj);
}

// Throws instead of returning a flag, leaving the caller to report the message.
double geometryValue(std::string_view name, std::string_view value) {
  double d = 0;
  if (!XmlToFloat(value, d)) throw EReportError("Invalid value \"" + std::string(value) + "\" for property " + std::string(name));
  return d;
}

void setGeometry(TfrxComponent& c, Target::Kind kind, double v) {
  switch (kind) {
    case Target::kLeft: c.SetLeft(v); break;
    case Target::kTop: c.SetTop(v); break;
    case Target::kWidth: c.SetWidth(v); break;
    // Any kind but left, top and width sets the height, so callers pass only geometry kinds.
    default: c.SetHeight(v); break;
  }
}

}  // namespace

void TfrxXMLSerializer::TextToProperties(std::string_view text, ObjRef obj) {
  std::string_view unterminated;
  bool complete = forEachAttribute(
      text,
      [&](std::string_view name, std::string_view raw) {
        // Each attribute has its own handler, so one bad value is recorded and the next attribute
        // is still read.
        try {
          // Most values carry nothing to unescape.
          if (raw.find('&') == std::string_view::npos) SetAttribute(obj, name, raw);
          else SetAttribute(obj, name, UnescapeText(raw));
        } catch (const std::exception& e) {
          AddError(e.what());
        }
      },
      unterminated);
  // The unterminated value is reported after every earlier attribute has been applied.
  if (!complete) AddError(unterminatedMessage(unterminated));
}

void TfrxXMLSerializer::SetAttribute(ObjRef obj, std::string_view name, std::string_view value) {
  const Target t = resolve(obj, name);
  switch (t.kind) {
    case Target::kLeft:
    case Target::kTop:
    case Target::kWidth:
    // Geometry is parsed before the setter runs, so an unparsable value leaves the component
    // unchanged.
    case Target::kHeight: setGeometry(*asComponent(obj), t.kind, geometryValue(name, value)); return;
    case Target::kMemoText: static_cast<TfrxCustomMemoView*>(asComponent(obj))->SetText(LegacyToUtf8(value)); return;
    case Target::kPropData: ReadBinaryData(obj, value); return;
    case Target::kIgnored: return;
    case Target::kUnknown:
      AddError(frxResources().Get("xrCantFindProp") + " " + obj.Class->Name + "." + std::string(name));
      return;
    case Target::kProperty: break;
  }
  const PropInfo* p = t.prop;
  switch (p->Kind) {
    case PropKind::Component:
      // An empty value or "nil" clears the reference at once; a name waits in FFixups until Fixup,
      // so it may name a component read later.
      if (value.empty() || value == "nil") p->SetRef(t.holder.Obj, nullptr);
      else FFixups.push_back({t.holder, p, std::string(value)});
      break;
    case PropKind::String:
    case PropKind::StringList:
    // Text kinds go through LegacyToUtf8 before conversion; other kinds are parsed as they stand.
    case PropKind::Variant: SetPropText(t.holder, *p, LegacyToUtf8(value)); break;
    default: SetPropText(t.holder, *p, value);
  }
  // Enclosing objects are told of the change only after the value has been set.
  notifyChanged(t);
}

// ---------------------------------------------------------------- copying without the text

namespace {

// A text as its escaped attribute form reads back: escaping keeps
// everything but NUL in long strings and "&quot;", rare enough to take the
// round trip.
std::string throughEscaping(std::string text) {
  // The round trip is only paid when the text holds a character that escaping can change.
  if (text.find('\0') != std::string::npos || text.find('&') != std::string::npos)
    text = UnescapeText(EscapeText(text));
  return text;
}

bool isTextKind(const PropInfo& p) {
  return p.Kind == PropKind::String || p.Kind == PropKind::StringList || p.Kind == PropKind::Variant;
}

// The value an attribute text gives the property, as the reader converts it;
// `text` is left as the reader would report it when refused.
bool valueOfText(const PropInfo& p, std::string& text, Variant& out) {
  // Text is passed through escaping and legacy decoding exactly as SetAttribute would see it, so
  // the converted value matches a real read.
  text = throughEscaping(std::move(text));
  if (isTextKind(p)) text = LegacyToUtf8(text);
  return PropTextValue(p, text, out);
}

// What PropertiesToText writes of an object without an ancestor, walked
// value by value: nested objects are entered (Enter may decline, then Whole
// gets them), each written property reaches Value with its attribute text,
// references reach Reference with the name, and binary data reaches Binary.
template <class Visitor>
void walkStored(ObjRef from, Visitor& v, int depth = 0) {
  // The skips repeat PropertiesToText with no ancestor and WriteAllValues off, so walking and
  // writing give the same set of values.
  for (const PropInfo& p : from.Class->Props) {
    if (!p.Stored || (p.IsStored && !p.IsStored(from.Obj))) continue;
    switch (p.Kind) {
      case PropKind::Collection: continue;
      case PropKind::Component:
        if (TfrxComponent* c = p.GetRef(from.Obj)) v.Reference(p, c->Name());
        continue;
      case PropKind::Object: {
        ObjRef sub = p.Object(from.Obj);
        if (!sub) continue;
        // Past kMaxDepth, or when the visitor declines, the nested object goes to Whole and is not
        // entered.
        if (depth < kMaxDepth && v.Enter(p, sub)) {
          walkStored(sub, v, depth + 1);
          v.Leave();
        } else {
          v.Whole(p, sub);
        }
        continue;
      }
      default: break;
    }
    const Variant value = p.Get(from.Obj);
    switch (p.Kind) {
      case PropKind::Variant:
        if (value.isNullOrEmpty()) continue;
        break;
      case PropKind::String:
      case PropKind::StringList:
        if (value.toString() == (p.HasDefault ? p.Default.toString() : std::string())) continue;
        break;
      case PropKind::Float: break;
      default:
        // Floats, Variants and strings never reach this default test, which keeps to the writer's
        // rule.
        if (IsDefaultValue(p, value)) continue;
    }
    v.Value(p, PropValueText(p, value));
  }
  // Binary properties follow the same empty and name-length skips as BinaryData.
  for (const BinaryProp& b : from.Class->Binary) {
    std::string data = b.Get(from.Obj);
    if (!data.empty() && b.Name.size() <= 255) v.Binary(b, std::move(data));
  }
}

// Sets what is walked on another object of the class, as reading the text
// would; references wait for the fix-ups.
struct Assigner {
  TfrxXMLSerializer& S;
  std::vector<TfrxFixupItem>& Fixups;
  ObjRef To;
  // Only depth, outer and through are used; the chain is what notifyChanged is given.
  Target Chain;  // the nested objects of the target walked into

  bool Enter(const PropInfo& p, ObjRef sub) {
    ObjRef into = p.Object(To.Obj);
    // A missing or differently classed nested target cannot take the values one by one, so Whole
    // reads them as text instead.
    if (!into || into.Class != sub.Class) return false;
    Chain.outer[Chain.depth] = To;
    Chain.through[Chain.depth] = &p;
    ++Chain.depth;
    To = into;
    return true;
  }
  void Leave() { To = Chain.outer[--Chain.depth]; }
  // A nested object of another kind: its names are read against what the
  // target holds.
  void Whole(const PropInfo& p, ObjRef sub) {
    ObjRef into = p.Object(To.Obj);
    if (!into) return;
    // Going through text lets names match by lookup on the target, and unknown ones are reported
    // as on reading.
    S.TextToProperties(S.PropertiesToText(sub), into);
    // A copy of the chain plus this property is notified, so the outer objects hear of the change
    // as well.
    Target t = Chain;
    if (t.depth < kMaxDepth) {
      t.outer[t.depth] = To;
      t.through[t.depth] = &p;
      ++t.depth;
    }
    notifyChanged(t);
  }
  void Value(const PropInfo& p, std::string text) {
    // Read-only properties are skipped silently, as resolve marks them ignored on reading.
    if (p.ReadOnly) return;
    Variant v;
    // On refusal, text has been through the reader's conversions, so the message shows what
    // reading would report.
    if (!valueOfText(p, text, v)) {
      S.AddError("Invalid value \"" + text + "\" for property " + p.Name);
      return;
    }
    try {
      p.Set(To.Obj, v);
    } catch (const std::exception& e) {
      S.AddError(e.what());
      return;
    }
    notifyChanged(Chain);
  }
  void Reference(const PropInfo& p, std::string name) {
    if (p.ReadOnly) return;
    name = throughEscaping(std::move(name));
    // A named reference joins the serializer's fix-ups, which AssignProperties does not run; the
    // caller must call Fixup.
    if (!name.empty() && name != "nil") {
      Fixups.push_back({To, &p, std::move(name)});
      return;
    }
    try {
      p.SetRef(To.Obj, nullptr);
    } catch (const std::exception& e) {
      S.AddError(e.what());
      return;
    }
    notifyChanged(Chain);
  }
  // Binary data is set as is, with no comparison or hex step, and triggers no change notification.
  void Binary(const BinaryProp& b, std::string data) {
    try {
      b.Set(To.Obj, data);
    } catch (const std::exception& e) {
      S.AddError(e.what());
    }
  }
};

}  // namespace

void TfrxXMLSerializer::AssignProperties(ObjRef from, ObjRef to) {
  if (!from || !to) return;
  // Objects of different classes only share properties by name, so the copy goes through the
  // written text and reading it back.
  if (from.Class != to.Class) {
    TextToProperties(PropertiesToText(from), to);
    return;
  }
  Assigner a{*this, FFixups, to, {}};
  walkStored(from, a);
}

// ---------------------------------------------------------------- descriptions read once

struct TfrxObjectDescription::Attribute {
  // Value is unescaped once when the description is parsed, and SetAttribute receives it as it
  // stands.
  std::string Name, Value;  // the value unescaped
  // Settled by the first object: the class met at each step of the name and
  // the value converted. What needs more than a plain setter (references,
  // binary data, refused values) goes through the serializer every time.
  mutable bool Settled = false, Replay = false;
  bool Unterminated = false;  // the text ended inside this value: only reported
  mutable Target::Kind Kind = Target::kUnknown;
  mutable int Depth = 0;
  mutable const ClassInfo* Classes[kMaxDepth + 1] = {};
  mutable const PropInfo* Props[kMaxDepth + 1] = {};
  mutable Variant Converted;
  mutable double Number = 0;

  // Runs on the first object only, so every later object is assumed to match it; TryReplay checks
  // the classes before using the cache.
  void Settle(ObjRef obj) const {
    Settled = true;
    const Target t = resolve(obj, Name);
    Kind = t.kind;
    Classes[0] = obj.Class;
    switch (t.kind) {
      case Target::kLeft:
      case Target::kTop:
      case Target::kWidth:
      // Geometry replays only when the number parses; otherwise each object goes through
      // SetAttribute, which reports the bad value.
      case Target::kHeight: Replay = XmlToFloat(Value, Number); return;
      case Target::kMemoText:
        Converted = Variant(LegacyToUtf8(Value));
        Replay = true;
        return;
      case Target::kProperty: break;
      default: return;
    }
    const PropInfo* p = t.prop;
    // References are never cached: they need the serializer's fix-up list.
    if (p->Kind == PropKind::Component) return;
    bool text = p->Kind == PropKind::String || p->Kind == PropKind::StringList || p->Kind == PropKind::Variant;
    const std::string decoded = text ? LegacyToUtf8(Value) : std::string();
    // A refused value leaves Replay false, so the serializer reports it on every object it is
    // applied to.
    if (!PropTextValue(*p, text ? std::string_view(decoded) : std::string_view(Value), Converted)) return;
    Depth = t.depth;
    for (int i = 0; i < t.depth; ++i) {
      Classes[i] = t.outer[i].Class;
      Props[i] = t.through[i];
    }
    Classes[t.depth] = t.holder.Class;
    Props[t.depth] = p;
    Replay = true;
  }

  // False, with nothing changed, when the object's nested objects are not of
  // the classes the first object had.
  bool TryReplay(ObjRef obj) const {
    // Geometry and memo text only check the outer class, since they set no nested object.
    if (obj.Class != Classes[0]) return false;
    switch (Kind) {
      case Target::kMemoText:
        static_cast<TfrxCustomMemoView*>(asComponent(obj))->SetText(Converted.rawString());
        return true;
      case Target::kProperty: break;
      default: setGeometry(*asComponent(obj), Kind, Number); return true;
    }
    Target t;
    ObjRef cur = obj;
    for (int i = 0; i < Depth; ++i) {
      t.outer[i] = cur;
      t.through[i] = Props[i];
      cur = Props[i]->Object(cur.Obj);
      // Classes are checked level by level before anything is set, so a mismatch changes nothing
      // and SetAttribute handles the value.
      if (!cur || cur.Class != Classes[i + 1]) return false;
    }
    t.depth = Depth;
    Props[Depth]->Set(cur.Obj, Converted);
    notifyChanged(t);
    return true;
  }
};

TfrxObjectDescription::TfrxObjectDescription() = default;
TfrxObjectDescription::~TfrxObjectDescription() = default;
TfrxObjectDescription::TfrxObjectDescription(TfrxObjectDescription&&) noexcept = default;
TfrxObjectDescription& TfrxObjectDescription::operator=(TfrxObjectDescription&&) noexcept = default;

// Everything up to the first space is the class name; FClass may come back null, which
// CreateOfClass later reports.
TfrxObjectDescription::TfrxObjectDescription(std::string_view description) {
  auto sp = description.find(' ');
  FClassName = std::string(description.substr(0, sp));
  FClass = FindClass(FClassName);
  if (sp == std::string_view::npos) return;
  std::string_view unterminated;
  bool complete = forEachAttribute(
      description.substr(sp),
      [&](std::string_view name, std::string_view raw) {
        Attribute a;
        a.Name = std::string(name);
        a.Value = UnescapeText(raw);
        FAttributes.push_back(std::move(a));
      },
      unterminated);
  // The broken value becomes an attribute with Unterminated set, so each ApplyTo reports it again.
  if (!complete) {
    // Kept as an attribute that only reports itself.
    Attribute a;
    a.Name = std::string(unterminated);
    a.Unterminated = true;
    FAttributes.push_back(std::move(a));
  }
}

namespace {

// Records what is walked as settled attributes of a description.
struct Recorder {
  explicit Recorder(std::vector<TfrxObjectDescription::Attribute>& out) : Out(out) {}
  std::vector<TfrxObjectDescription::Attribute>& Out;
  const ClassInfo* Classes[kMaxDepth + 1] = {};
  const PropInfo* Props[kMaxDepth + 1] = {};
  int Depth = 0;
  std::string Prefix;

  // Always enters, so nesting is recorded down to kMaxDepth; Classes[Depth] follows the class of
  // each nested object.
  bool Enter(const PropInfo& p, ObjRef sub) {
    Props[Depth] = &p;
    Classes[++Depth] = sub.Class;
    Prefix += p.Name;
    Prefix += '.';
    return true;
  }
  void Leave() {
    --Depth;
    // Props[Depth] still names the property entered, so exactly its name and the dot are cut from
    // Prefix.
    Prefix.resize(Prefix.size() - Props[Depth]->Name.size() - 1);
  }
  // Objects past kMaxDepth are not recorded at all.
  void Whole(const PropInfo&, ObjRef) {}
  TfrxObjectDescription::Attribute& Add(const PropInfo& p, std::string value) {
    auto& a = Out.emplace_back();
    a.Name = Prefix + (p.Kind == PropKind::StringList ? p.Name + ".Text" : p.Name);
    // Settled is set here, so Settle never runs on recorded attributes.
    a.Value = throughEscaping(std::move(value));
    a.Settled = true;
    return a;
  }
  void Value(const PropInfo& p, std::string text) {
    auto& a = Add(p, std::move(text));
    std::string converted = isTextKind(p) ? LegacyToUtf8(a.Value) : a.Value;
    // A refused value goes through the serializer, which reports it.
    if (p.ReadOnly || !PropTextValue(p, converted, a.Converted)) return;
    a.Kind = Target::kProperty;
    a.Depth = Depth;
    for (int i = 0; i <= Depth; ++i) a.Classes[i] = Classes[i];
    for (int i = 0; i < Depth; ++i) a.Props[i] = Props[i];
    a.Props[Depth] = &p;
    a.Replay = true;
  }
  // References wait for the serializer's fix-ups.
  void Reference(const PropInfo& p, std::string name) { Add(p, std::move(name)); }
  // Binary data is recorded by FromObject as a single PropData attribute instead.
  void Binary(const BinaryProp&, std::string) {}
};

}  // namespace

TfrxObjectDescription TfrxObjectDescription::FromObject(TfrxComponent& obj, bool binaryOnly) {
  TfrxObjectDescription d;
  d.FClass = &obj.classInfo();
  d.FClassName = d.FClass->Name;
  const ObjRef ref = objRef(&obj);
  // With binaryOnly, only the binary data is kept and properties are not recorded.
  if (!binaryOnly) {
    Recorder r(d.FAttributes);
    r.Classes[0] = d.FClass;
    walkStored(ref, r);
  }
  // Binary data as the one attribute the text form has for it.
  TfrxXMLSerializer s;
  const std::string data = s.BinaryDataText(ref);
  if (!data.empty()) {
    auto& a = d.FAttributes.emplace_back();
    a.Name = "PropData";
    // The text is ` PropData="HEX"`; taking from after the first quote up to one before the end
    // drops both quotes: ` PropData="0A"` has size 14, open 10, and gives substr(11, 2), "0A".
    const auto open = data.find('"');
    a.Value = data.substr(open + 1, data.size() - open - 2);
    a.Settled = true;
  }
  return d;
}

void TfrxObjectDescription::ApplyTo(TfrxXMLSerializer& s, ObjRef obj) const {
  for (const Attribute& a : FAttributes) {
    if (a.Unterminated) {
      s.AddError(unterminatedMessage(a.Name));
      continue;
    }
    // Settling happens lazily, on whichever object the description first meets.
    if (!a.Settled) a.Settle(obj);
    // When the cache cannot be used, the attribute goes through the full text path, which reports
    // errors and queues references.
    if (a.Replay && a.TryReplay(obj)) continue;
    try {
      s.SetAttribute(obj, a.Name, a.Value);
    } catch (const std::exception& e) {
      s.AddError(e.what());
    }
  }
}

void TfrxXMLSerializer::ReadBinaryData(ObjRef obj, std::string_view hex) {
  // An odd number of digits cannot form whole bytes, so nothing is set.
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
    // Every digit is checked before any record is read, so bad hex sets no property.
    bytes += static_cast<char>(a * 16 + b);
  }
  ByteReader r(bytes);
  while (!r.AtEnd()) {
    // A name length byte of 0 reads an empty name; a short record is caught by the single Ok()
    // test below.
    std::string name = r.Bytes(r.U8());
    std::string data = r.Bytes(r.U32());
    if (!r.Ok()) {
      AddError("Invalid PropData of " + obj.Class->Name);
      return;
    }
    auto it = std::find_if(obj.Class->Binary.begin(), obj.Class->Binary.end(),
                           [&](const BinaryProp& b) { return b.Name == name; });
    // An unknown name stops reading, but records set before it stay set.
    if (it == obj.Class->Binary.end()) {
      AddError(frxResources().Get("xrCantFindProp") + " " + obj.Class->Name + "." + name);
      return;
    }
    it->Set(obj.Obj, data);
  }
}

TfrxComponent* TfrxXMLSerializer::FindComponent(const std::string& name) const {
  // The owner's own name matches only after its children have been searched, and never when the
  // name is empty.
  if (Owner) {
    if (TfrxComponent* c = Owner->FindObject(name)) return c;
    if (SameTextAscii(Owner->Name(), name) && !name.empty()) return Owner;
  }
  // Components outside the report (the data sources of the window that owns it).
  return frxDataSetList().FindByName(name);
}

void TfrxXMLSerializer::LoadCollection(TfrxCollection& coll, TfrxXMLItem& item) {
  // For variables, an item with InheritedName updates the inherited entry; anything else is
  // appended as a new item.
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
  // The component stays marked as loading until Fixup, which also calls Loaded on it; the mark
  // blocks a later element with the same name from overwriting it.
  c.IsLoading = true;
  FLoaded.push_back(&c);
  (void)isRoot;
  // Attributes are read before children, so Name is set before the children look up names.
  TextToProperties(item.Text, objRef(&c));
  const std::string cantFind = frxResources().Get("xrCantFindClass");
  for (int i = 0; i < item.Count(); ++i) {
    TfrxXMLItem& child = item.Items(i);
    if (SameTextAscii(child.Name, "FrxCustomData")) {
      if (OnGetCustomData) OnGetCustomData(child);
      continue;
    }
    // A child element named after a collection property of this class fills the collection rather
    // than creating a component.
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
    // A name may pick up an existing component, so loading into a tree that already exists updates
    // it in place.
    TfrxComponent* existing = name.empty() ? nullptr : FindComponent(name);
    // Only a component of this very tree may be taken over, never one of its ancestors.
    if (existing && rootOf(existing) != rootOf(&c)) existing = nullptr;
    // c itself and its parents are excluded, since re-parenting one of them under c would form a
    // cycle.
    for (const TfrxComponent* p = &c; existing && p; p = p->Parent())
      if (p == existing) existing = nullptr;
    // A second object of a name (a damaged template) is kept beside the
    // first, which keeps the name for lookups; an element never overwrites
    // one read before it or one of another class.
    if (existing && !inherited && (existing->IsLoading || &existing->classInfo() != cls)) {
      // An element that is not "inherited" reuses an object only if it has the same class and has
      // not yet been loaded; otherwise a fresh object is created.
      AddError(frxResources().Get("prDupl") + " \"" + name + "\"");
      existing = nullptr;
    }
    TfrxComponent* target = existing;
    // An inherited element only updates an existing object; it never creates one.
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
      // Only an object created here is deleted; an existing one is left where it was.
      if (created) delete target;
      continue;
    }
    // Every child goes through the same attribute, collection and child handling, with no Name
    // handling for the root.
    LoadElement(*target, child, false);
  }
}

void TfrxXMLSerializer::LoadTree(TfrxComponent& root, TfrxXMLItem& item) {
  LoadElement(root, item, true);
  // Fix-ups run once, after the whole tree, so references to components read later still resolve.
  Fixup();
}

void TfrxXMLSerializer::LoadObjectText(ObjRef obj, std::string_view text) {
  TextToProperties(text, obj);
  Fixup();
}

TfrxComponent* TfrxXMLSerializer::CreateFromDescription(TfrxComponent* owner, std::string_view description) {
  // The rest of the description starts with a space, which the attribute parser skips.
  auto sp = description.find(' ');
  std::string_view cls = description.substr(0, sp);
  TfrxComponent* c = CreateOfClass(owner, FindClass(cls), cls);
  if (c && sp != std::string_view::npos) LoadObjectText(objRef(c), description.substr(sp));
  return c;
}

TfrxComponent* TfrxXMLSerializer::CreateFromDescription(TfrxComponent* owner, const TfrxObjectDescription& description,
                                                        std::string_view moreText) {
  TfrxComponent* c = CreateOfClass(owner, description.Class(), description.ClassName());
  if (!c) return nullptr;
  // The description's attributes are applied first and moreText after, so moreText wins where both
  // set a property.
  description.ApplyTo(*this, objRef(c));
  // LoadObjectText runs Fixup, which also resolves references queued by ApplyTo and calls Loaded
  // on queued components.
  LoadObjectText(objRef(c), moreText);
  return c;
}

TfrxComponent* TfrxXMLSerializer::CreateOfClass(TfrxComponent* owner, const ClassInfo* ci, std::string_view name) {
  if (!ci || !ci->Create) {
    AddError(frxResources().Get("xrCantFindClass") + " " + std::string(name));
    return nullptr;
  }
  TfrxComponent* c = ci->Create();
  // Without an owner, the new object has no parent and the caller must free it.
  if (owner) {
    try {
      c->SetParent(owner);
    } catch (const std::exception& e) {
      AddError(e.what());
      delete c;
      return nullptr;
    }
  }
  return c;
}

void TfrxXMLSerializer::Fixup() {
  std::vector<TfrxFixupItem> fixups;
  // Both lists are swapped out first, so setters or Loaded calls that queue new work start fresh
  // lists for a later Fixup.
  fixups.swap(FFixups);
  for (const TfrxFixupItem& f : fixups) {
    TfrxComponent* target = FindComponent(f.Value);
    // A name that matches nothing is dropped without an error, and the property keeps whatever it
    // held.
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
    // Loaded runs in loading order, parents before their children, and reports are excluded, but
    // every component has IsLoading cleared.
    if (!dynamic_cast<TfrxReport*>(c)) c->Loaded();
    c->IsLoading = false;
  }
}

}  // namespace fr
