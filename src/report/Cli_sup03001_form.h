// The quote-change justification report's parameter screen (SUP03001): its frame, creation and
// close handling.
#pragma once

#include "tfrmdadosgerrel.h"

class TfrmJustAltCot : public TfrmDadosGerRel
{
    Q_OBJECT
public:
    //! Builds the screen for the report code "SUP030"; CreateScreen runs its creation handling.
    explicit TfrmJustAltCot(QWidget* parent = nullptr);

    //! Base creation first, then the texts from the module's language resources.
    void FormCreate() override;
    //! Clears the unit's created flag first, then the base close handling releases the screen.
    void FormClose() override;
};
