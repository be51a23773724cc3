// The quote-change justification report's parameter screen (SUP03001): its frame, creation and
// close handling.
#pragma once

#include <QDialog>

class QLabel;
class TMessages;

class TfrmJustAltCot : public QDialog
{
    Q_OBJECT
public:
    //! Builds the screen and runs its creation handling.
    explicit TfrmJustAltCot(QWidget* parent = nullptr);

    void FormCreate();
    //! Close handling: clears the unit's created flag first, then releases the screen.
    void FormClose();

    //! Every way of ending the modal show (a button, Escape, the close icon) passes here.
    void done(int result) override;

private:
    QLabel* m_lblCodTela = nullptr;
    TMessages* m_msgPadrao = nullptr;
};
