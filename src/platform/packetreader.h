// Reads data packets (the JSON wire form of packetwriter.h) straight into typed columns with the
// simdjson On-Demand parser: no document tree and no row objects in between.
#pragma once

#include "columnstore.h"
#include "jsontext.h"

#include <string_view>
#include <vector>

namespace platform {

//! How a large packet is parsed: its rows a slice at a time (packetslices.h), so that the parser
//! indexes a slice instead of the packet and reads it while it is in the caches.
struct TPacketSlicing
{
    std::size_t fromBytes = std::size_t{4} << 20; //!< smaller packets are parsed as one document
    std::size_t sliceBytes = std::size_t{256} << 10;
    //! A disposable packet's read bytes are given back in steps of at least this many.
    std::size_t discardStep = std::size_t{1} << 20;
};

//! Parses a packet into a new store whose columns are the packet's, in packet order. Every field
//! of expected must be a column of the packet (by name, case-insensitive) of the same type; its
//! texts are checked against the expected size (other columns against the size the packet gives).
//! Raises EDatabaseError in Portuguese naming tableName and the field for a missing field, a type
//! that differs, a value of the wrong type, a text too long, a non-finite number, a row of the
//! wrong length or malformed JSON. A disposable text has its read pages given back on the way.
TColumnStore ReadPacket(TJsonText json, const std::vector<TPacketField>& expected,
                        std::string_view tableName, const TPacketSlicing& slicing = {});

//! The column of store that holds each field of expected (by name, case-insensitive); raises
//! EDatabaseError naming tableName and the field when one is missing or of another type.
std::vector<std::size_t> FindPacketFields(const TColumnStore& store,
                                          const std::vector<TPacketField>& expected,
                                          std::string_view tableName);

//! The envelope of a server's answer: {"result": R} or {"error": {"code", "message"}}.
struct TEnvelope
{
    enum class Kind
    {
        Result,
        Error,
        Invalid //!< not JSON, not an object, or neither member
    };
    Kind kind = Kind::Invalid;
    std::size_t resultOffset = 0; //!< where the raw text of R lies in the body
    std::size_t resultSize = 0;
    std::string code; //!< of an error; empty when it gave none
    std::string message;
};

//! Finds the parts of an envelope without building a tree: R stays where it is in the body.
TEnvelope ReadEnvelope(TJsonText body);

} // namespace platform
