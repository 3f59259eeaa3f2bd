#include "pages/preview_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <list>
#include <set>
#include <sstream>
#include <stdexcept>
#include <streambuf>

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

// Properties of one object onto another of its class, through the registry.
void CopyProperties(TfrxComponent& from, TfrxComponent& to) {
  TfrxXMLSerializer s;
  s.TextToProperties(s.PropertiesToText(objRef(&from)), objRef(&to));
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

}  // namespace

struct TfrxPreviewPages::CopyInfo {
  std::string Alias;
  std::string Base;
};

struct TfrxPreviewPages::State {
  TfrxXMLDocument Doc;
  TfrxDictionary Dictionary;
  TfrxOutline Outline;
  TfrxXMLItem* Pages = nullptr;
  TfrxXMLItem* Anchors = nullptr;
  TfrxXMLItem* Logical = nullptr;
  std::vector<std::unique_ptr<TfrxReportPage>> SourcePages;
  std::vector<const TfrxReportPage*> TemplatePages;  // by source index; cleared after a run
  std::unordered_map<const TfrxComponent*, TfrxComponent*> CopyOf;
  std::unordered_map<const TfrxComponent*, CopyInfo> Info;  // copy -> alias and base description
  std::list<std::pair<int, std::unique_ptr<TfrxReportPage>>> Cache;  // most recent first
  int CurrentPage = -1;
  int PassFirstPage = -1, PassFirstObject = 0, PassFirstOutlineItem = 0;
  int FirstPage = -1;  // -1: the page after PassFirstPage
  int LogicalCounter = 0;
  TfrxAddPageMode AddPageMode = ampReuse;
  std::int64_t UnsavedBytes = 0;
  double FallbackBottom = 0;
  int CopyNumber = 0;

  State() { Reset(); }
  void Reset() {
    Cache.clear();
    Dictionary.Clear();
    CopyOf.clear();
    Info.clear();
    TemplatePages.clear();
    SourcePages.clear();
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
  }
  void Attach() {
    TfrxXMLItem& root = Doc.Root();
    Pages = &root.FindItem("previewpages");
    Outline.SetRoot(&root.FindItem("outline"));
    Anchors = &root.FindItem("anchors");
    Logical = &root.FindItem("logicalpagenumbers");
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
  auto it = S->Info.find(&copy);
  return it == S->Info.end() ? std::string() : it->second.Base;
}

bool TfrxPreviewPages::FinalPass() const { return !FEngine || FEngine->FinalPass(); }

bool TfrxPreviewPages::LogicalNumbersIgnored() const { return FReport.EngineOptions.DoublePass && FinalPass(); }

TfrxXMLItem* TfrxPreviewPages::PageItem(int index, bool forReading) {
  if (index < 0 || index >= Count()) return nullptr;
  TfrxXMLItem& item = S->Pages->Items(index);
  if (!item.InMemory) {
    S->Doc.SwapIn(item);
    if (item.InMemory) item.Data = forReading ? &kCacheCopyValid : nullptr;
  } else if (!forReading) {
    item.Data = nullptr;  // the caller may change it
  }
  return &item;
}

void TfrxPreviewPages::SwapOutPage(int index) {
  if (!FReport.EngineOptions.UseFileCache || index < 0 || index >= Count()) return;
  TfrxXMLItem& item = S->Pages->Items(index);
  if (!item.Swappable || !item.InMemory) return;
  // A page only read since it came back from the file is dropped, not
  // written again: the file would otherwise grow with every export.
  if (item.Data == &kCacheCopyValid && S->Doc.HasCache()) item.Clear();
  else S->Doc.SwapOut(item);
  item.Data = nullptr;
}

TfrxXMLItem* TfrxPreviewPages::CurrentPageItem() { return PageItem(S->CurrentPage); }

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
    CopyInfo info;
    info.Alias = S->Dictionary.AddWithNewAlias(AliasPrefix(*copy), source, copy);
    TfrxXMLSerializer s;
    info.Base = s.DescribeObject(*copy);
    S->Info[copy] = std::move(info);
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
  S->TemplatePages.push_back(&page);
}

