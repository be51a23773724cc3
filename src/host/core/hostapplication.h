// The host application object: owns every screen, knows the main window and its MDI area, tells
// the height of the user's display (which a test may set), keeps the user's settings file and
// loads Qt's own translations.
#pragma once

#include "hostexport.h"

#include <QMdiArea>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QMdiSubWindow;
class QSettings;
class QTranslator;

class HOST_EXPORT THostApplication : public QObject
{
    Q_OBJECT
public:
    static THostApplication& instance();

    void setMainWindow(QWidget* mainWindow) { m_mainWindow = mainWindow; }
    QWidget* mainWindow() const { return m_mainWindow; }
    void setMdiArea(QMdiArea* area) { m_mdiArea = area; }
    QMdiArea* mdiArea() const { return m_mdiArea; }

    //! Takes ownership of a screen: it is deleted when it is closed with WA_DeleteOnClose or,
    //! at the latest, by destroyScreens().
    void adopt(QWidget* screen);
    //! Deletes every screen still alive (the shell calls it before the application ends).
    void destroyScreens();
    int screenCount() const;

    //! Shows a screen as a child window of the MDI area, or as a top-level window when there is
    //! none (tests); an existing child is brought to the front.
    void showChild(QWidget* screen);
    //! The sub-window that frames a screen, if any.
    QMdiSubWindow* subWindowOf(QWidget* screen) const;

    //! Height in pixels of the user's display (the primary screen unless overridden).
    int screenHeight() const;
    void setScreenHeightOverride(std::function<int()> provider)
    {
        m_heightOverride = std::move(provider);
    }

    //! The user's settings file, where the shell and the components keep what the user arranged
    //! (window geometry, grid columns). An empty path keeps nothing (tests, screenshots); the
    //! previous file is written out first.
    void setSettingsFile(const QString& path);
    //! The user's settings, or nullptr while no settings file is set.
    QSettings* settings() const { return m_settings.get(); }

    //! Installs Qt's own translations (standard buttons, print, page set-up and file dialogs)
    //! for locale, e.g. "pt_BR", from Qt's translations folder, replacing those installed
    //! before. Returns false, and leaves Qt's built-in English, when Qt has none for it.
    bool installQtTranslations(const QString& locale);
    //! The language of the interface: SUP03000_LANG when set, else Brazilian Portuguese, the
    //! language of the module's built-in texts.
    static QString interfaceLocale();

private:
    THostApplication();
    ~THostApplication() override;

    QPointer<QWidget> m_mainWindow;
    QPointer<QMdiArea> m_mdiArea;
    QList<QPointer<QWidget>> m_screens;
    std::function<int()> m_heightOverride;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QTranslator> m_qtTranslator;
};
