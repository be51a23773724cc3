// Unit Consiste: the small utilities every screen calls (texts, codes, weeks, masks, containers).
// The check of remote results is in consiste_result.h, the grid utilities in consiste_grid.h.
#pragma once

#include "datetime.h"
#include "errorservice.h"
#include "hostexport.h"

#include <QString>

class QWidget;

namespace Consiste {

using ::MensErro;

//! True for an empty text or one made of blanks only.
HOST_EXPORT bool EmptyString(const QString& text);

//! The first n characters of text (all of it when shorter; empty for n <= 0).
HOST_EXPORT QString LeftStr(const QString& text, int n);

//! A code in its stored form of `width` characters: surrounding blanks dropped, then zeros put
//! on the left ("1" -> "001"). A code already as long as the width, or longer, is returned
//! unchanged; a code with letters is padded the same way ("A" -> "00A"); a blank code stays empty.
HOST_EXPORT QString Ajusta(const QString& code, int width);

// Weeks run from Sunday to Saturday; week 1 of a year starts on its first Sunday, and the days of
// January before that Sunday belong to the last week of the year before. A year has as many weeks
// as Sundays, 52 or 53, so NumeroSemana of its 31 December is its number of weeks.

//! Week number, 1 to 53, of a date.
HOST_EXPORT int NumeroSemana(platform::TDateTime date);
//! First ("I") or last ("F"; any other kind is taken as "I") day of week `week` of `year`:
//! whole weeks counted from the first Sunday of the year. The last week of a year ends in January
//! of the next when that January starts on a weekday other than Sunday.
HOST_EXPORT platform::TDateTime DataSemana(int week, const QString& kind, int year);
//! Portuguese name of the weekday of a date ("Domingo", "Segunda", "Terça", ...).
HOST_EXPORT QString NomeSemana(platform::TDateTime date);

//! Edit mask of a registration number by registration type: "J" company, "F" person; any other
//! type (state registration "I", others "O", unknown) has no fixed form and gets an empty mask,
//! which shows the number as stored.
HOST_EXPORT QString PictPess(const QString& type);

//! Enables or disables every widget inside container (the container itself is left as it is).
HOST_EXPORT void SetChildEnabled(QWidget* container, bool enabled);
//! Gives the focus to the first widget inside container, in tab order, that can take it;
//! returns it, or nullptr when none can.
HOST_EXPORT QWidget* SelectFirstControl(QWidget* container);

} // namespace Consiste
