// What the report and its scripts see of the band engine. The engine itself
// lives in a library above the report; the report reaches it through this
// interface and a factory installed by that library.
#pragma once

#include <string>

#include "base/variant.h"

namespace fr {

class TfrxBand;
class TfrxReportPage;
class TfrxReport;

class TfrxCustomEngine {
 public:
  explicit TfrxCustomEngine(TfrxReport& report) : FReport(report) {}
  virtual ~TfrxCustomEngine() = default;
  TfrxCustomEngine(const TfrxCustomEngine&) = delete;
  TfrxCustomEngine& operator=(const TfrxCustomEngine&) = delete;

  TfrxReport& Report() const { return FReport; }

  // Published state (visible to scripts).
  int CurColumn = 1;
  int CurVColumn = 0;
  double CurX = 0, CurY = 0;
  bool FinalPass = true;
  double PageHeight = 0, PageWidth = 0;
  double StartDate = 0, StartTime = 0;
  int TotalPages = 0;
  bool SecondScriptCall = false;
  // The values of the system variables "Line" and "Line#".
  int CurLine = 0, CurLineThrough = 0;
  // True between the start and the end of Run.
  bool Running = false;
  bool DoublePass() const;

  virtual double GetPageHeight() = 0;
  virtual void EndPage() = 0;
  virtual void BreakAllKeep() = 0;
  virtual void NewColumn() = 0;
  virtual void NewPage() = 0;
  virtual void ShowBand(TfrxBand* band) = 0;
  // The first band of this class name on the current page; nothing without one.
  virtual void ShowBandByClass(const std::string& className) = 0;
  virtual double HeaderHeight() = 0;
  virtual double FooterHeight() = 0;
  virtual double FreeSpace() = 0;
  // An aggregate call in a memo expression ("SUM(<x>, MasterData1, 1)").
  virtual Variant GetAggregateValue(const std::string& name, const std::string& expression, TfrxBand* band,
                                    int flags) = 0;
  // Prepares the whole report, or only `page`; false when the run's checks failed.
  virtual bool Run(TfrxReportPage* page = nullptr) = 0;
  void StopReport();
  // Anchors of the prepared pages, for scripts.
  virtual void AddAnchor(const std::string& text) = 0;
  virtual int GetAnchorPage(const std::string& text) = 0;

 protected:
  TfrxReport& FReport;
};

}  // namespace fr
