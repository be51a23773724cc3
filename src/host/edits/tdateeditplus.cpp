/*
 * Brings each change of the date text, typed or set through setText(), to textWasChanged(), which
 * recolours the text, fires OnTextChange and then fires OnDateChange if the date differs. Typing
 * arrives through textEdited, which Qt does not emit for program changes; setText() calls the
 * method itself. Validity is judged on the displayed text, where an unfilled position shows as an
 * underscore and so keeps the date from parsing.
 */
#include "tdateeditplus.h"

#include "errorservice.h"
#include "hostclock.h"

#include <QApplication>
#include <QDate>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace {
const QString kFormat = QStringLiteral("dd/MM/yyyy");
} // namespace

TDateEditPlus::TDateEditPlus(QWidget* parent)
    : QLineEdit(parent), m_weekdayNames{QStringLiteral("Domingo"), QStringLiteral("Segunda"),
                                        QStringLiteral("Terça"),   QStringLiteral("Quarta"),
                                        QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                                        QStringLiteral("Sábado")}
{
    // '0' marks optional digits, so that a partly typed date is kept while the user types.
    setInputMask(QStringLiteral("00/00/0000;_"));
    connect(this, &QLineEdit::textEdited, this, [this] { textWasChanged(); });
}

void TDateEditPlus::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    // An empty date is typed from its first digit, wherever the click landed.
    if (event->button() == Qt::LeftButton && text().isEmpty())
        setCursorPosition(0);
}

QString TDateEditPlus::text() const
{
    const QString shown = QLineEdit::text();
    // With an input mask, QLineEdit::text() leaves out the blanks but keeps the separators, so an
    // edit with nothing typed gives "//" and not an empty string. Looking for a digit tells the
    // two cases apart.
    const bool anyDigit =
        std::any_of(shown.cbegin(), shown.cend(), [](QChar c) { return c.isDigit(); });
    return anyDigit ? displayText() : QString();
}

void TDateEditPlus::setText(const QString& text)
{
    {
        // Holds back QLineEdit's own signals for this write. The block ends before
        // textWasChanged(), so the handlers run with signals working and a failure in one reaches
        // the caller without passing through Qt.
        const QSignalBlocker blocker(this);
        QLineEdit::setText(text);
    }
    textWasChanged();
}

platform::TDateTime TDateEditPlus::GetDate() const
{
    const QDate date = QDate::fromString(displayText(), kFormat);
    return date.isValid() ? FromQDate(date) : 0.0;
}

void TDateEditPlus::SetDate(platform::TDateTime date)
{
    // A value with only a time of day, such as 0.75, also empties the edit, because day 0 stands
    // for no date.
    setText(std::floor(date) == 0 ? QString() : ToQDate(date).toString(kFormat));
}

bool TDateEditPlus::IsDateValid() const
{
    return QDate::fromString(displayText(), kFormat).isValid();
}

void TDateEditPlus::CheckValidDate()
{
    if (text().isEmpty() || IsDateValid()) {
        return;
    }
    // The focus is set first because MensErro raises and nothing after it would run.
    setFocus(Qt::OtherFocusReason);
    MensErro(QStringLiteral("Data inválida: %1. Informe a data no formato dd/mm/aaaa.")
                 .arg(displayText()));
}

QString TDateEditPlus::weekdayName() const
{
    if (!IsDateValid()) {
        return {};
    }
    // Qt numbers the days from Monday = 1 to Sunday = 7, while the list starts with Sunday. The
    // remainder turns 7 into 0 and leaves Wednesday at 3, "Quarta". A list that is too short gives
    // an empty name.
    return m_weekdayNames.value(ToQDate(GetDate()).dayOfWeek() % 7);
}

void TDateEditPlus::setValidDateColor(const QColor& color)
{
    m_validColor = color;
    updateColor();
}

void TDateEditPlus::updateColor()
{
    QPalette p = palette();
    // Taken from the application's palette, because the edit's own may already carry the
    // valid-date colour.
    const QColor normal = QApplication::palette(this).color(QPalette::Text);
    p.setColor(QPalette::Text, m_validColor.isValid() && IsDateValid() ? m_validColor : normal);
    setPalette(p);
}

void TDateEditPlus::textWasChanged()
{
    updateColor();
    OnTextChange.fire(this);
    // Read after OnTextChange, whose handlers may have set another date; that nested change has
    // already updated m_lastDate and is not announced twice. While a date is being typed,
    // "15/03/202_" still counts as 0, so OnDateChange waits for the last digit.
    const platform::TDateTime date = GetDate();
    if (date != m_lastDate) {
        // Stored before firing, so a handler that sets the same date again does not start another
        // round.
        m_lastDate = date;
        OnDateChange.fire(this);
    }
}
