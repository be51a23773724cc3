// Export and copy of a data-bound grid as shown, offscreen over a real in-memory table: the CSV
// read back as written, the XLSX read back through LibreOffice (soffice --headless), a cancelled
// or failed export leaving nothing, and Ctrl+C putting tab-separated rows on the clipboard.
#include "clientdataset.h"
#include "sheetwriter.h"
#include "tdbgrid.h"
#include "tdbgridexport.h"
#include "tdbgridmodel.h"
#include "tdbgridsort.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using platform::TClientDataSet;
using platform::TDataSource;
using platform::TField;
using platform::TFieldType;

namespace {

// Exports and copies a sorted, partly hidden grid and compares the result with the exact text
// expected. init loads three fixed rows into a table, binds a grid to it through a data source and
// attaches the sort and export helpers, so a test only has to sort, move or mark before calling
// ExportGrid, GridRowsText or pressing Ctrl+C. Files go to one temporary folder shared by all
// tests, so each test uses its own file names. The XLSX checks convert the file with LibreOffice
// and are skipped where it is not installed. An extra column computed from the table's current row
// shows that each row is current while it is written.
struct Item
{
    const char* code;
    const char* name;
    // Empty means the field is never set and stays null, which must export as an empty cell and
    // not as zero.
    std::optional<double> price;
    double percent;
    // Whole days with the time of day as the fraction: 46011.5 is 20/12/2025 at 12:00:00, while a
    // whole number is shown without a time.
    double date;
};

// 46010 is 19/12/2025; the name with a ';' and a '"' must come back whole from the CSV.
const Item kItems[] = {{"01", "CAFÉ TORRADO", 1234.5, 12.5, 46010},
                       {"02", "ARROZ; TIPO \"1\"", 3.25, 0, 46011.5},
                       {"03", "AÇÚCAR", std::nullopt, 7, 46012}};

// A file that cannot be opened reads as empty, so a missing export fails in the comparison that
// follows.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// For the text LibreOffice writes back. The grid's own CSV is read as bytes, because its first
// three are checked or skipped.
QString readUtf8(const QString& path)
{
    return QString::fromUtf8(readBytes(path));
}

} // namespace

class TDBGridExportTest : public QObject
{
    Q_OBJECT

private slots:
    // The fields must exist before CreateDataSet, and the rows before the grid is shown. Nothing
    // is sorted yet, so the rows stand as 01, 02, 03 until a test sorts them.
    void init()
    {
        m_table = std::make_unique<TClientDataSet>("cdsItem");
        m_table->AddField("CODIGO", TFieldType::String, 2).DisplayLabel = "Código";
        m_table->AddField("NOME", TFieldType::String, 30).DisplayLabel = "Nome";
        TField& price = m_table->AddField("PRECO", TFieldType::Float);
        price.DisplayLabel = "Preço";
        price.DisplayFormat = "#,##0.00";
        TField& percent = m_table->AddField("PERC", TFieldType::Float);
        percent.DisplayLabel = "%";
        // The percent sign here is only text after the number: 12.5 is shown as "12,5 %", not
        // multiplied by 100.
        percent.DisplayFormat = "0.0 %";
        m_table->AddField("DATA", TFieldType::DateTime).DisplayLabel = "Data";
        m_table->AddField("OCULTO", TFieldType::String, 5);
        m_table->CreateDataSet();
        for (const Item& item : kItems) {
            m_table->Append();
            m_table->FieldByName("CODIGO").SetAsString(item.code);
            m_table->FieldByName("NOME").SetAsString(item.name);
            if (item.price)
                m_table->FieldByName("PRECO").SetAsFloat(*item.price);
            m_table->FieldByName("PERC").SetAsFloat(item.percent);
            m_table->FieldByName("DATA").SetAsDateTime(item.date);
            // Filled in every row, so a hidden column that slipped into an export would show as an
            // X in the compared lines.
            m_table->FieldByName("OCULTO").SetAsString("X");
            m_table->Post();
        }
        m_table->First();
        m_source = std::make_unique<TDataSource>("dtsItem");
        m_source->SetDataSet(m_table.get());
        m_grid = std::make_unique<TDBGrid>();
        for (const char* field : {"CODIGO", "NOME", "PRECO", "PERC", "DATA", "OCULTO"})
            m_grid->AddColumn(field);
        // Index 5 is OCULTO. The grid column is hidden, not the field, so the export has to
        // respect what the grid shows.
        m_grid->Columns()[5]->SetVisible(false);
        m_grid->SetDataSource(m_source.get());
        // Both helpers are built on this grid, so their pointers are of use only until cleanup
        // destroys it; the next init replaces them.
        m_sort = new TDBGridSort(*m_grid);
        m_export = new TDBGridExport(*m_grid);
        // The copy keys have no caller to pass options, so they get them from here. That is why
        // Ctrl+C yields the "Melhor" column while a bare GridRowsText does not.
        m_export->Options = [this] { return options(); };
        m_grid->resize(600, 200);
        m_grid->show();
        // The simulated clicks take their positions from visualRect, which needs a window that is
        // shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(m_grid.get()));
        QVERIFY(m_dir.isValid());
    }
    // The grid goes first because it reads through the source, and the source through the table.
    void cleanup()
    {
        m_grid.reset();
        m_source.reset();
        m_table.reset();
    }

