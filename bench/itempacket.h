// Realistic price-list item packets for the benchmarks: the data fields of the item record
// (platform::ItemRecord) in the server's packet form, and a table declared with all the record's
// fields and its ORDENA index.
#pragma once

#include "clientdataset.h"

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct TItemPacket
{
    std::string json;
    std::vector<platform::TPacketField> fields;
    std::size_t rows = 0;
    std::size_t fieldDataBytes = 0; //!< text bytes + 8 per number or date, nulls and JSON excluded
};

//! A packet of rows items; the same seed gives the same bytes.
TItemPacket MakeItemPacket(std::size_t rows, unsigned seed = 20261218);

//! Declares the fields of the item record (data and calculated) and the ORDENA index
//! (NMPRODUTO, CDARVPROD, PRECO, CDMARCA), without making it active.
void DeclareItemTable(platform::TClientDataSet& table);
//! DeclareItemTable, with ORDENA as the table's index, as the product view has it.
void DeclareOrderedItemTable(platform::TClientDataSet& table);

} // namespace bench
