// The buyer's analysis tools on the real consultation screen, against the application server on
// demo data: the quote-spread columns, the view filters combined with sort and search, the
// status line that lists and clears them, and the comparison printed, read back from its PDF.
#include "Cli_sup03000.h"
#include "Cli_sup03000_form.h"
#include "Cli_sup03000_historychart.h"
#include "Cli_sup03000_scorecarddialog.h"
#include "brimora.h"
#include "consultationfixture.h"
#include "dtmdbgeral.h"
#include "hostapplication.h"
#include "hostclock.h"
#include "recordinguiservice.h"
#include "reportpreview.h"
#include "screencreation.h"
#include "serverfixture.h"
#include "tablescan.h"
#include "tbtnpesquisa.h"
#include "tdateeditplus.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "tdbgridsort.h"
#include "tmaskedit.h"
#include "tspinedit.h"

#include <QAction>
#include <QApplication>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHash>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

using pricelisttest::ConsultationFixture;

namespace {

//! The text of a PDF as pdftotext lays it out, one printed line a line.
QString pdfText(const QString& path)
{
    // Needs the pdftotext program on the path; the final "-" sends the text to standard output,
    // where it is read below.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // A failure comes back as text instead of stopping here, so the caller's checks on the
    // contents fail and can print the reason.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>")
            .arg(QString::fromUtf8(p.readAllStandardError()));
    // Compatibility normalisation turns forms such as a ligature "fi" or a no-break space into
    // plain characters; without it a search for ordinary text could miss what the page shows.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

} // namespace

// Each test opens and loads a screen through the fixture, drives it with actions, keys and clicks,
// and compares it with figures worked out again from the rows. Two recorders supply the evidence:
// m_ui holds messages and counts dialogs, and m_server keeps the arguments of every call. Modal
// dialogs are answered by m_ui->answer, so a test sets it just before the action that opens one
// and resets it afterwards. Qt Test runs only the slots without parameters, which is why helpers
// with parameters can stand among them.
class TstAnalysis : public QObject, private ConsultationFixture
{
    Q_OBJECT

private:
    //! Copies the collections of region 002 of the list the screen picks (next week's, the newest)
    //! into the week before it, at 80 % of their prices, so that the demo data has pairs to
    //! compare.
    void quoteTheScreensListTheWeekBefore()
    {
        {
            // A connection name of its own keeps this apart from the default connection and from
            // any other the program has open.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QStringLiteral("semanaAnterior"));
            // Drops the seven characters of "sqlite:", since the QSQLITE driver takes a bare file
            // path.
            db.setDatabaseName(m_server->database().mid(7));
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The order matters: I1 is filled while C1 still has the original numbers its join
            // needs, and both are renumbered by the same rule so that items still find their
            // collection. Putting 'H' in place of the first character keeps the copies' numbers
            // apart from the originals'. An item at 10.00 is copied at 8.00, so the later list
            // reads as 25 % dearer.
            for (const char* sql :
                 {"CREATE TEMP TABLE C1 AS SELECT * FROM COLEPRECO WHERE CDREGIAO = '002'"
                  " AND DTINIVALCOLE = '2026-12-20'",
                  "CREATE TEMP TABLE I1 AS SELECT I.* FROM ITEMCOLEPRECO I JOIN C1"
                  " ON C1.CDFILIAL = I.CDFILIAL AND C1.NRCOLEPRECO = I.NRCOLEPRECO",
                  "UPDATE C1 SET NRCOLEPRECO = 'H' || substr(NRCOLEPRECO, 2),"
                  " DTINIVALCOLE = '2026-12-13', DTFINVALCOLE = '2026-12-19'",
                  "UPDATE I1 SET NRCOLEPRECO = 'H' || substr(NRCOLEPRECO, 2),"
                  " VRPRECUNIITM = VRPRECUNIITM * 0.8,"
                  " DTINIVALITM = '2026-12-13', DTFINVALITM = '2026-12-19'",
                  "INSERT INTO COLEPRECO SELECT * FROM C1",
                  "INSERT INTO ITEMCOLEPRECO SELECT * FROM I1"})
                QVERIFY2(q.exec(QString::fromLatin1(sql)),
                         qPrintable(q.lastError().text() + QStringLiteral(": ") + sql));
        }
        // Stands outside the inner block because Qt wants every QSqlDatabase and QSqlQuery of a
        // connection destroyed before the connection is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("semanaAnterior"));
    }

private slots:
    void initTestCase() { startFixture(); }

    void cleanup() { resetAfterTest(); }

    void cleanupTestCase() { stopFixture(); }

    //! Triggers an entry of the grid's row menu.
    static void rowMenu(TDBGrid& grid, const char* name)
    {
        // Looking the action up by object name would also find one that is not offered, so its
        // presence among the grid's own actions is checked before it is triggered.
        QAction* action = grid.findChild<QAction*>(QString::fromLatin1(name));
        QVERIFY2(action, name);
        QVERIFY(grid.actions().contains(action));
        action->trigger();
    }

