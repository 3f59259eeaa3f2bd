/*
 * Checks the text formatting routines against fixed expectations: Format with printf-like
 * specifiers and argument lists, FloatToText in general form, FormatFloat with picture strings and
 * FormatDateTime with date pictures. The fixture sets the process-wide format settings to known
 * separators and formats before each case and copies the saved settings back afterwards. Because
 * of that, tests that change a separator or a format partway through leave nothing behind for the
 * next test. Table-driven tests loop over all their cases and name the failing format in each
 * message, so one bad case does not hide the others.
 */
#include "base/text_format.h"

#include <gtest/gtest.h>

#include <limits>

#include "base/datetime.h"

namespace fr {
namespace {

// Every case runs with known separators and restores the process settings after.
class TextFormat : public ::testing::Test {
 protected:
  void SetUp() override {
    // formatSettings() returns a reference to shared settings. The copy must be taken before any
    // field is changed, or TearDown would restore the test values.
    saved_ = formatSettings();
    FormatSettings& fs = formatSettings();
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ",";
    fs.DateSeparator = '.';
    fs.TimeSeparator = ':';
    fs.ShortDateFormat = "dd.mm.yyyy";
    fs.LongDateFormat = "d mmmm yyyy";
    fs.ShortTimeFormat = "h:nn";
    fs.LongTimeFormat = "h:nn:ss";
  }
  // Runs even when a case fails. This is what lets later tests change DecimalSeparator,
  // ThousandSeparator or ShortDateFormat in place without cleaning up.
  void TearDown() override { formatSettings() = saved_; }
  FormatSettings saved_;
};

struct FormatCase {
  const char* fmt;
  std::vector<Variant> args;
  // Expected text. It is null in the rejection table, where only the thrown message is checked.
  const char* want;
};

TEST_F(TextFormat, FormatSpecifiers) {
  // Some worked cases: %u reads -1 as 4294967295, and %f with no precision gives two decimals.
  // %.0f rounds 2.5 away from zero to 3, and -0.001 at two decimals loses its sign. %.2s and the
  // width count characters, so "ёж" gets four spaces to reach width 6. After the explicit index
  // %0:, a plain %s takes the next argument, giving "b a b". %* takes the width from the first
  // argument.
  const FormatCase cases[] = {
      {"%d", {Variant(42)}, "42"},
      {"%5d|", {Variant(42)}, "   42|"},
      {"%-5d|", {Variant(42)}, "42   |"},
      {"%.4d", {Variant(-42)}, "-0042"},
      {"%d", {Variant(std::int64_t(-9000000000LL))}, "-9000000000"},
      {"%u", {Variant(-1)}, "4294967295"},
      {"%x", {Variant(255)}, "FF"},
      {"%.4x", {Variant(255)}, "00FF"},
      {"%f", {Variant(3.14159)}, "3.14"},
      {"%.3f", {Variant(2.0005)}, "2.001"},
      {"%.0f", {Variant(2.5)}, "3"},
      {"%.2f", {Variant(-0.001)}, "0.00"},
      {"%8.2f|", {Variant(-1.5)}, "   -1.50|"},
      {"%n", {Variant(1234567.891)}, "1,234,567.89"},
      {"%e", {Variant(1234.5)}, "1.23450000000000E+003"},
      {"%.3e", {Variant(-0.000123456)}, "-1.23E-004"},
      {"%g", {Variant(0.5)}, "0.5"},
      {"%g", {Variant(1e20)}, "1E20"},
      {"%g", {Variant(123456.0)}, "123456"},
      {"%s", {Variant("abc")}, "abc"},
      {"%.2s", {Variant("привет")}, "пр"},
      {"%6s|", {Variant("ёж")}, "    ёж|"},
      {"%1:s %0:s %s", {Variant("a"), Variant("b")}, "b a b"},
      {"%*d", {Variant(4), Variant(7)}, "   7"},
      {"100%%", {}, "100%"},
      {"%D and %S", {Variant(1), Variant("x")}, "1 and x"},
  };
  for (const FormatCase& c : cases) {
    // Catching here turns a throwing case into one reported failure, and the loop goes on to the
    // next case.
    try {
      EXPECT_EQ(Format(c.fmt, c.args), c.want) << "format " << c.fmt;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "format " << c.fmt << " threw " << e.what();
    }
  }
}

TEST_F(TextFormat, FormatRejectsMismatchedArguments) {
  // Each case must throw EVariantError with a message that quotes the format. A bool is refused by
  // %d, an integer by %f and %s, and a width of 999999999 is refused rather than padded.
  const FormatCase cases[] = {
      {"%d", {Variant("x")}, nullptr},
      {"%d", {Variant(1.5)}, nullptr},
      {"%f", {Variant(1)}, nullptr},
      {"%s", {Variant(1)}, nullptr},
      {"%d", {Variant(true)}, nullptr},
      {"%d %d", {Variant(1)}, nullptr},
      {"%", {}, nullptr},
      {"%5", {Variant(1)}, nullptr},
      {"%q", {Variant(1)}, nullptr},
      {"%999999999d", {Variant(1)}, nullptr},
  };
  for (const FormatCase& c : cases) {
    try {
      Format(c.fmt, c.args);
      ADD_FAILURE() << "format " << c.fmt << " did not fail";
    } catch (const EVariantError& e) {
      EXPECT_EQ(std::string(e.what()), "Format '" + std::string(c.fmt) + "' invalid or incompatible with argument");
    }
  }
}

TEST_F(TextFormat, FloatToTextGeneralForm) {
  const struct {
    double value;
    int precision;
    const char* want;
  } cases[] = {
      {1e20, 15, "1E20"},
      {1.5e-7, 15, "1.5E-7"},
      {-2.5e15, 15, "-2.5E15"},
      {999999999999999.0, 15, "999999999999999"},
      {123456789012345678.0, 15, "1.23456789012346E17"},
      {0.0001, 15, "0.0001"},
      {0.00001, 15, "1E-5"},
      {-0.000123, 15, "-0.000123"},
      {0.1 + 0.2, 15, "0.3"},
      {1.0 / 3, 15, "0.333333333333333"},
      {0.0, 15, "0"},
      {-0.0, 15, "0"},
      {1234.5, 3, "1.23E3"},
      {1234.5, 4, "1235"},
      {std::numeric_limits<double>::quiet_NaN(), 15, "NAN"},
      {-std::numeric_limits<double>::infinity(), 15, "-INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToText(c.value, c.precision), c.want) << c.value << " to " << c.precision;
  // The one-argument call uses the default precision, and the new separator replaces the point.
  formatSettings().DecimalSeparator = ',';
  EXPECT_EQ(FloatToText(1.5e-7), "1,5E-7");
}

struct FloatCase {
  const char* pic;
  double value;
  const char* want;
};

TEST_F(TextFormat, FormatFloatPictures) {
  // Sections split by ';' give the positive, negative and zero forms. 0.001 rounds to 0.00 under
  // the first section, so the zero section's text is printed. An empty negative section falls back
  // to the first section with a minus sign. 'E-' drops the plus on positive exponents, '000-00'
  // puts a literal hyphen between digits, and an empty picture gives the general form.
  const FloatCase cases[] = {
      {"0.00", 1.005, "1.01"},
      {"0.00", 3.14159, "3.14"},
      {"0.00", -3.14159, "-3.14"},
      {"#,##0", 1234567.0, "1,234,567"},
      {"#,##0.00", -1234.5, "-1,234.50"},
      {"#,##0", 0.0, "0"},
      {"#.##", 0.5, ".5"},
      {"0.##", 1.0, "1"},
      {"0.0#", 1.25, "1.25"},
      {"0.0#", 1.2, "1.2"},
      {"00000", 42.0, "00042"},
      {"0", 123456.0, "123456"},
      {"0", -0.4, "0"},
      {"000-00", 12345.0, "123-45"},
      {"'Sum: '0.0' rub'", 2.25, "Sum: 2.3 rub"},
      {"0.00E+00", 1234.5, "1.23E+03"},
      {"0.00E-00", 1234.5, "1.23E03"},
      {"0.00E+00", 0.000123, "1.23E-04"},
      {"00.0E+0", 1234.5, "12.3E+2"},
      {"0.00;(0.00)", -5.5, "(5.50)"},
      {"0.00;(0.00);'zero'", 0.0, "zero"},
      {"0.00;(0.00);'zero'", 0.001, "zero"},
      {"0.0;;'zero'", -2.0, "-2.0"},
      {"0", 9.5, "10"},
      {"0.00", 999.999, "1000.00"},
      {"", 1.5, "1.5"},
  };
  for (const FloatCase& c : cases) EXPECT_EQ(FormatFloat(c.pic, c.value), c.want) << "picture " << c.pic << " value " << c.value;
}

TEST_F(TextFormat, FormatFloatUsesLocaleSeparators) {
  formatSettings().DecimalSeparator = ',';
  // The thousand separator is a two-byte UTF-8 string, so grouping inserts a string, not a single
  // char.
  formatSettings().ThousandSeparator = "\xC2\xA0";  // no-break space
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5), "1\xC2\xA0" "234,50");
  // Format's %f also uses DecimalSeparator, and 0.25 rounds up to 0,3.
  EXPECT_EQ(Format("%.1f", {Variant(0.25)}), "0,3");
}

struct DateCase {
  const char* fmt;
  const char* want;
};

TEST_F(TextFormat, FormatDateTimePictures) {
  // TryEncodeDate and TryEncodeTime write through their last argument. dt is the day number plus
  // the fraction for 14:07:09.045.
  double d = 0, t = 0;
  ASSERT_TRUE(TryEncodeDate(2024, 3, 5, d));    // a Tuesday
  ASSERT_TRUE(TryEncodeTime(14, 7, 9, 45, t));
  const double dt = d + t;
  // Slash and colon print the DateSeparator and TimeSeparator set in SetUp, so d/m/yy gives
  // 5.3.24. mm right after hh reads as minutes. ddddd, dddddd, t and tt expand the short and long
  // formats, and c or an empty picture joins the short date and the long time. Quoted text is
  // copied as it stands.
  const DateCase cases[] = {
      {"dd.mm.yyyy", "05.03.2024"},
      {"d/m/yy", "5.3.24"},
      {"hh:mm:ss", "14:07:09"},
      {"h:n:s.zzz", "14:7:9.045"},
      {"h:nn am/pm", "2:07 pm"},
      {"hh:nn A/P", "02:07 P"},
      {"mmm mmmm", "мар Март"},
      {"ddd dddd", "Вт вторник"},
      {"ddddd", "05.03.2024"},
      {"dddddd", "5 Март 2024"},
      {"t", "14:07"},
      {"tt", "14:07:09"},
      {"c", "05.03.2024 14:07:09"},
      {"", "05.03.2024 14:07:09"},
      {"'on' dd \"mm\" yyyy", "on 05 mm 2024"},
      {"YYYY-MM-DD", "2024-03-05"},
  };
  for (const DateCase& c : cases) EXPECT_EQ(FormatDateTime(c.fmt, dt), c.want) << "format " << c.fmt;
  // With a zero time fraction, c prints only the short date.
  EXPECT_EQ(FormatDateTime("c", d), "05.03.2024") << "midnight drops the time";
}

TEST_F(TextFormat, FormatDateTimeRejectsValuesOutsideTheCalendar) {
  // Values far beyond the calendar in either direction raise EVariantError instead of producing a
  // year.
  EXPECT_THROW(FormatDateTime("yyyy", 1e300), EVariantError);
  EXPECT_THROW(FormatDateTime("yyyy", -1e7), EVariantError);
  // Self-referencing locale formats must not recurse without end.
  formatSettings().ShortDateFormat = "ddddd";
  // Only a return without an exception is checked; the text produced is not compared.
  EXPECT_NO_THROW(FormatDateTime("ddddd", 1000.0));
}

}  // namespace
}  // namespace fr
