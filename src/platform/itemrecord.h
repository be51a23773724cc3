// The price-list item record that GetProduto and GetFornecedor send and both views of the
// consultation screen hold: its one description. The screens' field definitions, the server's
// packet fields and SELECT list, and the benchmarks' packets are all built from it, so a new
// field is one line here (and its column in a schema step).
#pragma once

#include "fieldtypes.h"

#include <span>
#include <string>
#include <vector>

namespace platform {

//! One field of the item record.
struct TItemRecordField
{
    const char* name;
    TFieldType type;
    int size = 0;                   //!< characters, texts only
    const char* label = "";         //!< title of its grid column
    const char* displayFormat = ""; //!< FormatFloat / FormatDateTime pattern of the grids
    const char* editFormat = "";    //!< pattern while a grid edits it
    bool hidden = false;            //!< not shown until a screen shows it
    int displayWidth = 0;           //!< characters; 0: the type's default
    //! Its expression in the server's item query; nullptr for a field the screens calculate,
    //! which no packet carries.
    const char* column = nullptr;
};

//! Every field, in the order of the screens' tables.
std::span<const TItemRecordField> ItemRecord();
//! The fields an item packet carries (those with a column), in record order.
std::vector<TPacketField> ItemPacketFields();
//! The item query's SELECT list: the columns of ItemPacketFields, in the same order, comma
//! separated. The price column holds the query's first parameter.
std::string ItemSelectList();

} // namespace platform
