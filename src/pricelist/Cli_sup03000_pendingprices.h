// Order prices the buyer posted that the server has not stored (refused, not reached, or
// changed meanwhile by another buyer): one entry per item, with the value the server holds as
// far as the screen knows and why the buyer's value is not stored. The screen marks these cells,
// counts them, sends them again and can put the stored value back.
#pragma once

#include <QString>
#include <map>
#include <optional>
#include <string>

namespace platform {
class TClientDataSet;
}

namespace Cli_sup03000 {

//! The six key fields of an item, in SetItemCole's order.
inline constexpr const char* kOrderPriceKeyFields[] = {"CDFILIAL", "NRCOLEPRECO", "CDMARCA",
                                                       "CDREGIAO", "CDFORNECED",  "CDPRODUTO"};

//! The key of the table's current row (or of the row a TRecordScope reads).
std::string orderPriceKey(const platform::TClientDataSet& table);

struct PendingOrderPrice
{
    std::optional<double> stored;       //!< what the server holds; none: empty
    QString reason;                     //!< why the buyer's value is not stored, for the tooltip
    QString attempt;                    //!< id of the last attempt to store it
    std::optional<double> attemptValue; //!< the value that attempt sent
};

class PendingOrderPrices
{
public:
    const PendingOrderPrice* find(const std::string& key) const;
    //! Records that the row's value is not stored; keeps the known stored value unless given.
    PendingOrderPrice& mark(const std::string& key, std::optional<double> storedBefore);
    void forget(const std::string& key) { m_entries.erase(key); }
    void clear() { m_entries.clear(); }
    int count() const { return static_cast<int>(m_entries.size()); }
    const std::map<std::string, PendingOrderPrice>& entries() const { return m_entries; }
    //! "1 preço não gravado", "2 preços não gravados"; empty when there is none.
    QString countText() const;

private:
    std::map<std::string, PendingOrderPrice> m_entries;
};

} // namespace Cli_sup03000
