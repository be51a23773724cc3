// The host date-time scale: a double counting days since 30 December 1899, the fraction being
// the time of day. Day 1.0 is 31 December 1899; negative values are not used by this system.
// The decoding functions raise EConvertError for a value outside the years 1 to 9999 (or NaN).
#pragma once

namespace platform {

using TDateTime = double;

//! Date of a calendar day; raises EConvertError for a day that does not exist.
TDateTime EncodeDate(int year, int month, int day);
//! As EncodeDate, returning false instead of raising.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
//! Fraction of a day; raises EConvertError outside 0:00:00.000 to 23:59:59.999.
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
//! Milliseconds are rounded to the nearest, so 0.5 day is exactly 12:00:00.000; a value that
//! rounds up to the next midnight is 00:00:00.000 (and DecodeDate gives the next day).
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
//! 1 = Sunday ... 7 = Saturday, of the day that DecodeDate gives.
int DayOfWeek(TDateTime value);
//! The day without its time of day: the day that DecodeDate gives, so a value within half a
//! millisecond of the next midnight belongs to the next day.
TDateTime DateOf(TDateTime value);
bool IsLeapYear(int year);

} // namespace platform
