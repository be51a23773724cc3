/*
 * Finds, reads, saves and deletes the layout files of a report code. They lie under two roots,
 * each with a folder per code: the shipped one, which is only read here, and the user's, where
 * copies are written and removed. A layout is known by its title: list takes it from each file,
 * find looks it up, load parses the file found, and saveCopy makes it the file name. A copy is
 * written to a temporary file and renamed over the target, so a failed write leaves the earlier
 * copy in place.
 */
#include "reportstore.h"

#include "errors.h"
#include "hostapplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace ReportEngine {

namespace {

const QString kSuffix = QStringLiteral(".rel");

//! Folder of the binary this code is linked into (the plug-in, a test or the shell).
QString binaryFolder()
{
    Dl_info info{};
    // dladdr names the binary that holds this very function, so a plug-in gets its own folder and
    // not the host program's. Without an answer the result is empty, which QDir takes as the
    // current directory.
    if (dladdr(reinterpret_cast<const void*>(&binaryFolder), &info) == 0 || !info.dli_fname) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

//! reports/ beside the build (bin/ and lib/ sit next to it) or in the installation's share/
//! (seen from bin/, or from the module's lib/sup03000/).
QString findShippedRoot()
{
    QString env = qEnvironmentVariable("SUP_REPORTS_DIR");
    if (!env.isEmpty()) {
        return env;
    }
    const QDir here(binaryFolder());
    for (const QString& candidate :
         {QStringLiteral("../reports"), QStringLiteral("../share/sup03000/reports"),
          QStringLiteral("../../share/sup03000/reports"), QStringLiteral("reports")}) {
        if (QFileInfo(here.filePath(candidate)).isDir()) {
            return QDir::cleanPath(here.filePath(candidate));
        }
    }
    // No candidate exists: the first is named all the same, and listing a folder that isn't there
    // gives no files rather than an error.
    return QDir::cleanPath(here.filePath(QStringLiteral("../reports")));
}

constexpr int kDefaultMaxLayoutMiB = 4;
constexpr qint64 kBytesPerMiB = qint64(1024) * 1024;

//! A size as the buyer reads it: "204,0 MiB", "512 KiB".
QString sizeText(qint64 bytes)
{
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    // 1048576 bytes give "1,0 MiB" and 1536 give "1,5 KiB", with the Brazilian decimal comma
    // whatever the system's locale.
    if (bytes >= kBytesPerMiB) {
        return brazil.toString(double(bytes) / kBytesPerMiB, 'f', 1) + QStringLiteral(" MiB");
    }
    return brazil.toString(double(bytes) / 1024, 'f', 1) + QStringLiteral(" KiB");
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw platform::EPlatformError(QStringLiteral("Não foi possível ler o relatório '%1': %2.")
                                           .arg(QDir::toNativeSeparators(path), file.errorString())
                                           .toStdString());
    }
    // Checked on the open file, so that it is the file read; a layout is a few KiB, and a huge
    // one would hold the window for minutes while it parses.
    const qint64 limit = TReportStore::maxLayoutBytes();
    if (file.size() > limit) {
        throw platform::EPlatformError(
            QStringLiteral("O arquivo de relatório '%1' tem %2, mais que o limite de %3 "
                           "(reports/maxLayoutMiB nas configurações). Verifique se é mesmo um "
                           "relatório ou aumente o limite.")
                .arg(QDir::toNativeSeparators(path), sizeText(file.size()), sizeText(limit))
                .toStdString());
    }
    return QString::fromUtf8(file.readAll());
}

//! The title line of a layout file, without parsing the rest; none for a file over the limit
//! (listed under its file name, running it tells why).
QString titleOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > TReportStore::maxLayoutBytes()) {
        return {};
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Only blanks may stand between "title" and the '=', so a key such as "titles" isn't
        // taken. The first '=' divides: "title = A=B" gives "A=B".
        if (line.startsWith(QLatin1String("title")) &&
            line.mid(5).trimmed().startsWith(QLatin1Char('='))) {
            return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
        }
    }
    return {};
}

void addFolder(std::vector<TStoredLayout>& out, const QString& folder, bool shipped)
{
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Readable, QDir::Name);
    std::vector<TStoredLayout> found;
    for (const QFileInfo& file : files) {
        QString title = titleOf(file.absoluteFilePath());
        // A file whose title is missing, empty or not read is still listed, under its name without
        // ".rel".
        if (title.isEmpty()) {
            title = file.completeBaseName();
        }
        found.push_back({title, file.absoluteFilePath(), shipped});
    }
    // Each folder is sorted by itself and then appended, so the folders keep the order of the
    // calls whatever their titles.
    std::sort(found.begin(), found.end(), [](const TStoredLayout& a, const TStoredLayout& b) {
        return QString::localeAwareCompare(a.title, b.title) < 0;
    });
    out.insert(out.end(), found.begin(), found.end());
}

} // namespace

