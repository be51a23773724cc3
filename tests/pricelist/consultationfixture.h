// The set-up the Qt tests of the real consultation screen share: the application server on demo
// data for a fixed day, the host connection and the clock on that day, a recording UI service,
// and the screen opened as the launcher opens it.
#pragma once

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
#include "tdbgrid.h"
#include "tmaskedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QTest>
#include <memory>

namespace pricelisttest {

//! The day of the demo data and of the clock: a Wednesday of week 50 (weeks start on Sunday).
inline const QDate kToday(2026, 12, 16);

//! Processing dates the session reports: distinct per branch, so the arguments tell them apart.
inline platform::TDateTime processingDate(const QString& branch)
{
    return FromQDate(QDate(2026, 12, 1)) + branch.toInt();
}

//! A base of the test class, beside QObject: its slots call startFixture() in initTestCase and
//! stopFixture() in cleanupTestCase.
class ConsultationFixture
{
protected:
    std::unique_ptr<ServerFixture> m_server;
    std::unique_ptr<RecordingUiService> m_ui;
    TfrmConsListPrec* m_screen = nullptr;

    //! Starts the server for kToday (with items demo items per region), opens the host
    //! connection on its database, sets the clock to kToday and installs the recording UI
    //! service; fails the test where the server does not start.
    void startFixture(int items = 60)
    {
        m_server = std::make_unique<ServerFixture>(kToday.toString(Qt::ISODate), items);
        if (!m_server->ok())
            QFAIL(qPrintable(m_server->error()));
        dtmDBGeral::open(m_server->database());
        HostClock::SetClock([] { return FromQDate(kToday); });
        m_ui = std::make_unique<RecordingUiService>();
    }

    //! Undoes startFixture(), the UI service first.
    void stopFixture()
    {
        m_ui.reset();
        dtmDBGeral::close();
        HostClock::SetClock({});
        m_server.reset();
    }

    //! The session of branch: the screen talks to the recording proxy, or to port where given.
    void setSession(const QString& branch, bool branchMode, int port = 0)
    {
        Brimora::TSession& s = Brimora::Session();
        s.filiProc = branch;
        s.moduFili = branchMode;
        s.productPicture = QStringLiteral("99.99.9999;0;_");
        s.webUrl = QStringLiteral("127.0.0.1");
        s.webPort = port ? port : m_server->port();
        s.processingDate = processingDate;
    }

    //! Creates, shows and activates the screen as the launcher does.
    TfrmConsListPrec* open(const QString& branch, bool branchMode)
    {
        setSession(branch, branchMode);
        m_ui->clear();
        m_screen = CreateScreen<TfrmConsListPrec>();
        // The viewer reaches the consultation screen through the unit variable, as the launcher
        // leaves it.
        Cli_sup03000::frmConsListPrec = m_screen;
        THostApplication::instance().showChild(m_screen);
        m_screen->activateWindow();
        if (!QTest::qWaitForWindowActive(m_screen))
            qWarning("screen window did not become active");
        return m_screen;
    }

    //! Opens the screen at a monthly rate of 1 % and loads it: outside branch mode region 002
    //! typed, then the first price list picked and the filter panel left for the product grid.
    TfrmConsListPrec& openAndLoad(const QString& branch, bool branchMode)
    {
        Brimora::Session().monthlyRate = 1;
        return load(*open(branch, branchMode), branchMode);
    }

    //! The load of openAndLoad on a screen already open.
    TfrmConsListPrec& load(TfrmConsListPrec& screen, bool branchMode)
    {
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

    //! Closes the open screen, if any, with the dialogs it asks answered by m_ui->answer, and
    //! clears the unit variable.
    void closeScreen()
    {
        if (m_screen) {
            QPointer<TfrmConsListPrec> screen = m_screen;
            m_screen->close();
            QTRY_VERIFY(screen.isNull());
            m_screen = nullptr;
        }
        Cli_sup03000::frmConsListPrec = nullptr;
    }

    //! What a test leaves behind: its screen, the server's injected faults, the requests seen.
    void resetAfterTest()
    {
        closeScreen();
        m_server->clearFaults();
        m_server->proxy().clearRequests();
    }

    //! Shows frame at 1366 x 740 with an MDI area as its centre, which the host then opens
    //! screens in; the caller gives the area back (setMdiArea(nullptr)) before frame goes.
    static void showHostFrame(QMainWindow& frame)
    {
        auto* area = new QMdiArea(&frame);
        frame.setCentralWidget(area);
        frame.resize(1366, 740);
        frame.show();
        THostApplication::instance().setMdiArea(area);
    }
};

} // namespace pricelisttest
