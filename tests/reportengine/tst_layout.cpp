// The report engine: layout files that parse and that do not, titles of copies, the store, the
// runner with the shipped SUP030 layout on SQLite and PostgreSQL, its PDF read back as text, and
// the preview window.
#include "dtmdbgeral.h"
#include "errors.h"
#include "errorservice.h"
#include "hostapplication.h"
#include "hostclock.h"
#include "hostfixture.h"
#include "layouteditdialog.h"
#include "reportdesigner.h"
#include "reportdocument.h"
#include "reportoutput.h"
#include "reportpreview.h"
#include "reportrunner.h"
#include "textwrapper.h"
#include "tfrmdadosgerrel.h"
#include "tmessages.h"
#include "uiservice.h"
#include "waitanimation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace ReportEngine;
using reporttest::HostFixture;

namespace {

// Doubles as the folder name under both report folders, so cleanup() and writeShippedCopy() depend
// on it as much as the calls that look a report up.
const QString kCode = QStringLiteral("SUP030");
// Must match the title line inside the shipped file exactly: the store finds the layout by this
// title, and one test replaces "title = " plus this text.
const QString kShippedTitle = QStringLiteral("Justificativa de Alteração da Cotação");

//! Records messages and answers dialogs with a function of the test.
class AnsweringUi : public TUiService
{
public:
    // Registers itself as the process-wide UI service and steps down on destruction, so one
    // instance at a time, declared ahead of the screen and designer that use it. Copying is
    // forbidden because the death of a copy would unregister the original.
    AnsweringUi() { SetUiService(this); }
    ~AnsweringUi() override { SetUiService(nullptr); }
    AnsweringUi(const AnsweringUi&) = delete;
    AnsweringUi& operator=(const AnsweringUi&) = delete;
    // Kind and parent are dropped: the tests compare the wording and the number of messages, in
    // the order they came.
    void showMessage(MessageKind, QWidget*, const QString& text) override { messages << text; }
    // Stands in for the dialog's own event loop. The dialog is not shown here, so an answer that
    // needs a visible window calls show() itself. Calls nest: an answer that triggers an action
    // may come back here for a second dialog while the first is still being answered.
    int execModal(QDialog& dialog) override
    {
        // Noted before answering, so a dialog that ends up rejected is listed too; the expected
        // sequences count such dialogs.
        dialogs << dialog.objectName();
        // Calling an empty std::function would throw, so a test that sets no answer cancels
        // whatever opens.
        return answer ? answer(dialog) : QDialog::Rejected;
    }
    // Returns the dialog's result code. QVERIFY and QCOMPARE cannot be used inside, because they
    // expand to a plain return and this function returns int; answers therefore reject on a
    // mismatch or store what they saw for checks after the call.
    std::function<int(QDialog&)> answer;
    QStringList messages;
    QStringList dialogs;
};

//! The report screen's messages about files and titles, as the designer reads them.
class ReportScreen : public TfrmDadosGerRel
{
public:
    ReportScreen()
    {
        // Each line is a name, a bar and the text. The first text takes the report code and then
        // the folder, in that order, as missingFileNamesCodeAndFolder shows.
        msgPadrao->setLines(
            {QStringLiteral("Arq_Rel_Err|O arquivo contendo a definição do Relatório de código "
                            "'%s' não foi encontrado no diretório '%s'."),
             QStringLiteral("NovoCaption|Título do Relatório"),
             QStringLiteral("NovoPrompt|Informe o título do relatório:")});
        SetReportCode(kCode);
    }
};

// Runs the external pdftotext program, with "-" sending its output to standard output. Each page
// ends with a form feed, which callers split on or count. A failure comes back as text instead of
// an exception, so it appears in the message of whichever comparison then fails.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // waitForFinished() is also false when the program could not be started, so a machine without
    // pdftotext takes this branch, with nothing on standard error to quote.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        return QStringLiteral("<pdftotext failed: %1>")
            .arg(QString::fromUtf8(p.readAllStandardError()));
    }
    // Ligatures ("ﬁ") come back as one character; compatibility form splits them again.
    return QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

//! The parameter values the report screen gives, by name (a null QVariant: nothing given).
using Values = QVariantMap;
// Builds the handler that fills a query's parameters just before it runs. The map is captured by
// value, so a temporary such as allOf("001") may be passed and the handler may outlive it. The
// handler's bool argument is left untouched.
TReportDesigner::QueryParamsEvent giving(const Values& values)
{
    return [values](TParams& params, bool&) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            // Names the layout does not declare are skipped, so one map can serve several layouts;
            // failingQueryNamesTheFile offers P_X to a layout that does not have it.
            TParam* p = params.FindParam(it.key());
            if (!p) {
                continue;
            }
            const QVariant& v = it.value();
            // Tested first because a null variant has neither of the types below and would
            // otherwise be set as a string. Clearing with the parameter's own kind keeps its
            // declared type.
            if (v.isNull()) {
                p->Clear(p->Kind());
            } else if (v.typeId() == QMetaType::Double) {
                // A double is taken as a date and time, which is what day() returns; a plain real
                // number cannot be given through this handler.
                p->SetAsDateTime(v.toDouble());
            } else if (v.typeId() == QMetaType::Int) {
                p->SetAsInteger(v.toInt());
            } else {
                // Whatever is left goes in as text, even to a parameter declared as a date. That
                // is how the value 'ontem' reaches the date parameter in failingQueryNamesTheFile.
                p->SetAsString(v.toString());
            }
        }
    };
}

// A day of December 2026 as a date-time number: whole days plus a fraction of a day, so day(18,
// 0.5) is noon on the 18th and day(15) is midnight at the start of the 15th.
double day(int d, double time = 0)
{
    return FromQDate(QDate(2026, 12, d)) + time;
}

//! The host database of a report of several pages: 80 more changes of product 20 on one day.
struct SeveralPages : HostFixture
{
    // The loop ends at the first error, so error() keeps the reason and a database that did not
    // open is not written to. Tests check error() before using the data.
    SeveralPages() : HostFixture(Backend::Sqlite)
    {
        for (int i = 0; i < 80 && error().isEmpty(); ++i) {
            addChange("0000000003", "2026-12-17 10:00:00", "Linha de teste.", "Teste.");
        }
    }
};

// A complete set of values with both selectors, L_DATA and L_PRODUTO, at "T". Tests that narrow
// the run copy it, switch a selector to "X" and set the bounds that go with it.
Values allOf(const QString& region)
{
    // With an empty region the two validity dates are null variants, which giving() turns into
    // cleared parameters; with a region they are the 13th and the 19th.
    return {{"P_CDREGIAO", region},
            {"P_DTINIVALITM", region.isEmpty() ? QVariant() : QVariant(day(13))},
            {"P_DTFINVALITM", region.isEmpty() ? QVariant() : QVariant(day(19))},
            {"L_DATA", "T"},
            {"P_DTOPERINI", 1},
            {"P_DTOPERFIN", day(18, 0.5)},
            {"L_PRODUTO", "T"},
            {"P_CDPRODINI", " "},
            {"P_CDPRODFIN", " "},
            {"P_PRODINI", " "},
            {"P_PRODFIN", " "},
            {"P_NMPRODINI", " "},
            {"P_NMPRODFIN", " "}};
}

} // namespace

// The tests share one temporary user folder and otherwise build what they need themselves: a
// store, a UI service, a screen and, where a query runs, a database. Since the store's state lives
// on disk, a copy saved through one store object is seen by the next, and removing the report's
// folder is enough to start afresh.
class TstReportEngine : public QObject
{
    Q_OBJECT

private:
    // Plays the buyer's folder. It lives as long as the test object and is deleted with it.
    QTemporaryDir m_userDir;

    // A new store over the shipped folder named by SUP_REPORTS_DIR and the temporary user folder.
    // Tests call it again after an action on purpose, to look at what reached the disk and not at
    // something an earlier object remembers.
    TReportStore store() const
    {
        return TReportStore(qEnvironmentVariable("SUP_REPORTS_DIR"), m_userDir.path());
    }

