// The lookup button: on a click it runs its before-event, then lists the rows of its data source
// in the host's list dialog (opening a closed host query that the data source shows first), or
// tells that there are none, and after a pick leaves the table on
// the chosen row, focuses its associated control and runs its after-event (unless a focus handler
// refused the move to the associated control).
#pragma once

#include "hostexport.h"

#include <QPointer>
#include <QToolButton>
#include <functional>

namespace platform {
class TDataSource;
}

class HOST_EXPORT TBtnPesquisa : public QToolButton
{
    Q_OBJECT
public:
    //! allow starts true; setting it false ends the lookup silently. An exception ends it too,
    //! reported as any handler failure.
    using BeforePesqEvent = std::function<void(TBtnPesquisa& sender, bool& allow)>;
    using AfterPesqEvent = std::function<void(TBtnPesquisa& sender)>;

    explicit TBtnPesquisa(QWidget* parent = nullptr);

    QString Title() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    platform::TDataSource* DataSource() const { return m_dataSource; }
    //! The data source must outlive the button's use of it.
    void SetDataSource(platform::TDataSource* dataSource) { m_dataSource = dataSource; }
    QWidget* AssociatedControl() const { return m_associated; }
    void SetAssociatedControl(QWidget* control) { m_associated = control; }
    QString EmptyListText() const { return m_emptyListText; }
    void SetEmptyListText(const QString& text) { m_emptyListText = text; }

    BeforePesqEvent BeforePesq;
    AfterPesqEvent AfterPesq;

    //! What a click does, inside the caller's guard: true when a row was picked.
    bool Pesquisa();

private:
    QString m_title;
    platform::TDataSource* m_dataSource = nullptr;
    QPointer<QWidget> m_associated;
    QString m_emptyListText;
};
