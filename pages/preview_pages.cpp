#include "pages/preview_pages.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "pages/object_difference.h"
#include "report/page_numbers.h"
#include "report/xml_serializer.h"
#include "platform/clock.h"
#include "platform/temp_file.h"
#include "report/report.h"
#include "report/resources.h"

namespace fr {

namespace {

constexpr const char* kRootName = "preparedreport";

bool ShownInPreview(const TfrxComponent& c) {
  if (auto* v = dynamic_cast<const TfrxView*>(&c)) return (v->Visibility & vsPreview) != 0;
  return true;
}

bool IsWholePageName(std::string_view name) {
  return SameTextAscii(name, "TfrxReportPage") || SameTextAscii(name, "TfrxDMPPage");
}

// "page12" -> 12; -1 when the name is not of that form.
int TemplateIndexOf(std::string_view name) {
  if (name.size() < 5 || name.size() > 13 || name.substr(0, 4) != "page") return -1;
  int n = 0;
  for (char c : name.substr(4)) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string AliasPrefix(const TfrxComponent& c) {
  if (dynamic_cast<const TfrxBand*>(&c)) return "b";
  std::string base = c.BaseName();
  if (base.empty()) return "o";
  char ch = base[0];
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return std::string(1, ch);
}

// Properties of one object onto another of its class, as the text form
// would carry them.
void CopyProperties(TfrxComponent& from, TfrxComponent& to) {
  TfrxXMLSerializer s;
  s.AssignProperties(objRef(&from), objRef(&to));
}

TfrxReportPage* NewPageOfClass(std::string_view className) {
  const ClassInfo* ci = FindClass(className);
  if (!ci || !ci->Create || !ci->InheritsFrom(TfrxReportPage::StaticClass())) return nullptr;
  return static_cast<TfrxReportPage*>(ci->Create());
}

std::string Gzip(const std::string& data) {
  z_stream z{};
  // Fastest level: saved prepared reports are large and written often.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EReportError("Cannot start compression");
  std::string out;
  out.resize(deflateBound(&z, static_cast<uLong>(data.size())) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw EReportError("Cannot compress prepared report");
  return out;
}

// Unpacks a gzip stream while it is being read, so a packed prepared report
// never has to be in memory whole, packed or unpacked.
class GunzipBuf : public std::streambuf {
 public:
  explicit GunzipBuf(std::istream& in) : FIn(in) {
    if (inflateInit2(&FZ, 15 + 32) == Z_OK) FStarted = true;
    else FError = "cannot start decompression";
  }
  ~GunzipBuf() override {
    if (FStarted) inflateEnd(&FZ);
  }
  GunzipBuf(const GunzipBuf&) = delete;
  GunzipBuf& operator=(const GunzipBuf&) = delete;

  // Reads what the reader left, which also checks the archive's checksum, and
  // raises the localised error when the archive is damaged or cut short.
  void Finish() {
    while (sbumpc() != traits_type::eof()) {
    }
    if (!FError.empty() || !FEnded) Refuse();
  }
  void Refuse() const {
    throw EReportError(frxResources().Get("clDecompressError") + " (" + (FError.empty() ? "truncated data" : FError) +
                       ")\r\n" + frxResources().Get("clErrors"));
  }
  bool Damaged() const { return !FError.empty(); }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    while (!FEnded && FError.empty()) {
      if (FZ.avail_in == 0) {
        FIn.read(FInBuf.data(), static_cast<std::streamsize>(FInBuf.size()));
        std::streamsize n = FIn.gcount();
        if (n <= 0) {
          FError = "truncated data";
          break;
        }
        FZ.next_in = reinterpret_cast<Bytef*>(FInBuf.data());
        FZ.avail_in = static_cast<uInt>(n);
      }
      FZ.next_out = reinterpret_cast<Bytef*>(FOutBuf.data());
      FZ.avail_out = static_cast<uInt>(FOutBuf.size());
      int rc = inflate(&FZ, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) FEnded = true;
      else if (rc != Z_OK) FError = FZ.msg ? FZ.msg : "corrupt data";
      std::size_t got = FOutBuf.size() - FZ.avail_out;
      if (got > 0) {
        setg(FOutBuf.data(), FOutBuf.data(), FOutBuf.data() + got);
        return traits_type::to_int_type(*gptr());
      }
    }
    return traits_type::eof();
  }

 private:
  std::istream& FIn;
  z_stream FZ{};
  bool FStarted = false, FEnded = false;
  std::string FError;
  std::vector<char> FInBuf = std::vector<char>(65536);
  std::vector<char> FOutBuf = std::vector<char>(65536);
};

// Marks a page element whose copy in the cache file is still what it holds.
char kCacheCopyValid;

// Every object inside `c`, depth first, each before its children (the order
// of AllObjects), added to `out`.
void CollectDescendants(const TfrxComponent& c, std::vector<TfrxComponent*>& out) {
  for (TfrxComponent* child : c.Objects()) {
    out.push_back(child);
    CollectDescendants(*child, out);
  }
}

// A scratch element for reading and writing one attribute of a stored text.
TfrxXMLItem& Scratch(std::string_view text) {
  thread_local TfrxXMLItem item;
  item.Text.assign(text);
  return item;
}

}  // namespace

// The objects of one page, depth first, each before its children: what the
// page's element would hold, without an element per object. The text form
// is made only when the page goes to the cache file or into a saved report.
struct TfrxPreviewPages::Content {
  // One object: which element name it has (an alias of a template copy or a
  // class name), how many objects its subtree holds, and where its attribute
  // text lies in Texts.
  struct Node {
    std::uint32_t Kind = 0;
    std::uint32_t Size = 1;  // itself and every descendant
    std::uint32_t Text = 0;
    std::uint32_t Length = 0;
  };
  std::vector<Node> Nodes;
  std::string Texts;
  int Top = 0;  // objects directly on the page

  std::string_view TextOf(const Node& n) const { return {Texts.data() + n.Text, n.Length}; }
  // Position of the index-th object directly on the page (the end when beyond).
  std::size_t TopNode(int index) const {
    std::size_t at = 0;
    for (int i = 0; i < index && at < Nodes.size(); ++i) at += Nodes[at].Size;
    return std::min(at, Nodes.size());
  }
  void Clear() {
    Nodes.clear();
    Texts.clear();
    Top = 0;
  }
  // The nodes from `from` on (a run of whole subtrees) go to the end of `to`.
  void MoveTail(std::size_t from, Content& to, int topCount) {
    std::size_t keptEnd = 0, cutStart = Texts.size();
    for (std::size_t i = 0; i < Nodes.size(); ++i) {
      Node n = Nodes[i];
      if (i < from) {
        keptEnd = std::max<std::size_t>(keptEnd, n.Text + n.Length);
        continue;
      }
      cutStart = std::min<std::size_t>(cutStart, n.Text);
      const auto text = static_cast<std::uint32_t>(to.Texts.size());
      to.Texts.append(TextOf(n));
      n.Text = text;
      to.Nodes.push_back(n);
    }
    Nodes.resize(from);
    // The tail's texts are usually the last ones written: give the space back.
    if (keptEnd <= cutStart && cutStart < Texts.size()) Texts.resize(cutStart);
    to.Top += topCount;
    Top -= topCount;
  }
};

// What an element name stands for: a template copy with its base
// description, or a class.
struct TfrxPreviewPages::Kind {
  std::string Name;
  TfrxComponent* Copy = nullptr;
  const ClassInfo* Class = nullptr;
  bool Full = false;  // stored with every attribute (the base is the class alone)
  // What the element's text goes over: the copy's base description (an
  // object stored in full keeps only its picture data there), or the class
  // alone; taken on first use.
  mutable std::unique_ptr<TfrxObjectDescription> Base;