    void csvHoldsHeaderBlockVisibleColumnsSortAndMarks()
    {
        m_sort->SortBy(1, TDBGridSort::Direction::Ascending);
        const QString path = m_dir.filePath("vista.csv");
        QVERIFY(ExportGrid(*m_grid, path, options()));
        const QByteArray bytes = readBytes(path);
        // The UTF-8 byte order mark, by which spreadsheets recognise the encoding. It is cut off
        // before the text is split, or it would stick to the title.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
        // Five lines come before the data: the title, two header pairs, a blank line and the
        // column heads. Rows therefore start at index 5 in every export made with options().
        QCOMPARE(lines.mid(0, 5),
                 QStringList({"Consulta de teste", "Região;002 - Sudeste", "Comprador;Ana", "",
                              "Código;Nome;Preço;%;Data;Melhor"}));
        // ARROZ < AÇÚCAR (Ç sorts after R by code point) < CAFÉ.
        QCOMPARE(lines.mid(5, 3),
                 QStringList({"02;\"ARROZ; TIPO \"\"1\"\"\";3,25;0,0 %;20/12/2025 12:00:00;",
                              "03;AÇÚCAR;;7,0 %;21/12/2025;Sim",
                              "01;CAFÉ TORRADO;1.234,50;12,5 %;19/12/2025;"}));
        // The last row ends with a line break too, so the split leaves exactly one empty piece and
        // nothing after it.
        QCOMPARE(lines.mid(8), QStringList({""}));
    }

    void xlsxOpensInLibreOfficeWithValuesAndFormats()
    {
        const QString soffice = QStandardPaths::findExecutable("soffice");
        if (soffice.isEmpty())
            QSKIP("soffice (libreoffice-calc-nogui, see scripts/install-deps) is not installed");
        // Column 2 is the price. Descending gives 1234.5, 3.25 and then the null.
        m_sort->SortBy(2, TDBGridSort::Direction::Descending);
        const QString path = m_dir.filePath("vista.xlsx");
        QVERIFY(ExportGrid(*m_grid, path, options()));
        QProcess convert;
        // A profile inside the temporary folder keeps the run apart from the user's own
        // LibreOffice, which could be open and take over the command. The separate output folder
        // keeps the result from replacing a CSV of the same name that the export test wrote.
        convert.start(soffice,
                      {"--headless", "-env:UserInstallation=file://" + m_dir.filePath("lo"),
                       "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76,1", "--outdir",
                       m_dir.filePath("lido"), path});
        QVERIFY(convert.waitForFinished(120000));
        QCOMPARE(convert.exitCode(), 0);
        const QStringList lines = readUtf8(m_dir.filePath("lido/vista.csv")).split('\n');
        // Five lines before the data plus three rows make eight. On failure the whole text is
        // printed, which tells a bad conversion from a short one.
        QVERIFY2(lines.size() >= 8, qPrintable(lines.join('|')));
        // LibreOffice quotes the text cells: numbers and dates came back as values, under the
        // grid's formats (shown in its en-US defaults); the null price is an empty cell, last
        // when sorted descending.
        QCOMPARE(lines.mid(0, 8),
                 QStringList({"\"Consulta de teste\";;;;;", "\"Região\";\"002 - Sudeste\";;;;",
                              "\"Comprador\";\"Ana\";;;;", ";;;;;",
                              "\"Código\";\"Nome\";\"Preço\";\"%\";\"Data\";\"Melhor\"",
                              "\"01\";\"CAFÉ TORRADO\";1,234.50;12.5 %;19/12/2025;",
                              "\"02\";\"ARROZ; TIPO \"\"1\"\"\";3.25;0.0 %;20/12/2025 12:00:00;",
                              "\"03\";\"AÇÚCAR\";;7.0 %;21/12/2025;\"Sim\""}));
    }

