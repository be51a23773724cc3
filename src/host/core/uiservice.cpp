/*
 * Supplies the default service, built on Qt's message boxes and QDialog::exec(), and the switch
 * that replaces it. Both defaults block the caller in a nested event loop, so other events are
 * still handled before they return.
 */
#include "uiservice.h"

#include <QDialog>
#include <QMessageBox>

TUiService::~TUiService() = default;

void TUiService::showMessage(MessageKind kind, QWidget* parent, const QString& text)
{
    switch (kind) {
    case MessageKind::Error:
        QMessageBox::critical(parent, QStringLiteral("Erro"), text);
        break;
    case MessageKind::Warning:
        QMessageBox::warning(parent, QStringLiteral("Atenção"), text);
        break;
    case MessageKind::Information:
        QMessageBox::information(parent, QStringLiteral("Informação"), text);
        break;
    }
}

int TUiService::execModal(QDialog& dialog)
{
    return dialog.exec();
}

void TUiService::waitShown(QWidget*, const QString&) {}

void TUiService::waitHidden() {}

namespace {
TUiService* g_service = nullptr;
}

TUiService& UiService()
{
    static TUiService defaultService;
    // Looked up on every call, so a change made by SetUiService() takes effect at the next use.
    // The installed object is not owned here and must stay alive until it is replaced.
    return g_service ? *g_service : defaultService;
}

void SetUiService(TUiService* service)
{
    g_service = service;
}
