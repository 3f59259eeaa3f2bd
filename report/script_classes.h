// The report model as scripts see it: every report class with its published
// properties (taken from the property registry), the report enumerations,
// sets, named colours and constants, and the members the model carries out
// by itself (methods, indexed properties, string lists, streams, styles).
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report/properties.h"
#include "script/host_registration.h"

namespace fr {

class TfrxReport;

// One member a class has beyond its published properties.
struct TfrxScriptMemberInfo {
  enum TKind { Method, Constructor, Property, IndexProperty, DefaultProperty };
  std::string Class;
  TKind Kind = Method;
  std::string Name;
  std::string Syntax;      // methods and constructors: the registration text
  std::string Type;        // properties: the type of the value
  std::string IndexTypes;  // indexed properties: the index types, comma-separated
  bool ReadOnly = false;
};

// Registers the report classes into one script. Objects must reach scripts
// through AddObject/ObjectValue (or property reads): that is how a script
// tells a report object from a stray number and a font from a component, so a
// host passing an event's Sender builds it with ObjectValue.
class TfrxScriptClasses {
 public:
  explicit TfrxScriptClasses(TfsScript& script);
  ~TfrxScriptClasses();
  TfrxScriptClasses(const TfrxScriptClasses&) = delete;
  TfrxScriptClasses& operator=(const TfrxScriptClasses&) = delete;

  // Makes `object` known to scripts under `name` with its registry class.
  TfsCustomVariable* AddObject(const std::string& name, TfrxPersistent* object);
  // The value a script holds for the object (e.g. an event's Sender).
  Variant ObjectValue(TfrxPersistent* object);
  // An object outside the property registry (the engine, the outline): its
  // members are the class entry's own, so only its class name is recorded.
  TfsCustomVariable* AddForeignObject(const std::string& name, void* object, const std::string& className);
  // Lets every component reach a descendant of that name as a member
  // (Report.Memo1, Page1.Memo1), typed by the class it has now. A name that
  // is already a member of the components stays what it is.
  void AddOwnedName(const std::string& name, const std::string& className);
  // The report whose scripts these are: its file access policy governs the
  // files they name.
  void SetReport(TfrxReport* report);
  // The registrations already made into `script` (by a module or a host), if any.
  static TfrxScriptClasses* Of(const TfsScript& script);

  // The classes in registration order, each with its ancestor.
  static std::vector<std::pair<std::string, std::string>> Classes();
  // Every member added beyond the published properties.
  static std::vector<TfrxScriptMemberInfo> Members();

  struct State;

 private:
  static std::unordered_map<const TfsScript*, TfrxScriptClasses*>& registry();
  TfsScript& FScript;
  std::shared_ptr<State> FState;
};

// A host method for scripts: failures of the host reach the script as script errors.
TfsCallMethodEvent frxScriptMethod(std::function<Variant(void*, TfsMethodHelper&)> f);

// The registration module form: one TfrxScriptClasses per script's AddRTTI.
class TfrxClassRTTI : public TfsRTTIModule {
 public:
  explicit TfrxClassRTTI(TfsScript* script) : TfsRTTIModule(script), Classes(*script) {}
  TfrxScriptClasses Classes;
};

}  // namespace fr
