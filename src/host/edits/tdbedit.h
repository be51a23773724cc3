// A data-bound edit: shows the DisplayText of one field of the current row of a data source and
// follows scrolls, reloads and value changes. Editable edits write the typed text back through the
// field's SetText when the user leaves them.
#pragma once

#include "clientdataset.h"
#include "hostexport.h"

#include <QLineEdit>
#include <string>

class HOST_EXPORT TDBEdit : public QLineEdit, private platform::TDataLink
{
    Q_OBJECT
public:
    explicit TDBEdit(QWidget* parent = nullptr);
    ~TDBEdit() override;

    //! Rebinds the edit (nullptr unbinds) and shows the field of the new source's current row.
    //! The data source must outlive the binding.
    void SetDataSource(platform::TDataSource* dataSource);
    platform::TDataSource* DataSource() const { return m_dataSource; }
    void SetDataField(const std::string& fieldName);
    const std::string& DataField() const { return m_dataField; }
    //! The bound field in the current table, or nullptr.
    platform::TField* Field() const;

    //! Shows the field's text again (the bindings call it; a screen rarely needs to).
    void refresh();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void activeChanged() override { refresh(); }
    void dataSetChanged() override { refresh(); }
    void dataSetScrolled() override { refresh(); }
    void recordChanged(platform::TField* field) override;
    //! A state change keeps what the user is typing (the edit's own write starts one).
    void stateChanged() override;
    void writeBack();

    platform::TDataSource* m_dataSource = nullptr;
    std::string m_dataField;
};
