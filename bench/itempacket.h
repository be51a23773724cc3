// Realistic price-list item packets for the benchmarks: the 43 data fields of the item record in
// the server's packet form, and a table declared with the record's 46 fields and its ORDENA index.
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

//! Declares the 46 fields of the item record (43 data, 3 calculated) and the ORDENA index
//! (NMPRODUTO, CDARVPROD, PRECO, CDMARCA), without making it active.
void DeclareItemTable(platform::TClientDataSet& table);

} // namespace bench
