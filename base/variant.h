// The tagged value shared by data sources, report variables, expressions and scripts.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fr {

enum class VarType : std::uint8_t {
  Empty,   // unassigned
  Null,
  Bool,
  Int,     // every integer width narrower than 64 bits reads as 32-bit
  Int64,
  Double,  // also single and currency
  Date,    // days since 30 December 1899, time as the fraction
  String,  // UTF-8
  Object,  // an object reference; travels as an integer, nil being 0
  Array,   // Variant array with per-dimension bounds
};

// Raised by conversions and operations that have no meaning for the kinds given.
class EVariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Locale-dependent text forms. One process-wide instance; initialised from the
// process locale (decimal and thousands separators), tests may set it freely.
struct FormatSettings {
  char DecimalSeparator = '.';
  std::string ThousandSeparator = ",";
  char DateSeparator = '.';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd.mm.yyyy";
  std::string LongDateFormat = "d mmmm yyyy";
  std::string ShortTimeFormat = "h:nn";
  std::string LongTimeFormat = "h:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  // Month names count from January, day names from Sunday.
  std::string ShortMonthNames[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                     "июл", "авг", "сен", "окт", "ноя", "дек"};
  std::string LongMonthNames[12] = {"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь",
                                    "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
  std::string ShortDayNames[7] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};
  std::string LongDayNames[7] = {"воскресенье", "понедельник", "вторник", "среда",
                                 "четверг", "пятница", "суббота"};
  // Currency: the symbol, its placement (0 "$1", 1 "1$", 2 "$ 1", 3 "1 $") and decimals.
  std::string CurrencyString = "р.";
  int CurrencyFormat = 3;
  int CurrencyDecimals = 2;
};
FormatSettings& formatSettings();

struct VariantArray;

static_assert(std::endian::native == std::endian::little, "scalar Variants are stored as little-endian words");

class Variant {
 public:
  Variant() noexcept : t_(VarType::Empty) { u_.i64 = 0; }
  // One full-width store: a narrow store read back by the 64-bit copy of a
  // scalar stalls the processor's store forwarding (the bytes are the same
  // as writing b or i over a zeroed word, on the little-endian targets built).
  Variant(bool v) noexcept : t_(VarType::Bool) { u_.i64 = v ? 1 : 0; }
  Variant(int v) noexcept : t_(VarType::Int) { u_.i64 = static_cast<std::uint32_t>(v); }
  Variant(std::int64_t v) noexcept : t_(VarType::Int64) { u_.i64 = v; }
  Variant(double v) noexcept : t_(VarType::Double) { u_.d = v; }
  Variant(const char* s) : Variant(std::string(s)) {}
  Variant(std::string_view s) : Variant(std::string(s)) {}
  Variant(std::string s) : t_(VarType::String) { new (&u_.s) std::string(std::move(s)); }
  // Copies and moves of scalars are a few stores; kept inline on every path
  // (the compiler would otherwise outline them into the interpreter's loops).
  [[gnu::always_inline]] Variant(const Variant& o) { copyFrom(o); }
  [[gnu::always_inline]] Variant(Variant&& o) noexcept { moveFrom(std::move(o)); }
  [[gnu::always_inline]] Variant& operator=(const Variant& o) {
    if (this != &o) { reset(); copyFrom(o); }
    return *this;
  }
  [[gnu::always_inline]] Variant& operator=(Variant&& o) noexcept {
    if (this != &o) { reset(); moveFrom(std::move(o)); }
    return *this;
  }
  [[gnu::always_inline]] ~Variant() { reset(); }

  static Variant Null() { Variant v; v.t_ = VarType::Null; return v; }
  static Variant Date(double dt) { Variant v(dt); v.t_ = VarType::Date; return v; }
  static Variant Object(const void* obj) {
    Variant v; v.t_ = VarType::Object; v.u_.p = const_cast<void*>(obj); return v;
  }
  // VarArrayCreate: one (low, high) pair per dimension; elements start Empty.
  static Variant Array(const std::vector<std::pair<int, int>>& bounds);
  // VarArrayOf: a one-dimensional array with bounds 0..n-1.
  static Variant ArrayOf(std::vector<Variant> items);

