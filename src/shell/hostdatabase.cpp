/*
 * Opens the shared host connection and reads branch dates through it. open() checks or rewrites
 * the target and reports failure by its return value, whereas processingDate() raises an error
 * with a Portuguese text for the user. processingDate() relies on the connection that open() made
 * and close() removes, and checks that it is open before each query.
 */
#include "hostdatabase.h"

#include "dtmdbgeral.h"
#include "errors.h"

#include <QDate>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

namespace HostDatabase {

namespace {

[[noreturn]] void fail(const QString& text)
{
    throw platform::EPlatformError(text.toStdString());
}

// SQLite keeps the date as 'YYYY-MM-DD' text (a time may follow); PostgreSQL gives a DATE.
QDate toDate(const QVariant& value)
{
    if (value.typeId() == QMetaType::QDate) {
        return value.toDate();
    }
    if (value.typeId() == QMetaType::QDateTime) {
        return value.toDateTime().date();
    }
    // The first ten characters drop a time: "2024-03-05 10:30:00" gives 2024-03-05. Text that does
    // not parse gives an invalid date, which processingDate() refuses.
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
}

// The key=value form of a postgresql:// URI, which the shared connection takes.
QString fromUri(const QUrl& url)
{
    const auto quoted = [](QString value) {
        // Backslashes are doubled before quotes are escaped; in the other order, the backslash
        // added for a quote would be doubled too. The value it's becomes 'it\'s'.
        value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        return u'\'' + value + u'\'';
    };
    QStringList pairs;
    const auto add = [&](const QString& key, const QString& value) {
        if (!value.isEmpty()) {
            pairs << key + u'=' + quoted(value);
        }
    };
    add(QStringLiteral("host"), url.host());
    // QUrl gives -1 when the URI names no port; the empty string then makes add() leave the pair
    // out, as it does for other missing parts.
    add(QStringLiteral("port"), url.port() > 0 ? QString::number(url.port()) : QString());
    // The path of a URI ending in "/shop" is "/shop", so the leading slash is cut to give the
    // name.
    add(QStringLiteral("dbname"), url.path().mid(1));
    add(QStringLiteral("user"), url.userName());
    add(QStringLiteral("password"), url.password());
    // Parameters after the question mark become further pairs, with percent-encoding undone
    // because the key=value form does not use it.
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        add(key, value);
    }
    return pairs.join(u' ');
}

} // namespace

QDate dateOf(platform::TDateTime value)
{
    int year = 0;
    int month = 0;
    int day = 0;
    platform::DecodeDate(value, year, month, day);
    return QDate(year, month, day);
}

bool open(const QString& target, QString* error)
{
    QString connection = target;
    if (target.startsWith(QStringLiteral("sqlite:"))) {
        // Opening a missing file would create an empty database and hide the mistake.
        const QString path = target.mid(7);
        if (!QFileInfo(path).isFile()) {
            *error = QStringLiteral("Banco de dados não encontrado: %1. Crie-o com "
                                    "\"appserver --db sqlite:%1 --init-demo\".")
                         .arg(path);
            return false;
        }
    } else if (target.startsWith(QStringLiteral("postgresql://")) ||
               target.startsWith(QStringLiteral("postgres://"))) {
        // Only a URI is rewritten: key=value text passes as it is, and a SQLite target keeps its
        // "sqlite:" prefix.
        connection = fromUri(QUrl(target));
    }
    // A platform error becomes false and a message here, which lets runHostShell() report it and
    // go on without a database.
    try {
        dtmDBGeral::open(connection);
    } catch (const platform::EPlatformError& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

void close()
{
    dtmDBGeral::close();
}

platform::TDateTime processingDate(const QString& branch)
{
    QSqlDatabase db = dtmDBGeral::database();
    if (!db.isOpen()) {
        fail(QStringLiteral("Data de processamento indisponível: o banco de dados do "
                            "hospedeiro não está aberto (opção --db)."));
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT DTPROCFILIAL FROM FILIAL WHERE CDFILIAL = :b"));
    query.bindValue(QStringLiteral(":b"), branch);
    if (!query.exec()) {
        fail(QStringLiteral("Não foi possível ler a data de processamento da filial %1: %2. "
                            "Verifique se o banco de dados do hospedeiro (opção --db) tem a "
                            "tabela FILIAL.")
                 .arg(branch, query.lastError().text()));
    }
    // No row means the branch is unknown; a row without a usable date gets its own message below.
    if (!query.next()) {
        fail(QStringLiteral("Filial %1 não cadastrada. Informe uma filial cadastrada (opção "
                            "--branch).")
                 .arg(branch));
    }
    const QVariant value = query.value(0);
    // NULL is mapped to an invalid date, so the one check that follows covers both a missing and
    // an unreadable value.
    const QDate date = value.isNull() ? QDate() : toDate(value);
    if (!date.isValid()) {
        fail(QStringLiteral("Filial %1 sem data de processamento válida. Cadastre a data de "
                            "processamento da filial (FILIAL.DTPROCFILIAL).")
                 .arg(branch));
    }
    return platform::EncodeDate(date.year(), date.month(), date.day());
}

} // namespace HostDatabase
