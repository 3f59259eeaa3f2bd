// The system clock as the report sees it: local date-time in days since
// 30 December 1899 and the local offset from UTC (for PDF dates).
#pragma once

#include <functional>

namespace fr {

struct TClockReading {
  double DateTime = 0;     // local time, days since 30 December 1899, time as the fraction
  int UtcOffsetMinutes = 0;  // local minus UTC
};

TClockReading Now();

// Replaces the clock (tests, reproducible output); an empty function restores it.
void SetClockSource(std::function<TClockReading()> source);

}  // namespace fr
