// Date-time values as days since 30 December 1899 with the time as the fraction;
// the civil calendar is the standard library's. The current time comes from
// the clock of platform/clock.h, which tests and reproducible output replace.
#pragma once

#include <cstdint>

namespace fr {

struct DateParts { int year = 1899, month = 12, day = 30; };
struct TimeParts { int hour = 0, minute = 0, second = 0, msec = 0; };

bool TryEncodeDate(int year, int month, int day, double& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, double& out);
DateParts DecodeDate(double dt);
TimeParts DecodeTime(double dt);
int DayOfWeek(double dt);  // 1 = Sunday ... 7 = Saturday
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

}  // namespace fr
