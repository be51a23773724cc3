// Text conversions of numbers and dates with the legacy toolkit's pattern languages.
#pragma once

#include "datetime.h"
#include "formatsettings.h"

#include <string>
#include <string_view>

namespace platform {

//! Formats a date-time with a pattern of the legacy syntax: d dd ddd dddd ddddd dddddd, m mm mmm
//! mmmm (month, or minutes right after h/hh), yy yyyy, h hh, n nn, s ss, z zzz, am/pm, "c" (short
//! date, plus the long time unless the value is exactly midnight), "t"/"tt", '/' and ':' as the
//! locale's separators, quoted literals. Letters are case-insensitive ("HH:MM:SS" is
//! hours:minutes:seconds).
std::string FormatDateTime(std::string_view pattern, TDateTime value,
                           const TFormatSettings& fs = DefaultFormatSettings());

//! Formats a number with a pattern of the legacy syntax: '0' digit, '#' optional digit, '.'
//! decimal point, ',' thousands grouping, '%' literal, quoted literals, ';' sections for
//! positive;negative;zero. Rounds half away from zero at the last shown decimal.
//! Examples (pt-BR): ("#,##0.00000", 1234.5) -> "1.234,50000"; ("#0.000", 1234.5) -> "1234,500".
std::string FormatFloat(std::string_view pattern, double value,
                        const TFormatSettings& fs = DefaultFormatSettings());

//! The value with at most fifteen significant digits (trailing zeros dropped), with the
//! locale's decimal separator.
std::string FloatToStr(double value, const TFormatSettings& fs = DefaultFormatSettings());

//! Reads a number typed by a user: optional sign, digits with optional thousands separators,
//! the locale's decimal separator, optional exponent; blanks around are ignored. Raises
//! EConvertError ("'abc' não é um valor numérico válido.") for anything else, an empty text
//! included.
double StrToFloat(std::string_view text, const TFormatSettings& fs = DefaultFormatSettings());
bool TryStrToFloat(std::string_view text, double& result,
                   const TFormatSettings& fs = DefaultFormatSettings());

//! Short-date text of a date ("dd/mm/yyyy" in pt-BR).
std::string DateToStr(TDateTime value, const TFormatSettings& fs = DefaultFormatSettings());
//! Reads a date in the short-date order (day, month, year); a two-digit year is taken in
//! 1950..2049. Raises EConvertError ("'31/02/2026' não é uma data válida.") when it is not a date.
TDateTime StrToDate(std::string_view text, const TFormatSettings& fs = DefaultFormatSettings());
bool TryStrToDate(std::string_view text, TDateTime& result,
                  const TFormatSettings& fs = DefaultFormatSettings());

} // namespace platform
