// The flat tool button of the screens' tool bars and lookups.
#pragma once

#include "hostexport.h"

#include <QToolButton>

class HOST_EXPORT TButtonFlat : public QToolButton
{
    Q_OBJECT
public:
    explicit TButtonFlat(QWidget* parent = nullptr);
};
