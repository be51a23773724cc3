/*
 * Keeps the override texts of one language file in a map and answers lookups from it, falling back
 * to the text the caller passes in. Loading clears the map, then fills it from the first candidate
 * file that opens; single lookups read it by screen and key, and whole message tables are
 * rewritten through the same lookup.
 */
#include "languageresources.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTextStream>

namespace Package {

LanguageResources& LanguageResources::instance()
{
    // Built on the first call, so a static object in another source file can use it from its own
    // constructor.
    static LanguageResources resources;
    return resources;
}

QString LanguageResources::currentLocale()
{
    const QString chosen = qEnvironmentVariable("SUP03000_LANG");
    return chosen.isEmpty() ? QLocale::system().name() : chosen;
}

bool LanguageResources::load(const QString& directory, const QString& locale)
{
    release();
    QStringList candidates{locale};
    const qsizetype underscore = locale.indexOf(u'_');
    // "pt_BR" gives the candidates "pt_BR" and "pt"; a name without an underscore gives just
    // itself.
    if (underscore > 0) {
        candidates << locale.left(underscore);
    }
    for (const QString& name : candidates) {
        QFile file(QDir(directory).filePath(QStringLiteral("PKG_SUP03000.%1.lang").arg(name)));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            continue;
        }
        QTextStream in(&file);
        in.setEncoding(QStringConverter::Utf8);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            const qsizetype bar = line.indexOf(u'|');
            if (line.trimmed().isEmpty() || line.startsWith(u'#') || bar <= 0) {
                continue;
            }
            // Only the first bar separates, so the text may contain more. The key is trimmed but
            // the text keeps its spaces, and a repeated key takes the last line's text.
            m_texts.insert(line.left(bar).trimmed(), line.mid(bar + 1));
        }
        m_fileName = file.fileName();
        return true;
    }
    return false;
}

void LanguageResources::release()
{
    m_fileName.clear();
    m_texts.clear();
}

QString LanguageResources::text(const QString& screen, const QString& key,
                                const QString& builtIn) const
{
    return m_texts.value(screen + u'.' + key, builtIn);
}

QStringList LanguageResources::messageLines(const QString& screen, const QStringList& builtIn) const
{
    if (m_texts.isEmpty()) {
        return builtIn;
    }
    QStringList lines;
    lines.reserve(builtIn.size());
    for (const QString& line : builtIn) {
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0) {
            lines << line;
            continue;
        }
        const QString key = line.left(bar);
        lines << key + u'|' + text(screen, key, line.mid(bar + 1));
    }
    return lines;
}

} // namespace Package
