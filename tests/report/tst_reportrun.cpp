// The report screen as a buyer uses it, through the real report engine and the shipped SUP030
// layout, on a host database of the real schema, without a consultation screen: opened by the
// launcher, it reports everything; the ranges narrow the report, the preview saves a PDF whose
// text shows them, save-as adds a copy to the list.
#include "Cli_sup03001.h"
#include "Cli_sup03001_form.h"
#include "errorservice.h"
#include "hostclock.h"
#include "hostfixture.h"
#include "layouteditdialog.h"
#include "recordinguiservice.h"
#include "reportdesigner.h"
#include "reportpreview.h"
#include "screencreation.h"
#include "tdateeditplus.h"
#include "tmaskedit.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using pricelisttest::RecordingUiService;
using reporttest::HostFixture;

// The database and the output directory last for the whole run, while the screen and the recording
// UI service are new for each test. Layout copies saved by one test therefore stay on disk for the
// next ones, and the order of the slots matters where a test counts the list's entries.
class TstReportRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_out;
    std::unique_ptr<HostFixture> m_db;
    std::unique_ptr<RecordingUiService> m_ui;
    // Turns null by itself when the screen is deleted, which is why cleanup() can test it before
    // closing.
    QPointer<TfrmJustAltCot> m_screen;

    //! Presses "Visualizar" and saves the preview as a PDF; its text, or why there is none. Through
    //! the launcher: on the screen it opens, which the buyer closes afterwards.
    QString previewToPdf(int* pages = nullptr, bool throughLauncher = false)
    {
        const QString pdf = m_out.filePath(QStringLiteral("visualizado.pdf"));
        // Without this, a preview that saved nothing would go unnoticed: pdftotext would read the
        // PDF of the call before.
        QFile::remove(pdf);
        // Called once for each dialog, also while an outer one is still being answered: the
        // preview opens from the launched screen's click, and the file dialog from the preview's
        // save action. It captures locals by reference, so it serves only dialogs opened before
        // this method returns; a test that opens more afterwards sets its own answer.
        m_ui->answer = [&](QDialog& dialog) -> int {
            if (auto* launched = qobject_cast<TfrmJustAltCot*>(&dialog)) {
                launched->sbtPreview->click();
                launched->reject();
                return QDialog::Rejected;
            }
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                files->selectFile(pdf);
                return QDialog::Accepted;
            }
            if (auto* preview = qobject_cast<ReportEngine::TReportPreview*>(&dialog)) {
                // The page box's maximum is taken as the page count, and is read here because the
                // preview is only at hand while it is being answered.
                if (pages) {
                    *pages = preview->spePagina->maximum();
                }
                preview->actSalvarPdf->trigger();
                return QDialog::Accepted;
            }
            return QDialog::Rejected;
        };
        // The launcher makes a screen of its own, apart from the one init() opened, and that
        // screen reaches the answer above as a dialog.
        if (throughLauncher) {
            RunGuarded([] { Cli_sup03001::CriaJustAltCot(); });
        } else {
            m_screen->sbtPreview->click();
        }
        // Messages come back as the text itself, so a caller's failed comparison prints the reason
        // instead of an empty result.
        if (!m_ui->messages.isEmpty()) {
            return QStringLiteral("<messages: %1>").arg(m_ui->messages.join('|'));
        }
        // "-" sends the text to standard output. The compatibility normalization splits ligatures
        // such as "ﬁ" into plain letters, and simplified() turns line breaks into single spaces,
        // so an expected phrase matches even where the page wraps it.
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput())
            .normalized(QString::NormalizationForm_KC)
            .simplified();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_out.isValid());
        // Puts the buyer's saved layouts under the temporary directory, where the tests look for
        // the .rel files, and away from the data of the user who runs them.
        qputenv("XDG_DATA_HOME", m_out.filePath(QStringLiteral("dados")).toUtf8());
        // Half a day after midnight, so the report's print line must read 18/12/2026 at 12:00.
        HostClock::SetClock([] { return FromQDate(QDate(2026, 12, 18)) + 0.5; });
        m_db = std::make_unique<HostFixture>(HostFixture::Backend::Sqlite);
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        Cli_sup03001::initialization(); // as the module's load does: installs the engine
    }
    void cleanupTestCase()
    {
        m_db.reset();
        HostClock::SetClock({});
        TfrmDadosGerRel::SetReportDesignerFactory({});
    }
    void init()
    {
        // The service is in place before the screen is created and is released after the screen is
        // closed, so messages and dialogs at both ends are recorded too.
        m_ui = std::make_unique<RecordingUiService>();
        m_screen = CreateScreen<TfrmJustAltCot>();
        m_screen->show();
        QApplication::setActiveWindow(m_screen);
        QVERIFY(QTest::qWaitForWindowActive(m_screen));
    }
    void cleanup()
    {
        if (m_screen) {
            m_screen->reject();
        }
        // Test slots run without returning to an event loop, so objects released with
        // deleteLater() are deleted here, while the UI service still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_ui.reset();
    }

    void everythingWithoutConsultationScreen()
    {
        QCOMPARE(m_screen->cbbReportNames->currentText(),
                 QStringLiteral("Justificativa de Alteração da Cotação"));
        int pages = 0;
        const QString text = previewToPdf(&pages, true);
        // A count of three also shows that no further question or message box came between them.
        QCOMPARE(m_ui->dialogs, 3); // the screen, the preview, the file dialog
        QVERIFY(!Cli_sup03001::boStCriado);
        QCOMPARE(pages, 1);
        for (const QString& expected :
             {QStringLiteral("Região: todas Validade: todas"),
              QStringLiteral("Data da operação: todas"), QStringLiteral("Produto: todos"),
              QStringLiteral("Preço da região norte."), QStringLiteral("Marca substituída."),
              QStringLiteral("Impresso em 18/12/2026 às 12:00"), QStringLiteral("Página 1 de 1")}) {
            QVERIFY2(text.contains(expected), qPrintable(expected + "\n" + text));
        }
    }

    void rangesNarrowTheReport()
    {
        m_screen->depDataIni->setText(QStringLiteral("15/12/2026"));
        m_screen->depDataFinal->setText(QStringLiteral("16/12/2026"));
        // The range is compared as text: "20" comes before "9", so this is a valid, rising range,
        // although the numbers fall.
        m_screen->medCdProdIni->setText(QStringLiteral("20"));
        m_screen->medCdProdFin->setText(QStringLiteral("9"));
        const QString text = previewToPdf();
        for (const QString& expected :
             {QStringLiteral("Data da operação: 15/12/2026 a 16/12/2026"),
              QStringLiteral("Produto: 20 - AÇÚCAR CRISTAL 5KG a 9 - FEIJÃO CARIOCA 1KG"),
              QStringLiteral("Marca substituída."), QStringLiteral("Alta do feijão na safra.")}) {
            QVERIFY2(text.contains(expected), qPrintable(expected + "\n" + text));
        }
        // Product 10 ("ARROZ") sorts before "20" as a text, and the 14th is outside the dates.
        QVERIFY2(!text.contains(QStringLiteral("Produto: 10 -")), qPrintable(text));
        // The date range has to drop this reason, which the product range alone would not show.
        QVERIFY(!text.contains(QStringLiteral("Reajuste do fornecedor.")));
    }

    void halfARangeRunsNothing()
    {
        m_screen->depDataFinal->setText(QStringLiteral("16/12/2026"));
        m_ui->answer = [](QDialog&) { return int(QDialog::Rejected); };
        m_screen->sbtPreview->click();
        QCOMPARE(m_ui->messages, QStringList{"Data da operação inicial deve ser informada."});
        // The check comes before the report action: the message is recorded and neither the
        // preview nor a file dialog opens.
        QCOMPARE(m_ui->dialogs, 0);
    }

    void saveAsAddsTheCopyToTheList()
    {
        m_ui->answer = [](QDialog& dialog) -> int {
            auto* input = qobject_cast<QInputDialog*>(&dialog);
            if (!input) {
                return QDialog::Rejected;
            }
            input->setTextValue(QStringLiteral("Minhas justificativas"));
            return QDialog::Accepted;
        };
        m_screen->sbtSalvarComo->click();
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('|')));
        // The shipped layout and the new copy. Two is right only while the tests declared above
        // leave no copy behind, since Qt Test runs the slots in the order of their declaration.
        QCOMPARE(m_screen->cbbReportNames->count(), 2);
        QCOMPARE(m_screen->cbbReportNames->currentText(), QStringLiteral("Minhas justificativas"));
        // The title typed in the dialog becomes the file name, in the directory of this report's
        // code.
        QVERIFY(QFileInfo::exists(m_out.filePath(
            QStringLiteral("dados/sup03000/reports/SUP030/Minhas justificativas.rel"))));
    }

    // The button beside the report list opens the layout dialog; a buyer's copy deleted there
    // leaves the list, which chooses the shipped layout again.
    void editButtonDeletesABuyersCopy()
    {
        m_ui->answer = [](QDialog& dialog) -> int {
            if (auto* input = qobject_cast<QInputDialog*>(&dialog)) {
                input->setTextValue(QStringLiteral("Para excluir"));
                return QDialog::Accepted;
            }
            // The click on the delete button opens the question, which this same answer meets as a
            // QMessageBox and accepts. By the time the click returns, the dialog has its result,
            // so that result is passed on instead of a fixed one.
            if (auto* edit = qobject_cast<ReportEngine::TLayoutEditDialog*>(&dialog)) {
                edit->btnExcluir->click();
                return edit->result();
            }
            return qobject_cast<QMessageBox*>(&dialog) ? int(QMessageBox::Yes)
                                                       : int(QDialog::Rejected);
        };
        m_screen->sbtSalvarComo->click();
        QCOMPARE(m_screen->cbbReportNames->currentText(), QStringLiteral("Para excluir"));
        QTest::mouseClick(m_screen->sbtEditarRelatorio, Qt::LeftButton);
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('|')));
        QCOMPARE(m_ui->dialogs, 3); // title, layout dialog, question
        QCOMPARE(m_screen->cbbReportNames->findText(QStringLiteral("Para excluir")), -1);
        QCOMPARE(m_screen->cbbReportNames->currentText(),
                 QStringLiteral("Justificativa de Alteração da Cotação"));
        // The list entry and the file must go together; a file left here would bring the copy back
        // when the list is next read.
        QVERIFY(!QFileInfo::exists(
            m_out.filePath(QStringLiteral("dados/sup03000/reports/SUP030/Para excluir.rel"))));
    }

    void editEntryKeepsAnEditedCopy()
    {
        m_ui->answer = [](QDialog& dialog) -> int {
            auto* edit = qobject_cast<ReportEngine::TLayoutEditDialog*>(&dialog);
            if (!edit) {
                return QDialog::Rejected;
            }
            edit->edtTitulo->setText(QStringLiteral("Retrato"));
            edit->rbtRetrato->setChecked(true);
            return QDialog::Accepted;
        };
        // Starts from the first entry of the list, because copies saved by earlier tests may be
        // there as well.
        m_screen->cbbReportNames->setCurrentIndex(0);
        m_screen->mnuEditReport->trigger();
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('|')));
        QCOMPARE(m_screen->cbbReportNames->currentText(), QStringLiteral("Retrato"));
        // The preview replaces the answer set above and prints the layout now chosen, so the new
        // title at the head of the text shows that the edited copy is the one in use.
        const QString text = previewToPdf();
        QVERIFY2(text.startsWith(QStringLiteral("Retrato SUP030")), qPrintable(text.left(200)));
    }
};

QTEST_MAIN(TstReportRun)
#include "tst_reportrun.moc"
