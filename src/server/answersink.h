// Where a method sends the first bytes of a long answer while it is still reading the rows of
// the rest, so that the answer is never whole in memory.
#pragma once

#include "readaheadcursor.h"

#include <cstddef>
#include <string_view>

namespace server {

class AnswerSink
{
public:
    virtual ~AnswerSink() = default;

    //! Sends the next bytes of the answer's body; may block while much is still on its way.
    //! Raises when the answer can no longer be delivered (the client is gone).
    void write(std::string_view bytes)
    {
        deliver(bytes);
        m_sent += bytes.size();
    }
    //! Bytes sent so far: once there are any, the answer's status is 200 and its body began.
    std::size_t sent() const { return m_sent; }

    //! Answers at least this large go out in pieces of about this size.
    static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    //! Bytes handed over and not yet sent that make the writer wait.
    static constexpr std::size_t kQueuedBytes = 4 * kPieceBytes;
    //! What a call that sends its answer in pieces holds at most, apart from a copy kept for
    //! the answer cache: the pieces on their way, the one being written and the rows read
    //! ahead of it.
    static constexpr std::size_t kCallBytes =
        kQueuedBytes + 2 * kPieceBytes + ReadAheadCursor::kHeldBytes;

protected:
    virtual void deliver(std::string_view bytes) = 0;

private:
    std::size_t m_sent = 0;
};

} // namespace server
