/*
 * Implements the dynamic Variant value: conversions between its kinds, arrays with value
 * semantics, and the arithmetic, logical and comparison operators. Most operators classify
 * operands through numeric() into Null, Int, Int64, Double or Date, try exact 64-bit integer
 * arithmetic and fall back to double. TryStrToInt64 and TryStrToFloat turn text into numbers, and
 * FloatToStr and DateTimeToStr turn numbers into text, all using the separators formatSettings
 * reads once from the process locale. Arrays hold their storage through a shared_ptr, and a write
 * through the non-const arr() first splits off a shared copy.
 */
#include "base/variant.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <limits>

#include "base/datetime.h"
#include "base/unicode_text.h"

namespace fr {

FormatSettings& formatSettings() {
  // Built once on first call, so later changes to the process locale are not seen; a decimal point
  // is taken only when it is one byte.
  static FormatSettings fs = [] {
    FormatSettings s;
    // The process locale decides the separators; "C" keeps the defaults.
    if (const std::lconv* lc = std::localeconv()) {
      if (lc->decimal_point && std::strlen(lc->decimal_point) == 1) s.DecimalSeparator = lc->decimal_point[0];
      if (lc->thousands_sep && *lc->thousands_sep) s.ThousandSeparator = lc->thousands_sep;
    }
    return s;
  }();
  return fs;
}

// ---------------------------------------------------------------- storage

const char* Variant::typeName(VarType t) {
  switch (t) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Bool: return "Boolean";
    case VarType::Int: return "Integer";
    case VarType::Int64: return "Int64";
    case VarType::Double: return "Double";
    case VarType::Date: return "Date";
    case VarType::String: return "String";
    case VarType::Object: return "Object";
    case VarType::Array: return "Array";
  }
  return "Unknown";
}

namespace {
// Declared noreturn, so conversion switches can end a branch with it and need no return after it.
[[noreturn]] void convertError(VarType from, const char* to) {
  throw EVariantError(std::string("Could not convert variant of type (") + Variant::typeName(from) +
                      ") into type (" + to + ")");
}

// Halves to even, as the variant layer rounds a real into an integer.
std::int64_t roundToInt64(double d, VarType from) {
  // 2^63 is refused because it doesn't fit, while -2^63 is accepted; NaN and infinities are
  // refused too.
  if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) convertError(from, "Int64");
  double r = std::nearbyint(d);
  // Exact halves go to even whatever mode nearbyint uses: 2.5 → 2, 3.5 → 4, -2.5 → -2, and -3.5 →
  // -4 because fmod(-3, 2) is -1.
  if (std::fabs(d - std::trunc(d)) == 0.5) {
    double t = std::trunc(d);
    r = (std::fmod(t, 2.0) == 0.0) ? t : t + (d > 0 ? 1.0 : -1.0);
  }
  return static_cast<std::int64_t>(r);
}
}  // namespace

// ---------------------------------------------------------------- text <-> number

bool TryStrToInt64(std::string_view s, std::int64_t& out) {
  // Only spaces and tabs are trimmed, so a line break makes the text fail.
  s = ascii::trimSpaces(s);
  if (s.empty()) return false;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') { neg = s[0] == '-'; s.remove_prefix(1); }
  int base = 10;
  // Hex is written "$1F" or "0x1F" after an optional sign; a bare "0x" is read as decimal and
  // fails on the x.
  if (!s.empty() && s[0] == '$') { base = 16; s.remove_prefix(1); }
  else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) { base = 16; s.remove_prefix(2); }
  if (s.empty()) return false;
  unsigned long long v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Checked before multiplying, since v * base + d exceeds the unsigned maximum exactly when v >
    // (max - d) / base.
    if (v > (std::numeric_limits<unsigned long long>::max() - d) / base) return false;
    v = v * base + d;
  }
  if (base == 10) {
    // The negative side allows one more: "-9223372036854775808" gives v = 2^63, and 0 - v converts
    // to the lowest int64.
    if (neg ? v > 9223372036854775808ULL : v > 9223372036854775807ULL) return false;
    out = neg ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  } else {
    // So "$FFFFFFFFFFFFFFFF" reads as -1, and a sign then negates the result: "-$10" gives -16.
    out = static_cast<std::int64_t>(v);  // hexadecimal keeps its bit pattern
    if (neg) out = -out;
  }
  return true;
}

