/*
 * Chooses the spreadsheet writer by file suffix and adapts number formats for Excel.
 */
#include "sheetwriter_formats.h"

#include <QLatin1String>

std::unique_ptr<TSheetWriter> TSheetWriter::forFile(const QString& path)
{
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return MakeCsvWriter(path);
    return MakeXlsxWriter(path);
}

std::string ExcelNumberFormat(const std::string& displayFormat)
{
    std::string out;
    for (const char c : displayFormat) {
        // "0.00%" becomes "0.00\%", so 12.5 shows as 12.50% and not 1250.00%.
        if (c == '%')
            out += "\\%";
        else
            out += c;
    }
    return out;
}
