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

// The quantity the order may name.
constexpr int QuantityMin = 1;
constexpr int QuantityMax = 999999;
// The most an organisation field or the designation holds, in UTF-16 code
// units (the edit box's own limit); the note has no limit.
constexpr int TextFieldMaxLength = 32767;

// Full series names; index = the series S read from the hidden selector.
extern const std::array<std::string_view, SeriesCount> SeriesNames;
// The series' short names ("ВВН-ЗАРН-35"), for messages.
extern const std::array<std::string_view, SeriesCount> SeriesShortNames;
// Keys that name the series in saved questionnaires; they never change.
extern const std::array<std::string_view, SeriesCount> SeriesKeys;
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
  // Saved questionnaires name the group and its options by these keys, not by
  // texts or indexes, so that wording and order may change without breaking them.
  std::string_view Key;
  std::vector<std::string_view> OptionKeys;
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
