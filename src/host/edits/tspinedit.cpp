#include "tspinedit.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    setMaxLength(9);
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { OnChange.fire(this); });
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
    setText(QString::number(std::clamp(value, m_min, std::max(m_min, m_max))));
}

QString TSpinEdit::text() const
{
    return lineEdit()->text();
}

void TSpinEdit::setText(const QString& text)
{
    if (text == lineEdit()->text()) {
        return;
    }
    {
        const QSignalBlocker blocker(lineEdit());
        lineEdit()->setText(text);
    }
    OnChange.fire(this);
}

bool TSpinEdit::hasInputFocus() const
{
    return hasFocus() || lineEdit()->hasFocus();
}

void TSpinEdit::stepBy(int steps)
{
    setValue(isEmpty() ? m_min : value() + steps);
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
