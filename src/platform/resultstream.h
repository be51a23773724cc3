// Reading the answer of a load while it arrives: the rows of its item packet are parsed a slice at
// a time as the bytes come in, so that the table is nearly complete when the last byte is there
// and the answer is never held whole.
#pragma once

#include "columnstore.h"
#include "fieldtypes.h"
#include "packetreader.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace platform {

//! Reads the answer {"result": [P0, P1, ...]} of a load as its bytes arrive: the rows of P0 are
//! parsed a slice at a time into a column store while the rest is still coming; P1.. are kept as
//! padded texts. Any other body (an error envelope, another layout) is kept whole and read by the
//! usual path at the end, so its messages stay what they are today.
class TResultStream
{
public:
    //! expected / tableName as ReadPacket takes them, for P0 (TClientDataSet::PacketFields()).
    TResultStream(std::vector<TPacketField> expected, std::string tableName);
    ~TResultStream();
    TResultStream(const TResultStream&) = delete;
    TResultStream& operator=(const TResultStream&) = delete;

    //! Starts a new answer; keeps the parser and buffers of the last one (no fresh page faults).
    void reset(std::vector<TPacketField> expected, std::string tableName);
    //! Hands back a store whose rows are no longer needed (the one LoadFromStore returned): the
    //! next answer's columns reuse its buffers.
    void recycle(TColumnStore&& store);

    //! How P0's rows are cut, and below what size the whole answer stays for the usual path
    //! (fromBytes); the defaults suit the wire, tests cut finer.
    void setSlicing(const TPacketSlicing& slicing);

    // The receiving side (the remote layer), on the call's worker thread.
    //! Takes the next bytes of a 200 body. False once the answer is known to be bad (a malformed
    //! P0): the transfer should stop, and failure() tells why.
    bool feed(const char* data, std::size_t size);
    //! The body is complete: parses what is left. Raises what a malformed answer raises.
    void finish();
    //! Whether the body did not have the streamed layout: it is kept whole (takeBody()) for the
    //! usual path, which then gives its rows with readWhole().
    bool keptWhole() const;
    std::string takeBody();
    //! The usual path's result (the text of R, an array of packets): split and read as
    //! SplitJsonArray and ReadPacket do. False, with nothing read, for an empty array.
    bool readWhole(std::string&& result);
    //! Bytes of the answer held and not read yet: about a slice while rows stream in.
    std::size_t heldBytes() const;
    //! What made feed() return false, or null.
    std::exception_ptr failure() const;

    //! Rows of P0 read so far; any thread.
    std::size_t rowsRead() const;
    //! A copy of the first rows read so far (at most maxRows, in packet order); any thread. A store
    //! without columns while P0's header has not been read.
    TColumnStore firstRows(std::size_t maxRows) const;
    //! After a call returned: P0's rows, and the other elements as padded texts.
    TColumnStore takeRows();
    std::vector<std::string> takeOtherElements();

private:
    class TImpl;
    std::unique_ptr<TImpl> m_impl;
};

} // namespace platform
