/*
 * Turns key presses on one widget into clicks on a button by means of an event filter.
 * OpenLookupOnKey supplies the key test and ClickOnKey installs the filter.
 */
#include "keytobutton.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>

namespace {

class KeyToButton : public QObject
{
public:
    KeyToButton(QWidget& control, QAbstractButton& button,
                std::function<bool(const QKeyEvent&)> matches)
        : QObject(&control), m_button(button), m_matches(std::move(matches))
    {
        control.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The type test comes first, since the cast is valid only for a key press.
        if (event->type() != QEvent::KeyPress || !m_matches(*static_cast<QKeyEvent*>(event)))
            return QObject::eventFilter(watched, event);
        if (m_button.isEnabled() && m_button.isVisibleTo(m_button.window()))
            m_button.click();
        // A matching key is consumed even when the button is disabled or hidden.
        return true;
    }

private:
    QAbstractButton& m_button;
    std::function<bool(const QKeyEvent&)> m_matches;
};

} // namespace

void ClickOnKey(QWidget& control, QAbstractButton& button,
                std::function<bool(const QKeyEvent&)> matches)
{
    // The control owns the filter as its parent; the button is held by reference and must outlive
    // its use there.
    new KeyToButton(control, button, std::move(matches));
}

void OpenLookupOnKey(QWidget& edit, QAbstractButton& button)
{
    ClickOnKey(edit, button, [](const QKeyEvent& key) {
        return (key.key() == Qt::Key_F2 && key.modifiers() == Qt::NoModifier) ||
               (key.key() == Qt::Key_Down && key.modifiers() == Qt::AltModifier);
    });
}