  VarType type() const noexcept { return t_; }
  bool isEmpty() const noexcept { return t_ == VarType::Empty; }
  bool isNull() const noexcept { return t_ == VarType::Null; }
  // Null or Empty: "no value" for the callers that do not tell them apart.
  bool isNullOrEmpty() const noexcept { return t_ == VarType::Null || t_ == VarType::Empty; }
  bool isString() const noexcept { return t_ == VarType::String; }
  bool isArray() const noexcept { return t_ == VarType::Array; }
  bool isNumeric() const noexcept {
    return t_ == VarType::Int || t_ == VarType::Int64 || t_ == VarType::Double || t_ == VarType::Date;
  }
  bool isOrdinal() const noexcept { return t_ == VarType::Int || t_ == VarType::Int64 || t_ == VarType::Bool; }

  // Raw access without conversion; only valid for the matching kind.
  bool rawBool() const noexcept { return u_.b; }
  std::int32_t rawInt() const noexcept { return u_.i; }
  std::int64_t rawInt64() const noexcept { return u_.i64; }
  double rawDouble() const noexcept { return u_.d; }
  const std::string& rawString() const noexcept { return u_.s; }
  std::string& rawString() noexcept { return u_.s; }
  void* rawObject() const noexcept { return u_.p; }

  // Conversions. Null and Empty read as False, 0 and "" (the empty string).
  bool toBool() const;
  std::int32_t toInt() const;
  std::int64_t toInt64() const;
  double toDouble() const;
  std::string toString() const;
  void* toObject() const;  // Object kind, or an integer read back as a reference

  // Array access (Array kind only; an EVariantError otherwise).
  int dimCount() const;
  int lowBound(int dim) const;   // dim counts from 1
  int highBound(int dim) const;
  const Variant& element(const std::vector<int>& index) const;
  Variant& element(const std::vector<int>& index);  // unshares the array first
  const std::vector<Variant>& elements() const;     // all elements, row-major
  // Resizes the last dimension keeping the elements in place (VarArrayRedim).
  void redim(int newHigh);

  // Exchanges two values; a string or an array changes hands without a copy.
  void swap(Variant& o) noexcept;
  // Takes o's value. o keeps no heap storage but may keep a copy of a scalar
  // value: cheaper than a move where o is overwritten or dropped next.
  void take(Variant& o) noexcept;

  // Same kind and same value (strings byte for byte); used by tests and caches.
  bool identical(const Variant& o) const;

  // Name of the kind as Delphi's variant layer spells it in messages.
  static const char* typeName(VarType t);

 private:
  void reset() noexcept;
  void copyFrom(const Variant& o);
  void moveFrom(Variant&& o) noexcept;
  // Strings and arrays own storage; the other kinds are one word. The two
  // kinds sit two apart so that one subtract and mask tells them (a variable
  // shift would cost more on the hottest paths).
  static_assert(static_cast<unsigned>(VarType::Array) == static_cast<unsigned>(VarType::String) + 2);
  static bool heavy(VarType t) noexcept {
    return ((static_cast<unsigned>(t) - static_cast<unsigned>(VarType::String)) & ~2u) == 0;
  }
  // Both tested without a branch.
  static bool eitherHeavy(VarType a, VarType b) noexcept {
    return (static_cast<int>(heavy(a)) | static_cast<int>(heavy(b))) != 0;
  }
  void releaseHeavy() noexcept;
  void copyHeavy(const Variant& o);
  void moveHeavy(Variant&& o) noexcept;
  VariantArray& arr();
  const VariantArray& arr() const;

  VarType t_;
  union U {
    U() : i64(0) {}
    ~U() {}
    bool b;
    std::int32_t i;
    std::int64_t i64;
    double d;
    void* p;
    std::string s;
    std::shared_ptr<VariantArray> a;
  } u_;
};

struct VariantArray {
  std::vector<std::pair<int, int>> bounds;
  std::vector<Variant> items;
};

