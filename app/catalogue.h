// The fixed option catalogue of the questionnaire: series, the twenty option
// groups with their options and defaults, the row names printed in the PDF and
// the code tables the order code is composed from.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace fr {

constexpr int SeriesCount = 3;
constexpr int GroupCount = 20;

// Full series names; index = the series S read from the hidden selector.
extern const std::array<std::string_view, SeriesCount> SeriesNames;
// The visible selector offers series FirstVisibleSeries and up, in order.
constexpr int FirstVisibleSeries = 1;

struct TOptionGroupInfo {
  std::string_view Caption;
  std::vector<std::string_view> Options;
  int DefaultOption;
  int Columns;
  int ListHeight;
  int RowHeight;
  bool WrappedCaption;  // caption is a word-wrapping label instead of the panel's text
};

// Slot i describes group i + 1.
const std::array<TOptionGroupInfo, GroupCount>& OptionGroups();

// Name under which slot i is printed in the PDF's option table.
extern const std::array<std::string_view, GroupCount> RowNames;

// Code tables, each indexed by the tick of one group.
extern const std::array<std::string_view, 4> PhaseLetters;        // group 7
extern const std::array<std::string_view, 7> CurrentCodes;        // group 2
extern const std::array<std::string_view, 7> CurrentValues;       // group 2
extern const std::array<std::string_view, 4> BreakingCodes;       // group 3
extern const std::array<std::string_view, 4> BreakingValues;      // group 3

}  // namespace fr
