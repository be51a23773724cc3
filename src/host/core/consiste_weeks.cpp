// Week numbers of unit Consiste. Weeks run Sunday to Saturday; week 1 of a year starts on the
// year's first Sunday; the January days before it belong to the last week of the year before.
// Every day has exactly one week, the weeks of a year are its Sundays (52 or 53), and so the week
// of 31 December tells whether the year has a week 53.
#include "consiste.h"
#include "hostclock.h"

#include <QStringList>

namespace {

//! The first Sunday of a year, which starts its week 1.
QDate firstSunday(int year)
{
    const QDate newYear(year, 1, 1);
    return newYear.addDays((7 - newYear.dayOfWeek()) % 7); // dayOfWeek: Monday 1 ... Sunday 7
}

} // namespace

namespace Consiste {

int NumeroSemana(platform::TDateTime date)
{
    const QDate day = ToQDate(date);
    QDate start = firstSunday(day.year());
    if (day < start) {
        start = firstSunday(day.year() - 1);
    }
    return static_cast<int>(start.daysTo(day) / 7) + 1;
}

platform::TDateTime DataSemana(int week, const QString& kind, int year)
{
    QDate day = firstSunday(year).addDays(qint64(week - 1) * 7);
    if (kind == QLatin1String("F")) {
        day = day.addDays(6);
    }
    return FromQDate(day);
}

QString NomeSemana(platform::TDateTime date)
{
    static const QStringList names = {QStringLiteral("Segunda"), QStringLiteral("Terça"),
                                      QStringLiteral("Quarta"),  QStringLiteral("Quinta"),
                                      QStringLiteral("Sexta"),   QStringLiteral("Sábado"),
                                      QStringLiteral("Domingo")};
    return names.at(ToQDate(date).dayOfWeek() - 1);
}

} // namespace Consiste
