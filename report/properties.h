// Published properties: one registry per class, used by the XML form, the
// script bindings and the prepared pages' difference writer alike.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/variant.h"

namespace fr {

class TfrxComponent;
class TfrxCollection;
struct ClassInfo;

// Root of every object that publishes properties (components, frames, fills,
// options, collection items). Fonts are plain structs registered separately.
class TfrxPersistent {
 public:
  virtual ~TfrxPersistent() = default;
  virtual const ClassInfo& classInfo() const = 0;
};

enum class PropKind {
  Int,         // also colours
  Bool,
  Enum,        // stored by value name
  Set,         // bit mask
  Float,
  String,
  StringList,  // lines joined by CR LF, no final line break
  Variant,
  Object,      // a nested object: its own properties as "Name.Sub"
  Component,   // a reference to another component, stored by name
  Collection,  // items stored as child elements
};

struct EnumInfo {
  std::string TypeName;
  std::vector<std::string> Names;  // value i is Names[i]; sets use bit i
  int IndexOf(std::string_view name) const;  // ASCII case ignored; -1 if unknown
};

// An object with the class whose properties describe it.
struct ObjRef {
  void* Obj = nullptr;
  const ClassInfo* Class = nullptr;
  explicit operator bool() const { return Obj && Class; }
};
ObjRef objRef(TfrxPersistent* p);
// The registry entry of fonts (plain structs, so not persistent objects).
const ClassInfo& FontClassInfo();

struct PropInfo {
  std::string Name;
  PropKind Kind = PropKind::Int;
  const EnumInfo* Enum = nullptr;
  bool HasDefault = false;
  Variant Default;
  bool Stored = true;      // false: published (scripts see it) but never written
  bool ReadOnly = false;
  std::function<Variant(const void*)> Get;
  std::function<void(void*, const Variant&)> Set;
  std::function<ObjRef(void*)> Object;                    // Object kind
  std::function<void(void*)> Changed;                      // after a nested value changed
  std::function<TfrxComponent*(const void*)> GetRef;       // Component kind
  std::function<void(void*, TfrxComponent*)> SetRef;
  std::function<TfrxCollection*(void*)> Items;             // Collection kind
  std::function<bool(const void*)> IsStored;               // extra condition for writing
};

// Data an object streams itself (pictures), kept as named byte blocks.
struct BinaryProp {
  std::string Name;
  std::function<std::string(const void*)> Get;
  std::function<void(void*, const std::string&)> Set;
};

struct ClassInfo {
  std::string Name;
  const ClassInfo* Parent = nullptr;
  std::vector<PropInfo> Props;
  std::vector<BinaryProp> Binary;
  std::function<TfrxComponent*()> Create;  // components that may appear in a template

  // The property of that name, ASCII case ignored; nullptr when unknown.
  // Allocates nothing: readers and writers ask for every attribute.
  const PropInfo* Find(std::string_view name) const;
  // Position of a property in Props, -1 for one of another class.
  int IndexOf(const PropInfo* p) const;
  bool InheritsFrom(const ClassInfo& other) const;
  void Reindex();

 private:
  // Open addressing over Props indexes (-1 empty), sized a power of two.
  std::vector<std::int16_t> FSlots;
};

// Every registered class by name (case ignored); nullptr when unknown.
const ClassInfo* FindClass(std::string_view name);
const std::vector<const ClassInfo*>& AllClasses();

// A collection of persistent items (variables, data set items, formats, highlights).
class TfrxCollection {
 public:
  virtual ~TfrxCollection() = default;
  virtual int Count() const = 0;
  virtual TfrxPersistent* Item(int index) const = 0;
  virtual TfrxPersistent* AddItem() = 0;
  virtual void Clear() = 0;
  virtual const ClassInfo& ItemClass() const = 0;
};

// Access by property name or dotted path ("Frame.Typ", "Font.Name").
// Setting raises std::runtime_error for an unknown path or a refused value.
const PropInfo* FindProperty(ObjRef obj, std::string_view path, ObjRef* holder = nullptr,
                             std::vector<std::pair<ObjRef, const PropInfo*>>* chain = nullptr);
Variant GetPropValue(ObjRef obj, std::string_view path);
void SetPropValue(ObjRef obj, std::string_view path, const Variant& value);
// The value in its stored text form (enumerations by name, floats with ".").
std::string GetPropText(ObjRef obj, const PropInfo& p);
// The same for a value the property's getter gave.
std::string PropValueText(const PropInfo& p, const Variant& v);
void SetPropText(ObjRef obj, const PropInfo& p, std::string_view text);
// The value SetPropText would set; false for a text the property refuses.
bool PropTextValue(const PropInfo& p, std::string_view text, Variant& out);
// Whether the property holds its declared default (always false without one).
bool IsDefault(ObjRef obj, const PropInfo& p);
bool IsDefaultValue(const PropInfo& p, const Variant& v);

// Locale-free number texts of the stored form.
std::string FloatToXml(double v);
bool XmlToFloat(std::string_view s, double& out);  // accepts "," or ".", blanks ignored

// Builds a class's property list with typed accessors.
template <class T>
class ClassDef {
 public:
  explicit ClassDef(ClassInfo& ci) : C(ci) {}

  static const T* cast(const void* p) {
    if constexpr (std::is_base_of_v<TfrxPersistent, T>)
      return static_cast<const T*>(static_cast<const TfrxPersistent*>(p));
    else
      return static_cast<const T*>(p);
  }
  static T* cast(void* p) {
    if constexpr (std::is_base_of_v<TfrxPersistent, T>)
      return static_cast<T*>(static_cast<TfrxPersistent*>(p));
    else
      return static_cast<T*>(p);
  }

