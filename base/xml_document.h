// The report XML element tree, its text form and the disk cache for parts of it.
#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fr {

// Malformed XML text. The message is "Invalid file format", followed by the
// line:column and the reason where the reader can tell them.
class TfrxInvalidXMLException : public std::runtime_error {
 public:
  TfrxInvalidXMLException() : std::runtime_error("Invalid file format") {}
  explicit TfrxInvalidXMLException(const std::string& detail)
      : std::runtime_error("Invalid file format: " + detail) {}
};

// Attribute escaping as the writer produces it and the reader undoes it.
std::string EscapeText(std::string_view s);
std::string UnescapeText(std::string_view s);

class TfrxXMLItem {
 public:
  TfrxXMLItem() = default;
  ~TfrxXMLItem();
  TfrxXMLItem(const TfrxXMLItem&) = delete;
  TfrxXMLItem& operator=(const TfrxXMLItem&) = delete;

  std::string Name;
  std::string Text;   // raw, escaped attribute text
  std::string Value;  // written between the tags of a childless element; never read back
  bool Swappable = false;
  bool InMemory = true;
  std::int64_t CachePosition = 0;
  void* Data = nullptr;  // free for the owner of the tree

  TfrxXMLItem* Parent() const noexcept { return FParent; }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // Child by index; out of range raises std::out_of_range.
  TfrxXMLItem& Items(int index) const;
  TfrxXMLItem& operator[](int index) const { return Items(index); }

  TfrxXMLItem& Add();
  TfrxXMLItem& Add(std::string name);
  // Appends an element, taking it from its former parent (or adopting a free one).
  void AddItem(TfrxXMLItem* item);
  void InsertItem(int index, TfrxXMLItem* item);
  // Detaches a child without destroying it; the caller owns it afterwards.
  TfrxXMLItem* Extract(TfrxXMLItem* item);
  void Clear();
  int IndexOf(const TfrxXMLItem* item) const;
  int Find(std::string_view name) const;
  TfrxXMLItem& FindItem(std::string_view name);

  std::string Prop(std::string_view name) const;
  void SetProp(std::string_view name, std::string_view value);

 private:
  TfrxXMLItem* FParent = nullptr;
  std::vector<TfrxXMLItem*> FItems;
};

class TfrxXMLDocument {
 public:
  TfrxXMLDocument();
  ~TfrxXMLDocument();
  TfrxXMLDocument(const TfrxXMLDocument&) = delete;
  TfrxXMLDocument& operator=(const TfrxXMLDocument&) = delete;

  TfrxXMLItem& Root() noexcept { return *FRoot; }
  const TfrxXMLItem& Root() const noexcept { return *FRoot; }
  bool Indented = false;
  bool LegacyEncoding = true;
  std::string TempDir;

  void Clear();
  // Partial loading copies `stream` into the document's cache file: elements
  // marked with the swap marker stay there and are read in on demand.
  void LoadFromStream(std::istream& stream, bool partial = false);
  void SaveToStream(std::ostream& stream);
  void LoadFromString(std::string_view text);
  std::string SaveToString();

  void SwapIn(TfrxXMLItem& item);
  void SwapOut(TfrxXMLItem& item);
  void CreateCacheFile();
  void DropCacheFile();
  bool HasCache() const noexcept { return FCache != nullptr; }

 private:
  std::unique_ptr<TfrxXMLItem> FRoot;
  std::istream* FCache = nullptr;       // read side of the cache
  std::fstream* FCacheFile = nullptr;   // set when the document made the file itself
  std::string FCacheName;
};

// Streaming reader and writer of the text form.
class TfrxXMLReader {
 public:
  explicit TfrxXMLReader(std::istream& stream);
  ~TfrxXMLReader();  // puts the stream back where reading stopped
  // Reads the header; returns whether strings are single-byte (legacy).
  bool ReadHeader();
  void ReadRootItem(TfrxXMLItem& item, bool partial);

 private:
  int Get();
  std::int64_t Position() const;
  bool ReadTag(std::string& tag, std::int64_t& tagStart);
  void ReadItem(TfrxXMLItem& item, const std::string& tag, std::int64_t tagStart, bool partial, int depth);
  // "line:column" of an absolute position, read again from the start.
  std::string PlaceOf(std::int64_t position);

  std::istream& FStream;
  std::int64_t FStart;
  std::int64_t FBase;
  std::vector<char> FBuffer;
  std::size_t FPos = 0, FLen = 0;
};

class TfrxXMLWriter {
 public:
  TfrxXMLWriter(std::ostream& stream, bool indented);
  ~TfrxXMLWriter();
  void WriteHeader();
  // `cache` lets swapped-out elements be read back for writing.
  void WriteRootItem(TfrxXMLItem& item, TfrxXMLDocument* cacheOwner = nullptr);
  void Flush();

 private:
  void WriteItem(TfrxXMLItem& item, int level, TfrxXMLDocument* cacheOwner);
  void WriteLine(std::string_view s);
  std::ostream& FStream;
  bool FIndented;
  std::string FBuffer;
};

}  // namespace fr
