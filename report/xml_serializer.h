// Report components and their published properties as XML elements and back.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "base/xml_document.h"
#include "report/properties.h"

namespace fr {

class TfrxComponent;

struct TfrxFixupItem {
  ObjRef Obj;
  const PropInfo* Prop = nullptr;
  std::string Value;  // the referenced name
};

class TfrxXMLSerializer {
 public:
  explicit TfrxXMLSerializer(TfrxComponent* owner = nullptr) : Owner(owner) {}

  TfrxComponent* Owner;
  // Non-fatal problems met while reading: sorted, without duplicates.
  std::vector<std::string> Errors;
  bool LegacyEncoding = true;
  bool WriteAllValues = false;
  bool NestedElements = false;
  bool SerializeFullClassNames = false;
  std::function<TfrxComponent*(const std::string& name)> OnFindAncestor;
  std::function<void(TfrxXMLItem&)> OnGetCustomData, OnSaveCustomData;

  // Attribute text (" Name=\"value\"" pairs) of an object's stored properties;
  // with an ancestor only what differs from it.
  std::string PropertiesToText(ObjRef obj, const std::string& prefix = {}, ObjRef ancestor = {});
  void TextToProperties(std::string_view text, ObjRef obj);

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
  void WriteEmptyElement(std::ostream& stream, TfrxComponent& c);
  // Resolves the queued references, then the loaded components get Loaded().
  void Fixup();

  void AddError(const std::string& message);

 private:
  void SetAttribute(ObjRef obj, std::string_view name, std::string_view value);
  void LoadCollection(TfrxCollection& coll, TfrxXMLItem& item);
  TfrxComponent* FindComponent(const std::string& name) const;
  std::string BinaryData(ObjRef obj) const;
  void ReadBinaryData(ObjRef obj, std::string_view hex);

  std::vector<TfrxFixupItem> FFixups;
  std::vector<TfrxComponent*> FLoaded;
};

// CRC-32 (the zip polynomial) of a byte string.
std::uint32_t Crc32(std::string_view data);

}  // namespace fr
