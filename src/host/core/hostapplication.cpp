/*
 * Keeps the list of screens and decides how each one appears on the desktop. The list holds
 * guarded pointers, so a screen that Qt deletes on closing leaves a null entry, which adopt()
 * purges and the other methods skip. Showing and owning are separate steps: showChild() does not
 * adopt, so a screen that was only shown is neither counted nor deleted by destroyScreens(). The
 * settings file and Qt's translator are replaced as a whole, the old one being released before the
 * new one is set up.
 */
#include "hostapplication.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSettings>
#include <QTranslator>
#include <QWidget>

THostApplication::THostApplication() = default;
THostApplication::~THostApplication() = default;

THostApplication& THostApplication::instance()
{
    static THostApplication app;
    return app;
}

void THostApplication::setSettingsFile(const QString& path)
{
    m_settings.reset(); // writes out what the previous file was told
    if (!path.isEmpty()) {
        m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
}

QString THostApplication::interfaceLocale()
{
    // A variable that is set but empty counts as not set.
    const QString chosen = qEnvironmentVariable("SUP03000_LANG");
    return chosen.isEmpty() ? QStringLiteral("pt_BR") : chosen;
}

bool THostApplication::installQtTranslations(const QString& locale)
{
    // The old translator goes before the new one is loaded, so a failed load leaves Qt's built-in
    // English and not the previous language.
    if (m_qtTranslator) {
        QCoreApplication::removeTranslator(m_qtTranslator.get());
        m_qtTranslator.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    // "qt_<locale>" gathers the translations of every Qt module that has them.
    if (!translator->load(QLocale(locale), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    // installTranslator() does not take ownership; m_qtTranslator must keep the object alive for
    // as long as it is installed.
    QCoreApplication::installTranslator(translator.get());
    m_qtTranslator = std::move(translator);
    return true;
}

void THostApplication::adopt(QWidget* screen)
{
    // Entries of screens deleted since the last call are dropped here, so the list does not grow
    // with each screen opened and closed.
    m_screens.removeAll(nullptr);
    if (!m_screens.contains(screen)) {
        m_screens.append(screen);
    }
}

void THostApplication::destroyScreens()
{
    // Works on a copy, with the member already empty, so that code run by a screen's destructor
    // can call adopt() or screenCount() without disturbing this loop.
    const auto screens = m_screens;
    m_screens.clear();
    for (const QPointer<QWidget>& s : screens) {
        if (s) {
            // The frame is looked up first because the search climbs from the living screen. The
            // screen is then deleted before its frame, which as its ancestor would otherwise
            // delete it too. A top-level screen has no frame, and deleting null does nothing.
            QWidget* frame = subWindowOf(s);
            delete s.data();
            delete frame;
        }
    }
}

int THostApplication::screenCount() const
{
    int n = 0;
    for (const QPointer<QWidget>& s : m_screens) {
        n += s ? 1 : 0;
    }
    return n;
}

QMdiSubWindow* THostApplication::subWindowOf(QWidget* screen) const
{
    // The search starts at the parent, so a screen is not taken for its own frame. A null screen
    // gives nullptr.
    for (QWidget* p = screen ? screen->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) {
            return sub;
        }
    }
    return nullptr;
}

void THostApplication::showChild(QWidget* screen)
{
    if (m_mdiArea) {
        QMdiSubWindow* sub = subWindowOf(screen);
        if (!sub) {
            sub = m_mdiArea->addSubWindow(screen);
            // Closing the frame closes the screen, whose close handling decides its release.
            sub->setAttribute(Qt::WA_DeleteOnClose);
        }
        // Both are shown, because showing a frame does not reveal a child that was explicitly
        // hidden.
        sub->show();
        screen->show();
        m_mdiArea->setActiveSubWindow(sub);
        return;
    }
    screen->show();
    screen->raise();
    screen->activateWindow();
}

int THostApplication::screenHeight() const
{
    if (m_heightOverride) {
        return m_heightOverride();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}
