// A masked edit with the legacy mask syntax ("999;0; ", ">aaaa;0; ", the product-code picture;
// see platform::TEditMask). The user types into the mask's positions; text() is the stored form
// (literals left out when the mask says '0', blanks dropped), setText() takes a stored form.
#pragma once

#include "editmask.h"
#include "hostevents.h"
#include "hostexport.h"

#include <QLineEdit>

class HOST_EXPORT TMaskEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget* parent = nullptr);

    //! Sets the legacy mask; an empty mask makes a plain edit. The text is kept.
    void setEditMask(const QString& mask);
    QString editMask() const { return m_maskText; }

    //! The stored form of what is shown (hides QLineEdit::text).
    QString text() const;
    //! Shows a stored value through the mask; runs the change event when the text changes.
    void setText(const QString& value);
    void clear() { setText(QString()); }

    //! Runs for every change of the text, by the program or by the user.
    HostEvents::TChangeEvent OnChange;

    //! The Qt input mask that renders a legacy mask (empty for an empty mask).
    static QString qtInputMask(const platform::TEditMask& mask);

protected:
    void focusInEvent(QFocusEvent* event) override;
    //! A click into an edit whose mask holds no character yet puts the cursor at the first
    //! position, so that what is typed fills the mask from its start.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void userEdited();

    QString m_maskText;
    platform::TEditMask m_mask;
    QString m_lastText;
};

namespace HostEvents {
inline void onChange(TMaskEdit* edit, Handler handler)
{
    edit->OnChange.add(std::move(handler));
}
} // namespace HostEvents
