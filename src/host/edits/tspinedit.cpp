#include "tspinedit.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <algorithm>
#include <utility>

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setMaxLength(9);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { fireChange(true); });
}

void TSpinEdit::setMaxLength(int length)
{
    lineEdit()->setMaxLength(length);
}

int TSpinEdit::value() const
{
    return text().toInt();
}

void TSpinEdit::setValue(int value)
{
    setText(clampedText(value));
}

QString TSpinEdit::clampedText(int value) const
{
    return QString::number(std::clamp(value, m_min, std::max(m_min, m_max)));
}

QString TSpinEdit::text() const
{
    return lineEdit()->text();
}

void TSpinEdit::setText(const QString& text)
{
    showText(text, false);
}

void TSpinEdit::showText(const QString& text, bool byUser)
{
    if (text == lineEdit()->text()) {
        return;
    }
    {
        const QSignalBlocker blocker(lineEdit());
        lineEdit()->setText(text);
    }
    fireChange(byUser);
}

void TSpinEdit::fireChange(bool byUser)
{
    // A handler may change the text again (a week above the year's last one): that inner change
    // is the program's, and the outer one is told as it was once the inner one is over.
    const bool outer = std::exchange(m_changedByUser, byUser);
    const auto restore = qScopeGuard([&] { m_changedByUser = outer; });
    OnChange.fire(this);
}

bool TSpinEdit::hasInputFocus() const
{
    return hasFocus() || lineEdit()->hasFocus();
}

void TSpinEdit::stepBy(int steps)
{
    const int next = isEmpty() ? m_min : value() + steps;
    showText(clampedText(next), true);
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const
{
    if (isReadOnly()) {
        return StepNone;
    }
    StepEnabled enabled = StepNone;
    if (isEmpty() || value() < m_max) {
        enabled |= StepUpEnabled;
    }
    if (isEmpty() || value() > m_min) {
        enabled |= StepDownEnabled;
    }
    return enabled;
}

QValidator::State TSpinEdit::validate(QString& input, int&) const
{
    for (qsizetype i = 0; i < input.size(); ++i) {
        const bool sign = i == 0 && input.at(i) == QLatin1Char('-') && m_min < 0;
        if (!input.at(i).isDigit() && !sign) {
            return QValidator::Invalid;
        }
    }
    return QValidator::Acceptable;
}

void TSpinEdit::fixup(QString&) const
{
    // Any digits, or nothing, are acceptable as they are.
}