  template <class G, class S>
  PropInfo& add(std::string name, PropKind kind, G get, S set) {
    PropInfo p;
    p.Name = std::move(name);
    p.Kind = kind;
    p.Get = [get](const void* o) { return Variant(get(*cast(o))); };
    p.Set = [set](void* o, const Variant& v) { set(*cast(o), v); };
    return push(std::move(p));
  }
  template <class G, class S>
  PropInfo& boolean(std::string name, G get, S set, bool def) {
    auto& p = add(std::move(name), PropKind::Bool, [get](const T& o) { return bool(get(o)); },
                  [set](T& o, const Variant& v) { set(o, v.toBool()); });
    return withDefault(p, Variant(def));
  }
  template <class G, class S>
  PropInfo& integer(std::string name, G get, S set) {
    return add(std::move(name), PropKind::Int, [get](const T& o) { return int(get(o)); },
               [set](T& o, const Variant& v) { set(o, v.toInt()); });
  }
  template <class G, class S>
  PropInfo& integer(std::string name, G get, S set, int def) {
    return withDefault(integer(std::move(name), get, set), Variant(def));
  }
  template <class G, class S>
  PropInfo& floating(std::string name, G get, S set) {
    return add(std::move(name), PropKind::Float, [get](const T& o) { return double(get(o)); },
               [set](T& o, const Variant& v) { set(o, v.toDouble()); });
  }
  template <class G, class S>
  PropInfo& string(std::string name, G get, S set) {
    auto& p = add(std::move(name), PropKind::String, [get](const T& o) { return std::string(get(o)); },
                  [set](T& o, const Variant& v) { set(o, v.toString()); });
    return withDefault(p, Variant(std::string()));
  }
  template <class G, class S>
  PropInfo& strings(std::string name, G get, S set) {
    return add(std::move(name), PropKind::StringList, [get](const T& o) { return std::string(get(o)); },
               [set](T& o, const Variant& v) { set(o, v.toString()); });
  }
  template <class G, class S>
  PropInfo& variant(std::string name, G get, S set) {
    return add(std::move(name), PropKind::Variant, get, set);
  }
  template <class G, class S>
  PropInfo& enumeration(std::string name, const EnumInfo& e, G get, S set, int def) {
    auto& p = add(std::move(name), PropKind::Enum, [get](const T& o) { return int(get(o)); },
                  [set](T& o, const Variant& v) { set(o, v.toInt()); });
    p.Enum = &e;
    return withDefault(p, Variant(def));
  }
  template <class G, class S>
  PropInfo& set(std::string name, const EnumInfo& e, G get, S set, int def) {
    auto& p = add(std::move(name), PropKind::Set, [get](const T& o) { return int(get(o)); },
                  [set](T& o, const Variant& v) { set(o, v.toInt()); });
    p.Enum = &e;
    return withDefault(p, Variant(def));
  }
  // A nested object; `changed` runs after one of its properties was set by path.
  template <class G>
  PropInfo& object(std::string name, G get, std::function<void(T&)> changed = {}) {
    PropInfo p;
    p.Name = std::move(name);
    p.Kind = PropKind::Object;
    p.Object = [get](void* o) { return get(*cast(o)); };
    if (changed) p.Changed = [changed](void* o) { changed(*cast(o)); };
    return push(std::move(p));
  }
  template <class G, class S>
  PropInfo& reference(std::string name, G get, S set) {
    PropInfo p;
    p.Name = std::move(name);
    p.Kind = PropKind::Component;
    p.GetRef = [get](const void* o) { return static_cast<TfrxComponent*>(get(*cast(o))); };
    p.SetRef = [set](void* o, TfrxComponent* c) { set(*cast(o), c); };
    return push(std::move(p));
  }
  template <class G>
  PropInfo& collection(std::string name, G get) {
    PropInfo p;
    p.Name = std::move(name);
    p.Kind = PropKind::Collection;
    p.Items = [get](void* o) { return static_cast<TfrxCollection*>(get(*cast(o))); };
    return push(std::move(p));
  }
  template <class F>
  void binary(std::string name, F get, std::function<void(T&, const std::string&)> set) {
    BinaryProp b;
    b.Name = std::move(name);
    b.Get = [get](const void* o) { return std::string(get(*cast(o))); };
    b.Set = [set](void* o, const std::string& v) { set(*cast(o), v); };
    C.Binary.push_back(std::move(b));
  }
  // Stored only while the predicate holds.
  static PropInfo& storedIf(PropInfo& p, std::function<bool(const T&)> pred) {
    p.IsStored = [pred](const void* o) { return pred(*cast(o)); };
    return p;
  }
  static PropInfo& notStored(PropInfo& p) {
    p.Stored = false;
    return p;
  }
  // Drops inherited properties that this class does not publish.
  void remove(std::initializer_list<std::string_view> names) {
    for (auto n : names)
      std::erase_if(C.Props, [&](const PropInfo& p) { return p.Name == n; });
  }
  void keepOnly(std::initializer_list<std::string_view> names) {
    std::erase_if(C.Props, [&](const PropInfo& p) {
      for (auto n : names)
        if (p.Name == n) return false;
      return true;
    });
  }

  ClassInfo& C;

 private:
  static PropInfo& withDefault(PropInfo& p, Variant d) {
    p.HasDefault = true;
    p.Default = std::move(d);
    return p;
  }
  PropInfo& push(PropInfo p) {
    // A redeclared property replaces the inherited one in place.
    for (auto& q : C.Props)
      if (q.Name == p.Name) {
        q = std::move(p);
        return q;
      }
    C.Props.push_back(std::move(p));
    return C.Props.back();
  }
};

}  // namespace fr
