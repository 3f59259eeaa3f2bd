// A minimal XML element tree for language grammars and program trees.
//
// An item keeps its attributes as the raw text that follows the tag name
// (`text="X" pos="3:5"`); Prop/SetProp read and write one attribute in it.
// Children are owned by their parent; the document owns the root.
#pragma once

#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fr {

// Raised for malformed XML input ("Invalid file format") and for file errors.
class EfsXMLError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TfsXMLItem {
 public:
  TfsXMLItem() = default;
  explicit TfsXMLItem(std::string name, std::string text = {})
      : Name(std::move(name)), Text(std::move(text)) {}
  ~TfsXMLItem();
  TfsXMLItem(const TfsXMLItem&) = delete;
  TfsXMLItem& operator=(const TfsXMLItem&) = delete;

  std::string Name;   // the tag
  std::string Text;   // the raw attribute text after the tag name
  void* Data = nullptr;

  TfsXMLItem* Parent() const noexcept { return FParent; }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // Child by index; an index out of range raises std::out_of_range.
  TfsXMLItem& Items(int index) const;
  TfsXMLItem& operator[](int index) const { return Items(index); }

  // New empty child appended (Add) or placed at index (Insert, clamped to 0..Count).
  TfsXMLItem& Add();
  TfsXMLItem& Add(std::string name, std::string text = {});
  TfsXMLItem& Insert(int index);
  // Takes ownership of an existing item (detached from any parent).
  TfsXMLItem& AddItem(std::unique_ptr<TfsXMLItem> item);
  TfsXMLItem& InsertItem(int index, std::unique_ptr<TfsXMLItem> item);
  // Removes and returns a child; out of range raises std::out_of_range.
  std::unique_ptr<TfsXMLItem> Extract(int index);
  // Removes and returns all children, in order.
  std::vector<std::unique_ptr<TfsXMLItem>> ExtractAll();
  void Delete(int index) { Extract(index); }
  void Clear();  // removes all children

  // Index of the first child with this tag (ASCII case-insensitive), -1 if none.
  int Find(std::string_view name) const;
  // The first child with this tag, nullptr if none.
  TfsXMLItem* FindItem(std::string_view name) const;

  // One attribute, decoded; a missing attribute reads as "".
  std::string Prop(std::string_view name) const;
  // One attribute as written, not decoded (for values that need no decoding, such as numbers).
  std::string_view RawProp(std::string_view name) const;
  // Writes one attribute, encoded; replaces an existing one in place.
  void SetProp(std::string_view name, std::string_view value);

  // Deep copy of name, text, data and all children (existing children are dropped).
  void Assign(const TfsXMLItem& source);

 private:
  friend class TfsXMLDocument;
  TfsXMLItem* FParent = nullptr;
  std::vector<std::unique_ptr<TfsXMLItem>> FItems;
};

class TfsXMLDocument {
 public:
  TfsXMLDocument();
  ~TfsXMLDocument();
  TfsXMLDocument(const TfsXMLDocument&) = delete;
  TfsXMLDocument& operator=(const TfsXMLDocument&) = delete;

  TfsXMLItem& Root() noexcept { return *FRoot; }
  const TfsXMLItem& Root() const noexcept { return *FRoot; }
  bool AutoIndent = false;

  void Clear();  // an empty root

  // Reading replaces the tree; on "Invalid file format" the tree is left empty.
  void LoadFromString(std::string_view text);
  void LoadFromStream(std::istream& stream);
  void LoadFromFile(const std::string& fileName);

  // Writing: the `<?xml version="1.0"?>` header, then the root.
  std::string SaveToString() const;
  void SaveToStream(std::ostream& stream) const;
  // Writes through a temporary file renamed over the target, so a failed save
  // never leaves a truncated file behind.
  void SaveToFile(const std::string& fileName) const;

 private:
  std::unique_ptr<TfsXMLItem> FRoot;
};

// Attribute value coding as used by Prop/SetProp. Encoding always writes '&'
// as a character reference, so every value reads back unchanged.
std::string fsXMLEncode(std::string_view value);
std::string fsXMLDecode(std::string_view value);

}  // namespace fr