    void cancelledOrFailedExportLeavesNothing()
    {
        for (const char* name : {"cancelada.xlsx", "cancelada.csv"}) {
            const QString path = m_dir.filePath(name);
            int calls = 0;
            // The first call makes 1 < 1 false, so the export is refused at its first report and
            // must return false with no file left behind.
            QVERIFY(!ExportGrid(*m_grid, path, options(), [&](int, int) { return ++calls < 1; }));
            QVERIFY2(!QFile::exists(path), name);
        }
        for (const char* name : {"nao/existe/vista.xlsx", "nao/existe/vista.csv"}) {
            const QString path = m_dir.filePath(name);
            try {
                ExportGrid(*m_grid, path, options());
                // QFAIL records the failure and returns; it does not throw, so the catch below
                // cannot swallow it.
                QFAIL("an export into a missing folder must fail");
            } catch (const std::runtime_error& e) {
                // The message must name the full path, so the user can see which file could not be
                // written.
                QVERIFY2(QString::fromUtf8(e.what()).contains(path), e.what());
            }
            QVERIFY(!QFile::exists(path));
        }
    }

    // The total counts data rows, not lines: the file has five lines above the data, yet the total
    // is 3. The first report comes with no row done, which gives a chance to cancel before any
    // work.
    void progressIsToldUpToTheEnd()
    {
        std::vector<std::pair<int, int>> told;
        QVERIFY(ExportGrid(*m_grid, m_dir.filePath("p.csv"), options(), [&](int done, int total) {
            told.emplace_back(done, total);
            return true;
        }));
        QCOMPARE(told.front(), std::make_pair(0, 3));
        QCOMPARE(told.back(), std::make_pair(3, 3));
    }

    void ctrlCCopiesTheSelectedRowsWithTheHeads()
    {
        m_sort->SortBy(0, TDBGridSort::Direction::Descending);
        // Descending by code shows 03, 02, 01, so record 2 is still item 02. With nothing marked,
        // the current row alone is copied.
        m_table->SetRecNo(2); // 02, shown second
        QTest::keyClick(m_grid.get(), Qt::Key_C, Qt::ControlModifier);
        // The clipboard text is tab separated and needs no quoting, so the name keeps its ';' and
        // single quotes marks as they are, unlike in the CSV.
        QCOMPARE(QApplication::clipboard()->text(),
                 QString("Código\tNome\tPreço\t%\tData\tMelhor\n"
                         "02\tARROZ; TIPO \"1\"\t3,25\t0,0 %\t20/12/2025 12:00:00\t\n"));
        // Rows are numbered from zero in the order shown: 0 is item 03 and 2 is item 01. Row 9
        // does not exist and is left out without an error.
        QCOMPARE(GridRowsText(*m_grid, {0, 2, 9}),
                 QString("Código\tNome\tPreço\t%\tData\n03\tAÇÚCAR\t\t7,0 %\t21/12/2025\n"
                         "01\tCAFÉ TORRADO\t1.234,50\t12,5 %\t19/12/2025\n"));
    }

