// Where a method sends the first bytes of a long answer while it is still reading the rows of
// the rest, so that the answer is never whole in memory.
#pragma once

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

protected:
    virtual void deliver(std::string_view bytes) = 0;

private:
    std::size_t m_sent = 0;
};

} // namespace server
