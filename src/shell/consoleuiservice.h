// The UI service of a run without a person (--screenshot): messages go to the standard error
// and a modal dialog is answered with Cancel at once, so nothing waits for a click.
#pragma once

#include "uiservice.h"

class ConsoleUiService : public TUiService
{
public:
    void showMessage(MessageKind kind, QWidget* parent, const QString& text) override;
    int execModal(QDialog& dialog) override;
};