bool TryStrToFloat(std::string_view s, double& out) {
  s = ascii::trimSpaces(s);
  if (s.empty() || s.size() > 400) return false;
  char buf[416];
  size_t n = 0;
  const char dec = formatSettings().DecimalSeparator;
  for (char c : s) {
    // The locale's separator and '.' both become '.', so "1,5" reads as 1.5 when the separator is
    // ','. Besides digits, only signs and e/E pass, which refuses "inf", "nan" and hex.
    if (c == dec || c == '.') c = '.';
    else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E')) return false;
    buf[n++] = c;
  }
  buf[n] = 0;
  // strtod reads in the "C" locale convention only when the process locale is "C";
  // parse by hand through a locale-independent path instead.
  char* end = nullptr;
  errno = 0;
  locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  double v = strtod_l(buf, &end, c);
  freelocale(c);
  // Characters strtod left unread, as in "1-2", make the text fail.
  if (end != buf + n || n == 0) return false;
  // Overflow to infinity, as with "1e999", is refused.
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

std::string FloatToStr(double v) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
  // General format with 15 significant digits, as the Delphi run-time library prints reals.
  char buf[64];
  // %G drops trailing zeros: 0.1 prints as 0.1 and 123456789.0 as 123456789.
  std::snprintf(buf, sizeof buf, "%.15G", v);
  std::string s = buf;
  // "%G" writes exponents as E+05; the library form is E+5 and switches at 1E15.
  auto e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e), ex = s.substr(e + 1);
    char sign = ex[0];
    // "1.5E+20" splits into "1.5", '+' and "20"; "1E-05" loses its leading zero to become "1E-5",
    // and at least one exponent digit is kept.
    ex = ex.substr(1);
    while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
    s = mant + "E" + (sign == '-' ? "-" : "+") + ex;
  }
  const char dec = formatSettings().DecimalSeparator;
  if (dec != '.')
    for (char& c : s)
      if (c == '.') c = dec;
  return s;
}

std::string DateTimeToStr(double dt) {
  const FormatSettings& fs = formatSettings();
  DateParts d = DecodeDate(dt);
  TimeParts t = DecodeTime(dt);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", d.day, fs.DateSeparator, d.month, fs.DateSeparator, d.year);
  std::string s = buf;
  // Milliseconds count in this test but are not printed: with ':' as separator, a time of only
  // milliseconds prints " 0:00:00".
  if (t.hour || t.minute || t.second || t.msec) {
    std::snprintf(buf, sizeof buf, " %d%c%02d%c%02d", t.hour, fs.TimeSeparator, t.minute, fs.TimeSeparator, t.second);
    s += buf;
  }
  return s;
}

// ---------------------------------------------------------------- conversions

bool Variant::toBool() const {
  switch (t_) {
    case VarType::Empty:
    case VarType::Null: return false;
    case VarType::Bool: return u_.b;
    case VarType::Int: return u_.i != 0;
    case VarType::Int64: return u_.i64 != 0;
    case VarType::Double:
    case VarType::Date: return u_.d != 0;
    case VarType::Object: return u_.p != nullptr;
    case VarType::String: {
      // "TRUE" or "False" match in any case; other text must read as a real, and any nonzero one,
      // such as "0.5", is true.
      std::string_view s = ascii::trimSpaces(u_.s);
      if (ascii::same(s, "true")) return true;
      if (ascii::same(s, "false")) return false;
      double d;
      if (TryStrToFloat(s, d)) return d != 0;
      convertError(t_, "Boolean");
    }
    case VarType::Array: break;
  }
  convertError(t_, "Boolean");
}

