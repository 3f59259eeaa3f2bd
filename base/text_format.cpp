/*
 * Implements the run-time text formats: Format's printf-like specifiers, FloatToText,
 * FormatFloat's picture sections and FormatDateTime's tokens. Every number first becomes a Decimal
 * through toDecimal. Each renderer rounds that Decimal with roundTo to the places it prints, then
 * lays the digits out as fixed, scientific or general text. Separators, currency placement and day
 * and month names are read from formatSettings() on each call. FormatDateTime decodes the value
 * with DecodeDate and DecodeTime, and expands the short and long formats named by its tokens up to
 * two levels deep.
 */
#include "base/text_format.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/datetime.h"
#include "base/unicode_text.h"

namespace fr {

namespace {

// ---------------------------------------------------------------- helpers

size_t utf8Length(std::string_view s) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so the 12 bytes of
  // "Привет" count as 6.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// The first `chars` characters of s.
std::string_view utf8Prefix(std::string_view s, size_t chars) {
  // Stops on the lead byte of character number `chars`, so the cut never splits a multi-byte
  // character; a count past the end returns all of s.
  size_t i = 0, n = 0;
  while (i < s.size()) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == chars) break;
      ++n;
    }
    ++i;
  }
  return s.substr(0, i);
}

// A finite double as decimal digits: value = 0.<digits> * 10^exp. Fifteen
// significant digits are taken first and then rounded half away from zero, so
// 1.005 formats as 1.01 the way the user reads it, not as its binary neighbour.
struct Decimal {
  bool neg = false;
  std::string digits;  // no trailing zeros; empty means zero
  int exp = 0;

  bool zero() const { return digits.empty(); }

  void trim() {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    // An all-zero digit string also resets exp, so every zero has the same form.
    if (digits.empty()) exp = 0;
  }

  // Keeps `keep` significant digits.
  void roundTo(int keep) {
    // keep counts digits from the first significant one: "12345" with keep 3 sees '4' and gives
    // "123"; "995" with keep 2 rounds "99" up to "00", prepends "1" and raises exp, and trim
    // leaves "1", that is 0.995 becomes 0.1 times the next power of ten.
    if (keep >= static_cast<int>(digits.size())) return;
    // A negative keep lies at least two places above the first digit, so the value is under half a
    // unit there and becomes zero; keep 0 can still round up to "1".
    if (keep < 0) { digits.clear(); exp = 0; return; }
    const bool up = digits[static_cast<size_t>(keep)] >= '5';
    digits.resize(static_cast<size_t>(keep));
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        ++exp;
      } else {
        ++digits[static_cast<size_t>(i)];
      }
    }
    trim();
  }

  // Places outside the digits read as '0', so callers pad integer and fraction places without
  // bounds checks.
  char at(int i) const {
    return (i >= 0 && i < static_cast<int>(digits.size())) ? digits[static_cast<size_t>(i)] : '0';
  }
};

// signbit makes -0.0 negative with no digits; "%.14e" gives 15 significant digits, so 1.005 prints
// "1.00500000000000e+00" and yields digits "1005" with exp 1.
Decimal toDecimal(double v) {
  Decimal d;
  if (std::signbit(v)) { d.neg = true; v = -v; }
  if (v == 0) return d;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", v);  // d.dddddddddddddde+XX
  d.digits.push_back(buf[0]);
  const char* p = buf + 2;
  while (*p && *p != 'e') d.digits.push_back(*p++);
  // printf's exponent is for the d.ddd form; adding 1 converts it to the 0.ddd form that Decimal
  // keeps.
  d.exp = (*p == 'e') ? std::atoi(p + 1) + 1 : 1;
  d.trim();
  return d;
}

// A separator goes after each digit that has a multiple of three digits to its right: "1234567"
// with " " becomes "1 234 567"; an empty separator leaves the text as it is.
void insertThousands(std::string& intPart) {
  const std::string& sep = formatSettings().ThousandSeparator;
  if (sep.empty()) return;
  std::string out;
  const size_t n = intPart.size();
  for (size_t i = 0; i < n; ++i) {
    out += intPart[i];
    const size_t rest = n - 1 - i;
    if (rest > 0 && rest % 3 == 0) out += sep;
  }
  intPart = std::move(out);
}

