// The module's language resources: a file "PKG_SUP03000.<locale>.lang" beside the library
// whose lines override the built-in texts of the screens. Each line is "SCREEN.KEY|text"
// (SCREEN the screen code, KEY a message key of that screen's table or "Caption"); blank lines
// and lines starting with '#' are skipped, as are lines without a bar. The file is UTF-8.
// The locale is SUP03000_LANG when set, else the system's (QLocale::system().name()); a file
// for the whole locale ("pt_BR") is preferred to one for its language alone ("pt").
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace Package {

class LanguageResources
{
public:
    //! The module's registry, loaded when the module is attached and released when it is detached.
    static LanguageResources& instance();

    //! The locale the module looks for: SUP03000_LANG, else the system's.
    static QString currentLocale();

    //! Loads the language file of locale from directory, replacing what was loaded. Returns
    //! false, with nothing loaded, when no readable file exists for the locale.
    bool load(const QString& directory, const QString& locale);
    //! Forgets the loaded file: the built-in texts are in force again.
    void release();

    //! Path of the loaded file; empty when none is loaded.
    QString fileName() const { return m_fileName; }

    //! The text of key on screen: the loaded file's when it has one, else builtIn.
    QString text(const QString& screen, const QString& key, const QString& builtIn) const;
    //! A message table ("key|text" lines) of screen with the loaded file's texts in place.
    QStringList messageLines(const QString& screen, const QStringList& builtIn) const;

private:
    LanguageResources() = default;

    QString m_fileName;
    QHash<QString, QString> m_texts; // "SCREEN.KEY" -> text
};

} // namespace Package
