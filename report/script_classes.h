// The report model as scripts see it: every report class with its published
// properties (taken from the property registry), the report enumerations,
// sets and constants, and the members the model can carry out by itself.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "report/properties.h"
#include "script/host_registration.h"

namespace fr {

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
  // The registrations already made into `script` (by a module or a host), if any.
  static TfrxScriptClasses* Of(const TfsScript& script);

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