    void percentPointsAndOwnTextsReadAsValuesInBothFiles()
    {
        TGridExportOptions o = options();
        // Marks PERC as holding percent points. The CSV then drops the sign and writes 12,5, and
        // the XLSX stores a fraction, 0.125, under a percent format.
        o.percentFields = {"PERC"};
        // Replaces the text of one field for the export only; the table still holds "01".
        o.fieldTexts["CODIGO"] = [](const TField& f) {
            return QString::fromStdString("Item " + f.AsString());
        };
        const QString csv = m_dir.filePath("perc.csv");
        QVERIFY(ExportGrid(*m_grid, csv, o));
        const QStringList lines = QString::fromUtf8(readBytes(csv).mid(3)).split("\r\n");
        // A plain number with the decimal comma: a spreadsheet reads it as 12,5, not as text.
        QCOMPARE(lines.value(5), QString("Item 01;CAFÉ TORRADO;1.234,50;12,5;19/12/2025;"));
        QCOMPARE(lines.value(7), QString("Item 03;AÇÚCAR;;7,0;21/12/2025;Sim"));

        // The CSV half has already been checked at this point, so a skip loses only the XLSX half.
        const QString soffice = QStandardPaths::findExecutable("soffice");
        if (soffice.isEmpty())
            QSKIP("soffice (libreoffice-calc-nogui, see scripts/install-deps) is not installed");
        const QString xlsx = m_dir.filePath("perc.xlsx");
        QVERIFY(ExportGrid(*m_grid, xlsx, o));
        QProcess convert;
        convert.start(soffice,
                      {"--headless", "-env:UserInstallation=file://" + m_dir.filePath("lo"),
                       "--convert-to", "csv:Text - txt - csv (StarCalc):59,34,76,1", "--outdir",
                       m_dir.filePath("lido"), xlsx});
        QVERIFY(convert.waitForFinished(120000));
        QCOMPARE(convert.exitCode(), 0);
        // Cutting at every ';' works for index 5 because item 01 has none in its texts; item 02,
        // with "ARROZ; TIPO", would shift the fields.
        const QStringList read = readUtf8(m_dir.filePath("lido/perc.csv")).split('\n');
        // The fraction under a percent format, shown as the grid shows it.
        QCOMPARE(read.value(5).section(';', 3, 3), QString("12.5%"));
        QCOMPARE(read.value(5).section(';', 0, 0), QString("\"Item 01\""));
    }