  const TfrxObjectDescription& Description() const {
    if (!Base)
      Base = std::make_unique<TfrxObjectDescription>(Copy ? TfrxObjectDescription::FromObject(*Copy, Full)
                                                          : TfrxObjectDescription(Name));
    return *Base;
  }
};

struct TfrxPreviewPages::State {
  TfrxXMLDocument Doc;
  TfrxDictionary Dictionary;
  TfrxOutline Outline;
  TfrxXMLItem* Pages = nullptr;
  TfrxXMLItem* Anchors = nullptr;
  TfrxXMLItem* Logical = nullptr;
  // One per page element; empty while the page is in the cache file.
  std::vector<std::unique_ptr<Content>> Contents;
  Content Cut;  // objects cut from a page while a band moves
  std::vector<Kind> Kinds;
  std::unordered_map<std::string, std::uint32_t> KindByName;
  std::unordered_map<const TfrxComponent*, std::uint32_t> KindOfCopy;
  std::vector<std::unique_ptr<TfrxReportPage>> SourcePages;
  // The source pages' own attributes, read once for the pages rebuilt from them.
  std::vector<std::unique_ptr<TfrxObjectDescription>> SourcePageDescriptions;
  std::vector<const TfrxReportPage*> TemplatePages;  // by source index; cleared after a run
  std::unordered_map<const TfrxComponent*, TfrxComponent*> CopyOf;
  std::list<std::pair<int, std::unique_ptr<TfrxReportPage>>> Cache;  // most recent first
  int CurrentPage = -1;
  int PassFirstPage = -1, PassFirstObject = 0, PassFirstOutlineItem = 0;
  int FirstPage = -1;  // -1: the page after PassFirstPage
  int LogicalCounter = 0;
  TfrxAddPageMode AddPageMode = ampReuse;
  std::int64_t UnsavedBytes = 0;
  double FallbackBottom = 0;
  int CopyNumber = 0;
  // Cleared when the cache file cannot be made and nobody asked for it.
  bool SwapWithoutFileCache = true;

  State() { Reset(); }
  void Reset() {
    Cache.clear();
    Dictionary.Clear();
    Contents.clear();
    Cut.Clear();
    Kinds.clear();
    KindByName.clear();
    KindOfCopy.clear();
    CopyOf.clear();
    TemplatePages.clear();
    SourcePages.clear();
    SourcePageDescriptions.clear();
    Doc.Clear();
    Doc.Root().Name = kRootName;
    Attach();
    CurrentPage = -1;
    PassFirstPage = -1;
    PassFirstObject = PassFirstOutlineItem = 0;
    FirstPage = -1;
    LogicalCounter = 0;
    AddPageMode = ampReuse;
    UnsavedBytes = 0;
    FallbackBottom = 0;
    CopyNumber = 0;
    SwapWithoutFileCache = true;
  }
  void Attach() {
    TfrxXMLItem& root = Doc.Root();
    Pages = &root.FindItem("previewpages");
    Outline.SetRoot(&root.FindItem("outline"));
    Anchors = &root.FindItem("anchors");
    Logical = &root.FindItem("logicalpagenumbers");
  }

  // The kind of an alias the dictionary has just registered.
  std::uint32_t AddCopyKind(const std::string& alias) {
    auto it = KindByName.find(alias);
    if (it == KindByName.end()) return KindNamed(alias);
    DescribeCopy(it->second, Dictionary.ObjectOf(alias));
    return it->second;
  }
  // The kind of an element name: an alias of the dictionary or a class name.
  std::uint32_t KindNamed(std::string_view name) {
    std::string key(name);
    auto it = KindByName.find(key);
    if (it != KindByName.end()) return it->second;
    const auto k = static_cast<std::uint32_t>(Kinds.size());
    Kinds.emplace_back();
    Kinds.back().Name = key;
    KindByName.emplace(std::move(key), k);
    if (TfrxComponent* copy = Dictionary.ObjectOf(name)) DescribeCopy(k, copy);
    else Kinds[k].Class = FindClass(name);
    return k;
  }
  void DescribeCopy(std::uint32_t k, TfrxComponent* copy) {
    Kind& kind = Kinds[k];
    kind.Copy = copy;
    kind.Class = copy ? &copy->classInfo() : FindClass(kind.Name);
    kind.Full = copy && StoredInFull(*kind.Class);
    kind.Base.reset();
    if (copy) KindOfCopy[copy] = k;
  }

