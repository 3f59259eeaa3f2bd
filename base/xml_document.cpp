/*
 * Converts a tree of named items to and from XML text, and can keep marked subtrees out of memory
 * in a temporary cache file. Loading runs the reader's ReadHeader and then ReadRootItem, which
 * recurses through ReadItem and builds children with Add. Each item keeps its attributes as raw
 * Text that Prop and SetProp search and edit. In partial mode the input is first copied into the
 * cache file, and each element carrying ld="0" is dropped after parsing, keeping only its tag's
 * offset; SwapIn re-reads it from there. SwapOut appends a subtree to the same file. The writer
 * loads swapped items only while writing them.
 */
#include "base/xml_document.h"

#include "base/unicode_text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>
#include <sstream>

#include <unistd.h>

namespace fr {

namespace {

// Deeper nesting than any template needs; keeps hostile input off the stack limit.
constexpr int kMaxDepth = 512;

// The characters written as numeric references: NUL, LF, CR, double quote, ampersand and angle
// brackets; the apostrophe passes through as is.
bool isSpecial(char c) {
  return c == 0 || c == 10 || c == 13 || c == '"' || c == '&' || c == '<' || c == '>';
}

// Lets an existing "&quot;" in the input become a single reference rather than having its
// ampersand escaped; at the end of the string substr yields a shorter view, so this never reads
// past it.
bool followedByQuot(std::string_view s, std::size_t i) { return s.substr(i + 1, 5) == "quot;"; }

// Decimal form only, e.g. '<' (60) becomes "&#60;".
void appendRef(std::string& out, unsigned code) {
  out += "&#";
  out += std::to_string(code);
  out += ';';
}

// Code points above U+10FFFF are written as U+FFFD.
void appendUtf8(std::string& out, unsigned cp) {
  utf8::encode(out, cp > 0x10FFFF ? char32_t(0xFFFD) : static_cast<char32_t>(cp));
}

// Only ASCII letters change, so the length is kept and UTF-8 bytes pass through unchanged.
std::string upperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string EscapeText(std::string_view s) {
  std::string out;
  if (s.size() < 32) {
    // Short strings: every special character becomes its reference, NUL included.
    out.reserve(s.size() + 8);
    // Example: "a&quot;<" becomes "a&#34;&#60;"; after the reference, i += 5 and the loop's ++i
    // step past "quot;".
    for (std::size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c == '&' && followedByQuot(s, i)) {
        appendRef(out, 34);
        i += 5;
      } else if (isSpecial(c)) {
        appendRef(out, static_cast<unsigned char>(c));
      } else {
        out += c;
      }
    }
    return out;
  }
  // Long strings are built in one pass; NUL becomes a blank on this path.
  out.reserve(s.size() + 256);
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    // Keeps at least 8 spare bytes, more than the longest reference written here (5 bytes, e.g.
    // "&#62;"), growing by 256 at a time.
    if (out.capacity() - out.size() < 8) out.reserve(out.capacity() + 256);
    if (c == 0) {
      out += ' ';
    } else if (c == '&' && followedByQuot(s, i)) {
      appendRef(out, 34);
      i += 5;
    } else if (isSpecial(c)) {
      appendRef(out, static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

std::string UnescapeText(std::string_view s) {
  // Fast path: without an ampersand there is nothing to decode.
  if (s.find('&') == std::string_view::npos) return std::string(s);
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '&') {
      out += c;
      continue;
    }
    std::string_view rest = s.substr(i + 1);
    if (rest.size() >= 3 && rest[0] == '#') {
      // Decimal as we write them; hexadecimal as other XML tools may.
      const bool hex = rest[1] == 'x' || rest[1] == 'X';
      // Index in rest where the digits begin: after "#", or after "#x".
      const std::size_t digits = hex ? 2 : 1;
      std::size_t j = digits;
      unsigned code = 0;
      bool overflow = false;
      for (; j < rest.size(); ++j) {
        const char d = rest[j];
        int v = -1;
        if (d >= '0' && d <= '9') v = d - '0';
        else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
        else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
        if (v < 0) break;
        // Accumulation stops once the value passes U+10FFFF, so code stays at most 0x10FFFF * 16 +
        // 15 and cannot wrap.
        if (!overflow) code = code * (hex ? 16 : 10) + static_cast<unsigned>(v);
        if (code > 0x10FFFF) overflow = true;
      }
      // Needs at least one digit and a closing ';'. Example "&#60;": rest is "#60;", j stops at 3,
      // code is 60, and i += 4 leaves i on the ';' for the loop to step past.
      if (j > digits && j < rest.size() && rest[j] == ';' && !overflow) {
        appendUtf8(out, code);
        i += j + 1;
        continue;
      }
    } else if (rest.substr(0, 5) == "apos;") {
      out += '\'';
      i += 5;
      continue;
    } else if (rest.substr(0, 5) == "quot;") {
      out += '"';
      i += 5;
      continue;
    } else if (rest.substr(0, 4) == "amp;") {
      out += '&';
      i += 4;
      continue;
    } else if (rest.substr(0, 3) == "lt;") {
      out += '<';
      i += 3;
      continue;
    } else if (rest.substr(0, 3) == "gt;") {
      out += '>';
      i += 3;
      continue;
    }
    // An unknown or malformed reference keeps its '&' as a literal, and the text after it is read
    // normally.
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------- item

TfrxXMLItem::~TfrxXMLItem() {
  // Children are deleted first. The item then leaves its parent's list so the parent holds no
  // dangling pointer.
  Clear();
  if (FParent) {
    auto& v = FParent->FItems;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    FParent = nullptr;
  }
}

TfrxXMLItem& TfrxXMLItem::Items(int index) const {
  // Throws std::out_of_range for a negative index or one at or past Count().
  if (index < 0 || index >= Count()) throw std::out_of_range("XML item index out of range");
  return *FItems[static_cast<std::size_t>(index)];
}

TfrxXMLItem& TfrxXMLItem::Add() {
  // The parent owns the new child through a raw pointer; Clear or the parent's destructor frees
  // it.
  auto* it = new TfrxXMLItem;
  it->FParent = this;
  FItems.push_back(it);
  return *it;
}

TfrxXMLItem& TfrxXMLItem::Add(std::string name) {
  TfrxXMLItem& it = Add();
  it.Name = std::move(name);
  return it;
}

void TfrxXMLItem::AddItem(TfrxXMLItem* item) { InsertItem(Count(), item); }

void TfrxXMLItem::InsertItem(int index, TfrxXMLItem* item) {
  // A null item or the item itself is ignored.
  if (!item || item == this) return;
  // An ancestor cannot become its own descendant.
  for (TfrxXMLItem* p = FParent; p; p = p->FParent)
    if (p == item) throw std::invalid_argument("XML item cannot contain its own ancestor");
  // The item leaves its old parent first, so when it moves within this same list the index counts
  // positions after the removal; it is then clamped to 0..Count().
  if (item->FParent) item->FParent->Extract(item);
  index = std::clamp(index, 0, Count());
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
}

// Returns nullptr when item is not a direct child; otherwise the caller owns it.
TfrxXMLItem* TfrxXMLItem::Extract(TfrxXMLItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) return nullptr;
  FItems.erase(it);
  item->FParent = nullptr;
  return item;
}

void TfrxXMLItem::Clear() {
  std::vector<TfrxXMLItem*> items;
  // Swapping into a local empties FItems first, and each child's parent link is cleared so its
  // destructor does not search this list.
  items.swap(FItems);
  for (TfrxXMLItem* it : items) {
    it->FParent = nullptr;
    delete it;
  }
  // On a swappable item, clearing means its children live only in the cache file now, so the
  // writer and SwapIn will read them back from CachePosition.
  if (Swappable) InMemory = false;
}

int TfrxXMLItem::IndexOf(const TfrxXMLItem* item) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] == item) return static_cast<int>(i);
  return -1;
}

