// Report components and their published properties as XML elements and back.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/xml_document.h"
#include "report/properties.h"

namespace fr {

class TfrxComponent;
class TfrxObjectDescription;

struct TfrxFixupItem {
  ObjRef Obj;
  const PropInfo* Prop = nullptr;
  std::string Value;  // the referenced name
};

class TfrxXMLSerializer {
 public:
  explicit TfrxXMLSerializer(TfrxComponent* owner = nullptr) : Owner(owner) {}

  TfrxComponent* Owner;
  // Non-fatal problems met while reading, in the order met, each text once
  // (a damaged template may give many: adding one costs a hash lookup).
  std::vector<std::string> Errors;
  bool LegacyEncoding = true;
  bool WriteAllValues = false;
  bool NestedElements = false;
  bool SerializeFullClassNames = false;
  // Off: PropertiesToText leaves out the binary property data.
  bool WriteBinaryData = true;
  std::function<TfrxComponent*(const std::string& name)> OnFindAncestor;
  std::function<void(TfrxXMLItem&)> OnGetCustomData, OnSaveCustomData;

  // Attribute text (" Name=\"value\"" pairs) of an object's stored properties;
  // with an ancestor only what differs from it.
  std::string PropertiesToText(ObjRef obj, const std::string& prefix = {}, ObjRef ancestor = {});
  void TextToProperties(std::string_view text, ObjRef obj);
  // What TextToProperties(PropertiesToText(from), to) sets, without writing
  // and reading the text: each value goes through its text form on its own.
  // For objects of one class (others take the text road).
  void AssignProperties(ObjRef from, ObjRef to);
  // The binary property data as one "PropData" attribute; empty when there is
  // none or it equals the ancestor's.
  std::string BinaryDataText(ObjRef obj, const std::string& prefix = {}, ObjRef ancestor = {}) const;

  void SaveElement(TfrxComponent& c, TfrxXMLItem& item, bool saveChildren, bool isRoot);
  // Reads the element into `c`; children are created or found by name.
  void LoadElement(TfrxComponent& c, TfrxXMLItem& item, bool isRoot = true);
  void SaveTree(TfrxComponent& root, bool saveChildren, TfrxXMLDocument& doc);
  void LoadTree(TfrxComponent& root, TfrxXMLItem& item);
  // One object's attributes, with references resolved at once.
  void LoadObjectText(ObjRef obj, std::string_view text);
  std::string DescribeObject(TfrxComponent& c);
  // A new component from a class name and attribute text; parented to `owner`
  // when given (the caller owns it otherwise). nullptr for an unknown class.
  TfrxComponent* CreateFromDescription(TfrxComponent* owner, std::string_view description);
  // The same for a description read once (class name and attributes) followed
  // by more attribute text that overrides it.
  TfrxComponent* CreateFromDescription(TfrxComponent* owner, const TfrxObjectDescription& description,
                                       std::string_view moreText);
  void WriteEmptyElement(std::ostream& stream, TfrxComponent& c);
  // Resolves the queued references, then the loaded components get Loaded().
  void Fixup();

  void AddError(const std::string& message);

 private:
  friend class TfrxObjectDescription;
  std::unordered_set<std::string> FErrorSet;
  // One attribute, its value already unescaped.
  void SetAttribute(ObjRef obj, std::string_view name, std::string_view value);
  void LoadCollection(TfrxCollection& coll, TfrxXMLItem& item);
  TfrxComponent* FindComponent(const std::string& name) const;
  // A new component of the class, under `owner`; nullptr (with the error
  // listed) for a class that cannot be made.
  TfrxComponent* CreateOfClass(TfrxComponent* owner, const ClassInfo* ci, std::string_view name);
  std::string BinaryData(ObjRef obj) const;
  void ReadBinaryData(ObjRef obj, std::string_view hex);

  std::vector<TfrxFixupItem> FFixups;
  std::vector<TfrxComponent*> FLoaded;
};

// A class name and attribute text read once and given to many new objects:
// the first object resolves every name and converts every value, later ones
// only replay that, exactly as if the text were read again.
class TfrxObjectDescription {
 public:
  TfrxObjectDescription();
  // "ClassName attr=\"value\" ...": the form DescribeObject writes.
  explicit TfrxObjectDescription(std::string_view description);
  // What DescribeObject would write of the object, taken from it without the
  // text; with `binaryOnly` just the class and its binary data.
  static TfrxObjectDescription FromObject(TfrxComponent& obj, bool binaryOnly = false);
  ~TfrxObjectDescription();
  TfrxObjectDescription(const TfrxObjectDescription&) = delete;
  TfrxObjectDescription& operator=(const TfrxObjectDescription&) = delete;
  TfrxObjectDescription(TfrxObjectDescription&&) noexcept;
  TfrxObjectDescription& operator=(TfrxObjectDescription&&) noexcept;

  const std::string& ClassName() const { return FClassName; }
  // The class, nullptr when it is not registered.
  const ClassInfo* Class() const { return FClass; }
  // Sets the attributes on an object of the class; problems go to s.Errors.
  void ApplyTo(TfrxXMLSerializer& s, ObjRef obj) const;

  struct Attribute;  // defined with the serializer

 private:
  std::string FClassName;
  const ClassInfo* FClass = nullptr;
  std::vector<Attribute> FAttributes;
};

// CRC-32 (the zip polynomial) of a byte string.
std::uint32_t Crc32(std::string_view data);

}  // namespace fr