    //! Opens the titles' menu on a column as a buyer does and picks "Filtrar esta coluna..."
    //! with text typed into its dialog.
    void filterColumn(TDBGrid& grid, const char* field, const QString& text)
    {
        QHeaderView* header = grid.horizontalHeader();
        const int section = grid.IndexOfColumn(grid.ColumnByField(field));
        // The position computed below is relative to the visible part of the header, so a column
        // beyond the right edge must first be scrolled into view.
        grid.scrollTo(grid.model().index(0, section));
        const QPoint at(header->sectionViewportPosition(section) + 4, header->height() / 2);
        // Queued before the event is sent: a menu run modally does not return until it closes, and
        // this timer fires inside its loop to close it. The menu only has to open on the right
        // column; the entry itself is triggered further down.
        QTimer::singleShot(0, [] {
            if (QWidget* menu = QApplication::activePopupWidget())
                menu->close();
        });
        // The action triggered later carries no column, so it is the place of this event that
        // tells which one is meant.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
        QApplication::sendEvent(header, &event);
        // The cast is unchecked: the next modal dialog has to be the text input of the column
        // filter. The dialog is never run; the text is set and acceptance reported directly.
        m_ui->answer = [text](QDialog& dialog) {
            static_cast<QInputDialog&>(dialog).setTextValue(text);
            return QDialog::Accepted;
        };
        QAction* action = grid.findChild<QAction*>(QStringLiteral("actFiltrarColuna"));
        QVERIFY(header->actions().contains(action));
        action->trigger();
        // Back to the default, where a dialog is cancelled, so that this text is not offered to a
        // later dialog of another type.
        m_ui->answer = nullptr;
    }

    void spreadColumnsStartHiddenAndSummariseTheProduct()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        platform::TClientDataSet& t = s.data.cdsProduto;
        struct Quotes
        {
            int count = 0;
            // The start values give way to the first quote: only prices above zero get here, so 0
            // is a valid floor for the highest. Quotes of 10, 20 and 60 give count 3, lowest 10,
            // highest 60 and sum 90, hence a mean of 30.
            double lowest = 1e300, sum = 0, highest = 0;
        };
        std::map<std::string, Quotes> byProduct;
        for (t.First(); !t.Eof(); t.Next()) {
            const double v = t.FieldByName("VRPRECAJUST").AsFloat();
            // A row without a unit price, or with an adjusted price of zero, is no quote. A
            // product with such rows only gets no entry in the map, which the last loop relies on.
            if (t.FieldByName("VRPRECUNIITM").IsNull() || !(v > 0))
                continue;
            Quotes& q = byProduct[t.FieldByName("CDPRODUTO").AsString()];
            ++q.count;
            q.lowest = std::min(q.lowest, v);
            q.highest = std::max(q.highest, v);
            q.sum += v;
        }
        QVERIFY(!byProduct.empty());
        for (const char* field : {"QTCOTACOES", "VRPRECMINIMO", "VRPRECMEDIO", "VRPRECMAXIMO"}) {
            // Both views are checked: the column has to exist, start hidden and have its show
            // action in the heading's menu.
            for (TDBGrid* grid : {s.dbgProduto, s.dbgFornecedor}) {
                TColumn* column = grid->ColumnByField(field);
                QVERIFY2(column, field);
                QVERIFY(!column->Visible());
                QAction* show = grid->findChild<QAction*>(QStringLiteral("actColuna") + field);
                QVERIFY(show && grid->horizontalHeader()->actions().contains(show));
            }
        }
        QCOMPARE(s.dbgProduto->ColumnByField("QTCOTACOES")->Title(), QStringLiteral("Cotações"));
        s.dbgProduto->findChild<QAction*>(QStringLiteral("actColunaVRPRECMEDIO"))->trigger();
        QVERIFY(s.dbgProduto->ColumnByField("VRPRECMEDIO")->Visible());
        for (t.First(); !t.Eof(); t.Next()) {
            const auto it = byProduct.find(t.FieldByName("CDPRODUTO").AsString());
            if (it == byProduct.end()) {
                // Without a quote the count is null, not 0.
                QVERIFY(t.FieldByName("QTCOTACOES").IsNull());
                continue;
            }
            const Quotes& q = it->second;
            QCOMPARE(t.FieldByName("QTCOTACOES").AsInteger(), q.count);
            QVERIFY(std::abs(t.FieldByName("VRPRECMINIMO").AsFloat() - q.lowest) < 1e-9);
            // The mean is compared with a tolerance because the order of the additions can change
            // the last digits of a floating-point sum.
            QVERIFY(std::abs(t.FieldByName("VRPRECMEDIO").AsFloat() - q.sum / q.count) < 1e-9);
            QVERIFY(std::abs(t.FieldByName("VRPRECMAXIMO").AsFloat() - q.highest) < 1e-9);
        }
    }

    void filtersCombineWithSortSearchAndTheOtherView()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        platform::TClientDataSet& t = s.data.cdsProduto;
        TDBGrid& grid = *s.dbgProduto;
        // The unfiltered count serves twice: the status line must quote it as the total, and
        // clearing the filters must bring it back.
        const int total = t.RecordCount();
        QVERIFY(total > 0);
        QVERIFY(!s.lblFiltros->isVisible());

        // Sorted by price, highest first, before any filter.
        TDBGridSort* sort = TDBGridSort::of(grid);
        const int price = grid.IndexOfColumn(grid.ColumnByField("VRPRECAJUST"));
        sort->SortBy(price, TDBGridSort::Direction::Descending);

