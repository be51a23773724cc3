// The base screen of general routines: a modal dialog with the data area grbDadosRel, the button
// panel panMenu (its buttons on panBotoes, the screen code lblCodTela at the right) and the
// message table msgPadrao.
//
// Closing destroys it: whatever ends the modal show (a button, Esc, the close icon) runs
// FormClose, whose base handling deletes the screen once control is back in the event loop. A
// launcher that creates one per call thus leaves nothing behind, and must read nothing from the
// screen after the modal show returns.
#pragma once

#include "hostexport.h"

#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;
class QToolButton;
class QVBoxLayout;
class TMessages;

class HOST_EXPORT TfrmRotiGeral : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(int helpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(QString helpFile READ HelpFile WRITE SetHelpFile)
public:
    explicit TfrmRotiGeral(QWidget* parent = nullptr);

    //! Creation handling; run by CreateScreen after construction.
    virtual void FormCreate();
    //! Each time the screen becomes the active window.
    virtual void FormActivate();
    //! Close handling; the base releases the screen.
    virtual void FormClose();

    int HelpContext() const { return m_helpContext; }
    void SetHelpContext(int context) { m_helpContext = context; }
    QString HelpFile() const { return m_helpFile; }
    void SetHelpFile(const QString& file) { m_helpFile = file; }

    //! Layout between the data area and the button panel, for a screen's own controls.
    QVBoxLayout* clientLayout() const { return m_clientLayout; }
    //! Layout inside grbDadosRel.
    QVBoxLayout* dadosLayout() const { return m_dadosLayout; }

    QGroupBox* grbDadosRel;
    QFrame* panMenu;
    QFrame* panBotoes;
    QToolButton* sbtSair;
    QLabel* lblCodTela;
    TMessages* msgPadrao;
    TMessages* msgMensagensPadroes;

    void done(int result) override;

private:
    QVBoxLayout* m_clientLayout;
    QVBoxLayout* m_dadosLayout;
    int m_helpContext = 0;
    QString m_helpFile;
    bool m_closed = false;
};
