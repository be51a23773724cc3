// The base screen of report parameters: a modal dialog with the parameter area grbDadosRel (the
// report list panRelat at its end), the button panel panMenu (preview, print, save-as, close, and
// the report code lblCodRel), the screen code lblCodTela and the message tables.
//
// The three report actions run the chosen layout through the report designer rpddPadrao, which
// the report engine supplies (SetReportDesignerFactory); without one they say that no report
// can be made. The edit entry of ppmEditReport (the list's context menu) opens the designer's
// layout dialog. Closing destroys the screen, as TfrmRotiGeral does.
#pragma once

#include "hostexport.h"
#include "tparams.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;
class TMessages;
class TfrmDadosGerRel;

enum class TReportAction
{
    Preview,
    Print,
    SaveAs
};

//! What the base screen asks of the report engine: the layouts kept for a report code, running
//! one, and editing one. Failures reach the caller as exceptions (MensErro's EAbort or a
//! platform::EPlatformError with the reason), inside the caller's handler guard.
class HOST_EXPORT TReportDesigner
{
public:
    //! Fired once per run, after the query's parameters are declared and before the query runs.
    using QueryParamsEvent = std::function<void(TParams& params, bool& handled)>;

    virtual ~TReportDesigner();

    //! Titles of the layouts of a report code: shipped ones first, then the user's copies.
    virtual QStringList ReportNames(const QString& code) = 0;
    //! Preview, print or save-as of the layout titled `title`. Returns the title under which a
    //! save-as kept its copy; empty for the other actions or when the user cancelled.
    virtual QString Execute(TReportAction action, const QString& code, const QString& title) = 0;
    //! The layout dialog on `title`; returns the title of the copy saved, or of the copy deleted
    //! (the list is filled again without it), empty when nothing changed.
    virtual QString EditReport(const QString& code, const QString& title) = 0;

    QueryParamsEvent BeforeGetQueryParams;
};

class HOST_EXPORT TfrmDadosGerRel : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(int helpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(QString helpFile READ HelpFile WRITE SetHelpFile)
public:
    using TReportAction = ::TReportAction;
    using DesignerFactory = std::function<std::unique_ptr<TReportDesigner>(TfrmDadosGerRel&)>;

    explicit TfrmDadosGerRel(QWidget* parent = nullptr);

    ~TfrmDadosGerRel() override;

    //! The engine that every report screen created from now on gets as rpddPadrao.
    static void SetReportDesignerFactory(DesignerFactory factory);

    //! Creation handling: gets the report designer and fills the report list with the layouts
    //! of the report code.
    virtual void FormCreate();
    //! Each time the screen becomes the active window.
    virtual void FormActivate();
    //! Close handling; the base releases the screen.
    virtual void FormClose();

    virtual void sbtSalvarComoClick(); //!< RunReport(SaveAs)
    virtual void sbtPreviewClick();    //!< RunReport(Preview)
    virtual void sbtPrintClick();      //!< RunReport(Print)

    //! The report code whose layouts the list offers; shown in lblCodRel.
    void SetReportCode(const QString& code);
    QString ReportCode() const;

    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }
    QString HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString& file) { m_helpFile = file; }

    //! Fills cbbReportNames again and selects `title` (when the list holds it).
    void RefreshReportNames(const QString& title = QString());
    //! The edit entry of ppmEditReport: the layout dialog on the chosen layout.
    void mnuEditReportClick();

    //! Layout inside grbDadosRel; panRelat is its last item, a screen inserts its groups before.
    QVBoxLayout* dadosLayout() const { return m_dadosLayout; }

    QGroupBox* grbDadosRel;
    QFrame* panRelat;
    QLabel* lblRelat;
    QComboBox* cbbReportNames;
    QFrame* panMenu;
    QToolButton* sbtPreview;
    QToolButton* sbtPrint;
    QToolButton* sbtSalvarComo;
    QToolButton* sbtSair;
    QLabel* lblCodRel;
    QLabel* lblCodTela;
    TMessages* msgPadrao;
    TMessages* msgMensagens;
    QMenu* ppmEditReport;
    QAction* mnuEditReport;
    //! The report designer; null until FormCreate, and when no engine is installed.
    TReportDesigner* rpddPadrao() const { return m_designer.get(); }

    void done(int result) override;

protected:
    //! The layouts stored for the report code; none without a report designer.
    virtual QStringList ReportNames() const;
    //! Runs the report chosen in cbbReportNames through the designer; without one it says so
    //! with an information message and produces nothing.
    virtual void RunReport(TReportAction action);

private:
    //! The chosen layout's title; "Rel_NSel" through MensErro when none is chosen.
    QString chosenReport() const;

    std::unique_ptr<TReportDesigner> m_designer;
    QVBoxLayout* m_dadosLayout;
    int m_helpContext = 0;
    QString m_helpFile;
    bool m_closed = false;
};
