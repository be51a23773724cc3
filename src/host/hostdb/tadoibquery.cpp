/*
 * Runs a parameterised SQL query on the host's shared connection and loads the whole result into
 * an in-memory table. setSQL keeps one text per dialect and setParamValue stores values by
 * upper-case name; Open rewrites the text to positional markers, binds, executes and encodes the
 * rows as a packet for m_table. Loading is the last step, so a query that fails raises before the
 * table is touched. A registry keyed by table address leads from a table back to its living query.
 */
#include "tadoibquery.h"

#include "dtmdbgeral.h"
#include "errors.h"
#include "hostclock.h"
#include "packetwriter.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

//! The SQL text with each ":NAME" replaced by a positional '?', and the names in that order.
//! Quoted texts, quoted identifiers, comments and "::" casts are left alone. Drivers differ in
//! how they bind a name that appears twice; positional binding behaves the same on all of them.
struct PositionalSql
{
    QString text;
    // One name for each '?', repeats included: "A = :x OR B = :X" becomes "A = ? OR B = ?" with
    // the order X, X.
    QStringList order;
};

PositionalSql toPositional(const QString& sql)
{
    PositionalSql out;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A doubled quote needs no special case: 'It''s' is copied as two quoted pieces side
            // by side, which gives the same text. An unclosed quote copies the rest of the SQL.
            const qsizetype end = sql.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? n : end + 1;
            out.text += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            // Stops before the line break, which the main loop then copies; without it the comment
            // would swallow the next line.
            const qsizetype stop = end < 0 ? n : end;
            out.text += sql.mid(i, stop - i);
            i = stop - 1;
        } else if (c == QLatin1Char(':') && i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
            // Both colons are taken at once; otherwise the second one in x::date would start a
            // parameter named DATE.
            out.text += QStringLiteral("::");
            ++i;
        } else if (c == QLatin1Char(':') && i + 1 < n &&
                   (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            qsizetype j = i + 1;
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == QLatin1Char('_'))) {
                ++j;
            }
            out.order << sql.mid(i + 1, j - i - 1).toUpper();
            out.text += QLatin1Char('?');
            i = j - 1;
        } else {
            out.text += c;
        }
    }
    return out;
}

//! Writes one value of the query into the packet as the field's type wants it.
void writeValue(platform::TPacketWriter& writer, platform::TFieldType type, const QVariant& v)
{
    if (v.isNull()) {
        writer.writeNull();
        return;
    }
    switch (type) {
    case platform::TFieldType::String:
        writer.writeString(v.toString().toStdString());
        break;
    case platform::TFieldType::Float:
        writer.writeFloat(v.toDouble());
        break;
    case platform::TFieldType::Integer:
        writer.writeInteger(v.toLongLong());
        break;
    case platform::TFieldType::Boolean:
        writer.writeBoolean(v.toBool());
        break;
    case platform::TFieldType::DateTime: {
        // A number is passed on as the packet's own date value; other values go through QDateTime
        // below.
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong ||
            v.typeId() == QMetaType::Int) {
            writer.writeDateTime(v.toDouble());
            break;
        }
        const QDateTime dt = v.toDateTime();
        const double ms = dt.time().msecsSinceStartOfDay();
        // Day number plus the fraction of the day: 18:00 is 64,800,000 ms, which adds 0.75.
        writer.writeDateTime(FromQDate(dt.date()) + ms / 86'400'000.0);
        break;
    }
    }
}

platform::TFieldType typeOf(const QSqlField& field)
{
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return platform::TFieldType::Integer;
    case QMetaType::Double:
        return platform::TFieldType::Float;
    case QMetaType::Bool:
        return platform::TFieldType::Boolean;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return platform::TFieldType::DateTime;
    default:
        return platform::TFieldType::String;
    }
}

//! The queries alive, by their tables (all on the user-interface thread).
QHash<const platform::TClientDataSet*, TADOIBQuery*>& queriesByTable()
{
    static QHash<const platform::TClientDataSet*, TADOIBQuery*> queries;
    return queries;
}

} // namespace

TADOIBQuery::TADOIBQuery(const QString& name, QObject* parent)
    : QObject(parent), m_connectionName(dtmDBGeral::connectionName()), m_table(name.toStdString())
{
    setObjectName(name);
    // The key is the address of a member, so the entry is valid exactly as long as this object;
    // the destructor takes it out before m_table is destroyed.
    queriesByTable().insert(&m_table, this);
}

TADOIBQuery::~TADOIBQuery()
{
    queriesByTable().remove(&m_table);
}

TADOIBQuery* TADOIBQuery::ofTable(const platform::TClientDataSet* table)
{
    // Gives nullptr for a table that belongs to no living query.
    return queriesByTable().value(table);
}

void TADOIBQuery::setSQL(const QStringList& lines, Dialect dialect)
{
    // The loaded rows came from the old text, so they go with it. Parameter values stay and apply
    // to the new text wherever a name matches.
    m_table.Close();
    m_sql[dialect] = lines;
}

QStringList TADOIBQuery::SQL(Dialect dialect) const
{
    const auto it = m_sql.find(dialect);
    return it == m_sql.end() ? QStringList() : it->second;
}

TADOIBQuery::Dialect TADOIBQuery::dialect() const
{
    // The driver is asked each time, so the dialect follows the connection as it is now; false
    // avoids opening it as a side effect.
    const QString driver = QSqlDatabase::database(m_connectionName, false).driverName();
    if (driver == QLatin1String("QOCI")) {
        return Dialect::Oracle;
    }
    if (driver == QLatin1String("QODBC") || driver == QLatin1String("QTDS")) {
        return Dialect::MSSQLServer;
    }
    return Dialect::Default;
}

