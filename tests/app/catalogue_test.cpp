// The option catalogue: the tables everything else indexes into.
#include <gtest/gtest.h>

#include "app/catalogue.h"

namespace fr {
namespace {

// Checks each of the GroupCount option groups against a table of expected layouts, then checks the
// vertical offsets that result from stacking the rows.
TEST(Catalogue, GroupShapes) {
  struct Shape {
    int options, defaultOption, columns, listHeight, rowHeight;
  };
  // Fields follow the Shape order: options, defaultOption, columns, listHeight, rowHeight. Only
  // group 5 has a default other than 0. Groups 16 and 18 are single-column lists 72 high in
  // 75-high rows. Groups 19 and 20 are 36 high in 39-high rows.
  const Shape shapes[GroupCount] = {
      {2, 0, 8, 18, 20}, {7, 0, 8, 18, 20}, {4, 0, 8, 18, 20}, {1, 0, 8, 18, 20}, {2, 1, 2, 18, 20},
      {2, 0, 2, 18, 20}, {4, 0, 8, 18, 20}, {4, 0, 8, 18, 20}, {4, 0, 8, 18, 20}, {4, 0, 8, 18, 20},
      {2, 0, 8, 18, 20}, {4, 0, 8, 18, 20}, {4, 0, 8, 18, 20}, {5, 0, 8, 18, 20}, {2, 0, 8, 18, 20},
      {4, 0, 1, 72, 75}, {2, 0, 8, 18, 20}, {4, 0, 1, 72, 75}, {2, 0, 1, 36, 39}, {2, 0, 1, 36, 39},
  };
  // top is the running sum of the earlier rows' heights. Groups 1–15 are 20 high each, so group 16
  // starts at 15 × 20 = 300. Then 300 + 75 = 375, + 20 = 395, + 75 = 470, + 39 = 509, and + 39
  // gives a total of 548.
  int top = 0;
  std::vector<int> tops;
  for (int i = 0; i < GroupCount; ++i) {
    const TOptionGroupInfo& g = OptionGroups()[i];
    SCOPED_TRACE("group " + std::to_string(i + 1));
    EXPECT_EQ(static_cast<int>(g.Options.size()), shapes[i].options);
    EXPECT_EQ(g.DefaultOption, shapes[i].defaultOption);
    EXPECT_EQ(g.Columns, shapes[i].columns);
    EXPECT_EQ(g.ListHeight, shapes[i].listHeight);
    EXPECT_EQ(g.RowHeight, shapes[i].rowHeight);
    // With the 1-based number i + 1, wrapped captions are expected exactly for groups 16, 18, 19
    // and 20, the same groups the table gives one column.
    EXPECT_EQ(g.WrappedCaption, i + 1 == 16 || i + 1 >= 18);
    // RowNames is indexed in parallel with the groups, so each entry must equal that group's
    // caption.
    EXPECT_EQ(g.Caption, RowNames[i]) << "row names repeat the captions";
    tops.push_back(top);
    top += g.RowHeight;
  }
  EXPECT_EQ(tops[15], 300);
  EXPECT_EQ(tops[16], 375);
  EXPECT_EQ(tops[17], 395);
  EXPECT_EQ(tops[18], 470);
  EXPECT_EQ(tops[19], 509);
  EXPECT_EQ(top, 548);
}

// Each code or value table has one entry per option of its group: group 7 for the phase letters,
// group 2 for the current tables and group 3 for the breaking tables. An index chosen in a group
// can therefore be used directly in these tables.
TEST(Catalogue, CodeTablesMatchTheirGroups) {
  EXPECT_EQ(PhaseLetters.size(), OptionGroups()[6].Options.size());
  EXPECT_EQ(CurrentCodes.size(), OptionGroups()[1].Options.size());
  EXPECT_EQ(CurrentValues.size(), OptionGroups()[1].Options.size());
  EXPECT_EQ(BreakingCodes.size(), OptionGroups()[2].Options.size());
  EXPECT_EQ(BreakingValues.size(), OptionGroups()[2].Options.size());
  // Windows-1251 C0, C2, D1, C5 are U+0410, U+0412, U+0421, U+0415.
  EXPECT_EQ(PhaseLetters[0], "\u0410");
  EXPECT_EQ(PhaseLetters[1], "\u0412");
  EXPECT_EQ(PhaseLetters[2], "\u0421");
  EXPECT_EQ(PhaseLetters[3], "\u0415");
}

// Option texts mix Cyrillic and Latin letters that look alike. The comparison is byte-for-byte, so
// a look-alike letter from the other alphabet would fail.
TEST(Catalogue, MixedAlphabetTexts) {
  struct Text {
    std::string_view actual, expected;
  };
  const Text texts[] = {
      {OptionGroups()[1].Options[0], "630 \u0410"},                 // Cyrillic А
      {OptionGroups()[2].Options[2], "31,5 kA"},                     // Latin kA
      {OptionGroups()[6].Options[0], "150 mm"},                      // Latin mm
      {OptionGroups()[6].Caption, "\u041c\u0435\u0436\u0444\u0430\u0437\u043d\u043e\u0435 "
                                  "\u0440\u0430\u0441\u0441\u0442\u043e\u044f\u043d\u0438\u0435 (\u0420)"},
      {OptionGroups()[8].Options[1], "AC 230"},
      {OptionGroups()[15].Options[3],
       "3 \u043a\u0430\u0442\u0443\u0448\u043a\u0438 \u043e\u0442\u043a\u043b\u044e\u0447\u0435\u043d\u0438\u044f "
       "\u0441\u0432\u0435\u0440\u0445\u0442\u043e\u043a\u0430 (A, B, C \u0444\u0430\u0437\u0430) "},
  };
  // Comparing string_views compares their contents. The last expected text ends in a space, so
  // that trailing space is part of the option text.
  for (const Text& t : texts) EXPECT_EQ(t.actual, t.expected);
}

// Entries 1 and 2 are checked by content, and the first visible series is expected to be 1.
TEST(Catalogue, SeriesNames) {
  EXPECT_EQ(SeriesNames[1],
            "Вакуумные выключатели серии ВВ-ЗАРН-35 внутренней установки на номинальное напряжение 35 кВ");
  EXPECT_EQ(SeriesNames[2],
            "Вакуумные выключатели серии ВВН-ЗАРН-35 наружной установки на номинальное напряжение 35 кВ");
  EXPECT_EQ(FirstVisibleSeries, 1);
}

}  // namespace
}  // namespace fr
