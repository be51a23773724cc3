// A UI service for tests: records messages and wait-animation notices instead of showing them.
#pragma once

#include "uiservice.h"

#include <QStringList>
#include <functional>

// Makes itself the UI service when constructed and leaves none registered when destroyed, so it
// must outlive the calls under test, and two must not overlap: the end of either would unregister
// the other.
class RecordingUi : public TUiService
{
public:
    RecordingUi() { SetUiService(this); }
    ~RecordingUi() override { SetUiService(nullptr); }
    RecordingUi(const RecordingUi&) = delete;
    RecordingUi& operator=(const RecordingUi&) = delete;

    void showMessage(MessageKind, QWidget*, const QString& text) override { messages << text; }
    void waitShown(QWidget*, const QString& text) override
    {
        waits << QStringLiteral("shown:") + text;
        if (onWaitShown) {
            onWaitShown();
        }
    }
    void waitHidden() override { waits << QStringLiteral("hidden"); }

    QStringList messages;
    QStringList waits;
    // Called inside waitShown, after the text is recorded; skipped when empty.
    std::function<void()> onWaitShown;
};
