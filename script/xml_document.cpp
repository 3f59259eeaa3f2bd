/*
 * Reads and writes a small XML subset as a tree of TfsXMLItem, keeping each element's attributes
 * as raw text. Loading pulls bytes through BufferedInput, readTag cuts them into tags and drops
 * the text between them, and loadDocument requires a leading `?xml` declaration before building
 * the tree with a stack of open items. Saving walks the tree with an explicit stack, and
 * SaveToFile writes to a temporary file that is then renamed. Children are held by unique_ptr with
 * a back pointer to their parent, and destruction, copying and saving use loops instead of
 * recursion.
 */
#include "script/xml_document.h"

#include "base/scope_exit.h"
#include "base/unicode_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <utility>

namespace fr {

namespace {

const char* const kInvalidFormat = "Invalid file format";

// Every byte up to 32 counts as blank, control characters included; the unsigned cast keeps UTF-8
// bytes of 0x80 and above from reading as negative and so as blank.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

void appendUtf8(std::string& out, unsigned long cp) {
  // A code point above 0x10FFFF is written as U+FFFD rather than as an invalid sequence.
  utf8::encode(out, cp > 0x10FFFF ? char32_t(0xFFFD) : static_cast<char32_t>(cp));
}

// Locates `name="` preceded by a blank (or the start) in an attribute text;
// returns the offset of the value, or npos.
size_t findAttribute(std::string_view text, std::string_view name) {
  if (name.empty()) return std::string_view::npos;
  for (size_t p = 0; p + name.size() + 2 <= text.size(); ++p) {
    // The match must begin the text or follow a blank, so asking for "pos" does not match inside
    // `xpos="1"`.
    if (p > 0 && !isBlank(text[p - 1])) continue;
    if (!ascii::same(text.substr(p, name.size()), name)) continue;
    // `="` must follow the name directly, so `pos = "3"` is not found. Example: in `a="1"
    // pos="3:5"`, "pos" matches at 6 and the value starts at 11.
    if (text[p + name.size()] == '=' && text[p + name.size() + 1] == '"') return p + name.size() + 2;
  }
  return std::string_view::npos;
}

// Pulls bytes from a stream through a fixed buffer.
class BufferedInput {
 public:
  explicit BufferedInput(std::istream* stream, std::string_view text = {}) : FStream(stream), FText(text) {}

  int Next() {
    // Returns a byte as 0..255, or -1 once the stream or text is used up.
    if (FPos == FLen && !Fill()) return -1;
    return static_cast<unsigned char>(FBuffer[FPos++]);
  }

 private:
  bool Fill() {
    FPos = 0;
    if (FStream) {
      FStream->read(FBuffer, sizeof FBuffer);
      // gcount gives the short count of the last read; 0 ends the input.
      FLen = static_cast<size_t>(FStream->gcount());
    } else {
      // The text is copied in buffer-sized chunks; FTextPos never passes its size, so the
      // subtraction cannot wrap.
      FLen = std::min(sizeof FBuffer, FText.size() - FTextPos);
      std::memcpy(FBuffer, FText.data() + FTextPos, FLen);
      FTextPos += FLen;
    }
    return FLen > 0;
  }

