// Writes a table of cells to a spreadsheet file, row after row, in the format the file's type
// names: XLSX through libxlsxwriter in its constant-memory mode (a row is flushed to disk as soon
// as the next begins, so a view of any length costs one row of memory), or CSV for any other
// ".csv" file (UTF-8 with a byte-order mark, ";" between cells, the texts as shown). Failures
// raise std::runtime_error with a message (in Portuguese, for the user) that names the file.
#pragma once

#include "hostexport.h"

#include <QString>
#include <memory>
#include <string>

class HOST_EXPORT TSheetWriter
{
public:
    virtual ~TSheetWriter() = default;

    //! The writer for a path: CSV for a ".csv" suffix (any letter case), XLSX otherwise.
    static std::unique_ptr<TSheetWriter> forFile(const QString& path);

    //! Width of a column in average characters; before the first row.
    virtual void setColumnWidth(int column, double characters) = 0;
    virtual void text(int column, const QString& value, bool bold = false) = 0;
    //! Whether numbers are written as their shown text (CSV) rather than as values (XLSX).
    virtual bool numbersAsText() const = 0;
    //! A number: XLSX stores the value with an Excel number format, CSV writes shown (which
    //! the caller only needs to form when numbersAsText()).
    virtual void number(int column, double value, const std::string& excelFormat,
                        const QString& shown) = 0;
    //! Ends the current row; the next cell goes to the next row.
    virtual void endRow() = 0;
    //! Completes the file. Raises std::runtime_error when it cannot be written.
    virtual void finish() = 0;
    //! Leaves nothing on disk (an export that was cancelled or failed part way).
    virtual void discard() = 0;
};

//! An Excel number format for a display format of the legacy syntax: the same digits and
//! separators, with '%' (a literal there, a scaling in Excel) escaped.
HOST_EXPORT std::string ExcelNumberFormat(const std::string& displayFormat);
