// The price-list consultation screen (SUP03000): its frame, creation and close handling.
#pragma once

#include "tfrmpadraosimples.h"

#include <functional>

class TfrmConsListPrec : public TfrmPadraoSimples
{
    Q_OBJECT
public:
    //! Builds the screen; CreateScreen runs its creation handling.
    explicit TfrmConsListPrec(QWidget* parent = nullptr);

    //! Runs at the end of every FormCreate until replaced; a test installs one that raises to
    //! provoke a failed creation. Empty by default.
    static void setFormCreateHook(std::function<void(TfrmConsListPrec&)> hook);

    //! Base creation first, then the texts from the module's language resources.
    void FormCreate() override;
    //! Clears the unit's created flag first, then the base close handling releases the screen.
    void FormClose() override;
};
