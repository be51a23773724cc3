// The row formats of the packets that the methods return, and the step that streams the rows
// of a query into a packet. Column i of the query feeds field i of the packet.
#pragma once

#include "packetwriter.h"
#include "sqlconnection.h"

#include <vector>

namespace server {

//! The 43 data fields of the price-list item record, in the order of the item queries.
const std::vector<platform::TPacketField>& ItemFields();
//! Supplier adjustment periods per branch (cdsPerAjusteForn).
const std::vector<platform::TPacketField>& AdjustmentFields();
//! Price lists of the lookup (cdsListasPr) with the sort column DATA.
const std::vector<platform::TPacketField>& PriceListFields();
//! Payment terms of one item (cdsPrazoPgto).
const std::vector<platform::TPacketField>& PaymentTermFields();
//! Procurement parameters of a branch (cdsParaSupri).
const std::vector<platform::TPacketField>& ParameterFields();
//! Change records of one quoted item (cdsJusAltCot).
const std::vector<platform::TPacketField>& ChangeRecordFields();

//! Writes every remaining row of the cursor; texts, numbers and ISO dates are converted to the
//! field types. Returns the number of rows written. Raises EDatabaseError (from the writer) for
//! a stored value that does not fit its field, StorageFault for a date that does not parse.
std::size_t WriteRows(platform::TPacketWriter& packet, SqlCursor& rows);

//! Writes column `column` of the current row into the packet's next field.
void WriteColumn(platform::TPacketWriter& packet, const platform::TPacketField& field,
                 SqlCursor& rows, int column);

} // namespace server
