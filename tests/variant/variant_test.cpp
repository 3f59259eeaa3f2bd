/*
 * Tests for Variant arithmetic, conversion, comparison and arrays, and for the date serial
 * helpers. A table of binary cases runs as a parameterized suite: each BinCase names an operator
 * function and two operands, and the result must match the expected Variant in both kind and
 * value. Other tests check that failures raise EVariantError, that text follows the shared format
 * settings, that copied arrays are independent, and that dates encode and decode correctly at
 * their limits. One test changes the global format settings and must put them back.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "base/datetime.h"
#include "base/variant.h"

using fr::Variant;
using fr::VarType;

namespace {

struct BinCase {
  const char* name;
  // A plain function pointer, so each row can name fr::varAdd or another operator directly.
  Variant (*op)(const Variant&, const Variant&);
  Variant a, b;
  Variant expected;
};

// Lets gtest print a failing parameter by its name rather than as raw struct bytes.
void PrintTo(const BinCase& c, std::ostream* os) { *os << c.name; }

class VariantBinary : public ::testing::TestWithParam<BinCase> {};

TEST_P(VariantBinary, GivesKindAndValue) {
  const BinCase& c = GetParam();
  Variant r = c.op(c.a, c.b);
  // The message shows the kind name, and the text too unless the result is an array, so a result
  // of the wrong kind but equal value can still be told apart.
  EXPECT_TRUE(r.identical(c.expected)) << c.name << ": got kind " << Variant::typeName(r.type()) << " value '"
                                       << (r.isArray() ? "" : r.toString()) << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Table, VariantBinary,
    ::testing::Values(
        BinCase{"int+int", fr::varAdd, 2, 3, 5},
        BinCase{"int overflow widens", fr::varAdd, 2147483647, 1, Variant(std::int64_t(2147483648LL))},
        BinCase{"str+str concatenates", fr::varAdd, "ab", "вг", "abвг"},
        BinCase{"str+int is numeric", fr::varAdd, "1", 2, 3},
        BinCase{"null+int is null", fr::varAdd, Variant::Null(), 2, Variant::Null()},
        BinCase{"empty+int", fr::varAdd, Variant(), 2, 2},
        BinCase{"int/int is double", fr::varDiv, 7, 2, 3.5},
        BinCase{"div", fr::varIntDiv, 7, 2, 3},
        BinCase{"mod", fr::varMod, 7, 2, 1},
        BinCase{"negative mod keeps sign", fr::varMod, -7, 2, -1},
        BinCase{"int*double", fr::varMul, 3, 0.5, 1.5},
        BinCase{"bool and", fr::varAnd, true, false, false},
        BinCase{"bool or", fr::varOr, true, false, true},
        BinCase{"int and is bitwise", fr::varAnd, 6, 3, 2},
        BinCase{"xor", fr::varXor, 6, 3, 5},
        BinCase{"shl", fr::varShl, 1, 4, 16},
        BinCase{"shr", fr::varShr, 256, 4, 16},
        BinCase{"date plus days stays date", fr::varAdd, Variant::Date(10.5), 1, Variant::Date(11.5)},
        BinCase{"date minus date is days", fr::varSub, Variant::Date(10.5), Variant::Date(8.5), 2.0}),
    [](const auto& info) {
      std::string n;
      // gtest test names allow only letters, digits and underscores, so "int+int" becomes
      // "int_int".
      for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(Variant, FailuresRaise) {
  EXPECT_THROW(fr::varIntDiv(1, 0), fr::EVariantError);
  EXPECT_THROW(fr::varMod(1, 0), fr::EVariantError);
  // Plain division by zero raises too, although int/int otherwise gives a double.
  EXPECT_THROW(fr::varDiv(1, 0), fr::EVariantError);
  EXPECT_THROW(fr::varAdd("x", 1), fr::EVariantError);
  EXPECT_THROW(Variant("abc").toInt(), fr::EVariantError);
  // 2^40 does not fit the 32-bit result, so the conversion raises instead of truncating.
  EXPECT_THROW(Variant(std::int64_t(1) << 40).toInt(), fr::EVariantError);
}

TEST(Variant, Conversions) {
  EXPECT_EQ(Variant::Null().toString(), "");
  EXPECT_EQ(Variant(true).toString(), "True");
  EXPECT_EQ(Variant(2.5).toInt(), 2);  // halves to even
  EXPECT_EQ(Variant(3.5).toInt(), 4);
  EXPECT_EQ(Variant(-2.5).toInt(), -2);
  // Surrounding spaces are skipped, and a leading $ reads hexadecimal, so "$FF" gives 255.
  EXPECT_EQ(Variant("  42 ").toInt(), 42);
  EXPECT_EQ(Variant("$FF").toInt(), 255);
  EXPECT_TRUE(Variant("TRUE").toBool());
  EXPECT_FALSE(Variant("0").toBool());
  EXPECT_EQ(Variant(0.1).toString(), "0.1");
  EXPECT_EQ(Variant(1e20).toString(), "1E+20");
  EXPECT_EQ(Variant(100.0).toString(), "100");
}

TEST(Variant, DecimalSeparatorFollowsSettings) {
  auto saved = fr::formatSettings();
  // The separator is global state. The saved copy is assigned back at the end, and EXPECT checks
  // do not stop the test early, so later tests see the original separator.
  fr::formatSettings().DecimalSeparator = ',';
  EXPECT_EQ(Variant(2.5).toString(), "2,5");
  EXPECT_DOUBLE_EQ(Variant("2,5").toDouble(), 2.5);
  // With ',' set, a dot is still read as the decimal point.
  EXPECT_DOUBLE_EQ(Variant("2.5").toDouble(), 2.5);
  fr::formatSettings() = saved;
}

TEST(Variant, Comparison) {
  EXPECT_EQ(fr::varCompare(1, 2), -1);
  EXPECT_EQ(fr::varCompare("b", "a"), 1);
  EXPECT_EQ(fr::varCompare("10", 9), 1);  // numeric, not textual
  EXPECT_TRUE(fr::varEquals(Variant::Null(), Variant::Null()));
  // Null equals only Null, yet it still orders below -5.
  EXPECT_FALSE(fr::varEquals(Variant::Null(), 0));
  EXPECT_EQ(fr::varCompare(Variant::Null(), -5), -1);
  EXPECT_TRUE(fr::varEquals(1, 1.0));
  EXPECT_TRUE(fr::varEquals(false, false));
}

TEST(Variant, ArraysAreValues) {
  // Each pair gives one dimension's low and high bound: 1..3 and then 0..1. So {4,0} is out of
  // range and raises.
  Variant a = Variant::Array({{1, 3}, {0, 1}});
  a.element({2, 1}) = "x";
  Variant b = a;
  // The copy took its own elements, so writing through b leaves a unchanged.
  b.element({2, 1}) = "y";
  EXPECT_EQ(a.element({2, 1}).toString(), "x");
  EXPECT_EQ(b.element({2, 1}).toString(), "y");
  EXPECT_EQ(a.lowBound(1), 1);
  EXPECT_EQ(a.highBound(2), 1);
  EXPECT_THROW(a.element({4, 0}), fr::EVariantError);
  Variant c = Variant::ArrayOf({1, 2, 3});
  // ArrayOf starts at index 0, so 1,2,3 sit at 0..2. redim keeps them and adds an empty element at
  // 4.
  c.redim(4);
  EXPECT_EQ(c.highBound(1), 4);
  EXPECT_EQ(c.element({2}).toInt(), 3);
  EXPECT_TRUE(c.element({4}).isEmpty());
}

TEST(Variant, InPlaceMatchesFullOperation) {
  Variant s = "ab";
  fr::varAddInPlace(s, "c");
  EXPECT_EQ(s.toString(), "abc");
  Variant i = 2147483647;
  // In-place addition widens to Int64 just as varAdd does.
  fr::varAddInPlace(i, 1);
  EXPECT_EQ(i.type(), VarType::Int64);
}

TEST(DateTime, EncodeDecodeRoundTrip) {
  // Serial 0 is 1899-12-30, so 1900-01-01 is 2. Year 1, day 1 is -693593.
  struct { int y, m, d; double serial; } cases[] = {
      {1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 2, 29, 36585}, {2026, 12, 12, 46368}, {1, 1, 1, -693593}};
  for (auto& c : cases) {
    double v;
    ASSERT_TRUE(fr::TryEncodeDate(c.y, c.m, c.d, v));
    EXPECT_EQ(v, c.serial) << c.y << "-" << c.m << "-" << c.d;
    auto p = fr::DecodeDate(v);
    EXPECT_EQ(p.year, c.y);
    EXPECT_EQ(p.month, c.m);
    EXPECT_EQ(p.day, c.d);
  }
  double bad;
  EXPECT_FALSE(fr::TryEncodeDate(2023, 2, 29, bad));
  EXPECT_EQ(fr::DayOfWeek(0), 7);  // Saturday
  // The text is day.month.year, and the fraction .5 is 12:00.
  EXPECT_EQ(Variant::Date(36585.5).toString(), "29.02.2000 12:00:00");
}

TEST(DateTime, DecodingAtTheEdges) {
  // weekday counts Sunday as 1, so the epoch, a Saturday, is 7.
  struct Case {
    const char* name;
    double serial;
    int y, m, d, hour, minute, second, msec, weekday;
  } cases[] = {
      {"epoch, Saturday", 0, 1899, 12, 30, 0, 0, 0, 0, 7},
      {"negative with time: the day counts toward the epoch", -1.25, 1899, 12, 29, 6, 0, 0, 0, 5},
      {"a millisecond before midnight", 46368 + 86399999.0 / 86400000, 2026, 12, 12, 23, 59, 59, 999, 7},
      {"rounding never reaches the next day", 46368.9999999999, 2026, 12, 12, 23, 59, 59, 999, 7},
      {"after 28 February of a century not leap", 61, 1900, 3, 1, 0, 0, 0, 0, 5},
      {"last encodable day", 2958465, 9999, 12, 31, 0, 0, 0, 0, 6},
      {"before the first day: the epoch's parts", -693594, 1899, 12, 30, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    const fr::DateParts p = fr::DecodeDate(c.serial);
    const fr::TimeParts t = fr::DecodeTime(c.serial);
    EXPECT_EQ((std::array{p.year, p.month, p.day}), (std::array{c.y, c.m, c.d})) << c.name;
    EXPECT_EQ((std::array{t.hour, t.minute, t.second, t.msec}), (std::array{c.hour, c.minute, c.second, c.msec}))
        << c.name;
    EXPECT_EQ(fr::DayOfWeek(c.serial), c.weekday) << c.name;
  }
  // NaN and infinity decode to the epoch at midnight.
  for (double bad : {std::nan(""), HUGE_VAL}) {
    EXPECT_EQ(fr::DecodeDate(bad).year, 1899);
    EXPECT_EQ(fr::DecodeTime(bad).hour, 0);
  }
  double out;
  EXPECT_TRUE(fr::TryEncodeDate(2000, 2, 29, out));
  EXPECT_FALSE(fr::TryEncodeDate(1900, 2, 29, out));
  EXPECT_FALSE(fr::TryEncodeDate(2024, 4, 31, out));
  // 9999-12-31 (2958465) is the last day that encodes. Hour 24 and month 13 are refused as well.
  EXPECT_FALSE(fr::TryEncodeDate(10000, 1, 1, out));
  EXPECT_FALSE(fr::TryEncodeDate(2024, 13, 1, out));
  EXPECT_FALSE(fr::TryEncodeTime(24, 0, 0, 0, out));
  EXPECT_EQ(fr::DaysInMonth(2100, 2), 28);
  EXPECT_EQ(fr::DaysInMonth(2400, 2), 29);
  EXPECT_TRUE(fr::IsLeapYear(40000));  // past the years the standard calendar holds
}

}  // namespace
