/*
 * Keeps the host's single named Qt SQL connection and picks its driver from the form of the
 * connection text. open replaces the connection that was there and, on failure, removes the new
 * one again before raising; database gives a handle by name. The connection itself lives in Qt's
 * registry under connectionName, so no handle is held here.
 */
#include "dtmdbgeral.h"

#include "errors.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>

namespace dtmDBGeral {

namespace {

//! libpq's "key=value key='quoted value'" form.
QList<QPair<QString, QString>> parseConnectionString(const QString& text)
{
    // Group 2 takes a quoted value with its backslash escapes, group 3 a plain run up to the next
    // blank: host=db user='my user' gives two pairs, the second with its blank kept.
    static const QRegularExpression pair(
        QStringLiteral(R"((\w+)\s*=\s*(?:'((?:[^'\\]|\\.)*)'|(\S*)))"));
    QList<QPair<QString, QString>> pairs;
    for (auto it = pair.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString value = m.capturedStart(2) >= 0 ? m.captured(2) : m.captured(3);
        value.replace(QStringLiteral("\\'"), QStringLiteral("'"));
        value.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        pairs.append({m.captured(1), value});
    }
    return pairs;
}

} // namespace

QString connectionName()
{
    return QStringLiteral("adcGeral");
}

void open(const QString& connection)
{
    // The old connection goes first, so after a failed open there is none at all.
    close();
    QSqlDatabase db;
    if (connection.startsWith(QLatin1String("sqlite:"))) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
        db.setDatabaseName(connection.mid(7));
        // The server writes the same file; wait for its locks instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName());
        QStringList options;
        for (const auto& [key, value] : parseConnectionString(connection)) {
            if (key == QLatin1String("host")) {
                db.setHostName(value);
            } else if (key == QLatin1String("port")) {
                db.setPort(value.toInt());
            } else if (key == QLatin1String("dbname")) {
                db.setDatabaseName(value);
            } else if (key == QLatin1String("user")) {
                db.setUserName(value);
            } else if (key == QLatin1String("password")) {
                db.setPassword(value);
            } else {
                // Qt wants driver options parted by semicolons: sslmode=require and
                // connect_timeout=5 are joined as "sslmode=require;connect_timeout=5".
                options << key + QLatin1Char('=') + value;
            }
        }
        db.setConnectOptions(options.join(QLatin1Char(';')));
    }
    if (!db.open()) {
        const QString error = db.lastError().text();
        // The handle is let go before removeDatabase, which complains about a connection still in
        // use; the error text had to be read before that.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName());
        throw platform::EPlatformError(
            QStringLiteral("Não foi possível abrir o banco de dados do sistema: %1. Verifique o "
                           "endereço, o usuário e a senha do banco de dados.")
                .arg(error)
                .toStdString());
    }
}

void close()
{
    if (QSqlDatabase::contains(connectionName())) {
        {
            // The inner braces destroy this handle before removeDatabase runs; false keeps Qt from
            // opening the connection just to close it.
            QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
            db.close();
        }
        QSqlDatabase::removeDatabase(connectionName());
    }
}

QSqlDatabase database()
{
    return QSqlDatabase::database(connectionName(), false);
}

} // namespace dtmDBGeral