// Operations. Arithmetic with Null yields Null; "+" on two strings concatenates;
// "/" always yields a double. Failures raise EVariantError.
Variant varAdd(const Variant& a, const Variant& b);
Variant varSub(const Variant& a, const Variant& b);
Variant varMul(const Variant& a, const Variant& b);
Variant varDiv(const Variant& a, const Variant& b);     // real division
Variant varIntDiv(const Variant& a, const Variant& b);  // div
Variant varMod(const Variant& a, const Variant& b);
Variant varShl(const Variant& a, const Variant& b);
Variant varShr(const Variant& a, const Variant& b);
Variant varAnd(const Variant& a, const Variant& b);
Variant varOr(const Variant& a, const Variant& b);
Variant varXor(const Variant& a, const Variant& b);
Variant varNot(const Variant& a);
Variant varNeg(const Variant& a);

// In-place forms for "V := V op e"; the same result as the full operation,
// without copying V (a string grows in place).
void varAddInPlace(Variant& v, const Variant& e);
void varSubInPlace(Variant& v, const Variant& e);
void varMulInPlace(Variant& v, const Variant& e);
void varDivInPlace(Variant& v, const Variant& e);

// Comparison. Null equals Null and orders before every other value; a string
// against a number compares numerically when the string reads as a number.
int varCompare(const Variant& a, const Variant& b);  // <0, 0, >0
bool varEquals(const Variant& a, const Variant& b);

// Number <-> text in the process-wide format settings.
std::string FloatToStr(double v);
bool TryStrToFloat(std::string_view s, double& out);  // accepts '.' and the locale separator
bool TryStrToInt64(std::string_view s, std::int64_t& out);  // decimal or "$" hexadecimal
std::string DateTimeToStr(double dt);

// Storage handling sits on every hot path of the interpreter: the scalar
// kinds are handled inline, strings and arrays out of line.
[[gnu::noinline]] inline void Variant::releaseHeavy() noexcept {
  if (t_ == VarType::String) u_.s.~basic_string();
  else if (t_ == VarType::Array) u_.a.~shared_ptr();
}

[[gnu::always_inline]] inline void Variant::reset() noexcept {
  if (heavy(t_)) [[unlikely]] releaseHeavy();
  t_ = VarType::Empty;
  u_.i64 = 0;
}

[[gnu::noinline]] inline void Variant::copyHeavy(const Variant& o) {
  if (t_ == VarType::String) new (&u_.s) std::string(o.u_.s);
  else new (&u_.a) std::shared_ptr<VariantArray>(o.u_.a);
}

[[gnu::always_inline]] inline void Variant::copyFrom(const Variant& o) {
  t_ = o.t_;
  if (heavy(t_)) [[unlikely]] copyHeavy(o);
  else u_.i64 = o.u_.i64;
}

[[gnu::noinline]] inline void Variant::moveHeavy(Variant&& o) noexcept {
  if (t_ == VarType::String) new (&u_.s) std::string(std::move(o.u_.s));
  else new (&u_.a) std::shared_ptr<VariantArray>(std::move(o.u_.a));
  o.reset();
}

[[gnu::always_inline]] inline void Variant::moveFrom(Variant&& o) noexcept {
  t_ = o.t_;
  if (heavy(t_)) [[unlikely]] {
    moveHeavy(std::move(o));
    return;
  }
  u_.i64 = o.u_.i64;
  o.t_ = VarType::Empty;
  o.u_.i64 = 0;
}

[[gnu::always_inline]] inline void Variant::swap(Variant& o) noexcept {
  if (eitherHeavy(t_, o.t_)) [[unlikely]] {
    Variant t(std::move(o));
    o = std::move(*this);
    *this = std::move(t);
    return;
  }
  const VarType tt = t_;
  const std::int64_t tu = u_.i64;
  t_ = o.t_;
  u_.i64 = o.u_.i64;
  o.t_ = tt;
  o.u_.i64 = tu;
}

[[gnu::always_inline]] inline void Variant::take(Variant& o) noexcept {
  if (eitherHeavy(t_, o.t_)) [[unlikely]] {
    *this = std::move(o);
    return;
  }
  t_ = o.t_;
  u_.i64 = o.u_.i64;
}

}  // namespace fr
