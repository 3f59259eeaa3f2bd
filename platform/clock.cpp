/*
 * Now and SetClockSource take the same mutex, so a source is replaced only between readings; the
 * mutex is not recursive, so a source must not call either function itself. Without a source, the
 * system time is split into local civil fields and rebuilt as a day count.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace fr {
namespace {

std::mutex& clockMutex() {
  static std::mutex m;
  return m;
}
std::function<TClockReading()>& clockSource() {
  static std::function<TClockReading()> f;
  return f;
}

TClockReading systemNow() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&t, &local);
  TClockReading r;
  r.UtcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
  // Days from 1899-12-30 to the local civil date, via the proleptic Gregorian day count.
  const int y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;
  // For 1899-12-30: a = 0, yy = 6699, mm = 9, and jdn comes to 2415019, so days is 0.
  const int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  const long jdn = d + (153 * mm + 2) / 5 + 365L * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
  const long days = jdn - 2415019;  // JDN of 1899-12-30
  const double frac = (local.tm_hour * 3600000.0 + local.tm_min * 60000.0 + local.tm_sec * 1000.0 + ms) / 86400000.0;
  // Before the epoch the time is subtracted: 06:00 on the day before gives days −1 and −1.25.
  r.DateTime = days >= 0 ? days + frac : days - frac;
  return r;
}

}  // namespace

TClockReading Now() {
  std::lock_guard<std::mutex> lock(clockMutex());
  if (clockSource()) return clockSource()();
  return systemNow();
}

void SetClockSource(std::function<TClockReading()> source) {
  std::lock_guard<std::mutex> lock(clockMutex());
  clockSource() = std::move(source);
}

}  // namespace fr
