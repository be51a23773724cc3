// The look every printed page of the engine shares: fonts, margin, rules, and the foot with the
// moment printed and "Página n de m".
#pragma once

#include "datetime.h"
#include "textwrapper.h"

#include <QColor>
#include <QFont>
#include <QPainter>

namespace ReportEngine {

//! Units of a page: a tenth of a point, from the paper's top-left corner.
constexpr double kUnitsPerMm = 720.0 / 25.4;
constexpr qreal kTextSize = 80;   //!< 8 pt
constexpr qreal kTitleSize = 130; //!< 13 pt
constexpr qreal kMarginMm = 10;
inline const QColor kRule(0xB0, 0xB0, 0xB0);

QFont ReportFont(qreal size, bool bold);

//! The foot of page index (0-based) of count on paper (units) with its margin: a rule, "Impresso
//! em dd/mm/yyyy às hh:nn" at the left and "Página n de m" at the right, in text's font.
void PaintPageFooter(QPainter& painter, const QSizeF& paper, qreal margin, qreal padding,
                     TTextWrapper& text, platform::TDateTime printedAt, int index, int count);

} // namespace ReportEngine