    // One sequence on purpose: each step starts from the marks and current row the one before it
    // left, so the steps cannot be reordered. The record number and the copied text are checked
    // together, since marking must change the second without the first.
    void marksChooseTheRowsToCopyWithoutMovingTheCurrentRow()
    {
        m_table->SetRecNo(1);
        QApplication::processEvents();
        // Takes a row as shown, from zero, and gives a point in viewport coordinates, computed
        // anew on each call.
        auto rowPoint = [this](int row) {
            return m_grid->visualRect(m_grid->model().index(row, 1)).center();
        };
        // Marks the third row while record 1 stays current. The copy holds both, so the current
        // row counts as chosen along with the marked one.
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(2));
        QCOMPARE(m_table->RecNo(), 1);
        QTest::keyClick(m_grid.get(), Qt::Key_C, Qt::ControlModifier);
        const QString heads("Código\tNome\tPreço\t%\tData\tMelhor\n");
        const QString row1("01\tCAFÉ TORRADO\t1.234,50\t12,5 %\t19/12/2025\t\n");
        const QString row2("02\tARROZ; TIPO \"1\"\t3,25\t0,0 %\t20/12/2025 12:00:00\t\n");
        const QString row3("03\tAÇÚCAR\t\t7,0 %\t21/12/2025\tSim\n");
        QCOMPARE(QApplication::clipboard()->text(), heads + row1 + row3);
        // Ctrl+click again unmarks; Shift+Down stretches from the current row, which stays.
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, Qt::ControlModifier, rowPoint(2));
        QTest::keyClick(m_grid.get(), Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(m_table->RecNo(), 1);
        QTest::keyClick(m_grid.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), heads + row1 + row2);
        // Shift+click marks from the current row to the clicked one.
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowPoint(2));
        QCOMPARE(m_table->RecNo(), 1);
        QTest::keyClick(m_grid.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), heads + row1 + row2 + row3);
        // A right click (the context menu) keeps the marks and the current row.
        QTest::mousePress(m_grid->viewport(), Qt::RightButton, {}, rowPoint(1));
        QTest::mouseRelease(m_grid->viewport(), Qt::RightButton, {}, rowPoint(1));
        QCOMPARE(m_table->RecNo(), 1);
        QTest::keyClick(m_grid.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), heads + row1 + row2 + row3);
        // A plain click moves the current row and ends the marks.
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, rowPoint(1));
        QCOMPARE(m_table->RecNo(), 2);
        QTest::keyClick(m_grid.get(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), heads + row2);
        // "Copiar tudo": the whole view, from the grid's menu.
        auto* all = m_grid->findChild<QAction*>(QStringLiteral("actCopiarTudo"));
        QVERIFY(m_grid->actions().contains(all));
        all->trigger();
        QCOMPARE(QApplication::clipboard()->text(), heads + row1 + row2 + row3);
    }

    void movedColumnsGoInTheOrderShown()
    {
        // Only the visual order changes; the columns keep their logical indexes, so an export that
        // walked those would still begin with "Código".
        m_grid->horizontalHeader()->moveSection(2, 0); // the user drags "Preço" to the front
        const QString path = m_dir.filePath("movida.csv");
        QVERIFY(ExportGrid(*m_grid, path, {}));
        const QStringList lines = QString::fromUtf8(readBytes(path).mid(3)).split("\r\n");
        QCOMPARE(lines.value(0), QString("Preço;Código;Nome;%;Data"));
        QCOMPARE(lines.value(1), QString("1.234,50;01;CAFÉ TORRADO;12,5 %;19/12/2025"));
        QCOMPARE(GridRowsText(*m_grid, {1}).section('\n', 0, 0),
                 QString("Preço\tCódigo\tNome\t%\tData"));
    }

    // A spreadsheet would run a cell that begins with '='. The export puts an apostrophe in front,
    // and the quotes inside the text then cause the usual quoting and doubling.
    void csvTextsThatWouldBeFormulasStayTexts()
    {
        m_table->First();
        m_table->Edit();
        m_table->FieldByName("NOME").SetAsString("=HYPERLINK(\"x\")");
        m_table->Post();
        const QString path = m_dir.filePath("formula.csv");
        QVERIFY(ExportGrid(*m_grid, path, {}));
        const QStringList lines = QString::fromUtf8(readBytes(path).mid(3)).split("\r\n");
        QCOMPARE(lines.value(1),
                 QString("01;\"'=HYPERLINK(\"\"x\"\")\";1.234,50;12,5 %;19/12/2025"));
    }

    void excelFormatsKeepDigitsAndEscapePercent()
    {
        QCOMPARE(ExcelNumberFormat("#,##0.00000"), std::string("#,##0.00000"));
        // In an Excel format a bare % multiplies by 100, so 12.5 would read 1250.0 %. The
        // backslash makes it plain text, as in the grid.
        QCOMPARE(ExcelNumberFormat("0.0 %"), std::string("0.0 \\%"));
    }

private:
    TGridExportOptions options()
    {
        TGridExportOptions s;
        s.title = "Consulta de teste";
        s.header = {{"Região", "002 - Sudeste"}, {"Comprador", "Ana"}};
        // The function takes no row: it reads the table's current record, so whoever calls it must
        // first move the table to the row being written. Only item 03 gets "Sim"; the others give
        // an empty cell.
        s.extraColumns = {{"Melhor", [this] {
                               return m_table->FieldByName("CODIGO").AsString() == "03"
                                          ? QString("Sim")
                                          : QString();
                           }}};
        return s;
    }

    // Created once with the test object and not by init, so files from earlier tests are still
    // there when later ones run.
    QTemporaryDir m_dir;
    std::unique_ptr<TClientDataSet> m_table;
    std::unique_ptr<TDataSource> m_source;
    std::unique_ptr<TDBGrid> m_grid;
    TDBGridSort* m_sort = nullptr;
    TDBGridExport* m_export = nullptr;
};

// The tests need the QApplication this creates, for the widgets as well as for the clipboard.
QTEST_MAIN(TDBGridExportTest)
#include "tdbgridexport_test.moc"
