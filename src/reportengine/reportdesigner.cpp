/*
 * Connects a report screen to the stored layouts: a code and title are resolved to a layout file,
 * the file is loaded, and its query is run and paged for the preview or the printer. Copies take
 * another path: a layout is loaded, given an accepted title and written back through the store.
 * Both paths begin in stored, which reports a missing file before any query runs or dialog opens.
 * The methods that keep copies return the title the caller should select, or an empty text when
 * nothing changed.
 */
#include "reportdesigner.h"

#include "documentwindows.h"
#include "errors.h"
#include "errorservice.h"
#include "layouteditdialog.h"
#include "reportdocument.h"
#include "reportrunner.h"
#include "tmessages.h"
#include "uiservice.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace ReportEngine {

// Defined here because the header only forward-declares TReportRun and TReportDocument, and
// unique_ptr needs the complete types to delete them. Members die in reverse order, so the
// document goes before the run and the layout it refers to.
TReportDesignerDialog::Prepared::~Prepared() = default;

TReportDesignerDialog::TReportDesignerDialog(TfrmDadosGerRel& screen, TReportStore store)
    : m_screen(screen), m_store(std::move(store))
{
}

QString TReportDesignerDialog::message(const char* key) const
{
    return m_screen.msgPadrao->Msg(QString::fromLatin1(key));
}

QStringList TReportDesignerDialog::ReportNames(const QString& code)
{
    QStringList titles;
    for (const TStoredLayout& s : m_store.list(code)) {
        titles << s.title;
    }
    return titles;
}

// Resolves a title to its file. A title the store does not know and a listed file that has
// vanished from disk end in the same message, which names the folder searched.
TStoredLayout TReportDesignerDialog::stored(const QString& code, const QString& title) const
{
    const std::optional<TStoredLayout> found = m_store.find(code, title);
    if (!found || !QFileInfo::exists(found->path)) {
        const QString folder =
            found ? QFileInfo(found->path).absolutePath() : m_store.shippedFolder(code);
        QString text = message("Arq_Rel_Err");
        // Each replacement consumes the first "%s" still in the text, so the code fills the first
        // place and the folder the second.
        text.replace(text.indexOf(QLatin1String("%s")), 2, code);
        text.replace(text.indexOf(QLatin1String("%s")), 2, QDir::toNativeSeparators(folder));
        // Must leave the method by raising: when nothing was found, the return below would
        // dereference an empty optional.
        MensErro(text, true);
    }
    return *found;
}

std::unique_ptr<TReportDesignerDialog::Prepared>
TReportDesignerDialog::Prepare(const QString& code, const QString& title)
{
    const TStoredLayout file = stored(code, title);
    // Allocated before loading because the document keeps references to this layout and this run.
    // Returning the pointer leaves both at the same address.
    auto report = std::make_unique<Prepared>();
    report->layout = TReportStore::load(file);
    report->run =
        RunQuery(report->layout, QDir::toNativeSeparators(file.path), BeforeGetQueryParams);
    report->document = std::make_unique<TReportDocument>(report->layout, *report->run);
    return report;
}

// Returns a title for SaveAs alone; Preview and Print list nothing new and give an empty text.
QString TReportDesignerDialog::Execute(TReportAction action, const QString& code,
                                       const QString& title)
{
    switch (action) {
    case TReportAction::SaveAs:
        return saveAs(code, title);
    case TReportAction::Preview: {
        const std::unique_ptr<Prepared> report = Prepare(code, title);
        // The Prepared is destroyed at the end of this case, so the document must not be used
        // after the call returns.
        PreviewDocument(*report->document, report->layout.title, &m_screen);
        break;
    }
    case TReportAction::Print: {
        const std::unique_ptr<Prepared> report = Prepare(code, title);
        PrintWithDialog(*report->document, report->layout.title, &m_screen);
        break;
    }
    }
    return {};
}

