#include "base/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace fr {

namespace {
// Day number of 30 December 1899 counted like the civil-days algorithm below.
constexpr std::int64_t kEpochShift = 693594;  // 1-based day number of 1899-12-31

std::int64_t daysBeforeYear(std::int64_t y) { return y * 365 + y / 4 - y / 100 + y / 400; }
}  // namespace

bool IsLeapYear(int y) { return (y % 4 == 0) && (y % 100 != 0 || y % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int d[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return d[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

bool TryEncodeDate(int year, int month, int day, double& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  std::int64_t n = daysBeforeYear(year - 1);
  for (int m = 1; m < month; ++m) n += DaysInMonth(year, m);
  n += day;  // 0001-01-01 is day 1
  out = static_cast<double>(n - kEpochShift);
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
  std::int64_t n = static_cast<std::int64_t>(std::trunc(dt)) + kEpochShift - 1;  // 0-based days since 0001-01-01
  if (n < 0) return p;
  std::int64_t y = (n * 400) / 146097;  // estimate, then correct
  while (daysBeforeYear(y) > n) --y;
  while (daysBeforeYear(y + 1) <= n) ++y;
  int day = static_cast<int>(n - daysBeforeYear(y));  // 0-based day of year
  p.year = static_cast<int>(y + 1);
  int m = 1;
  while (m < 12 && day >= DaysInMonth(p.year, m)) { day -= DaysInMonth(p.year, m); ++m; }
  p.month = m;
  p.day = day + 1;
  return p;
}

TimeParts DecodeTime(double dt) {
  TimeParts t;
  if (!std::isfinite(dt)) return t;
  double frac = std::fabs(dt - std::trunc(dt));
  std::int64_t ms = static_cast<std::int64_t>(std::llround(frac * 86400000.0));
  if (ms >= 86400000) ms = 86400000 - 1;
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.msec = static_cast<int>(ms % 1000);
  return t;
}

int DayOfWeek(double dt) {
  std::int64_t n = static_cast<std::int64_t>(std::floor(dt));
  // 30 December 1899 was a Saturday (7).
  int r = static_cast<int>(((n % 7) + 7 + 6) % 7);
  return r + 1;
}

double NowDateTime() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t tt = system_clock::to_time_t(now);
  std::tm lt{};
  localtime_r(&tt, &lt);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  double d = 0, t = 0;
  TryEncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, d);
  TryEncodeTime(lt.tm_hour, lt.tm_min, lt.tm_sec < 60 ? lt.tm_sec : 59, ms, t);
  return d + t;
}

}  // namespace fr
