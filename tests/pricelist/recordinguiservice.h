// A UI service for screen, launcher and loader tests: records every message and wait text, and
// answers modal dialogs and screens with a test-supplied function instead of a person.
#pragma once

#include "uiservice.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

namespace pricelisttest {

class RecordingUiService : public TUiService
{
public:
    RecordingUiService() { SetUiService(this); }
    ~RecordingUiService() override { SetUiService(nullptr); }
    RecordingUiService(const RecordingUiService&) = delete;
    RecordingUiService& operator=(const RecordingUiService&) = delete;

    void showMessage(MessageKind, QWidget*, const QString& text) override { messages << text; }
    int execModal(QDialog& dialog) override
    {
        ++dialogs;
        return answer ? answer(dialog) : QDialog::Rejected;
    }
    void waitShown(QWidget*, const QString& text) override
    {
        waitTexts << text;
        ++waitDepth;
    }
    void waitHidden() override { --waitDepth; }

    //! Answers the next modal dialogs; nothing set: every dialog is cancelled.
    std::function<int(QDialog&)> answer;
    QStringList messages;
    QStringList waitTexts;
    int waitDepth = 0; //!< shown minus hidden: 0 when no animation is left on screen
    int dialogs = 0;

    void clear()
    {
        messages.clear();
        waitTexts.clear();
        dialogs = 0;
    }
};

} // namespace pricelisttest
