#include "Cli_sup03002_form.h"

#include "languageresources.h"
#include "tmessages.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
const QString kScreenCode = QStringLiteral("SUP03002");
}

TfrmAltItemCot::TfrmAltItemCot(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAltItemCot"));
    setFixedSize(776, 349);

    m_lblCodTela = new QLabel(kScreenCode, this);
    m_lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_lblCodTela, 0, Qt::AlignRight | Qt::AlignTop);
    layout->addStretch();

    m_msgPadrao = new TMessages(this);
    m_msgPadrao->setObjectName(QStringLiteral("msgPadrao"));

    FormCreate();
}

void TfrmAltItemCot::FormCreate()
{
    const Package::LanguageResources& texts = Package::LanguageResources::instance();
    setWindowTitle(texts.text(kScreenCode, QStringLiteral("Caption"),
                              QStringLiteral("Justificativa de Alteração da Cotação")));
    m_msgPadrao->setLines(
        texts.messageLines(kScreenCode, {QStringLiteral("Dados|Cotação / Região / Fornecedor: ")}));
}

void TfrmAltItemCot::FormClose()
{
    deleteLater();
}

void TfrmAltItemCot::done(int result)
{
    QDialog::done(result);
    FormClose();
}
