// Texts, codes and registration masks of unit Consiste.
#include "consiste.h"

namespace Consiste {

bool EmptyString(const QString& text)
{
    return text.trimmed().isEmpty();
}

QString LeftStr(const QString& text, int n)
{
    // QString::left returns the whole text for a negative count, hence the test.
    return n <= 0 ? QString() : text.left(n);
}

QString Ajusta(const QString& code, int width)
{
    QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || trimmed.size() >= width) {
        return trimmed;
    }
    // The count is positive here because codes that fill the width have returned: "12" with width
    // 4 gets two zeros and becomes "0012".
    return QString(width - trimmed.size(), QLatin1Char('0')) + trimmed;
}

QString PictPess(const QString& type)
{
    if (type == QLatin1String("J")) {
        return QStringLiteral("99.999.999/9999-99;0;_");
    }
    if (type == QLatin1String("F")) {
        return QStringLiteral("999.999.999-99;0;_");
    }
    return {};
}

} // namespace Consiste
