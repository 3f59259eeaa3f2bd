// The prepared pages store: what the band engine produced, kept as short
// differences from template copies, handed back one page at a time.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pages/dictionary.h"
#include "report/prepared_pages.h"
#include "base/xml_document.h"

namespace fr {

class TfrxPreviewPages : public TfrxCustomPreviewPages {
 public:
  explicit TfrxPreviewPages(TfrxReport& report);
  ~TfrxPreviewPages() override;
  TfrxPreviewPages(const TfrxPreviewPages&) = delete;
  TfrxPreviewPages& operator=(const TfrxPreviewPages&) = delete;

  TfrxReport& Report() const { return FReport; }
  // Engine state; without an engine the store acts as after a finished single pass.
  void SetEngine(const TfrxPagesEngineState* engine) { FEngine = engine; }
  // Raised with the 1-based number of each new or exported page; the
  // application keeps its window alive from here.
  std::function<void(int page)> OnProgress;
  std::function<void()> OnProgressEnd;
  std::function<void()> OnProcessMessages;
  // Set by a preview that shows one page; -1 without a preview.
  int ShownPage = -1;

  void PrepareStore() override;
  void Clear() override;
  void RegisterTemplatePage(TfrxReportPage& page) override;
  void AppendPage(TfrxReportPage& page) override;
  void AppendBand(TfrxComponent& c) override;
  void AddAnchor(const std::string& text) override;
  int LookupAnchor(const std::string& text);
  int LastAnchorIndex();
  void MoveAnchors(int from, int newTop) override;
  int CutTail(int position) override;
  void PasteTail(double x, double y) override;
  double LowestBandBottom(double x) override;
  bool HasBand(const TfrxBand& band) override;
  void MarkPassStart() override;
  void MarkFirstReportPage() override;
  void DiscardPassPages() override;
  void AddLogicalPage() override;
  void CloseLogicalRun() override;
  int LogicalPageNumber() override;
  int LogicalPageTotal() override;
  int GetAnchorPage(const std::string& text) override;
  int CurrentObjectCount() override;
  void UpdatePageDimensions(TfrxReportPage& page, double height, double width) override;
  void FinishRun() override;
  int Count() const override;

  TfrxReportPage* BuildPage(int index) override;
  std::pair<int, int> PageSize(int index) override;
  bool ExportPages(TfrxCustomExportFilter& filter) override;
  void InsertBlankPage(int index) override;
  void RemovePage(int index) override;
  void ReplacePage(int index, TfrxReportPage& page) override;
  void LoadFromStream(std::istream& stream, bool partial = false) override;
  void SaveToStream(std::ostream& stream) override;
  bool LoadFromFile(const std::string& fileName, bool errorIfMissing = true) override;
  void SaveToFile(const std::string& fileName) override;

  TfrxOutline& Outline() override;
  TfrxDictionary& Dictionary();
  TfrxXMLDocument& Document();
  // The template copy that prepared objects of `templateObj` refer to.
  TfrxComponent* CopyOf(const TfrxComponent& templateObj) const;
  // The copy's base description: class name and full attribute text.
  std::string BaseDescription(const TfrxComponent& copy) const;
  int SourcePageCount() const;

  int CurrentPage() const override;
  void SetCurrentPage(int index);
  TfrxAddPageMode AddPageMode() const;
  void SetAddPageMode(TfrxAddPageMode mode);
  double FallbackBottom() const;
  void SetFallbackBottom(double v);
  std::int64_t UnsavedBytes() const;
  int LogicalCounter() const;
  int PassFirstPage() const;
  // The first page of the report being run (see MarkFirstReportPage).
  int FirstReportPage() const;
  int CopyNumber() const;
  int CachedPageCount() const;

 // The page's objects as the elements they are saved as (children of
  // `into`, which is cleared first); the page stays as it is.
  void PageElements(int index, TfrxXMLItem& into);

 private:
  struct State;
  struct Content;
  struct Kind;
  // The page's objects, brought back from the cache file when it was swapped
  // out. `forReading` keeps the cache file's copy valid, so dropping the page
  // later needs no new write. nullptr for an index out of range.
  Content* PageContent(int index, bool forReading = false);
  Content* CurrentContent();
  // Writes a page's objects to the cache file (only drops them when the
  // file's copy is still valid) and frees them.
  void SwapOutPage(int index);
  // A rebuilt page left the page cache: its objects follow when they can.
  void DropBuiltPage(int index);
  // Pages from the second-to-last backwards go to the cache file, up to the
  // first one already there.
  void SwapOutEarlierPages();
  // Gives the loaded pages the swap rules of pages made here.
  static void SwapOutLoadedPages(State& state, bool useFileCache);
  bool FinalPass() const;
  bool LogicalNumbersIgnored() const;
  void AddObject(TfrxComponent& c, Content& page, bool wholePage, bool topLevel);
  void CopyTree(TfrxComponent& src, TfrxComponent& copyParent, int sourceIndex);
  void BuildObjects(const Content& page, std::size_t& at, std::size_t end, TfrxComponent& parent,
                    class TfrxXMLSerializer& s);
  double NodeValue(const Content& page, std::size_t at, const char* shortName, const char* longName) const;
  void ClearPageCache();
  // A new page object rebuilt from the stored page; what reading it found
  // wrong goes to `errors`.
  std::unique_ptr<TfrxReportPage> RebuildPage(int index, std::vector<std::string>& errors);
  void ExportPage(TfrxCustomExportFilter& filter, TfrxReportPage& page, int index, int count);
  class PageBuilder;

  TfrxReport& FReport;
  const TfrxPagesEngineState* FEngine = nullptr;
  std::unique_ptr<State> S;
};

}  // namespace fr
