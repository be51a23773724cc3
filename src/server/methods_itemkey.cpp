/*
 * Keeps the item key's argument order, SQL condition and message labels in one common order.
 */
#include "methods_itemkey.h"

namespace server {

// The leading space lets it follow a table name directly; parameters after it must come after the
// six key values.
extern const char* const kItemKeyCondition =
    " WHERE CDFILIAL = ? AND NRCOLEPRECO = ? AND CDMARCA = ? AND CDREGIAO = ?"
    " AND CDFORNECED = ? AND CDPRODUTO = ?";

std::array<SqlParam, 6> ItemKey(const MethodCall& call, std::size_t first)
{
    return {call.text(first),     call.text(first + 1), call.text(first + 2),
            call.text(first + 3), call.text(first + 4), call.text(first + 5)};
}

std::string DescribeKey(const std::array<SqlParam, 6>& key)
{
    static constexpr const char* kNames[] = {"filial", "coleta",     "marca",
                                             "região", "fornecedor", "produto"};
    std::string s;
    for (std::size_t i = 0; i < key.size(); ++i) {
        // Needs texts in the key, as ItemKey supplies; std::get throws on another type.
        s += (i ? ", " : "") + std::string(kNames[i]) + " '" + std::get<std::string>(key[i]) + "'";
    }
    return s;
}

} // namespace server
