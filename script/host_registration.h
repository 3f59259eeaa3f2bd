// How a host exposes its classes, objects, enumerations, constants and
// functions to scripts: registrations become items whose reads, writes and
// calls go back to host callbacks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/interpreter.h"

namespace fr {

using TfsGetValueEvent =
    std::function<Variant(void* Instance, TfsClassVariable* ClassType, const std::string& PropName)>;
using TfsSetValueEvent =
    std::function<void(void* Instance, TfsClassVariable* ClassType, const std::string& PropName, const Variant& Value)>;
using TfsCallMethodEvent = TfsScript::TfsCallMethod;
// Hooks a script procedure to an event of a host object (nullptr unhooks).
using TfsHookEvent = std::function<void(void* Instance, TfsProcVariable* Handler)>;

class TfsPropertyHelper : public TfsCustomHelper {
 public:
  TfsPropertyHelper(std::string name, TfsVarType typ, std::string typeName);
  TfsClassVariable* ClassRef = nullptr;
  TfsGetValueEvent OnGetValue;
  TfsSetValueEvent OnSetValue;
  Variant GetValue() override;
  void SetValue(const Variant& v) override;
};

class TfsMethodHelper : public TfsCustomHelper {
 public:
  TfsMethodHelper(std::string name, TfsVarType typ, std::string typeName);
  std::string Syntax;
  bool IndexMethod = false;
  TfsClassVariable* ClassRef = nullptr;
  TfsCallMethodEvent OnCall;
  std::string Description, Category;
  // Argument i as the callback sees it; a var parameter may be changed in place.
  Variant& Param(int index) {
    if (index < 0 || index >= Count()) throw EfsScriptError("Parameter index out of range");
    return Params(index).Value;
  }
  int ParamCount() const { return Count(); }
  Variant GetValue() override;
  void SetValue(const Variant& v) override;
};

class TfsEventHelper : public TfsCustomHelper {
 public:
  TfsEventHelper(std::string name, TfsHookEvent hook);
  TfsHookEvent Hook;
  Variant GetValue() override { return Variant(std::string()); }
  void SetValue(const Variant& v) override;
};

// A registered host class: its members, ancestor and default indexed property.
class TfsClassVariable : public TfsCustomVariable {
 public:
  TfsClassVariable(std::string className, std::string ancestor, TfsScript* program);
  ~TfsClassVariable() override;
  std::string Ancestor;
  TfsClassVariable* AncestorClass = nullptr;
  TfsMethodHelper* DefProperty = nullptr;
  TfsScript* Program;

  TfsMethodHelper* AddConstructor(const std::string& syntax, TfsCallMethodEvent callback);
  TfsMethodHelper* AddMethod(const std::string& syntax, TfsCallMethodEvent callback);
  TfsPropertyHelper* AddProperty(const std::string& name, const std::string& typeName, TfsGetValueEvent getter,
                                 TfsSetValueEvent setter = nullptr);
  TfsMethodHelper* AddIndexProperty(const std::string& name, const std::string& indexTypes,
                                    const std::string& typeName, TfsCallMethodEvent callback, bool readOnly = false);
  TfsMethodHelper* AddDefaultProperty(const std::string& name, const std::string& indexTypes,
                                      const std::string& typeName, TfsCallMethodEvent callback, bool readOnly = false);
  TfsEventHelper* AddEvent(const std::string& name, TfsHookEvent hook);
  // The member of that name here or in an ancestor, else nullptr.
  TfsCustomHelper* Find(std::string_view name) const;
  bool InheritsFrom(std::string_view className) const;

  // A type cast: with an argument (not Null) the argument, else the class itself.
  Variant GetValue() override;

 private:
  std::vector<std::unique_ptr<TfsCustomHelper>> FMembers;
};

// A registration module: its constructor registers items into the script.
class TfsRTTIModule {
 public:
  explicit TfsRTTIModule(TfsScript* script) : Script(script) {}
  virtual ~TfsRTTIModule() = default;
  TfsScript* Script;
};

using TfsRTTIModuleFactory = std::function<std::unique_ptr<TfsRTTIModule>(TfsScript*)>;
// The process-wide list; the built-in functions module is always first.
void fsRegisterRTTIModule(TfsRTTIModuleFactory factory);
const std::vector<TfsRTTIModuleFactory>& fsRTTIModules();

// A function described by registration text ("function IntToStr(i: Integer): String").
// Raises EfsScriptError on text it cannot read.
std::unique_ptr<TfsMethodHelper> fsParseMethodSyntax(const std::string& syntax, TfsScript& script);

}  // namespace fr