// Fixed-point text of |d| with `decimals` fraction digits (already rounded).
std::string fixedText(const Decimal& d, int decimals, bool thousands) {
  // The integer part is the first exp digits, with zeros past the end, and "0" when exp ≤ 0; with
  // digits "5", exp -2 and 3 decimals the fraction reads at(-2), at(-1), at(0) and gives "0.005".
  std::string ip;
  for (int i = 0; i < d.exp; ++i) ip += d.at(i);
  if (ip.empty()) ip.push_back('0');
  if (thousands) insertThousands(ip);
  if (decimals > 0) {
    ip += formatSettings().DecimalSeparator;
    for (int i = 0; i < decimals; ++i) ip += d.at(d.exp + i);
  }
  return ip;
}

// Pads the magnitude with zeros to minDigits: (-7, 3, true) gives "-007" and (5, 1, false) gives
// "5".
std::string exponentText(int e, int minDigits, bool alwaysSign) {
  std::string s;
  if (e < 0) s += '-';
  else if (alwaysSign) s += '+';
  std::string digits = std::to_string(std::abs(e));
  while (static_cast<int>(digits.size()) < minDigits) digits.insert(digits.begin(), '0');
  return s + digits;
}

// Scientific text of |d| with `precision` significant digits.
std::string scientificText(Decimal d, int precision, int expDigits) {
  // The exponent is taken after rounding, so a carry is counted: 12345 with precision 3 rounds to
  // "123", exp 5, and prints "1.23E+004".
  d.roundTo(precision);
  std::string s(1, d.at(0));
  if (precision > 1) {
    s += formatSettings().DecimalSeparator;
    for (int i = 1; i < precision; ++i) s += d.at(i);
  }
  return s + "E" + exponentText(d.zero() ? 0 : d.exp - 1, expDigits, true);
}

// General (shortest) text of |d| with at most `precision` significant digits.
std::string generalText(Decimal d, int precision) {
  d.roundTo(precision);
  if (d.zero()) return "0";
  const int n = static_cast<int>(d.digits.size());
  // d is 0.<digits> * 10^exp: below 1E-4 (exp < -3) or beyond the precision it is scientific.
  if (d.exp > precision || d.exp < -3) {
    std::string s(1, d.digits[0]);
    if (n > 1) s += formatSettings().DecimalSeparator + d.digits.substr(1);
    return s + "E" + exponentText(d.exp - 1, 1, false);
  }
  // The fraction shows the digits that lie past the point: 12.5 is "125" with exp 2, which leaves
  // one decimal.
  return fixedText(d, std::max(0, n - d.exp), false);
}

// ---------------------------------------------------------------- Format

[[noreturn]] void formatError(std::string_view fmt) {
  throw EVariantError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

// Only Int and Int64 count as integers here; Date goes with Double as a float argument.
bool isIntegerArg(const Variant& v) { return v.type() == VarType::Int || v.type() == VarType::Int64; }
bool isFloatArg(const Variant& v) { return v.type() == VarType::Double || v.type() == VarType::Date; }

// CurrencyFormat 0 puts the currency string before the grouped number, 1 after it, 2 before with a
// space and any other value after with a space; Format adds a minus sign in front of the whole
// text.
std::string currencyText(const Decimal& d, int decimals) {
  const FormatSettings& fs = formatSettings();
  std::string num = fixedText(d, decimals, true);
  std::string s;
  switch (fs.CurrencyFormat) {
    case 0: s = fs.CurrencyString + num; break;
    case 1: s = num + fs.CurrencyString; break;
    case 2: s = fs.CurrencyString + " " + num; break;
    default: s = num + " " + fs.CurrencyString; break;
  }
  return s;
}

}  // namespace

// Precision is clamped to 1..18; the sign is skipped when the text is "0", so -0.0 prints "0".
std::string FloatToText(double value, int precision) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  const Decimal d = toDecimal(value);
  std::string text = generalText(d, std::clamp(precision, 1, 18));
  if (d.neg && text != "0") text.insert(text.begin(), '-');
  return text;
}

