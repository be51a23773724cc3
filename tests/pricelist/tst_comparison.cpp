// The buyer's comparison tools on the real consultation screen, against the application server
// on demo data: the best-price marks in both modes (drawn in the visible price column), the
// export from the Operação menu read back, and "Preço a vista equiv." fetching the terms of the
// whole load in one call.
#include "Cli_sup03000.h"
#include "Cli_sup03000_form.h"
#include "brimora.h"
#include "consultationfixture.h"
#include "dtmdbgeral.h"
#include "hostapplication.h"
#include "hostclock.h"
#include "recordinguiservice.h"
#include "screencreation.h"
#include "serverfixture.h"
#include "tbtnpesquisa.h"
#include "tdateeditplus.h"
#include "tdbedit.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "tdbgridsort.h"
#include "tmaskedit.h"
#include "tspinedit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionHeader>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

using pricelisttest::ConsultationFixture;

namespace {

// The screen tests compare grabbed pixels with these two colours exactly, so a change to the shade
// the grid paints has to be repeated here. The first is a best cell's fill; the second is also the
// colour of the corner drawn on a selected best cell.
const QColor kBestBackground(198, 239, 206);
const QColor kBestText(0, 97, 0);

} // namespace

// Qt Test runs the private slots as test functions, in the order declared, and feeds a slot from
// its _data twin where there is one. Inheriting the fixture privately gives them openAndLoad, m_ui
// (dialogs and messages) and m_server (recorded calls and faults) without adding slots to the run.
class TstComparison : public QObject, private ConsultationFixture
{
    Q_OBJECT

private:
    //! The best payable price of each product, worked out from the rows' own prices.
    static std::map<std::string, double> bestByProduct(platform::TClientDataSet& t)
    {
        // Walks the whole dataset and leaves its cursor at the end, so callers go back with
        // First(). A product without a usable price gets no entry, and callers must read a missing
        // key as "no best price" rather than as zero.
        std::map<std::string, double> best;
        for (t.First(); !t.Eof(); t.Next()) {
            const double v = t.FieldByName("VRPRECAJUST").AsFloat();
            // Written as !(v > 0) so that zero, negative and not-a-number prices all drop out; one
            // of them would otherwise become the minimum or spoil the comparison.
            if (t.FieldByName("VRPRECUNIITM").IsNull() || !(v > 0))
                continue;
            // try_emplace stores the price for the first row of a product and otherwise returns
            // the existing entry. Prices 10, 8 and 9 go in as 10, drop to 8 and stay at 8.
            auto [it, added] = best.try_emplace(t.FieldByName("CDPRODUTO").AsString(), v);
            if (!added)
                it->second = std::min(it->second, v);
        }
        return best;
    }

private slots:
    void initTestCase() { startFixture(); }

    // Qt Test calls this after each test function and each of its data rows, also after a failed
    // one. The restart test calls it by hand as well, so resetAfterTest() has to stand being run
    // again when the screen is already gone.
    void cleanup() { resetAfterTest(); }

    void cleanupTestCase() { stopFixture(); }

