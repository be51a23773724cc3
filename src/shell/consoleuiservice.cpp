/*
 * Replaces windows with text and immediate answers: a message is printed with a prefix for its
 * kind, and a dialog is rejected without its event loop being started.
 */
#include "consoleuiservice.h"

#include <QDialog>
#include <cstdio>

void ConsoleUiService::showMessage(MessageKind kind, QWidget*, const QString& text)
{
    const char* prefix = kind == MessageKind::Error     ? "erro"
                         : kind == MessageKind::Warning ? "atenção"
                                                        : "informação";
    std::fprintf(stderr, "hostshell: %s: %s\n", prefix, text.toLocal8Bit().constData());
}

int ConsoleUiService::execModal(QDialog& dialog)
{
    dialog.reject();
    return QDialog::Rejected;
}
