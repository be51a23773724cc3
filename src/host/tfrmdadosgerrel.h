// The base screen of report parameters: a modal dialog with the parameter area grbDadosRel (the
// report list panRelat at its end), the button panel panMenu (preview, print, save-as, close, and
// the report code lblCodRel), the screen code lblCodTela and the message tables.
//
// The three report actions run the chosen report through RunReport, the hook that the report
// runner fills. Closing destroys the screen, as TfrmRotiGeral does.
#pragma once

#include "hostexport.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QToolButton;
class QVBoxLayout;
class TMessages;

class HOST_EXPORT TfrmDadosGerRel : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(int helpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(QString helpFile READ HelpFile WRITE SetHelpFile)
public:
    enum class TReportAction
    {
        Preview,
        Print,
        SaveAs
    };

    explicit TfrmDadosGerRel(QWidget* parent = nullptr);

    //! Creation handling: fills the report list with the layouts of the report code.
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

    void done(int result) override;

protected:
    //! The layouts stored for the report code; none until a report store is installed.
    virtual QStringList ReportNames() const;
    //! Runs the report chosen in cbbReportNames. Until the report runner is installed it says so
    //! with an information message and produces nothing.
    virtual void RunReport(TReportAction action);

private:
    QVBoxLayout* m_dadosLayout;
    int m_helpContext = 0;
    QString m_helpFile;
    bool m_closed = false;
};
