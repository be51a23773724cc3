/*
 * Couples Qt's input mask, which guides typing, with a platform::TEditMask, which converts between
 * the shown and the stored text. Values set by the program enter through setText, typing through
 * textEdited; both compare the stored form with m_lastText and fire OnChange only when it differs.
 * setEditMask re-renders the text under the new mask and resets m_lastText without firing.
 */
#include "tmaskedit.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QSignalBlocker>

TMaskEdit::TMaskEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this] { userEdited(); });
}

// Two required upper-case letters, a literal '-' and a required digit with Case::Keep, with '_' as
// blank, give ">AA-!9;_".
QString TMaskEdit::qtInputMask(const platform::TEditMask& mask)
{
    if (mask.isEmpty()) {
        return {};
    }
    using Kind = platform::TEditMask::Kind;
    using Case = platform::TEditMask::Case;
    static const QString qtMeta = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{};");
    QString out;
    Case currentCase = Case::Keep;
    for (const auto& p : mask.positions()) {
        // Qt's case switch stays in force until the next one, so one is written only where the
        // case changes.
        if (p.kind != Kind::Literal && p.letterCase != currentCase) {
            out += p.letterCase == Case::Upper   ? QLatin1Char('>')
                   : p.letterCase == Case::Lower ? QLatin1Char('<')
                                                 : QLatin1Char('!');
            currentCase = p.letterCase;
        }
        switch (p.kind) {
        case Kind::Literal: {
            const QString literal = QString::fromUcs4(&p.literal, 1);
            // A literal such as 'N' would otherwise be read by Qt as an input position.
            if (qtMeta.contains(literal)) {
                out += QLatin1Char('\\');
            }
            out += literal;
            break;
        }
        case Kind::Letter:
            out += p.required ? QLatin1Char('A') : QLatin1Char('a');
            break;
        case Kind::LetterOrDigit:
            out += p.required ? QLatin1Char('N') : QLatin1Char('n');
            break;
        case Kind::AnyChar:
            out += p.required ? QLatin1Char('X') : QLatin1Char('x');
            break;
        case Kind::Digit:
            out += p.required ? QLatin1Char('9') : QLatin1Char('0');
            break;
        case Kind::DigitOrSign:
            out += QLatin1Char('#');
            break;
        }
    }
    const char32_t blank = mask.blank();
    return out + QLatin1Char(';') + QString::fromUcs4(&blank, 1);
}

void TMaskEdit::setEditMask(const QString& mask)
{
    // Read before m_mask is replaced, because text() decodes what is shown through the current
    // mask.
    const QString stored = text();
    m_maskText = mask;
    m_mask = platform::TEditMask(mask.toStdString());
    {
        const QSignalBlocker blocker(this);
        setInputMask(qtInputMask(m_mask));
        QLineEdit::setText(QString::fromStdString(m_mask.displayText(stored.toStdString())));
    }
    m_lastText = text();
}

QString TMaskEdit::text() const
{
    if (m_mask.isEmpty()) {
        return QLineEdit::text();
    }
    return QString::fromStdString(m_mask.storedText(displayText().toStdString()));
}

void TMaskEdit::setText(const QString& value)
{
    {
        const QSignalBlocker blocker(this);
        QLineEdit::setText(m_mask.isEmpty()
                               ? value
                               : QString::fromStdString(m_mask.displayText(value.toStdString())));
    }
    // The comparison uses the stored form after its trip through the mask, not the value passed
    // in. m_lastText is updated before firing, so a handler that sets the text again compares with
    // the current one.
    const QString now = text();
    if (now != m_lastText) {
        m_lastText = now;
        OnChange.fire(this);
    }
}

void TMaskEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Entered from the keyboard, the whole code is selected and typing starts at its first
    // position, as users of masked edits expect.
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason &&
        !inputMask().isEmpty()) {
        setCursorPosition(0);
        selectAll();
    }
}

void TMaskEdit::mousePressEvent(QMouseEvent* event)
{
    // The base class puts the cursor where the click fell, so it has to run before the cursor is
    // moved to the start.
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && !inputMask().isEmpty() && text().isEmpty()) {
        setCursorPosition(0);
    }
}

void TMaskEdit::userEdited()
{
    const QString now = text();
    if (now != m_lastText) {
        m_lastText = now;
        OnChange.fire(this);
    }
}
