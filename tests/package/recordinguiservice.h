// A UI service for tests: records the messages instead of showing them and lets each test decide
// what a modal show does.
#pragma once

#include "uiservice.h"

#include <QDialog>
#include <QStringList>
#include <functional>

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
        ++modalShows;
        if (onModal) {
            onModal(dialog);
        }
        return dialog.result();
    }

    QStringList messages;
    int modalShows = 0;
    std::function<void(QDialog&)> onModal;
};
