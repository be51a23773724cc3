#include "Cli_sup03002_form.h"

#include "languageresources.h"
#include "tmessages.h"

#include <QLabel>

namespace {
const QString kScreenCode = QStringLiteral("SUP03002");
}

TfrmAltItemCot::TfrmAltItemCot(QWidget* parent) : TfrmRotiGeral(parent)
{
    setObjectName(QStringLiteral("frmAltItemCot"));
    setFixedSize(776, 349);
    SetHelpContext(12801716);
    SetHelpFile(QStringLiteral("SUPHELP.HLP"));
    lblCodTela->setText(kScreenCode);
}

void TfrmAltItemCot::FormCreate()
{
    TfrmRotiGeral::FormCreate();
    const Package::LanguageResources& texts = Package::LanguageResources::instance();
    setWindowTitle(texts.text(kScreenCode, QStringLiteral("Caption"),
                              QStringLiteral("Justificativa de Alteração da Cotação")));
    msgPadrao->setLines(
        texts.messageLines(kScreenCode, {QStringLiteral("Dados|Cotação / Região / Fornecedor: ")}));
}
