// What the report classes' script bindings know about the objects scripts
// hold: shared by the class registration (script_classes.cpp) and the members
// beyond the published properties (script_members.cpp). Not for other users.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/properties.h"
#include "report/script_classes.h"

namespace fr {

class TfrxComponent;
class TfrxReport;
class TfrxStyles;
class TStrings;

// A stream a script made: its bytes and a position. A file stream that may
// be written goes to its file after every write, so nothing waits for a
// Free the script may never call.
struct TfrxScriptStream {
  std::string Data;
  std::size_t Position = 0;
  std::string FileName;
  bool WriteThrough = false;
  void Write(std::string_view bytes);
  std::string ReadRest();
};

// What scripts hold as "Outline": the outline lives in the prepared pages,
// which the report makes on demand, so the handle names the report.
struct TfrxScriptOutline {
  TfrxReport* Report = nullptr;
};

struct TfrxScriptClasses::State {
  // A report object (or one of its nested objects) handed to the script.
  struct Known {
    const ClassInfo* Class = nullptr;
    void* Owner = nullptr;
    const PropInfo* Via = nullptr;
  };
  // Objects outside the property registry, told apart by what they are, so
  // a method never takes one kind of handle for another.
  enum class Family { Other, Lines, Collection, List, Stream, Engine, Outline };
  struct ForeignEntry {
    std::string Class;
    Family Kind = Family::Other;
  };
  // Objects(), AllObjects() of a component as a script's TList.
  struct ListHandle {
    std::vector<TfrxComponent*> Items;
  };

  std::unordered_map<const void*, Known> Objects;
  std::unordered_map<const void*, ForeignEntry> Foreign;
  // The report whose scripts these are: its file access policy applies to
  // every file a script names (none for a host's own script).
  TfrxReport* Report = nullptr;
  // What scripts created with constructors; it lives as long as the script.
  std::vector<std::unique_ptr<TfrxCollection>> Collections;
  std::vector<std::unique_ptr<TStrings>> Lines;
  std::vector<std::unique_ptr<TfrxScriptStream>> Streams;
  // The objects a string list carries beside its lines (AddObject).
  std::unordered_map<const TStrings*, std::vector<Variant>> LineObjects;
  std::map<std::pair<const TfrxComponent*, bool>, std::unique_ptr<ListHandle>> Lists;

  Variant ForeignValue(const void* obj, const std::string& className, Family kind = Family::Other);
  // Collections travel as their TfrxCollection address, whatever the class.
  Variant CollectionValue(TfrxCollection* c, const std::string& className) {
    return ForeignValue(static_cast<const void*>(c), className, Family::Collection);
  }
  void* ForeignCheck(void* inst, Family kind, const char* what) const;
  template <class T>
  T& ForeignAs(void* inst, Family kind, const char* what) const {
    return *static_cast<T*>(ForeignCheck(inst, kind, what));
  }
  template <class T>
  T& CollectionAs(void* inst, const char* what) const {
    auto* c = static_cast<TfrxCollection*>(ForeignCheck(inst, Family::Collection, what));
    if constexpr (std::is_same_v<T, TfrxCollection>) {
      return *c;
    } else {
      auto* t = dynamic_cast<T*>(c);
      if (!t) throw EfsScriptError(std::string("Not a ") + what);
      return *t;
    }
  }

  Variant Remember(void* obj, const ClassInfo* cls, void* owner = nullptr, const PropInfo* via = nullptr);
  Variant Value(TfrxPersistent* p);
  const Known& Resolve(const void* inst) const;
  template <class T>
  T& As(void* inst) const {
    const Known& k = Resolve(inst);
    if (!k.Class->InheritsFrom(T::StaticClass())) throw EfsScriptError("Object is not " + T::StaticClass().Name);
    return *static_cast<T*>(static_cast<TfrxPersistent*>(inst));
  }
  // Whatever object a script passed, when it is a report component.
  TfrxComponent* ComponentOf(const Variant& v) const;
  // The report whose policy governs a file named by a script; `object` is
  // the report object the method belongs to, if any.
  TfrxReport* PolicyReport(const TfrxComponent* object) const;
  // The file name a script gave, checked against the policy and resolved
  // against the template's folder.
  std::string ScriptFile(const TfrxComponent* object, const std::string& fileName, bool write) const;
};

// The members each class has beyond its published properties, with their
// host callbacks bound to `st`.
struct TfrxScriptMemberDef {
  TfrxScriptMemberInfo Info;
  TfsCallMethodEvent Call;  // methods, constructors, indexed properties
  TfsGetValueEvent Get;     // properties
  TfsSetValueEvent Set;     // writable properties
};
std::vector<TfrxScriptMemberDef> ScriptMemberDefs(const std::shared_ptr<TfrxScriptClasses::State>& st);

}  // namespace fr
