// The lookup button and the list dialog, answered through the test UI service.
#include "errorservice.h"
#include "pesquisar.h"
#include "tbtnpesquisa.h"
#include "tdbgrid.h"
#include "tdbgridmodel.h"
#include "testui.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using platform::TClientDataSet;
using platform::TDataSource;

// Runs TBtnPesquisa and the Pesquisar dialog against a small in-memory table, with a person's part
// played by code. Each case gets a fresh table, data source, UI stub and button. A click or a
// direct Pesquisar call opens the dialog, and the stub's answer callback then types, clicks or
// rejects inside it. Results are read from the stub's counters and messages, from the table's
// current row, and from what AfterPesq recorded. That event notes the row at the moment it fires,
// so a pick reported before the table has moved would show up as a wrong code.
class TBtnPesquisaTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, so no case sees the rows,
    // index or hidden fields another one left.
    void init()
    {
        m_ds = std::make_unique<TClientDataSet>("cdsPessoa");
        m_dts = std::make_unique<TDataSource>("dtsPessoa");
        FillPeople(*m_ds, SamplePeople());
        m_dts->SetDataSet(m_ds.get());
        m_ui = std::make_unique<AnsweringUi>();
        m_btn = std::make_unique<TBtnPesquisa>();
        m_btn->SetTitle("Pessoa");
        m_btn->SetDataSource(m_dts.get());
        m_btn->SetEmptyListText("Não há pessoa cadastrada.");
        // Copies the code out while the event runs, instead of leaving the tests to read the table
        // later. The count separates "never fired" from "fired with an empty code" and also
        // catches a double call.
        m_btn->AfterPesq = [this](TBtnPesquisa&) {
            m_afterCode = m_ds->FieldByName("CODIGO").AsString();
            ++m_afterCount;
        };
    }
    // Goes from user to used: the button was given a pointer to the data source, and the source
    // one to the table. The counters are cleared by hand because one test object serves all cases.
    void cleanup()
    {
        m_btn.reset();
        m_ui.reset();
        m_dts.reset();
        m_ds.reset();
        m_afterCount = 0;
        m_afterCode.clear();
    }

    void beforeEventStopsTheLookup_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("MensErro") << "mens";
        QTest::newRow("other exception") << "throw";
        QTest::newRow("allow false") << "allow";
    }
    // Three ways for BeforePesq to refuse. An exception leaves the handler before allow is set, so
    // in the "throw" row the exception alone must stop the lookup and still reach the user as a
    // message.
    void beforeEventStopsTheLookup()
    {
        QFETCH(QString, how);
        m_btn->BeforePesq = [how](TBtnPesquisa&, bool& allow) {
            if (how == "mens") {
                MensErro("Região deve ser informada.");
            } else if (how == "throw") {
                throw std::runtime_error("falha no servidor");
            }
            allow = false;
        };
        m_btn->click();
        QCOMPARE(m_ui->modalCount, 0);
        QCOMPARE(m_afterCount, 0);
        // The whole list is compared, so a text reported twice fails as well as a missing one; a
        // plain allow = false must stay silent.
        const QStringList expected = how == "mens"    ? QStringList{"Região deve ser informada."}
                                     : how == "throw" ? QStringList{"falha no servidor"}
                                                      : QStringList{};
        QCOMPARE(m_ui->messages, expected);
    }

    void emptyListShowsItsText_data()
    {
        QTest::addColumn<bool>("closed");
        QTest::newRow("closed table") << true;
        QTest::newRow("empty table") << false;
    }
    void emptyListShowsItsText()
    {
        QFETCH(bool, closed);
        m_ds->Close();
        // init left the table open with people in it. Close alone gives the closed case; creating
        // it again gives an open table with no rows. Both must end in the same text and no dialog.
        if (!closed) {
            m_ds->CreateDataSet();
        }
        m_btn->click();
        QCOMPARE(m_ui->modalCount, 0);
        QCOMPARE(m_ui->messages, QStringList{"Não há pessoa cadastrada."});
        QCOMPARE(m_ui->kinds.front(), TUiService::MessageKind::Information);
        QCOMPARE(m_afterCount, 0);
    }

    void typingFindsAndEnterPicks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::string>("picked");
        // In name order MARCOS comes before MARIA (C before I), so "MAR" stops at 005 and only the
        // fourth letter of "MARI" moves on to 004.
        QTest::newRow("MAR finds MARCOS first in name order") << "MAR" << std::string("005");
        QTest::newRow("MARI finds MARIA") << "MARI" << std::string("004");
        QTest::newRow("marc, any case") << "marc" << std::string("005");
        // Return still picks when nothing matched: the row stays on 002, where the test placed it,
        // and AfterPesq fires for it.
        QTest::newRow("no match keeps the row") << "XYZ" << std::string("002");
    }
    void typingFindsAndEnterPicks()
    {
        QFETCH(QString, typed);
        QFETCH(std::string, picked);
        m_ds->SetRecNo(2);
        QString title;
        // Runs while the click further down is still in progress, so capturing the test's locals
        // by reference is fine. A QVERIFY that fails in here returns from the lambda only, and the
        // checks after the click still run.
        m_ui->answer = [&](QDialog& dialog) {
            title = dialog.windowTitle();
            auto* search = dialog.findChild<QLineEdit*>("edtPesquisa");
            auto* grid = dialog.findChild<TDBGrid*>("dbgPesquisa");
            QVERIFY(search && grid);
            QCOMPARE(int(grid->Columns().size()), 4);
            // With the name index active, typing searches the name column.
            search->setFocus();
            QTest::keyClicks(search, typed);
            QTest::keyClick(search, Qt::Key_Return);
        };
        m_ds->AddIndex({"IDX_NOME", "NOME", "", false});
        m_ds->SetIndexName("IDX_NOME");
        // Placed by code and not by record number, because the name index has just changed the
        // order of the rows. This is the starting row that the "no match" case expects to keep.
        QVERIFY(m_ds->Locate("CODIGO", {platform::TVariant(std::string("002"))}));
        m_btn->click();
        QCOMPARE(m_ui->modalCount, 1);
        QCOMPARE(title, QString("Pessoa"));
        QCOMPARE(m_afterCount, 1);
        QCOMPARE(m_afterCode, picked);
        QCOMPARE(m_ds->FieldByName("CODIGO").AsString(), picked);
    }

    void searchFindsAnyWordOfAnyVisibleColumn_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("nameHidden");
        QTest::addColumn<std::string>("found"); // the code of the row the list is on
        // Beginning of any word, any column
        QTest::newRow("first word") << "sud" << false << std::string("002");
        QTest::newRow("upper case") << "SUD" << false << std::string("002");
        QTest::newRow("code column") << "003" << false << std::string("003");
        QTest::newRow("second word") << "joao" << false << std::string("004");
        QTest::newRow("across words") << "sao jo" << false << std::string("004");
        // The stored number is 1234.5; the typed thousands point matches only the formatted text.
        QTest::newRow("value as the list shows it") << "1.234" << false << std::string("005");
        // Accents ignored both ways
        QTest::newRow("typed without accent") << "conceicao" << false << std::string("006");
        QTest::newRow("typed with accent") << "CONCEIÇÃO" << false << std::string("006");
        QTest::newRow("accented typed, plain stored") << "nórdico" << false << std::string("007");
        // What is not found leaves the row
        QTest::newRow("middle of a word") << "este" << false << std::string("001");
        QTest::newRow("hidden column") << "sud" << true << std::string("001");
    }
    // Uses its own table, whose names have several words and accents. Each key can move the row:
    // "nord" already fits Nordeste (003), and only the "i" of "nórdico" leads to Campo Nordico
    // (007).
    void searchFindsAnyWordOfAnyVisibleColumn()
    {
        QFETCH(QString, typed);
        QFETCH(bool, nameHidden);
        QFETCH(std::string, found);
        TClientDataSet regions("cdsRegiao");
        FillPeople(regions, {{"001", "Sul", 0.0, "N"},
                             {"002", "Sudeste", 0.0, "N"},
                             {"003", "Nordeste", 0.0, "N"},
                             {"004", "São João do Piauí", 0.0, "N"},
                             {"005", "Centro-Oeste", 1234.5, "N"},
                             {"006", "Maria da Conceição", 0.0, "N"},
                             {"007", "Campo Nordico", 0.0, "N"}});
        regions.FieldByName("NOME").Visible = !nameHidden;
        TDataSource dts("dtsRegiao");
        dts.SetDataSet(&regions);
        std::string seen;
        m_ui->answer = [&](QDialog& dialog) {
            auto* search = dialog.findChild<QLineEdit*>("edtPesquisa");
            search->setFocus();
            // One key per character, accented letters included (as a keyboard sends them).
            for (const QChar c : typed) {
                // The key code is unknown on purpose: QLineEdit inserts the event's text, which is
                // how a letter such as Ç arrives without a key constant of its own.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                QApplication::sendEvent(search, &press);
            }
            QCOMPARE(search->text(), typed);
            // Read before reject, since leaving the dialog without a pick puts the table back on
            // its earlier row.
            seen = regions.FieldByName("CODIGO").AsString();
            dialog.reject();
        };
        QVERIFY(!Pesquisar(dts, "Região", false, true));
        QCOMPARE(seen, found);
    }

    // The start is row 2, not the first, so a dialog that merely went back to the top would fail.
    void escapeRestoresTheRow()
    {
        m_ds->SetRecNo(2);
        m_ui->answer = [&](QDialog& dialog) {
            auto* search = dialog.findChild<QLineEdit*>("edtPesquisa");
            QTest::keyClicks(search, "00");
            QTest::keyClick(search, Qt::Key_Down);
            QTest::keyClick(search, Qt::Key_Down);
            // Proves the table really moved while the dialog was open; without it the final check
            // could pass with nothing to restore. The Down keys go to the search box and must
            // still move the list.
            QVERIFY(m_ds->RecNo() != 2);
            QTest::keyClick(search, Qt::Key_Escape);
        };
        m_btn->click();
        QCOMPARE(m_ui->modalCount, 1);
        QCOMPARE(m_ds->RecNo(), 2);
        QCOMPARE(m_afterCount, 0);
    }

    void doubleClickPicks()
    {
        m_ui->answer = [&](QDialog& dialog) {
            auto* grid = dialog.findChild<TDBGrid*>("dbgPesquisa");
            // Row 5 counts from zero, so this is the sixth person. visualRect answers in viewport
            // coordinates, hence the clicks go to the viewport and not to the grid.
            const QRect cell = grid->visualRect(grid->model().index(5, 1));
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        };
        QVERIFY(Pesquisar(*m_dts, "Pessoa", false, true));
        QCOMPARE(m_ds->FieldByName("NOME").AsString(), std::string("PEDRO"));
    }

    void lastColumnFillsTheDialog()
    {
        std::vector<int> design, shown;
        int rightEdge = -1;
        int viewportWidth = -1;
        m_ui->answer = [&](QDialog& dialog) {
            auto* grid = dialog.findChild<TDBGrid*>("dbgPesquisa");
            QVERIFY(grid);
            // Widens the dialog so there is spare room to fill. The new widths exist only after
            // the window is exposed and pending events have run, so measuring earlier would read
            // the old layout.
            dialog.resize(dialog.width() + 200, dialog.height());
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCoreApplication::processEvents();
            const int columns = int(grid->Columns().size());
            for (int i = 0; i < columns; ++i) {
                // Two widths per column: the one the grid holds for it, and the one now on screen.
                // Only the last column may differ.
                design.push_back(grid->ShownWidth(*grid->Columns()[size_t(i)]));
                shown.push_back(grid->columnWidth(i));
            }
            // Left edge plus width: a last column starting at 300 and 180 wide ends at 480, which
            // must equal the viewport's width, with neither a gap nor a scroll.
            rightEdge = grid->columnViewportPosition(columns - 1) + grid->columnWidth(columns - 1);
            viewportWidth = grid->viewport()->width();
            dialog.reject();
        };
        QVERIFY(!Pesquisar(*m_dts, "Pessoa", false, true));
        // Also guards the back() calls below: if the grid was not found, the lambda returned early
        // and both vectors are empty.
        QVERIFY(design.size() > 1);
        QCOMPARE(rightEdge, viewportWidth);
        // The other columns keep their widths, and the stretch is not taken for the user's width.
        for (size_t i = 0; i + 1 < design.size(); ++i)
            QCOMPARE(shown[i], design[i]);
        QVERIFY2(shown.back() > design.back(),
                 qPrintable(QStringLiteral("%1 / %2").arg(shown.back()).arg(design.back())));
    }

    void hiddenFieldsAreNotListed()
    {
        m_ds->FieldByName("ACORDO").Visible = false;
        int columns = -1;
        // One answer serves both calls. Starting from -1, a dialog that never opened cannot pass
        // for a count.
        m_ui->answer = [&](QDialog& dialog) {
            columns = int(dialog.findChild<TDBGrid*>("dbgPesquisa")->Columns().size());
            dialog.reject();
        };
        QVERIFY(!Pesquisar(*m_dts, "Pessoa", false, true));
        QCOMPARE(columns, 3);
        // With the third argument true, the hidden field is listed too, so the count returns to
        // four.
        QVERIFY(!Pesquisar(*m_dts, "Pessoa", true, true));
        QCOMPARE(columns, 4);
    }

private:
    std::unique_ptr<TClientDataSet> m_ds;
    std::unique_ptr<TDataSource> m_dts;
    std::unique_ptr<AnsweringUi> m_ui;
    std::unique_ptr<TBtnPesquisa> m_btn;
    int m_afterCount = 0;
    std::string m_afterCode;
};

// Supplies main with a QApplication. The class with Q_OBJECT lives in this .cpp, so its moc output
// has to be included after it.
QTEST_MAIN(TBtnPesquisaTest)
#include "tbtnpesquisa_test.moc"
