// Order code and designation from the series and the choices.
#include <gtest/gtest.h>

#include "app/order_code.h"

namespace fr {
namespace {

// Builds a TChoices from 1-based group numbers: group g goes to index g - 1, and every group not
// named stays 0. The int8_t cast keeps -1, so the table can reach choices the window never makes.
// Nothing checks that a group lies inside the array.
TChoices Choices(std::initializer_list<std::pair<int, int>> groupOption) {
  TChoices c{};
  for (auto [group, option] : groupOption) c[group - 1] = static_cast<std::int8_t>(option);
  return c;
}

// One expected composition. An empty code and designation mean the series or a choice lies outside
// the tables, so nothing is composed.
struct Case {
  const char* name;
  int series;
  TChoices choices;
  const char* code;
  const char* designation;
};

// In series 1, group 5 at 0 adds a trailing "1" to the code only. In series 0, the digit after the
// final part of the code follows the choices in groups 9, 10, 12, 13 and 14, or is absent when
// none of its cases matches. The designation never changes with those groups.
const Case kCases[] = {
    {"Start", 1, Choices({{2, 1}, {3, 1}, {5, 1}, {7, 2}}), "ВВЗАРН235С021250У3", "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    {"StartWithTrolley", 1, Choices({{2, 1}, {3, 1}, {5, 0}, {7, 2}}), "ВВЗАРН235С021250У31",
     "ВВ-ЗАРН-2-35-С-25/1250 У3"},
    {"Outdoor", 2, Choices({{2, 2}, {3, 2}, {5, 1}, {7, 2}}), "ВВНЗАРН235031600УХЛ1", "ВВН-ЗАРН-35-31,5/1600 УХЛ1"},
    // Groups 7 and 8 and group 5 do not reach the outdoor strings.
    {"OutdoorIgnoresPhaseAndInstallation", 2, Choices({{2, 2}, {3, 2}, {5, 0}, {7, 3}, {8, 1}}),
     "ВВНЗАРН235031600УХЛ1", "ВВН-ЗАРН-35-31,5/1600 УХЛ1"},
    {"Series0Dc", 0, Choices({{7, 1}}), "ВВЗАРН2В10010630У33", "ВВ-ЗАРН-2-В-10-20/630 У3"},
    {"Series0Ac", 0, Choices({{7, 1}, {9, 1}, {10, 1}, {12, 1}, {13, 1}}), "ВВЗАРН2В10010630У32",
     "ВВ-ЗАРН-2-В-10-20/630 У3"},
    {"Series0NoMatch", 0, Choices({{7, 1}, {9, 2}}), "ВВЗАРН2В10010630У3", "ВВ-ЗАРН-2-В-10-20/630 У3"},
    {"Series0MotorAc", 0, Choices({{7, 1}, {9, 1}}), "ВВЗАРН2В10010630У34", "ВВ-ЗАРН-2-В-10-20/630 У3"},
    {"Series0UndervoltageAnyMotor", 0, Choices({{7, 1}, {9, 3}, {14, 1}}), "ВВЗАРН2В10010630У35",
     "ВВ-ЗАРН-2-В-10-20/630 У3"},
    // "3" is checked before "5": with the undervoltage magnet off, all-DC is 3.
    {"Series0AcWithUndervoltage", 0, Choices({{7, 1}, {9, 1}, {10, 1}, {12, 1}, {13, 1}, {14, 1}}),
     "ВВЗАРН2В10010630У3", "ВВ-ЗАРН-2-В-10-20/630 У3"},
    {"LastTableEntries", 0, Choices({{2, 6}, {3, 3}, {7, 3}}), "ВВЗАРН2Е10044000У33", "ВВ-ЗАРН-2-Е-10-40/4000 У3"},
    {"FirstLetter", 1, Choices({{2, 4}, {3, 2}, {5, 1}, {7, 0}}), "ВВЗАРН235А032500У3", "ВВ-ЗАРН-2-35-А-31,5/2500 У3"},
    {"UnknownSeries", 3, Choices({{2, 1}}), "", ""},
    {"NegativeSeries", -1, Choices({}), "", ""},
    // Choices the window never produces must not read past a table.
    {"CurrentOutOfRange", 1, Choices({{2, 7}, {7, 2}}), "", ""},
    {"BreakingNegative", 2, Choices({{3, -1}}), "", ""},
    {"PhaseOutOfRange", 1, Choices({{7, 4}}), "", ""},
};

// Parameters print as their names in failure messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A value-parameterised fixture: each row of kCases becomes its own test.
class OrderCodeTest : public ::testing::TestWithParam<Case> {};

TEST_P(OrderCodeTest, ComposesBothStrings) {
  const Case& c = GetParam();
  const TOrderCode out = ComposeOrderCode(c.series, c.choices);
  EXPECT_EQ(out.Code, c.code);
  EXPECT_EQ(out.Designation, c.designation);
}

// The row's name becomes the test name, so each name must be letters and digits only, as all of
// these are.
INSTANTIATE_TEST_SUITE_P(Cases, OrderCodeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OrderCode, LettersAreCyrillicCodePoints) {
  // Spelled with escapes so that a Latin look-alike in the sources cannot pass.
  const TOrderCode indoor = ComposeOrderCode(1, Choices({{2, 1}, {3, 1}, {5, 1}, {7, 2}}));
  // Compared against escaped code points, so a Latin letter that looks like a Cyrillic one cannot
  // pass.
  EXPECT_EQ(indoor.Code, "\u0412\u0412\u0417\u0410\u0420\u041d235\u0421021250\u04233");
  EXPECT_EQ(indoor.Designation, "\u0412\u0412-\u0417\u0410\u0420\u041d-2-35-\u0421-25/1250 \u04233");
  const TOrderCode outdoor = ComposeOrderCode(2, Choices({{2, 2}, {3, 2}}));
  EXPECT_EQ(outdoor.Code, "\u0412\u0412\u041d\u0417\u0410\u0420\u041d235031600\u0423\u0425\u041b1");
  // Each phase choice in group 7, from 0 to 3, picks one letter right after the fixed prefix.
  for (auto [phase, letter] : {std::pair{0, "\u0410"}, {1, "\u0412"}, {2, "\u0421"}, {3, "\u0415"}}) {
    const TOrderCode c = ComposeOrderCode(0, Choices({{7, phase}}));
    // The prefix is six Cyrillic letters of two UTF-8 bytes each plus one digit, 13 bytes in all.
    // The 2 bytes after it are exactly one Cyrillic letter.
    EXPECT_EQ(c.Code.substr(std::string("\u0412\u0412\u0417\u0410\u0420\u041d2").size(), 2), letter) << phase;
  }
}

}  // namespace
}  // namespace fr
