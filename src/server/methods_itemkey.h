// The key of one quoted item as the item methods receive it (branch, collection, brand, region,
// supplier, product), its SQL condition and its description in messages.
#pragma once

#include "requestdecoder.h"
#include "sqlconnection.h"

#include <array>
#include <string>

namespace server {

//! " WHERE CDFILIAL = ? AND ... AND CDPRODUTO = ?", the key's six columns in its order.
extern const char* const kItemKeyCondition;

//! The six key texts of call from argument `first` on.
std::array<SqlParam, 6> ItemKey(const MethodCall& call, std::size_t first);

//! "filial '0001', coleta '...', ...", for a message that names the item.
std::string DescribeKey(const std::array<SqlParam, 6>& key);

} // namespace server
