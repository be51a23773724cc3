// A date edit "dd/mm/yyyy" that may be empty. It keeps no time of day. Its text is empty while no
// digit is typed; GetDate gives 0 for an empty or incomplete date.
#pragma once

#include "datetime.h"
#include "hostevents.h"
#include "hostexport.h"

#include <QColor>
#include <QLineEdit>
#include <QStringList>

class HOST_EXPORT TDateEditPlus : public QLineEdit
{
    Q_OBJECT
public:
    explicit TDateEditPlus(QWidget* parent = nullptr);

    //! "dd/mm/yyyy" as typed, or empty when no digit is typed (hides QLineEdit::text).
    QString text() const;
    //! Shows a text of the form "dd/mm/yyyy" (an empty text clears the edit).
    void setText(const QString& text);
    void clear() { setText(QString()); }

    //! The date shown; 0 when the edit is empty or holds no valid date.
    platform::TDateTime GetDate() const;
    //! Shows a date without its time of day; 0 empties the edit.
    void SetDate(platform::TDateTime date);
    //! Whether the text is a complete, existing date.
    bool IsDateValid() const;
    //! An edit that holds a text that is not a valid date keeps the focus and reports
    //! "Data inválida: <text>." through MensErro (which raises). An empty edit is accepted.
    void CheckValidDate();

    //! Weekday names, Sunday first; Portuguese by default.
    QStringList weekdayNames() const { return m_weekdayNames; }
    void setWeekdayNames(const QStringList& names) { m_weekdayNames = names; }
    //! Name of the weekday of the date shown; empty without a valid date.
    QString weekdayName() const;

    //! Colour of the text while it holds a valid date (an invalid colour: the normal text colour).
    QColor validDateColor() const { return m_validColor; }
    void setValidDateColor(const QColor& color);

    //! Runs when the date changes (GetDate gives another value), by program or by the user.
    HostEvents::TChangeEvent OnDateChange;
    //! Runs for every change of the text, by program or by the user.
    HostEvents::TChangeEvent OnTextChange;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void textWasChanged();
    void updateColor();

    QStringList m_weekdayNames;
    QColor m_validColor;
    platform::TDateTime m_lastDate = 0;
};

namespace HostEvents {
//! The date-change event of a date edit.
inline void onChange(TDateEditPlus* edit, Handler handler)
{
    edit->OnDateChange.add(std::move(handler));
}
} // namespace HostEvents
