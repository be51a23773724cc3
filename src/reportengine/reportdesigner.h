// The report engine behind the base report screen's rpddPadrao: lists the layouts of the store,
// runs one to the preview window or the printer, keeps copies under a title (save-as and the
// layout dialog). Its texts for missing files and titles are the screen's own messages
// ("Arq_Rel_Err", "NovoCaption", "NovoPrompt").
#pragma once

#include "reportstore.h"
#include "tfrmdadosgerrel.h"

#include <memory>

namespace ReportEngine {

class TReportDocument;
struct TReportRun;

class TReportDesignerDialog : public TReportDesigner
{
public:
    TReportDesignerDialog(TfrmDadosGerRel& screen, TReportStore store = TReportStore());

    QStringList ReportNames(const QString& code) override;
    QString Execute(TReportAction action, const QString& code, const QString& title) override;
    QString EditReport(const QString& code, const QString& title) override;

private:
    //! The document refers to the layout and the run: a Prepared stays where it was made.
    struct Prepared
    {
        TReportLayout layout;
        std::unique_ptr<TReportRun> run;
        std::unique_ptr<TReportDocument> document;
        ~Prepared();
    };
    //! Reads the layout `title` of `code`, runs its query and lays out its pages;
    //! "Arq_Rel_Err" when the file is not there.
    std::unique_ptr<Prepared> Prepare(const QString& code, const QString& title);
    TStoredLayout stored(const QString& code, const QString& title) const;
    //! Checks a copy's title and, when a copy of that title exists, asks before replacing it;
    //! false when the title is refused (the message says why) or the buyer keeps the old copy.
    bool acceptTitle(const QString& code, const QString& title);
    QString saveAs(const QString& code, const QString& title);
    //! Asks before a buyer's copy is deleted; true for "Sim".
    bool confirmDeletion(const QString& title);
    QString message(const char* key) const;

    TfrmDadosGerRel& m_screen;
    TReportStore m_store;
};

//! Makes every report screen created from now on use the engine (the store of the environment).
void Install();

} // namespace ReportEngine