  // The element's children as nodes after the end of `into`.
  void ReadElements(const TfrxXMLItem& item, Content& into, bool topLevel) {
    for (int i = 0; i < item.Count(); ++i) {
      const TfrxXMLItem& child = item.Items(i);
      const std::size_t at = into.Nodes.size();
      Content::Node n;
      n.Kind = KindNamed(child.Name);
      n.Text = static_cast<std::uint32_t>(into.Texts.size());
      n.Length = static_cast<std::uint32_t>(child.Text.size());
      into.Texts += child.Text;
      into.Nodes.push_back(n);
      if (topLevel) ++into.Top;
      ReadElements(child, into, false);
      into.Nodes[at].Size = static_cast<std::uint32_t>(into.Nodes.size() - at);
    }
  }
  // The nodes [from, end) as child elements of `parent`.
  void WriteElements(const Content& page, std::size_t from, std::size_t end, TfrxXMLItem& parent) const {
    while (from < end) {
      const Content::Node& n = page.Nodes[from];
      TfrxXMLItem& child = parent.Add(Kinds[n.Kind].Name);
      child.Text.assign(page.TextOf(n));
      WriteElements(page, from + 1, from + n.Size, child);
      from += n.Size;
    }
  }
  // A page element's children become the page's nodes; the element keeps
  // only its own name and attributes.
  std::unique_ptr<Content> TakeElements(TfrxXMLItem& item) {
    auto page = std::make_unique<Content>();
    ReadElements(item, *page, true);
    const bool inMemory = item.InMemory;
    item.Clear();
    item.InMemory = inMemory;
    return page;
  }
};

TfrxPreviewPages::TfrxPreviewPages(TfrxReport& report) : FReport(report), S(std::make_unique<State>()) {}

TfrxPreviewPages::~TfrxPreviewPages() = default;

TfrxOutline& TfrxPreviewPages::Outline() { return S->Outline; }
TfrxDictionary& TfrxPreviewPages::Dictionary() { return S->Dictionary; }
TfrxXMLDocument& TfrxPreviewPages::Document() { return S->Doc; }
int TfrxPreviewPages::CurrentPage() const { return S->CurrentPage; }
void TfrxPreviewPages::SetCurrentPage(int index) { S->CurrentPage = std::clamp(index, -1, Count() - 1); }
TfrxAddPageMode TfrxPreviewPages::AddPageMode() const { return S->AddPageMode; }
void TfrxPreviewPages::SetAddPageMode(TfrxAddPageMode mode) { S->AddPageMode = mode; }
double TfrxPreviewPages::FallbackBottom() const { return S->FallbackBottom; }
void TfrxPreviewPages::SetFallbackBottom(double v) { S->FallbackBottom = v; }
std::int64_t TfrxPreviewPages::UnsavedBytes() const { return S->UnsavedBytes; }
int TfrxPreviewPages::LogicalCounter() const { return S->LogicalCounter; }
int TfrxPreviewPages::PassFirstPage() const { return S->PassFirstPage; }
int TfrxPreviewPages::FirstReportPage() const { return S->FirstPage >= 0 ? S->FirstPage : S->PassFirstPage + 1; }
int TfrxPreviewPages::CopyNumber() const { return S->CopyNumber; }
int TfrxPreviewPages::CachedPageCount() const { return static_cast<int>(S->Cache.size()); }
int TfrxPreviewPages::SourcePageCount() const { return static_cast<int>(S->SourcePages.size()); }
int TfrxPreviewPages::Count() const { return S->Pages->Count(); }

TfrxComponent* TfrxPreviewPages::CopyOf(const TfrxComponent& templateObj) const {
  auto it = S->CopyOf.find(&templateObj);
  return it == S->CopyOf.end() ? nullptr : it->second;
}

std::string TfrxPreviewPages::BaseDescription(const TfrxComponent& copy) const {
  auto it = S->KindOfCopy.find(&copy);
  if (it == S->KindOfCopy.end()) return {};
  auto& c = const_cast<TfrxComponent&>(copy);
  TfrxXMLSerializer s;
  if (!S->Kinds[it->second].Full) return s.DescribeObject(c);
  return c.classInfo().Name + s.BinaryDataText(objRef(&c));
}

bool TfrxPreviewPages::FinalPass() const { return !FEngine || FEngine->FinalPass(); }

bool TfrxPreviewPages::LogicalNumbersIgnored() const { return FReport.EngineOptions.DoublePass && FinalPass(); }

TfrxPreviewPages::Content* TfrxPreviewPages::PageContent(int index, bool forReading) {
  if (index < 0 || index >= Count()) return nullptr;
  TfrxXMLItem& item = S->Pages->Items(index);
  auto& page = S->Contents[static_cast<std::size_t>(index)];
  if (!item.InMemory) {
    S->Doc.SwapIn(item);
    if (item.InMemory) item.Data = forReading ? &kCacheCopyValid : nullptr;
    page = S->TakeElements(item);
  } else {
    if (!forReading) item.Data = nullptr;  // the caller may change it
    if (!page) page = S->TakeElements(item);
  }
  return page.get();
}

TfrxPreviewPages::Content* TfrxPreviewPages::CurrentContent() { return PageContent(S->CurrentPage); }

void TfrxPreviewPages::PageElements(int index, TfrxXMLItem& into) {
  into.Clear();
  if (Content* page = PageContent(index, true)) S->WriteElements(*page, 0, page->Nodes.size(), into);
}

void TfrxPreviewPages::SwapOutPage(int index) {
  if (index < 0 || index >= Count()) return;
  TfrxXMLItem& item = S->Pages->Items(index);
  if (!item.Swappable || !item.InMemory) return;
  auto& page = S->Contents[static_cast<std::size_t>(index)];
  // A page only read since it came back from the file is dropped, not
  // written again: the file would otherwise grow with every export.
  if (item.Data == &kCacheCopyValid && S->Doc.HasCache()) {
    page.reset();
    item.Clear();
    item.InMemory = false;
    item.Data = nullptr;
    return;
  }
  if (page) S->WriteElements(*page, 0, page->Nodes.size(), item);
  try {
    S->Doc.SwapOut(item);
  } catch (...) {
    // The page stays as it was, in memory.
    item.Clear();
    item.InMemory = true;
    throw;
  }
  page.reset();
  item.Data = nullptr;
}

void TfrxPreviewPages::SwapOutEarlierPages() {
  for (int i = Count() - 2; i >= 0; --i) {
    if (!S->Pages->Items(i).InMemory) break;
    SwapOutPage(i);
  }
}

// ---------------------------------------------------------------- engine side

void TfrxPreviewPages::PrepareStore() { S->Doc.TempDir = FReport.EngineOptions.TempDir; }

void TfrxPreviewPages::Clear() {
  std::string tempDir = S->Doc.TempDir;
  S->Reset();
  S->Doc.TempDir = tempDir;
}

void TfrxPreviewPages::CopyTree(TfrxComponent& src, TfrxComponent& copyParent, int sourceIndex) {
  for (TfrxComponent* child : src.Objects()) {
    // Objects a preview never shows need no copy: nothing of them is stored.
    if (!ShownInPreview(*child)) continue;
    const ClassInfo& ci = child->classInfo();
    if (!ci.Create) continue;
    TfrxComponent* copy = ci.Create();
    try {
      copy->SetParent(&copyParent);
      CopyProperties(*child, *copy);
      copy->SetName(child->Name());
    } catch (const std::exception& e) {
      FReport.AddError(e.what());
    }
    if (auto* memo = dynamic_cast<TfrxCustomMemoView*>(copy)) {
      // The copy describes the design; data comes with every printed object.
      memo->SetDataSet(nullptr);
      memo->SetDataSetName("");
      memo->DataField.clear();
    }
    S->CopyOf[child] = copy;
    std::string source = "Page" + std::to_string(sourceIndex) + "." + child->Name();
    S->AddCopyKind(S->Dictionary.AddWithNewAlias(AliasPrefix(*copy), source, copy));
    CopyTree(*child, *copy, sourceIndex);
  }
}

void TfrxPreviewPages::RegisterTemplatePage(TfrxReportPage& page) {
  if (std::find(S->TemplatePages.begin(), S->TemplatePages.end(), &page) != S->TemplatePages.end()) return;
  int index = SourcePageCount();
  std::unique_ptr<TfrxReportPage> copy(NewPageOfClass(page.classInfo().Name));
  if (!copy) copy = std::make_unique<TfrxReportPage>();
  CopyProperties(page, *copy);
  try {
    copy->SetName(page.Name());
  } catch (const std::exception& e) {
    FReport.AddError(e.what());
  }
  S->CopyOf[&page] = copy.get();
  CopyTree(page, *copy, index);
  S->SourcePages.push_back(std::move(copy));
  S->SourcePageDescriptions.emplace_back();
  S->TemplatePages.push_back(&page);
}

void TfrxPreviewPages::AppendPage(TfrxReportPage& page) {
  // Past MaxMemSize the earlier pages go to the cache file, whether or not
  // the template asked for it: a report of any length keeps only its latest
  // pages in memory. Without the file cache asked for, a cache file that
  // cannot be made only ends the swapping.
  const auto limit = static_cast<std::int64_t>(FReport.EngineOptions.MaxMemSize) * 1048576;
  if (S->UnsavedBytes > limit) {
    if (FReport.EngineOptions.UseFileCache) {
      SwapOutEarlierPages();
    } else if (S->SwapWithoutFileCache) {
      try {
        SwapOutEarlierPages();
      } catch (const std::exception&) {
        S->SwapWithoutFileCache = false;
      }
    }
    S->UnsavedBytes = 0;
  }
  ++S->CurrentPage;
  if (S->CurrentPage < Count() && S->AddPageMode != ampAppend) return;

  RegisterTemplatePage(page);
  auto it = std::find(S->TemplatePages.begin(), S->TemplatePages.end(), &page);
  int templateIndex = static_cast<int>(it - S->TemplatePages.begin());
  TfrxXMLItem& item = S->Pages->Add("page" + std::to_string(templateIndex));
  S->Contents.push_back(std::make_unique<Content>());
  // The first two pages stay in memory: the engine keeps coming back to them.
  if (Count() > 2) item.Swappable = true;
  S->CurrentPage = Count() - 1;
  if (OnProgress) OnProgress(S->CurrentPage + 1);
  S->AddPageMode = ampReuse;
  AddLogicalPage();
}

void TfrxPreviewPages::AddObject(TfrxComponent& c, Content& page, bool wholePage, bool topLevel) {
  if (!c.Visible() || !ShownInPreview(c)) return;
  const std::size_t at = page.Nodes.size();
  Content::Node node;
  node.Text = static_cast<std::uint32_t>(page.Texts.size());
  const Kind* kind = nullptr;
  if (!wholePage)
    if (TfrxComponent* copy = CopyOf(c)) {
      auto k = S->KindOfCopy.find(copy);
      if (k != S->KindOfCopy.end() && &copy->classInfo() == &c.classInfo()) {
        node.Kind = k->second;
        kind = &S->Kinds[k->second];
      }
    }
  if (kind) {
    // Objects stored in full carry everything in either pass: their base
    // description is the class alone.
    if (kind->Full) AppendFullDescription(page.Texts, c, *kind->Copy);
    else if (FinalPass()) AppendObjectDifference(page.Texts, c, *kind->Copy);
    else AppendGeometryDifference(page.Texts, c, *kind->Copy);
  } else {
    node.Kind = S->KindNamed(c.classInfo().Name);
    kind = &S->Kinds[node.Kind];
    TfrxXMLSerializer s;
    page.Texts += " Name=\"";
    page.Texts += EscapeText(c.Name());
    page.Texts += '"';
    page.Texts += s.PropertiesToText(objRef(&c));
  }
  node.Length = static_cast<std::uint32_t>(page.Texts.size() - node.Text);
  S->UnsavedBytes += static_cast<std::int64_t>(kind->Name.size() + node.Length + sizeof(TfrxXMLItem) + 16);
  page.Nodes.push_back(node);
  if (topLevel) ++page.Top;
  for (TfrxComponent* child : c.Objects()) AddObject(*child, page, wholePage, false);
  page.Nodes[at].Size = static_cast<std::uint32_t>(page.Nodes.size() - at);
}

void TfrxPreviewPages::AppendBand(TfrxComponent& c) {
  Content* page = CurrentContent();
  if (!page) return;
  AddObject(c, *page, IsWholePageName(S->Pages->Items(S->CurrentPage).Name), true);
}

void TfrxPreviewPages::AddAnchor(const std::string& text) {
  TfrxXMLItem& item = S->Anchors->Add("item");
  item.SetProp("text", text);
  item.SetProp("page", std::to_string(S->CurrentPage));
  double y = FEngine ? FEngine->CurY() : 0;
  item.SetProp("top", std::to_string(static_cast<long long>(RoundHalfEven(y))));
}

int TfrxPreviewPages::LookupAnchor(const std::string& text) {
  for (int i = S->Anchors->Count() - 1; i >= 0; --i)
    if (SameTextLocale(S->Anchors->Items(i).Prop("text"), text)) return i;
  return -1;
}

int TfrxPreviewPages::LastAnchorIndex() { return S->Anchors->Count() - 1; }

int TfrxPreviewPages::GetAnchorPage(const std::string& text) {
  int i = LookupAnchor(text);
  return i < 0 ? 1 : AttrToInt(S->Anchors->Items(i).Prop("page")) + 1;
}

void TfrxPreviewPages::MoveAnchors(int from, int newTop) {
  int first = std::max(from + 1, 0);
  if (first >= S->Anchors->Count()) return;
  int delta = newTop - AttrToInt(S->Anchors->Items(first).Prop("top"));
  for (int i = first; i < S->Anchors->Count(); ++i) {
    TfrxXMLItem& a = S->Anchors->Items(i);
    a.SetProp("page", std::to_string(AttrToInt(a.Prop("page")) + 1));
    a.SetProp("top", std::to_string(AttrToInt(a.Prop("top")) + delta));
  }
}

int TfrxPreviewPages::CutTail(int position) {
  Content* page = CurrentContent();
  if (!page) return 0;
  position = std::max(position, 0);
  if (position < page->Top) page->MoveTail(page->TopNode(position), S->Cut, page->Top - position);
  return page->Top;
}

double TfrxPreviewPages::NodeValue(const Content& page, std::size_t at, const char* shortName,
                                   const char* longName) const {
  const Content::Node& n = page.Nodes[at];
  std::string v = Scratch(page.TextOf(n)).Prop(shortName);
  if (!v.empty()) return AttrToFloat(v, 0);
  if (TfrxComponent* copy = S->Kinds[n.Kind].Copy) {
    switch (shortName[0]) {
      case 'l': return copy->Left();
      case 't': return copy->Top();
      case 'w': return copy->Width();
      default: return copy->Height();
    }
  }
  return AttrToFloat(Scratch(page.TextOf(n)).Prop(longName), 0);
}

void TfrxPreviewPages::PasteTail(double x, double y) {
  Content* page = CurrentContent();
  Content& cut = S->Cut;
  if (page && !cut.Nodes.empty()) {
    // A missing value means the object kept its template value; reading it
    // as 0 would throw that value away.
    const double left0 = NodeValue(cut, 0, "l", "Left");
    const double top0 = NodeValue(cut, 0, "t", "Top");
    for (std::size_t at = 0; at < cut.Nodes.size(); at += cut.Nodes[at].Size) {
      const double left = NodeValue(cut, at, "l", "Left"), top = NodeValue(cut, at, "t", "Top");
      TfrxXMLItem& moved = Scratch(cut.TextOf(cut.Nodes[at]));
      moved.SetProp("l", FloatToXml(left + x - left0));
      moved.SetProp("t", FloatToXml(top + y - top0));
      cut.Nodes[at].Text = static_cast<std::uint32_t>(cut.Texts.size());
      cut.Nodes[at].Length = static_cast<std::uint32_t>(moved.Text.size());
      cut.Texts += moved.Text;
    }
    cut.MoveTail(0, *page, cut.Top);
  }
  cut.Clear();
}

double TfrxPreviewPages::LowestBandBottom(double x) {
  Content* page = CurrentContent();
  double result = 0;
  bool found = false;
  if (page)
    for (std::size_t at = 0; at < page->Nodes.size(); at += page->Nodes[at].Size) {
      const ClassInfo* ci = S->Kinds[page->Nodes[at].Kind].Class;
      if (!ci || !ci->InheritsFrom(TfrxBand::StaticClass())) continue;
      if (ci->InheritsFrom(TfrxPageFooter::StaticClass()) || ci->InheritsFrom(TfrxOverlay::StaticClass())) continue;
      double left = NodeValue(*page, at, "l", "Left");
      bool header = ci->InheritsFrom(TfrxPageHeader::StaticClass()) || ci->InheritsFrom(TfrxReportTitle::StaticClass());
      if (!(std::fabs(left - x) < 0.001 || x == 0 || header)) continue;
      double bottom = NodeValue(*page, at, "t", "Top") + NodeValue(*page, at, "h", "Height");
      if (!found || bottom > result) result = bottom;
      found = true;
    }
  if (!found && S->FallbackBottom != 0) return S->FallbackBottom;
  return result;
}

bool TfrxPreviewPages::HasBand(const TfrxBand& band) {
  Content* page = CurrentContent();
  if (!page) return false;
  TfrxComponent* copy = CopyOf(band);
  bool pageFooter = dynamic_cast<const TfrxPageFooter*>(&band) != nullptr;
  bool columnFooter = dynamic_cast<const TfrxColumnFooter*>(&band) != nullptr;
  for (std::size_t at = 0; at < page->Nodes.size(); at += page->Nodes[at].Size) {
    const Kind& kind = S->Kinds[page->Nodes[at].Kind];
    if (copy && kind.Copy == copy) return true;
    const ClassInfo* ci = kind.Class;
    if (!ci) continue;
    if (pageFooter && ci->InheritsFrom(TfrxPageFooter::StaticClass())) return true;
    if (columnFooter && ci->InheritsFrom(TfrxColumnFooter::StaticClass())) return true;
  }
  return false;
}

int TfrxPreviewPages::CurrentObjectCount() {
  Content* page = CurrentContent();
  return page ? page->Top : 0;
}

void TfrxPreviewPages::MarkPassStart() {
  S->PassFirstPage = Count() - 1;
  S->FirstPage = -1;
  if (Count() > 0) {
    Content* page = PageContent(S->PassFirstPage);
    S->PassFirstObject = page ? page->Top : 0;
    S->PassFirstOutlineItem = S->Outline.TotalCount();
  }
  CloseLogicalRun();
}

void TfrxPreviewPages::MarkFirstReportPage() { S->FirstPage = std::max(S->CurrentPage, 0); }

void TfrxPreviewPages::DiscardPassPages() {
  ClearPageCache();
  if (S->PassFirstPage < 0) {
    TfrxXMLItem& root = S->Doc.Root();
    for (int i = 0; i < root.Count(); ++i) {
      TfrxXMLItem& child = root.Items(i);
      if (&child != S->Anchors && &child != S->Logical) child.Clear();
    }
    S->Contents.clear();
    S->Cut.Clear();
    S->Outline.LevelRoot();
  } else {
    if (Content* first = PageContent(S->PassFirstPage)) {
      Content dropped;
      if (S->PassFirstObject < first->Top)
        first->MoveTail(first->TopNode(S->PassFirstObject), dropped, first->Top - S->PassFirstObject);
    }
    while (Count() > S->PassFirstPage + 1) {
      delete &S->Pages->Items(Count() - 1);
      S->Contents.pop_back();
    }
    S->Outline.DeleteFrom(S->PassFirstOutlineItem);
  }
  CloseLogicalRun();
  S->CurrentPage = S->PassFirstPage;
  S->UnsavedBytes = 0;
}

void TfrxPreviewPages::AddLogicalPage() {
  if (LogicalNumbersIgnored()) return;
  ++S->LogicalCounter;
  S->Logical->Add("page").SetProp("n", std::to_string(S->LogicalCounter));
}

void TfrxPreviewPages::CloseLogicalRun() {
  if (LogicalNumbersIgnored()) return;
  for (int i = std::min(S->CurrentPage, S->Logical->Count() - 1); i > S->PassFirstPage; --i) {
    TfrxXMLItem& p = S->Logical->Items(i);
    p.SetProp("t", std::to_string(S->LogicalCounter));
    if (p.Prop("n") == "1") break;
  }
  S->LogicalCounter = 0;
}

int TfrxPreviewPages::LogicalPageNumber() {
  int i = S->CurrentPage;
  if (i >= 0 && i < S->Logical->Count()) return AttrToInt(S->Logical->Items(i).Prop("n"));
  return S->CurrentPage - FirstReportPage() + 1;
}

int TfrxPreviewPages::LogicalPageTotal() {
  int i = S->CurrentPage;
  if (i >= 0 && i < S->Logical->Count()) return AttrToInt(S->Logical->Items(i).Prop("t"));
  int total = FEngine ? FEngine->TotalPages() : Count();
  return total - FirstReportPage();
}

void TfrxPreviewPages::UpdatePageDimensions(TfrxReportPage& page, double height, double width) {
  auto it = S->CopyOf.find(&page);
  if (it == S->CopyOf.end()) return;
  auto* copy = static_cast<TfrxReportPage*>(it->second);
  copy->SetPaperSize(256);
  copy->SetPaperWidth(width / fr01cm);
  copy->SetPaperHeight(height / fr01cm);
  for (std::size_t i = 0; i < S->SourcePages.size(); ++i)
    if (S->SourcePages[i].get() == copy) S->SourcePageDescriptions[i].reset();
  ClearPageCache();
}

void TfrxPreviewPages::FinishRun() {
  S->FallbackBottom = 0;
  ClearPageCache();
  // Template objects may go away after the run; only the copies stay.
  for (const TfrxReportPage* p : S->TemplatePages) {
    if (!p) continue;
    std::vector<const TfrxComponent*> all{p};
    for (TfrxComponent* c : p->AllObjects()) all.push_back(c);
    for (const TfrxComponent* c : all) S->CopyOf.erase(c);
  }
  std::fill(S->TemplatePages.begin(), S->TemplatePages.end(), nullptr);
  if (OnProgressEnd) OnProgressEnd();
}

// ---------------------------------------------------------------- consumer side

void TfrxPreviewPages::DropBuiltPage(int index) {
  // A page read from the cache file goes back there at no cost; a page never
  // written there is written only when the template asked for the file cache.
  if (index < 0 || index >= Count()) return;
  if (S->Pages->Items(index).Data == &kCacheCopyValid || FReport.EngineOptions.UseFileCache) SwapOutPage(index);
}

void TfrxPreviewPages::ClearPageCache() {
  std::list<std::pair<int, std::unique_ptr<TfrxReportPage>>> dropped;
  dropped.swap(S->Cache);
  // As when BuildPage drops a page: otherwise the pages walked since the last
  // swap-out would all stay in memory.
  for (const auto& entry : dropped) DropBuiltPage(entry.first);
}

void TfrxPreviewPages::BuildObjects(const Content& page, std::size_t& at, std::size_t end, TfrxComponent& parent,
                                    TfrxXMLSerializer& s) {
  while (at < end) {
    const Content::Node& n = page.Nodes[at];
    const std::size_t next = at + n.Size;
    const Kind& kind = S->Kinds[n.Kind];
    // An alias's text goes over the template copy's description; a class
    // name's text is the whole object.
    TfrxComponent* c = s.CreateFromDescription(&parent, kind.Description(), page.TextOf(n));
    ++at;
    if (!c) {  // a kind this store does not know is skipped, as its message says
      at = next;
      continue;
    }
    if (kind.Copy) {
      try {
        c->SetName(kind.Copy->Name());
      } catch (const std::exception& e) {
        s.AddError(e.what());
      }
    }
    BuildObjects(page, at, next, *c, s);
    c->Loaded();
  }
}

std::unique_ptr<TfrxReportPage> TfrxPreviewPages::RebuildPage(int index, std::vector<std::string>& errors) {
  Content& content = *PageContent(index, true);
  const TfrxXMLItem& item = S->Pages->Items(index);
  TfrxXMLSerializer s;
  s.LegacyEncoding = S->Doc.LegacyEncoding;
  std::unique_ptr<TfrxReportPage> page;
  if (IsWholePageName(item.Name)) {
    // Read as the element it was saved as.
    TfrxXMLItem whole;
    whole.Name = item.Name;
    whole.Text = item.Text;
    S->WriteElements(content, 0, content.Nodes.size(), whole);
    page.reset(NewPageOfClass(item.Name));
    s.Owner = page.get();
    s.LoadTree(*page, whole);
  } else {
    int t = TemplateIndexOf(item.Name);
    if (t < 0 || t >= SourcePageCount())
      throw EReportError("Prepared page " + std::to_string(index + 1) + " refers to an unknown template page \"" +
                         item.Name + "\"");
    TfrxReportPage& source = *S->SourcePages[static_cast<std::size_t>(t)];
    auto& description = S->SourcePageDescriptions[static_cast<std::size_t>(t)];
    if (!description) description = std::make_unique<TfrxObjectDescription>(TfrxObjectDescription::FromObject(source));
    page.reset(NewPageOfClass(source.classInfo().Name));
    description->ApplyTo(s, objRef(page.get()));
    try {
      page->SetName(source.Name());
    } catch (const std::exception& e) {
      s.AddError(e.what());
    }
    s.Owner = page.get();
    std::size_t at = 0;
    BuildObjects(content, at, content.Nodes.size(), *page, s);
    s.Fixup();
  }
  errors.insert(errors.end(), s.Errors.begin(), s.Errors.end());
  page->Loaded();
  return page;
}

TfrxReportPage* TfrxPreviewPages::BuildPage(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  bool running = FEngine && FEngine->Running();
  if (!running)
    for (auto it = S->Cache.begin(); it != S->Cache.end(); ++it)
      if (it->first == index) {
        S->Cache.splice(S->Cache.begin(), S->Cache, it);
        return S->Cache.front().second.get();
      }
  std::vector<std::string> errors;
  std::unique_ptr<TfrxReportPage> page = RebuildPage(index, errors);
  for (const auto& e : errors) FReport.AddError(e);
  S->Cache.emplace_front(index, std::move(page));
  int limit = FReport.PreviewOptions.PagesInCache;
  while (S->Cache.size() > 1 && static_cast<int>(S->Cache.size()) > limit) {
    int evicted = S->Cache.back().first;
    S->Cache.pop_back();
    DropBuiltPage(evicted);
  }
  return S->Cache.front().second.get();
}

std::pair<int, int> TfrxPreviewPages::PageSize(int index) {
  if (index < 0 || index >= Count()) return {0, 0};
  TfrxReportPage* page = nullptr;
  TfrxXMLItem& item = S->Pages->Items(index);
  int t = TemplateIndexOf(item.Name);
  if (t >= 0 && t < SourcePageCount() && dynamic_cast<TfrxDMPPage*>(S->SourcePages[static_cast<std::size_t>(t)].get()))
    page = S->SourcePages[static_cast<std::size_t>(t)].get();
  else
    page = BuildPage(index);
  if (!page) return {0, 0};
  return {static_cast<int>(RoundHalfEven(page->Width())), static_cast<int>(RoundHalfEven(page->Height()))};
}

// The pages of an export walk are rebuilt on a second thread, a page or two
// ahead of the walk, and the walked pages are freed there: while the filter
// draws one page the next one is being made. Only that thread touches the
// stored pages while it runs, so the walk's thread must leave them alone.
class TfrxPreviewPages::PageBuilder {
 public:
  PageBuilder(TfrxPreviewPages& store, std::vector<int> indexes)
      : FStore(store), FIndexes(std::move(indexes)), FThread([this] { Run(); }) {}
  ~PageBuilder() {
    {
      std::lock_guard<std::mutex> g(FLock);
      FStop = true;
    }
    FWake.notify_all();
    FThread.join();
  }
  PageBuilder(const PageBuilder&) = delete;
  PageBuilder& operator=(const PageBuilder&) = delete;

