/*
 * Splits message lines into a lookup by key and resolves a key in its own table first, then along
 * the chain of fallback tables.
 */
#include "tmessages.h"

TMessages::TMessages(QObject* parent) : QObject(parent) {}

void TMessages::setLines(const QStringList& lines)
{
    m_lines = lines;
    m_texts.clear();
    for (const QString& line : lines) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        // Lines without a bar, or with nothing before it, are not indexed, though lines() still
        // returns them. "A1|x|y" gives key "A1" and text "x|y"; when a key is repeated, the last
        // line wins.
        if (bar > 0) {
            m_texts.insert(line.left(bar), line.mid(bar + 1));
        }
    }
}

bool TMessages::contains(const QString& key) const
{
    return m_texts.contains(key) || (m_fallback && m_fallback->contains(key));
}

QString TMessages::Msg(const QString& key) const
{
    if (auto it = m_texts.constFind(key); it != m_texts.constEnd()) {
        return *it;
    }
    if (m_fallback && m_fallback->contains(key)) {
        return m_fallback->Msg(key);
    }
    return QStringLiteral("Mensagem não cadastrada: %1").arg(key);
}