// Case-insensitive for ASCII letters; returns the first match or -1.
int TfrxXMLItem::Find(std::string_view name) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (equalsNoCase(FItems[i]->Name, name)) return static_cast<int>(i);
  return -1;
}

TfrxXMLItem& TfrxXMLItem::FindItem(std::string_view name) {
  int i = Find(name);
  if (i >= 0) return *FItems[static_cast<std::size_t>(i)];
  // When no child has the name, a new child with it is appended and returned.
  return Add(std::string(name));
}

std::string TfrxXMLItem::Prop(std::string_view name) const {
  // The prepended blank lets an attribute at the very start match " NAME=\"" while "xname" is not
  // taken for "name". hay is one longer than Text, so hay index p is Text index p - 1.
  std::string hay = upperAscii(" " + Text);
  std::string needle = upperAscii(" " + std::string(name) + "=\"");
  auto p = hay.find(needle);
  if (p == std::string::npos) return {};
  // Example: Text ` a="1"`, hay `  A="1"`, needle ` A="` of size 4, p = 1, start = 4, which is
  // where '1' sits in Text.
  std::size_t start = p - 1 + needle.size();  // position in Text
  auto end = Text.find('"', start);
  // A value with no closing quote runs to the end of Text; a missing attribute also returns "".
  if (end == std::string::npos) end = Text.size();
  return UnescapeText(std::string_view(Text).substr(start, end - start));
}

