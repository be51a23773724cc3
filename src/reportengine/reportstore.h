// Where the layouts of a report code are kept: the ones shipped with the system, read-only, in
// <reports>/<code>/ (beside the build or the installation, see shippedFolder), and the buyer's
// copies in <user data>/sup03000/reports/<code>/. A layout is listed by the title it holds.
#pragma once

#include "reportlayout.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace ReportEngine {

struct TStoredLayout
{
    QString title;
    QString path;
    bool shipped = false;
};

class TReportStore
{
public:
    //! The folders from the environment: SUP_REPORTS_DIR, else the reports/ folder found beside
    //! the program; the user's copies under the user's data folder (XDG_DATA_HOME).
    TReportStore();
    TReportStore(QString shippedRoot, QString userRoot);

    //! <shipped root>/<code>; the folder that "Arq_Rel_Err" names.
    QString shippedFolder(const QString& code) const;
    //! <user root>/<code>. Raises platform::EPlatformError for a code that is not a plain name
    //! (see codeProblem): the code of a layout read from a file could otherwise lead outside.
    QString userFolder(const QString& code) const;

    //! Why a report code cannot name a folder (anything but capitals, digits and '_'), or an
    //! empty text when it can.
    static QString codeProblem(const QString& code);

    //! Shipped layouts first, then the user's copies, each in title order. A file whose title
    //! cannot be read is listed under its file name, so that running it tells what is wrong.
    std::vector<TStoredLayout> list(const QString& code) const;
    std::optional<TStoredLayout> find(const QString& code, const QString& title) const;

    //! Reads a stored layout; raises platform::EPlatformError naming the file when it is gone,
    //! cannot be read or does not parse.
    static TReportLayout load(const TStoredLayout& stored);

    //! Why a title cannot name a copy (empty, too long, path characters, control characters),
    //! or an empty text when it can.
    static QString titleProblem(const QString& title);
    //! The file a user copy of `title` is kept in; the title must have passed titleProblem.
    QString userPath(const QString& code, const QString& title) const;
    //! Writes the layout as the user's copy under its title (replacing one of that title),
    //! through a new file in the folder and a rename. Raises platform::EPlatformError for a
    //! refused title, a name that is a symbolic link, or a write failure.
    QString saveCopy(const TReportLayout& layout) const;

    //! The largest layout file read: reports/maxLayoutMiB of the user's settings (1 to 1024),
    //! 4 MiB by default.
    static qint64 maxLayoutBytes();
    //! Deletes the user's copy titled `title`. Raises platform::EPlatformError when the title
    //! is a shipped layout's or no copy's, or when the file cannot be removed.
    void removeCopy(const QString& code, const QString& title) const;

    static constexpr int kMaxTitleLength = 60;

private:
    QString m_shippedRoot;
    QString m_userRoot;
};

//! Replaces the file at path with data: a new file beside it, written and flushed, then
//! renamed over path, so that a reader sees the old or the new file whole and a symbolic link
//! at path is replaced, never followed. Returns the system's reason on failure, else empty.
QString WriteReplacing(const QString& path, const QByteArray& data);

} // namespace ReportEngine