    // priceField names the price column visible in that mode, where the mark has to be drawn.
    // compared says whether the load has products with several rows, and so whether there is
    // anything to compare.
    void bestPricesAreMarkedInTheVisiblePriceColumn_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("branchMode");
        QTest::addColumn<QString>("priceField");
        QTest::addColumn<bool>("compared");
        QTest::newRow("whole company") << "0001" << false << "VRPRECAJUST" << true;
        QTest::newRow("branch mode") << "0004" << true << "VRPRECUNIFILIAL" << true;
        // Every row is its product's only one: nothing is marked, "% acima do melhor" is gone.
        QTest::newRow("branch mode, one row per product")
            << "0006" << true << "VRPRECUNIFILIAL" << false;
    }

    void bestPricesAreMarkedInTheVisiblePriceColumn()
    {
        QFETCH(QString, branch);
        QFETCH(bool, branchMode);
        QFETCH(QString, priceField);
        QFETCH(bool, compared);
        TfrmConsListPrec& s = openAndLoad(branch, branchMode);
        platform::TClientDataSet& t = s.data.cdsProduto;
        QVERIFY(t.RecordCount() > 0);
        // The title menu's entry for the percentage column is found by its object name,
        // "actColuna" followed by the field name. It is hidden, not just unchecked, when the load
        // offers no comparison.
        auto* percentEntry = s.dbgProduto->findChild<QAction*>("actColunaPCACIMAMELHOR");
        QCOMPARE(percentEntry->isVisible(), compared);
        // The entry for both columns still has to work here: it shows the present-value column and
        // leaves out the percentage, which would be empty in all rows.
        if (!compared) {
            s.actCompararPrecos->trigger();
            QVERIFY(!s.dbgProduto->ColumnByField("PCACIMAMELHOR")->Visible());
            QVERIFY(s.dbgProduto->ColumnByField("VRPRECAVISTA")->Visible());
            for (t.First(); !t.Eof(); t.Next()) {
                QVERIFY(!s.bestProduto.markOfRecord(t).best);
                QVERIFY(t.FieldByName("PCACIMAMELHOR").IsNull());
            }
            return;
        }
        // The expected marks are worked out apart from the screen's own code. The best comes from
        // VRPRECAJUST in both modes, while branch mode reads the row's price from VRPRECUNIFILIAL,
        // so the marks come out right as long as the two fields agree.
        const std::map<std::string, double> best = bestByProduct(t);
        int marked = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            const std::string product = t.FieldByName("CDPRODUTO").AsString();
            const double price = t.FieldByName(priceField.toStdString()).AsFloat();
            const auto it = best.find(product);
            // Prices are compared as whole hundred-thousandths, so floating-point noise cannot
            // separate equal ones: 12.345670001 and 12.34567 both become 1234567. A row without
            // VRPRECUNIITM is not a best row, even if its other price field matches.
            const bool isBest = it != best.end() && !t.FieldByName("VRPRECUNIITM").IsNull() &&
                                std::llround(price * 1e5) == std::llround(it->second * 1e5);
            QCOMPARE(s.bestProduto.markOfRecord(t).best, isBest);
            const platform::TField& percent = t.FieldByName("PCACIMAMELHOR");
            // A best row has no distance to show, and a product without a best price has nothing
            // to measure from, so the field is null in both cases, not zero.
            if (isBest || it == best.end()) {
                QVERIFY(percent.IsNull());
            } else {
                // The percentage is relative to the best price, not to the row's own: 11 against a
                // best of 10 gives (11 - 10) * 100 / 10 = 10.
                QVERIFY(std::abs(percent.AsFloat() - (price - it->second) * 100 / it->second) <
                        1e-9);
            }
            marked += isBest ? 1 : 0;
        }
        // At least one mark for each product that has a best price. Rows tied at the lowest price
        // are all marked, so the count may exceed the number of products.
        QCOMPARE(marked >= static_cast<int>(best.size()), true);

        // The first row of the grid that is a best row is drawn green in the visible price
        // column, and the tooltip says so.
        TDBGrid& grid = *s.dbgProduto;
        const int column = grid.IndexOfColumn(grid.ColumnByField(priceField.toStdString()));
        QVERIFY(grid.Columns()[static_cast<std::size_t>(column)]->Visible());
        // row is counted along with the dataset's cursor because the grid shows the records in
        // dataset order; it ends as the model row of the first marked record.
        t.First();
        int row = 0;
        while (!s.bestProduto.markOfRecord(t).best) {
            t.Next();
            ++row;
        }
        t.Next(); // the cell is not the selected one
        // The grab holds just what the viewport shows, so the cell has to be scrolled into sight
        // first, and its rectangle is asked for after scrolling, when it has its final place.
        grid.scrollTo(grid.model().index(row, column));
        const QImage image = grid.viewport()->grab().toImage();
        const QRect cell = grid.visualRect(grid.model().index(row, column));
        // The pixel lies just inside the bottom left corner, clear of the grid line and normally
        // of the price's digits, so it shows the plain fill.
        QCOMPARE(image.pixelColor(cell.left() + 1, cell.bottom() - 1), kBestBackground);

        // Selected, the cell keeps the selection's colours; a green corner tells it is the best.
        grid.setCurrentIndex(grid.model().index(row, column));
        // Selecting the cell may have scrolled the grid, so the position, the picture and the
        // rectangle are all taken again instead of reusing those above.
        grid.scrollTo(grid.model().index(row, column), QAbstractItemView::PositionAtCenter);
        const QImage selected = grid.viewport()->grab().toImage();
        const QRect at = grid.visualRect(grid.model().index(row, column));
        QCOMPARE(selected.pixelColor(at.left() + 1, at.bottom() - 1),
                 grid.palette().color(QPalette::Active, QPalette::Highlight));
        // The corner is drawn at the top right. The next check reads the top left of the same
        // cell, to prove that the colour is confined to the corner and does not run along the
        // whole upper edge.
        QCOMPARE(selected.pixelColor(at.right() - 1, at.top() + 1), kBestText);
        QVERIFY(selected.pixelColor(at.left() + 1, at.top() + 1) != kBestText);
    }

    void exportFromTheOperacaoMenuWritesTheViewAsShown()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        // The percentage column starts hidden and the export writes visible columns, so it is
        // switched on first. The present-value column stays off and must be absent from the file.
        s.dbgProduto->findChild<QAction*>("actColunaPCACIMAMELHOR")->trigger();
        QTemporaryDir dir;
        const QString path = dir.filePath("vista.csv");
        // This answers the dialogs the screen opens while exporting. It captures locals by
        // reference, so it is taken away again right after the export, before any later dialog
        // could call it.
        m_ui->answer = [&](QDialog& d) {
            auto* files = qobject_cast<QFileDialog*>(&d);
            // Any dialog other than the export's file dialog is rejected, so an unexpected
            // question makes the export fail here instead of being confirmed unnoticed.
            if (!files || d.objectName() != QLatin1String("dlgExportar"))
                return int(QDialog::Rejected);
            files->selectFile(path);
            return int(QDialog::Accepted);
        };
        s.mnuExportar->trigger();
        m_ui->answer = nullptr;
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('|')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first three bytes are dropped before decoding so that the title compares equal. The
        // last line also ends in a line break, which leaves one empty string at the end of the
        // list.
        const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split("\r\n");
        // value() gives an empty string for an index past the end, so a file that is too short
        // fails the comparison instead of stopping the program.
        QCOMPARE(lines.value(0), QStringLiteral("Consulta Lista de Preço - Online - por Produto"));
        QCOMPARE(lines.value(1), QStringLiteral("Região;002 - Sudeste"));
        // The prices carry the processing branch's adjustments.
        QCOMPARE(lines.value(2),
                 QStringLiteral("Filial;Todas (preços com os ajustes da filial 0001)"));
        // The price list as the filter panel shows it.
        QCOMPARE(lines.value(4), QStringLiteral("Lista de preço;semana %1 a %2, de %3 a %4")
                                     .arg(s.speValInicial->text(), s.speValFinal->text(),
                                          s.depValInicial->text(), s.depValFinal->text()));
        QVERIFY(lines.value(5).startsWith(QStringLiteral("Comprador;")));
        // The whole time stamp is compared, which works because the tests run on a fixed clock.
        QCOMPARE(lines.value(6), QStringLiteral("Data da exportação;16/12/2026 00:00"));
        // The column titles are at index 8 and the records start at index 9; the slice and the
        // size check below build on that.
        const QStringList heads = lines.value(8).split(';');
        QCOMPARE(heads.first(), QStringLiteral("Código"));
        QVERIFY(heads.contains(QStringLiteral("% acima do melhor")));
        QVERIFY(!heads.contains(QStringLiteral("Preço a vista equiv."))); // hidden
        QCOMPARE(heads.last(), QStringLiteral("Melhor"));
        platform::TClientDataSet& t = s.data.cdsProduto;
        const QStringList rows = lines.mid(9, t.RecordCount());
        // Nine lines before the records, one for each record and the empty string after the last
        // line break: five records make 9 + 5 + 1 = 15.
        QCOMPARE(lines.size(), 9 + t.RecordCount() + 1);
        const auto percentAt = heads.indexOf(QStringLiteral("% acima do melhor"));
        const auto dispAt = heads.indexOf(QStringLiteral("Disp."));
        QVERIFY(dispAt >= 0);
        int row = 0;
        int above = 0;
        // File and dataset are read side by side, which also checks that the export keeps the
        // grid's order. The row counter is stepped in the loop header so that the continue below
        // cannot leave it behind.
        for (t.First(); !t.Eof(); t.Next(), ++row) {
            // A plain split, without regard to quoting: the cell positions hold as long as no
            // exported text has a semicolon in it.
            const QStringList cells = rows[row].split(';');
            QCOMPARE(cells.last(),
                     s.bestProduto.markOfRecord(t).best ? QStringLiteral("Sim") : QString());
            QCOMPARE(cells[dispAt], t.FieldByName("IDPRECALT").AsString() == "S"
                                        ? QStringLiteral("Sim")
                                        : QStringLiteral("Não"));
            // A number as a spreadsheet reads it: decimal comma, no percent sign.
            const platform::TField& percent = t.FieldByName("PCACIMAMELHOR");
            // A row without a percentage must be written as an empty cell; a zero would read as
            // "equal to the best".
            if (percent.IsNull()) {
                QCOMPARE(cells[percentAt], QString());
                continue;
            }
            ++above;
            bool number = false;
            const double read =
                QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(cells[percentAt], &number);
            QVERIFY2(number, qPrintable(cells[percentAt]));
            // The tolerance is wider than the one used on the field itself, because the value has
            // been through its written form.
            QVERIFY(std::abs(read - percent.AsFloat()) < 1e-4);
        }
        // Without a row that has a percentage the number checks above would be skipped and the
        // test would pass having proved nothing.
        QVERIFY(above > 0);
        QCOMPARE(s.stbStatus->currentMessage(), QStringLiteral("%1 linhas exportadas para %2")
                                                    .arg(t.RecordCount())
                                                    .arg(QDir::toNativeSeparators(path)));
    }

    void presentValueColumnFetchesTheTermsOfTheLoadOnce()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        TColumn* column = s.dbgProduto->ColumnByField("VRPRECAVISTA");
        QVERIFY(!column->Visible());
        // The titles' menu: the grid's own entry, the added columns, the one entry for both.
        QStringList names;
        for (const QAction* action : s.dbgProduto->horizontalHeader()->actions())
            names << action->objectName();
        // The list is compared in order, not as a set: the entry is taken by its position, 2, a
        // few lines further down.
        QCOMPARE(names, (QStringList{"actRestaurarColunas", "actColunaPCACIMAMELHOR",
                                     "actColunaVRPRECAVISTA", "actCompararPrecos",
                                     "actColunaQTCOTACOES", "actColunaVRPRECMINIMO",
                                     "actColunaVRPRECMEDIO", "actColunaVRPRECMAXIMO",
                                     "actColunaPCVARLISTAANT", "actFiltrarColuna"}));
        QAction* show = s.dbgProduto->horizontalHeader()->actions()[2];
        QCOMPARE(show->text(), QStringLiteral("Preço a vista equiv."));
        QVERIFY(!show->isChecked());
        show->trigger();
        QVERIFY(column->Visible());
        // Making the column visible is what fetches the terms. One call has to cover all rows of
        // the load; a call per row or per payment form would show up here as a larger count.
        const auto calls = m_server->argsOf("GetPrazoPgtoLista");
        QCOMPARE(calls.size(), std::size_t(1));
        // The recorded arguments are a JSON array in text form. The first is the code that the
        // export prints on its "Região" line, the fourth the operator the screen is working for.
        const auto args = nlohmann::json::parse(calls[0]);
        QCOMPARE(args[0].get<std::string>(), std::string("002"));
        QCOMPARE(args[3].get<std::string>(), s.stCdOperador.toStdString());

        platform::TClientDataSet& t = s.data.cdsProduto;
        int byForm = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            const platform::TField& value = t.FieldByName("VRPRECAVISTA");
            const std::string mode = t.FieldByName("IDTPFOPGTCOL").AsString();
            // A null value is passed over here because a row of this mode may lack what the
            // calculation needs; byForm makes sure that some rows were really calculated.
            if (mode == "V" && !value.IsNull()) {
                ++byForm;
                // Paid later than today at a positive rate: worth less than the price.
                QVERIFY(value.AsFloat() < t.FieldByName("VRPRECAJUST").AsFloat());
            }
            // A row with no payment mode has nothing to discount, so its present value is the
            // price itself.
            if (mode.empty())
                QCOMPARE(value.AsFloat(), t.FieldByName("VRPRECAJUST").AsFloat());
        }
        QVERIFY(byForm > 0);

        // The supplier view of the same selection uses the same terms.
        s.pgcPadrao->setCurrentWidget(s.tshFornecedor);
        // Lets the events posted by the tab change run, so that the supplier view is in place
        // before its column is switched on.
        QApplication::processEvents();
        s.dbgFornecedor->findChild<QAction*>(QStringLiteral("actColunaVRPRECAVISTA"))->trigger();
        // Still one: the terms belong to the selection and not to a grid, so the second view takes
        // them from the first fetch.
        QCOMPARE(m_server->argsOf("GetPrazoPgtoLista").size(), std::size_t(1));
    }

    void failedTermsCallLeavesTheValuesEmpty()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        // The fault is set after the load, so the rows are there and just the call made by showing
        // the column fails.
        m_server->setFault("GetPrazoPgtoLista",
                           {500, R"({"error":{"code":"x","message":"Servidor em falha."}})"});
        s.dbgProduto->findChild<QAction*>(QStringLiteral("actColunaVRPRECAVISTA"))->trigger();
        // The buyer asked for the column, so the server's own text has to reach them in a message.
        // The failure during a load, tested below, is reported differently.
        QVERIFY2(m_ui->messages.join('|').contains(QStringLiteral("Servidor em falha.")),
                 qPrintable(m_ui->messages.join('|')));
        platform::TClientDataSet& t = s.data.cdsProduto;
        for (t.First(); !t.Eof(); t.Next()) {
            // Rows of this mode depend on the fetched terms. They must stay null, since a price
            // left in their place would pass for a calculated value.
            if (t.FieldByName("IDTPFOPGTCOL").AsString() == "V")
                QVERIFY(t.FieldByName("VRPRECAVISTA").IsNull());
        }
        // Shown again once the server answers: the call is made again.
        m_server->clearFaults();
        s.ensurePaymentTerms();
        // The failed call is recorded too: one failure and one retry make two. A failure must
        // therefore not be remembered as "terms already fetched".
        QCOMPARE(m_server->argsOf("GetPrazoPgtoLista").size(), std::size_t(2));
    }

    void termsFailureOnALoadSaysSoInTheStatusBarOnly()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        // Shown while the supplier view is not loaded yet: its load fetches the terms.
        s.dbgFornecedor->findChild<QAction*>(QStringLiteral("actColunaVRPRECAVISTA"))->trigger();
        // Switching the column on in a view without data makes no call; the wish is kept until the
        // load, which is where the fault set next strikes.
        QCOMPARE(m_server->argsOf("GetPrazoPgtoLista").size(), std::size_t(0));
        m_server->setFault("GetPrazoPgtoLista",
                           {500, R"({"error":{"code":"x","message":"Servidor em falha."}})"});
        s.mnuFornecedor->trigger();
        // Here the terms are a side step of opening a view, so the failure must neither interrupt
        // with a message nor stop the load; the dataset is open afterwards.
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('|')));
        QVERIFY(s.data.cdsFornecedor.Active());
        // The load's own steps all ran: the detail panel follows the supplier view.
        QCOMPARE(s.dbeProduto->DataSource(), &s.data.dtsFornecedor);
        QCOMPARE(s.dbeCdFormPgto->DataSource(), &s.data.dtsFornecedor);
        QCOMPARE(s.stbStatus->currentMessage(),
                 QStringLiteral("Preço a vista equiv. não calculado: Servidor em falha."));
    }

    void addedColumnsStartHiddenAndTheBuyersChoicesOutliveARestart()
    {
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("comprador.ini"));
        // Set before the frame and the screen exist, so that what they read and store goes to this
        // test's own file.
        THostApplication::instance().setSettingsFile(settings);
        QMainWindow frame;
        showHostFrame(frame);
        // A scope guard: "this" merely serves as a non-null pointer, and the deleter destroys
        // nothing. It runs on any way out, including the early return of a failed check. Being
        // declared after frame and dir it runs before they are destroyed, so the screen closes
        // while its frame and settings folder still exist.
        const std::unique_ptr<QObject, std::function<void(QObject*)>> leave(this, [this](QObject*) {
            cleanup();
            THostApplication::instance().setMdiArea(nullptr);
            THostApplication::instance().setSettingsFile(QString());
        });
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        // The design's twenty columns, of which each mode shows some.
        const std::set<std::string> design = {
            "CDARVPROD",    "NMPRODUTO",    "NMFANTFORN",   "NMMARCA",
            "CDPRODARVOL",  "NMPRODUTOOL",  "VRPRECUNIITM", "VRPRECUNIFILIAL",
            "VRPRECAJUST",  "VRPRECECOITM", "VRPRECOITMPI", "VRPRECOVNDORDEM",
            "VRMINITCOLE",  "QTMINITCOLE",  "SGUNIDADE",    "IDPRECALT",
            "NRSEQPRELIST", "DTINIVALITM",  "DTFINVALITM",  "QTDIASPRAZOEXPED"};
        auto shown = [](const TDBGrid& grid, const char* field) {
            return grid.ColumnByField(field)->Visible();
        };
        // Kept outside the block because the second session has to find the sort on the same
        // column.
        int nameColumn = -1;
        {
            // The first session lives in this block. cleanup() at its end closes the screen, so
            // the reference must not be used after it; the second session opens its own.
            TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
            for (TDBGrid* grid : {s.dbgProduto, s.dbgFornecedor}) {
                // Checks one direction: a visible column must belong to the design. A design
                // column may be hidden, as that depends on the mode.
                for (const auto& column : grid->Columns())
                    QVERIFY2(!column->Visible() || design.count(column->FieldName()),
                             column->FieldName().c_str());
            }
            QVERIFY(!s.actCompararPrecos->isChecked());
            // One entry shows them in both views; hiding one of them unchecks it.
            s.actCompararPrecos->trigger();
            for (TDBGrid* grid : {s.dbgProduto, s.dbgFornecedor})
                QVERIFY(shown(*grid, "PCACIMAMELHOR") && shown(*grid, "VRPRECAVISTA"));
            QVERIFY(s.actCompararPrecos->isChecked());
            // Hides the column in the product view alone. From here on the two grids differ, which
            // is how the second session can tell that each one stores its own choice.
            s.dbgProduto->findChild<QAction*>(QStringLiteral("actColunaVRPRECAVISTA"))->trigger();
            QVERIFY(!s.actCompararPrecos->isChecked());
            // Sorted by product name, descending: two clicks on its title.
            nameColumn = s.dbgProduto->IndexOfColumn(s.dbgProduto->ColumnByField("NMPRODUTO"));
            for (int click = 0; click < 2; ++click)
                emit s.dbgProduto->horizontalHeader()->sectionClicked(nameColumn);
            QCOMPARE(TDBGridSort::of(*s.dbgProduto)->SortDirection(),
                     TDBGridSort::Direction::Descending);
            THostApplication::instance().subWindowOf(&s)->showMaximized();
            cleanup();
        }
        // The next session reads the file anew.
        THostApplication::instance().setSettingsFile(settings);
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        QVERIFY(shown(*s.dbgProduto, "PCACIMAMELHOR"));
        QVERIFY(!shown(*s.dbgProduto, "VRPRECAVISTA"));
        QVERIFY(s.dbgProduto->findChild<QAction*>(QStringLiteral("actColunaPCACIMAMELHOR"))
                    ->isChecked());
        // The supplier view's grid takes its choice when first shown.
        s.mnuFornecedor->trigger();
        QVERIFY(shown(*s.dbgFornecedor, "PCACIMAMELHOR") &&
                shown(*s.dbgFornecedor, "VRPRECAVISTA"));
        // Checked, although the product grid still hides one of the two columns: the entry speaks
        // of the view in front, and the supplier view shows both.
        QVERIFY(s.actCompararPrecos->isChecked());
        const TDBGridSort& sort = *TDBGridSort::of(*s.dbgProduto);
        QCOMPARE(sort.SortColumn(), nameColumn);
        QCOMPARE(sort.SortDirection(), TDBGridSort::Direction::Descending);
        TDBGridModel& model = s.dbgProduto->model();
        // A restored arrow alone would not prove sorted rows, so the first name is compared with
        // the last. Equality is allowed for lists that begin and end with the same name.
        QVERIFY(model.index(0, nameColumn).data().toString() >=
                model.index(model.rowCount() - 1, nameColumn).data().toString());
        QVERIFY(THostApplication::instance().subWindowOf(&s)->isMaximized());
    }

    void frozenColumnsShowTheRowsOfTheScrolledPart_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("branchMode");
        QTest::newRow("whole company") << "0001" << false;
        QTest::newRow("branch mode, one row per product") << "0006" << true;
    }

    void frozenColumnsShowTheRowsOfTheScrolledPart()
    {
        QFETCH(QString, branch);
        QFETCH(bool, branchMode);
        TfrmConsListPrec& s = openAndLoad(branch, branchMode);
        // A few rows in sight, so that even the shortest view scrolls.
        TDBGrid& grid = *s.dbgProduto;
        // Room for the titles and one and a half rows: with rows of 20 pixels that is 30 pixels of
        // data. The frame is counted twice, for the top and bottom edges.
        grid.setMaximumHeight(grid.horizontalHeader()->height() +
                              grid.verticalHeader()->defaultSectionSize() * 3 / 2 +
                              2 * grid.frameWidth());
        QApplication::processEvents();
        // The frozen columns are a second table view laid over the grid, with a scroll bar of its
        // own that has to follow the grid's.
        auto* frozen = grid.findChild<QTableView*>(QStringLiteral("dbgProdutoFixas"));
        QScrollBar* bar = grid.verticalScrollBar();
        QVERIFY2(bar->maximum() > 0, "the grid must scroll for the case to mean anything");
        // Equal scroll values are not enough, as the two views could still lay out their rows
        // differently; the row found at the top edge of both must also be the same. Pending events
        // run first, so a delayed adjustment counts.
        auto sameRows = [&] {
            QApplication::processEvents();
            return frozen->verticalScrollBar()->value() == bar->value() &&
                   frozen->rowAt(1) == grid.rowAt(1);
        };
        // The second round starts from a view that has already been closed and loaded again, where
        // a link between the scroll bars lost in the reload would show.
        for (int round = 0; round < 2; ++round) {
            bar->setValue(bar->maximum());
            QVERIFY(sameRows());
            // Into the filter panel (the views close) and back into the grid (the view loads).
            QTest::mouseClick(s.speValidadeCol, Qt::LeftButton);
            QApplication::processEvents();
            QVERIFY(!s.data.cdsProduto.Active());
            // Clicks near the bottom right corner, away from the frozen columns on the left, so
            // that the grid itself receives the click.
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                              QPoint(grid.viewport()->width() - 5, grid.viewport()->height() - 5));
            QVERIFY(s.data.cdsProduto.Active());
            QVERIFY2(sameRows(), qPrintable(QStringLiteral("frozen at %1, grid at %2")
                                                .arg(frozen->verticalScrollBar()->value())
                                                .arg(bar->value())));
        }
    }

    void gridTitlesAndStatusLineReadRight()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        TDBGrid& grid = *s.dbgProduto;
        auto at = [&grid](const char* field) {
            return grid.IndexOfColumn(grid.ColumnByField(field));
        };
        // A price keeps its product and its supplier in sight.
        const auto* frozen = grid.findChild<QTableView*>(QStringLiteral("dbgProdutoFixas"));
        for (const char* field : {"CDARVPROD", "NMPRODUTO", "NMFANTFORN"})
            QVERIFY2(!frozen->isColumnHidden(at(field)), field);
        // The first column past the frozen ones, to show that the overlay stops there and does not
        // cover the whole grid.
        QVERIFY(frozen->isColumnHidden(at("NMMARCA")));

        // Every title reads whole beside the sort arrow.
        for (TDBGrid* g : {s.dbgProduto, s.dbgFornecedor}) {
            QHeaderView* header = g->horizontalHeader();
            for (int c = 0; c < header->count(); ++c) {
                if (g->isColumnHidden(c))
                    continue;
                // The style is asked for the width of the title with its sort arrow, as if the
                // column were sorted. So the check covers all visible columns without sorting by
                // each in turn, and follows the font and style in use.
                QStyleOptionHeader option;
                option.initFrom(header);
                option.section = c;
                option.text = g->Columns()[static_cast<std::size_t>(c)]->Title();
                option.sortIndicator = QStyleOptionHeader::SortDown;
                const QSize needed = header->style()->sizeFromContents(QStyle::CT_HeaderSection,
                                                                       &option, {}, header);
                QVERIFY2(needed.width() <= g->columnWidth(c), qPrintable(option.text));
            }
        }
        // What "Disp." stands for, on its title.
        QVERIFY(grid.model()
                    .headerData(at("IDPRECALT"), Qt::Horizontal, Qt::ToolTipRole)
                    .toString()
                    .startsWith(QStringLiteral("Disponível")));

        // "gravado" speaks of the last post until the next row is edited.
        platform::TClientDataSet& t = s.data.cdsProduto;
        // Starts editing the order price of the current record and returns the editor that took
        // the focus, or null if the focus is not in a line edit. Callers check for null before
        // typing.
        auto editOrderPrice = [&] {
            grid.SetSelectedIndex(at("VRPRECOVNDORDEM"));
            QTest::mouseClick(s.sbtAlterar, Qt::LeftButton);
            return qobject_cast<QLineEdit*>(QApplication::focusWidget());
        };
        t.First();
        QLineEdit* editor = editOrderPrice();
        QVERIFY(editor);
        // The typed digits must replace the old price, not be added to it.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("77"));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
        // Return may have posted the record already; the confirm button is pressed just when the
        // dataset is still being edited.
        if (t.State() != platform::TDataSetState::Browse)
            QTest::mouseClick(s.sbtConfirmar, Qt::LeftButton);
        QApplication::processEvents();
        QCOMPARE(s.stbStatus->currentMessage(), QStringLiteral("Preço de venda à ordem gravado."));
        t.Next();
        QApplication::processEvents();
        QVERIFY(editOrderPrice());
        // One typed character is enough to put the record into edit state, and that is the moment
        // the message about the previous row has to go.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
        QApplication::processEvents();
        QCOMPARE(t.State(), platform::TDataSetState::Edit);
        QCOMPARE(s.stbStatus->currentMessage(), QString());
        // Nothing left to store, so the screen closes without asking.
        QTest::mouseClick(s.sbtCancelar, Qt::LeftButton);
        QCOMPARE(t.State(), platform::TDataSetState::Browse);
    }

    void exportOpensInTheLastFolderAndWritesTheMarkedRows()
    {
        QTemporaryDir dir;
        THostApplication::instance().setSettingsFile(dir.filePath(QStringLiteral("c.ini")));
        // The same kind of scope guard as in the restart test: the settings file is let go before
        // the temporary folder holding it is removed, also when a check fails.
        const std::unique_ptr<QObject, std::function<void(QObject*)>> leave(
            this, [](QObject*) { THostApplication::instance().setSettingsFile(QString()); });
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("compras")));
        const QString folder = dir.filePath(QStringLiteral("compras"));
        QString openedIn;
        auto exportTo = [&](const QString& path) {
            m_ui->answer = [&](QDialog& d) {
                auto* files = qobject_cast<QFileDialog*>(&d);
                if (!files)
                    return int(QDialog::Rejected);
                // The folder is noted before selectFile(), which moves the dialog to the folder of
                // the path it is given and would hide where it had opened.
                openedIn = files->directory().absolutePath();
                files->selectFile(path);
                return int(QDialog::Accepted);
            };
            s.mnuExportar->trigger();
            m_ui->answer = nullptr;
        };
        exportTo(folder + QStringLiteral("/todas.csv"));
        // Proves that the folder was not the starting point by chance; otherwise the second export
        // opening there would say nothing about remembering it.
        QVERIFY(openedIn != folder);
        // Two rows marked beside the current one, which stays: the three are written.
        TDBGrid& grid = *s.dbgProduto;
        const int current = s.data.cdsProduto.RecNo();
        // Control-clicks mark rows without moving the current record, which the record number
        // check confirms. The indexes count from zero, so these are the third and fifth rows.
        for (int row : {2, 4})
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier,
                              grid.visualRect(grid.model().index(row, 4)).center());
        QCOMPARE(s.data.cdsProduto.RecNo(), current);
        const QString marked = folder + QStringLiteral("/marcadas.csv");
        exportTo(marked);
        QCOMPARE(openedIn, folder);
        QFile file(marked);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split("\r\n");
        // Nine lines before the records, the current row with the two marked ones, and the empty
        // string after the last line break: 13 in all, however many rows were loaded.
        QCOMPARE(lines.size(), 9 + 3 + 1);
        QCOMPARE(
            s.stbStatus->currentMessage(),
            QStringLiteral("3 linhas exportadas para %1").arg(QDir::toNativeSeparators(marked)));
    }
};

// Supplies main() with a QApplication, which the widgets need. The generated moc file is included
// afterwards because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TstComparison)
#include "tst_comparison.moc"
