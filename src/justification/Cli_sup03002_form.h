// The quote-item change justification viewer (SUP03002): its frame and close handling.
#pragma once

#include <QDialog>

class QLabel;
class TMessages;

class TfrmAltItemCot : public QDialog
{
    Q_OBJECT
public:
    //! Builds the viewer and runs its creation handling.
    explicit TfrmAltItemCot(QWidget* parent = nullptr);

    void FormCreate();
    //! Close handling: a closed viewer is of no further use and is released.
    void FormClose();

    //! Every way of ending the modal show (OK, Escape, the close icon) passes here.
    void done(int result) override;

private:
    QLabel* m_lblCodTela = nullptr;
    TMessages* m_msgPadrao = nullptr;
};
