// The run-time library's text formats, shared by the script built-ins and the
// report's display formats. All follow fr::formatSettings().
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/variant.h"

namespace fr {

// printf-like: %[index:][-][width][.precision]type with types d u e f g n m p s x
// and "%%". A specifier that does not fit its argument raises EVariantError
// with "Format '<fmt>' invalid or incompatible with argument".
std::string Format(std::string_view fmt, const std::vector<Variant>& args);

// The general (shortest) text of a number, as FloatToStr and Format's %g
// write it: at most `precision` significant digits, fixed-point unless the
// number is below 1E-4 or has more integer digits than `precision`; then one
// digit, the fraction and an exponent that carries a sign only when negative
// and no leading zeros ("1E20", "1.5E-7"). NaN and infinities read "NAN",
// "INF" and "-INF".
std::string FloatToText(double value, int precision = 15);

// Picture format: digits "0" and "#", grouping ",", decimal ".", exponent
// "E+"/"E-"/"e+"/"e-", quoted literals, up to three ";"-separated sections.
std::string FormatFloat(std::string_view picture, double value);

// Date-time format: d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn
// s ss z zzz t tt am/pm a/p c / : and quoted literals.
std::string FormatDateTime(std::string_view fmt, double dt);

}  // namespace fr
