// The host's clock for "today" and "now". Screens and components read it instead of the system
// clock, so that a test can fix the day it runs on.
#pragma once

#include "datetime.h"
#include "hostexport.h"

#include <QDate>
#include <functional>

namespace HostClock {

//! The current date and time in the host date scale.
HOST_EXPORT platform::TDateTime Now();
//! The current date without its time of day.
HOST_EXPORT platform::TDateTime Today();
//! Replaces the clock (a test fixes the day); an empty function restores the system clock.
HOST_EXPORT void SetClock(std::function<platform::TDateTime()> clock);

} // namespace HostClock

// Conversions between the host date scale and QDate, for the widgets (whole days only).
//! The calendar day of a host date; its time of day is ignored.
HOST_EXPORT QDate ToQDate(platform::TDateTime value);
//! The host date of a calendar day (time 0:00); an invalid QDate gives 0.
HOST_EXPORT platform::TDateTime FromQDate(const QDate& date);
