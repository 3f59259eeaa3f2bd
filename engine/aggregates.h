// Aggregate calls (SUM, AVG, MIN, MAX, COUNT) in memo expressions: one
// accumulator per call found in the template, fed by the band engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/variant.h"

namespace fr {

class TfrxBand;
class TfrxDataBand;
class TfrxReport;
class TfrxReportPage;

enum TfrxAggregateFunction : int { agSum, agAvg, agMin, agMax, agCount };

struct TfrxAggregateItem {
  TfrxAggregateFunction Kind = agSum;
  TfrxBand* Band = nullptr;
  bool CountInvisible = false;
  bool DontReset = false;
  std::string Expression;
  bool IsPageFooter = false;
  Variant Value = Variant::Null();
  int Count = 0;
  Variant LastValue = Variant::Null();
  int LastCount = 0;
  bool Keeping = false;
  Variant KeepValue = Variant::Null();
  int KeepCount = 0;
  // State before the last row added while keeping, so that a kept row can be
  // taken back without touching what the old page's footer shows.
  Variant KeepLastValue = Variant::Null();
  int KeepLastCount = 0;
  // Per vertical-band column (0 .. 1000), created on first use.
  std::vector<Variant> ColumnValues;
  std::vector<int> ColumnCounts;
  int VColumn = 0;
  std::string MemoName;
  std::string CallText;
  TfrxBand* ParentBand = nullptr;
};

class TfrxAggregateList {
 public:
  explicit TfrxAggregateList(TfrxReport& report);
  ~TfrxAggregateList();
  TfrxAggregateList(const TfrxAggregateList&) = delete;
  TfrxAggregateList& operator=(const TfrxAggregateList&) = delete;

  void Clear();
  // Registers the aggregate calls found on one report page.
  void AddItems(TfrxReportPage& page);
  // Adds the current row of `band` to its items (after each ShowBand of a data band).
  void AddValue(TfrxBand* band, int vColumn = 0);
  Variant GetValue(TfrxBand* currentBand, int vColumn, const std::string& name, const std::string& expression,
                   TfrxBand* band, int flags);
  // Resets the items shown on `band` (after it printed).
  void Reset(TfrxBand* band);
  // Resets everything, running totals too (between the passes of a two-pass run).
  void ClearValues();
  void StartKeep();
  void EndKeep();
  // Undoes the last row added to the items of `band`.
  void RollBack(TfrxBand* band);

  int Count() const { return static_cast<int>(FItems.size()); }
  const TfrxAggregateItem& Items(int index) const { return *FItems[static_cast<size_t>(index)]; }

 private:
  TfrxReport& FReport;
  std::vector<std::unique_ptr<TfrxAggregateItem>> FItems;
};

}  // namespace fr