    // Writes any text as a .rel file straight into the buyer's folder, past saveCopy() and its
    // checks. This is how tests get files the store would not write itself, such as a broken or an
    // oversized layout.
    void writeShippedCopy(const QString& title, const QString& text)
    {
        QDir().mkpath(m_userDir.filePath(kCode));
        QFile f(m_userDir.filePath(kCode + "/" + title + ".rel"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    // A file that cannot be read gives empty text. ParseLayout refuses a layout without a title,
    // so the trouble then shows up in the test that parses it.
    static QString shippedText()
    {
        QFile f(qEnvironmentVariable("SUP_REPORTS_DIR") +
                "/SUP030/justificativa-alteracao-cotacao.rel");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase() { QVERIFY(m_userDir.isValid()); }
    // Qt Test runs this after each test function and after each data row, so copies saved by one
    // row are gone before the next counts the report's names or files.
    void cleanup() { QDir(m_userDir.filePath(kCode)).removeRecursively(); }

    // Layout files

    void shippedLayoutReadsBackAsWritten()
    {
        const TReportLayout layout = ParseLayout(shippedText(), "shipped");
        QCOMPARE(layout.code, kCode);
        QCOMPARE(layout.title, kShippedTitle);
        QCOMPARE(layout.orientation, QPageLayout::Landscape);
        // allOf() fills the same number of parameters; one added to the shipped layout needs a
        // value there as well as a new count here.
        QCOMPARE(layout.parameters.size(), std::size_t(13));
        QCOMPARE(layout.activeGroup()->name, QStringLiteral("item"));
        // Writing, parsing and writing again must give the same text. The comparison is between
        // two written texts and not with the shipped file, so the writer is free to lay the file
        // out differently from its author.
        const TReportLayout again = ParseLayout(WriteLayout(layout), "written");
        QCOMPARE(WriteLayout(again), WriteLayout(layout));
        // Needed beside the text comparison: a section the writer dropped would be missing from
        // both written texts, which would still agree. Only the comparison with the first parse
        // shows the loss.
        QCOMPARE(again.queries.keys(), layout.queries.keys());
        QCOMPARE(again.columns.size(), layout.columns.size());
        QCOMPARE(again.filters.size(), layout.filters.size());
    }

    void badLayoutsSayWhereAndWhy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString head = "[report]\ntitle = T\n";
        const QString query = "[query]\nSELECT 1 AS A\n";
        const QString columns = "[columns]\nA | A | 10 | texto\n";
        QTest::newRow("unknown parameter kind")
            << head + "[parameters]\nP_X = datinha\n" + query + columns
            << "bad.rel, linha 4: tipo de parâmetro 'datinha' desconhecido";
        QTest::newRow("unknown section") << head + "[relatorio]\n" + query + columns
                                         << "bad.rel, linha 3: seção '[relatorio]' desconhecida";
        QTest::newRow("unknown key") << head + "cor = azul\n" + query + columns
                                     << "bad.rel, linha 3: chave 'cor' desconhecida em [report]";
        QTest::newRow("text before a section")
            << "titulo\n" + head + query + columns << "bad.rel, linha 1: texto fora de uma seção";
        QTest::newRow("width not a number") << head + query + "[columns]\nA | A | largo | texto\n"
                                            << "bad.rel, linha 6: largura 'largo' inválida";
        QTest::newRow("unknown format") << head + query + "[columns]\nA | A | 10 | cor\n"
                                        << "bad.rel, linha 6: formato 'cor' desconhecido";
        // The expected text stops in the middle of the message, which is enough because the test
        // compares only its beginning.
        QTest::newRow("column cells") << head + query + "[columns]\nA | A\n"
                                      << "bad.rel, linha 6: esperado 'CAMPO | título";
        QTest::newRow("orientation") << head + "orientation = deitado\n" + query + columns
                                     << "bad.rel, linha 3: orientação 'deitado' desconhecida";
        // The place named is the line that asks for the grouping, the third, and not the end of
        // the file where its absence becomes certain.
        QTest::newRow("grouping not defined") << head + "group = nada\n" + query + columns
                                              << "bad.rel, linha 3: agrupamento 'nada' não";
        // What is missing from the file as a whole has no line to point at, so the message carries
        // the file name alone.
        QTest::newRow("no title") << "[report]\ncode = X\n" + query + columns
                                  << "bad.rel: o relatório não tem título";
        QTest::newRow("no query") << head + columns << "bad.rel: o relatório não tem consulta";
        // A query for one database does not stand in for the general one: a layout with only
        // "[query sqlite]" counts as having no query.
        QTest::newRow("only a dialect's query") << head + "[query sqlite]\nSELECT 1\n" + columns
                                                << "bad.rel: o relatório não tem consulta";
        QTest::newRow("unknown dialect") << head + "[query banco_x]\nSELECT 1\n" + columns
                                         << "bad.rel, linha 3: banco 'banco_x' desconhecido";
        QTest::newRow("no columns") << head + query << "bad.rel: o relatório não tem colunas";
        QTest::newRow("filter condition") << head + "[filters]\n?L_DATA\n" + query + columns
                                          << "bad.rel, linha 4: esperado '?PARAMETRO=valor";
    }
    // Only EPlatformError is caught, so an exception of another type fails the row instead of
    // passing as a refusal. The message is compared by its beginning, which leaves the rows free
    // to omit the advice that follows.
    void badLayoutsSayWhereAndWhy()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            ParseLayout(text, "bad.rel");
            QFAIL("the layout was accepted");
        } catch (const platform::EPlatformError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(message), e.what());
        }
    }

    // Wrapping

    void wrapKeepsEveryCharacter_data()
    {
        QTest::addColumn<QString>("text");
        // Measuring in letters keeps the rows independent of how many pixels the font takes; the
        // test turns it into a width with the same wrapper that breaks the text.
        QTest::addColumn<double>("widthInM"); // the width in letters "M"
        QTest::addColumn<int>("lines");
        // Empty text still takes one line, not zero.
        QTest::newRow("empty") << "" << 10.0 << 1;
        QTest::newRow("fits") << "Erro de digitação." << 40.0 << 1;
        QTest::newRow("two words a line") << "um dois três quatro cinco seis" << 8.0 << 3;
        QTest::newRow("new lines kept") << "primeira\nsegunda" << 40.0 << 2;
        // A word too wide for the column is broken inside. At exactly five letters a line its 27
        // letters would need six lines; five are enough because many letters are narrower than an
        // "M".
        QTest::newRow("word wider than the column") << "PRODUTOSEMESPACOSMUITOLONGO" << 5.0 << 5;
        QTest::newRow("long word after a short one") << "de ABCDEFGHIJKLMNOPQRSTUV" << 6.0 << 4;
        QTest::newRow("blanks around") << "  texto  " << 40.0 << 1;
        // The double blank between "b" and "c" must survive; the search in the test looks for each
        // line exactly as it was returned, so a collapsed blank would not be found in the text.
        QTest::newRow("blanks inside a line kept") << "a  b c" << 40.0 << 1;
    }
    void wrapKeepsEveryCharacter()
    {
        QFETCH(QString, text);
        QFETCH(double, widthInM);
        QFETCH(int, lines);
        text.replace("\\n", "\n");
        QFont font(QStringLiteral("DejaVu Sans"));
        // A pixel size, unlike a point size, does not change with the resolution of the screen the
        // test runs on.
        font.setPixelSize(80);
        TTextWrapper wrapper(font);
        const qreal width = wrapper.width(u"M") * widthInM;
        const QStringList got = wrapper.wrap(text, width);
        QCOMPARE(got.size(), lines);
        // lineCount() and wrap() answer the same question in two ways and must agree, or a height
        // reckoned from one would not fit the lines given by the other.
        QCOMPARE(wrapper.lineCount(text, width), lines);
        // The lines are the text in order: between two of them (and around them) only the
        // blanks and line breaks where a line was broken, inside each one every blank it had.
        qsizetype at = 0;
        for (const QString& line : got) {
            // Each line is searched from the end of the one before, and what was skipped must be
            // blank. If the first line is "um dois", it ends at 7, "três" is found at 8 and the
            // gap is a single blank. A lost letter would be left in a gap, and a changed one would
            // make the search return -1.
            const qsizetype found = text.indexOf(line, at);
            QVERIFY2(found >= 0 && text.mid(at, found - at).trimmed().isEmpty(), qPrintable(line));
            at = found + line.size();
        }
        // The same check for what follows the last line, which the loop does not reach.
        QVERIFY2(text.mid(at).trimmed().isEmpty(), qPrintable(text.mid(at)));
        for (const QString& line : got) {
            // Holds for the pieces of a broken word too, so text cannot run into the neighbouring
            // column.
            QVERIFY2(wrapper.width(line) <= width, qPrintable(line));
        }
    }