std::int64_t Variant::toInt64() const {
  switch (t_) {
    case VarType::Empty:
    case VarType::Null: return 0;
    case VarType::Bool: return u_.b ? -1 : 0;
    case VarType::Int: return u_.i;
    case VarType::Int64: return u_.i64;
    case VarType::Double:
    case VarType::Date: return roundToInt64(u_.d, t_);
    case VarType::Object: return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(u_.p));
    case VarType::String: {
      std::int64_t v;
      // Integers are tried first, keeping full 64-bit precision and accepting hex; "2.5" then
      // takes the real path and rounds half to even, to 2.
      if (TryStrToInt64(u_.s, v)) return v;
      double d;
      if (TryStrToFloat(u_.s, d)) return roundToInt64(d, t_);
      if (ascii::same(ascii::trimSpaces(u_.s), "true")) return -1;
      if (ascii::same(ascii::trimSpaces(u_.s), "false")) return 0;
      convertError(t_, "Integer");
    }
    case VarType::Array: break;
  }
  convertError(t_, "Int64");
}

std::int32_t Variant::toInt() const {
  if (t_ == VarType::Int) return u_.i;
  std::int64_t v = toInt64();
  // An object's value is truncated to 32 bits, skipping the range check below.
  if (t_ == VarType::Object) return static_cast<std::int32_t>(v);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    throw EVariantError("Overflow while converting variant of type (" + std::string(typeName(t_)) +
                        ") into type (Integer)");
  return static_cast<std::int32_t>(v);
}

double Variant::toDouble() const {
  switch (t_) {
    case VarType::Empty:
    case VarType::Null: return 0;
    case VarType::Bool: return u_.b ? -1 : 0;
    case VarType::Int: return u_.i;
    case VarType::Int64: return static_cast<double>(u_.i64);
    case VarType::Double:
    case VarType::Date: return u_.d;
    case VarType::Object: return static_cast<double>(reinterpret_cast<std::intptr_t>(u_.p));
    case VarType::String: {
      double d;
      // Reals are tried first; the integer fallback catches hex forms such as "$10", which
      // TryStrToFloat refuses.
      if (TryStrToFloat(u_.s, d)) return d;
      std::int64_t i;
      if (TryStrToInt64(u_.s, i)) return static_cast<double>(i);
      convertError(t_, "Double");
    }
    case VarType::Array: break;
  }
  convertError(t_, "Double");
}

std::string Variant::toString() const {
  switch (t_) {
    case VarType::Empty:
    case VarType::Null: return std::string();
    case VarType::Bool: return u_.b ? "True" : "False";
    case VarType::Int: return std::to_string(u_.i);
    case VarType::Int64: return std::to_string(u_.i64);
    case VarType::Double: return FloatToStr(u_.d);
    case VarType::Date: return DateTimeToStr(u_.d);
    case VarType::String: return u_.s;
    case VarType::Object: return std::to_string(reinterpret_cast<std::intptr_t>(u_.p));
    case VarType::Array: break;
  }
  convertError(t_, "String");
}

void* Variant::toObject() const {
  switch (t_) {
    case VarType::Object: return u_.p;
    case VarType::Empty:
    case VarType::Null: return nullptr;
    case VarType::Int: return reinterpret_cast<void*>(static_cast<std::intptr_t>(u_.i));
    case VarType::Int64: return reinterpret_cast<void*>(static_cast<std::intptr_t>(u_.i64));
    default: convertError(t_, "Object");
  }
}

// ---------------------------------------------------------------- arrays