// The checks run from cheapest to most intrusive: the title itself, then whether it is free, then
// whether a shipped layout holds it, and the question to the buyer comes last.
bool TReportDesignerDialog::acceptTitle(const QString& code, const QString& title)
{
    const QString problem = TReportStore::titleProblem(title);
    if (!problem.isEmpty()) {
        ShowError(problem);
        return false;
    }
    const std::optional<TStoredLayout> existing = m_store.find(code, title);
    if (!existing) {
        return true;
    }
    if (existing->shipped) {
        ShowError(QStringLiteral("'%1' é um relatório fornecido com o sistema e não pode ser "
                                 "substituído. Informe outro título.")
                      .arg(title));
        return false;
    }
    QMessageBox ask(QMessageBox::Question, message("NovoCaption"),
                    QStringLiteral("Já existe um relatório com o título '%1'. Deseja "
                                   "substituí-lo?")
                        .arg(title),
                    QMessageBox::Yes | QMessageBox::No, &m_screen);
    ask.setObjectName(QStringLiteral("dlgSubstituir"));
    // Enter keeps the existing copy; replacing it takes a deliberate "Sim".
    ask.setDefaultButton(QMessageBox::No);
    ask.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
    ask.button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    return UiService().execModal(ask) == QMessageBox::Yes;
}

bool TReportDesignerDialog::confirmDeletion(const QString& title)
{
    QMessageBox ask(QMessageBox::Question, QStringLiteral("Excluir relatório"),
                    QStringLiteral("Deseja excluir o relatório '%1'? A cópia não poderá ser "
                                   "recuperada.")
                        .arg(title),
                    QMessageBox::Yes | QMessageBox::No, &m_screen);
    ask.setObjectName(QStringLiteral("dlgExcluir"));
    ask.setDefaultButton(QMessageBox::No);
    ask.button(QMessageBox::Yes)->setText(QStringLiteral("&Sim"));
    ask.button(QMessageBox::No)->setText(QStringLiteral("&Não"));
    return UiService().execModal(ask) == QMessageBox::Yes;
}

QString TReportDesignerDialog::saveAs(const QString& code, const QString& title)
{
    // Loaded before the title is asked, so a missing file is reported without the buyer typing
    // anything.
    TReportLayout layout = TReportStore::load(stored(code, title));
    QInputDialog dialog(&m_screen);
    dialog.setObjectName(QStringLiteral("dlgTitulo"));
    dialog.setWindowTitle(message("NovoCaption"));
    dialog.setLabelText(message("NovoPrompt"));
    dialog.setTextValue(title);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    dialog.resize(420, dialog.sizeHint().height());
    // A title that is not kept asks again, showing what the buyer typed.
    while (UiService().execModal(dialog) == QDialog::Accepted) {
        if (acceptTitle(code, dialog.textValue())) {
            // Only the code and title change; the rest of the loaded layout goes into the copy as
            // it was.
            layout.code = code;
            layout.title = dialog.textValue();
            m_store.saveCopy(layout);
            return layout.title;
        }
    }
    return {};
}

QString TReportDesignerDialog::EditReport(const QString& code, const QString& title)
{
    const TStoredLayout file = stored(code, title);
    const TReportLayout layout = TReportStore::load(file);
    // A shipped layout opens under a proposed copy title, cut to the store's limit, and with
    // deletion off. A copy opens under its own title and may be deleted.
    TLayoutEditDialog dialog(
        layout,
        file.shipped ? QStringLiteral("%1 (cópia)").arg(title).left(TReportStore::kMaxTitleLength)
                     : title,
        !file.shipped, &m_screen);
    // A title that is not kept, or a deletion not confirmed, brings the dialog back as the buyer
    // left it, changes and all.
    for (int result; (result = UiService().execModal(dialog)) != QDialog::Rejected;) {
        if (result == TLayoutEditDialog::DeleteCopy) {
            if (confirmDeletion(title)) {
                // Deletes by the title the dialog was opened with, not by the one now typed in it.
                m_store.removeCopy(code, title);
                return title; // no longer listed: the list chooses its first layout
            }
            continue;
        }
        TReportLayout edited = dialog.layout();
        edited.code = code;
        // Saving a copy under its unchanged title also asks for confirmation, since the store
        // finds that same copy.
        if (acceptTitle(code, edited.title)) {
            m_store.saveCopy(edited);
            return edited.title;
        }
    }
    return {};
}

// The factory holds no state: each screen gets its own designer with a newly made store. The
// designer keeps a reference to the screen and must not outlive it.
void Install()
{
    TfrmDadosGerRel::SetReportDesignerFactory(
        [](TfrmDadosGerRel& screen) -> std::unique_ptr<TReportDesigner> {
            return std::make_unique<TReportDesignerDialog>(screen);
        });
}

} // namespace ReportEngine
