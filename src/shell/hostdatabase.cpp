#include "hostdatabase.h"

#include "errors.h"

#include <QDate>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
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
    return QDate::fromString(value.toString().left(10), Qt::ISODate);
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

bool open(const QString& spec, QString* error)
{
    close();
    QSqlDatabase db;
    if (spec.startsWith(QStringLiteral("sqlite:"))) {
        const QString path = spec.mid(7);
        // Opening a missing file would create an empty database and hide the mistake.
        if (!QFileInfo(path).isFile()) {
            *error = QStringLiteral("Banco de dados não encontrado: %1. Crie-o com "
                                    "\"appserver --db sqlite:%1 --init-demo\".")
                         .arg(path);
            return false;
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnectionName);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), kConnectionName);
        if (spec.startsWith(QStringLiteral("postgresql://")) ||
            spec.startsWith(QStringLiteral("postgres://"))) {
            const QUrl url(spec);
            db.setHostName(url.host());
            db.setPort(url.port(5432));
            db.setUserName(url.userName());
            db.setPassword(url.password());
            db.setDatabaseName(url.path().mid(1));
            db.setConnectOptions(url.query(QUrl::FullyDecoded).replace(u'&', u';'));
        } else {
            // The driver passes its options to libpq as they are: key=value pairs.
            db.setConnectOptions(spec);
        }
    }
    if (!db.open()) {
        *error = QStringLiteral("Não foi possível abrir o banco de dados do hospedeiro: %1")
                     .arg(db.lastError().text());
        db = QSqlDatabase();
        close();
        return false;
    }
    return true;
}

void close()
{
    if (QSqlDatabase::contains(kConnectionName)) {
        QSqlDatabase::database(kConnectionName, false).close();
        QSqlDatabase::removeDatabase(kConnectionName);
    }
}

platform::TDateTime processingDate(const QString& branch)
{
    QSqlDatabase db = QSqlDatabase::database(kConnectionName, false);
    if (!db.isOpen()) {
        fail(QStringLiteral("Data de processamento indisponível: o banco de dados do "
                            "hospedeiro não está aberto (opção --db)."));
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT DTPROCFILIAL FROM FILIAL WHERE CDFILIAL = :b"));
    query.bindValue(QStringLiteral(":b"), branch);
    if (!query.exec()) {
        fail(QStringLiteral("Não foi possível ler a data de processamento da filial %1: %2")
                 .arg(branch, query.lastError().text()));
    }
    if (!query.next()) {
        fail(QStringLiteral("Filial %1 não cadastrada.").arg(branch));
    }
    const QVariant value = query.value(0);
    const QDate date = value.isNull() ? QDate() : toDate(value);
    if (!date.isValid()) {
        fail(QStringLiteral("Filial %1 sem data de processamento válida.").arg(branch));
    }
    return platform::EncodeDate(date.year(), date.month(), date.day());
}

} // namespace HostDatabase