void TfrxPreviewPages::AppendPage(TfrxReportPage& page) {
  if (FReport.EngineOptions.UseFileCache &&
      S->UnsavedBytes > static_cast<std::int64_t>(FReport.EngineOptions.MaxMemSize) * 1048576) {
    for (int i = Count() - 2; i >= 0; --i) {
      if (!S->Pages->Items(i).InMemory) break;
      SwapOutPage(i);
    }
    S->UnsavedBytes = 0;
  }
  ++S->CurrentPage;
  if (S->CurrentPage < Count() && S->AddPageMode != ampAppend) return;

  RegisterTemplatePage(page);
  auto it = std::find(S->TemplatePages.begin(), S->TemplatePages.end(), &page);
  int templateIndex = static_cast<int>(it - S->TemplatePages.begin());
  TfrxXMLItem& item = S->Pages->Add("page" + std::to_string(templateIndex));
  // The first two pages stay in memory: the engine keeps coming back to them.
  if (Count() > 2) item.Swappable = true;
  S->CurrentPage = Count() - 1;
  if (OnProgress) OnProgress(S->CurrentPage + 1);
  S->AddPageMode = ampReuse;
  AddLogicalPage();
}

void TfrxPreviewPages::AddObject(TfrxComponent& c, TfrxXMLItem& parent, bool wholePage) {
  if (!c.Visible() || !ShownInPreview(c)) return;
  TfrxXMLItem& item = parent.Add();
  TfrxComponent* copy = wholePage ? nullptr : CopyOf(c);
  auto info = copy ? S->Info.find(copy) : S->Info.end();
  if (!copy || info == S->Info.end() || &copy->classInfo() != &c.classInfo()) {
    TfrxXMLSerializer s;
    item.Name = c.classInfo().Name;
    item.Text = " Name=\"" + EscapeText(c.Name()) + "\"" + s.PropertiesToText(objRef(&c));
  } else {
    item.Name = info->second.Alias;
    item.Text = FinalPass() ? ObjectDifference(c, *copy) : GeometryDifference(c, *copy);
  }
  S->UnsavedBytes += static_cast<std::int64_t>(item.Name.size() + item.Text.size() + sizeof(TfrxXMLItem) + 16);
  for (TfrxComponent* child : c.Objects()) AddObject(*child, item, wholePage);
}

void TfrxPreviewPages::AppendBand(TfrxComponent& c) {
  TfrxXMLItem* page = CurrentPageItem();
  if (!page) return;
  AddObject(c, *page, IsWholePageName(page->Name));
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
  TfrxXMLItem* page = CurrentPageItem();
  if (!page) return 0;
  TfrxXMLItem& cut = S->Doc.Root().FindItem("cutted");
  position = std::max(position, 0);
  while (page->Count() > position) cut.AddItem(&page->Items(position));
  return page->Count();
}

TfrxComponent* TfrxPreviewPages::ElementCopy(const TfrxXMLItem& item) const {
  return S->Dictionary.ObjectOf(item.Name);
}

double TfrxPreviewPages::ElementValue(const TfrxXMLItem& item, const char* shortName, const char* longName) const {
  std::string v = item.Prop(shortName);
  if (!v.empty()) return AttrToFloat(v, 0);
  if (TfrxComponent* copy = ElementCopy(item)) {
    switch (shortName[0]) {
      case 'l': return copy->Left();
      case 't': return copy->Top();
      case 'w': return copy->Width();
      default: return copy->Height();
    }
  }
  return AttrToFloat(item.Prop(longName), 0);
}

void TfrxPreviewPages::PasteTail(double x, double y) {
  TfrxXMLItem* page = CurrentPageItem();
  int at = S->Doc.Root().Find("cutted");
  if (at < 0) return;
  TfrxXMLItem* cut = &S->Doc.Root().Items(at);
  if (page && cut->Count() > 0) {
    // A missing value means the object kept its template value; reading it
    // as 0 would throw that value away.
    double left0 = ElementValue(cut->Items(0), "l", "Left");
    double top0 = ElementValue(cut->Items(0), "t", "Top");
    while (cut->Count() > 0) {
      TfrxXMLItem& item = cut->Items(0);
      item.SetProp("l", FloatToXml(ElementValue(item, "l", "Left") + x - left0));
      item.SetProp("t", FloatToXml(ElementValue(item, "t", "Top") + y - top0));
      page->AddItem(&item);
    }
  }
  delete cut;
}

double TfrxPreviewPages::LowestBandBottom(double x) {
  TfrxXMLItem* page = CurrentPageItem();
  double result = 0;
  bool found = false;
  if (page)
    for (int i = 0; i < page->Count(); ++i) {
      TfrxXMLItem& item = page->Items(i);
      const ClassInfo* ci = nullptr;
      if (TfrxComponent* copy = ElementCopy(item)) ci = &copy->classInfo();
      else ci = FindClass(item.Name);
      if (!ci || !ci->InheritsFrom(TfrxBand::StaticClass())) continue;
      if (ci->InheritsFrom(TfrxPageFooter::StaticClass()) || ci->InheritsFrom(TfrxOverlay::StaticClass())) continue;
      double left = ElementValue(item, "l", "Left");
      bool header = ci->InheritsFrom(TfrxPageHeader::StaticClass()) || ci->InheritsFrom(TfrxReportTitle::StaticClass());
      if (!(std::fabs(left - x) < 0.001 || x == 0 || header)) continue;
      double bottom = ElementValue(item, "t", "Top") + ElementValue(item, "h", "Height");
      if (!found || bottom > result) result = bottom;
      found = true;
    }
  if (!found && S->FallbackBottom != 0) return S->FallbackBottom;
  return result;
}

