/*
 * Represents a moment as a count of days from 30 December 1899, with the time of day as the
 * fraction. Today() is derived from Now(), so a clock installed with SetClock() governs both.
 */
#include "hostclock.h"

#include <QDateTime>
#include <cmath>

namespace {

const QDate kEpoch(1899, 12, 30);

std::function<platform::TDateTime()>& clockFunction()
{
    static std::function<platform::TDateTime()> clock;
    return clock;
}

platform::TDateTime systemNow()
{
    // Date and time come from one reading; two readings around midnight could pair the old day
    // with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    const double msOfDay = now.time().msecsSinceStartOfDay();
    // At 18:00 this adds 64,800,000 / 86,400,000 = 0.75 to the day number.
    return FromQDate(now.date()) + msOfDay / 86'400'000.0;
}

} // namespace

QDate ToQDate(platform::TDateTime value)
{
    // The floor drops the time of day: 2.75 becomes 2, which is 1 January 1900.
    return kEpoch.addDays(static_cast<qint64>(std::floor(value)));
}

platform::TDateTime FromQDate(const QDate& date)
{
    return date.isValid() ? static_cast<platform::TDateTime>(kEpoch.daysTo(date)) : 0.0;
}

namespace HostClock {

platform::TDateTime Now()
{
    const auto& clock = clockFunction();
    return clock ? clock() : systemNow();
}

platform::TDateTime Today()
{
    return std::floor(Now());
}

void SetClock(std::function<platform::TDateTime()> clock)
{
    clockFunction() = std::move(clock);
}

} // namespace HostClock