std::string Format(std::string_view fmt, const std::vector<Variant>& args) {
  std::string out;
  size_t argIndex = 0;
  size_t i = 0;
  const size_t n = fmt.size();

  // argIndex persists across specifiers and is moved by "index:"; reading past the last argument
  // raises the format error.
  auto nextArg = [&]() -> const Variant& {
    if (argIndex >= args.size()) formatError(fmt);
    return args[argIndex++];
  };
  // A number in the specifier or "*" taking the next argument; -1 when absent.
  auto readNumber = [&]() -> long {
    if (i < n && fmt[i] == '*') {
      ++i;
      const Variant& a = nextArg();
      if (!isIntegerArg(a)) formatError(fmt);
      // A "*" must take an integer argument; a negative value it supplies is treated like an
      // absent number.
      return static_cast<long>(a.toInt64());
    }
    if (i >= n || fmt[i] < '0' || fmt[i] > '9') return -1;
    long v = 0;
    while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
      v = v * 10 + (fmt[i++] - '0');
      if (v > 100000) formatError(fmt);  // nobody pads to such widths; refuse the allocation
    }
    return v;
  };

  while (i < n) {
    const char c = fmt[i++];
    if (c != '%') { out += c; continue; }
    // A lone "%" at the end of the format is an error.
    if (i >= n) formatError(fmt);
    if (fmt[i] == '%') { out += '%'; ++i; continue; }

    bool left = false;
    long width = -1, prec = -1;
    // [index ":"] ["-"] [width] ["." prec] type
    long num = readNumber();
    // A leading number is an index only when ":" follows it, and "%:d" means index 0; "%1:s %s"
    // takes arguments 1 and then 2, because consumption continues from the index.
    if (i < n && fmt[i] == ':') {
      ++i;
      if (num < 0) num = 0;
      argIndex = static_cast<size_t>(num);
      num = -1;
    }
    // Without an index a leading number is already the width, so "%5d" pads to 5, while "%-5d" and
    // "%1:-5d" read the "-" flag first.
    if (num < 0) {
      if (i < n && fmt[i] == '-') { left = true; ++i; }
      width = readNumber();
    } else {
      width = num;
    }
    if (i < n && fmt[i] == '.') {
      ++i;
      prec = readNumber();
      // "%.d" with no digits gives precision 0.
      if (prec < 0) prec = 0;
    }
    if (i >= n) formatError(fmt);
    const char type = ascii::upper(fmt[i++]);

    std::string text;
    switch (type) {
      case 'D': case 'U': case 'X': {
        const Variant& a = nextArg();
        if (!isIntegerArg(a)) formatError(fmt);
        std::uint64_t mag;
        bool neg = false;
        if (type == 'D') {
          const std::int64_t v = a.toInt64();
          neg = v < 0;
          // The magnitude is negated in unsigned arithmetic, so the smallest Int64 prints without
          // overflow.
          mag = neg ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        } else if (a.type() == VarType::Int) {
          // For U and X an Int is read as 32-bit unsigned, so -1 prints "4294967295" or
          // "FFFFFFFF", and an Int64 as 64-bit.
          mag = static_cast<std::uint32_t>(a.rawInt());
        } else {
          mag = static_cast<std::uint64_t>(a.rawInt64());
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, type == 'X' ? "%llX" : "%llu", static_cast<unsigned long long>(mag));
        text = buf;
        // Precision zero-pads the digits before the sign is added: "%.4d" of -7 gives "-0007"; a
        // precision above 64 is ignored.
        if (prec > 0 && prec <= 64)
          while (static_cast<long>(text.size()) < prec) text.insert(text.begin(), '0');
        if (neg) text.insert(text.begin(), '-');
        break;
      }
      case 'E': case 'F': case 'G': case 'N': case 'M': {
        const Variant& a = nextArg();
        if (!isFloatArg(a)) formatError(fmt);
        const double v = a.toDouble();
        // NaN and infinities print as FloatToText writes them and ignore the precision; the width
        // still applies.
        if (!std::isfinite(v)) { text = FloatToText(v); break; }
        Decimal d = toDecimal(v);
        if (type == 'E') {
          // An absent precision, or one above 18, means 15 significant digits, and 0 becomes 1;
          // the exponent is always signed with three digits, so "%e" of 1234.5 gives
          // "1.23450000000000E+003".
          const int p = (prec < 0 || prec > 18) ? 15 : std::max<int>(1, static_cast<int>(prec));
          text = scientificText(d, p, 3);
        } else if (type == 'G') {
          const int p = (prec < 0 || prec > 18) ? 15 : std::max<int>(1, static_cast<int>(prec));
          text = generalText(d, p);
        } else {
          int p = static_cast<int>(prec);
          // For F, N and M the precision counts fraction digits, defaulting to 2 or to
          // CurrencyDecimals for M; rounding at exp + p cuts at that fraction place, so 2.675
          // ("2675", exp 1, keep 3) becomes 2.68.
          if (prec < 0 || prec > 18) p = type == 'M' ? formatSettings().CurrencyDecimals : 2;
          d.roundTo(d.exp + p);
          text = type == 'M' ? currencyText(d, p) : fixedText(d, p, type == 'N');
        }
        // For F, N and M this tests the rounded value, so -0.004 with "%.2f" reads "0.00".
        if (d.neg && !d.zero()) text.insert(text.begin(), '-');
        break;
      }
      case 'S': {
        const Variant& a = nextArg();
        if (a.type() != VarType::String) formatError(fmt);
        std::string_view s = a.rawString();
        // The precision limits %s to that many characters, not bytes.
        if (prec >= 0) s = utf8Prefix(s, static_cast<size_t>(prec));
        text = std::string(s);
        break;
      }
      case 'P': {
        const Variant& a = nextArg();
        // Writes the value of toObject in hex with at least eight digits.
        if (a.type() != VarType::Object && !isIntegerArg(a)) formatError(fmt);
        const auto bits = reinterpret_cast<std::uintptr_t>(a.toObject());
        char buf[32];
        std::snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(bits));
        text = buf;
        break;
      }
      default:
        formatError(fmt);
    }
    // Width counts UTF-8 characters; the text is padded with spaces on the left, or on the right
    // with "-", and longer text is never cut.
    const size_t len = utf8Length(text);
    if (width > 0 && static_cast<size_t>(width) > len) {
      const std::string pad(static_cast<size_t>(width) - len, ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

// ---------------------------------------------------------------- FormatFloat

namespace {

// One ";"-separated section of a picture, split respecting quoted literals.
std::vector<std::string_view> pictureSections(std::string_view pic) {
  // Semicolons inside quotes do not split; after two splits the rest, including any further ";",
  // is the third section, so "#,##0.00;(#,##0.00);Zero" gives three sections.
  std::vector<std::string_view> out;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < pic.size(); ++i) {
    const char c = pic[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      out.push_back(pic.substr(start, i - start));
      start = i + 1;
      if (out.size() == 2) break;  // a third section runs to the end
    }
  }
  out.push_back(pic.substr(start));
  return out;
}

struct Picture {
  int intPlaces = 0;      // "0" and "#" before the decimal point
  int intZeros = 0;       // places from the first "0" on, always printed
  int fracPlaces = 0;     // "0" and "#" after the decimal point
  int fracZeros = 0;      // up to the last "0", always printed
  bool thousands = false;
  bool scientific = false;
};

// Text in quotes is skipped, and everything after the exponent marker is ignored, so exponent
// zeros are not counted as places; "#,##0.0#" gives 4 integer places, 1 integer zero, 2 fraction
// places, 1 fraction zero and grouping.
Picture analyse(std::string_view sec) {
  Picture p;
  bool afterPoint = false, firstZeroSeen = false;
  char quote = 0;
  for (size_t i = 0; i < sec.size(); ++i) {
    const char c = sec[i];
    if (quote) { if (c == quote) quote = 0; continue; }
    if (c == '\'' || c == '"') { quote = c; continue; }
    if (p.scientific) continue;
    if (c == '0' || c == '#') {
      if (afterPoint) {
        ++p.fracPlaces;
        if (c == '0') p.fracZeros = p.fracPlaces;
      } else {
        ++p.intPlaces;
        if (c == '0') firstZeroSeen = true;
        if (firstZeroSeen) ++p.intZeros;
      }
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == ',') {
      if (!afterPoint) p.thousands = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < sec.size() && (sec[i + 1] == '+' || sec[i + 1] == '-')) {
      p.scientific = true;
    }
  }
  return p;
}

std::string renderSection(std::string_view sec, Decimal d, bool minus) {
  const Picture p = analyse(sec);
  const FormatSettings& fs = formatSettings();
  int exponent = 0;
  std::string intDigits, fracDigits;
  // Keeps intPlaces + fracPlaces significant digits and picks the exponent so the first digit
  // falls on the first integer place: 1234.5 with "0.00E+00" rounds to "123", exp 4, and gives
  // "1.23E+03".
  if (p.scientific) {
    const int ip = p.intPlaces;
    d.roundTo(std::max(1, ip + p.fracPlaces));
    if (!d.zero()) exponent = d.exp - ip;
    for (int i = 0; i < ip; ++i) intDigits += d.at(i);
    for (int i = 0; i < p.fracPlaces; ++i) fracDigits += d.at(ip + i);
    // Leading zeros of the mantissa show only where "0" asks for them.
    size_t lead = 0;
    while (lead < intDigits.size() && intDigits[lead] == '0') ++lead;
    intDigits.erase(0, lead);
  } else {
    // Rounds at the last fraction place; the integer digits are the first exp digits, and there
    // are none when exp ≤ 0.
    d.roundTo(d.exp + p.fracPlaces);
    for (int i = 0; i < d.exp; ++i) intDigits += d.at(i);
    for (int i = 0; i < p.fracPlaces; ++i) fracDigits += d.at(d.exp + i);
  }
  // A value that rounds to zero loses its minus, so -0.004 with "0.00" reads "0.00"; the integer
  // digits are then zero-padded to intZeros, and trailing fraction zeros are trimmed down to
  // fracZeros.
  if (d.zero()) minus = false;
  while (static_cast<int>(intDigits.size()) < p.intZeros) intDigits.insert(intDigits.begin(), '0');
  while (static_cast<int>(fracDigits.size()) > p.fracZeros && fracDigits.back() == '0') fracDigits.pop_back();

  std::string out;
  if (minus) out += '-';
  const int intLen = static_cast<int>(intDigits.size());
  int intPlace = 0, fracPlace = 0;
  bool afterPoint = false, expDone = false;
  // Adds the group separator after digit idx when a multiple of three digits remain on its right.
  auto emitDigit = [&](int idx) {
    out += intDigits[static_cast<size_t>(idx)];
    const int rest = intLen - 1 - idx;
    if (p.thousands && rest > 0 && rest % 3 == 0) out += fs.ThousandSeparator;
  };
  for (size_t i = 0; i < sec.size(); ++i) {
    const char c = sec[i];
    // Quoted text is copied without its quotes; an unclosed quote runs to the end of the section.
    if (c == '\'' || c == '"') {
      const size_t close = sec.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? sec.size() : close;
      out.append(sec.substr(i + 1, end - i - 1));
      i = end;
      continue;
    }
    // After the exponent every character outside quotes is copied as it is.
    if (expDone) { out += c; continue; }
    if (c == '0' || c == '#') {
      if (!afterPoint) {
        // Right-align the digits on the places; surplus digits go to the first place.
        const int idx = intPlace - (p.intPlaces - intLen);
        // With "00" and 12345, place 0 has idx 3, so it writes digits 0 to 2 and then digit 3, and
        // place 1 writes digit 4; leading "#" places with a negative idx print nothing.
        if (intPlace == 0)
          for (int k = 0; k < idx; ++k) emitDigit(k);
        if (idx >= 0 && idx < intLen) emitDigit(idx);
        ++intPlace;
      } else {
        if (fracPlace < static_cast<int>(fracDigits.size())) out += fracDigits[static_cast<size_t>(fracPlace)];
        ++fracPlace;
      }
    } else if (c == '.') {
      if (!afterPoint) {
        // A picture with no integer places prints the integer digits before the point; ".00" of
        // 0.5 has none and gives ".50".
        if (p.intPlaces == 0) for (int k = 0; k < intLen; ++k) emitDigit(k);
        afterPoint = true;
        // The separator appears only if fraction digits survived the trimming: "0.##" of 3 gives
        // "3".
        if (!fracDigits.empty()) out += fs.DecimalSeparator;
      }
    } else if (c == ',') {
      // grouping marker only
    } else if ((c == 'E' || c == 'e') && p.scientific && i + 1 < sec.size() &&
               (sec[i + 1] == '+' || sec[i + 1] == '-')) {
      // "E+" always signs the exponent while "E-" signs only negatives; the zeros that follow set
      // its minimum digit count.
      const bool alwaysSign = sec[i + 1] == '+';
      size_t j = i + 2;
      int minDigits = 0;
      while (j < sec.size() && sec[j] == '0') { ++minDigits; ++j; }
      out += c;
      out += exponentText(exponent, minDigits, alwaysSign);
      i = j - 1;
      expDone = true;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// A negative value takes a non-empty second section without the automatic minus, since that
// section writes its own signs.
std::string FormatFloat(std::string_view picture, double value) {
  if (!std::isfinite(value)) return FloatToText(value);
  const std::vector<std::string_view> secs = pictureSections(picture);
  const Decimal d = toDecimal(value);
  std::string_view sec = secs[0];
  bool minus = d.neg;
  if (d.neg && secs.size() >= 2 && !secs[1].empty()) {
    sec = secs[1];
    minus = false;
  }
  // If the chosen section is empty, the general text is returned instead.
  if (sec.empty()) {
    if (picture.empty()) return FloatToText(value);
    sec = secs[0];
    if (sec.empty()) return FloatToText(value);
  }
  // A value that rounds to zero takes the zero section when there is one.
  Decimal r = d;
  const Picture p = analyse(sec);
  // Rounds the same way renderSection will, so "0.0;;'zero'" of 0.04 rounds to zero and prints
  // "zero".
  if (p.scientific) r.roundTo(std::max(1, p.intPlaces + p.fracPlaces));
  else r.roundTo(r.exp + p.fracPlaces);
  if (r.zero() && secs.size() >= 3 && !secs[2].empty()) return renderSection(secs[2], Decimal{}, false);
  return renderSection(sec, d, minus);
}

// ---------------------------------------------------------------- FormatDateTime

namespace {

void appendDateTime(std::string& out, std::string_view fmt, double dt, int level);

// Zero-pads to width; wider values print in full.
void appendNumber(std::string& out, int v, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, v);
  out += buf;
}

// Any am/pm, a/p or ampm outside quotes switches every h in the format to the 12-hour clock.
bool hasAmPm(std::string_view fmt) {
  char quote = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    const char c = fmt[i];
    if (quote) { if (c == quote) quote = 0; continue; }
    if (c == '\'' || c == '"') { quote = c; continue; }
    if (ascii::startsWith(fmt, i, "am/pm") || ascii::startsWith(fmt, i, "a/p") || ascii::startsWith(fmt, i, "ampm"))
      return true;
  }
  return false;
}

// level counts nesting: the c, t, tt, ddddd and dddddd expansions run only at levels 0 and 1 and
// write nothing at level 2, which stops formats that contain themselves.
void appendDateTime(std::string& out, std::string_view fmt, double dt, int level) {
  const FormatSettings& fs = formatSettings();
  const DateParts date = DecodeDate(dt);
  const TimeParts time = DecodeTime(dt);
  const bool twelve = hasAmPm(fmt);
  // An m run of up to two letters right after an h token means minutes, so "hh:mm" prints minutes
  // while a leading "mm" prints the month; ':' and '/' leave it unchanged, but any other letter
  // replaces it.
  char lastToken = ' ';
  size_t i = 0;
  const size_t n = fmt.size();
  auto run = [&](char c) {  // length of the run of c (either case) at i
    size_t k = i;
    while (k < n && ascii::upper(fmt[k]) == c) ++k;
    return static_cast<int>(k - i);
  };
  while (i < n) {
    const char c = fmt[i];
    const char u = ascii::upper(c);
    // An unclosed quote copies the rest of the format.
    if (c == '\'' || c == '"') {
      const size_t close = fmt.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? n : close;
      out.append(fmt.substr(i + 1, end - i - 1));
      i = end + (close == std::string_view::npos ? 0 : 1);
      continue;
    }
    // An 'a' that starts none of the markers is copied as it is.
    if (u == 'A') {
      const int hour = time.hour;
      if (ascii::startsWith(fmt, i, "am/pm")) {
        out += hour < 12 ? (c == 'a' ? "am" : "AM") : (c == 'a' ? "pm" : "PM");
        i += 5;
      } else if (ascii::startsWith(fmt, i, "a/p")) {
        out += hour < 12 ? (c == 'a' ? "a" : "A") : (c == 'a' ? "p" : "P");
        i += 3;
      } else if (ascii::startsWith(fmt, i, "ampm")) {
        out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
        i += 4;
      } else {
        out += c;
        ++i;
      }
      lastToken = 'A';
      continue;
    }
    switch (u) {
      case 'Y': {
        const int len = run('Y');
        // "y" or "yy" prints two digits of the year; three or more letters print four.
        if (len <= 2) appendNumber(out, date.year % 100, 2);
        else appendNumber(out, date.year, 4);
        i += static_cast<size_t>(len);
        break;
      }
      case 'M': {
        int len = run('M');
        if (lastToken == 'H' && len <= 2) {
          appendNumber(out, time.minute, len == 1 ? 1 : 2);
        } else {
          // Only four letters of a longer m run are consumed, and the rest starts a new token.
          if (len > 4) len = 4;
          if (len == 1) appendNumber(out, date.month, 1);
          else if (len == 2) appendNumber(out, date.month, 2);
          else if (len == 3) out += fs.ShortMonthNames[date.month - 1];
          else out += fs.LongMonthNames[date.month - 1];
        }
        i += static_cast<size_t>(len);
        break;
      }
      case 'D': {
        int len = run('D');
        if (len > 6) len = 6;
        // DayOfWeek counts from Sunday = 1, so dow indexes the day-name arrays from Sunday = 0.
        const int dow = DayOfWeek(dt) - 1;
        switch (len) {
          case 1: appendNumber(out, date.day, 1); break;
          case 2: appendNumber(out, date.day, 2); break;
          case 3: out += fs.ShortDayNames[dow]; break;
          case 4: out += fs.LongDayNames[dow]; break;
          case 5: if (level < 2) appendDateTime(out, fs.ShortDateFormat, dt, level + 1); break;
          default: if (level < 2) appendDateTime(out, fs.LongDateFormat, dt, level + 1); break;
        }
        i += static_cast<size_t>(len);
        break;
      }
      case 'H': {
        int len = run('H');
        if (len > 2) len = 2;
        int h = time.hour;
        // Hour 0 becomes 12, and 13 becomes 1.
        if (twelve) { h %= 12; if (h == 0) h = 12; }
        appendNumber(out, h, len);
        i += static_cast<size_t>(len);
        break;
      }
      case 'N': {
        int len = run('N');
        if (len > 2) len = 2;
        appendNumber(out, time.minute, len);
        i += static_cast<size_t>(len);
        break;
      }
      case 'S': {
        int len = run('S');
        if (len > 2) len = 2;
        appendNumber(out, time.second, len);
        i += static_cast<size_t>(len);
        break;
      }
      case 'Z': {
        const int len = run('Z');
        // "z" prints milliseconds unpadded and "zzz" or longer prints three digits; the whole run
        // is consumed.
        appendNumber(out, time.msec, len >= 3 ? 3 : 1);
        i += static_cast<size_t>(len);
        break;
      }
      case 'T': {
        const int len = run('T');
        if (level < 2)
          appendDateTime(out, len == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, level + 1);
        // "t" expands ShortTimeFormat and "tt" LongTimeFormat; only two letters are consumed, so
        // "ttt" reads as tt followed by t.
        i += static_cast<size_t>(len >= 2 ? 2 : 1);
        break;
      }
      case 'C': {
        if (level < 2) {
          appendDateTime(out, fs.ShortDateFormat, dt, level + 1);
          // The time is added only when it is not midnight, so a whole day prints the short date
          // alone.
          if (time.hour || time.minute || time.second || time.msec) {
            out += ' ';
            appendDateTime(out, fs.LongTimeFormat, dt, level + 1);
          }
        }
        ++i;
        break;
      }
      // "/" and ":" are replaced by the settings' date and time separators.
      case '/': out += fs.DateSeparator; ++i; break;
      case ':': out += fs.TimeSeparator; ++i; break;
      default: out += c; ++i; break;
    }
    if ((u >= 'A' && u <= 'Z')) lastToken = u;
  }
}

}  // namespace

std::string FormatDateTime(std::string_view fmt, double dt) {
  std::string out;
  // Outside years 1..9999 the calendar has no parts to print.
  if (!std::isfinite(dt) || dt < -693593.0 || dt >= 2958466.0) throw EVariantError("Invalid argument to date encode");
  // An empty format is treated as "c".
  appendDateTime(out, fmt.empty() ? std::string_view("c") : fmt, dt, 0);
  return out;
}

}  // namespace fr
