/*
 * Shows one field of the data source's data set and writes typed text back when Return is pressed
 * or the focus leaves. The modified flag decides the direction: while it is clear, notices from
 * the data source refresh the edit; once the user types, they leave the text alone until
 * writeBack() stores or discards it.
 */
#include "tdbedit.h"

#include "errors.h"
#include "errorservice.h"
#include "hostevents.h"

TDBEdit::TDBEdit(QWidget* parent) : QLineEdit(parent)
{
    // Display only by default; writeBack() does nothing until a screen turns read-only off.
    setReadOnly(true);
    connect(this, &QLineEdit::returnPressed, this,
            [this] { HostEvents::fireFromSignal([this] { writeBack(); }, this); });
}

TDBEdit::~TDBEdit()
{
    if (m_dataSource) {
        // The data source must not keep a link to a destroyed edit.
        m_dataSource->removeLink(this);
    }
}

void TDBEdit::SetDataSource(platform::TDataSource* dataSource)
{
    if (dataSource != m_dataSource) {
        if (m_dataSource) {
            m_dataSource->removeLink(this);
        }
        m_dataSource = dataSource;
        if (m_dataSource) {
            m_dataSource->addLink(this);
        }
    }
    refresh();
}

void TDBEdit::SetDataField(const std::string& fieldName)
{
    m_dataField = fieldName;
    refresh();
}

platform::TField* TDBEdit::Field() const
{
    const platform::TClientDataSet* ds = m_dataSource ? m_dataSource->DataSet() : nullptr;
    // Null without a data source, a data set or a field name; callers must check.
    return ds && !m_dataField.empty() ? ds->FindField(m_dataField) : nullptr;
}

void TDBEdit::refresh()
{
    const platform::TField* field = Field();
    QString text;
    if (field && field->DataSet().Active() && !field->DataSet().IsEmpty()) {
        try {
            text = QString::fromStdString(field->DisplayText());
        } catch (const platform::EPlatformError&) {
            // A text handler that fails leaves the edit empty; the screen's own action reports.
        }
    }
    // Writing only a different text avoids a needless textChanged signal.
    if (text != this->text()) {
        setText(text);
    }
    // setText() clears the flag by itself, but it may have been skipped above. The cursor goes
    // home so that a long text shows its beginning.
    setModified(false);
    setCursorPosition(0);
}

void TDBEdit::recordChanged(platform::TField*)
{
    // Any value may feed the field (calculated fields, text handlers); what the user is typing
    // here stays.
    if (!isModified()) {
        refresh();
    }
}

void TDBEdit::stateChanged()
{
    if (!isModified()) {
        refresh();
    }
}

void TDBEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Qt calls this event handler, so a failure is kept for the enclosing handler and not thrown
    // through Qt.
    HostEvents::fireFromSignal([this] { writeBack(); }, this);
}

void TDBEdit::writeBack()
{
    platform::TField* field = Field();
    // After Return has stored the text the flag is clear, so the focus loss that follows does not
    // write it again.
    if (isReadOnly() || !isModified() || !field || !field->DataSet().Active()) {
        return;
    }
    const std::string typed = text().toStdString();
    platform::TClientDataSet& ds = field->DataSet();
    if (ds.State() == platform::TDataSetState::Browse) {
        // Without AutoEdit, typing may not open the record for editing; the typed text is dropped
        // and the field's value shown again.
        if (!m_dataSource->AutoEdit) {
            refresh();
            return;
        }
        ds.Edit();
    }
    try {
        // The flag stays set during Edit() and SetText(), so change notices they cause do not
        // overwrite the typed text. If SetText() fails it remains set: the text stays for
        // correction and the next Return or focus loss tries again.
        field->SetText(typed);
        setModified(false);
    } catch (const platform::EPlatformError& e) {
        MensErro(QString::fromUtf8(e.what()));
    }
}
