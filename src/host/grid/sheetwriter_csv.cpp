// The CSV writer: UTF-8 with a byte-order mark (so that spreadsheets read the accents), cells
// separated by ";" (the decimal separator is the comma), quoted when they hold a separator, a
// quote or a line break, texts that would read as formulas made inert. Written to a temporary file
// beside the target and renamed into place at the end, so a cancelled or failed export leaves no
// half file.
#include "sheetwriter_formats.h"

#include <QSaveFile>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace {

class CsvWriter : public TSheetWriter
{
public:
    explicit CsvWriter(const QString& path) : m_file(path)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            fail();
        m_file.write("\xEF\xBB\xBF");
    }

    void setColumnWidth(int, double) override {}
    bool numbersAsText() const override { return true; }

    void text(int column, const QString& value, bool) override { put(column, inert(value)); }

    void number(int column, double, const std::string&, const QString& shown) override
    {
        put(column, shown);
    }

    void endRow() override
    {
        QStringList cells;
        for (const QString& cell : m_cells)
            cells << quoted(cell);
        m_file.write(cells.join(QLatin1Char(';')).toUtf8());
        m_file.write("\r\n");
        m_cells.clear();
    }

    void finish() override
    {
        if (!m_file.commit())
            fail();
    }

    void discard() override { m_file.cancelWriting(); }

private:
    void put(int column, const QString& value)
    {
        if (m_cells.size() <= static_cast<std::size_t>(column))
            m_cells.resize(static_cast<std::size_t>(column) + 1);
        m_cells[static_cast<std::size_t>(column)] = value;
    }

    //! A text a spreadsheet would take for a formula (a supplier's name that begins with "=",
    //! say) is kept a text by a leading apostrophe; XLSX stores texts as texts and needs none.
    static QString inert(const QString& text)
    {
        static const QString starts = QStringLiteral("=+-@\t\r");
        if (!text.isEmpty() && starts.contains(text.front()))
            return QLatin1Char('\'') + text;
        return text;
    }

    static QString quoted(const QString& cell)
    {
        if (!cell.contains(QLatin1Char(';')) && !cell.contains(QLatin1Char('"')) &&
            !cell.contains(QLatin1Char('\n')) && !cell.contains(QLatin1Char('\r')))
            return cell;
        QString out = cell;
        out.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + out + QLatin1Char('"');
    }

    [[noreturn]] void fail() const
    {
        throw std::runtime_error(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2. Verifique a pasta e o "
                           "espaço em disco e exporte de novo.")
                .arg(m_file.fileName(), m_file.errorString())
                .toStdString());
    }

    QSaveFile m_file;
    std::vector<QString> m_cells;
};

} // namespace

std::unique_ptr<TSheetWriter> MakeCsvWriter(const QString& path)
{
    return std::make_unique<CsvWriter>(path);
}