  std::istream* FStream;
  std::string_view FText;
  size_t FTextPos = 0;
  char FBuffer[4096];
  size_t FPos = 0, FLen = 0;
};

enum class TagKind { Eof, Comment, Other, Open, Close };

// Reads the next tag after skipping text; returns its content between '<' and '>'.
TagKind readTag(BufferedInput& in, std::string& content) {
  int c;
  // Characters outside tags are skipped, so element content is never stored.
  do {
    c = in.Next();
    if (c < 0) return TagKind::Eof;
  } while (c != '<');
  content.clear();
  while (true) {
    c = in.Next();
    // A '<' inside a tag, or input ending before '>', is malformed.
    if (c < 0 || c == '<') throw EfsXMLError(kInvalidFormat);
    if (c == '>') break;
    content += static_cast<char>(c);
    // The check runs only when the content is exactly "!--"; after that a '>' preceded by at least
    // two dashes ends the comment. Example: `<!-- a<b -->` returns Comment.
    if (content.size() == 3 && content == "!--") {
      // Comments may contain '<'; read to "-->".
      int dashes = 0;
      while (true) {
        c = in.Next();
        if (c < 0) throw EfsXMLError(kInvalidFormat);
        if (c == '>' && dashes >= 2) return TagKind::Comment;
        dashes = c == '-' ? dashes + 1 : 0;
      }
    }
  }
  // "<>" is rejected.
  if (content.empty()) throw EfsXMLError(kInvalidFormat);
  if (content[0] == '/') return TagKind::Close;
  if (content[0] == '?' || content[0] == '!') return TagKind::Other;
  return TagKind::Open;
}

void loadDocument(TfsXMLItem& root, BufferedInput& in) {
  std::string tag;
  TagKind kind;
  do {
    kind = readTag(in, tag);
  } while (kind == TagKind::Comment);
  // The first tag other than a comment must start with "?xml" in any case; otherwise the input is
  // refused.
  if (kind != TagKind::Other || tag.size() < 4 || !ascii::same(std::string_view(tag).substr(0, 4), "?xml"))
    throw EfsXMLError(kInvalidFormat);

  // The chain from the root to the innermost open element. Pointers stay valid because the items
  // live on the heap behind unique_ptr.
  std::vector<TfsXMLItem*> open;
  bool rootRead = false;
  while (true) {
    kind = readTag(in, tag);
    if (kind == TagKind::Eof) {
      if (!open.empty()) throw EfsXMLError(kInvalidFormat);
      return;
    }
    if (kind == TagKind::Comment || kind == TagKind::Other) continue;
    std::string_view s = tag;
    if (kind == TagKind::Close) {
      std::string_view name = ascii::trim(s.substr(1));
      // The closing name must match the innermost open element, ignoring ASCII case; trimming
      // accepts `</a >`.
      if (open.empty() || !ascii::same(name, open.back()->Name)) throw EfsXMLError(kInvalidFormat);
      open.pop_back();
      // Reading stops when the root closes.
      if (open.empty()) return;  // what follows the root is not read
      continue;
    }
    // The name ends at the first blank or '/', so `<a/>` gives the name "a" and the rest "/".
    size_t nameEnd = 0;
    while (nameEnd < s.size() && !isBlank(s[nameEnd]) && s[nameEnd] != '/') ++nameEnd;
    std::string_view name = s.substr(0, nameEnd);
    std::string_view rest = ascii::trim(s.substr(nameEnd));
    bool empty = false;
    // A trailing '/' marks an element without children and is cut from the attribute text: `<item
    // pos="3:5" />` gives Text `pos="3:5"`.
    if (!rest.empty() && rest.back() == '/') {
      empty = true;
      rest = ascii::trim(rest.substr(0, rest.size() - 1));
    }
    if (name.empty()) throw EfsXMLError(kInvalidFormat);
    TfsXMLItem* item;
    if (open.empty()) {
      // A second top-level element ends reading without an error.
      if (rootRead) return;
      rootRead = true;
      item = &root;
    } else {
      item = &open.back()->Add();
    }
    item->Name = std::string(name);
    item->Text = std::string(rest);
    if (!empty) open.push_back(item);
    else if (open.empty()) return;
  }
}

}  // namespace

std::string fsXMLEncode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    switch (c) {
      // Only these six characters are written as decimal references, '<' as "&#60;"; an apostrophe
      // stays as it is because values are double-quoted.
      case '\n': case '\r': case '"': case '<': case '>': case '&':
        out += "&#";
        out += std::to_string(static_cast<unsigned char>(c));
        out += ';';
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string fsXMLDecode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  static const std::pair<std::string_view, char> named[] = {
      {"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}};
  size_t i = 0;
  while (i < value.size()) {
    if (value[i] != '&') {
      out += value[i++];
      continue;
    }
    if (i + 2 < value.size() && value[i + 1] == '#') {
      size_t j = i + 2;
      unsigned long code = 0;
      // The `j - i < 10` bound allows at most 8 digits, so the code cannot overflow. Example:
      // "&#65;" gives 'A'.
      while (j < value.size() && value[j] >= '0' && value[j] <= '9' && j - i < 10) {
        code = code * 10 + static_cast<unsigned long>(value[j] - '0');
        ++j;
      }
      // A reference without digits, without ';' or above 0x10FFFF falls through to the named
      // entities, and failing those the '&' is copied literally.
      if (j > i + 2 && j < value.size() && value[j] == ';' && code <= 0x10FFFF) {
        appendUtf8(out, code);
        i = j + 1;
        continue;
      }
    }
    bool done = false;
    for (const auto& [entity, ch] : named) {
      if (value.substr(i, entity.size()) == entity) {
        out += ch;
        i += entity.size();
        done = true;
        break;
      }
    }
    if (!done) out += value[i++];
  }
  return out;
}

// ---------------------------------------------------------------------------

TfsXMLItem::~TfsXMLItem() {
  // Children are taken apart iteratively so that a deep tree cannot exhaust the stack.
  std::vector<std::unique_ptr<TfsXMLItem>> pending = std::move(FItems);
  while (!pending.empty()) {
    std::unique_ptr<TfsXMLItem> item = std::move(pending.back());
    pending.pop_back();
    // Each item's children move to the list before the item is destroyed, so its own destructor
    // finds FItems empty and does not recurse.
    for (auto& child : item->FItems) pending.push_back(std::move(child));
    item->FItems.clear();
  }
}

TfsXMLItem& TfsXMLItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("XML item index out of range");
  return *FItems[static_cast<size_t>(index)];
}

TfsXMLItem& TfsXMLItem::Add() { return AddItem(std::make_unique<TfsXMLItem>()); }

TfsXMLItem& TfsXMLItem::Add(std::string name, std::string text) {
  return AddItem(std::make_unique<TfsXMLItem>(std::move(name), std::move(text)));
}

TfsXMLItem& TfsXMLItem::Insert(int index) { return InsertItem(index, std::make_unique<TfsXMLItem>()); }

TfsXMLItem& TfsXMLItem::AddItem(std::unique_ptr<TfsXMLItem> item) { return InsertItem(Count(), std::move(item)); }

TfsXMLItem& TfsXMLItem::InsertItem(int index, std::unique_ptr<TfsXMLItem> item) {
  // A null item is replaced by a new empty one.
  if (!item) item = std::make_unique<TfsXMLItem>();
  if (index < 0) index = 0;
  if (index > Count()) index = Count();
  item->FParent = this;
  // The reference is taken before the move, which leaves item null.
  TfsXMLItem& ref = *item;
  FItems.insert(FItems.begin() + index, std::move(item));
  return ref;
}

std::unique_ptr<TfsXMLItem> TfsXMLItem::Extract(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("XML item index out of range");
  std::unique_ptr<TfsXMLItem> item = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  item->FParent = nullptr;
  return item;
}

std::vector<std::unique_ptr<TfsXMLItem>> TfsXMLItem::ExtractAll() {
  std::vector<std::unique_ptr<TfsXMLItem>> items = std::move(FItems);
  // The moved-from vector is cleared so that it is certainly empty.
  FItems.clear();
  for (auto& item : items) item->FParent = nullptr;
  return items;
}

void TfsXMLItem::Clear() {
  std::vector<std::unique_ptr<TfsXMLItem>> old = std::move(FItems);
  FItems.clear();
  // The sink is destroyed when Clear returns, freeing the old subtree without recursion.
  TfsXMLItem sink;  // its destructor takes the old children apart iteratively
  sink.FItems = std::move(old);
}

int TfsXMLItem::Find(std::string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (ascii::same(FItems[i]->Name, name)) return static_cast<int>(i);
  return -1;
}

TfsXMLItem* TfsXMLItem::FindItem(std::string_view name) const {
  int i = Find(name);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

std::string TfsXMLItem::Prop(std::string_view name) const {
  // The value runs from after `="` to the next quote, or to the end of the text if none; a missing
  // attribute and an empty one both give "".
  size_t start = findAttribute(Text, name);
  if (start == std::string_view::npos) return {};
  size_t end = Text.find('"', start);
  if (end == std::string::npos) end = Text.size();
  return fsXMLDecode(std::string_view(Text).substr(start, end - start));
}

// The result points into Text and is invalid once Text changes or the item is destroyed.
std::string_view TfsXMLItem::RawProp(std::string_view name) const {
  size_t start = findAttribute(Text, name);
  if (start == std::string_view::npos) return {};
  size_t end = Text.find('"', start);
  if (end == std::string::npos) end = Text.size();
  return std::string_view(Text).substr(start, end - start);
}

void TfsXMLItem::SetProp(std::string_view name, std::string_view value) {
  std::string encoded = fsXMLEncode(value);
  size_t start = findAttribute(Text, name);
  if (start != std::string_view::npos) {
    size_t end = Text.find('"', start);
    if (end == std::string::npos) {
      // An unclosed value is replaced up to the end and given its closing quote.
      Text.replace(start, std::string::npos, encoded + '"');
    } else {
      Text.replace(start, end - start, encoded);
    }
    return;
  }
  // A new attribute is appended after a blank; the name is written without encoding.
  if (!Text.empty()) Text += ' ';
  Text.append(name);
  Text += "=\"";
  Text += encoded;
  Text += '"';
}

void TfsXMLItem::Assign(const TfsXMLItem& source) {
  if (&source == this) return;
  // Copy first: the source may be a descendant of this item.
  auto copy = std::make_unique<TfsXMLItem>(source.Name, source.Text);
  copy->Data = source.Data;
  // Copies depth first with an explicit work list; each parent's children are added in one loop,
  // so their order is kept.
  std::vector<std::pair<const TfsXMLItem*, TfsXMLItem*>> work{{&source, copy.get()}};
  while (!work.empty()) {
    auto [from, to] = work.back();
    work.pop_back();
    for (const auto& child : from->FItems) {
      TfsXMLItem& c = to->Add(child->Name, child->Text);
      c.Data = child->Data;
      work.emplace_back(child.get(), &c);
    }
  }
  Name = std::move(copy->Name);
  Text = std::move(copy->Text);
  Data = copy->Data;
  // Children are cleared only after the copy is complete; clearing first could destroy a source
  // that lies below this item.
  Clear();
  FItems = std::move(copy->FItems);
  // The moved children still point to the copy as their parent and are reattached here.
  for (auto& child : FItems) child->FParent = this;
}

// ---------------------------------------------------------------------------

TfsXMLDocument::TfsXMLDocument() : FRoot(std::make_unique<TfsXMLItem>()) {}
TfsXMLDocument::~TfsXMLDocument() = default;

void TfsXMLDocument::Clear() {
  // The root object is kept, so references obtained from Root() stay valid.
  FRoot->Clear();
  FRoot->Name.clear();
  FRoot->Text.clear();
  FRoot->Data = nullptr;
}

void TfsXMLDocument::LoadFromString(std::string_view text) {
  Clear();
  BufferedInput in(nullptr, text);
  // Any exception during the parse clears the partly built tree; Release keeps the tree on
  // success.
  auto clearOnError = ScopeExit([this] { Clear(); });
  loadDocument(*FRoot, in);
  clearOnError.Release();
}

void TfsXMLDocument::LoadFromStream(std::istream& stream) {
  Clear();
  BufferedInput in(&stream);
  auto clearOnError = ScopeExit([this] { Clear(); });
  loadDocument(*FRoot, in);
  clearOnError.Release();
}

void TfsXMLDocument::LoadFromFile(const std::string& fileName) {
  std::ifstream f(fileName, std::ios::binary);
  if (!f) throw EfsXMLError("Cannot open file \"" + fileName + "\": " + std::strerror(errno));
  LoadFromStream(f);
}

void TfsXMLDocument::SaveToStream(std::ostream& stream) const {
  // With AutoIndent, each line ends in CRLF and is indented two spaces per level; otherwise the
  // output is one line.
  const char* eol = AutoIndent ? "\r\n" : "";
  stream << "<?xml version=\"1.0\"?>" << eol;
  // A root with no name and no children writes only the header, which loads back as an empty tree.
  if (FRoot->Name.empty() && FRoot->Count() == 0) return;
  struct Frame {
    const TfsXMLItem* item;
    int next;
  };
  std::vector<Frame> stack;
  auto openTag = [&](const TfsXMLItem& item, size_t depth) {
    if (AutoIndent) stream << std::string(depth * 2, ' ');
    stream << '<' << item.Name;
    // Text is written unchanged, so its values must already be encoded, as SetProp does.
    if (!item.Text.empty()) stream << ' ' << item.Text;
    // A childless item is written self-closing, which the reader turns back into an item without
    // children.
    if (item.Count() == 0) {
      stream << "/>" << eol;
    } else {
      stream << '>' << eol;
      stack.push_back({&item, 0});
    }
  };
  openTag(*FRoot, 0);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.item->Count()) {
      // top is not used after openTag because pushing a frame can reallocate the stack.
      const TfsXMLItem& child = top.item->Items(top.next++);
      openTag(child, stack.size());
    } else {
      const TfsXMLItem* item = top.item;
      stack.pop_back();
      // After the pop, the stack size is the depth of the matching open tag.
      if (AutoIndent) stream << std::string(stack.size() * 2, ' ');
      stream << "</" << item->Name << '>' << eol;
    }
  }
}

std::string TfsXMLDocument::SaveToString() const {
  std::ostringstream s;
  SaveToStream(s);
  return s.str();
}

void TfsXMLDocument::SaveToFile(const std::string& fileName) const {
  // The temporary file sits next to the target; an existing file with that name is truncated.
  std::string tmp = fileName + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) throw EfsXMLError("Cannot create file \"" + fileName + "\": " + std::strerror(errno));
    SaveToStream(f);
    // Flushing before the check makes buffered write errors show in the stream state.
    f.flush();
    if (!f) {
      f.close();
      std::remove(tmp.c_str());
      throw EfsXMLError("Cannot write file \"" + fileName + "\"");
    }
  }
  if (std::rename(tmp.c_str(), fileName.c_str()) != 0) {
    // errno is saved because std::remove may change it.
    int e = errno;
    std::remove(tmp.c_str());
    throw EfsXMLError("Cannot write file \"" + fileName + "\": " + std::strerror(e));
  }
}

}  // namespace fr
