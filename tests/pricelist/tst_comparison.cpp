// The buyer's comparison tools on the real consultation screen, against the application server
// on demo data: the best-price marks in both modes (drawn in the visible price column), the
// export from the Operação menu read back, and "Preço a vista equiv." fetching the terms of the
// whole load in one call.
#include "Cli_sup03000.h"
#include "Cli_sup03000_form.h"
#include "brimora.h"
#include "dtmdbgeral.h"
#include "hostapplication.h"
#include "hostclock.h"
#include "recordinguiservice.h"
#include "screencreation.h"
#include "serverfixture.h"
#include "tbtnpesquisa.h"
#include "tdateeditplus.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "tmaskedit.h"
#include "tspinedit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

using pricelisttest::RecordingUiService;
using pricelisttest::ServerFixture;

namespace {

const QDate kToday(2026, 12, 16);
const QColor kBestBackground(198, 239, 206);

platform::TDateTime processingDate(const QString& branch)
{
    return FromQDate(QDate(2026, 12, 1)) + branch.toInt();
}

} // namespace

class TstComparison : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServerFixture> m_server;
    std::unique_ptr<RecordingUiService> m_ui;
    TfrmConsListPrec* m_screen = nullptr;

    TfrmConsListPrec& openAndLoad(const QString& branch, bool branchMode)
    {
        Brimora::TSession& s = Brimora::Session();
        s.filiProc = branch;
        s.moduFili = branchMode;
        s.productPicture = QStringLiteral("99.99.9999;0;_");
        s.webUrl = QStringLiteral("127.0.0.1");
        s.webPort = m_server->port();
        s.processingDate = processingDate;
        s.monthlyRate = 1;
        m_ui->clear();
        m_screen = CreateScreen<TfrmConsListPrec>();
        Cli_sup03000::frmConsListPrec = m_screen;
        THostApplication::instance().showChild(m_screen);
        m_screen->activateWindow();
        if (!QTest::qWaitForWindowActive(m_screen))
            qWarning("screen window did not become active");
        TfrmConsListPrec& screen = *m_screen;
        if (!branchMode) {
            screen.medCdRegiao->setFocus();
            QTest::keyClicks(screen.medCdRegiao, QStringLiteral("002"));
            screen.chbOrdPrPI->setFocus();
        }
        m_ui->answer = [](QDialog&) { return QDialog::Accepted; };
        QTest::mouseClick(screen.btpValidade, Qt::LeftButton);
        m_ui->answer = nullptr;
        screen.dbgProduto->setFocus();
        QApplication::processEvents();
        return screen;
    }

    //! The best payable price of each product, worked out from the rows' own prices.
    static std::map<std::string, double> bestByProduct(platform::TClientDataSet& t)
    {
        std::map<std::string, double> best;
        for (t.First(); !t.Eof(); t.Next()) {
            const double v = t.FieldByName("VRPRECAJUST").AsFloat();
            if (t.FieldByName("VRPRECUNIITM").IsNull() || !(v > 0))
                continue;
            auto [it, added] = best.try_emplace(t.FieldByName("CDPRODUTO").AsString(), v);
            if (!added)
                it->second = std::min(it->second, v);
        }
        return best;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<ServerFixture>(kToday.toString(Qt::ISODate));
        if (!m_server->ok())
            QFAIL(qPrintable(m_server->error()));
        dtmDBGeral::open(m_server->database());
        HostClock::SetClock([] { return FromQDate(kToday); });
        m_ui = std::make_unique<RecordingUiService>();
    }

    void cleanup()
    {
        if (m_screen) {
            QPointer<TfrmConsListPrec> screen = m_screen;
            m_screen->close();
            QTRY_VERIFY(screen.isNull());
            m_screen = nullptr;
        }
        Cli_sup03000::frmConsListPrec = nullptr;
        m_server->clearFaults();
        m_server->proxy().clearRequests();
    }

    void cleanupTestCase()
    {
        m_ui.reset();
        dtmDBGeral::close();
        HostClock::SetClock({});
        m_server.reset();
    }

    void bestPricesAreMarkedInTheVisiblePriceColumn_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<bool>("branchMode");
        QTest::addColumn<QString>("priceField");
        QTest::newRow("whole company") << "0001" << false << "VRPRECAJUST";
        QTest::newRow("branch mode") << "0004" << true << "VRPRECUNIFILIAL";
        QTest::newRow("branch mode, one row per product") << "0006" << true << "VRPRECUNIFILIAL";
    }

    void bestPricesAreMarkedInTheVisiblePriceColumn()
    {
        QFETCH(QString, branch);
        QFETCH(bool, branchMode);
        QFETCH(QString, priceField);
        TfrmConsListPrec& s = openAndLoad(branch, branchMode);
        platform::TClientDataSet& t = s.data.cdsProduto;
        QVERIFY(t.RecordCount() > 0);
        const std::map<std::string, double> best = bestByProduct(t);
        int marked = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            const std::string product = t.FieldByName("CDPRODUTO").AsString();
            const double price = t.FieldByName(priceField.toStdString()).AsFloat();
            const auto it = best.find(product);
            const bool isBest = it != best.end() && !t.FieldByName("VRPRECUNIITM").IsNull() &&
                                std::llround(price * 1e5) == std::llround(it->second * 1e5);
            QCOMPARE(s.bestProduto.markOfRecord(t).best, isBest);
            const platform::TField& percent = t.FieldByName("PCACIMAMELHOR");
            if (isBest || it == best.end()) {
                QVERIFY(percent.IsNull());
            } else {
                QVERIFY(std::abs(percent.AsFloat() - (price - it->second) * 100 / it->second) <
                        1e-9);
            }
            marked += isBest ? 1 : 0;
        }
        QCOMPARE(marked >= static_cast<int>(best.size()), true);

        // The first row of the grid that is a best row is drawn green in the visible price
        // column, and the tooltip says so.
        TDBGrid& grid = *s.dbgProduto;
        const int column = grid.IndexOfColumn(grid.ColumnByField(priceField.toStdString()));
        QVERIFY(grid.Columns()[static_cast<std::size_t>(column)]->Visible());
        t.First();
        int row = 0;
        while (!s.bestProduto.markOfRecord(t).best) {
            t.Next();
            ++row;
        }
        t.Next(); // the cell is not the selected one
        grid.scrollTo(grid.model().index(row, column));
        const QImage image = grid.viewport()->grab().toImage();
        const QRect cell = grid.visualRect(grid.model().index(row, column));
        QCOMPARE(image.pixelColor(cell.left() + 1, cell.bottom() - 1), kBestBackground);
    }

    void exportFromTheOperacaoMenuWritesTheViewAsShown()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        QTemporaryDir dir;
        const QString path = dir.filePath("vista.csv");
        m_ui->answer = [&](QDialog& d) {
            auto* files = qobject_cast<QFileDialog*>(&d);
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
        const QStringList lines = QString::fromUtf8(file.readAll().mid(3)).split("\r\n");
        QCOMPARE(lines.value(0), QStringLiteral("Consulta Lista de Preço - Online - por Produto"));
        QCOMPARE(lines.value(1), QStringLiteral("Região;002 - Sudeste"));
        QCOMPARE(lines.value(2), QStringLiteral("Filial;Todas"));
        // The price list as the filter panel shows it.
        QCOMPARE(lines.value(4), QStringLiteral("Lista de preço;semana %1 a %2, de %3 a %4")
                                     .arg(s.speValInicial->text(), s.speValFinal->text(),
                                          s.depValInicial->text(), s.depValFinal->text()));
        QVERIFY(lines.value(5).startsWith(QStringLiteral("Comprador;")));
        QCOMPARE(lines.value(6), QStringLiteral("Data da exportação;16/12/2026 00:00"));
        const QStringList heads = lines.value(8).split(';');
        QCOMPARE(heads.first(), QStringLiteral("Código"));
        QVERIFY(heads.contains(QStringLiteral("% acima do melhor")));
        QVERIFY(!heads.contains(QStringLiteral("Preço a vista equiv."))); // hidden
        QCOMPARE(heads.last(), QStringLiteral("Melhor"));
        platform::TClientDataSet& t = s.data.cdsProduto;
        const QStringList rows = lines.mid(9, t.RecordCount());
        QCOMPARE(lines.size(), 9 + t.RecordCount() + 1);
        int row = 0;
        for (t.First(); !t.Eof(); t.Next(), ++row) {
            const QStringList cells = rows[row].split(';');
            QCOMPARE(cells.last(),
                     s.bestProduto.markOfRecord(t).best ? QStringLiteral("Sim") : QString());
        }
    }

    void presentValueColumnFetchesTheTermsOfTheLoadOnce()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        TColumn* column = s.dbgProduto->ColumnByField("VRPRECAVISTA");
        QVERIFY(!column->Visible());
        // The titles' menu: the grid's own entry, then the optional columns, this one first.
        const QList<QAction*> titles = s.dbgProduto->horizontalHeader()->actions();
        QVERIFY(titles.size() >= 2);
        QCOMPARE(titles.first()->objectName(), QStringLiteral("actRestaurarColunas"));
        QAction* show = titles[1];
        QCOMPARE(show->objectName(), QStringLiteral("actColunaVRPRECAVISTA"));
        QCOMPARE(show->text(), QStringLiteral("Preço a vista equiv."));
        QVERIFY(!show->isChecked());
        show->trigger();
        QVERIFY(column->Visible());
        const auto calls = m_server->argsOf("GetPrazoPgtoLista");
        QCOMPARE(calls.size(), std::size_t(1));
        const auto args = nlohmann::json::parse(calls[0]);
        QCOMPARE(args[0].get<std::string>(), std::string("002"));
        QCOMPARE(args[3].get<std::string>(), s.stCdOperador.toStdString());

        platform::TClientDataSet& t = s.data.cdsProduto;
        int byForm = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            const platform::TField& value = t.FieldByName("VRPRECAVISTA");
            const std::string mode = t.FieldByName("IDTPFOPGTCOL").AsString();
            if (mode == "V" && !value.IsNull()) {
                ++byForm;
                // Paid later than today at a positive rate: worth less than the price.
                QVERIFY(value.AsFloat() < t.FieldByName("VRPRECAJUST").AsFloat());
            }
            if (mode.empty())
                QCOMPARE(value.AsFloat(), t.FieldByName("VRPRECAJUST").AsFloat());
        }
        QVERIFY(byForm > 0);

        // The supplier view of the same selection uses the same terms.
        s.pgcPadrao->setCurrentWidget(s.tshFornecedor);
        QApplication::processEvents();
        s.dbgFornecedor->findChild<QAction*>(QStringLiteral("actColunaVRPRECAVISTA"))->trigger();
        QCOMPARE(m_server->argsOf("GetPrazoPgtoLista").size(), std::size_t(1));
    }

    void failedTermsCallLeavesTheValuesEmpty()
    {
        TfrmConsListPrec& s = openAndLoad(QStringLiteral("0001"), false);
        m_server->setFault("GetPrazoPgtoLista",
                           {500, R"({"error":{"code":"x","message":"Servidor em falha."}})"});
        s.dbgProduto->findChild<QAction*>(QStringLiteral("actColunaVRPRECAVISTA"))->trigger();
        QVERIFY2(m_ui->messages.join('|').contains(QStringLiteral("Servidor em falha.")),
                 qPrintable(m_ui->messages.join('|')));
        platform::TClientDataSet& t = s.data.cdsProduto;
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.FieldByName("IDTPFOPGTCOL").AsString() == "V")
                QVERIFY(t.FieldByName("VRPRECAVISTA").IsNull());
        }
        // Shown again once the server answers: the call is made again.
        m_server->clearFaults();
        s.ensurePaymentTerms();
        QCOMPARE(m_server->argsOf("GetPrazoPgtoLista").size(), std::size_t(2));
    }
};

QTEST_MAIN(TstComparison)
#include "tst_comparison.moc"
