// The host application object: owns every screen, knows the main window and its MDI area, and
// tells the height of the user's display (which a test may set).
#pragma once

#include "hostexport.h"

#include <QMdiArea>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QMdiSubWindow;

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

private:
    THostApplication() = default;

    QPointer<QWidget> m_mainWindow;
    QPointer<QMdiArea> m_mdiArea;
    QList<QPointer<QWidget>> m_screens;
    std::function<int()> m_heightOverride;
};
