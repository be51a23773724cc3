// The XLSX writer: libxlsxwriter in constant-memory mode (rows go to a temporary file as they are
// completed; the workbook is zipped when it is closed).
#include "sheetwriter_formats.h"

#include <QFile>
#include <map>
#include <stdexcept>
#include <xlsxwriter.h>

namespace {

// The workbook owns the sheet and the formats made from it, so m_sheet, m_bold and the pointers in
// m_formats are dead once m_workbook is closed or freed. Cells go to row m_row, which endRow only
// moves down: constant-memory mode cannot go back to a row already flushed.
class XlsxWriter : public TSheetWriter
{
public:
    explicit XlsxWriter(const QString& path) : m_path(path), m_encodedPath(QFile::encodeName(path))
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_workbook = workbook_new_opt(m_encodedPath.constData(), &options);
        if (m_workbook)
            m_sheet = workbook_add_worksheet(m_workbook, "Consulta");
        if (!m_workbook || !m_sheet)
            fail(QStringLiteral("a planilha não pôde ser criada"));
        m_bold = workbook_add_format(m_workbook);
        format_set_bold(m_bold);
    }
    ~XlsxWriter() override
    {
        // Null after finish or discard, which both give the workbook up; what is left to free here
        // is a workbook abandoned without either call.
        if (m_workbook)
            lxw_workbook_free(m_workbook);
    }
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    void setColumnWidth(int column, double characters) override
    {
        worksheet_set_column(m_sheet, static_cast<lxw_col_t>(column),
                             static_cast<lxw_col_t>(column), characters, nullptr);
    }

    bool numbersAsText() const override { return false; }

    void text(int column, const QString& value, bool bold) override
    {
        // An empty text leaves the cell unwritten, even when bold is asked for.
        if (value.isEmpty())
            return;
        check(worksheet_write_string(m_sheet, m_row, static_cast<lxw_col_t>(column),
                                     value.toUtf8().constData(), bold ? m_bold : nullptr));
    }

    void number(int column, double value, const std::string& excelFormat, const QString&) override
    {
        check(worksheet_write_number(m_sheet, m_row, static_cast<lxw_col_t>(column), value,
                                     format(excelFormat)));
    }

    void endRow() override { ++m_row; }

    void finish() override
    {
        lxw_workbook* workbook = m_workbook;
        // Cleared before the close, so that neither the destructor nor a later discard frees the
        // workbook a second time when fail throws below.
        m_workbook = nullptr; // closed (and freed) whatever the outcome
        const lxw_error error = workbook_close(workbook);
        if (error != LXW_NO_ERROR) {
            QFile::remove(m_path);
            fail(QString::fromUtf8(lxw_strerror(error)));
        }
    }

    void discard() override
    {
        if (m_workbook) {
            lxw_workbook_free(m_workbook);
            m_workbook = nullptr;
        }
        QFile::remove(m_path);
    }

private:
    // Keeps one format per distinct format string: a thousand cells with "0.00" share the one made
    // for the first of them. An empty string gives nullptr, which libxlsxwriter takes as the
    // default cell format.
    lxw_format* format(const std::string& excelFormat)
    {
        if (excelFormat.empty())
            return nullptr;
        auto [it, added] = m_formats.try_emplace(excelFormat, nullptr);
        if (added) {
            it->second = workbook_add_format(m_workbook);
            format_set_num_format(it->second, excelFormat.c_str());
        }
        return it->second;
    }

    void check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            fail(QString::fromUtf8(lxw_strerror(error)));
    }

    [[noreturn]] void fail(const QString& why) const
    {
        throw std::runtime_error(
            QStringLiteral("Não foi possível gravar a planilha %1: %2. Verifique a pasta e o "
                           "espaço em disco e exporte de novo.")
                .arg(m_path, why)
                .toStdString());
    }

    QString m_path;
    QByteArray m_encodedPath;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_bold = nullptr;
    std::map<std::string, lxw_format*> m_formats;
    // Counted from 0, as libxlsxwriter does; a row that got no cells still advances it.
    lxw_row_t m_row = 0;
};

} // namespace

std::unique_ptr<TSheetWriter> MakeXlsxWriter(const QString& path)
{
    return std::make_unique<XlsxWriter>(path);
}
