#include "base/datetime.h"

#include <chrono>
#include <cmath>

namespace fr {

namespace {
using namespace std::chrono;

constexpr sys_days kEpoch = sys_days{year{1899} / December / 30};
// The days a date-time can name: 1 January 0001 to 31 December 9999 and past
// it as far as the calendar types reach.
constexpr sys_days kFirstDay = sys_days{year{1} / January / 1};
constexpr sys_days kLastDay = sys_days{year::max() / December / 31};
}  // namespace

// Plain arithmetic: std::chrono::year holds only years up to 32767, scripts may ask of any.
bool IsLeapYear(int y) { return (y % 4 == 0) && (y % 100 != 0 || y % 400 == 0); }

int DaysInMonth(int y, int m) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  return d[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
}

bool TryEncodeDate(int y, int m, int d, double& out) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  const year_month_day date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  if (!date.ok()) return false;
  out = static_cast<double>((sys_days{date} - kEpoch).count());
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, double& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  out = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
  return true;
}

DateParts DecodeDate(double dt) {
  DateParts p;
  if (!std::isfinite(dt)) return p;
  // Whole days, truncated toward zero as the time part of negative dates counts away from the epoch.
  const double whole = std::trunc(dt);
  if (whole < (kFirstDay - kEpoch).count() || whole > (kLastDay - kEpoch).count()) return p;
  const year_month_day date{kEpoch + days{static_cast<days::rep>(whole)}};
  p.year = static_cast<int>(date.year());
  p.month = static_cast<int>(static_cast<unsigned>(date.month()));
  p.day = static_cast<int>(static_cast<unsigned>(date.day()));
  return p;
}

TimeParts DecodeTime(double dt) {
  TimeParts t;
  if (!std::isfinite(dt)) return t;
  const double frac = std::fabs(dt - std::trunc(dt));
  milliseconds ms{std::llround(frac * 86400000.0)};
  if (ms >= days{1}) ms = days{1} - milliseconds{1};
  const hh_mm_ss<milliseconds> hms{ms};
  t.hour = static_cast<int>(hms.hours().count());
  t.minute = static_cast<int>(hms.minutes().count());
  t.second = static_cast<int>(hms.seconds().count());
  t.msec = static_cast<int>(hms.subseconds().count());
  return t;
}

int DayOfWeek(double dt) {
  const double whole = std::floor(dt);
  if (!std::isfinite(whole) || std::fabs(whole) > 1e15) return 7;
  // weekday's c_encoding: 0 = Sunday.
  return static_cast<int>(weekday{kEpoch + days{static_cast<days::rep>(whole)}}.c_encoding()) + 1;
}

}  // namespace fr
