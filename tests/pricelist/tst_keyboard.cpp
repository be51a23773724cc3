// The keyboard road through the real consultation screen, against the application server on
// demo data: F2 and Alt+Down open the filter panel's lookups, Tab stops at the lookup buttons,
// the first screen's hint, F9 in a grid, Ctrl+Tab and Ctrl+F.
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
#include "tdbgrid.h"
#include "tmaskedit.h"
#include "tspinedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using pricelisttest::ConsultationFixture;

class TstKeyboard : public QObject, private ConsultationFixture
{
    Q_OBJECT

private:
    //! The titles of the dialogs the next keys open, each cancelled.
    void recordDialogs()
    {
        m_titles.clear();
        m_ui->answer = [this](QDialog& d) {
            m_titles << d.windowTitle();
            return int(QDialog::Rejected);
        };
    }

    //! Region 002 typed and the first price list picked, all by keys; the focus then goes on.
    void loadByKeys(TfrmConsListPrec& s)
    {
        s.medCdRegiao->setFocus();
        QTest::keyClicks(s.medCdRegiao, QStringLiteral("002"));
        s.depValidadeCol->setFocus();
        m_ui->answer = [](QDialog&) { return int(QDialog::Accepted); };
        QTest::keyClick(s.depValidadeCol, Qt::Key_F2);
        m_ui->answer = nullptr;
        s.dbgProduto->setFocus();
        QApplication::processEvents();
    }

    QStringList m_titles;

private slots:
    void initTestCase() { startFixture(); }

    void cleanup()
    {
        m_ui->answer = nullptr;
        closeScreen();
    }

    void cleanupTestCase() { stopFixture(); }

    void lookupKeysOpenTheLookupOfTheEdit_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("title");
        const int f2 = Qt::Key_F2, down = Qt::Key_Down, none = Qt::NoModifier,
                  alt = Qt::AltModifier;
        QTest::newRow("region, F2") << "medCdRegiao" << f2 << none << "Região";
        QTest::newRow("region, Alt+Down") << "medCdRegiao" << down << alt << "Região";
        QTest::newRow("branch, F2") << "medFilial" << f2 << none << "Filial";
        QTest::newRow("valid-from week, Alt+Down")
            << "speValidadeCol" << down << alt << "Lista de Preço";
        QTest::newRow("valid-from date, F2") << "depValidadeCol" << f2 << none << "Lista de Preço";
    }

    void lookupKeysOpenTheLookupOfTheEdit()
    {
        QFETCH(QString, edit);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, title);
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        if (edit != QLatin1String("medCdRegiao")) {
            // The region first, so that the other lookups have something to list.
            s.medCdRegiao->setFocus();
            QTest::keyClicks(s.medCdRegiao, QStringLiteral("002"));
        }
        auto* widget = s.findChild<QWidget*>(edit);
        widget->setFocus();
        QApplication::processEvents();
        recordDialogs();
        QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(m_titles, QStringList{title});
        QVERIFY2(m_ui->messages.isEmpty(), qPrintable(m_ui->messages.join('|')));
    }

    void firstScreenOpensWithTheCursorInThePanel_data()
    {
        QTest::addColumn<bool>("branchMode");
        QTest::addColumn<QString>("focus");
        QTest::newRow("buyer chooses the region") << false << "medCdRegiao";
        // The region and branch are fixed: the cursor waits in the first box left to the buyer.
        QTest::newRow("branch mode") << true << "speValidadeCol";
    }

    void firstScreenOpensWithTheCursorInThePanel()
    {
        QFETCH(bool, branchMode);
        QFETCH(QString, focus);
        Brimora::Session().moduFili = branchMode;
        // The control that the window hands the focus to when a window manager first activates
        // it, set before it is shown.
        QPointer<TfrmConsListPrec> created = CreateScreen<TfrmConsListPrec>();
        const QString before = created->focusWidget() ? created->focusWidget()->objectName()
                                                      : QStringLiteral("(nenhum)");
        delete created;
        QCOMPARE(before, focus);
        open(QStringLiteral("0001"), branchMode);
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        recordDialogs();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCOMPARE(m_titles.size(), 1);
    }

    void tabStopsAtTheLookupButtons()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        QCOMPARE(s.stbStatus->currentMessage(),
                 QStringLiteral("Escolha a região, a data e a lista de preço (F2)"));
        s.medCdRegiao->setFocus();
        QTest::keyClicks(s.medCdRegiao, QStringLiteral("002"));
        const QStringList expected = {"btpRegiao",   "speValidadeCol", "depValidadeCol",
                                      "btpValidade", "medFilial",      "btpFilial"};
        QStringList reached;
        for (int i = 0; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(reached, expected);
        // Space on a focused lookup button opens it.
        s.btpValidade->setFocus();
        recordDialogs();
        QTest::keyClick(s.btpValidade, Qt::Key_Space);
        QCOMPARE(m_titles, QStringList{"Lista de Preço"});
        // A list picked, the panel's first edit has the focus again; Ctrl+F leaves the panel
        // for the search box, and the view loads.
        m_ui->answer = [](QDialog&) { return int(QDialog::Accepted); };
        QTest::keyClick(s.btpValidade, Qt::Key_Space);
        m_ui->answer = nullptr;
        QCOMPARE(QApplication::focusWidget(), s.medCdRegiao);
        QTest::keyClick(s.medCdRegiao, Qt::Key_F, Qt::ControlModifier);
        QApplication::processEvents();
        QCOMPARE(QApplication::focusWidget(), s.medProduto);
        QVERIFY(s.data.cdsProduto.Active());
    }

    void viewKeys()
    {
        TfrmConsListPrec& s = *open(QStringLiteral("0001"), false);
        loadByKeys(s);
        QVERIFY(s.data.cdsProduto.Active());
        QCOMPARE(s.stbStatus->currentMessage(), QString()); // the hint is done with
        TDBGrid& grid = *s.dbgProduto;

        // F9 in the grid: the payment terms of an item paid by payment form, none otherwise.
        platform::TClientDataSet& t = s.data.cdsProduto;
        QVERIFY(t.Locate("IDTPFOPGTCOL", {std::string("F")}));
        grid.setFocus();
        recordDialogs();
        QTest::keyClick(&grid, Qt::Key_F9);
        QCOMPARE(m_titles, QStringList());
        QVERIFY(t.Locate("IDTPFOPGTCOL", {std::string("V")}));
        QTest::keyClick(&grid, Qt::Key_F9);
        QCOMPARE(m_titles, QStringList{"Prazo de Pagamento"});

        // Ctrl+Tab switches the views, loading the other one; Ctrl+F goes to its search box.
        QTest::keyClick(&grid, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(s.pgcPadrao->currentWidget(), s.tshFornecedor);
        QVERIFY(s.mnuFornecedor->isChecked());
        QVERIFY(s.data.cdsFornecedor.Active());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), s.medFornecedor);
        QTest::keyClick(s.medFornecedor, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(s.pgcPadrao->currentWidget(), s.tshProduto);
        s.dbgProduto->setFocus();
        QTest::keyClick(s.dbgProduto, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), s.medProduto);
    }
};

QTEST_MAIN(TstKeyboard)
#include "tst_keyboard.moc"
