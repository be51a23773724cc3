// A spin edit of whole numbers that may be empty (a week number not given yet). As the legacy
// control, the minimum and maximum bound the arrow steps and the program's setValue, not what
// the user types: a typed value above the maximum stays for the screen's change handler to
// correct.
#pragma once

#include "hostevents.h"
#include "hostexport.h"

#include <QAbstractSpinBox>

class HOST_EXPORT TSpinEdit : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    int minValue() const { return m_min; }
    int maxValue() const { return m_max; }
    void setMinValue(int value) { m_min = value; }
    void setMaxValue(int value) { m_max = value; }
    void setMaxLength(int length);

    //! The number shown; 0 when the text is empty.
    int value() const;
    //! Shows value, kept within minimum and maximum; runs the change event when the text changes.
    void setValue(int value);
    //! The text shown: digits, or empty.
    QString text() const;
    //! Empty text, or digits; runs the change event when the text changes.
    void setText(const QString& text);
    void clear() override { setText(QString()); }
    bool isEmpty() const { return text().isEmpty(); }
    //! Whether the user is on this control (the spin box or its line edit has the focus).
    bool hasInputFocus() const;

    //! Runs for every change of the text, by the program or by the user.
    HostEvents::TChangeEvent OnChange;
    //! While OnChange runs: whether the user made the change (typing, the arrows, the wheel)
    //! rather than the program (setValue, setText, clear), even with the focus on this spin.
    bool changedByUser() const { return m_changedByUser; }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    StepEnabled stepEnabled() const override;

private:
    QString clampedText(int value) const;
    void showText(const QString& text, bool byUser);
    void fireChange(bool byUser);

    int m_min = 0;
    int m_max = 100;
    bool m_changedByUser = false;
};

namespace HostEvents {
inline void onChange(TSpinEdit* spin, Handler handler)
{
    spin->OnChange.add(std::move(handler));
}
} // namespace HostEvents
