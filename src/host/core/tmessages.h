// A screen's message table: one line per message, "key|text". A key the table lacks falls back
// to the table it was chained to (the base screen's standard messages), and from there to a
// readable default, so a missing key never shows an empty text.
#pragma once

#include "hostexport.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class HOST_EXPORT TMessages : public QObject
{
    Q_OBJECT
public:
    explicit TMessages(QObject* parent = nullptr);

    //! Replaces the table; each line is "key|text" (the text may hold further bars).
    void setLines(const QStringList& lines);
    QStringList lines() const { return m_lines; }
    //! Table consulted for keys this one lacks.
    void setFallback(const TMessages* fallback) { m_fallback = fallback; }

    bool contains(const QString& key) const;
    //! The text of key; for a key no table holds, "Mensagem não cadastrada: <key>".
    QString Msg(const QString& key) const;

private:
    QStringList m_lines;
    QHash<QString, QString> m_texts;
    const TMessages* m_fallback = nullptr;
};