Variant Variant::Array(const std::vector<std::pair<int, int>>& bounds) {
  if (bounds.empty()) throw EVariantError("Invalid variant array bounds");
  // Each pair is (low, high), and high = low - 1 gives an empty dimension. The item count is
  // capped at 2^28 and checked before each multiply so n cannot wrap: bounds {{1,3},{0,4}} give 3
  // × 5 = 15.
  size_t n = 1;
  for (auto& b : bounds) {
    if (b.second < b.first - 1) throw EVariantError("Invalid variant array bounds");
    // The 64-bit difference keeps extreme int bounds from overflowing.
    size_t len = static_cast<size_t>(static_cast<std::int64_t>(b.second) - b.first + 1);
    if (len > 0 && n > (size_t(1) << 28) / len) throw EVariantError("Variant array too large");
    n *= len;
  }
  Variant v;
  v.t_ = VarType::Array;
  // Constructed in place with placement new rather than assigned, as no shared_ptr is assumed to
  // live there yet.
  new (&v.u_.a) std::shared_ptr<VariantArray>(std::make_shared<VariantArray>());
  v.u_.a->bounds = bounds;
  v.u_.a->items.resize(n);
  return v;
}

Variant Variant::ArrayOf(std::vector<Variant> items) {
  // An empty vector gives bounds {0, -1}, an empty one-dimensional array.
  Variant v = Array({{0, static_cast<int>(items.size()) - 1}});
  v.u_.a->items = std::move(items);
  return v;
}

const VariantArray& Variant::arr() const {
  if (t_ != VarType::Array) throw EVariantError("Variant is not an array");
  return *u_.a;
}

VariantArray& Variant::arr() {
  if (t_ != VarType::Array) throw EVariantError("Variant is not an array");
  // Arrays are values: a shared copy is split off before it is written.
  if (u_.a.use_count() > 1) u_.a = std::make_shared<VariantArray>(*u_.a);
  return *u_.a;
}

int Variant::dimCount() const { return static_cast<int>(arr().bounds.size()); }

int Variant::lowBound(int dim) const {
  const auto& a = arr();
  if (dim < 1 || dim > static_cast<int>(a.bounds.size())) throw EVariantError("Variant array index out of bounds");
  return a.bounds[dim - 1].first;
}

int Variant::highBound(int dim) const {
  const auto& a = arr();
  if (dim < 1 || dim > static_cast<int>(a.bounds.size())) throw EVariantError("Variant array index out of bounds");
  return a.bounds[dim - 1].second;
}

namespace {
size_t flatIndex(const VariantArray& a, const std::vector<int>& index) {
  if (index.size() != a.bounds.size()) throw EVariantError("Variant array index out of bounds");
  size_t flat = 0;
  for (size_t d = 0; d < index.size(); ++d) {
    const auto& b = a.bounds[d];
    if (index[d] < b.first || index[d] > b.second) throw EVariantError("Variant array index out of bounds");
    // Row-major, last index fastest: bounds {{1,3},{0,4}} and index {2,3} give 0·3 + 1 = 1, then
    // 1·5 + 3 = 8.
    flat = flat * static_cast<size_t>(b.second - b.first + 1) + static_cast<size_t>(index[d] - b.first);
  }
  return flat;
}
}  // namespace

const Variant& Variant::element(const std::vector<int>& index) const {
  const auto& a = arr();
  return a.items[flatIndex(a, index)];
}

Variant& Variant::element(const std::vector<int>& index) {
  auto& a = arr();
  return a.items[flatIndex(a, index)];
}

const std::vector<Variant>& Variant::elements() const { return arr().items; }

void Variant::redim(int newHigh) {
  auto& a = arr();
  auto& last = a.bounds.back();
  if (newHigh < last.first - 1) throw EVariantError("Invalid variant array bounds");
  size_t outer = 1;
  // Only the last dimension changes; outer is the product of the other lengths, 1 for a single
  // dimension.
  for (size_t d = 0; d + 1 < a.bounds.size(); ++d) outer *= static_cast<size_t>(a.bounds[d].second - a.bounds[d].first + 1);
  size_t oldLen = static_cast<size_t>(last.second - last.first + 1);
  size_t newLen = static_cast<size_t>(newHigh - last.first + 1);
  if (newLen > (size_t(1) << 28) / (outer ? outer : 1)) throw EVariantError("Variant array too large");
  std::vector<Variant> items(outer * newLen);
  for (size_t o = 0; o < outer; ++o)
    for (size_t i = 0; i < std::min(oldLen, newLen); ++i) items[o * newLen + i] = std::move(a.items[o * oldLen + i]);
  a.items = std::move(items);
  last.second = newHigh;
}