void TfrxXMLItem::SetProp(std::string_view name, std::string_view value) {
  std::string hay = upperAscii(" " + Text);
  std::string needle = upperAscii(" " + std::string(name) + "=\"");
  std::string attr = std::string(name) + "=\"" + EscapeText(value) + "\"";
  auto p = hay.find(needle);
  std::size_t at;
  if (p != std::string::npos) {
    // Example: Text ` a="1" b="2"` with SetProp("a", "x"): p = 1, the erase removes `a="1"`, and
    // since Text[0] is a blank the insert gives ` a="x" b="2"`. The name is written as passed,
    // replacing the old spelling.
    at = p;  // the attribute's name starts here in Text (the blank shifts by one)
    auto valueStart = p - 1 + needle.size();
    auto end = Text.find('"', valueStart);
    end = end == std::string::npos ? Text.size() : end + 1;
    Text.erase(at, end - at);
  } else {
    at = Text.size();
  }
  if (at == 0 || Text[at - 1] != ' ') attr.insert(attr.begin(), ' ');
  Text.insert(at, attr);
}

// ---------------------------------------------------------------- reader

TfrxXMLReader::TfrxXMLReader(std::istream& stream) : FStream(stream), FBuffer(4096) {
  auto p = FStream.tellg();
  // tellg returns -1 on a stream without positions; reading then counts from 0.
  FBase = p < 0 ? 0 : static_cast<std::int64_t>(p);
  FStart = FBase;
}

