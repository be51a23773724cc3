/*
 * Keeps report parameters in a list searched by name, and translates between parameter kinds and
 * the words used for them in layouts. One table serves both directions of that translation, so a
 * new kind needs just one new row there.
 */
#include "tparams.h"

#include "errors.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

const std::array<std::pair<TParamKind, const char*>, 4> kKindNames{{
    {TParamKind::Text, "texto"},
    {TParamKind::DateTime, "data"},
    {TParamKind::Integer, "inteiro"},
    {TParamKind::Float, "numero"},
}};

// One template serves the const and the non-const FindParam. The scan is linear and returns the
// first match, ignoring case.
template <class Items> auto* findIn(Items& items, const QString& name)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const TParam& param) {
        return param.Name().compare(name, Qt::CaseInsensitive) == 0;
    });
    return it == items.end() ? nullptr : &*it;
}

} // namespace

// Does not look for an existing name: a duplicate is stored but stays hidden behind the first one.
// The returned reference is valid only until the next CreateParam, which may move the vector's
// items.
TParam& TParams::CreateParam(const QString& name, TParamKind kind)
{
    return m_items.emplace_back(name, kind);
}

TParam* TParams::FindParam(const QString& name)
{
    return findIn(m_items, name);
}

const TParam* TParams::FindParam(const QString& name) const
{
    return findIn(m_items, name);
}

TParam& TParams::ParamByName(const QString& name)
{
    TParam* param = FindParam(name);
    if (!param) {
        throw platform::EPlatformError(
            QStringLiteral("Parâmetro '%1' não encontrado na consulta do relatório.")
                .arg(name)
                .toStdString());
    }
    return *param;
}

bool ExistParam(const TParams& params, const QString& name)
{
    return params.FindParam(name) != nullptr;
}

// The match is exact, so "Texto" is refused although "texto" is known. On failure kind keeps its
// previous value.
bool ParamKindFromName(const QString& name, TParamKind& kind)
{
    for (const auto& [k, text] : kKindNames) {
        if (name == QLatin1String(text)) {
            kind = k;
            return true;
        }
    }
    return false;
}

QString ParamKindName(TParamKind kind)
{
    for (const auto& [k, text] : kKindNames) {
        if (k == kind) {
            return QString::fromLatin1(text);
        }
    }
    return {};
}
