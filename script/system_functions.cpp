/*
 * Builds the script's standard library. One module registers the base type names, constants, the
 * exception variables and two helpers, and then each entry of a table of built-in functions. Each
 * entry is a declaration text, a category and a function that reads its arguments through
 * TfsMethodHelper. Date and time text is parsed by hand in the order and with the separators of
 * the current format settings; fsTryStrToDate, fsTryStrToTime and fsTryStrToDateTime expose that
 * parser. ShowMessage goes to one process-wide handler set by fsSetShowMessageHandler, and Random
 * draws from one shared generator that Randomize reseeds.
 */
#include "script/system_functions.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>

#include "base/datetime.h"
#include "script/expression.h"
#include "script/run_limits.h"
#include "base/text_format.h"
#include "base/unicode_text.h"
#include "platform/clock.h"

namespace fr {

namespace {

std::function<void(const std::string&)>& showMessageHandler() {
  // The handler starts empty, and while it is empty ShowMessage does nothing.
  static std::function<void(const std::string&)> h;
  return h;
}

std::mt19937_64& rng() {
  // The seed is fixed, so until Randomize is called each process gives the same sequence. The
  // generator is shared by all scripts and threads.
  static std::mt19937_64 g(5489u);
  return g;
}

[[noreturn]] void convertError(const std::string& s, const char* what) {
  throw EConvertError("'" + s + "' is not a valid " + what);
}

Variant intResult(double v, const char* what) {
  // The 9.2e18 bound keeps the value inside the int64 range before the cast, and NaN and
  // infinities are rejected. Results that fit in 32 bits come back as Integer; others are Int64,
  // so 3e9 gives an Int64.
  if (!std::isfinite(v) || std::fabs(v) > 9.2e18) throw EfsScriptError(std::string("Invalid floating point operation in ") + what);
  const auto i = static_cast<std::int64_t>(v);
  if (i >= INT32_MIN && i <= INT32_MAX) return Variant(static_cast<int>(i));
  return Variant(i);
}

// The first and last index of an array (its first dimension) or a string.
std::pair<int, int> bounds(const Variant& v) {
  if (v.isArray()) return {v.lowBound(1), v.highBound(1)};
  // A string's bounds count characters from 1, so a five-character string gives {1, 5} whatever
  // its byte length.
  if (v.isString()) return {1, static_cast<int>(utf8::length(v.rawString()))};
  throw EVariantError("Variant is not an array");
}

// Delete(var s; from, count): in place on the by-reference argument, counting characters.
Variant deleteChars(TfsMethodHelper& c) {
  std::string s = c.Param(0).toString();
  const std::int64_t from = c.Param(1).toInt64(), count = c.Param(2).toInt64();
  const std::int64_t len = static_cast<std::int64_t>(utf8::length(s));
  // Positions are in characters. A from outside 1..length, or a count below 1, leaves s unchanged.
  // Delete("abcdef", 2, 3) gives a = 1 and b = 4, which leaves "aef".
  if (from >= 1 && from <= len && count > 0) {
    const size_t a = utf8::offset(s, static_cast<size_t>(from - 1));
    const size_t b = a + utf8::offset(std::string_view(s).substr(a), static_cast<size_t>(count));
    s.erase(a, b - a);
  }
  // The argument is written back even when unchanged, so a non-string argument comes back as its
  // text.
  c.Param(0) = Variant(std::move(s));
  return Variant::Null();
}

// The order of day, month and year in the short date format.
void dateOrder(int order[3]) {
  // Each run of D, M or Y counts once, whatever its case. "dd/mm/yyyy" gives D, M, Y, and
  // "yyyy-MM-dd" gives Y, M, D. A format with fewer than three runs falls back to D, M, Y.
  const std::string& f = formatSettings().ShortDateFormat;
  int n = 0;
  char last = 0;
  for (char c : f) {
    const char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if ((u == 'D' || u == 'M' || u == 'Y') && u != last && n < 3) order[n++] = u;
    if (u == 'D' || u == 'M' || u == 'Y') last = u;
  }
  if (n < 3) { order[0] = 'D'; order[1] = 'M'; order[2] = 'Y'; }
}

bool readInt(std::string_view s, size_t& i, int& out, int maxDigits) {
  const size_t start = i;
  std::int64_t v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && static_cast<int>(i - start) < maxDigits) v = v * 10 + (s[i++] - '0');
  out = static_cast<int>(v);
  // False only when no digit was read; the value read is stored either way.
  return i > start;
}

bool parseDate(std::string_view s, size_t& i, double& out) {
  const char sep = formatSettings().DateSeparator;
  int parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int n = 0;
  while (n < 3) {
    const size_t before = i;
    // Reads up to three numbers of at most four digits each. Between numbers, the format's
    // separator, '.', '/' or '-' is accepted, in any mix.
    if (!readInt(s, i, parts[n], 4)) break;
    digits[n] = static_cast<int>(i - before);
    ++n;
    if (n < 3 && i < s.size() && (s[i] == sep || s[i] == '.' || s[i] == '/' || s[i] == '-')) ++i;
    else break;
  }
  if (n < 2) return false;
  int order[3];
  dateOrder(order);
  int day = 0, month = 0, year = 0, yearDigits = 4;
  // Two numbers are day and month in format order, and the year is the current one. With order D,
  // M, Y, "5/3" is 5 March.
  if (n == 2) {
    // Day and month in format order; the current year.
    year = DecodeDate(Now().DateTime).year;
    int k = 0;
    for (int o = 0; o < 3; ++o) {
      if (order[o] == 'Y') continue;
      (order[o] == 'D' ? day : month) = parts[k++];
    }
  } else {
    for (int o = 0; o < 3; ++o) {
      if (order[o] == 'D') day = parts[o];
      else if (order[o] == 'M') month = parts[o];
      else { year = parts[o]; yearDigits = digits[o]; }
    }
    // A year of one or two digits is moved into 1950..2049: "49" gives 2049, "50" gives 1950 and
    // "7" gives 2007. Four digits are taken as they are.
    if (yearDigits <= 2) year += year < 50 ? 2000 : 1900;
  }
  // Impossible dates such as 31/2 fail here rather than rolling over.
  return TryEncodeDate(year, month, day, out);
}

bool parseTime(std::string_view s, size_t& i, double& out) {
  const char sep = formatSettings().TimeSeparator;
  int h = 0, m = 0, sec = 0, ms = 0;
  // Hours and minutes are required; seconds and milliseconds are optional. The milliseconds are
  // read as a number of up to three digits, so "9:05:30.5" gives 30 s and 5 ms.
  if (!readInt(s, i, h, 2)) return false;
  if (i >= s.size() || (s[i] != sep && s[i] != ':')) return false;
  ++i;
  if (!readInt(s, i, m, 2)) return false;
  if (i < s.size() && (s[i] == sep || s[i] == ':')) {
    ++i;
    if (!readInt(s, i, sec, 2)) return false;
    if (i < s.size() && s[i] == '.') {
      ++i;
      if (!readInt(s, i, ms, 3)) return false;
    }
  }
  while (i < s.size() && s[i] == ' ') ++i;
  std::string rest = utf8::upper(s.substr(i));
  // An AM or PM suffix needs an hour from 1 to 12: "12 AM" gives 0 and "1 PM" gives 13. Any other
  // trailing text is left unread, so the callers, which need the whole text used, fail on it.
  if (rest == "AM" || rest == "PM" || rest == "A" || rest == "P") {
    if (h < 1 || h > 12) return false;
    if (rest[0] == 'P' && h < 12) h += 12;
    if (rest[0] == 'A' && h == 12) h = 0;
    i = s.size();
  }
  return TryEncodeTime(h, m, sec, ms, out);
}

// ---------------------------------------------------------------- the functions

using Fn = Variant (*)(TfsMethodHelper& c);

// Arguments arrive as Variants; these two convert them with the Variant's own rules.
double argF(TfsMethodHelper& c, int i) { return c.Param(i).toDouble(); }
std::string argS(TfsMethodHelper& c, int i) { return c.Param(i).toString(); }

struct Entry {
  const char* syntax;
  const char* category;
  Fn fn;
};

// The syntax text of each entry is the declaration scripts see, parameter names and defaults
// included.
const Entry kFunctions[] = {
    // ---- conversion
    {"function IntToStr(i: Integer): String", "ctConv",
     [](TfsMethodHelper& c) { return Variant(std::to_string(c.Param(0).toInt64())); }},
    {"function FloatToStr(e: Extended): String", "ctConv",
     [](TfsMethodHelper& c) { return Variant(FloatToText(argF(c, 0))); }},
    {"function DateToStr(e: Extended): String", "ctConv",
     [](TfsMethodHelper& c) { return Variant(FormatDateTime(formatSettings().ShortDateFormat, argF(c, 0))); }},
    {"function TimeToStr(e: Extended): String", "ctConv",
     [](TfsMethodHelper& c) { return Variant(FormatDateTime(formatSettings().LongTimeFormat, argF(c, 0))); }},
    {"function DateTimeToStr(e: Extended): String", "ctConv",
     [](TfsMethodHelper& c) { return Variant(DateTimeToStr(argF(c, 0))); }},
    {"function BoolToStr(B: Boolean): string;", "ctConv",
     [](TfsMethodHelper& c) { return Variant(c.Param(0).toBool() ? "-1" : "0"); }},
    {"function VarToStr(v: Variant): String", "ctConv",
     [](TfsMethodHelper& c) { return Variant(c.Param(0).isNullOrEmpty() ? std::string() : c.Param(0).toString()); }},
    {"function StrToInt(s: String): Integer", "ctConv",
     [](TfsMethodHelper& c) {
       const std::string s = argS(c, 0);
       std::int64_t v;
       // The text is trimmed before parsing and then range-checked, so "3000000000" fails here but
       // StrToInt64 accepts it. The message quotes the untrimmed text.
       if (!TryStrToInt64(ascii::trim(s), v) || v < INT32_MIN || v > INT32_MAX) convertError(s, "integer value");
       return Variant(static_cast<int>(v));
     }},
    {"function StrToInt64(s: String): Int64", "ctConv",
     [](TfsMethodHelper& c) {
       const std::string s = argS(c, 0);
       std::int64_t v;
       if (!TryStrToInt64(ascii::trim(s), v)) convertError(s, "integer value");
       return Variant(v);
     }},
    {"function StrToFloat(s: String): Extended", "ctConv",
     [](TfsMethodHelper& c) {
       const std::string s = argS(c, 0);
       double v;
       if (!TryStrToFloat(s, v)) convertError(s, "floating point value");
       return Variant(v);
     }},
    {"function StrToDate(s: String): Extended", "ctConv",
     [](TfsMethodHelper& c) {
       const std::string s = argS(c, 0);
       double v;
       if (!fsTryStrToDate(s, v)) convertError(s, "date");
       // Variant::Date marks the number as a date, so VarType reports 7 for it rather than 5.
       return Variant::Date(v);
     }},
    {"function StrToTime(s: String): Extended", "ctConv",
     [](TfsMethodHelper& c) {
       const std::string s = argS(c, 0);
       double v;
       if (!fsTryStrToTime(s, v)) convertError(s, "time");
       return Variant::Date(v);
     }},
    {"function StrToDateTime(s: String): Extended", "ctConv",
     [](TfsMethodHelper& c) {
       const std::string s = argS(c, 0);
       double v;
       if (!fsTryStrToDateTime(s, v)) convertError(s, "date and time");
       return Variant::Date(v);
     }},
    {"function StrToBool(const S: string): Boolean;", "ctConv",
     [](TfsMethodHelper& c) {
       const std::string s = std::string(ascii::trim(argS(c, 0)));
       const std::string u = utf8::upper(s);
       // "true" and "FALSE" match in any case. Other text must be a number, where 0 is false and
       // anything else, such as 2.5, is true; any other text raises. convertError never returns,
       // so the lambda needs no final return.
       if (u == "TRUE") return Variant(true);
       if (u == "FALSE") return Variant(false);
       double d;
       if (TryStrToFloat(s, d)) return Variant(d != 0);
       convertError(s, "boolean value");
     }},
    // ---- formatting
    {"function Format(Fmt: String; Args: array): String", "ctFormat",
     [](TfsMethodHelper& c) {
       std::vector<Variant> args;
       const Variant& a = c.Param(1);
       // The argument array must have one dimension. A single non-array value becomes the only
       // argument, and Null or Empty means no arguments.
       if (a.isArray()) {
         if (a.dimCount() != 1) throw EVariantError("Invalid variant operation");
         args = a.elements();
       } else if (!a.isNullOrEmpty()) {
         args.push_back(a);
       }
       // Reals reach Format rounded to four places, as the library always did.
       for (Variant& v : args)
         if (v.type() == VarType::Double) v = Variant(std::round(v.rawDouble() * 10000.0) / 10000.0);
       // After that rounding, 1.23456 is formatted as 1.2346 whatever precision Fmt asks for.
       return Variant(Format(argS(c, 0), args));
     }},
    {"function FormatFloat(Fmt: String; Value: Extended): String", "ctFormat",
     [](TfsMethodHelper& c) { return Variant(FormatFloat(argS(c, 0), argF(c, 1))); }},
    {"function FormatDateTime(Fmt: String; DateTime: TDateTime): String", "ctFormat",
     [](TfsMethodHelper& c) { return Variant(FormatDateTime(argS(c, 0), argF(c, 1))); }},
    {"function FormatMaskText(EditMask: string; Value: string): string", "ctFormat",
     [](TfsMethodHelper& c) {
       // Mask fields: the mask; "0" to drop literals from the value; the blank character.
       const std::string full = argS(c, 0);
       // The mask text is split at semicolons. "!>LL;0;_" gives the mask "!>LL", literals dropped
       // from the value (the field starts with 0), and "_" as the blank. With no semicolon,
       // literals are kept and the blank is a space.
       std::string mask = full, blank = " ";
       bool saveLiterals = true;
       const auto semi = full.find(';');
       if (semi != std::string::npos) {
         mask = full.substr(0, semi);
         const std::string rest = full.substr(semi + 1);
         saveLiterals = rest.empty() || rest[0] != '0';
         const auto semi2 = rest.find(';');
         if (semi2 != std::string::npos && semi2 + 1 < rest.size()) blank = std::string(utf8::substr(rest.substr(semi2 + 1), 0, 1));
       }
       const std::string value = argS(c, 1);
       std::string out;
       size_t vi = 0, mi = 0;
       int caseMode = 0;
       // The mask is walked one character at a time. '>' switches to upper case and '<' to lower
       // case, '>' directly followed by '<' switches case changes off, and '!' is skipped.
       while (mi < mask.size()) {
         const char32_t m = utf8::decode(mask, mi);
         if (m == '>' ) { caseMode = 1; if (mi < mask.size() && mask[mi] == '<') { ++mi; caseMode = 0; } continue; }
         if (m == '<') { caseMode = -1; continue; }
         if (m == '!') continue;
         bool literal = true;
         char32_t lit = m;
         // A backslash makes the next mask character a literal, even a field character.
         if (m == '\\') {
           if (mi < mask.size()) lit = utf8::decode(mask, mi);
         } else if (m == '0' || m == '9' || m == '#' || m == 'L' || m == 'l' || m == 'A' || m == 'a' || m == 'C' ||
                    m == 'c') {
           literal = false;
         }
         if (literal) {
           // A ':' or '/' in the mask prints the current time or date separator rather than
           // itself.
           if (m == ':' ) out += formatSettings().TimeSeparator;
           else if (m == '/') out += formatSettings().DateSeparator;
           else utf8::encode(out, lit);
           // With literals kept, a value character equal to the literal is consumed, so "12:30"
           // against "00:00" does not shift by one. Without them, the value is taken to hold only
           // the field characters.
           if (saveLiterals && vi < value.size()) {
             size_t k = vi;
             if (utf8::decode(value, k) == lit) vi = k;
           }
           continue;
         }
         // Value characters fill fields as they are, with no check that a digit field gets a
         // digit. Fields past the end of the value print the blank: mask "000;1;_" and value "12"
         // give "12_".
         if (vi < value.size()) {
           char32_t ch = utf8::decode(value, vi);
           if (caseMode > 0) ch = utf8::toUpper(ch);
           else if (caseMode < 0) ch = utf8::toLower(ch);
           utf8::encode(out, ch);
         } else {
           out += blank;
         }
       }
       return Variant(out);
     }},
    // ---- dates
    {"function EncodeDate(Year, Month, Day: Word): TDateTime", "ctDate",
     [](TfsMethodHelper& c) {
       double d;
       // Parts that make no valid date raise EConvertError rather than rolling over.
       if (!TryEncodeDate(c.Param(0).toInt(), c.Param(1).toInt(), c.Param(2).toInt(), d))
         throw EConvertError("Invalid argument to date encode");
       return Variant::Date(d);
     }},
    {"procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", "ctDate",
     [](TfsMethodHelper& c) {
       const DateParts p = DecodeDate(argF(c, 0));
       // The var parameters are written back through c.Param.
       c.Param(1) = Variant(p.year);
       c.Param(2) = Variant(p.month);
       c.Param(3) = Variant(p.day);
       return Variant::Null();
     }},
    {"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", "ctDate",
     [](TfsMethodHelper& c) {
       double t;
       if (!TryEncodeTime(c.Param(0).toInt(), c.Param(1).toInt(), c.Param(2).toInt(), c.Param(3).toInt(), t))
         throw EConvertError("Invalid argument to time encode");
       return Variant::Date(t);
     }},
    {"procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)", "ctDate",
     [](TfsMethodHelper& c) {
       const TimeParts p = DecodeTime(argF(c, 0));
       c.Param(1) = Variant(p.hour);
       c.Param(2) = Variant(p.minute);
       c.Param(3) = Variant(p.second);
       c.Param(4) = Variant(p.msec);
       return Variant::Null();
     }},
    {"function Date: TDateTime", "ctDate",
     [](TfsMethodHelper&) { return Variant::Date(std::trunc(Now().DateTime)); }},
    {"function Time: TDateTime", "ctDate",
     [](TfsMethodHelper&) {
       // The time is the fractional part of Now, and Date above is its whole part.
       const double n = Now().DateTime;
       return Variant::Date(n - std::trunc(n));
     }},
    {"function Now: TDateTime", "ctDate", [](TfsMethodHelper&) { return Variant::Date(Now().DateTime); }},
    {"function DayOfWeek(aDate: TDateTime): Integer", "ctDate",
     [](TfsMethodHelper& c) { return Variant(DayOfWeek(argF(c, 0))); }},
    {"function IsLeapYear(Year: Word): Boolean", "ctDate",
     [](TfsMethodHelper& c) { return Variant(IsLeapYear(c.Param(0).toInt())); }},
    {"function DaysInMonth(nYear, nMonth: Integer): Integer", "ctDate",
     [](TfsMethodHelper& c) {
       const int m = c.Param(1).toInt();
       // A month outside 1..12 gives 0 instead of raising.
       return Variant(m >= 1 && m <= 12 ? DaysInMonth(c.Param(0).toInt(), m) : 0);
     }},
    // ---- strings
    {"function Length(s: Variant): Integer", "ctString",
     [](TfsMethodHelper& c) {
       const Variant& v = c.Param(0);
       // An array's length comes from its first dimension and a string's is counted in characters.
       // Any other value is measured by its text form, so 123 gives 3.
       if (v.isArray()) return Variant(v.highBound(1) - v.lowBound(1) + 1);
       if (v.isString()) return Variant(static_cast<int>(utf8::length(v.rawString())));
       return Variant(static_cast<int>(utf8::length(v.toString())));
     }},
    {"function Low(a: Variant): Integer", "ctString",
     [](TfsMethodHelper& c) { return Variant(bounds(c.Param(0)).first); }},
    {"function High(a: Variant): Integer", "ctString",
     [](TfsMethodHelper& c) { return Variant(bounds(c.Param(0)).second); }},
    {"function Copy(s: String; from, count: Integer): String", "ctString",
     [](TfsMethodHelper& c) {
       std::int64_t from = c.Param(1).toInt64(), count = c.Param(2).toInt64();
       // A start below 1 counts from 1, and a count below 1 gives "". Copy("hello", 0, 2) gives
       // "he".
       if (from < 1) from = 1;
       if (count <= 0) return Variant(std::string());
       return Variant(std::string(utf8::substr(argS(c, 0), static_cast<size_t>(from - 1), static_cast<size_t>(count))));
     }},
    {"function Pos(substr, s: String): Integer", "ctString",
     [](TfsMethodHelper& c) {
       const std::string sub = argS(c, 0), s = argS(c, 1);
       // An empty search text gives 0. The byte offset of the match is turned into a character
       // position from 1, so "b" in "äb" is 2.
       if (sub.empty()) return Variant(0);
       const auto at = s.find(sub);
       if (at == std::string::npos) return Variant(0);
       return Variant(static_cast<int>(utf8::length(std::string_view(s).substr(0, at)) + 1));
     }},
    {"procedure Delete(var s: String; from, count: Integer)", "ctString", deleteChars},
    {"procedure DeleteStr(var s: String; from, count: Integer)", "ctString", deleteChars},
    {"procedure Insert(s: String; var s2: String; pos: Integer)", "ctString",
     [](TfsMethodHelper& c) {
       const std::string s = argS(c, 0);
       std::string s2 = argS(c, 1);
       std::int64_t pos = c.Param(2).toInt64();
       // A position below 1 inserts at the front; the position counts characters.
       if (pos < 1) pos = 1;
       s2.insert(utf8::offset(s2, static_cast<size_t>(pos - 1)), s);
       c.Param(1) = Variant(std::move(s2));
       return Variant::Null();
     }},
    {"function Uppercase(s: String): String", "ctString",
     [](TfsMethodHelper& c) { return Variant(utf8::upper(argS(c, 0))); }},
    {"function Lowercase(s: String): String", "ctString",
     [](TfsMethodHelper& c) { return Variant(utf8::lower(argS(c, 0))); }},
    {"function Trim(s: String): String", "ctString", [](TfsMethodHelper& c) { return Variant(std::string(ascii::trim(argS(c, 0)))); }},
    {"function NameCase(s: String): String", "ctString",
     [](TfsMethodHelper& c) {
       const std::string s = utf8::lower(argS(c, 0));
       std::string out;
       size_t i = 0;
       // The text is lower-cased, and then the first character and each one after a space are
       // upper-cased: "jOHN o'neil" gives "John O'neil".
       bool up = true;
       while (i < s.size()) {
         const char32_t ch = utf8::decode(s, i);
         utf8::encode(out, up ? utf8::toUpper(ch) : ch);
         up = ch == ' ';
       }
       return Variant(out);
     }},
    {"function CompareText(s, s1: String): Integer", "ctString",
     [](TfsMethodHelper& c) { return Variant(utf8::compareText(argS(c, 0), argS(c, 1))); }},
    {"function Chr(i: Integer): Char", "ctString",
     [](TfsMethodHelper& c) {
       const std::int64_t i = c.Param(0).toInt64();
       std::string out;
       // Codes beyond the Unicode range raise EConvertError rather than producing bytes.
       if (i < 0 || i > 0x10FFFF) throw EConvertError("Character code out of range: " + std::to_string(i));
       utf8::encode(out, static_cast<char32_t>(i));
       return Variant(out);
     }},
    {"function Ord(ch: Char): Integer", "ctString",
     [](TfsMethodHelper& c) {
       const Variant& v = c.Param(0);
       // Ordinal values come back as their integer. Anything else gives the code of its first
       // character, and empty text gives 0.
       if (v.isOrdinal()) return Variant(v.toInt());
       const std::string s = v.toString();
       if (s.empty()) return Variant(0);
       size_t i = 0;
       return Variant(static_cast<int>(utf8::decode(s, i)));
     }},
    {"procedure SetLength(var S: Variant; L: Integer)", "ctString",
     [](TfsMethodHelper& c) {
       Variant& v = c.Param(0);
       const std::int64_t l = c.Param(1).toInt64();
       if (l < 0) throw EVariantError("Invalid length: " + std::to_string(l));
       // Null and Empty count as text, so SetLength on an unassigned variable with L 3 gives "
       // ". The bound counts each character as one byte and each array element as one Variant.
       const bool text = v.isString() || v.isNullOrEmpty();
       if (static_cast<std::uint64_t>(l) > kMaxScriptValueBytes / (text ? 1 : sizeof(Variant))) fsOutOfMemory();
       if (v.isArray()) {
         // The last dimension keeps its low bound, and the new high bound is low + L - 1: low
         // bound 1 and L 3 give 3.
         v.redim(v.lowBound(v.dimCount()) + static_cast<int>(l) - 1);
       } else if (text) {
         std::string s = v.isString() ? v.rawString() : std::string();
         const size_t len = utf8::length(s);
         // A longer string is cut to L characters, and a shorter one is padded with spaces.
         if (len > static_cast<size_t>(l)) s.resize(utf8::offset(s, static_cast<size_t>(l)));
         else s.append(static_cast<size_t>(l) - len, ' ');
         v = Variant(std::move(s));
       } else {
         v.redim(static_cast<int>(l) - 1);
       }
       return Variant::Null();
     }},
    // ---- math
    {"function Round(e: Extended): Integer", "ctMath",
     [](TfsMethodHelper& c) { return intResult(std::nearbyint(argF(c, 0)), "Round"); }},
    {"function Trunc(e: Extended): Integer", "ctMath",
     [](TfsMethodHelper& c) { return intResult(std::trunc(argF(c, 0)), "Trunc"); }},
    {"function Int(e: Extended): Integer", "ctMath", [](TfsMethodHelper& c) { return Variant(std::trunc(argF(c, 0))); }},
    {"function Frac(X: Extended): Extended", "ctMath",
     [](TfsMethodHelper& c) {
       const double x = argF(c, 0);
       return Variant(x - std::trunc(x));
     }},
    {"function Sqrt(e: Extended): Extended", "ctMath",
     [](TfsMethodHelper& c) {
       const double x = argF(c, 0);
       // A negative argument raises EfsScriptError instead of giving NaN; Ln below does the same
       // for zero and negatives.
       if (x < 0) throw EfsScriptError("Invalid floating point operation");
       return Variant(std::sqrt(x));
     }},
    {"function Abs(e: Extended): Extended", "ctMath", [](TfsMethodHelper& c) { return Variant(std::fabs(argF(c, 0))); }},
    {"function Sin(e: Extended): Extended", "ctMath", [](TfsMethodHelper& c) { return Variant(std::sin(argF(c, 0))); }},
    {"function Cos(e: Extended): Extended", "ctMath", [](TfsMethodHelper& c) { return Variant(std::cos(argF(c, 0))); }},
    {"function ArcTan(X: Extended): Extended", "ctMath",
     [](TfsMethodHelper& c) { return Variant(std::atan(argF(c, 0))); }},
    {"function Tan(X: Extended): Extended", "ctMath",
     [](TfsMethodHelper& c) {
       const double x = argF(c, 0);
       // Tan is computed as sin over cos.
       return Variant(std::sin(x) / std::cos(x));
     }},
    {"function Exp(X: Extended): Extended", "ctMath", [](TfsMethodHelper& c) { return Variant(std::exp(argF(c, 0))); }},
    {"function Ln(X: Extended): Extended", "ctMath",
     [](TfsMethodHelper& c) {
       const double x = argF(c, 0);
       if (x <= 0) throw EfsScriptError("Invalid floating point operation");
       return Variant(std::log(x));
     }},
    {"function Pi: Extended", "ctMath", [](TfsMethodHelper&) { return Variant(3.1415926535897932385); }},
    // ---- other
    {"procedure Inc(var i: Integer; incr: Integer = 1)", "ctOther",
     [](TfsMethodHelper& c) {
       c.Param(0) = varAdd(c.Param(0), c.Param(1));
       return Variant::Null();
     }},
    {"procedure Dec(var i: Integer; decr: Integer = 1)", "ctOther",
     [](TfsMethodHelper& c) {
       c.Param(0) = varSub(c.Param(0), c.Param(1));
       return Variant::Null();
     }},
    {"procedure RaiseException(Param: String)", "ctOther",
     [](TfsMethodHelper& c) -> Variant { throw EfsScriptError(argS(c, 0)); }},
    {"procedure ShowMessage(Msg: Variant)", "ctOther",
     [](TfsMethodHelper& c) {
       // With no handler set, the message is dropped.
       if (showMessageHandler()) showMessageHandler()(c.Param(0).toString());
       return Variant::Null();
     }},
    {"procedure Randomize", "ctOther",
     [](TfsMethodHelper&) {
       // Reseeds the shared generator from the steady clock's tick count.
       rng().seed(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
       return Variant::Null();
     }},
    {"function Random: Extended", "ctOther",
     [](TfsMethodHelper&) { return Variant(std::uniform_real_distribution<double>(0.0, 1.0)(rng())); }},
    {"function ValidInt(cInt: String): Boolean", "ctOther",
     [](TfsMethodHelper& c) {
       std::int64_t v;
       // The same rule as StrToInt: trimmed text within 32 bits, so ValidInt("3000000000") is
       // false.
       return Variant(TryStrToInt64(ascii::trim(argS(c, 0)), v) && v >= INT32_MIN && v <= INT32_MAX);
     }},
    {"function ValidFloat(cFlt: String): Boolean", "ctOther",
     [](TfsMethodHelper& c) {
       double v;
       return Variant(TryStrToFloat(argS(c, 0), v));
     }},
    {"function ValidDate(cDate: String): Boolean", "ctOther",
     [](TfsMethodHelper& c) {
       const Variant& v = c.Param(0);
       // A date value is first written in the short date format, so it goes through the same
       // parser as text.
       const std::string s =
           v.type() == VarType::Date ? FormatDateTime(formatSettings().ShortDateFormat, v.rawDouble()) : v.toString();
       double d;
       return Variant(fsTryStrToDate(s, d));
     }},
    {"function ExtractFilePath(const FileName: string): string;", "ctOther",
     [](TfsMethodHelper& c) {
       const std::string s = argS(c, 0);
       // The last '/', '\' or ':' ends the path and stays in the result: "C:\dir\f.txt" gives
       // "C:\dir\". With none of them, the result is "".
       const auto at = s.find_last_of("/\\:");
       return Variant(at == std::string::npos ? std::string() : s.substr(0, at + 1));
     }},
    {"function CreateOleObject(ClassName: String): Variant", "ctOther",
     [](TfsMethodHelper& c) -> Variant {
       // Always raises EfsScriptError, whatever the class name.
       throw EfsScriptError("Automation objects are not available: '" + argS(c, 0) + "'");
     }},
    {"function VarArrayCreate(Bounds: Array; Typ: Integer): Variant", "ctOther",
     [](TfsMethodHelper& c) {
       const Variant& b = c.Param(0);
       if (!b.isArray() || b.dimCount() != 1) throw EVariantError("Invalid variant operation");
       const auto& items = b.elements();
       // Bounds come as low, high pairs: [0, 9, 1, 3] gives two dimensions, 0..9 and 1..3. A high
       // bound one below the low one gives an empty dimension.
       if (items.empty() || items.size() % 2 != 0) throw EVariantError("Invalid variant operation");
       std::vector<std::pair<int, int>> bounds;
       double total = 1;
       for (size_t i = 0; i + 1 < items.size(); i += 2) {
         bounds.push_back({items[i].toInt(), items[i + 1].toInt()});
         if (bounds.back().second < bounds.back().first - 1) throw EVariantError("Invalid variant array bounds");
         // The element count is multiplied in double so it cannot overflow. The example above
         // gives 10 × 3 = 30, and more than 16M elements raises.
         total *= static_cast<double>(bounds.back().second) - bounds.back().first + 1;
       }
       if (total > 16.0 * 1024 * 1024) throw EVariantError("Variant array too large");
       return Variant::Array(bounds);
     }},
    {"function VarType(V: Variant): Integer", "ctOther",
     [](TfsMethodHelper& c) {
       // The codes match the varXXX constants registered below. Objects report 3, the integer
       // code, and arrays report varArray | varVariant.
       switch (c.Param(0).type()) {
         case VarType::Empty: return Variant(0);
         case VarType::Null: return Variant(1);
         case VarType::Bool: return Variant(11);
         case VarType::Int: return Variant(3);
         case VarType::Int64: return Variant(20);
         case VarType::Double: return Variant(5);
         case VarType::Date: return Variant(7);
         case VarType::String: return Variant(0x100);
         case VarType::Object: return Variant(3);
         case VarType::Array: return Variant(0x2000 | 12);
       }
       return Variant(0);
     }},
};

class TfsSysFunctions : public TfsRTTIModule {
 public:
  explicit TfsSysFunctions(TfsScript* s) : TfsRTTIModule(s) {
    // Several type names share one base kind, so Byte and Cardinal are both treated as plain
    // Integer.
    for (const char* n : {"Byte", "Word", "Integer", "Longint", "Cardinal", "TColor", "TAlphaColor"}) s->AddType(n, fvtInt);
    s->AddType("Boolean", fvtBool);
    for (const char* n : {"Real", "Single", "Double", "Extended", "Currency", "TDate", "TTime", "TDateTime"})
      s->AddType(n, fvtFloat);
    s->AddType("Char", fvtChar);
    s->AddType("String", fvtString);
    s->AddType("Variant", fvtVariant);
    s->AddType("Pointer", fvtVariant);
    s->AddType("Array", fvtArray);
    s->AddType("Constructor", fvtConstructor);
    s->AddType("Int64", fvtInt64);

    s->AddConst("True", "Boolean", Variant(true));
    s->AddConst("False", "Boolean", Variant(false));
    // nil is the integer 0, not Null.
    s->AddConst("nil", "Variant", Variant(0));
    s->AddConst("Null", "Variant", Variant::Null());
    static const struct { const char* name; int code; } kinds[] = {
        {"varEmpty", 0}, {"varNull", 1}, {"varSmallint", 2}, {"varInteger", 3}, {"varSingle", 4},
        {"varDouble", 5}, {"varCurrency", 6}, {"varDate", 7}, {"varOleStr", 8}, {"varDispatch", 9},
        {"varError", 10}, {"varBoolean", 11}, {"varVariant", 12}, {"varUnknown", 13}, {"varShortInt", 16},
        {"varByte", 17}, {"varWord", 18}, {"varLongWord", 19}, {"varInt64", 20}, {"varStrArg", 0x48},
        {"varString", 0x100}, {"varAny", 0x101}, {"varTypeMask", 0xFFF}, {"varArray", 0x2000}, {"varByRef", 0x4000},
    };
    for (const auto& k : kinds) s->AddConst(k.name, "Integer", Variant(k.code));
    // TfsTryStmt fills these two variables before an except block runs.
    s->AddVariable("ExceptionClassName", "String", Variant(std::string()));
    s->AddVariable("ExceptionMessage", "String", Variant(std::string()));
    s->Add(std::make_unique<TfsStringHelper>());
    s->Add(std::make_unique<TfsArrayHelper>("__ArrayHelper", 3));

    // Each table function is wrapped so the instance, class variable and name the caller passes
    // are ignored; only the argument helper reaches it.
    for (const Entry& e : kFunctions) {
      Fn fn = e.fn;
      s->AddMethod(e.syntax,
                   [fn](void*, TfsClassVariable*, const std::string&, TfsMethodHelper& c) { return fn(c); },
                   e.category);
    }
  }
};

}  // namespace

std::unique_ptr<TfsRTTIModule> fsCreateSysFunctions(TfsScript* script) {
  return std::make_unique<TfsSysFunctions>(script);
}

void fsSetShowMessageHandler(std::function<void(const std::string&)> handler) {
  showMessageHandler() = std::move(handler);
}

bool fsTryStrToDate(const std::string& s, double& out) {
  const std::string_view t = ascii::trim(s);
  size_t i = 0;
  // The whole trimmed text must be a date; any text left after it fails.
  return parseDate(t, i, out) && i == t.size();
}

bool fsTryStrToTime(const std::string& s, double& out) {
  const std::string_view t = ascii::trim(s);
  size_t i = 0;
  return parseTime(t, i, out) && i == t.size();
}

bool fsTryStrToDateTime(const std::string& s, double& out) {
  const std::string_view t = ascii::trim(s);
  size_t i = 0;
  double d = 0, tm = 0;
  // Without a leading date, the whole text must be a time on its own.
  if (!parseDate(t, i, d)) {
    i = 0;
    if (!parseTime(t, i, tm) || i != t.size()) return false;
    out = tm;
    return true;
  }
  while (i < t.size() && t[i] == ' ') ++i;
  // A date may be followed by spaces and a time, and nothing else.
  if (i < t.size()) {
    if (!parseTime(t, i, tm) || i != t.size()) return false;
  }
  // For a negative date the time is subtracted rather than added: date -1.0 and time 0.25 give
  // -1.25.
  out = d < 0 ? d - tm : d + tm;
  return true;
}

}  // namespace fr
