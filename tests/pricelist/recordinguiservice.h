// A UI service for screen, launcher and loader tests: records every message and wait text, and
// answers modal dialogs and screens with a test-supplied function instead of a person.
#pragma once

#include "uiservice.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace pricelisttest {

class RecordingUiService : public TUiService
{
public:
    RecordingUiService() { SetUiService(this); }
    ~RecordingUiService() override { SetUiService(nullptr); }
    RecordingUiService(const RecordingUiService&) = delete;
    RecordingUiService& operator=(const RecordingUiService&) = delete;

    void showMessage(MessageKind, QWidget* parent, const QString& text) override
    {
        messages << text;
        if (!modalMessages)
            return;
        // A real modal box, closed once it has taken the focus: the focus then goes wherever it
        // goes for a person who reads the message and presses Enter.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Erro"), text, QMessageBox::Ok,
                        parent);
        QTimer::singleShot(50, &box, &QDialog::accept);
        box.exec();
    }
    int execModal(QDialog& dialog) override
    {
        ++dialogs;
        if (answer)
            return answer(dialog);
        // Cancelled as a buyer does: the dialog's own close path runs (and releases a screen),
        // as it does when a real modal run ends.
        dialog.reject();
        return QDialog::Rejected;
    }
    void waitShown(QWidget*, const QString& text) override
    {
        waitTexts << text;
        ++waitDepth;
    }
    void waitHidden() override { --waitDepth; }

    //! Answers the next modal dialogs; nothing set: every dialog is cancelled. An answer closes
    //! its dialog or not, as the test needs (a screen left open stays alive to be looked at).
    std::function<int(QDialog&)> answer;
    QStringList messages;
    QStringList waitTexts;
    int waitDepth = 0;          //!< shown minus hidden: 0 when no animation is left on screen
    bool modalMessages = false; //!< show every message in a real modal box as well
    int dialogs = 0;

    void clear()
    {
        messages.clear();
        waitTexts.clear();
        dialogs = 0;
    }
};

} // namespace pricelisttest
