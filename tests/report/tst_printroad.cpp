// The buyer's road to the report: the real consultation screen (branch mode, branch 0004) on the
// real application server and its demo data, a price list loaded, the print button, the report
// screen, the preview, a PDF saved from it. The PDF shows the consultation screen's region and
// validity and the change records the database holds for them.
#include "Cli_sup03000.h"
#include "Cli_sup03000_form.h"
#include "Cli_sup03001.h"
#include "Cli_sup03001_form.h"
#include "hostclock.h"
#include "recordinguiservice.h"
#include "reportpreview.h"
#include "serverfixture.h"
#include "tbtnpesquisa.h"
#include "tdateeditplus.h"
#include "tdbgrid.h"
#include "tmaskedit.h"

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using pricelisttest::RecordingUiService;
using pricelisttest::ServerFixture;

class TstPrintRoad : public QObject
{
    Q_OBJECT

private slots:
    void printButtonToPdf()
    {
        const QDate today(2026, 12, 16);
        ServerFixture server(today.toString(Qt::ISODate));
        QVERIFY2(server.ok(), qPrintable(server.error()));
        HostClock::SetClock([today] { return FromQDate(today) + 0.4; });
        QTemporaryDir out;
        qputenv("XDG_DATA_HOME", out.filePath(QStringLiteral("dados")).toUtf8());
        Cli_sup03001::initialization(); // the module's load installs the report engine
        RecordingUiService ui;
        server.useForSession(QStringLiteral("0004"), true);
        Cli_sup03000::CriaConsListasPr();
        QPointer<TfrmConsListPrec> consultation = Cli_sup03000::frmConsListPrec;
        QVERIFY(consultation);
        consultation->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(consultation));
        ui.answer = [](QDialog&) { return int(QDialog::Accepted); }; // the newest price list
        QTest::mouseClick(consultation->btpValidade, Qt::LeftButton);
        consultation->dbgProduto->setFocus(); // leaving the filter panel loads the view
        QApplication::processEvents();
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messages.join('\n')));
        QVERIFY(consultation->sbtImprimir->isEnabled());

        const QString region = consultation->medCdRegiao->text();
        const QString from = consultation->depValInicial->text();
        const QString to = consultation->depValFinal->text();
        const QString pdf = out.filePath(QStringLiteral("relatorio.pdf"));
        QStringList shown;
        ui.answer = [&](QDialog& dialog) -> int {
            shown << dialog.objectName();
            if (auto* screen = qobject_cast<TfrmJustAltCot*>(&dialog)) {
                screen->sbtPreview->click();
                screen->reject(); // the buyer closes the report screen
                return QDialog::Rejected;
            }
            if (auto* preview = qobject_cast<ReportEngine::TReportPreview*>(&dialog)) {
                preview->actSalvarPdf->trigger();
                return QDialog::Accepted;
            }
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                files->selectFile(pdf);
                return QDialog::Accepted;
            }
            return QDialog::Rejected;
        };
        consultation->sbtImprimir->click();
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messages.join('\n')));
        QCOMPARE(shown, (QStringList{"frmJustAltCot", "frmPreview", "dlgSalvarPdf"}));
        QVERIFY(!Cli_sup03001::boStCriado);

        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput())
                                 .normalized(QString::NormalizationForm_KC)
                                 .simplified();
        const QString filter = QStringLiteral("Região: %1 Validade: %2 a %3").arg(region, from, to);
        QVERIFY2(text.contains(filter), qPrintable(filter + "\n" + text.left(2000)));

        // Every change record of the list's items is in the report.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
        db.setDatabaseName(server.database().mid(7));
        QVERIFY(db.open());
        QSqlQuery q(db);
        q.prepare("SELECT M.DSJUSTITMCOT FROM MOVOPITEMCOT M JOIN ITEMCOLEPRECO I"
                  " ON I.CDFILIAL = M.CDFILIAL AND I.NRCOLEPRECO = M.NRCOLEPRECO"
                  " AND I.CDMARCA = M.CDMARCA AND I.CDREGIAO = M.CDREGIAO"
                  " AND I.CDFORNECED = M.CDFORNECED AND I.CDPRODUTO = M.CDPRODUTO"
                  " WHERE M.CDREGIAO = ? AND I.DTINIVALITM >= ? AND I.DTFINVALITM <= ?");
        q.addBindValue(region);
        q.addBindValue(ToQDate(consultation->depValInicial->GetDate()).toString(Qt::ISODate));
        q.addBindValue(ToQDate(consultation->depValFinal->GetDate()).toString(Qt::ISODate));
        QVERIFY(q.exec());
        int records = 0;
        while (q.next()) {
            ++records;
        }
        QVERIFY(records > 0);
        // Each record's line ends with its justification, one of the demo's few reasons.
        int justifications = 0;
        for (const char* reason :
             {"Fornecedor revisou a tabela após negociação.", "Erro de digitação na coleta.",
              "Promoção de lançamento do fornecedor.", "Ajuste de frete para a região."}) {
            justifications += static_cast<int>(text.count(QString::fromUtf8(reason)));
        }
        QCOMPARE(justifications, records);
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("check");

        consultation->close();
        QTRY_VERIFY(consultation.isNull());
        HostClock::SetClock({});
        TfrmDadosGerRel::SetReportDesignerFactory({});
    }
};

QTEST_MAIN(TstPrintRoad)
#include "tst_printroad.moc"