        rowMenu(grid, "actSoMelhores");
        const int best = t.RecordCount();
        // Strictly between none and all; a filter that kept every row would let the checks after
        // it pass without showing anything.
        QVERIFY(best > 0 && best < total);
        for (t.First(); !t.Eof(); t.Next())
            QVERIFY(s.bestProduto.markOfRecord(t).best);
        QVERIFY(s.lblFiltros->isVisible());
        QVERIFY(s.lblFiltros->text().contains(QStringLiteral("Só melhores preços")));
        QVERIFY(s.lblFiltros->text().contains(QStringLiteral("de %1 itens").arg(total)));

        // The supplier of the first shown row on top of it; the sort stays.
        t.First();
        // Read before the filter is applied, because filtering changes which rows the table walks
        // over and can move the current one.
        const std::string supplier = t.FieldByName("CDFORNECED").AsString();
        rowMenu(grid, "actFiltrarFornecedor");
        QVERIFY(t.RecordCount() > 0 && t.RecordCount() <= best);
        for (t.First(); !t.Eof(); t.Next()) {
            QCOMPARE(t.FieldByName("CDFORNECED").AsString(), supplier);
            QVERIFY(s.bestProduto.markOfRecord(t).best);
        }
        QCOMPARE(sort->SortColumn(), price);
        QCOMPARE(sort->SortDirection(), TDBGridSort::Direction::Descending);
        double previous = 1e300;
        // Walks the grid's rows, not the table's records, since the order to check is the one
        // shown: recNoOf maps a shown row to its record, and FieldByName reads that record while
        // scope lives.
        for (int row = 0; row < grid.model().rowCount(); ++row) {
            auto scope = t.ReadRecord(grid.model().recNoOf(row));
            const double v = t.FieldByName("VRPRECAJUST").AsFloat();
            QVERIFY(v <= previous);
            previous = v;
        }
        QCOMPARE(grid.model().rowCount(), t.RecordCount());

        // A column text narrows further: the first shown product's name.
        t.First();
        const QString name = QString::fromStdString(t.FieldByName("NMPRODUTO").AsString());
        // Five letters typed in lower case, so the filter also has to match without regard to
        // case.
        filterColumn(grid, "NMPRODUTO", name.left(5).toLower());
        QVERIFY(t.RecordCount() > 0);
        for (t.First(); !t.Eof(); t.Next()) {
            QVERIFY(QString::fromStdString(t.FieldByName("NMPRODUTO").AsString())
                        .startsWith(name.left(5), Qt::CaseInsensitive));
            QCOMPARE(t.FieldByName("CDFORNECED").AsString(), supplier);
        }
        QVERIFY(s.lblFiltros->text().contains(QStringLiteral("contém")));

        // A search finds only shown rows.
        s.medProduto->setFocus();
        QTest::keyClicks(s.medProduto, name.left(3));
        // Polled with the event loop running, so that search work left to timers or events can
        // take place before the row found is checked.
        QTRY_COMPARE(s.inContPesquisa > 3, true);
        QCOMPARE(t.FieldByName("CDFORNECED").AsString(), supplier);

        // The other view loads filtered.
        s.mnuFornecedorClick();
        platform::TClientDataSet& f = s.data.cdsFornecedor;
        // The supplier view's table is read only after the switch; the filter set in the product
        // view has to be in force there from the start.
        QVERIFY(f.Active() && f.Filtered());
        for (f.First(); !f.Eof(); f.Next())
            QCOMPARE(f.FieldByName("CDFORNECED").AsString(), supplier);