bool Variant::identical(const Variant& o) const {
  // Identity is strict: Int 1 and Int64 1 differ, while a NaN matches a NaN so a value is
  // identical to itself.
  if (t_ != o.t_) return false;
  switch (t_) {
    case VarType::Empty:
    case VarType::Null: return true;
    case VarType::Bool: return u_.b == o.u_.b;
    case VarType::Int: return u_.i == o.u_.i;
    case VarType::Int64: return u_.i64 == o.u_.i64;
    case VarType::Double:
    case VarType::Date: return u_.d == o.u_.d || (std::isnan(u_.d) && std::isnan(o.u_.d));
    case VarType::String: return u_.s == o.u_.s;
    case VarType::Object: return u_.p == o.u_.p;
    case VarType::Array: {
      if (u_.a == o.u_.a) return true;
      // Equal bounds mean equal item counts, so the loop stays in range for both arrays.
      if (u_.a->bounds != o.u_.a->bounds) return false;
      for (size_t i = 0; i < u_.a->items.size(); ++i)
        if (!u_.a->items[i].identical(o.u_.a->items[i])) return false;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- promotion table

namespace {

// The numeric class an operand takes part in arithmetic as. Every operator
// goes through this one classification.
enum class Num { Null, Int, Int64, Double, Date };

// k says which field holds the value: i for Int and Int64, d for Double and Date; Null uses
// neither.
struct NumVal {
  Num k;
  std::int64_t i = 0;
  double d = 0;
};

NumVal numeric(const Variant& v) {
  switch (v.type()) {
    case VarType::Null: return {Num::Null};
    // Empty counts as 0, true as -1 and an object as its address.
    case VarType::Empty: return {Num::Int, 0};
    case VarType::Bool: return {Num::Int, v.rawBool() ? -1 : 0};
    case VarType::Int: return {Num::Int, v.rawInt()};
    case VarType::Int64: return {Num::Int64, v.rawInt64()};
    case VarType::Double: return {Num::Double, 0, v.rawDouble()};
    case VarType::Date: return {Num::Date, 0, v.rawDouble()};
    case VarType::Object: return {Num::Int64, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(v.rawObject()))};
    case VarType::String: {
      std::int64_t i;
      if (TryStrToInt64(v.rawString(), i)) {
        // A string integer becomes Int when it fits 32 bits and Int64 otherwise, so "1" + 2 is Int
        // 3.
        bool fits = i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max();
        return {fits ? Num::Int : Num::Int64, i};
      }
      double d;
      if (TryStrToFloat(v.rawString(), d)) return {Num::Double, 0, d};
      convertError(VarType::String, "Double");
    }
    case VarType::Array: break;
  }
  convertError(v.type(), "Double");
}

double asDouble(const NumVal& n) { return (n.k == Num::Double || n.k == Num::Date) ? n.d : static_cast<double>(n.i); }

Variant fromInt64(std::int64_t v) {
  if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
    return Variant(static_cast<int>(v));
  return Variant(v);
}

enum class Arith { Add, Sub, Mul };

// Integer × integer first (32-bit results widen to Int64 on overflow, Int64 to
// double), then real; a date plus or minus a number stays a date.
Variant arith(Arith op, const Variant& a, const Variant& b) {
  NumVal x = numeric(a), y = numeric(b);
  if (x.k == Num::Null || y.k == Num::Null) return Variant::Null();
  bool intx = x.k == Num::Int || x.k == Num::Int64, inty = y.k == Num::Int || y.k == Num::Int64;
  if (intx && inty) {
    std::int64_t r;
    bool ovf = false;
    switch (op) {
      case Arith::Add: ovf = __builtin_add_overflow(x.i, y.i, &r); break;
      case Arith::Sub: ovf = __builtin_sub_overflow(x.i, y.i, &r); break;
      case Arith::Mul: ovf = __builtin_mul_overflow(x.i, y.i, &r); break;
    }
    if (!ovf) {
      // Ints are added in 64 bits, so 2147483647 + 1 = 2147483648 does not overflow and comes back
      // from fromInt64 as Int64. With an Int64 operand the result stays Int64 even when small.
      if (x.k == Num::Int && y.k == Num::Int) return fromInt64(r);
      return Variant(r);
    }
  }
  // Reached for real or date operands, and for integers whose 64-bit result overflowed; those come
  // out as Double.
  double dx = asDouble(x), dy = asDouble(y), r = 0;
  switch (op) {
    case Arith::Add: r = dx + dy; break;
    case Arith::Sub: r = dx - dy; break;
    case Arith::Mul: r = dx * dy; break;
  }
  bool datex = x.k == Num::Date, datey = y.k == Num::Date;
  // A number added to a date on either side, or subtracted from one, gives a date; date minus date
  // and date plus date give Double.
  if ((op == Arith::Add && (datex != datey)) || (op == Arith::Sub && datex && !datey)) return Variant::Date(r);
  return Variant(r);
}

std::int64_t ordinal(const NumVal& n, VarType from) {
  // Reals and dates round half to even here: 2.5 becomes 2.
  if (n.k == Num::Double || n.k == Num::Date) return roundToInt64(n.d, from);
  return n.i;
}

bool isBoolLike(const Variant& v) {
  if (v.type() == VarType::Bool) return true;
  if (v.type() == VarType::String) {
    std::string_view s = ascii::trimSpaces(v.rawString());
    return ascii::same(s, "true") || ascii::same(s, "false");
  }
  return false;
}

enum class Logic { And, Or, Xor };

Variant logic(Logic op, const Variant& a, const Variant& b) {
  if (a.isNull() || b.isNull()) return Variant::Null();
  // The boolean path needs a real Bool on at least one side and both operands bool-like: True and
  // "false" gives False. The two strings "true" and "false" go to numeric and raise a conversion
  // error. True and 3 is bitwise: -1 & 3 = 3.
  if ((a.type() == VarType::Bool || b.type() == VarType::Bool) && isBoolLike(a) && isBoolLike(b)) {
    bool x = a.toBool(), y = b.toBool();
    switch (op) {
      case Logic::And: return Variant(x && y);
      case Logic::Or: return Variant(x || y);
      case Logic::Xor: return Variant(x != y);
    }
  }
  NumVal x = numeric(a), y = numeric(b);
  std::int64_t i = ordinal(x, a.type()), j = ordinal(y, b.type()), r = 0;
  switch (op) {
    case Logic::And: r = i & j; break;
    case Logic::Or: r = i | j; break;
    case Logic::Xor: r = i ^ j; break;
  }
  return (x.k == Num::Int64 || y.k == Num::Int64) ? Variant(r) : fromInt64(r);
}

}  // namespace

Variant varAdd(const Variant& a, const Variant& b) {
  // Two strings concatenate, so "1" + "2" is "12", but "1" + 2 is 3.
  if (a.isString() && b.isString()) return Variant(a.rawString() + b.rawString());
  return arith(Arith::Add, a, b);
}
Variant varSub(const Variant& a, const Variant& b) { return arith(Arith::Sub, a, b); }
Variant varMul(const Variant& a, const Variant& b) { return arith(Arith::Mul, a, b); }

Variant varDiv(const Variant& a, const Variant& b) {
  NumVal x = numeric(a), y = numeric(b);
  if (x.k == Num::Null || y.k == Num::Null) return Variant::Null();
  double dy = asDouble(y);
  // The result is always Double, even for 4 / 2; a zero divisor, 0.0 or -0.0, raises an error
  // rather than giving infinity.
  if (dy == 0) throw EVariantError("Division by zero");
  return Variant(asDouble(x) / dy);
}

Variant varIntDiv(const Variant& a, const Variant& b) {
  NumVal x = numeric(a), y = numeric(b);
  if (x.k == Num::Null || y.k == Num::Null) return Variant::Null();
  std::int64_t i = ordinal(x, a.type()), j = ordinal(y, b.type());
  if (j == 0) throw EVariantError("Division by zero");
  // The lowest Int64 divided by -1 has no Int64 result and is returned as the Double 2^63.
  if (i == std::numeric_limits<std::int64_t>::min() && j == -1) return Variant(static_cast<double>(i) * -1.0);
  // Truncates toward zero: -7 div 2 is -3.
  std::int64_t r = i / j;
  return (x.k == Num::Int64 || y.k == Num::Int64) ? Variant(r) : fromInt64(r);
}

Variant varMod(const Variant& a, const Variant& b) {
  NumVal x = numeric(a), y = numeric(b);
  if (x.k == Num::Null || y.k == Num::Null) return Variant::Null();
  std::int64_t i = ordinal(x, a.type()), j = ordinal(y, b.type());
  if (j == 0) throw EVariantError("Division by zero");
  // Anything mod -1 is 0. Returning early keeps the lowest Int64 % -1, undefined in C++, from
  // being evaluated.
  if (j == -1) return Variant(0);
  // The sign follows the dividend: -7 mod 2 is -1.
  std::int64_t r = i % j;
  return (x.k == Num::Int64 || y.k == Num::Int64) ? Variant(r) : fromInt64(r);
}

Variant varShl(const Variant& a, const Variant& b) {
  NumVal x = numeric(a), y = numeric(b);
  if (x.k == Num::Null || y.k == Num::Null) return Variant::Null();
  std::int64_t i = ordinal(x, a.type()), n = ordinal(y, b.type());
  // The count is masked to the operand width, so 1 shl 33 on an Int shifts by 1. Shifting unsigned
  // lets bits leave the top without signed overflow.
  if (x.k == Num::Int64) return Variant(static_cast<std::int64_t>(static_cast<std::uint64_t>(i) << (n & 63)));
  // Every non-Int64 operand, reals included, shifts as 32 bits.
  return Variant(static_cast<int>(static_cast<std::uint32_t>(i) << (n & 31)));
}

Variant varShr(const Variant& a, const Variant& b) {
  NumVal x = numeric(a), y = numeric(b);
  if (x.k == Num::Null || y.k == Num::Null) return Variant::Null();
  std::int64_t i = ordinal(x, a.type()), n = ordinal(y, b.type());
  // Right shifts are logical: on an Int, -1 shr 28 is 0xFFFFFFFF >> 28 = 15.
  if (x.k == Num::Int64) return Variant(static_cast<std::int64_t>(static_cast<std::uint64_t>(i) >> (n & 63)));
  return Variant(static_cast<int>(static_cast<std::uint32_t>(i) >> (n & 31)));
}

Variant varAnd(const Variant& a, const Variant& b) { return logic(Logic::And, a, b); }
Variant varOr(const Variant& a, const Variant& b) { return logic(Logic::Or, a, b); }
Variant varXor(const Variant& a, const Variant& b) { return logic(Logic::Xor, a, b); }

Variant varNot(const Variant& a) {
  if (a.isNull()) return Variant::Null();
  // A lone "true" or "false" string counts as boolean here, unlike in logic, which needs a real
  // Bool.
  if (isBoolLike(a)) return Variant(!a.toBool());
  NumVal x = numeric(a);
  // Otherwise this is a bitwise complement: not 5 is -6.
  std::int64_t r = ~ordinal(x, a.type());
  return x.k == Num::Int64 ? Variant(r) : fromInt64(r);
}

Variant varNeg(const Variant& a) {
  NumVal x = numeric(a);
  switch (x.k) {
    case Num::Null: return Variant::Null();
    // Negated in 64 bits, so -(-2147483648) comes back as Int64 2147483648.
    case Num::Int: return fromInt64(-x.i);
    case Num::Int64:
      // The lowest Int64 has no Int64 negation and becomes Double.
      if (x.i == std::numeric_limits<std::int64_t>::min()) return Variant(-static_cast<double>(x.i));
      return Variant(-x.i);
    case Num::Double: return Variant(-x.d);
    case Num::Date: return Variant::Date(-x.d);
  }
  return Variant::Null();
}

void varAddInPlace(Variant& v, const Variant& e) {
  if (v.isString() && e.isString()) { v.rawString() += e.rawString(); return; }
  if (v.type() == VarType::Int && e.type() == VarType::Int) {
    int r;
    // Two Ints without overflow stay Int; an overflowing sum falls back to varAdd, which widens it
    // to Int64.
    if (!__builtin_add_overflow(v.rawInt(), e.rawInt(), &r)) { v = Variant(r); return; }
  }
  v = varAdd(v, e);
}
void varSubInPlace(Variant& v, const Variant& e) {
  if (v.type() == VarType::Int && e.type() == VarType::Int) {
    int r;
    if (!__builtin_sub_overflow(v.rawInt(), e.rawInt(), &r)) { v = Variant(r); return; }
  }
  v = varSub(v, e);
}
void varMulInPlace(Variant& v, const Variant& e) { v = varMul(v, e); }
void varDivInPlace(Variant& v, const Variant& e) { v = varDiv(v, e); }

// ---------------------------------------------------------------- comparison

int varCompare(const Variant& a, const Variant& b) {
  // When either side is Null, Null and Empty are equal and sort below any other value: Null vs 5
  // is -1, and 5 vs Null is 1.
  bool an = a.isNullOrEmpty(), bn = b.isNullOrEmpty();
  if (a.isNull() || b.isNull()) {
    if (an && bn) return 0;
    return an ? -1 : 1;
  }
  if (a.isString() && b.isString()) {
    int c = a.rawString().compare(b.rawString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (a.type() == VarType::Bool || b.type() == VarType::Bool) {
    // Two bool-like operands put False below True, though True reads as -1 against anything else:
    // True vs 0 gives -1.
    if (isBoolLike(a) && isBoolLike(b)) return int(a.toBool()) - int(b.toBool());
  }
  if (a.isArray() || b.isArray()) {
    // Arrays equal only an identical array; any other comparison with one raises an error.
    if (a.identical(b)) return 0;
    throw EVariantError("Invalid variant operation");
  }
  // A string against a number: numerically when it reads as one, else by text.
  if (a.isString() || b.isString()) {
    double d;
    const Variant& s = a.isString() ? a : b;
    // A string reading as a real or integer goes to the numeric comparison below, so "10" vs 9
    // gives 1. Otherwise both sides compare as text, so "abc" vs 5 gives 1, as 'a' sorts after
    // '5'.
    if (!TryStrToFloat(s.rawString(), d)) {
      std::int64_t i;
      if (!TryStrToInt64(s.rawString(), i)) {
        int c = a.toString().compare(b.toString());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
    }
  }
  NumVal x = numeric(a), y = numeric(b);
  // Integers compare exactly in 64 bits, with no loss above 2^53.
  if ((x.k == Num::Int || x.k == Num::Int64) && (y.k == Num::Int || y.k == Num::Int64))
    return x.i < y.i ? -1 : (x.i > y.i ? 1 : 0);
  double dx = asDouble(x), dy = asDouble(y);
  // A NaN is neither less nor greater, so it gives 0.
  return dx < dy ? -1 : (dx > dy ? 1 : 0);
}

bool varEquals(const Variant& a, const Variant& b) {
  // Two Ints compare directly; everything else goes through varCompare, so Null equals Empty and
  // "10" equals 10.
  if (a.type() == VarType::Int && b.type() == VarType::Int) return a.rawInt() == b.rawInt();
  return varCompare(a, b) == 0;
}

}  // namespace fr