// Only a file that is refused needs its place, so lines are counted then.
std::string TfrxXMLReader::PlaceOf(std::int64_t position) {
  // Rewinds to where the reader began and re-reads up to position, leaving the reader there; it
  // runs just before an exception is thrown.
  FStream.clear();
  FStream.seekg(FStart);
  FPos = FLen = 0;
  FBase = FStart;
  long line = 1, column = 1;
  while (Position() < position) {
    const int c = Get();
    if (c < 0) break;
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;  // characters, not bytes: continuation bytes do not count
    }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

namespace {

// Where the attribute text of a tag stops being blanks, a name, "=" and a
// value in double quotes, which is all the serializer reads: anything else
// would be misread, not refused. npos when it is well formed.
std::size_t badAttribute(std::string_view text, std::string& why) {
  // Blanks here include tab, CR and LF.
  auto blank = [&](std::size_t i) {
    return i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n');
  };
  std::size_t i = 0;
  for (;;) {
    while (blank(i)) ++i;
    if (i >= text.size()) return std::string_view::npos;
    const std::size_t nameStart = i;
    while (i < text.size() && !blank(i) && text[i] != '=' && text[i] != '"' && text[i] != '\'') ++i;
    const std::string_view name = text.substr(nameStart, i - nameStart);
    if (name.empty()) {
      why = "an attribute value without a name";
      return i;
    }
    while (blank(i)) ++i;
    if (i >= text.size() || text[i] != '=') {
      why = "the attribute " + std::string(name) + " has no value";
      return i;
    }
    ++i;
    while (blank(i)) ++i;
    // Single-quoted values are refused: for ` a='1'` this returns 3 with "the value of a is not in
    // double quotes".
    if (i >= text.size() || text[i] != '"') {
      why = "the value of " + std::string(name) + " is not in double quotes";
      return i;
    }
    const std::size_t close = text.find('"', i + 1);
    if (close == std::string_view::npos) {
      why = "the value of " + std::string(name) + " has no closing quote";
      return i;
    }
    i = close + 1;
  }
}

}  // namespace

TfrxXMLReader::~TfrxXMLReader() {
  // The reader reads ahead in 4096-byte blocks, so the stream sits beyond what was used. This
  // seeks it back to the first unused byte; clear() first, because a read that hit the end leaves
  // failbit set and seekg would fail.
  FStream.clear();
  FStream.seekg(Position());
}

std::int64_t TfrxXMLReader::Position() const {
  return FBase + static_cast<std::int64_t>(FPos);
}

int TfrxXMLReader::Get() {
  // A short final block is still used up before the stream's failed state ends the input; the
  // result is a byte 0..255, or -1 at the end.
  if (FPos >= FLen) {
    // Keep FBase + FPos the absolute position across refills.
    FBase += static_cast<std::int64_t>(FLen);
    FPos = FLen = 0;
    if (!FStream.good()) return -1;
    FStream.read(FBuffer.data(), static_cast<std::streamsize>(FBuffer.size()));
    FLen = static_cast<std::size_t>(FStream.gcount());
    if (FLen == 0) return -1;
  }
  return static_cast<unsigned char>(FBuffer[FPos++]);
}

bool TfrxXMLReader::ReadTag(std::string& tag, std::int64_t& tagStart) {
  for (;;) {
    int c;
    do {
      c = Get();
      if (c < 0) return false;
    } while (c != '<');
    // Offset of the '<'. Bytes before it are skipped and nothing here stores them, so reading
    // never fills an item's Value.
    tagStart = Position() - 1;
    tag.clear();
    for (;;) {
      c = Get();
      if (c < 0 || c == '<') throw TfrxInvalidXMLException();
      // Tested before c is appended, right after "<!--" is collected. a and b hold the last two
      // characters; the comment ends at "-->", and the outer loop then looks for the next tag.
      if (tag.size() == 3 && tag == "!--") {
        // A comment ends at "-->", whatever it holds.
        int a = 0, b = c;
        for (;;) {
          if (a == '-' && b == '-') {
            int d = Get();
            if (d < 0) throw TfrxInvalidXMLException();
            if (d == '>') break;
            a = b;
            b = d;
            continue;
          }
          a = b;
          b = Get();
          if (b < 0) throw TfrxInvalidXMLException();
        }
        tag.clear();
        break;
      }
      // The tag stops at the first '>', even inside quotes; EscapeText writes '<' and '>' as
      // references, so values it escaped never hold them.
      if (c == '>') {
        if (!tag.empty() && tag.back() == ' ') tag.pop_back();
        return true;
      }
      tag += static_cast<char>(c);
    }
  }
}

bool TfrxXMLReader::ReadHeader() {
  std::string tag;
  std::int64_t start = 0;
  if (!ReadTag(tag, start) || tag.compare(0, 4, "?xml") != 0) throw TfrxInvalidXMLException();
  auto v = tag.find("version=");
  std::string version;
  // v + 9 skips `version="`, taking the next three characters. The result is true only for version
  // 1.0 with no standalone attribute, as in the header WriteHeader writes.
  if (v != std::string::npos && v + 9 <= tag.size()) version = tag.substr(v + 9, 3);
  return version == "1.0" && tag.find("standalone=") == std::string::npos;
}

void TfrxXMLReader::ReadRootItem(TfrxXMLItem& item, bool partial) {
  std::string tag;
  std::int64_t start = 0;
  // A closing tag cannot start the document.
  if (!ReadTag(tag, start) || (!tag.empty() && tag[0] == '/')) throw TfrxInvalidXMLException();
  ReadItem(item, tag, start, partial, 0);
}

void TfrxXMLReader::ReadItem(TfrxXMLItem& item, const std::string& tag, std::int64_t tagStart,
                             bool partial, int depth) {
  if (depth > kMaxDepth) throw TfrxInvalidXMLException();
  auto sp = tag.find(' ');
  std::string name = sp == std::string::npos ? tag : tag.substr(0, sp);
  // The text keeps its leading blank, which is the form Prop and SetProp search for.
  std::string text = sp == std::string::npos ? std::string() : tag.substr(sp);
  bool empty = false;
  // Both `<a/>` and `<a x="1"/>` mark an element with no closing tag.
  if (!name.empty() && name.back() == '/') {
    name.pop_back();
    empty = true;
  } else if (!text.empty() && text.back() == '/') {
    text.pop_back();
    empty = true;
  }
  std::string why;
  // With no blank in the tag the text is empty and this check passes, so sp is a real index when
  // the position is built.
  if (const std::size_t bad = badAttribute(text, why); bad != std::string_view::npos) {
    // The tag's text begins right after its "<".
    throw TfrxInvalidXMLException(PlaceOf(tagStart + 1 + static_cast<std::int64_t>(sp + bad)) + ": " + why);
  }
  item.Name = std::move(name);
  item.Text = std::move(text);
  if (!empty) {
    std::string child;
    std::int64_t childStart = 0;
    for (;;) {
      if (!ReadTag(child, childStart)) throw TfrxInvalidXMLException();
      if (!child.empty() && child[0] == '/') {
        // The closing name is matched case-insensitively; a mismatch or the end of input throws.
        if (!equalsNoCase(std::string_view(child).substr(1), item.Name)) throw TfrxInvalidXMLException();
        break;
      }
      ReadItem(item.Add(), child, childStart, partial, depth + 1);
    }
  }
  std::string lower = item.Text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  // The marker is removed from Text in every mode. In partial mode the subtree has already been
  // parsed, which checks it and moves the reader past it; its children are then dropped, and
  // tagStart, an offset in the cache file copy, is kept for SwapIn.
  auto m = lower.find(" ld=\"0\"");
  if (m != std::string::npos) {
    item.Text.erase(m, 7);
    if (partial) {
      item.Clear();
      item.Swappable = true;
      item.InMemory = false;
      item.CachePosition = tagStart;
    }
  }
}

// ---------------------------------------------------------------- writer

TfrxXMLWriter::TfrxXMLWriter(std::ostream& stream, bool indented) : FStream(stream), FIndented(indented) {}

TfrxXMLWriter::~TfrxXMLWriter() { Flush(); }

void TfrxXMLWriter::Flush() {
  if (!FBuffer.empty()) {
    FStream.write(FBuffer.data(), static_cast<std::streamsize>(FBuffer.size()));
    FBuffer.clear();
  }
}

void TfrxXMLWriter::WriteLine(std::string_view s) {
  FBuffer += s;
  // CRLF line ends only in indented output; unindented output is one line.
  if (FIndented) FBuffer += "\r\n";
  if (FBuffer.size() > 4096) Flush();
}

void TfrxXMLWriter::WriteHeader() { WriteLine("<?xml version=\"1.0\" encoding=\"utf-8\"?>"); }

void TfrxXMLWriter::WriteRootItem(TfrxXMLItem& item, TfrxXMLDocument* cacheOwner) {
  WriteItem(item, 0, cacheOwner);
  Flush();
}

void TfrxXMLWriter::WriteItem(TfrxXMLItem& item, int level, TfrxXMLDocument* cacheOwner) {
  // A swapped-out item is loaded for writing and cleared again at the end; because it is
  // Swappable, that Clear sets InMemory back to false, so saving leaves the swap state as it found
  // it.
  bool swappedOut = cacheOwner && cacheOwner->HasCache() && item.Swappable && !item.InMemory;
  if (swappedOut) cacheOwner->SwapIn(item);
  std::string line;
  if (FIndented) line.assign(static_cast<std::size_t>(level) * 2, ' ');
  line += '<';
  line += item.Name;
  // Swappable items carry the ld="0" marker, so reading the output in partial mode marks them
  // again.
  if (!item.Text.empty() || item.Swappable) {
    if (!item.Text.empty() && item.Text[0] != ' ') line += ' ';
    line += item.Text;
    if (item.Swappable) line += " ld=\"0\"";
  }
  // Children take precedence over Value; an item with neither is written self-closing.
  if (item.Count() > 0) {
    line += '>';
    WriteLine(line);
    for (int i = 0; i < item.Count(); ++i) WriteItem(item.Items(i), level + 1, cacheOwner);
    std::string close;
    if (FIndented) close.assign(static_cast<std::size_t>(level) * 2, ' ');
    close += "</" + item.Name + ">";
    WriteLine(close);
  } else if (!item.Value.empty()) {
    line += '>';
    line += EscapeText(item.Value);
    line += "</" + item.Name + ">";
    WriteLine(line);
  } else {
    line += "/>";
    WriteLine(line);
  }
  if (swappedOut) item.Clear();
}

// ---------------------------------------------------------------- document

TfrxXMLDocument::TfrxXMLDocument() : FRoot(std::make_unique<TfrxXMLItem>()) {}

TfrxXMLDocument::~TfrxXMLDocument() { DropCacheFile(); }

void TfrxXMLDocument::Clear() {
  FRoot->Clear();
  FRoot->Name.clear();
  FRoot->Text.clear();
  FRoot->Value.clear();
  FRoot->Swappable = false;
  FRoot->InMemory = true;
  // Positions in a dropped cache file belong to items that Clear has already deleted.
  DropCacheFile();
}

void TfrxXMLDocument::LoadFromStream(std::istream& stream, bool partial) {
  Clear();
  if (partial) {
    // The cache file becomes a copy of the stream, so element positions read
    // from it stay valid for as long as the document lives.
    CreateCacheFile();
    FCacheFile->seekp(0);
    *FCacheFile << stream.rdbuf();
    FCacheFile->flush();
    // Inserting an empty stream buffer sets failbit; clear() lets the seekg and reads that follow
    // work.
    FCacheFile->clear();
    FCacheFile->seekg(0);
    TfrxXMLReader reader(*FCacheFile);
    LegacyEncoding = reader.ReadHeader();
    reader.ReadRootItem(*FRoot, true);
    return;
  }
  // Clear has dropped the cache file, so nothing loaded this way is swapped out.
  TfrxXMLReader reader(stream);
  LegacyEncoding = reader.ReadHeader();
  reader.ReadRootItem(*FRoot, false);
}

void TfrxXMLDocument::SaveToStream(std::ostream& stream) {
  TfrxXMLWriter writer(stream, Indented);
  writer.WriteHeader();
  writer.WriteRootItem(*FRoot, this);
}

void TfrxXMLDocument::LoadFromString(std::string_view text) {
  std::istringstream s{std::string(text)};
  LoadFromStream(s);
}

std::string TfrxXMLDocument::SaveToString() {
  std::ostringstream s;
  SaveToStream(s);
  return s.str();
}

// Idempotent; the file is created in TempDir when that is a directory, else in the system temp
// directory, else in "/tmp".
void TfrxXMLDocument::CreateCacheFile() {
  if (FCacheFile) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir;
  if (!TempDir.empty() && fs::is_directory(TempDir, ec)) dir = TempDir;
  else dir = fs::temp_directory_path(ec);
  if (dir.empty()) dir = "/tmp";
  std::string pattern = (dir / "frXXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  // mkstemp makes the unique name and the file; the descriptor is closed and the file reopened as
  // a truncated read-write stream.
  int fd = mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("Cannot create file " + pattern);
  ::close(fd);
  FCacheName = name.data();
  auto* f = new std::fstream(FCacheName, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
  if (!f->is_open()) {
    delete f;
    std::remove(FCacheName.c_str());
    throw std::runtime_error("Cannot open file " + FCacheName);
  }
  FCacheFile = f;
  // FCache and FCacheFile name the same stream; reads go through FCache, writes and ownership
  // through FCacheFile.
  FCache = f;
}

void TfrxXMLDocument::DropCacheFile() {
  if (FCacheFile) {
    delete FCacheFile;
    FCacheFile = nullptr;
    std::remove(FCacheName.c_str());
    FCacheName.clear();
  }
  FCache = nullptr;
}

void TfrxXMLDocument::SwapOut(TfrxXMLItem& item) {
  if (!item.InMemory || !item.Swappable) return;
  CreateCacheFile();
  // Earlier reads may have left eof or fail set, which would block the seek. Each copy is
  // appended, and earlier copies stay where they were written.
  FCacheFile->clear();
  FCacheFile->seekp(0, std::ios::end);
  item.CachePosition = static_cast<std::int64_t>(FCacheFile->tellp());
  {
    TfrxXMLWriter writer(*FCacheFile, false);
    writer.WriteRootItem(item, nullptr);
  }
  FCacheFile->flush();
  if (!*FCacheFile) throw std::runtime_error("Cannot write file " + FCacheName);
  // Clear on a swappable item also sets InMemory to false.
  item.Clear();
  item.InMemory = false;
}

void TfrxXMLDocument::SwapIn(TfrxXMLItem& item) {
  if (!FCache || !item.Swappable || item.InMemory) return;
  FCache->clear();
  // ReadItem overwrites Name and Text, and strips from Text the ld="0" the writer appended;
  // non-partial mode keeps any nested markers from swapping children out. The reader's scope ends
  // before the flags are set, so its destructor has already reset the stream position.
  FCache->seekg(item.CachePosition);
  bool swappable = item.Swappable;
  {
    TfrxXMLReader reader(*FCache);
    reader.ReadRootItem(item, false);
  }
  item.Swappable = swappable;
  item.InMemory = true;
}

}  // namespace fr