TReportStore::TReportStore()
    : TReportStore(findShippedRoot(),
                   QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                       QStringLiteral("/sup03000/reports"))
{
}

TReportStore::TReportStore(QString shippedRoot, QString userRoot)
    : m_shippedRoot(std::move(shippedRoot)), m_userRoot(std::move(userRoot))
{
}

QString TReportStore::shippedFolder(const QString& code) const
{
    return QDir(m_shippedRoot).filePath(code);
}

QString TReportStore::userFolder(const QString& code) const
{
    // The code becomes a folder name, so it is checked before the path is built. list, and through
    // it find and removeCopy, raise here for a code that is turned down, as do userPath and
    // saveCopy.
    const QString problem = codeProblem(code);
    if (!problem.isEmpty()) {
        throw platform::EPlatformError(problem.toStdString());
    }
    return QDir(m_userRoot).filePath(code);
}

QString TReportStore::codeProblem(const QString& code)
{
    // At least one character is needed, so an empty code is refused, as are "vendas" for its lower
    // case and "VENDAS/01" for the '/'. An empty answer means there is no problem.
    static const QRegularExpression plainName(QStringLiteral("^[A-Z0-9_]+$"));
    if (plainName.match(code).hasMatch()) {
        return {};
    }
    return QStringLiteral("O código de relatório '%1' não é válido: use apenas letras maiúsculas "
                          "sem acento, algarismos e '_' na linha 'code' do relatório.")
        .arg(code);
}

std::vector<TStoredLayout> TReportStore::list(const QString& code) const
{
    std::vector<TStoredLayout> out;
    addFolder(out, shippedFolder(code), true);
    addFolder(out, userFolder(code), false);
    return out;
}

std::optional<TStoredLayout> TReportStore::find(const QString& code, const QString& title) const
{
    const std::vector<TStoredLayout> all = list(code);
    // The first match counts. As shipped layouts head the list, a shipped one is found ahead of a
    // copy with the same title.
    const auto it = std::find_if(all.begin(), all.end(),
                                 [&](const TStoredLayout& s) { return s.title == title; });
    return it == all.end() ? std::nullopt : std::optional<TStoredLayout>(*it);
}

TReportLayout TReportStore::load(const TStoredLayout& stored)
{
    return ParseLayout(readText(stored.path), QDir::toNativeSeparators(stored.path));
}

QString TReportStore::titleProblem(const QString& title)
{
    if (title.trimmed().isEmpty()) {
        return QStringLiteral("Informe o título do relatório.");
    }
    if (title.size() > kMaxTitleLength) {
        return QStringLiteral("O título do relatório deve ter no máximo %1 caracteres.")
            .arg(kMaxTitleLength);
    }
    // The title becomes a file name, hence the ban on separators and on dots or blanks at either
    // end. "Vendas 2.5" passes; "Vendas." and "a..b" don't.
    const bool control = std::any_of(title.begin(), title.end(),
                                     [](QChar c) { return c.category() == QChar::Other_Control; });
    if (control || title.contains(QLatin1Char('/')) || title.contains(QLatin1Char('\\')) ||
        title.contains(QLatin1String("..")) || title.startsWith(QLatin1Char('.')) ||
        title.endsWith(QLatin1Char('.')) || title != title.trimmed()) {
        return QStringLiteral("O título do relatório não pode conter '/', '\\', '..' nem "
                              "caracteres de controle, nem começar ou terminar com espaço ou "
                              "ponto. Informe outro título.");
    }
    return {};
}

QString TReportStore::userPath(const QString& code, const QString& title) const
{
    return QDir(userFolder(code)).filePath(title + kSuffix);
}

