// Dates between the host date scale (days since 30 December 1899) and the ISO texts in which
// the database keeps them: 'YYYY-MM-DD' for days, 'YYYY-MM-DD HH:MM:SS' for moments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

//! The calendar day of a host date (its time of day is dropped), as 'YYYY-MM-DD'.
std::string IsoDate(double hostDate);
//! The moment of a host date to the second, as 'YYYY-MM-DD HH:MM:SS'.
std::string IsoDateTime(double hostDate);
//! A host date from 'YYYY-MM-DD' optionally followed by ' HH:MM:SS[.fff...]' (or 'T'); nothing
//! for any other text.
std::optional<double> HostDateFromIso(std::string_view text);
//! The host date of a calendar day.
double HostDate(int year, int month, int day);
//! The calendar day of a host date.
void CalendarDay(double hostDate, int& year, int& month, int& day);
//! Day 1 of the host scale (31 December 1899) to 31 December 9999: the dates a request may carry.
constexpr double kFirstHostDate = 0.0;
constexpr double kLastHostDate = 2958465.999;

} // namespace server