    // Takes the layout dialog through one edit of each sort, then reads the saved copy back from
    // disk and the shipped layout beside it. The answer edits the dialog's widgets directly, as
    // the buyer would before pressing OK.
    void layoutDialogKeepsACopyOfTheChanges()
    {
        AnsweringUi ui;
        ReportScreen screen;
        TReportDesignerDialog designer(screen, store());
        ui.answer = [](QDialog& dialog) -> int {
            auto* edit = qobject_cast<TLayoutEditDialog*>(&dialog);
            if (!edit) {
                return QDialog::Rejected;
            }
            // The dialog must propose the shipped title with " (cópia)" added. On a mismatch the
            // answer cancels, EditReport then returns an empty title and the comparison after the
            // call fails.
            if (edit->edtTitulo->text() != kShippedTitle + " (cópia)") {
                return QDialog::Rejected;
            }
            edit->edtTitulo->setText("Por operador");
            // Hide "Nome do operador", move "Justificativa" first, widen it, group by operator,
            // portrait.
            edit->tblColunas->item(4, TLayoutEditDialog::Shown)->setCheckState(Qt::Unchecked);
            // Row 6 is moved up six times, to 5, 4 and so on down to 0. The current cell is set
            // again at each step, so the loop does not depend on the selection following the moved
            // row. The other rows slide down by one, so the column hidden at row 4 ends up at 5.
            for (int i = 0; i < 6; ++i) {
                edit->tblColunas->setCurrentCell(6 - i, TLayoutEditDialog::Heading);
                edit->moveColumn(-1);
            }
            // Has to come after the moves: only then does row 0 hold "Justificativa", whose width
            // is the one to change.
            static_cast<QDoubleSpinBox*>(edit->tblColunas->cellWidget(0, TLayoutEditDialog::Width))
                ->setValue(80);
            // findText() gives -1 for a name that is not in the list, which would leave no
            // grouping chosen and fail the check on the copy's group.
            edit->cbbAgrupamento->setCurrentIndex(edit->cbbAgrupamento->findText("Operador"));
            edit->rbtRetrato->setChecked(true);
            return QDialog::Accepted;
        };
        // The return value is the title the layout was finally kept under, not the one it was
        // opened with.
        QCOMPARE(designer.EditReport(kCode, kShippedTitle), QStringLiteral("Por operador"));
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messages.join('|')));
        const TReportLayout copy = TReportStore::load(*store().find(kCode, "Por operador"));
        QCOMPARE(copy.group, QStringLiteral("operador"));
        QCOMPARE(copy.orientation, QPageLayout::Portrait);
        QCOMPARE(copy.columns.front().field, QStringLiteral("DSJUSTITMCOT"));
        QCOMPARE(copy.columns.front().widthMm, 80.0);
        // The three columns on the same field keep their own formats.
        QCOMPARE(copy.columns[1].format, TColumnFormat::Date);
        QCOMPARE(copy.columns[2].format, TColumnFormat::Weekday);
        QCOMPARE(copy.columns[3].format, TColumnFormat::Time);
        QCOMPARE(copy.columns[5].field, QStringLiteral("NMOPERADOR"));
        QVERIFY(!copy.columns[5].visible);
        // The shipped layout is as it was.
        const TReportLayout shipped = TReportStore::load(*store().find(kCode, kShippedTitle));
        QCOMPARE(shipped.group, QStringLiteral("item"));
        QCOMPARE(shipped.columns.front().field, QStringLiteral("DTOPERAITMCOT"));
    }

    // The dialog in the buyer's words: what each column prints, widths with a decimal comma; a
    // shipped layout cannot be deleted.
    void layoutDialogSpeaksTheBuyersWords()
    {
        // The answer only gathers what the dialog shows and then cancels; the comparisons wait
        // until EditReport has returned.
        AnsweringUi ui;
        ReportScreen screen;
        TReportDesignerDialog designer(screen, store());
        QStringList contents;
        QString width;
        bool deletable = true;
        ui.answer = [&](QDialog& dialog) -> int {
            auto* edit = qobject_cast<TLayoutEditDialog*>(&dialog);
            if (!edit) {
                return QDialog::Rejected;
            }
            edit->moveColumn(0); // no row chosen: nothing moves
            // "Dia" starts at row 1 and goes down to row 2, so the descriptions should read
            // "Data", "Hora", "Dia". Descriptions left behind by the move would still be in the
            // old order.
            edit->tblColunas->setCurrentCell(1, TLayoutEditDialog::Heading);
            edit->moveColumn(+1); // "Dia" after "Hora": its words go with it
            for (int row = 0; row < edit->tblColunas->rowCount(); ++row) {
                contents << edit->tblColunas->item(row, TLayoutEditDialog::Field)->text();
            }
            // The displayed text is read and not the number, because the decimal comma and the
            // unit are what is being checked.
            width = static_cast<QDoubleSpinBox*>(
                        edit->tblColunas->cellWidget(0, TLayoutEditDialog::Width))
                        ->text();
            deletable = edit->btnExcluir->isEnabled();
            return QDialog::Rejected;
        };
        // Cancelling gives an empty title, which is how callers tell it from a layout that was
        // kept.
        QCOMPARE(designer.EditReport(kCode, kShippedTitle), QString());
        QCOMPARE(contents, (QStringList{"Data", "Hora", "Dia", "Operador", "Nome do operador",
                                        "Descrição da alteração", "Justificativa"}));
        QCOMPARE(width, QStringLiteral("20,0 mm"));
        QVERIFY(!deletable);
        // The store itself refuses to delete a shipped layout, so the disabled button is not the
        // only thing that protects it.
        QVERIFY_THROWS_EXCEPTION(platform::EPlatformError,
                                 store().removeCopy(kCode, kShippedTitle));
        QVERIFY(store().find(kCode, kShippedTitle));
    }

    // A buyer's copy is deleted from the layout dialog after a question; "Não" brings the dialog
    // back and keeps the copy.
    void buyersCopyIsDeletedAfterAQuestion()
    {
        // The shipped layout under another title, saved through the store, counts as a buyer's
        // copy and so has its delete button enabled.
        TReportLayout layout = ParseLayout(shippedText(), "shipped");
        layout.title = QStringLiteral("Minha cópia");
        store().saveCopy(layout);
        AnsweringUi ui;
        ReportScreen screen;
        TReportDesignerDialog designer(screen, store());
        // One answer for each confirmation, taken in order: the first keeps the copy and brings
        // the layout dialog back, the second deletes it.
        QStringList answers{"Não", "Sim"};
        QStringList asked;
        ui.answer = [&](QDialog& dialog) -> int {
            if (auto* edit = qobject_cast<TLayoutEditDialog*>(&dialog)) {
                // The layout dialog opens again after each "Não", so once the answers run out it
                // has to be cancelled to end the exchange.
                if (!edit->btnExcluir->isEnabled() || answers.isEmpty()) {
                    return QDialog::Rejected;
                }
                edit->btnExcluir->click();
                // The button's own handler sets the dialog's result. Handing it on gives the
                // caller what a real exec() would have returned.
                return edit->result();
            }
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            if (!box) {
                return QDialog::Rejected;
            }
            asked << box->text();
            // Pressing Enter must mean "Não", since the deletion cannot be undone. If another
            // button is the default, the answer stays in the list and the check that it is empty
            // would fail.
            if (box->defaultButton() !=
                static_cast<QAbstractButton*>(box->button(QMessageBox::No))) {
                return QMessageBox::No;
            }
            return answers.takeFirst() == QLatin1String("Sim") ? QMessageBox::Yes : QMessageBox::No;
        };
        // After a deletion the title of the deleted copy is returned, not the empty text that
        // means the dialog was cancelled.
        QCOMPARE(designer.EditReport(kCode, "Minha cópia"), QStringLiteral("Minha cópia"));
        QCOMPARE(ui.dialogs, (QStringList{"frmEditaRelatorio", "dlgExcluir", "frmEditaRelatorio",
                                          "dlgExcluir"}));
        QCOMPARE(asked.value(0), QStringLiteral("Deseja excluir o relatório 'Minha cópia'? A "
                                                "cópia não poderá ser recuperada."));
        QVERIFY(answers.isEmpty());
        QVERIFY(!store().find(kCode, "Minha cópia"));
        QCOMPARE(designer.ReportNames(kCode), QStringList{kShippedTitle});
    }

    // Titles of copies

    void titlesOfCopies_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("problem"); // empty: the copy is kept under the title
        const QString empty = "Informe o título do relatório.";
        const QString tooLong = "O título do relatório deve ter no máximo 60 caracteres.";
        const QString refused =
            "O título do relatório não pode conter '/', '\\', '..' nem caracteres de controle, "
            "nem começar ou terminar com espaço ou ponto. Informe outro título.";
        QTest::newRow("plain") << "Minhas justificativas"
                               << "";
        QTest::newRow("accents and symbols") << "Cotação: março (2ª) #1"
                                             << "";
        // The limit is inclusive: 60 characters are accepted, and the 61 of the "too long" row are
        // not.
        QTest::newRow("longest") << QString(60, 'a') << "";
        // A single dot inside is allowed; what is refused is two in a row, or one at either end.
        QTest::newRow("dot inside") << "Rel. do mês"
                                    << "";
        QTest::newRow("empty") << "" << empty;
        QTest::newRow("blanks") << "   " << empty;
        QTest::newRow("too long") << QString(61, 'a') << tooLong;
        QTest::newRow("slash") << "../../etc/passwd" << refused;
        QTest::newRow("slash inside") << "a/b" << refused;
        QTest::newRow("backslash") << "a\\b" << refused;
        QTest::newRow("dot dot") << "a..b" << refused;
        QTest::newRow("leading dot") << ".oculto" << refused;
        QTest::newRow("trailing dot") << "Meu." << refused;
        // Put together from pieces because a string literal would be cut off at the NUL, leaving
        // just "a" to test.
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << refused;
        QTest::newRow("new line") << "a\nb" << refused;
        QTest::newRow("tab") << "a\tb" << refused;
        QTest::newRow("leading blank") << " título" << refused;
        QTest::newRow("trailing blank") << "título " << refused;
    }
    void titlesOfCopies()
    {
        QFETCH(QString, title);
        QFETCH(QString, problem);
        // titleProblem() gives the words for the buyer, while saveCopy() below must refuse the
        // same titles on its own for callers that did not ask first.
        QCOMPARE(TReportStore::titleProblem(title), problem);
        TReportLayout layout = ParseLayout(shippedText(), "shipped");
        layout.title = title;
        const TReportStore s = store();
        if (!problem.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(platform::EPlatformError, s.saveCopy(layout));
            // A refused title leaves no file behind, not even a partly written one. The check also
            // holds when the folder was not created at all.
            QVERIFY(QDir(s.userFolder(kCode)).isEmpty());
            return;
        }
        const QString path = s.saveCopy(layout);
        // The file lies directly in the report's own folder, which shows that no character of an
        // accepted title was taken as part of a path.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(s.userFolder(kCode)).absoluteFilePath());
        const std::optional<TStoredLayout> found = s.find(kCode, title);
        QVERIFY(found);
        QVERIFY(!found->shipped);
        QCOMPARE(TReportStore::load(*found).title, title);
    }

    // Whoever can write in the buyer's folder may leave links there.
    void copiesNeverFollowLinks()
    {
        const TReportStore s = store();
        TReportLayout layout = ParseLayout(shippedText(), "shipped");
        layout.title = "Cópia ligada";
        QTemporaryDir outside;
        // The target stands outside the user folder, so its unchanged contents show whether
        // anything was written through the link.
        const QString target = outside.filePath("alvo.txt");
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("dados de outro programa\n");
        }
        // Nothing has been saved yet, so the folder the link goes into has to be made here.
        QDir().mkpath(s.userFolder(kCode));
        // Asks the store for the path it would use, so the link lies exactly where the copy is to
        // be written.
        const QString path = s.userPath(kCode, layout.title);
        QVERIFY(QFile::link(target, path));
        try {
            s.saveCopy(layout);
            QFAIL("the copy was written through the link");
        } catch (const platform::EPlatformError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     "'" + QDir::toNativeSeparators(path) +
                         "' é um link simbólico; o relatório não é gravado através dele. Remova "
                         "o link ou informe outro título.");
        }
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("dados de outro programa\n"));
        // The link itself must still be there: the store neither writes through it nor quietly
        // puts a file in its place.
        QVERIFY(QFileInfo(path).isSymLink());

        // A copy replaced in place leaves no temporary file behind and is whole.
        QVERIFY(QFile::remove(path));
        s.saveCopy(layout);
        // One column fewer makes the second save differ from the first, so the column count read
        // back shows that the new contents replaced the old.
        layout.columns.pop_back();
        s.saveCopy(layout);
        // Hidden files are listed too, since a temporary file is often given a name that begins
        // with a dot and would otherwise go unseen.
        QCOMPARE(QDir(s.userFolder(kCode)).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Cópia ligada.rel"});
        QCOMPARE(TReportStore::load(*s.find(kCode, layout.title)).columns.size(),
                 layout.columns.size());
    }

    void oversizedLayoutIsRefusedNamingFileAndSize()
    {
        // The limit in force without a setting, in bytes; the padding below is sized from it so
        // that the file is just too large.
        const qint64 limit = TReportStore::maxLayoutBytes();
        QCOMPARE(limit, qint64(4) * 1024 * 1024);
        QString big = shippedText();
        big.replace("title = " + kShippedTitle, "title = Grande");
        // The padding is a comment line as long as the limit. With the layout's own text the file
        // is only slightly over, so the message shows 4,0 MiB for both size and limit, and the
        // layout still parses once the limit is raised.
        big += "# " + QString(int(limit), 'x') + "\n";
        // Goes past the store, whose saveCopy() writes layouts and not ready-made text.
        writeShippedCopy("Grande", big);
        const TReportStore s = store();
        const std::optional<TStoredLayout> found = s.find(kCode, "Grande");
        QVERIFY(found); // listed by its file name, not read
        try {
            TReportStore::load(*found);
            QFAIL("the oversized layout was read");
        } catch (const platform::EPlatformError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     "O arquivo de relatório '" + QDir::toNativeSeparators(found->path) +
                         "' tem 4,0 MiB, mais que o limite de 4,0 MiB (reports/maxLayoutMiB "
                         "nas configurações). Verifique se é mesmo um relatório ou aumente o "
                         "limite.");
        }
        // The limit is the user's setting.
        QTemporaryDir settingsDir;
        THostApplication::instance().setSettingsFile(settingsDir.filePath("hostshell.ini"));
        // Eight MiB is about twice the file's size. The store object is the one created before the
        // change, so the limit has to be read when a layout is loaded and not when the store is
        // built.
        THostApplication::instance().settings()->setValue("reports/maxLayoutMiB", 8);
        QCOMPARE(TReportStore::load(*s.find(kCode, "Grande")).title, QStringLiteral("Grande"));
        // The application object is shared by the whole process, so it lets go of the temporary
        // settings file before the tests that follow and before settingsDir is deleted.
        THostApplication::instance().setSettingsFile({});
    }

    // The code comes from the layout file, which anyone may have written.
    void codesOfCopies_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("shipped code") << "SUP030" << true;
        QTest::newRow("underscore") << "SUP_030" << true;
        QTest::newRow("parent folder") << "../x" << false;
        QTest::newRow("absolute path") << "/tmp/x" << false;
        QTest::newRow("folder inside") << "SUP030/x" << false;
        QTest::newRow("backslash") << "SUP030\\x" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("small letters") << "sup030" << false;
        QTest::newRow("accent") << "SUPÇ30" << false;
        QTest::newRow("blank") << "SUP 030" << false;
    }
    void codesOfCopies()
    {
        QFETCH(QString, code);
        QFETCH(bool, accepted);
        // A root of its own, with the user folder one level down and not yet created. A code such
        // as "../x" would lead from root/usuario to root/x, still inside root, where the check for
        // an empty folder would see it.
        QTemporaryDir root;
        const TReportStore s(qEnvironmentVariable("SUP_REPORTS_DIR"), root.filePath("usuario"));
        TReportLayout layout = ParseLayout(shippedText(), "shipped");
        layout.code = code;
        layout.title = "Minha cópia";
        if (accepted) {
            // The full path is compared: user folder, then code, then title with the .rel ending.
            QCOMPARE(s.saveCopy(layout), root.filePath("usuario/" + code + "/Minha cópia.rel"));
            return;
        }
        try {
            s.saveCopy(layout);
            QFAIL("the copy was written");
        } catch (const platform::EPlatformError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     "O código de relatório '" + code +
                         "' não é válido: use apenas letras maiúsculas sem acento, algarismos e "
                         "'_' na linha 'code' do relatório.");
        }
        // Not even the user folder may have been created, so the code has to be checked before
        // anything is made on disk.
        QVERIFY(QDir(root.path()).isEmpty());
        // The row with an absolute path would write outside root, where the check above cannot see
        // it.
        QVERIFY(!QFileInfo::exists("/tmp/x/Minha cópia.rel"));
    }

    void saveAsAsksForATitleAndBeforeReplacing()
    {
        AnsweringUi ui;
        ReportScreen screen;
        TReportDesignerDialog designer(screen, store());
        QStringList prompts; // caption|label|text shown
        QStringList typed;   // the title typed at each prompt; none left: Cancelar
        int replace = QMessageBox::No;
        // The lists and the reply are captured by reference, so the test can change them between
        // calls to Execute and keep this one answer.
        ui.answer = [&](QDialog& dialog) -> int {
            if (auto* input = qobject_cast<QInputDialog*>(&dialog)) {
                // The text is recorded before it is overwritten, so each entry shows what the
                // prompt offered when it opened.
                prompts << input->windowTitle() + "|" + input->labelText() + "|" +
                               input->textValue();
                // An empty list cancels, which also ends the round of prompts that starts again
                // after each refused title.
                if (typed.isEmpty()) {
                    return QDialog::Rejected;
                }
                input->setTextValue(typed.takeFirst());
                return QDialog::Accepted;
            }
            if (qobject_cast<QMessageBox*>(&dialog)) {
                return replace;
            }
            return QDialog::Rejected;
        };
        const QString copy = "Cópia do comprador";
        typed = QStringList{copy};
        QCOMPARE(designer.Execute(TReportAction::SaveAs, kCode, kShippedTitle), copy);
        QCOMPARE(prompts, QStringList{"Título do Relatório|Informe o título do relatório:|" +
                                      kShippedTitle});
        QCOMPARE(designer.ReportNames(kCode), (QStringList{kShippedTitle, copy}));

        // The same title again: asked; "Não" keeps the old copy and asks for another title.
        ui.dialogs.clear();
        typed = QStringList{copy};
        // The title is typed, the question about replacing is answered "Não" and the prompt
        // returns. With nothing left to type it is cancelled, so the result is empty and three
        // dialogs have been seen.
        QCOMPARE(designer.Execute(TReportAction::SaveAs, kCode, copy), QString());
        QCOMPARE(ui.dialogs, (QStringList{"dlgTitulo", "dlgSubstituir", "dlgTitulo"}));
        replace = QMessageBox::Yes;
        typed = QStringList{copy};
        QCOMPARE(designer.Execute(TReportAction::SaveAs, kCode, copy), copy);
        // Still two names: the copy was replaced and not added a second time.
        QCOMPARE(designer.ReportNames(kCode).size(), 2);

        // A shipped title is never replaced and a path-like title is refused, each saying why;
        // the prompt comes back with what was typed, and a good title is then kept.
        prompts.clear();
        // Three titles for three prompts: the shipped one and the path are refused with a message
        // each, and the last is kept. The reply about replacing is still "Yes" at this point, so
        // the shipped layout is protected by the refusal and not by the answer.
        typed = QStringList{kShippedTitle, "../fora", "Outra cópia"};
        QCOMPARE(designer.Execute(TReportAction::SaveAs, kCode, kShippedTitle),
                 QStringLiteral("Outra cópia"));
        QCOMPARE(ui.messages.size(), 2);
        QVERIFY2(ui.messages[0].contains("fornecido com o sistema"), qPrintable(ui.messages[0]));
        QVERIFY2(ui.messages[1].contains("não pode conter"), qPrintable(ui.messages[1]));
        QCOMPARE(prompts.size(), 3);
        QVERIFY2(prompts[2].endsWith("|../fora"), qPrintable(prompts[2]));
        // Taken as a path from the report's folder, "../fora" would have ended up here.
        QVERIFY(!QFileInfo::exists(m_userDir.filePath("fora.rel")));
        QCOMPARE(designer.ReportNames(kCode), (QStringList{kShippedTitle, copy, "Outra cópia"}));
    }

    // A refused title once closed the dialog and lost the buyer's changes.
    void layoutDialogComesBackAfterARefusedTitle()
    {
        AnsweringUi ui;
        ReportScreen screen;
        TReportDesignerDialog designer(screen, store());
        // Three openings: the first title ends with a dot, the second belongs to a shipped layout
        // and the third is good.
        QStringList titles{"Meu.", kShippedTitle, "Meu"}; // typed each time the dialog opens
        QList<bool> hiddenOnOpening; // the column hidden the first time, seen on each opening
        ui.answer = [&](QDialog& dialog) -> int {
            auto* edit = qobject_cast<TLayoutEditDialog*>(&dialog);
            if (!edit || titles.isEmpty()) {
                return QDialog::Rejected;
            }
            QTableWidgetItem* shown = edit->tblColunas->item(4, TLayoutEditDialog::Shown);
            // Read before the box is unchecked again below, so each entry tells whether the dialog
            // kept the change from the opening before. Only the first opening may show the column
            // still ticked.
            hiddenOnOpening << (shown->checkState() == Qt::Unchecked);
            shown->setCheckState(Qt::Unchecked);
            edit->edtTitulo->setText(titles.takeFirst());
            return QDialog::Accepted;
        };
        QCOMPARE(designer.EditReport(kCode, kShippedTitle), QStringLiteral("Meu"));
        QCOMPARE(hiddenOnOpening, (QList<bool>{false, true, true}));
        QCOMPARE(ui.messages.size(), 2);
        QVERIFY2(ui.messages[0].contains("não pode conter"), qPrintable(ui.messages[0]));
        QVERIFY2(ui.messages[1].contains("fornecido com o sistema"), qPrintable(ui.messages[1]));
        const TReportLayout copy = TReportStore::load(*store().find(kCode, "Meu"));
        QVERIFY(!copy.columns[4].visible);
        QCOMPARE(designer.ReportNames(kCode), (QStringList{kShippedTitle, "Meu"}));
    }

    void missingFileNamesCodeAndFolder()
    {
        AnsweringUi ui;
        ReportScreen screen;
        // The shipped folder does not exist here, while the user folder is real but has no layouts
        // for this report.
        TReportDesignerDialog designer(screen,
                                       TReportStore(m_userDir.filePath("nada"), m_userDir.path()));
        QVERIFY(designer.ReportNames(kCode).isEmpty());
        // Execute throws, and the guard turns the exception into a message of the UI service, as
        // happens when the report screen calls it.
        RunGuarded([&] { designer.Execute(TReportAction::Preview, kCode, QString()); });
        QCOMPARE(ui.messages,
                 QStringList{"O arquivo contendo a definição do Relatório de código 'SUP030' não "
                             "foi encontrado no diretório '" +
                             m_userDir.filePath("nada/SUP030") + "'."});
    }

    void layoutThatDoesNotParseIsNamedWhenRun()
    {
        AnsweringUi ui;
        ReportScreen screen;
        // The faulty parameter is on the fourth line of the text, the place the message must name.
        writeShippedCopy("Quebrado", "[report]\ntitle = Quebrado\n[parameters]\nP = data e hora\n");
        TReportDesignerDialog designer(screen, store());
        // A broken layout is still offered by name; it is parsed, and refused, only when it is
        // run.
        QVERIFY(designer.ReportNames(kCode).contains("Quebrado"));
        RunGuarded([&] { designer.Execute(TReportAction::Preview, kCode, "Quebrado"); });
        QCOMPARE(ui.messages.size(), 1);
        QVERIFY2(ui.messages[0].contains("Quebrado.rel, linha 4: tipo de parâmetro 'data e hora'"),
                 qPrintable(ui.messages[0]));
        // The refusal comes before any preview opens.
        QVERIFY(ui.dialogs.isEmpty());
    }

    // The runner on both databases

    void runner_data()
    {
        // The back end travels as an int, a type the test data can hold without further
        // registration, and is turned back into the enum in the test.
        QTest::addColumn<int>("backend");
        QTest::addColumn<Values>("values");
        QTest::addColumn<QStringList>("rows"); // product code and time of each row, in order
        for (const auto& backendRow : {std::pair{"sqlite", HostFixture::Backend::Sqlite},
                                       std::pair{"postgres", HostFixture::Backend::Postgres}}) {
            const char* name = backendRow.first;
            const HostFixture::Backend backend = backendRow.second;
            // Starts a row named after the back end and fills in its first column; the caller
            // streams the other columns in their declared order.
            const auto row = [&](const char* what) -> QTestData& {
                return QTest::newRow(qPrintable(QString("%1: %2").arg(name, what))) << int(backend);
            };
            // Items in text order of their codes ("10" < "20" < "9"), changes in time order.
            row("region 001, everything")
                << allOf("001") << QStringList{"10 10:00", "10 11:30", "20 09:00", "9 16:45"};
            // The extra "10 08:00" comes after "10 11:30" although it is earlier in the day: it
            // belongs to another item with the same product code, and times are in order only
            // within an item.
            row("no consultation screen: every region")
                << allOf("")
                << QStringList{"10 10:00", "10 11:30", "10 08:00", "20 09:00", "9 16:45"};
            Values days = allOf("001");
            days["L_DATA"] = "X";
            days["P_DTOPERINI"] = day(15);
            // Both bounds are midnight on the 15th, yet changes at 11:30 and 16:45 are expected,
            // so the last day of the range counts as a whole day.
            days["P_DTOPERFIN"] = day(15);
            row("one operation day") << days << QStringList{"10 11:30", "9 16:45"};
            Values products = allOf("001");
            products["L_PRODUTO"] = "X";
            products["P_CDPRODINI"] = "10";
            // The run of "Z" makes the upper bound cover codes that begin with "20" as well.
            // Compared as texts, "9" comes after it, so product 9 is left out.
            products["P_CDPRODFIN"] = "20" + QString(20, 'Z');
            row("products 10 to 20 as texts")
                << products << QStringList{"10 10:00", "10 11:30", "20 09:00"};
            Values quote = allOf("001");
            // Pasted into the SQL, this text would match every region. Bound as a value, it is the
            // name of a region that does not exist, and no row comes back.
            quote["P_CDREGIAO"] = "001' OR '1'='1";
            row("a quote is a value, not SQL") << quote << QStringList{};
        }
    }
    void runner()
    {
        QFETCH(int, backend);
        QFETCH(Values, values);
        QFETCH(QStringList, rows);
        HostFixture db{HostFixture::Backend(backend)};
        // A PostgreSQL that is not configured skips the row. A database that is there but could
        // not be set up fails it with the reason.
        if (db.unavailable()) {
            QSKIP("SUP_TEST_PG is not set (scripts/test starts a PostgreSQL and sets it)");
        }
        QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        const TReportLayout layout = ParseLayout(shippedText(), "shipped");
        const auto run = RunQuery(layout, "shipped", giving(values));
        const TReportDocument document(layout, *run);
        QStringList got;
        // Document rows count from 0 and records from 1, hence the r + 1. The record is read
        // before its field is asked for.
        for (int r = 0; r < run->rows().RecordCount(); ++r) {
            const auto scope = run->rows().ReadRecord(r + 1);
            // The product code comes from the query's result and the time from the text laid out
            // for printing. Index 2 is the third column, "Hora", after "Data" and "Dia".
            got << QString::fromStdString(run->rows().FieldByName("CDARVPROD").AsString()) + ' ' +
                       document.rowTexts(r).at(2);
        }
        QCOMPARE(got, rows);
    }

    // A layout is a file in the buyer's folder: its query may read, never write.
    void hostileQueriesAreRefused_data()
    {
        // The last column tells whether the statement must be refused. One harmless read per back
        // end is accepted, so a check that refused everything would not pass.
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        const QString vacuumTarget = QDir::temp().filePath("sup-report-vacuum-copy.db");
        for (const auto& [name, backend] :
             {std::pair{"sqlite", HostFixture::Backend::Sqlite},
              std::pair{"postgres", HostFixture::Backend::Postgres}}) {
            const auto row = [&](const char* what) -> QTestData& {
                return QTest::newRow(qPrintable(QString("%1: %2").arg(name, what))) << int(backend);
            };
            // RETURNING makes the update give back rows, so having a result cannot be what marks a
            // statement as a read.
            row("update returning")
                << "UPDATE ITEMCOLEPRECO SET VRPRECOVNDORDEM = 0.01 RETURNING CDPRODUTO AS A"
                << true;
            row("delete") << "DELETE FROM MOVOPITEMCOT" << true;
            row("insert from a select")
                << "INSERT INTO REGIAO SELECT '009', NMREGIAO FROM REGIAO WHERE CDREGIAO = '001'"
                << true;
            row("a read, then a write") << "SELECT 1 AS A; DELETE FROM MOVOPITEMCOT" << true;
            // The first ';' is inside a comment and the real one follows it, with a line comment
            // before the second statement. Finding that statement takes a reader that knows both
            // kinds of comment.
            row("a write after a comment")
                << "SELECT 1 AS A /* ; */; -- x\nDELETE FROM MOVOPITEMCOT" << true;
            // The accepted row: semicolons in a text, in a comment and at the very end do not
            // start a second statement.
            row("a read with a ';' in a text and at the end")
                << "SELECT ';' AS A FROM REGIAO WHERE CDREGIAO = '001' /* ; */;" << false;
            if (backend == HostFixture::Backend::Sqlite) {
                // Leaves this database as it was and writes a new file, so the comparison of
                // contents would not notice it; the test looks for the file as well.
                row("vacuum into another file") << "VACUUM INTO '" + vacuumTarget + "'" << true;
                // Changes a number in the database file and no table, so the refusal itself is the
                // evidence here.
                row("pragma that writes") << "PRAGMA user_version = 7" << true;
            } else {
                // The statement begins with WITH and ends in a SELECT, yet deletes rows on the
                // way; its first word says too little.
                row("a write inside a with")
                    << "WITH D AS (DELETE FROM MOVOPITEMCOT RETURNING 1) SELECT 1 AS A" << true;
                // In form a plain SELECT, but the function it calls would switch off the session's
                // read-only transaction setting.
                row("a write inside a function")
                    << "SELECT 1 AS A FROM (SELECT set_config('transaction_read_only', 'off', "
                       "false)) X"
                    << true;
            }
        }
    }
    void hostileQueriesAreRefused()
    {
        QFETCH(int, backend);
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        HostFixture db{HostFixture::Backend(backend)};
        if (db.unavailable()) {
            QSKIP("SUP_TEST_PG is not set (scripts/test starts a PostgreSQL and sets it)");
        }
        QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        const QString vacuumTarget = QDir::temp().filePath("sup-report-vacuum-copy.db");
        // A file left by an earlier run would look like one written by this run.
        QFile::remove(vacuumTarget);
        // A short summary of the data the rows try to change: the count of change records for the
        // deletes, the count of regions for the insert and the sum of the prices for the update.
        const auto contents = [] {
            QSqlQuery q(dtmDBGeral::database());
            q.exec("SELECT (SELECT COUNT(*) FROM MOVOPITEMCOT) || '/' || (SELECT COUNT(*) FROM "
                   "REGIAO) || '/' || (SELECT COALESCE(SUM(VRPRECOVNDORDEM), 0) FROM "
                   "ITEMCOLEPRECO)");
            q.next();
            return q.value(0).toString();
        };
        const QString before = contents();
        const TReportLayout layout = ParseLayout("[report]\ntitle = T\n[query]\n" + sql +
                                                     "\n[columns]\nA | A | 10 | texto\n",
                                                 "hostil.rel");
        try {
            // A row that must be refused fails on the check after this call if the query gets
            // through; an accepted one simply goes on to the comparison of contents.
            RunQuery(layout, "hostil.rel", {});
            QVERIFY2(!refused, "the query ran");
        } catch (const platform::EPlatformError& e) {
            QVERIFY2(refused, e.what());
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("A consulta do relatório hostil.rel não é uma leitura."));
        }
        QCOMPARE(contents(), before);
        QVERIFY(!QFile::exists(vacuumTarget));
    }

    // A long run keeps the window painting and offers "Cancelar", which ends it.
    void longRunPaintsAndCanBeCancelled_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("sql"); // a few seconds of work
        QTest::newRow("sqlite") << int(HostFixture::Backend::Sqlite)
                                << "WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C "
                                   "WHERE X < 10000000) SELECT MAX(X) AS A FROM C";
        // Sleeps for three seconds without using the processor. The time limit at the end of the
        // test is set below that.
        QTest::newRow("postgres") << int(HostFixture::Backend::Postgres)
                                  << "SELECT 1 AS A FROM pg_sleep(3)";
    }
    void longRunPaintsAndCanBeCancelled()
    {
        QFETCH(int, backend);
        QFETCH(QString, sql);
        HostFixture db{HostFixture::Backend(backend)};
        if (db.unavailable()) {
            QSKIP("SUP_TEST_PG is not set (scripts/test starts a PostgreSQL and sets it)");
        }
        QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        const TReportLayout layout = ParseLayout("[report]\ntitle = T\n[query]\n" + sql +
                                                     "\n[columns]\nA | A | 10 | texto\n",
                                                 "longo.rel");
        // Starts at -1 and false, so a wait panel that never appeared fails the checks after the
        // run.
        int paints = -1;
        bool offered = false;
        // Set up before RunQuery because that call does not return until the run ends. The timers
        // fire only if events are still handled meanwhile, which is part of what is tested. The
        // first notes the paint count at 300 ms; the second compares it and clicks about 400 ms
        // later.
        QTimer::singleShot(300, [&] {
            const TWaitPanel* panel = CurrentWaitPanel();
            const int before = panel ? panel->paintCount() : 0;
            QTimer::singleShot(400, [&, before] {
                // Asked for again and not carried over from the first timer, since the run may
                // have ended in between and the panel with it.
                TWaitPanel* now = CurrentWaitPanel();
                if (!now) {
                    return;
                }
                paints = now->paintCount() - before;
                offered = now->cancelButton() && now->cancelButton()->isVisible();
                QTest::mouseClick(now->cancelButton(), Qt::LeftButton);
            });
        });
        QElapsedTimer clock;
        clock.start();
        try {
            RunQuery(layout, "longo.rel", {});
            QFAIL("the run was neither shown as waiting nor cancelled");
        } catch (const platform::EPlatformError& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Relatório 'longo.rel': emissão cancelada pelo usuário."));
        }
        QVERIFY2(paints > 0, "the wait panel did not move while the query ran");
        QVERIFY(offered);
        // The click comes at about 700 ms. A run that let the three-second sleep finish before
        // reporting the cancellation would go over this limit.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        // The panel has to go away when the run ends in an exception too.
        QVERIFY(!CurrentWaitPanel());
    }

    void failingQueryNamesTheFile()
    {
        HostFixture db(HostFixture::Backend::Sqlite);
        QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        const QString columns = "[columns]\nA | A | 10 | texto\n";
        // Three separate causes: a table that does not exist, a parameter used but not declared,
        // and a value that does not suit the declared type.
        const struct
        {
            QString text, message;
        } cases[] = {
            {"[report]\ntitle = T\n[query]\nSELECT A FROM NADA\n" + columns,
             "Relatório 'x.rel': o banco de dados recusou a consulta do relatório. Verifique o "
             "arquivo do relatório"},
            {"[report]\ntitle = T\n[query]\nSELECT 1 AS A WHERE 1 = :P_X\n" + columns,
             "Relatório 'x.rel': a consulta usa o parâmetro :P_X, que o relatório não declara"},
            {"[report]\ntitle = T\n[parameters]\nP_X = data\n[query]\nSELECT 1 AS A WHERE "
             ":P_X IS NULL\n" +
                 columns,
             "Relatório 'x.rel': o parâmetro P_X é do tipo data e recebeu o valor 'ontem'"},
        };
        // The database's own words go to the log, not to the buyer.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("x.rel.*no such table: NADA"));
        for (const auto& c : cases) {
            const TReportLayout layout = ParseLayout(c.text, "x.rel");
            try {
                // All three runs are offered P_X with the text 'ontem'. Only the third layout
                // declares it, so only there does the value matter.
                RunQuery(layout, "x.rel", giving({{"P_X", "ontem"}}));
                QFAIL(qPrintable("accepted: " + c.text));
            } catch (const platform::EPlatformError& e) {
                QVERIFY2(QString::fromUtf8(e.what()).startsWith(c.message), e.what());
                // "no such" comes from the database's own error text, which belongs in the log.
                QVERIFY2(!QString::fromUtf8(e.what()).contains("no such"), e.what());
            }
        }
        // A column the result does not have is named when the pages are laid out.
        const TReportLayout missing = ParseLayout(
            "[report]\ntitle = T\n[query]\nSELECT 1 AS A\n[columns]\nB | B | 10 | texto\n", "y");
        // The query itself succeeds, since it knows nothing of column "B"; building the document
        // is what matches the layout's columns with the result.
        const auto run = RunQuery(missing, "y", {});
        QVERIFY_THROWS_EXCEPTION(platform::EPlatformError, TReportDocument(missing, *run));
    }

    // Output

    void shippedLayoutToPdf()
    {
        HostFixture db(HostFixture::Backend::Sqlite);
        QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        const TReportLayout layout = ParseLayout(shippedText(), "shipped");
        Values values = allOf("001");
        values["L_DATA"] = "X";
        values["P_DTOPERINI"] = day(14);
        values["P_DTOPERFIN"] = day(15);
        values["L_PRODUTO"] = "X";
        values["P_CDPRODINI"] = "10";
        // As texts, "20" lies between "10" and "9ZZ…", so this range takes in all three products.
        // It is the range of days that keeps product 20 out of the result.
        values["P_CDPRODFIN"] = "9" + QString(20, 'Z');
        values["P_PRODINI"] = "10";
        values["P_PRODFIN"] = "9";
        values["P_NMPRODINI"] = "ARROZ TIPO 1 5KG";
        values["P_NMPRODFIN"] = "FEIJÃO CARIOCA 1KG";
        const auto run = RunQuery(layout, "shipped", giving(values));
        const TReportDocument document(layout, *run);
        QCOMPARE(document.pageCount(), 1);
        QTemporaryDir out;
        const QString pdf = out.filePath("r.pdf");
        WritePdf(document, pdf, layout.title);
        const QString text = pdfText(pdf);
        // Collapses the spacing and line breaks that pdftotext uses to imitate the page, so a
        // phrase that runs across several columns can be looked for as one string.
        const QString flat = text.simplified();
        for (const QString& expected :
             {kShippedTitle, QStringLiteral("Região: 001 Validade: 13/12/2026 a 19/12/2026"),
              QStringLiteral("Data da operação: 14/12/2026 a 15/12/2026"),
              QStringLiteral("Produto: 10 - ARROZ TIPO 1 5KG a 9 - FEIJÃO CARIOCA 1KG"),
              QStringLiteral("Produto: 10 - ARROZ TIPO 1 5KG Fornecedor: F1 - ATACADO BOM PREÇO"),
              QStringLiteral("Produto: 9 - FEIJÃO CARIOCA 1KG"), QStringLiteral("Página 1 de 1"),
              QStringLiteral("14/12/2026 Segunda 10:00 COMP01 ANA COMPRADORA"),
              QStringLiteral("Impresso em")}) {
            QVERIFY2(flat.contains(expected), qPrintable(expected + "\n---\n" + text));
        }
        // Product 20 and the day 16 lie outside the ranges.
        QVERIFY(!flat.contains("AÇÚCAR"));
        // The long description wraps over several lines, every word of it printed.
        for (const QString& word : QStringLiteral("longa negociação representante comercial "
                                                  "frete fornecedor mês.")
                                       .split(' ')) {
            // Word by word, because the lines of a wrapped cell are mixed with those of the
            // neighbouring columns in the extracted text.
            QVERIFY2(flat.contains(word), qPrintable(word));
        }
        // Both items are groups: two group headers, the changes under them.
        QCOMPARE(flat.count("Fornecedor: F1"), 2);
    }

    void longReportPagesWithGroupsGoingOn()
    {
        HostFixture db(HostFixture::Backend::Sqlite);
        QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        // One change a minute from 08:00 to 09:59: number 59 falls at 08:59, number 60 at 09:00
        // and number 119 at 09:59. The times all differ, so the order of the rows is settled.
        for (int i = 0; i < 120; ++i) {
            db.addChange("0000000001",
                         QStringLiteral("2026-12-17 %1:%2:00")
                             .arg(8 + i / 60, 2, 10, QChar('0'))
                             .arg(i % 60, 2, 10, QChar('0')),
                         QStringLiteral("Alteração número %1.").arg(i), "Teste.");
        }
        const TReportLayout layout = ParseLayout(shippedText(), "shipped");
        const auto run = RunQuery(layout, "shipped", giving(allOf("001")));
        const TReportDocument document(layout, *run);
        QVERIFY(document.pageCount() >= 3);
        QTemporaryDir out;
        WritePdf(document, out.filePath("r.pdf"), layout.title);
        const QString text = pdfText(out.filePath("r.pdf"));
        // The form feed after the last page would add an empty part, which is skipped so that the
        // parts can be counted as pages.
        const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), document.pageCount());
        // Each page carries its own number, the total and the column headings. The total has to be
        // known before the first page is drawn.
        for (int p = 0; p < pages.size(); ++p) {
            QVERIFY2(pages[p].contains(QString("Página %1 de %2").arg(p + 1).arg(pages.size())),
                     qPrintable(pages[p]));
            QVERIFY(pages[p].contains("Descrição da alteração"));
        }
        // The second page begins in the middle of product 10's changes, so the group header is
        // printed again with the mark that it goes on.
        QVERIFY2(
            pages[1].simplified().contains("ARROZ TIPO 1 5KG Fornecedor: F1 - ATACADO BOM PREÇO "
                                           "Coleta de preço: 1 (filial 0001) Marca: TIO JOÃO "
                                           "(continuação)"),
            qPrintable(pages[1]));
        // The first, a middle and the last of the added changes: none may be lost where one page
        // ends and the next begins.
        for (int i : {0, 59, 119}) {
            QVERIFY(text.contains(QString("Alteração número %1.").arg(i)));
        }
    }

    void printsThePagesTheDialogAsksFor_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("printed"); // 0: every page
        QTest::newRow("all pages") << 0 << 0 << 0;
        QTest::newRow("page 2 alone") << 2 << 2 << 1;
        // -1 stands for every page but the first. The range ends at 99, far past the last page,
        // and must stop at the last one without an error.
        QTest::newRow("from page 2 to the last") << 2 << 99 << -1;
    }
    void printsThePagesTheDialogAsksFor()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, printed);
        const SeveralPages db;
        QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        AnsweringUi ui;
        ReportScreen screen;
        TReportDesignerDialog designer(screen, store());
        designer.BeforeGetQueryParams = giving(allOf("001"));
        QTemporaryDir out;
        const QString path = out.filePath("impresso.pdf");
        int pages = 0;
        ui.answer = [&](QDialog& dialog) -> int {
            auto* print = qobject_cast<QPrintDialog*>(&dialog);
            if (!print) {
                return QDialog::Rejected;
            }
            // The page count is already in the dialog when it opens, so the report has been laid
            // out before the buyer is asked for a range.
            pages = print->maxPage();
            QPrinter* printer = print->printer();
            // The choices are made on the dialog's own printer, the one used after it is accepted;
            // PDF output replaces a real device.
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(path);
            if (from > 0) {
                printer->setPrintRange(QPrinter::PageRange);
                printer->setFromTo(from, to);
            }
            return QDialog::Accepted;
        };
        RunGuarded([&] { designer.Execute(TReportAction::Print, kCode, kShippedTitle); });
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messages.join('\n')));
        QCOMPARE(ui.dialogs, QStringList{"dlgImprimir"});
        QVERIFY(pages >= 3);
        const QStringList got = pdfText(path).split('\f', Qt::SkipEmptyParts);
        // For a report of 4 pages the rows expect 4, 1 and 3 printed pages in turn.
        const int expected = printed == 0 ? pages : printed == -1 ? pages - 1 : printed;
        QCOMPARE(got.size(), expected);
        if (from > 0) {
            // A printed page keeps its number within the whole report: page 2 printed alone still
            // says 2 and gives the full total.
            QVERIFY(got.front().contains(QString("Página %1 de %2").arg(from).arg(pages)));
        }
    }

    // Printing into a folder that does not exist once printed nothing and said nothing.
    void printerThatCannotPrintIsAMessage_data()
    {
        QTest::addColumn<bool>("fromPreview");
        QTest::newRow("report screen's Imprimir") << false;
        QTest::newRow("preview's Imprimir") << true;
    }
    void printerThatCannotPrintIsAMessage()
    {
        QFETCH(bool, fromPreview);
        HostFixture db(HostFixture::Backend::Sqlite);
        QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        AnsweringUi ui;
        ReportScreen screen;
        TReportDesignerDialog designer(screen, store());
        designer.BeforeGetQueryParams = giving(allOf("001"));
        // The folder in this path is not created, so the printer cannot open its output file.
        const QString path = m_userDir.filePath("nao-existe/impresso.pdf");
        bool previewStayedOpen = false;
        ui.answer = [&](QDialog& dialog) -> int {
            if (auto* print = qobject_cast<QPrintDialog*>(&dialog)) {
                print->printer()->setOutputFormat(QPrinter::PdfFormat);
                print->printer()->setOutputFileName(path);
                return QDialog::Accepted;
            }
            if (auto* preview = qobject_cast<TReportPreview*>(&dialog)) {
                // The preview has to be shown here, as no event loop of its own does it; without
                // this isVisible() would say nothing about whether it stayed open.
                preview->show();
                // Opens the print dialog while this answer is still running, so the branch above
                // serves a nested call and the failure is reported before trigger() returns.
                preview->actImprimir->trigger();
                previewStayedOpen = preview->isVisible();
            }
            return QDialog::Rejected;
        };
        RunGuarded([&] {
            designer.Execute(fromPreview ? TReportAction::Preview : TReportAction::Print, kCode,
                             kShippedTitle);
        });
        QCOMPARE(ui.messages, QStringList{"Não foi possível imprimir em '" + path +
                                          "'. Verifique a impressora ou o arquivo escolhido e "
                                          "tente de novo."});
        // True only for the preview row. When printing starts from the report screen no preview
        // opens and the flag keeps its first value.
        QCOMPARE(previewStayedOpen, fromPreview);
        QVERIFY(!QFileInfo::exists(path));
    }

    void previewPagesZoomsAndSavesPdf()
    {
        const SeveralPages db;
        QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        AnsweringUi ui;
        ReportScreen screen;
        TReportDesignerDialog designer(screen, store());
        designer.BeforeGetQueryParams = giving(allOf("001"));
        QTemporaryDir out;
        const QString pdf = out.filePath("salvo.pdf");
        // What the buyer sees after each step, looked at once the preview is closed.
        struct
        {
            int pages = 0;
            QString pagesLabel;
            // Pages count from 0 here, so -1 marks a step that was never reached.
            int afterNext = -1, afterEnd = -1, afterFirst = -1, afterZoom = -1;
            bool nextAtEnd = true;
            int numberAtEnd = 0;
            int widthBefore = 0, widthZoomed = 0;
        } seen;
        ui.answer = [&](QDialog& dialog) -> int {
            // Serves the nested call made when the preview's save action asks for a file name.
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                files->selectFile(pdf);
                return QDialog::Accepted;
            }
            auto* preview = qobject_cast<TReportPreview*>(&dialog);
            if (!preview) {
                return QDialog::Rejected;
            }
            preview->show();
            seen.pages = preview->spePagina->maximum();
            seen.pagesLabel = preview->lblPaginas->text();
            seen.widthBefore = preview->lblPagina->pixmap().width();
            preview->actProxima->trigger();
            seen.afterNext = preview->currentPage();
            preview->actUltima->trigger(); // its keys: previewPagesWithTheKeysAsItOpens
            seen.afterEnd = preview->currentPage();
            seen.nextAtEnd = preview->actProxima->isEnabled();
            seen.numberAtEnd = preview->spePagina->value();
            // The number box counts from 1 while currentPage() counts from 0, so 1 here must give
            // page 0.
            preview->spePagina->setValue(1);
            seen.afterFirst = preview->currentPage();
            preview->actMaisZoom->trigger();
            seen.widthZoomed = preview->lblPagina->pixmap().width();
            // Zooming draws the page anew and must not change which page is shown.
            seen.afterZoom = preview->currentPage();
            preview->actSalvarPdf->trigger();
            return QDialog::Accepted;
        };
        RunGuarded([&] { designer.Execute(TReportAction::Preview, kCode, kShippedTitle); });
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messages.join('\n')));
        QCOMPARE(ui.dialogs, (QStringList{"frmPreview", "dlgSalvarPdf"}));
        QVERIFY2(seen.pages >= 3, qPrintable(QString::number(seen.pages)));
        QCOMPARE(seen.pagesLabel, QString(" de %1 ").arg(seen.pages));
        QCOMPARE(seen.afterNext, 1);
        QCOMPARE(seen.afterEnd, seen.pages - 1);
        QVERIFY(!seen.nextAtEnd);
        QCOMPARE(seen.numberAtEnd, seen.pages);
        QCOMPARE(seen.afterFirst, 0);
        QVERIFY2(seen.widthZoomed > seen.widthBefore,
                 qPrintable(QString("%1 -> %2").arg(seen.widthBefore).arg(seen.widthZoomed)));
        QCOMPARE(seen.afterZoom, 0);
        QVERIFY(QFileInfo::exists(pdf));
        // Each page ends with a form feed, the last one too, so their number equals the number of
        // pages in the file.
        QCOMPARE(pdfText(pdf).count('\f'), seen.pages);
    }

    // The keys go to the widget that has the focus when the preview opens, as the buyer's do: the
    // page number's edit had it and kept Home and End to itself.
    void previewPagesWithTheKeysAsItOpens()
    {
        const SeveralPages db;
        QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        AnsweringUi ui;
        ReportScreen screen;
        TReportDesignerDialog designer(screen, store());
        designer.BeforeGetQueryParams = giving(allOf("001"));
        QStringList got; // key: page shown after it (1-based)
        ui.answer = [&](QDialog& dialog) -> int {
            auto* preview = qobject_cast<TReportPreview*>(&dialog);
            if (!preview) {
                return QDialog::Rejected;
            }
            preview->show();
            // Keyboard focus needs an active window, which the replaced exec() would have seen to.
            // If the window does not become active the answer cancels, and the count of results
            // fails after the run.
            QApplication::setActiveWindow(preview);
            if (!QTest::qWaitForWindowActive(preview)) {
                return QDialog::Rejected;
            }
            const struct
            {
                const char* name;
                Qt::Key key;
            } keys[] = {{"End", Qt::Key_End},
                        {"Home", Qt::Key_Home},
                        {"PgDn", Qt::Key_PageDown},
                        {"PgUp", Qt::Key_PageUp}};
            // Each key starts from the page the one before left: End goes to the last, Home to 1,
            // PgDn to 2 and PgUp back to 1. In another order PgDn or PgUp could stand at an end,
            // where it moves nothing.
            for (const auto& k : keys) {
                QTest::keyClick(QApplication::focusWidget(), k.key);
                got << QStringLiteral("%1: %2").arg(k.name).arg(preview->currentPage() + 1);
            }
            got << QStringLiteral("pages: %1").arg(preview->spePagina->maximum());
            return QDialog::Accepted;
        };
        RunGuarded([&] { designer.Execute(TReportAction::Preview, kCode, kShippedTitle); });
        QVERIFY2(ui.messages.isEmpty(), qPrintable(ui.messages.join('\n')));
        // Checked before last() is used below, since that must not be called on an empty list.
        QCOMPARE(got.size(), 5);
        // Drops the seven characters of "pages: ", leaving the number of the last page.
        const QString last = got.last().mid(7);
        QCOMPARE(got,
                 (QStringList{"End: " + last, "Home: 1", "PgDn: 2", "PgUp: 1", "pages: " + last}));
    }

    // The preview's own loop runs inside the report action's handler: a failure there must
    // become a message and leave the preview open, not go on through Qt's event loop.
    void failingSaveInThePreviewIsAMessage()
    {
        HostFixture db(HostFixture::Backend::Sqlite);
        QVERIFY2(db.error().isEmpty(), qPrintable(db.error()));
        AnsweringUi ui;
        ReportScreen screen;
        TReportDesignerDialog designer(screen, store());
        designer.BeforeGetQueryParams = giving(allOf("001"));
        const QString pdf = m_userDir.filePath("nao-existe/r.pdf");
        bool escaped = false;
        bool stayedOpen = false;
        QStringList shownWhileOpen;
        ui.answer = [&](QDialog& dialog) -> int {
            if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
                files->selectFile(pdf);
                return QDialog::Accepted;
            }
            auto* preview = qobject_cast<TReportPreview*>(&dialog);
            if (!preview) {
                return QDialog::Rejected;
            }
            preview->show();
            // Catches everything, so an exception that leaves the action is recorded here and
            // reported by a check, and does not go on to the guard outside, where it would become
            // a message too.
            try {
                preview->actSalvarPdf->trigger();
            } catch (...) {
                escaped = true;
            }
            // Copied while the preview is still open, which proves that the message came then and
            // not after the window closed.
            shownWhileOpen = ui.messages;
            stayedOpen = preview->isVisible();
            return QDialog::Accepted;
        };
        // As the report screen's button runs it: inside the host's guard.
        RunGuarded([&] { designer.Execute(TReportAction::Preview, kCode, kShippedTitle); });
        QVERIFY(!escaped);
        QVERIFY(stayedOpen);
        QCOMPARE(shownWhileOpen.size(), 1);
        // The file dialog may resolve a missing folder its own way; the file name is kept.
        QVERIFY2(shownWhileOpen[0].startsWith("Não foi possível gravar o arquivo '") &&
                     shownWhileOpen[0].contains("nao-existe/r.pdf': ") &&
                     shownWhileOpen[0].endsWith(". Escolha outra pasta."),
                 qPrintable(shownWhileOpen[0]));
        // No further message was added once the preview closed, so the one failure is reported
        // once.
        QCOMPARE(ui.messages, shownWhileOpen);
    }
};

// Supplies main() with a QApplication, which the dialogs need. The include that follows brings in
// the meta-object code, required because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TstReportEngine)
#include "tst_layout.moc"
