/*
 * Builds the text key of an item row and keeps, under that key, the order prices not yet stored.
 * Callers take the key from the table's row, then find or mark the entry with it.
 */
#include "Cli_sup03000_pendingprices.h"

#include "clientdataset.h"

namespace Cli_sup03000 {

std::string orderPriceKey(const platform::TClientDataSet& table)
{
    std::string key;
    for (const char* field : kOrderPriceKeyFields) {
        key += table.FieldByName(field).AsString();
        key += '\x1f'; // no code holds it, so two keys never run together
    }
    return key;
}

const PendingOrderPrice* PendingOrderPrices::find(const std::string& key) const
{
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : &it->second;
}

PendingOrderPrice& PendingOrderPrices::mark(const std::string& key,
                                            std::optional<double> storedBefore)
{
    // An existing entry comes back untouched, so the first stored value wins: marking with 10 and
    // then 12 leaves 10.
    auto [it, added] = m_entries.try_emplace(key);
    if (added) {
        it->second.stored = storedBefore;
    }
    return it->second;
}

QString PendingOrderPrices::countText() const
{
    const int n = count();
    if (n == 0) {
        return {};
    }
    return n == 1 ? QStringLiteral("1 preço não gravado")
                  : QStringLiteral("%1 preços não gravados").arg(n);
}

} // namespace Cli_sup03000
