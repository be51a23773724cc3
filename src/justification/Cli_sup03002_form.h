// The quote-item change justification viewer (SUP03002): its frame and creation handling.
#pragma once

#include "tfrmrotigeral.h"

class TfrmAltItemCot : public TfrmRotiGeral
{
    Q_OBJECT
public:
    //! Builds the viewer; CreateScreen runs its creation handling. The base screen releases a
    //! closed viewer.
    explicit TfrmAltItemCot(QWidget* parent = nullptr);

    //! Base creation first, then the texts from the module's language resources.
    void FormCreate() override;
};