QString TADOIBQuery::sqlText() const
{
    QStringList lines = SQL(dialect());
    // A dialect without a text of its own runs the Default text.
    if (lines.isEmpty()) {
        lines = SQL(Dialect::Default);
    }
    return lines.join(QLatin1Char('\n'));
}

QStringList TADOIBQuery::paramNames() const
{
    QStringList names;
    // Each name appears once, in order of first use, unlike the positional order, which repeats
    // it.
    for (const QString& name : toPositional(sqlText()).order) {
        if (!names.contains(name)) {
            names << name;
        }
    }
    return names;
}

void TADOIBQuery::setParam(const QString& name, const QString& value)
{
    setParamValue(name, value);
}

void TADOIBQuery::setParamValue(const QString& name, const QVariant& value)
{
    const QString key = name.toUpper();
    // Names are checked against the current SQL text, so setSQL has to be called before the
    // parameters are set.
    if (!paramNames().contains(key)) {
        throw platform::EPlatformError(QStringLiteral("Parâmetro '%1' não encontrado em %2.")
                                           .arg(name, objectName())
                                           .toStdString());
    }
    m_params.insert(key, value);
}

platform::TField& TADOIBQuery::FieldByName(const QString& name) const
{
    return m_table.FieldByName(name.toStdString());
}

void TADOIBQuery::Open()
{
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen()) {
        throw platform::EPlatformError(
            QStringLiteral("%1: o banco de dados do sistema não está conectado. Informe-o na "
                           "opção --db do hostshell ou em [database] db do hostshell.ini.")
                .arg(objectName())
                .toStdString());
    }
    m_lastErrorCode.clear();
    const PositionalSql sql = toPositional(sqlText());
    QSqlQuery query(db);
    // The rows are read once from first to last, so the driver need not keep those already passed.
    query.setForwardOnly(true);
    if (!query.prepare(sql.text)) {
        m_lastErrorCode = query.lastError().nativeErrorCode();
        throw platform::EPlatformError(QStringLiteral("Erro ao preparar a consulta %1: %2")
                                           .arg(objectName(), query.lastError().text())
                                           .toStdString());
    }
    // One value is bound per '?', so a name used twice is bound twice. A parameter that was not
    // set gets the fallback given here instead of raising an error.
    for (const QString& name : sql.order) {
        query.addBindValue(m_params.value(name, QString(QLatin1String(""))));
    }
    if (!query.exec()) {
        m_lastErrorCode = query.lastError().nativeErrorCode();
        throw platform::EPlatformError(QStringLiteral("Erro ao executar a consulta %1: %2")
                                           .arg(objectName(), query.lastError().text())
                                           .toStdString());
    }

    // Columns of the packet: the declared data fields, or every column of the result.
    const QSqlRecord record = query.record();
    std::vector<platform::TPacketField> fields;
    // Runs parallel to fields: columns[i] is the place in the result of packet field i. Declared
    // fields B, A over a result A, B give 1, 0.
    std::vector<int> columns;
    for (const auto& field : m_table.Fields()) {
        // Calculated and other non-data fields do not come from the query, so they are not looked
        // for in it.
        if (field->FieldKind() != platform::TFieldKind::Data) {
            continue;
        }
        const int column = record.indexOf(QString::fromStdString(field->FieldName()));
        if (column < 0) {
            throw platform::EDatabaseError(
                QStringLiteral("Campo '%1' não encontrado no resultado da consulta %2.")
                    .arg(QString::fromStdString(field->FieldName()), objectName())
                    .toStdString());
        }
        fields.push_back({field->FieldName(), field->DataType(), field->Size()});
        columns.push_back(column);
    }
    // Without declared fields every column is read, typed by its first value (SQLite reports no
    // type for computed columns). Only the rows read before every column has shown a value are
    // held; the rest go straight into the packet.
    std::vector<std::vector<QVariant>> pending;
    const bool declared = !fields.empty();
    bool more = true;
    if (!declared) {
        for (int c = 0; c < record.count(); ++c) {
            // The driver's type is a first guess; it stands for a column that turns out to hold
            // nulls alone.
            fields.push_back(
                {record.fieldName(c).toUpper().toStdString(), typeOf(record.field(c)), 0});
            columns.push_back(c);
        }
        std::vector<bool> typed(fields.size(), false);
        std::size_t untyped = fields.size();
        // Testing untyped first keeps next() from consuming a row that nobody would hold. If the
        // last column to show a value does so in row 3, three rows are pending; more turns false
        // when the rows run out first.
        while (untyped > 0 && (more = query.next())) {
            std::vector<QVariant>& row = pending.emplace_back();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                row.push_back(query.value(columns[i]));
                if (!typed[i] && !row.back().isNull()) {
                    // The first value that is not null fixes the type, and writeValue converts
                    // later values of the column to it.
                    fields[i].type = typeOf(QSqlField(QString(), row.back().metaType()));
                    typed[i] = true;
                    --untyped;
                }
            }
        }
    }
    std::string packet;
    // The writer is given the field list, so it can be made only after the loop above has settled
    // the types.
    platform::TPacketWriter writer(packet, fields);
    const auto writeRow = [&](const auto& valueOf) {
        writer.beginRow();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            writeValue(writer, fields[i].type, valueOf(i));
        }
        writer.endRow();
    };
    // The held rows were read first, so they are written first to keep the order of the result.
    for (const auto& row : pending) {
        writeRow([&](std::size_t i) { return row[i]; });
    }
    // With declared fields nothing is pending and more is still true, so this loop writes all the
    // rows; once more is false the query is not advanced past its end again.
    while (more && query.next()) {
        writeRow([&](std::size_t i) { return query.value(columns[i]); });
    }
    writer.finish();
    m_table.LoadFromPacket(packet);
}