QString TReportStore::saveCopy(const TReportLayout& layout) const
{
    // Title, code and resulting path are checked before the folder is created, so a refusal there
    // leaves nothing on the disk. An earlier copy with the same title is replaced.
    const QString problem = titleProblem(layout.title);
    if (!problem.isEmpty()) {
        throw platform::EPlatformError(problem.toStdString());
    }
    const QString folder = userFolder(layout.code);
    QString path = userPath(layout.code, layout.title);
    // The title passed the check; the file must still land in the user's folder itself.
    if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath()) {
        throw platform::EPlatformError(
            QStringLiteral("O título '%1' não pode ser usado como nome de arquivo.")
                .arg(layout.title)
                .toStdString());
    }
    if (!QDir().mkpath(folder)) {
        throw platform::EPlatformError(
            QStringLiteral("Não foi possível criar a pasta de relatórios '%1'. Verifique as "
                           "permissões da pasta.")
                .arg(QDir::toNativeSeparators(folder))
                .toStdString());
    }
    // A link in the folder would have the copy written wherever it points.
    if (QFileInfo(path).isSymLink()) {
        throw platform::EPlatformError(
            QStringLiteral("'%1' é um link simbólico; o relatório não é gravado através dele. "
                           "Remova o link ou informe outro título.")
                .arg(QDir::toNativeSeparators(path))
                .toStdString());
    }
    const QByteArray text = WriteLayout(layout).toUtf8();
    const QString failure = WriteReplacing(path, text);
    if (!failure.isEmpty()) {
        throw platform::EPlatformError(QStringLiteral("Não foi possível gravar o relatório '%1': "
                                                      "%2.")
                                           .arg(QDir::toNativeSeparators(path), failure)
                                           .toStdString());
    }
    return path;
}

qint64 TReportStore::maxLayoutBytes()
{
    // The default holds unless the setting is a whole number from 1 to 1024: a missing value, a
    // word, 0 or 2000 gives 4 MiB, while 8 gives 8388608 bytes.
    int mib = kDefaultMaxLayoutMiB;
    if (const QSettings* settings = THostApplication::instance().settings()) {
        bool ok = false;
        const int given = settings->value(QStringLiteral("reports/maxLayoutMiB")).toInt(&ok);
        if (ok && given >= 1 && given <= 1024) {
            mib = given;
        }
    }
    return qint64(mib) * kBytesPerMiB;
}

// Returns an empty text on success, otherwise the system's reason. The temporary file lies in the
// target's own folder because rename doesn't work across file systems.
QString WriteReplacing(const QString& path, const QByteArray& data)
{
    // A new file of our own beside the target (O_EXCL: never one a link names), then rename,
    // which replaces the directory entry itself: a link at the path is replaced, not followed.
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    // mkostemp writes the name it chose over the X's in temp, which the later unlink and rename
    // rely on. The file is open to its owner alone, and keeps those permissions after the rename.
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    // The error comes in by value, read from errno before close and unlink can change it.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.constData());
        return QString::fromLocal8Bit(std::strerror(error));
    };
    for (qsizetype done = 0; done < data.size();) {
        // write may take only part of the data, so done moves on by what it took; a call broken
        // off by a signal (EINTR) adds nothing and is tried again. Empty data skips the loop and
        // leaves an empty file.
        const ssize_t n = ::write(fd, data.constData() + done, std::size_t(data.size() - done));
        if (n < 0 && errno != EINTR) {
            return fail(errno);
        }
        done += n > 0 ? n : 0;
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    if (::close(fd) != 0) {
        // fail isn't used from here on, since it would close the descriptor a second time; errno
        // is kept before unlink can change it.
        const int error = errno;
        ::unlink(temp.constData());
        return QString::fromLocal8Bit(std::strerror(error));
    }
    // rename swaps the entry in one step, so a reader opens either the old file or the new one. If
    // it fails, the target is as it was and the temporary is removed.
    if (::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return QString::fromLocal8Bit(std::strerror(error));
    }
    return {};
}

void TReportStore::removeCopy(const QString& code, const QString& title) const
{
    // The copy is looked up by the title inside the file, not by file name, so one whose name
    // differs from its title can be deleted too.
    const std::optional<TStoredLayout> found = find(code, title);
    if (!found || found->shipped) {
        throw platform::EPlatformError(
            (found ? QStringLiteral("'%1' é um relatório fornecido com o sistema e não pode ser "
                                    "excluído.")
                   : QStringLiteral("Não há cópia do relatório com o título '%1'."))
                .arg(title)
                .toStdString());
    }
    QFile file(found->path);
    if (!file.remove()) {
        throw platform::EPlatformError(
            QStringLiteral("Não foi possível excluir o relatório '%1': "
                           "%2.")
                .arg(QDir::toNativeSeparators(found->path), file.errorString())
                .toStdString());
    }
}

} // namespace ReportEngine
