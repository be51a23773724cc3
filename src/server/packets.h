// The row formats of the packets that the methods return, and the step that streams the rows
// of a query into a packet. Column i of the query feeds field i of the packet.
#pragma once

#include "answersink.h"
#include "packetwriter.h"
#include "sqlconnection.h"

#include <optional>
#include <string>
#include <vector>

namespace server {

//! The data fields of the price-list item record (platform::ItemPacketFields), in the order of
//! the item query.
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

//! A stored text as a string field of `size` characters (0: any length) can carry it: bytes
//! that are not UTF-8 become U+FFFD and the text is cut after `size` characters. Empty when
//! the text fits as it is.
std::optional<std::string> FitText(std::string_view text, std::size_t size);

//! Rows whose stored texts had to be fitted to their fields, one line each for the log: the
//! row's key (its leading code columns) and the fields fitted.
using RowNotes = std::vector<std::string>;

//! Writes every remaining row of the cursor; texts, numbers and ISO dates are converted to the
//! field types, texts fitted to their fields (FitText), and numbers that are infinite or none
//! and moments that are none (no ISO date-time of the host scale) sent as null, each such row
//! noted once in notes when given. With a sink, the bytes written go there whenever they reach
//! AnswerSink::kPieceBytes, and the packet's string keeps only the rest. Returns the number of
//! rows written.
std::size_t WriteRows(platform::TPacketWriter& packet, SqlCursor& rows, RowNotes* notes = nullptr,
                      AnswerSink* sink = nullptr);

//! Writes column `column` of the current row into the packet's next field; false when a text
//! had to be fitted or a value that is no number or no moment became null.
bool WriteColumn(platform::TPacketWriter& packet, const platform::TPacketField& field,
                 SqlCursor& rows, int column);
//! The accessors WriteColumn reads each of fields' columns with, for a copy of the row
//! (SqlCursor::copyRow).
std::vector<ColumnKind> ColumnKinds(const std::vector<platform::TPacketField>& fields);
//! Writes a text into the packet's next field, a string field, fitted; false when it had to be.
bool WriteText(platform::TPacketWriter& packet, const platform::TPacketField& field,
               std::string_view text);
//! The note of a row whose fields were fitted (see RowNotes).
std::string FittedRowNote(const std::vector<platform::TPacketField>& fields, SqlCursor& rows,
                          const std::string& fitted);

} // namespace server
