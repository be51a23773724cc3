// The base screen of maintenance screens: tool bar panMenu with the eight standard buttons, main
// menu mnuMenu (operations and maintenance), the data source dtsPadrao with the generic edit,
// confirm and cancel actions, the screen-code label and the message tables. Shown as an MDI child.
//
// Life: create it with CreateScreen<T>() (construction, then FormCreate; a failure leaves
// nothing); FormActivate runs each time it becomes the active window; closing runs FormClose,
// whose base handling releases the screen. Subclasses override the handlers and call the base
// first on creation and last on close.
#pragma once

#include "clientdataset.h"
#include "hostexport.h"

#include <QPoint>
#include <QSize>
#include <QWidget>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QToolButton;
class QVBoxLayout;
class TDBEdit;
class TMessages;

class HOST_EXPORT TfrmPadraoSimples : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int helpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(QString helpFile READ HelpFile WRITE SetHelpFile)
public:
    explicit TfrmPadraoSimples(QWidget* parent = nullptr);
    ~TfrmPadraoSimples() override;

    //! Creation handling; run by CreateScreen after construction.
    virtual void FormCreate();
    //! Each time the screen becomes the active window.
    virtual void FormActivate();
    //! Close handling; the base releases the screen (deferred delete, with its MDI frame).
    virtual void FormClose();

    // Generic actions of the tool bar and the maintenance menu, on the table of dtsPadrao.
    virtual void sbtConfirmarClick(); //!< posts the row being edited or inserted
    virtual void sbtCancelarClick();  //!< discards the edit or insertion
    virtual void sbtIncluirClick();   //!< appends a new row
    virtual void sbtAlterarClick();   //!< puts the table into Edit state
    virtual void sbtExcluirClick();   //!< deletes the current row after a confirmation
    virtual void sbtProcurarClick();  //!< nothing in the base: a screen that searches overrides
    virtual void sbtVerificarClick(); //!< nothing in the base: a screen that verifies overrides
    virtual void sbtImprimirClick();  //!< nothing in the base: a screen that prints overrides
    //! The state of dtsPadrao's table changed; the base sets the maintenance buttons by it.
    virtual void dtsPadraoStateChange();

    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }
    QString HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString& file) { m_helpFile = file; }
    //! Size and position the screen takes when it is first shown (in its MDI frame if any).
    void SetDesignBounds(const QPoint& position, const QSize& size);
    QPoint DesignPosition() const { return m_designPosition; }
    QSize DesignSize() const { return m_designSize; }

    //! Layout below the tool bar where a screen puts its own controls.
    QVBoxLayout* clientLayout() const { return m_clientLayout; }

    platform::TDataSource dtsPadrao{"dtsPadrao"};
    TMessages* msgPadrao;
    TMessages* msgMensagensPadroes;
    QMenuBar* mnuMenu;
    QMenu* mnuOperacao;
    QAction* mnuImprimir;
    QAction* mnuConfImpressora;
    QAction* mnuLinha1;
    QAction* mnuSair;
    QMenu* mnuManutencao;
    QAction* mnuIncluir;
    QAction* mnuAlterar;
    QAction* mnuExcluir;
    QAction* mnuProcurar;
    QAction* mnuVerificar;
    QAction* mnuLinha3;
    QAction* mnuCancelar;
    QAction* mnuConfirmar;
    QFrame* panMenu;
    QToolButton* sbtConfirmar;
    QToolButton* sbtCancelar;
    QToolButton* sbtIncluir;
    QToolButton* sbtAlterar;
    QToolButton* sbtExcluir;
    QToolButton* sbtProcurar;
    QToolButton* sbtVerificar;
    QToolButton* sbtImprimir;
    QLabel* lblCodTela;
    TDBEdit* dbtNome;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    //! The table of dtsPadrao, or nullptr.
    platform::TClientDataSet* padraoDataSet() const { return dtsPadrao.DataSet(); }

private:
    void buildMenus();
    void buildToolBar();
    void configurePrinter();

    QVBoxLayout* m_clientLayout;
    int m_helpContext = 0;
    QString m_helpFile;
    QPoint m_designPosition;
    QSize m_designSize;
    bool m_designApplied = false;
    bool m_closed = false;
};