  // The next page of the walk as BuildPage would give it; raises what
  // rebuilding it raised.
  std::unique_ptr<TfrxReportPage> Next(std::vector<std::string>& errors) {
    std::unique_lock<std::mutex> g(FLock);
    FWake.wait(g, [this] { return !FReady.empty(); });
    Built b = std::move(FReady.front());
    FReady.pop_front();
    FWake.notify_all();
    if (b.Failure) std::rethrow_exception(b.Failure);
    errors = std::move(b.Errors);
    return std::move(b.Page);
  }
  void Free(std::unique_ptr<TfrxReportPage> page) {
    {
      std::lock_guard<std::mutex> g(FLock);
      FDone.push_back(std::move(page));
    }
    FWake.notify_all();
  }

 private:
  struct Built {
    std::unique_ptr<TfrxReportPage> Page;
    std::vector<std::string> Errors;
    std::exception_ptr Failure;
  };
  // Two pages ready are enough to keep the walk busy.
  static constexpr std::size_t kAhead = 2;

  void Run() {
    std::size_t next = 0;
    for (;;) {
      std::vector<std::unique_ptr<TfrxReportPage>> done;
      {
        std::unique_lock<std::mutex> g(FLock);
        FWake.wait(g, [&] { return FStop || !FDone.empty() || (next < FIndexes.size() && FReady.size() < kAhead); });
        if (FStop) break;
        done.swap(FDone);
      }
      done.clear();  // freeing the walked pages happens here, outside the lock
      if (next >= FIndexes.size() || !Room()) continue;
      Built b;
      const int index = FIndexes[next++];
      try {
        b.Page = FStore.RebuildPage(index, b.Errors);
        // The objects are built: the stored page may go back to the cache file.
        FStore.DropBuiltPage(index);
      } catch (...) {
        b.Failure = std::current_exception();
        next = FIndexes.size();  // the walk ends at this page
      }
      {
        std::lock_guard<std::mutex> g(FLock);
        FReady.push_back(std::move(b));
      }
      FWake.notify_all();
    }
    std::lock_guard<std::mutex> g(FLock);
    FDone.clear();
    FReady.clear();
  }
  bool Room() {
    std::lock_guard<std::mutex> g(FLock);
    return FReady.size() < kAhead;
  }

