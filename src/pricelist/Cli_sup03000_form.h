// The price-list consultation screen (SUP03000): its frame, creation and close handling.
#pragma once

#include <QRect>
#include <QWidget>
#include <functional>

class QCloseEvent;
class QLabel;
class TMessages;

class TfrmConsListPrec : public QWidget
{
    Q_OBJECT
public:
    //! Builds the screen and runs its creation handling (FormCreate); raises when that fails.
    explicit TfrmConsListPrec(QWidget* parent = nullptr);

    //! Where and how large the screen opens in the main frame.
    static QRect designGeometry() { return {230, 134, 827, 559}; }

    //! Runs at the end of every FormCreate until replaced; a test installs one that raises to
    //! provoke a failed creation. Empty by default.
    static void setFormCreateHook(std::function<void(TfrmConsListPrec&)> hook);

    //! Creation handling: texts from the module's language resources, then the set-up.
    void FormCreate();
    //! Close handling: clears the unit's created flag first, then releases the screen.
    void FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_lblCodTela = nullptr;
    TMessages* m_msgPadrao = nullptr;
};
