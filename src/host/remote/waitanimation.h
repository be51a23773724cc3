// The wait animation shown while the user-interface thread blocks on a remote call: a small
// frameless panel over a form with a moving indicator and a text. It is painted before the call
// starts, since the blocked thread paints nothing until it returns.
#pragma once

#include "hostexport.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QPushButton;

//! The panel itself; objectName "panWaitAnimation".
class HOST_EXPORT TWaitPanel : public QWidget
{
    Q_OBJECT
public:
    TWaitPanel(QWidget* over, int kind, const QString& text);

    int kind() const { return m_kind; }
    QString text() const { return m_text; }
    void setText(const QString& text);
    //! How many times the panel was painted (tests check it is painted before a call).
    int paintCount() const { return m_paintCount; }
    //! Shows the "Cancelar" button (objectName "btnCancelar"), which runs cancel; an empty
    //! function hides it again.
    void setCancelHandler(std::function<void()> cancel);
    //! The button once the user has cancelled: "Cancelando...", disabled.
    void showCancelling();
    QPushButton* cancelButton() const { return m_cancelButton; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    void fitSize();

    int m_kind;
    QString m_text;
    int m_frame = 0;
    int m_paintCount = 0;
    QPushButton* m_cancelButton = nullptr;
    std::function<void()> m_cancel;
};

//! Shows the wait animation over form and paints it at once. When form is null or not on screen
//! (a screen still being created), over the host's main window, else the active window, else as a
//! small window of its own in the middle of the screen.
//! Calls nest: an inner call only changes the text, and the panel goes when the outermost
//! DeactiveShowAvi runs. The kind picks the indicator; the text is shown under it.
HOST_EXPORT void ActiveShowAvi(QWidget* form, int kind, const QString& text = {});
//! Ends one ActiveShowAvi; the last one removes the panel. Extra calls do nothing.
HOST_EXPORT void DeactiveShowAvi();
//! The panel now shown, or nullptr.
HOST_EXPORT TWaitPanel* CurrentWaitPanel();

//! The animation for the life of a scope, removed on every way out of it.
class HOST_EXPORT TWaitAnimation
{
public:
    TWaitAnimation(QWidget* form, int kind, const QString& text = {})
    {
        ActiveShowAvi(form, kind, text);
    }
    ~TWaitAnimation() { DeactiveShowAvi(); }
    TWaitAnimation(const TWaitAnimation&) = delete;
    TWaitAnimation& operator=(const TWaitAnimation&) = delete;
};

//! The hourglass mouse pointer for the life of a scope.
class HOST_EXPORT TWaitCursor
{
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};
