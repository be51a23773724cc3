// Order price editing in the product view: the only editable cell is the order price, and every
// posted row sends its order price to the server (SetItemCole). A value that is refused, by the
// field or by the server, stays where the buyer typed it: the focus goes back to its cell.
//
// Each post carries an attempt id, the value the buyer read and who he is. A value the server
// did not store stays pending (marked, counted, sent again by the next post of its row or by
// "Gravar pendentes") until it is stored or undone; only acknowledged rows join the table's
// base data. After a call whose outcome is unknown (cancelled, timed out, cut off) the server is
// asked whether the attempt was applied, so the screen says what is true.
#include "Cli_sup03000_form.h"
#include "basescreenparts.h"
#include "brimora.h"
#include "format.h"
#include "hostevents.h"
#include "remotecall.h"
#include "remoteerror.h"
#include "tdbgrid.h"
#include "tmessages.h"
#include "tnetconnection.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <nlohmann/json.hpp>
#include <utility>

using Cli_sup03000::TView;

namespace {

using Cli_sup03000::orderPriceKey;
using Cli_sup03000::PendingOrderPrice;

constexpr const char* kOrderPrice = "VRPRECOVNDORDEM";
constexpr int kOperatorSize = 12;
//! How often the return to the cell looks again while the error message is still on screen.
constexpr int kMessageWaitMs = 50;

//! Whether the order price field takes the text (an empty one clears it).
bool acceptedOrderPrice(const QString& text)
{
    double value = 0;
    return text.trimmed().isEmpty() || platform::TryStrToFloat(text.toStdString(), value);
}

std::optional<double> orderPriceOf(const platform::TClientDataSet& table)
{
    const platform::TField& field = table.FieldByName(kOrderPrice);
    return field.IsNull() ? std::nullopt : std::optional(field.AsFloat());
}

nlohmann::json priceJson(const std::optional<double>& value)
{
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

TRemoteArgs keyArgs(const platform::TClientDataSet& row)
{
    TRemoteArgs args;
    for (const char* field : Cli_sup03000::kOrderPriceKeyFields)
        args << QString::fromStdString(row.FieldByName(field).AsString());
    return args;
}

//! Runs work with the post handler told that the table alone is written.
class LocalPost
{
public:
    explicit LocalPost(bool& flag) : m_flag(flag) { m_flag = true; }
    ~LocalPost() { m_flag = false; }
    LocalPost(const LocalPost&) = delete;
    LocalPost& operator=(const LocalPost&) = delete;

private:
    bool& m_flag;
};

} // namespace

void TfrmConsListPrec::applyOrderPriceEditing()
{
    const platform::TField* field = dbgProduto->SelectedField();
    dbgProduto->SetOption(TDBGridOption::dgEditing, field && field->FieldName() == kOrderPrice);
}

void TfrmConsListPrec::sbtAlterarClick()
{
    TfrmPadraoSimples::sbtAlterarClick();
    applyOrderPriceEditing();
    if (dbgProduto->Options().testFlag(TDBGridOption::dgEditing))
        dbgProduto->FocusField(kOrderPrice);
}

void TfrmConsListPrec::dbgProdutoColExit()
{
    applyOrderPriceEditing();
}

void TfrmConsListPrec::dbgProdutoKeyPress()
{
    applyOrderPriceEditing();
}

void TfrmConsListPrec::cdsProdutoAfterPost()
{
    if (m_postingLocally)
        return;
    storeOrderPrice();
    ControlaBotoes();
}

void TfrmConsListPrec::storeOrderPrice()
{
    platform::TClientDataSet& row = data.cdsProduto;
    const std::string key = orderPriceKey(row);
    const double value = row.FieldByName(kOrderPrice).AsFloat();
    const PendingOrderPrice* earlier = pendingOrderPrices.find(key);
    // The value this buyer last knew to be stored: a refused row keeps what the server holds.
    const std::optional<double> read = earlier ? earlier->stored : m_orderPriceRead;
    // The same value sent again is the same attempt, so a first try that was applied late is
    // recognised instead of counted as another buyer's change.
    const QString attempt = earlier && earlier->attemptValue == value && !earlier->attempt.isEmpty()
                                ? earlier->attempt
                                : QUuid::createUuid().toString(QUuid::WithoutBraces);
    TRemoteArgs args;
    args << value;
    for (const char* field : Cli_sup03000::kOrderPriceKeyFields)
        args << QString::fromStdString(row.FieldByName(field).AsString());
    args.addObject({{"attempt", attempt.toStdString()},
                    {"expected", priceJson(read)},
                    {"user", Brimora::Session().cdOperador.left(kOperatorSize).toStdString()}});
    auto notStored = [&](const QString& reason) {
        PendingOrderPrice& entry = pendingOrderPrices.mark(key, read);
        entry.reason = reason;
        entry.attempt = attempt;
        entry.attemptValue = value;
        return &entry;
    };
    try {
        CallServer(*netConsListPrec,
                   TWaitOptions{this, 1, msgPadrao->Msg(QStringLiteral("Atual_Server"))},
                   QStringLiteral("SetItemCole"), args);
    } catch (const ERemoteError& e) {
        PendingOrderPrice* entry = notStored(QString::fromStdString(e.what()));
        if (e.code() == "CONFLITO") {
            // The other buyer's value becomes the one this buyer has read.
            if (const auto stored = readStoredOrderPrice(QString()))
                entry->stored = stored->value;
        }
        orderPriceNotStored(std::nullopt);
        throw;
    } catch (const ENetError& e) {
        // Cancelled, timed out or cut off: the server may have stored it all the same.
        PendingOrderPrice* entry = notStored(QString::fromStdString(e.what()));
        const auto stored = readStoredOrderPrice(attempt);
        if (stored && stored->applied) {
            orderPriceAcknowledged(key);
            return;
        }
        orderPriceNotStored(std::nullopt);
        if (!stored)
            throw;
        entry->stored = stored->value;
        // The server was asked: the buyer is told what is so, not what may be.
        entry->reason = QString::fromStdString(e.what()) +
                        QStringLiteral(" Conferido no servidor: o preço de venda à ordem não foi "
                                       "gravado.");
        throw ENetError(entry->reason.toStdString());
    } catch (const std::exception& e) {
        notStored(QString::fromStdString(e.what()));
        orderPriceNotStored(std::nullopt);
        throw;
    }
    orderPriceAcknowledged(key);
}

std::optional<TfrmConsListPrec::StoredOrderPrice>
TfrmConsListPrec::readStoredOrderPrice(const QString& attempt)
{
    TRemoteArgs args = keyArgs(data.cdsProduto);
    args << attempt;
    try {
        CallServerInto(
            *netConsListPrec,
            TWaitOptions{this, 1, QStringLiteral("Conferindo o preço de venda à ordem gravado...")},
            QStringLiteral("GetItemCole"), args, cdsItemCole);
    } catch (const std::exception&) {
        return std::nullopt; // still unknown: the value stays pending
    }
    if (cdsItemCole.IsEmpty())
        return std::nullopt;
    return StoredOrderPrice{orderPriceOf(cdsItemCole),
                            cdsItemCole.FieldByName("IDAPLICADO").AsBoolean()};
}

void TfrmConsListPrec::orderPriceAcknowledged(const std::string& key)
{
    pendingOrderPrices.forget(key);
    data.cdsProduto.MergeRecordChange();
    pendingOrderPricesChanged();
    stbStatus->showMessage(QStringLiteral("Preço de venda à ordem gravado."));
}

void TfrmConsListPrec::setOrderPriceLocally(const std::optional<double>& value)
{
    platform::TClientDataSet& row = data.cdsProduto;
    const LocalPost local(m_postingLocally);
    row.Edit();
    platform::TField& field = row.FieldByName(kOrderPrice);
    if (value)
        field.SetAsFloat(*value);
    else
        field.Clear();
    row.Post();
    row.MergeRecordChange();
}

void TfrmConsListPrec::revertOrderPrice()
{
    platform::TClientDataSet& row = data.cdsProduto;
    if (!row.Active() || row.IsEmpty())
        return;
    const std::string key = orderPriceKey(row);
    const PendingOrderPrice* entry = pendingOrderPrices.find(key);
    if (!entry)
        return;
    setOrderPriceLocally(entry->stored);
    pendingOrderPrices.forget(key);
    pendingOrderPricesChanged();
    stbStatus->showMessage(QStringLiteral("Preço de venda à ordem gravado restaurado."));
}

void TfrmConsListPrec::sbtCancelarClick()
{
    TfrmPadraoSimples::sbtCancelarClick();
    if (shownView() == TView::Produto)
        revertOrderPrice();
    ControlaBotoes();
}

void TfrmConsListPrec::mnuGravarPendentesClick()
{
    platform::TClientDataSet& row = data.cdsProduto;
    if (!row.Active())
        return;
    if (row.State() == platform::TDataSetState::Edit)
        row.Post(); // its own store; a failure ends the action here
    std::vector<std::vector<platform::TVariant>> keys;
    for (const auto& [key, entry] : pendingOrderPrices.entries()) {
        std::vector<platform::TVariant> values;
        std::size_t from = 0;
        for (std::size_t to = key.find('\x1f'); to != std::string::npos;
             from = to + 1, to = key.find('\x1f', from))
            values.emplace_back(key.substr(from, to - from));
        keys.push_back(std::move(values));
    }
    const std::string fields = "CDFILIAL;NRCOLEPRECO;CDMARCA;CDREGIAO;CDFORNECED;CDPRODUTO";
    QString firstFailure;
    for (const auto& values : keys) {
        if (!row.Locate(fields, values))
            continue;
        try {
            row.Edit();
            row.Post();
        } catch (const std::exception& e) {
            if (firstFailure.isEmpty())
                firstFailure = QString::fromStdString(e.what());
        }
    }
    if (pendingOrderPrices.count() > 0) {
        throw platform::EPlatformError(QStringLiteral("%1. O primeiro motivo: %2")
                                           .arg(pendingOrderPrices.countText(), firstFailure)
                                           .toStdString());
    }
    stbStatus->showMessage(QStringLiteral("Preços de venda à ordem pendentes gravados."));
}

void TfrmConsListPrec::orderPriceEditBegun()
{
    m_orderPriceRead = orderPriceOf(data.cdsProduto);
}

void TfrmConsListPrec::pendingOrderPricesChanged()
{
    if (!lblPendentes)
        return; // the tables report while the controls are being built
    const QString text = pendingOrderPrices.countText();
    lblPendentes->setText(text);
    lblPendentes->setVisible(!text.isEmpty());
    mnuGravarPendentes->setEnabled(pendingOrderPrices.count() > 0);
    dbgProduto->viewport()->update();
    ControlaBotoes();
}

bool TfrmConsListPrec::orderPricePending(const platform::TClientDataSet& table) const
{
    return &table == &data.cdsProduto && pendingOrderPrices.count() > 0 && !table.IsEmpty() &&
           pendingOrderPrices.find(orderPriceKey(table)) != nullptr;
}

QString TfrmConsListPrec::orderPriceTip(platform::TClientDataSet& table) const
{
    if (!orderPricePending(table))
        return {};
    return QStringLiteral("Não gravado: %1")
        .arg(pendingOrderPrices.find(orderPriceKey(table))->reason);
}

void TfrmConsListPrec::orderPriceEditorClosed(int hint)
{
    const platform::TField* field = dbgProduto->SelectedField();
    if (!field || field->FieldName() != kOrderPrice)
        return;
    const bool refused = std::exchange(m_editorTextRefused, false);
    // After the editor is gone: the post may ask the server and show a message.
    if (hint == QAbstractItemDelegate::SubmitModelCache && !refused) {
        QTimer::singleShot(0, this, [this] {
            if (data.cdsProduto.State() == platform::TDataSetState::Edit)
                HostEvents::fire([this] { sbtConfirmarClick(); }, this);
        });
    } else if (hint == QAbstractItemDelegate::RevertModelCache) {
        // Esc: as the cancel button, also on a pending cell whose editor was open again.
        QTimer::singleShot(0, this, [this] {
            ControlaBotoes();
            if (sbtCancelar->isEnabled())
                HostEvents::fire([this] { sbtCancelarClick(); }, this);
        });
    }
}

void TfrmConsListPrec::orderPriceCommitted(QWidget* editor)
{
    const auto* line = qobject_cast<const QLineEdit*>(editor);
    const platform::TField* field = dbgProduto->SelectedField();
    if (line && field && field->FieldName() == kOrderPrice && !acceptedOrderPrice(line->text())) {
        m_editorTextRefused = true;
        orderPriceNotStored(line->text());
    }
}

void TfrmConsListPrec::orderPriceNotStored(const std::optional<QString>& typed)
{
    pendingOrderPricesChanged();
    stbStatus->showMessage(QStringLiteral("Preço de venda à ordem não gravado."));
    returnToOrderPriceCell(typed);
}

void TfrmConsListPrec::returnToOrderPriceCell(const std::optional<QString>& typed)
{
    // After the error message: while it is open, the focus belongs to it.
    QTimer::singleShot(QApplication::activeModalWidget() ? kMessageWaitMs : 0, this, [this, typed] {
        if (QApplication::activeModalWidget()) {
            returnToOrderPriceCell(typed);
            return;
        }
        if (!data.cdsProduto.Active() || shownView() != TView::Produto)
            return;
        HostEvents::fire([this] { dbgProduto->FocusField(kOrderPrice); }, this);
        // A text the field refused goes back into the reopened editor.
        auto* editor = qobject_cast<QLineEdit*>(focusWidget());
        if (typed && editor && dbgProduto->isAncestorOf(editor)) {
            editor->setText(*typed);
            editor->setModified(true);
        }
    });
}

void TfrmConsListPrec::connectOrderPrice()
{
    dbgProduto->OnColExit = [this](TDBGrid&) { dbgProdutoColExit(); };
    dbgProduto->OnKeyPress = [this](TDBGrid&, QChar&) { dbgProdutoKeyPress(); };
    data.cdsProduto.AfterPost = [this](platform::TClientDataSet&) { cdsProdutoAfterPost(); };
    // Connected after the grid's own handling, so it sees the text the field was given.
    connect(dbgProduto->itemDelegate(), &QAbstractItemDelegate::commitData, this,
            [this](QWidget* editor) { orderPriceCommitted(editor); });
    connect(dbgProduto->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                orderPriceEditorClosed(hint);
            });
    lblPendentes = new QLabel(stbStatus);
    lblPendentes->setObjectName(QStringLiteral("lblPendentes"));
    lblPendentes->setStyleSheet(QStringLiteral("QLabel { color: #8a4b00; font-weight: bold; }"));
    lblPendentes->hide();
    stbStatus->addPermanentWidget(lblPendentes);
    mnuGravarPendentes = new QAction(QStringLiteral("&Gravar pendentes"), this);
    mnuGravarPendentes->setObjectName(QStringLiteral("mnuGravarPendentes"));
    mnuGravarPendentes->setEnabled(false);
    mnuOperacao->insertAction(mnuSair, mnuGravarPendentes);
    BaseScreen::connectHandler(mnuGravarPendentes, &QAction::triggered, this,
                               &TfrmConsListPrec::mnuGravarPendentesClick);

    // The status line speaks of a row of the product view: another view shown, it is gone.
    connect(pgcPadrao, &QTabWidget::currentChanged, stbStatus, &QStatusBar::clearMessage);
}