bool TfrxPreviewPages::HasBand(const TfrxBand& band) {
  TfrxXMLItem* page = CurrentPageItem();
  if (!page) return false;
  TfrxComponent* copy = CopyOf(band);
  bool pageFooter = dynamic_cast<const TfrxPageFooter*>(&band) != nullptr;
  bool columnFooter = dynamic_cast<const TfrxColumnFooter*>(&band) != nullptr;
  for (int i = 0; i < page->Count(); ++i) {
    TfrxXMLItem& item = page->Items(i);
    TfrxComponent* c = ElementCopy(item);
    if (copy && c == copy) return true;
    const ClassInfo* ci = c ? &c->classInfo() : FindClass(item.Name);
    if (!ci) continue;
    if (pageFooter && ci->InheritsFrom(TfrxPageFooter::StaticClass())) return true;
    if (columnFooter && ci->InheritsFrom(TfrxColumnFooter::StaticClass())) return true;
  }
  return false;
}

int TfrxPreviewPages::CurrentObjectCount() {
  TfrxXMLItem* page = CurrentPageItem();
  return page ? page->Count() : 0;
}

void TfrxPreviewPages::MarkPassStart() {
  S->PassFirstPage = Count() - 1;
  S->FirstPage = -1;
  if (Count() > 0) {
    TfrxXMLItem* page = PageItem(S->PassFirstPage);
    S->PassFirstObject = page ? page->Count() : 0;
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
    S->Outline.LevelRoot();
  } else {
    if (TfrxXMLItem* first = PageItem(S->PassFirstPage))
      while (first->Count() > S->PassFirstObject) delete &first->Items(first->Count() - 1);
    while (Count() > S->PassFirstPage + 1) delete &S->Pages->Items(Count() - 1);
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

void TfrxPreviewPages::ClearPageCache() {
  std::list<std::pair<int, std::unique_ptr<TfrxReportPage>>> dropped;
  dropped.swap(S->Cache);
  // As when BuildPage drops a page: it goes back to the cache file, or the
  // pages walked since the last swap-out would all stay in memory.
  for (const auto& entry : dropped) SwapOutPage(entry.first);
}

void TfrxPreviewPages::BuildObjects(TfrxXMLItem& item, TfrxComponent& parent, TfrxXMLSerializer& s) {
  for (int i = 0; i < item.Count(); ++i) {
    TfrxXMLItem& child = item.Items(i);
    TfrxComponent* copy = ElementCopy(child);
    TfrxComponent* c = nullptr;
    if (copy) {
      c = s.CreateFromDescription(&parent, BaseDescription(*copy) + " " + child.Text);
      if (c) {
        try {
          c->SetName(copy->Name());
        } catch (const std::exception& e) {
          s.AddError(e.what());
        }
      }
    } else {
      c = s.CreateFromDescription(&parent, child.Name + " " + child.Text);
    }
    if (!c) continue;  // a kind this store does not know is skipped, as its message says
    BuildObjects(child, *c, s);
    c->Loaded();
  }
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

  TfrxXMLItem& item = *PageItem(index, true);
  TfrxXMLSerializer s;
  s.LegacyEncoding = S->Doc.LegacyEncoding;
  std::unique_ptr<TfrxReportPage> page;
  if (IsWholePageName(item.Name)) {
    page.reset(NewPageOfClass(item.Name));
    s.Owner = page.get();
    s.LoadTree(*page, item);
  } else {
    int t = TemplateIndexOf(item.Name);
    if (t < 0 || t >= SourcePageCount())
      throw EReportError("Prepared page " + std::to_string(index + 1) + " refers to an unknown template page \"" +
                         item.Name + "\"");
    TfrxReportPage& source = *S->SourcePages[static_cast<std::size_t>(t)];
    page.reset(NewPageOfClass(source.classInfo().Name));
    CopyProperties(source, *page);
    try {
      page->SetName(source.Name());
    } catch (const std::exception& e) {
      s.AddError(e.what());
    }
    s.Owner = page.get();
    BuildObjects(item, *page, s);
    s.Fixup();
  }
  for (const auto& e : s.Errors) FReport.AddError(e);
  page->Loaded();
  S->Cache.emplace_front(index, std::move(page));
  int limit = FReport.PreviewOptions.PagesInCache;
  while (S->Cache.size() > 1 && static_cast<int>(S->Cache.size()) > limit) {
    int evicted = S->Cache.back().first;
    S->Cache.pop_back();
    SwapOutPage(evicted);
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

void TfrxPreviewPages::ExportPage(TfrxCustomExportFilter& filter, int index, int count) {
  TfrxReportPage* page = BuildPage(index);
  if (!page) return;
  if (filter.ShowProgress && OnProgress) OnProgress(index + 1);
  filter.StartPage(*page, index);
  double left = (page->MirrorMargins && index % 2 == 1 ? page->RightMargin : page->LeftMargin) * fr01cm;
  double top = page->TopMargin * fr01cm;
  // Bands are placed relative to the printable area; the page's own offset
  // puts that area inside the margins for every object's absolute position.
  page->SetLeft(left);
  page->SetTop(top);
  {
    TfrxPictureView background;
    background.SetName("_pagebackground");
    background.SetColor(page->Color());
    background.Frame = page->Frame();
    background.Picture = page->BackPicture();
    background.Stretched = true;
    background.KeepAspectRatio = false;
    background.SetBounds(left, top, page->Width() - (page->LeftMargin + page->RightMargin) * fr01cm,
                         page->Height() - (page->TopMargin + page->BottomMargin) * fr01cm);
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
  std::vector<TfrxComponent*> objects = page->Objects();
  for (TfrxComponent* obj : objects) {
    auto* band = dynamic_cast<TfrxBand*>(obj);
    if (band && filter.SuppressPageHeadersFooters) {
      if (dynamic_cast<TfrxPageHeader*>(band) && index != 0) continue;
      if (dynamic_cast<TfrxPageFooter*>(band) && index != count - 1) continue;
    }
    bool dataBand = dynamic_cast<TfrxDataBand*>(band) != nullptr;
    exportOne(*obj, dataBand);
    if (FReport.Terminated) return;
    if (band)
      for (TfrxComponent* child : band->AllObjects()) {
        exportOne(*child, dataBand);
        if (FReport.Terminated) return;
      }
  }
  filter.FinishPage(*page, index);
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
  try {
    if (filter.OnBeginExport) filter.OnBeginExport(filter);
    if (!filter.Start()) return false;
    for (int i = 0; i < count; ++i) {
      if (!all && !pages.count(i + 1)) continue;
      ExportPage(filter, i, count);
      // A stop request ends the walk quietly: no error, and no Finish that
      // would make a partial output look complete.
      if (FReport.Terminated) return false;
      if (ShownPage < 0) ClearPageCache();
      if (!FReport.EngineOptions.EnableThreadSafe && OnProcessMessages) OnProcessMessages();
    }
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
}

void TfrxPreviewPages::RemovePage(int index) {
  if (Count() <= 1 || index < 0 || index >= Count()) return;
  ClearPageCache();  // before the indexes move
  delete &S->Pages->Items(index);
  if (S->CurrentPage >= Count()) S->CurrentPage = Count() - 1;
}

void TfrxPreviewPages::ReplacePage(int index, TfrxReportPage& page) {
  if (index < 0 || index >= Count()) return;
  ClearPageCache();
  TfrxXMLItem& item = S->Pages->Items(index);
  item.Clear();
  item.Swappable = false;
  item.InMemory = true;
  item.Data = nullptr;
  TfrxXMLSerializer s;
  s.SaveElement(page, item, true, true);
  // The root element carries no name of its own; an edited page keeps it.
  item.Text = " Name=\"" + EscapeText(page.Name()) + "\"" + item.Text;
}

// ---------------------------------------------------------------- saving and loading

void TfrxPreviewPages::SaveToStream(std::ostream& stream) {
  TfrxXMLItem& root = S->Doc.Root();
  // The template side goes into the document only for the time of writing.
  std::vector<TfrxXMLItem*> added;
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
  }
  struct Cleanup {
    std::vector<TfrxXMLItem*>& items;
    ~Cleanup() {
      for (TfrxXMLItem* i : items) delete i;
    }
  } cleanup{added};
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
      for (TfrxComponent* c : page->AllObjects()) {
        CopyInfo info;
        info.Base = ps.DescribeObject(*c);
        fresh->Info[c] = std::move(info);
      }
      fresh->SourcePages.push_back(std::move(page));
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
      fresh->Info[obj].Alias = el.Name;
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
