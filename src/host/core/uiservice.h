// The one replaceable service through which the host shows or blocks: message boxes, modal
// dialogs and screens, and the wait animation's notifications. The default shows real widgets; a
// test installs its own to answer dialogs and record messages without a person.
#pragma once

#include "hostexport.h"

#include <QString>

class QDialog;
class QWidget;

class HOST_EXPORT TUiService
{
public:
    enum class MessageKind
    {
        Error,
        Warning,
        Information
    };

    virtual ~TUiService();

    //! Shows a message and returns when the user has read it.
    virtual void showMessage(MessageKind kind, QWidget* parent, const QString& text);
    //! Runs a modal dialog or screen and returns its result (QDialog::exec by default).
    virtual int execModal(QDialog& dialog);
    //! Told when the wait animation has been painted over `over` with `text`, and when it is gone.
    virtual void waitShown(QWidget* over, const QString& text);
    virtual void waitHidden();
};

//! The service in force; the default one unless a test installed another.
HOST_EXPORT TUiService& UiService();
//! Installs a service (nullptr restores the default). The caller keeps ownership.
HOST_EXPORT void SetUiService(TUiService* service);