  TfrxPreviewPages& FStore;
  const std::vector<int> FIndexes;
  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<Built> FReady;
  std::vector<std::unique_ptr<TfrxReportPage>> FDone;
  bool FStop = false;
  std::thread FThread;  // last: it starts once everything above exists
};

void TfrxPreviewPages::ExportPage(TfrxCustomExportFilter& filter, TfrxReportPage& page, int index, int count) {
  if (filter.ShowProgress && OnProgress) OnProgress(index + 1);
  filter.StartPage(page, index);
  double left = (page.MirrorMargins && index % 2 == 1 ? page.RightMargin : page.LeftMargin) * fr01cm;
  double top = page.TopMargin * fr01cm;
  // Bands are placed relative to the printable area; the page's own offset
  // puts that area inside the margins for every object's absolute position.
  page.SetLeft(left);
  page.SetTop(top);
  {
    TfrxPictureView background;
    background.SetName("_pagebackground");
    background.SetColor(page.Color());
    background.Frame = page.Frame();
    background.Picture = page.BackPicture();
    background.Stretched = true;
    background.KeepAspectRatio = false;
    background.SetBounds(left, top, page.Width() - (page.LeftMargin + page.RightMargin) * fr01cm,
                         page.Height() - (page.TopMargin + page.BottomMargin) * fr01cm);
    filter.ExportObject(background);
  }
  auto exportOne = [&](TfrxComponent& obj, bool inDataBand) {
    if (filter.DataOnly && !inDataBand) return;
    if (auto* v = dynamic_cast<TfrxView*>(&obj); v && !(v->Visibility & vsExport)) return;
    if (auto* memo = dynamic_cast<TfrxCustomMemoView*>(&obj)) {
      memo->TotalPages = count;
      memo->CopyNo = S->CopyNumber;
      memo->ExpandDrawPlaceholders();
    }
    filter.ExportObject(obj);
  };
  // The walk works on a snapshot: a filter may not change the list it walks.
  std::vector<TfrxComponent*> objects = page.Objects();
  std::vector<TfrxComponent*> inside;  // one list for every band's objects
  for (TfrxComponent* obj : objects) {
    auto* band = dynamic_cast<TfrxBand*>(obj);
    if (band && filter.SuppressPageHeadersFooters) {
      if (dynamic_cast<TfrxPageHeader*>(band) && index != 0) continue;
      if (dynamic_cast<TfrxPageFooter*>(band) && index != count - 1) continue;
    }
    bool dataBand = dynamic_cast<TfrxDataBand*>(band) != nullptr;
    exportOne(*obj, dataBand);
    if (FReport.Terminated) return;
    if (!band) continue;
    inside.clear();
    CollectDescendants(*band, inside);
    for (TfrxComponent* child : inside) {
      exportOne(*child, dataBand);
      if (FReport.Terminated) return;
    }
  }
  filter.FinishPage(page, index);
}

bool TfrxPreviewPages::ExportPages(TfrxCustomExportFilter& filter) {
  S->CopyNumber = 0;
  filter.CreationTime = Now().DateTime;
  filter.Report = &FReport;
  if (filter.ShowDialog && !filter.ShowModal()) return false;
  if (filter.CurPage) filter.PageNumbers = std::to_string(ShownPage >= 0 ? ShownPage + 1 : 1);
  const int count = Count();
  std::set<int> pages = ParsePageNumbers(filter.PageNumbers, count);
  bool all = pages.empty() && filter.PageNumbers.find_first_not_of(" \t") == std::string::npos;
  std::vector<int> indexes;
  for (int i = 0; i < count; ++i)
    if (all || pages.count(i + 1)) indexes.push_back(i);
  try {
    if (filter.OnBeginExport) filter.OnBeginExport(filter);
    if (!filter.Start()) return false;
    // A preview shows pages from the page cache while the walk goes on; then
    // the pages are built in turn on this thread.
    const bool ahead = ShownPage < 0 && indexes.size() > 1 && !(FEngine && FEngine->Running());
    std::unique_ptr<PageBuilder> builder;
    if (ahead) {
      ClearPageCache();
      builder = std::make_unique<PageBuilder>(*this, indexes);
    }
    for (int i : indexes) {
      if (builder) {
        std::vector<std::string> errors;
        std::unique_ptr<TfrxReportPage> page = builder->Next(errors);
        for (const auto& e : errors) FReport.AddError(e);
        ExportPage(filter, *page, i, count);
        builder->Free(std::move(page));
      } else if (TfrxReportPage* page = BuildPage(i)) {
        ExportPage(filter, *page, i, count);
      }
      // A stop request ends the walk quietly: no error, and no Finish that
      // would make a partial output look complete.
      if (FReport.Terminated) return false;
      if (ShownPage < 0 && !builder) ClearPageCache();
      if (!FReport.EngineOptions.EnableThreadSafe && OnProcessMessages) OnProcessMessages();
    }
    builder.reset();
    filter.Finish();
  } catch (const std::exception& e) {
    FReport.AddError(e.what());
    return false;
  }
  return true;
}

void TfrxPreviewPages::InsertBlankPage(int index) {
  if (index < 0 || index >= Count()) return;
  ClearPageCache();  // before the indexes move
  std::string name = S->Pages->Items(index).Name;
  auto* item = new TfrxXMLItem;
  item->Name = name;
  S->Pages->InsertItem(index, item);
  S->Contents.insert(S->Contents.begin() + index, std::make_unique<Content>());
}

void TfrxPreviewPages::RemovePage(int index) {
  if (Count() <= 1 || index < 0 || index >= Count()) return;
  ClearPageCache();  // before the indexes move
  delete &S->Pages->Items(index);
  S->Contents.erase(S->Contents.begin() + index);
  if (S->CurrentPage >= Count()) S->CurrentPage = Count() - 1;
}

void TfrxPreviewPages::ReplacePage(int index, TfrxReportPage& page) {
  if (index < 0 || index >= Count()) return;
  ClearPageCache();
  TfrxXMLItem whole;
  TfrxXMLSerializer s;
  s.SaveElement(page, whole, true, true);
  TfrxXMLItem& item = S->Pages->Items(index);
  item.Clear();
  item.Swappable = false;
  item.InMemory = true;
  item.Data = nullptr;
  item.Name = whole.Name;
  // The root element carries no name of its own; an edited page keeps it.
  item.Text = " Name=\"" + EscapeText(page.Name()) + "\"" + whole.Text;
  S->Contents[static_cast<std::size_t>(index)] = S->TakeElements(whole);
}

// ---------------------------------------------------------------- saving and loading

void TfrxPreviewPages::SaveToStream(std::ostream& stream) {
  TfrxXMLItem& root = S->Doc.Root();
  // The template side and the pages' objects go into the document only for
  // the time of writing.
  std::vector<TfrxXMLItem*> added;
  std::vector<TfrxXMLItem*> filled;
  struct Cleanup {
    std::vector<TfrxXMLItem*>& added;
    std::vector<TfrxXMLItem*>& filled;
    ~Cleanup() {
      for (TfrxXMLItem* i : added) delete i;
      for (TfrxXMLItem* i : filled) {
        i->Clear();
        i->InMemory = true;
      }
    }
  } cleanup{added, filled};
  {
    TfrxXMLItem& report = root.FindItem("report");
    added.push_back(&report);
    report.Clear();
    TfrxXMLItem& r = report.Add(FReport.classInfo().Name);
    r.SetProp("DotMatrixReport", FReport.DotMatrixReport ? "True" : "False");
    r.SetProp("PreviewOptions.OutlineVisible", FReport.PreviewOptions.OutlineVisible ? "True" : "False");
    r.SetProp("PreviewOptions.OutlineWidth", std::to_string(FReport.PreviewOptions.OutlineWidth));
    r.SetProp("ReportOptions.Name", FReport.ReportOptions.Name);
    TfrxXMLItem& sources = root.FindItem("sourcepages");
    added.push_back(&sources);
    sources.Clear();
    TfrxXMLSerializer s;
    for (auto& p : S->SourcePages) s.SaveElement(*p, sources.Add(), true, false);
    TfrxXMLItem& dict = root.FindItem("dictionary");
    added.push_back(&dict);
    dict.Clear();
    for (const auto& [alias, idx] : S->Dictionary.Aliases)
      dict.Add(alias).SetProp("name", S->Dictionary.SourceEntries[static_cast<std::size_t>(idx)].first);
    TfrxXMLItem& pictures = root.FindItem("picturecache");
    added.push_back(&pictures);
    for (int i = 0; i < Count(); ++i)
      if (const Content* page = S->Contents[static_cast<std::size_t>(i)].get()) {
        TfrxXMLItem& item = S->Pages->Items(i);
        filled.push_back(&item);
        S->WriteElements(*page, 0, page->Nodes.size(), item);
      }
  }
  if (FReport.ReportOptions.Compressed) {
    std::ostringstream text;
    S->Doc.SaveToStream(text);
    std::string packed = Gzip(text.str());
    stream.write(packed.data(), static_cast<std::streamsize>(packed.size()));
  } else {
    S->Doc.SaveToStream(stream);
  }
  stream.flush();
  if (!stream) throw EReportError("Cannot write the prepared report");
}

void TfrxPreviewPages::LoadFromStream(std::istream& stream, bool partial) {
  // Everything is read into a fresh store that replaces this one only when
  // the whole file made sense, so a damaged file loses nothing.
  auto fresh = std::make_unique<State>();
  fresh->Doc.TempDir = S->Doc.TempDir;
  // With the file cache on, pages stay in the cache file until they are
  // needed, whatever the caller asked for, and a packed stream is unpacked
  // straight into that file.
  const bool useFileCache = FReport.EngineOptions.UseFileCache;
  const bool lazy = partial || useFileCache;
  int first = stream.peek();
  if (first == 0x1F) {
    GunzipBuf unpack(stream);
    std::istream text(&unpack);
    try {
      fresh->Doc.LoadFromStream(text, lazy);
    } catch (const std::exception&) {
      if (unpack.Damaged()) unpack.Refuse();
      throw;
    }
    unpack.Finish();
  } else {
    fresh->Doc.LoadFromStream(stream, lazy);
  }
  TfrxXMLItem& root = fresh->Doc.Root();
  if (!SameTextAscii(root.Name, kRootName)) throw EReportError("Not a prepared report: root element \"" + root.Name + "\"");
  fresh->Attach();
  const std::string damaged = "Damaged prepared report: ";

  TfrxXMLSerializer s;
  s.LegacyEncoding = fresh->Doc.LegacyEncoding;
  if (int i = root.Find("sourcepages"); i >= 0) {
    TfrxXMLItem& sources = root.Items(i);
    for (int k = 0; k < sources.Count(); ++k) {
      TfrxXMLItem& el = sources.Items(k);
      std::unique_ptr<TfrxReportPage> page(NewPageOfClass(el.Name));
      if (!page) throw EReportError(damaged + "unknown template page kind \"" + el.Name + "\"");
      TfrxXMLSerializer ps;
      ps.LegacyEncoding = fresh->Doc.LegacyEncoding;
      ps.Owner = page.get();
      ps.LoadTree(*page, el);
      page->SetName(el.Prop("Name"));
      fresh->SourcePages.push_back(std::move(page));
      fresh->SourcePageDescriptions.emplace_back();
      fresh->TemplatePages.push_back(nullptr);
    }
  }
  if (int i = root.Find("dictionary"); i >= 0) {
    TfrxXMLItem& dict = root.Items(i);
    for (int k = 0; k < dict.Count(); ++k) {
      TfrxXMLItem& el = dict.Items(k);
      std::string source = el.Prop("name");
      auto dot = source.find('.');
      int pageIndex = dot == std::string::npos || source.compare(0, 4, "Page") != 0
                          ? -1
                          : TemplateIndexOf("page" + source.substr(4, dot - 4));
      TfrxComponent* obj = nullptr;
      if (pageIndex >= 0 && pageIndex < static_cast<int>(fresh->SourcePages.size()))
        obj = fresh->SourcePages[static_cast<std::size_t>(pageIndex)]->FindObject(source.substr(dot + 1));
      if (!obj) throw EReportError(damaged + "alias \"" + el.Name + "\" names no template object \"" + source + "\"");
      fresh->Dictionary.Add(el.Name, source, obj);
      // Each copy's base description is made again, as the store makes it.
      fresh->AddCopyKind(el.Name);
    }
  }
  for (int k = 0; k < fresh->Pages->Count(); ++k) {
    const std::string& name = fresh->Pages->Items(k).Name;
    int t = TemplateIndexOf(name);
    if (!IsWholePageName(name) && (t < 0 || t >= static_cast<int>(fresh->SourcePages.size())))
      throw EReportError(damaged + "page " + std::to_string(k + 1) + " refers to an unknown template page \"" +
                         name + "\"");
  }
  TfrxXMLItem* reportAttrs = nullptr;
  if (int i = root.Find("report"); i >= 0 && root.Items(i).Count() > 0) reportAttrs = &root.Items(i).Items(0);
  std::string reportText = reportAttrs ? reportAttrs->Text : std::string();
  for (const char* name : {"report", "sourcepages", "dictionary", "picturecache", "cutted"})
    if (int i = root.Find(name); i >= 0) delete &root.Items(i);
  fresh->CurrentPage = fresh->Pages->Count() - 1;
  // Pages read into memory become objects when first used.
  fresh->Contents.resize(static_cast<std::size_t>(fresh->Pages->Count()));
  SwapOutLoadedPages(*fresh, useFileCache);

  S.swap(fresh);
  if (!reportText.empty()) {
    TfrxXMLSerializer rs;
    rs.TextToProperties(reportText, objRef(&FReport));
    for (const auto& e : rs.Errors) FReport.AddError(e);
  }
}

void TfrxPreviewPages::SwapOutLoadedPages(State& state, bool useFileCache) {
  for (int k = 2; k < state.Pages->Count(); ++k) {
    TfrxXMLItem& item = state.Pages->Items(k);
    // Read whole, a page loses the mark that lets it go to the cache file.
    if (!IsWholePageName(item.Name)) item.Swappable = true;
    if (useFileCache && item.Swappable && item.InMemory) state.Doc.SwapOut(item);
  }
}

bool TfrxPreviewPages::LoadFromFile(const std::string& fileName, bool errorIfMissing) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) {
    if (errorIfMissing) throw EReportError("File not found: " + fileName);
    return false;
  }
  std::ifstream f(fileName, std::ios::binary);
  if (!f) throw EReportError("Cannot open file " + fileName);
  LoadFromStream(f);
  return true;
}

void TfrxPreviewPages::SaveToFile(const std::string& fileName) {
  namespace fs = std::filesystem;
  std::string temp;
  const int fd = OpenFileBeside(fileName, temp);
  if (fd < 0) throw EReportError("Cannot write file " + fileName);
  ::close(fd);
  // The old file is replaced only by a complete new one.
  try {
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      if (!out) throw EReportError("Cannot write file " + fileName);
      SaveToStream(out);
      out.close();
      if (!out) throw EReportError("Cannot write file " + fileName);
    }
    std::error_code ec;
    fs::rename(temp, fileName, ec);
    if (ec) throw EReportError("Cannot write file " + fileName + ": " + ec.message());
  } catch (...) {
    std::remove(temp.c_str());
    throw;
  }
}

}  // namespace fr