        // Cleared from the status bar: every row comes back in both views.
        QTest::mouseClick(s.sbtLimparFiltros, Qt::LeftButton);
        QCOMPARE(t.RecordCount(), total);
        // One click has to release the tables of both views, not just the one on screen.
        QVERIFY(!t.Filtered() && !f.Filtered());
        QVERIFY(!s.lblFiltros->isVisible());
        // The menu's tick has to go as well, or it would show a filter as on that no longer
        // applies.
        QVERIFY(!grid.findChild<QAction*>(QStringLiteral("actSoMelhores"))->isChecked());
    }

    // A filter that lets nothing through leaves an empty view and says so.
    void filterWithoutMatchesEmptiesTheView()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        filterColumn(*s.dbgProduto, "VRPRECAJUST", QStringLiteral("não é um preço"));
        // The typed words cannot occur in a price, so no row passes; the status line's count tells
        // the user, and no message box appears.
        QVERIFY(s.data.cdsProduto.IsEmpty());
        QVERIFY(s.lblFiltros->text().contains(QStringLiteral("(0 de ")));
        QVERIFY(m_ui->messages.isEmpty());
    }

    void scorecardScoresTheViewExportsAndFiltersBySupplier()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        platform::TClientDataSet& t = s.data.cdsProduto;
        // Worked from the rows: the products each supplier quotes and those where it is best.
        std::map<std::string, std::set<std::string>> quoted, bestOf;
        // Sets count products, not rows: a supplier that quotes one product under two brands adds
        // it once, so two rows give a count of 1.
        for (t.First(); !t.Eof(); t.Next()) {
            const double v = t.FieldByName("VRPRECAJUST").AsFloat();
            if (t.FieldByName("VRPRECUNIITM").IsNull() || !(v > 0))
                continue;
            const std::string supplier = t.FieldByName("CDFORNECED").AsString();
            quoted[supplier].insert(t.FieldByName("CDPRODUTO").AsString());
            if (s.bestProduto.markOfRecord(t).best)
                bestOf[supplier].insert(t.FieldByName("CDPRODUTO").AsString());
        }
        // With a single supplier the sort and the filter below would prove nothing.
        QVERIFY(quoted.size() > 1);
        QVERIFY(s.mnuOperacao->actions().contains(s.mnuPlacarForn));
        s.mnuPlacarForn->trigger();
        TfrmPlacarForn* card = s.frmPlacarForn;
        QVERIFY(card && card->isVisible());
        platform::TClientDataSet& c = card->cdsPlacarForn;
        // Suppliers whose rows all lack a price must have no row here, because they never entered
        // the map.
        QCOMPARE(c.RecordCount(), static_cast<int>(quoted.size()));
        for (c.First(); !c.Eof(); c.Next()) {
            const std::string supplier = c.FieldByName("CDFORNECED").AsString();
            QCOMPARE(c.FieldByName("QTPRODUTOS").AsInteger(),
                     static_cast<long long>(quoted[supplier].size()));
            // A supplier that is nowhere the best has no entry yet; operator[] creates an empty
            // set, which gives the expected 0.
            QCOMPARE(c.FieldByName("QTMELHOR").AsInteger(),
                     static_cast<long long>(bestOf[supplier].size()));
        }
        QVERIFY(card->lblFornecedorUnico->text().startsWith(
            QStringLiteral("Fornecedor único mais barato: ")));

        // Sorted by "Vezes melhor", most first, and exported as shown.
        TDBGrid& grid = *card->dbgPlacarForn;
        const int timesBest = grid.IndexOfColumn(grid.ColumnByField("QTMELHOR"));
        TDBGridSort::of(grid)->SortBy(timesBest, TDBGridSort::Direction::Descending);
        QTemporaryDir dir;
        const QString path = dir.filePath("placar.csv");
        // Only the export's own file dialog is accepted; any other dialog is rejected and leaves
        // no file to open. The lambda holds path by reference, so it is cleared before this
        // function ends.
        m_ui->answer = [&](QDialog& d) {
            auto* files = qobject_cast<QFileDialog*>(&d);
            if (!files || d.objectName() != QLatin1String("dlgExportar"))
                return int(QDialog::Rejected);
            files->selectFile(path);
            return int(QDialog::Accepted);
        };
        QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("btnExportar")),
                          Qt::LeftButton);
        m_ui->answer = nullptr;
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('|')));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first three bytes are the UTF-8 byte order mark; left in place, they would spoil the
        // comparison of the first line.
        const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split("\r\n");
        QCOMPARE(lines.value(0), QStringLiteral("Placar dos fornecedores - por Produto"));
        // The label's text is exported as two cells: "name: value" on the screen becomes
        // "name;value" in the file.
        QVERIFY(lines.contains(card->lblMelhorCompra->text().replace(": ", ";")));
        const int head = static_cast<int>(lines.indexOf(QRegularExpression("^Fornecedor;.*")));
        QVERIFY(head > 0);
        QCOMPARE(lines.value(head).split(';').value(2), QStringLiteral("Vezes melhor"));
        // The search is case-sensitive, so "Vezes melhor;" does not count as a match; what must be
        // absent is a separate "Melhor" mark column.
        QVERIFY(!lines.value(head).contains(QStringLiteral("Melhor;")));
        long long previous = 1LL << 40;
        for (int row = 0; row < c.RecordCount(); ++row) {
            // Data rows follow the heads directly, and cell 2 is the column whose head was checked
            // above. Falling or equal values show that the file follows the grid's sort and not
            // the record order.
            const long long n = lines.value(head + 1 + row).split(';').value(2).toLongLong();
            QVERIFY(n <= previous);
            previous = n;
        }

        // A double click on the first supplier shown filters both views to it.
        const QModelIndex first = grid.model().index(0, 0);
        std::string code;
        {
            // After the sort the first row shown need not be record 1, so its code is read through
            // the grid's mapping, before the clicks change anything.
            auto scope = c.ReadRecord(grid.model().recNoOf(0));
            code = c.FieldByName("CDFORNECED").AsString();
        }
        // As with a real mouse, a single click on the row comes before the double click.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(first).center());
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(first).center());
        QVERIFY(t.Filtered());
        QVERIFY(t.RecordCount() > 0);
        for (t.First(); !t.Eof(); t.Next())
            QCOMPARE(t.FieldByName("CDFORNECED").AsString(), code);
        QVERIFY(s.lblFiltros->text().contains(QStringLiteral("Fornecedor: ")));
    }

    void historyOpensWithF11AndFollowsTheCurrentRow()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        platform::TClientDataSet& t = s.data.cdsProduto;
        QVERIFY(t.RecordCount() > 1);
        t.First();
        const std::string first = t.FieldByName("CDPRODUTO").AsString();
        QVERIFY(s.dbgProduto->actions().contains(s.mnuHistoricoPreco));
        // Sent to whichever widget has the focus after loading, not to the grid by name: the
        // shortcut has to work from where the buyer is left.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F11);
        TfrmHistoricoPreco* window = s.frmHistoricoPreco;
        QVERIFY(window && window->isVisible());
        auto calls = m_server->argsOf("GetHistoricoPreco");
        QCOMPARE(calls.size(), std::size_t(1));
        // The arguments go by position: region, operator, product, the list's first day as a
        // number, and branch.
        auto args = nlohmann::json::parse(calls[0]);
        QCOMPARE(args[0].get<std::string>(), std::string("002"));
        QCOMPARE(args[1].get<std::string>(), s.stCdOperador.toStdString());
        QCOMPARE(args[2].get<std::string>(), first);
        QCOMPARE(args[3].get<double>(), s.depValInicial->GetDate());
        QCOMPARE(args[4].get<std::string>(), std::string("0001"));

        // One line per supplier of the answer, the band of the best prices, and what the
        // label says follows from the lists the answer holds.
        auto check = [&] {
            // Called once for each product shown. A failed check inside a lambda leaves only the
            // lambda; Qt Test still records the failure.
            platform::TClientDataSet& h = s.cdsHistoricoPreco;
            std::set<std::string> suppliers;
            std::set<double> lists;
            for (h.First(); !h.Eof(); h.Next()) {
                suppliers.insert(h.FieldByName("CDFORNECED").AsString());
                lists.insert(h.FieldByName("DTINIVALCOLE").AsDateTime());
            }
            QVERIFY(!lists.empty());
            // The set is ordered, so its last element is the newest list, which must be the one
            // the screen itself shows.
            QCOMPARE(*lists.rbegin(), s.depValInicial->GetDate());
            const QList<QAbstractSeries*> series = window->chvHistorico->chart()->series();
            int lines = 0, bands = 0;
            // Lines and areas are counted separately, because the band of best prices is an area
            // series and would otherwise add one to the number of suppliers.
            for (QAbstractSeries* one : series) {
                lines += one->type() == QAbstractSeries::SeriesTypeLine ? 1 : 0;
                bands += one->type() == QAbstractSeries::SeriesTypeArea ? 1 : 0;
            }
            QCOMPARE(lines, static_cast<int>(suppliers.size()));
            QCOMPARE(bands, 1);
            // Each supplier's name is read whole in the legend, not cut to "FORTALEZA A...".
            QApplication::processEvents();
            QStringList shown;
            // The marker keeps the full name even when the legend draws it shortened, so the names
            // are compared with the text items really present in the scene.
            for (QGraphicsItem* item : window->chvHistorico->scene()->items()) {
                if (auto* text = dynamic_cast<QGraphicsTextItem*>(item))
                    shown << text->toPlainText();
            }
            for (QLegendMarker* marker : window->chvHistorico->chart()->legend()->markers())
                QVERIFY2(shown.contains(marker->label()), qPrintable(marker->label()));
            // One distinct date means the answer held only the screen's own list, the one case
            // where the label may say there are no earlier ones.
            QCOMPARE(
                window->lblHistorico->text().startsWith(QStringLiteral("Sem listas anteriores")),
                lists.size() == 1);
        };
        check();
        QCOMPARE(window->chvHistorico->chart()->title(),
                 QString::fromStdString(t.FieldByName("NMPRODUTO").AsString()));

        // A row of another product: after the pause, its history.
        s.dbgProduto->setFocus();
        // Steps down past the remaining rows of the first product. Reaching the end means there
        // was no other product, and the check after the loop reports that.
        while (!t.Eof() && t.FieldByName("CDPRODUTO").AsString() == first)
            QTest::keyClick(s.dbgProduto, Qt::Key_Down);
        QVERIFY(!t.Eof());
        const std::string second = t.FieldByName("CDPRODUTO").AsString();
        // The request follows the row change with a delay, so the count is polled. Exactly 2 also
        // shows that the rows of the first product passed on the way asked for nothing.
        QTRY_COMPARE(m_server->argsOf("GetHistoricoPreco").size(), std::size_t(2));
        args = nlohmann::json::parse(m_server->argsOf("GetHistoricoPreco")[1]);
        QCOMPARE(args[2].get<std::string>(), second);
        // The title changes only once the answer is in, so waiting for it comes before the chart
        // is checked again.
        QTRY_COMPARE(window->chvHistorico->chart()->title(),
                     QString::fromStdString(t.FieldByName("NMPRODUTO").AsString()));
        check();
        // Another row of the same product asks nothing more.
        int twin = 0;
        // Looks for two neighbouring records of one product, with record numbers starting at 1: if
        // records 4 and 5 match, twin becomes 4 and the loop ends. 0 means none was found. The two
        // scopes are kept apart so that each read is over before the next record is chosen.
        for (int r = 1; r < t.RecordCount() && !twin; ++r) {
            std::string a, b;
            {
                auto scope = t.ReadRecord(r);
                a = t.FieldByName("CDPRODUTO").AsString();
            }
            {
                auto scope = t.ReadRecord(r + 1);
                b = t.FieldByName("CDPRODUTO").AsString();
            }
            twin = a == b ? r : 0;
        }
        QVERIFY2(twin > 0, "the demo list quotes some product twice");
        t.SetRecNo(twin);
        QTRY_COMPARE(window->chvHistorico->chart()->title(),
                     QString::fromStdString(t.FieldByName("NMPRODUTO").AsString()));
        // Moving to the pair may itself cause a request; the pause lets it be sent, so that it
        // falls into the baseline count taken next.
        QTest::qWait(300);
        const std::size_t asked = m_server->argsOf("GetHistoricoPreco").size();
        QTest::keyClick(s.dbgProduto, Qt::Key_Down);
        QCOMPARE(t.RecNo(), twin + 1);
        // The absence of a request cannot be polled for, so a fixed wait gives an unwanted one the
        // time to show up.
        QTest::qWait(300);
        QCOMPARE(m_server->argsOf("GetHistoricoPreco").size(), asked);
    }

    void previousListColumnComparesWithTheListBefore()
    {
        // Done before the screen is opened, so that the earlier list is in the database when the
        // comparison is asked for.
        quoteTheScreensListTheWeekBefore();
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        TColumn* column = s.dbgProduto->ColumnByField("PCVARLISTAANT");
        QVERIFY(column && !column->Visible());
        QCOMPARE(column->Title(), QStringLiteral("Var. % lista anterior"));
        // While the column is hidden its data is not fetched; the first call comes from showing
        // it.
        QVERIFY(m_server->argsOf("GetHistoricoPreco").empty());
        s.dbgProduto->findChild<QAction*>(QStringLiteral("actColunaPCVARLISTAANT"))->trigger();
        QVERIFY(column->Visible());
        const auto calls = m_server->argsOf("GetHistoricoPreco");
        QCOMPARE(calls.size(), std::size_t(1));
        const auto args = nlohmann::json::parse(calls[0]);
        QCOMPARE(args[2].get<std::string>(), std::string()); // every product
        QCOMPARE(args[3].get<double>(), s.depValInicial->GetDate());
        platform::TClientDataSet& t = s.data.cdsProduto;
        int compared = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            const platform::TField& change = t.FieldByName("PCVARLISTAANT");
            // Looked up by product and supplier together: a change is measured against the same
            // supplier's earlier price, not against the best one.
            const std::optional<double> before = s.previousListPrices.of(
                t.FieldByName("CDPRODUTO").AsString(), t.FieldByName("CDFORNECED").AsString());
            const double v = t.FieldByName("VRPRECAJUST").AsFloat();
            const bool priced = !t.FieldByName("VRPRECUNIITM").IsNull() && v > 0;
            // A change needs both sides, an earlier price and a present price above zero; with
            // either missing the field is null.
            QCOMPARE(change.IsNull(), !(before && priced));
            if (!change.IsNull()) {
                // An earlier price of 8 and a present one of 10 give (10 / 8 - 1) * 100 = 25.
                QVERIFY(std::abs(change.AsFloat() - (v / *before - 1) * 100) < 1e-9);
                ++compared;
            }
        }
        // If no pair were found, the loop would pass with nothing but nulls; this makes sure that
        // the formula was put to use.
        QVERIFY2(compared > 0, "the copies of the week before are compared");
    }

    void failedPreviousListCallLeavesTheColumnEmpty()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        // Set after loading, so only the call made by showing the column meets the fault. The
        // message inside the JSON error is what the user has to see.
        m_server->setFault("GetHistoricoPreco",
                           {500, R"({"error":{"code":"x","message":"Servidor em falha."}})"});
        s.dbgProduto->findChild<QAction*>(QStringLiteral("actColunaPCVARLISTAANT"))->trigger();
        QVERIFY(m_ui->messages.join('|').contains(QStringLiteral("Servidor em falha.")));
        platform::TClientDataSet& t = s.data.cdsProduto;
        // Null and not 0, since 0 would read as an unchanged price.
        for (t.First(); !t.Eof(); t.Next())
            QVERIFY(t.FieldByName("PCVARLISTAANT").IsNull());
        m_server->clearFaults();
        // A failure must not be remembered as an empty result: asking again sends a second call.
        // The first counts too, because the proxy records requests it answers with a fault.
        s.ensurePreviousListPrices();
        QCOMPARE(m_server->argsOf("GetHistoricoPreco").size(), std::size_t(2));
    }

    //! Picks "Imprimir comparação" in the Operação menu, saves the preview as PDF into path and
    //! closes the preview as a buyer does; the preview window's first page is returned in shown.
    void printComparison(TfrmConsListPrec& s, const QString& path, int* pages = nullptr)
    {
        // Triggering a disabled action does nothing, so without this check the caller would only
        // notice a PDF that is not there.
        QVERIFY(s.mnuImprimirComparacao->isEnabled());
        // One function answers two nested dialogs. The preview comes first; its save action opens
        // the file dialog, which calls this function again and takes the first branch. Only then
        // does the outer call close the preview.
        m_ui->answer = [&path, pages](QDialog& dialog) {
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                files->selectFile(path);
                return int(QDialog::Accepted);
            }
            auto* preview = qobject_cast<ReportEngine::TReportPreview*>(&dialog);
            if (!preview)
                return int(QDialog::Rejected);
            // Taken while the preview is alive; the caller compares it with the page count printed
            // on the paper.
            if (pages)
                *pages = preview->spePagina->maximum();
            preview->actSalvarPdf->trigger();
            dialog.reject();
            return int(QDialog::Rejected);
        };
        s.mnuImprimirComparacao->trigger();
        m_ui->answer = nullptr;
    }

    void operationMenuEntriesHaveUniqueLetters()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        // Alt and one letter reach each entry of the menu: every entry has its own.
        QHash<QChar, QString> letters;
        for (QAction* entry : s.mnuOperacao->actions()) {
            if (entry->isSeparator())
                continue;
            const QString text = entry->text();
            // "&&" stands for a literal ampersand and marks no letter. It is replaced by two
            // characters so that positions still fit the original: in "A&&B &C" the mark is found
            // at 5 and the letter, C, at 6.
            const qsizetype at = QString(text)
                                     .replace(QStringLiteral("&&"), QStringLiteral("__"))
                                     .indexOf(QLatin1Char('&'));
            // Rejects an entry without a mark and one whose mark is the last character, which
            // would have no letter after it.
            QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text));
            // Alt does not tell capitals from small letters, so "&P" and "&p" would clash.
            const QChar letter = text.at(at + 1).toLower();
            QVERIFY2(!letters.contains(letter),
                     qPrintable(QStringLiteral("%1 / %2").arg(letters.value(letter), text)));
            letters.insert(letter, text);
        }
        // Makes sure that these entries were among those just examined; one missing from the menu
        // would have escaped the check for clashes.
        for (QAction* added : {s.mnuGravarPendentes, s.actCompararPrecos, s.mnuExportar,
                               s.mnuPlacarForn, s.mnuHistoricoPreco, s.mnuImprimirComparacao})
            QVERIFY2(s.mnuOperacao->actions().contains(added), qPrintable(added->text()));
    }

    void printedComparisonIsTheShownView_data()
    {
        // The number selects a branch of the switch in the test itself; the row's name is what a
        // failure report shows.
        QTest::addColumn<int>("arrangement");
        QTest::newRow("produto: best prices sorted by price, a column moved and one hidden") << 0;
        QTest::newRow("fornecedor: only the best prices") << 1;
        QTest::newRow("produto: a filter that lets nothing through") << 2;
        QTest::newRow("produto: every row, by supplier") << 3;
    }

    void printedComparisonIsTheShownView()
    {
        QFETCH(int, arrangement);
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        // Beside "Imprimir" in the Operação menu, and in the rows' menu of both views.
        const QList<QAction*> operacao = s.mnuOperacao->actions();
        QCOMPARE(operacao.indexOf(s.mnuImprimirComparacao), operacao.indexOf(s.mnuImprimir) + 1);
        for (TDBGrid* view : {s.dbgProduto, s.dbgFornecedor}) {
            const QList<QAction*> rowMenu = view->actions();
            QCOMPARE(rowMenu.indexOf(s.mnuImprimirComparacao),
                     rowMenu.indexOf(view->findChild<QAction*>(QStringLiteral("actExportar"))) + 1);
        }

        TDBGrid* grid = s.dbgProduto;
        QString hidden;
        switch (arrangement) {
        case 0: {
            TDBGridSort::of(*grid)->SortBy(grid->IndexOfColumn(grid->ColumnByField("VRPRECAJUST")),
                                           TDBGridSort::Direction::Descending);
            rowMenu(*grid, "actSoMelhores");
            TColumn* brand = grid->ColumnByField("NMMARCA");
            QVERIFY(brand && brand->Visible());
            hidden = brand->Title();
            brand->SetVisible(false);
            // The price before the product's name.
            QHeaderView* header = grid->horizontalHeader();
            // moveSection takes visual positions while IndexOfColumn gives the logical one, so
            // both ends are converted. The test later reads the heads in visual order, and the PDF
            // has to follow this move.
            header->moveSection(
                header->visualIndex(grid->IndexOfColumn(grid->ColumnByField("VRPRECAJUST"))),
                header->visualIndex(grid->IndexOfColumn(grid->ColumnByField("NMPRODUTO"))));
            break;
        }
        case 1:
            // From here on grid is the supplier view's, and the later choices of title, table and
            // best prices follow from that pointer.
            s.mnuFornecedorClick();
            grid = s.dbgFornecedor;
            rowMenu(*grid, "actSoMelhores");
            break;
        case 2:
            filterColumn(*grid, "VRPRECAJUST", QStringLiteral("não é um preço"));
            break;
        default:
            TDBGridSort::of(*grid)->SortBy(grid->IndexOfColumn(grid->ColumnByField("NMFANTFORN")),
                                           TDBGridSort::Direction::Ascending);
            break;
        }
        // Taken after the switch, because the arrangement decides which view's table is printed.
        platform::TClientDataSet& t = *grid->model().dataSet();
        // Arrangement 3 only sorts, and a sort is no filter; the other three each set one.
        QCOMPARE(s.viewFilter.empty(), arrangement == 3);

        // Cancelled in the preview: nothing is written, nothing is said, the view stays.
        const int cancelledAt = m_ui->dialogs;
        // No answer is set, so the preview is cancelled. One more dialog, not two, shows that the
        // file dialog never opened.
        s.mnuImprimirComparacao->trigger();
        QCOMPARE(m_ui->dialogs, cancelledAt + 1);
        QVERIFY(m_ui->messages.isEmpty());
        QVERIFY(t.Active());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("comparacao.pdf"));
        int pages = 0;
        const int dialogsBefore = m_ui->dialogs;
        printComparison(s, path, &pages);
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('|')));
        QCOMPARE(m_ui->dialogs - dialogsBefore, 2); // the preview and its PDF file dialog
        const QString text = pdfText(path);
        const QStringList lines = text.split(QLatin1Char('\n'));
        // Returns the first line at or after from that contains the text, or -1, so that searches
        // can be chained down the page.
        auto lineWith = [&lines](const QString& what, int from) {
            for (int i = from; i < lines.size(); ++i)
                if (lines[i].contains(what))
                    return i;
            return -1;
        };

        // The header: the view, the filters as the status bar lists them, the sort.
        QVERIFY2(text.contains(grid == s.dbgProduto
                                   ? QStringLiteral("Comparação de preços - por Produto")
                                   : QStringLiteral("Comparação de preços - por Fornecedor")),
                 qPrintable(text.left(2000)));
        if (s.viewFilter.empty())
            QVERIFY(!text.contains(QStringLiteral("Filtro:")));
        else
            QVERIFY2(text.contains(QStringLiteral("Filtro: ") +
                                   QString::fromStdString(s.viewFilter.describe())),
                     qPrintable(text.left(2000)));
        QVERIFY(text.contains(QStringLiteral("Região: 002")));
        // The sort line is looked for in every arrangement but must appear only in the first, the
        // only one sorted by price and descending.
        QCOMPARE(text.contains(QStringLiteral("Ordenação: ") +
                               grid->ColumnByField("VRPRECAJUST")->Title() +
                               QStringLiteral(" (decrescente)")),
                 arrangement == 0);
        QVERIFY(text.contains(QStringLiteral("Página 1 de %1").arg(pages)));

        // The heads: the visible columns in the order shown, then the mark's column.
        QStringList heads;
        QHeaderView* header = grid->horizontalHeader();
        for (int visual = 0; visual < header->count(); ++visual) {
            // Goes from the place on screen to the column behind it, so that moved columns are
            // listed where the user sees them.
            const int c = header->logicalIndex(visual);
            if (!grid->isColumnHidden(c))
                heads << grid->Columns()[std::size_t(c)]->Title();
        }
        heads << QStringLiteral("Melhor");
        // The search starts below the line naming the buyer, since the filter and sort texts of
        // the header can contain a column title too. Only the title's first word is looked for.
        const int headLine = lineWith(heads.first().section(QLatin1Char(' '), 0, 0),
                                      lineWith(QStringLiteral("Comprador: "), 0) + 1);
        QVERIFY2(headLine >= 0, qPrintable(text.left(2000)));
        int at = 0;
        for (const QString& head : heads) {
            // A head wraps at blanks: its first word is on the first line.
            const int found = lines[headLine].indexOf(head.section(QLatin1Char(' '), 0, 0), at);
            QVERIFY2(found >= at, qPrintable(head + QStringLiteral(" in ") + lines[headLine]));
            // The next head must begin to the right of this one, which checks the order and not
            // just the presence; a missing head gives -1 and fails the comparison above.
            at = found + 1;
        }
        if (!hidden.isEmpty())
            QVERIFY(!lines[headLine].contains(hidden));

        // The rows: the shown ones only, in the order shown, each marked when it is the best.
        const int shown = grid->model().rowCount();
        QCOMPARE(shown, t.RecordCount());
        // An empty view still prints one page with a note; there are no rows left to compare, so
        // the test ends here.
        if (shown == 0) {
            QVERIFY(text.contains(QStringLiteral("Nenhum item na visão mostrada.")));
            QCOMPARE(pages, 1);
            return;
        }
        int line = headLine;
        int rowLines = 0;
        for (int row = 0; row < shown; ++row) {
            // Product and price are read as display text, the form in which they are printed, and
            // from the record behind the shown row.
            auto scope = t.ReadRecord(grid->model().recNoOf(row));
            const QString product =
                QString::fromStdString(t.FieldByName("CDARVPROD").DisplayText());
            const QString price =
                QString::fromStdString(t.FieldByName("VRPRECAJUST").DisplayText());
            int next = line + 1;
            // Starts below the line of the previous row, so every row must come after the one
            // before it. Two rows with the same product and price need two lines, not one matched
            // twice.
            while (next < lines.size() &&
                   !(lines[next].contains(product) && lines[next].contains(price)))
                ++next;
            QVERIFY2(next < lines.size(),
                     qPrintable(QStringLiteral("row %1 (%2, %3) not after line %4")
                                    .arg(row)
                                    .arg(product, price)
                                    .arg(line)));
            // The mark is the last column, so it ends the line. It is compared for every row,
            // which also catches a mark on a row that is not the best.
            QCOMPARE(
                lines[next].trimmed().endsWith(QStringLiteral("Sim")),
                (grid == s.dbgProduto ? s.bestProduto : s.bestFornecedor).markOfRecord(t).best);
            line = next;
            ++rowLines;
        }
        QCOMPARE(rowLines, shown);
        // Nothing the filter holds back: a line with a product code is one of the shown rows.
        const QRegularExpression productCode(QStringLiteral("\\b\\d\\d\\.\\d\\d\\.\\d{4}\\b"));
        // The loop above passes over lines it does not recognise, so extra rows would go
        // unnoticed; counting the lines with a code such as 01.02.0003 finds them.
        QCOMPARE(lines.filter(productCode).size(), shown);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc file has to be included here,
// after the class.
QTEST_MAIN(TstAnalysis)
#include "tst_analysis.moc"
