// What the report, the band engine and the exports see of the prepared pages
// store. The store itself lives in a library above the report; the report
// reaches it only through this interface.
#pragma once

#include <iosfwd>
#include <string>
#include <utility>

#include "report/export_filter.h"
#include "report/outline.h"

namespace fr {

class TfrxBand;
class TfrxComponent;
class TfrxReport;
class TfrxReportPage;

enum TfrxAddPageMode : int { ampReuse, ampAppend };

// What the store needs to know of the engine that fills it.
class TfrxPagesEngineState {
 public:
  virtual ~TfrxPagesEngineState() = default;
  virtual bool Running() const = 0;
  // False only in the first pass of a two-pass report.
  virtual bool FinalPass() const = 0;
  virtual double CurY() const = 0;
  virtual int TotalPages() const = 0;
};

class TfrxCustomPreviewPages {
 public:
  virtual ~TfrxCustomPreviewPages() = default;

  // For the engine, in calling order.
  virtual void PrepareStore() = 0;
  virtual void Clear() = 0;
  virtual void RegisterTemplatePage(TfrxReportPage& page) = 0;
  virtual void AppendPage(TfrxReportPage& page) = 0;
  virtual void AppendBand(TfrxComponent& c) = 0;
  virtual void AddAnchor(const std::string& text) = 0;
  virtual void MoveAnchors(int from, int newTop) = 0;
  virtual int CutTail(int position) = 0;
  virtual void PasteTail(double x, double y) = 0;
  virtual double LowestBandBottom(double x) = 0;
  virtual bool HasBand(const TfrxBand& band) = 0;
  virtual void MarkPassStart() = 0;
  // The current page becomes the first page of the report now being run:
  // logical page numbers without an entry count from it.
  virtual void MarkFirstReportPage() = 0;
  virtual void DiscardPassPages() = 0;
  virtual void AddLogicalPage() = 0;
  virtual void CloseLogicalRun() = 0;
  virtual int LogicalPageNumber() = 0;
  virtual int LogicalPageTotal() = 0;
  virtual int GetAnchorPage(const std::string& text) = 0;
  virtual int CurrentObjectCount() = 0;
  virtual void UpdatePageDimensions(TfrxReportPage& page, double height, double width) = 0;
  virtual void FinishRun() = 0;
  virtual int Count() const = 0;
  // The 0-based page the engine is filling (or the export is showing); -1 before the first.
  virtual int CurrentPage() const = 0;
  // Outline items go to the current page at the engine's position.
  virtual TfrxOutline& Outline() = 0;

  // For export, printing and preview.
  virtual TfrxReportPage* BuildPage(int index) = 0;
  virtual std::pair<int, int> PageSize(int index) = 0;
  virtual bool ExportPages(TfrxCustomExportFilter& filter) = 0;
  virtual void InsertBlankPage(int index) = 0;
  virtual void RemovePage(int index) = 0;
  virtual void ReplacePage(int index, TfrxReportPage& page) = 0;
  virtual void LoadFromStream(std::istream& stream, bool partial = false) = 0;
  virtual void SaveToStream(std::ostream& stream) = 0;
  virtual bool LoadFromFile(const std::string& fileName, bool errorIfMissing = true) = 0;
  virtual void SaveToFile(const std::string& fileName) = 0;
};

}  // namespace fr
