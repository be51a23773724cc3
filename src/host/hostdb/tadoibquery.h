// A read-only parameterised query on the host database (by default the shared connection of
// dtmDBGeral). It holds one SQL text per dialect and runs the one that fits the connection's
// driver. Parameters are named in the text (":P_CDREGIAO"), may appear more than once, and are
// always bound, never written into the text. The rows are loaded into an in-memory table whose
// fields the screen declares, so the query binds to a TDataSource and reads like any table.
#pragma once

#include "clientdataset.h"
#include "hostexport.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>

class HOST_EXPORT TADOIBQuery : public QObject
{
    Q_OBJECT
public:
    enum class Dialect
    {
        Default,
        Oracle,
        MSSQLServer
    };

    //! name is the objectName and the name of the table (qryRegiao).
    explicit TADOIBQuery(const QString& name, QObject* parent = nullptr);
    ~TADOIBQuery() override;

    //! The query whose rows `table` holds, or null: a component bound to the table through a
    //! data source opens the query itself (a lookup button on a closed list).
    static TADOIBQuery* ofTable(const platform::TClientDataSet* table);

    //! The SQL text of a dialect, one line per element. Oracle and SQL Server fall back to the
    //! default text when they have none.
    void setSQL(const QStringList& lines, Dialect dialect = Dialect::Default);
    QStringList SQL(Dialect dialect = Dialect::Default) const;
    //! The dialect of the connection: QOCI is Oracle, QODBC and QTDS are SQL Server, the rest
    //! (QSQLITE, QPSQL) use the default text.
    Dialect dialect() const;

    //! Connection name of QSqlDatabase; dtmDBGeral's "adcGeral" by default.
    void setConnectionName(const QString& name) { m_connectionName = name; }

    //! Sets a parameter's value; parameters travel as texts. Raises EPlatformError for a name
    //! the SQL text does not hold.
    void setParam(const QString& name, const QString& value);
    //! Sets a parameter's value as it is bound (a QDateTime, a number, a null QVariant for SQL
    //! NULL); raises as setParam does.
    void setParamValue(const QString& name, const QVariant& value);
    QString param(const QString& name) const { return m_params.value(name.toUpper()).toString(); }
    //! Parameter names of the SQL text in use, in order of first appearance.
    QStringList paramNames() const;

    //! The table that receives the rows; the screen declares its fields (types, sizes, labels).
    platform::TClientDataSet& dataSet() { return m_table; }
    platform::TField& FieldByName(const QString& name) const;

    //! Runs the query and loads its rows (the declared fields by column name; with none
    //! declared, every column). Raises EPlatformError with the database's message on failure.
    void Open();
    //! The driver's native code of the last failure of Open (SQLSTATE on PostgreSQL), empty
    //! after a success.
    QString lastErrorCode() const { return m_lastErrorCode; }
    void Close() { m_table.Close(); }
    bool Active() const { return m_table.Active(); }
    void setActive(bool active) { active ? Open() : Close(); }

private:
    QString sqlText() const;

    std::map<Dialect, QStringList> m_sql;
    QHash<QString, QVariant> m_params;
    QString m_connectionName;
    QString m_lastErrorCode;
    mutable platform::TClientDataSet m_table;
};
