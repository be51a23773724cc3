// An answer sent as HTTP/1.1 chunks while its method is still writing it: the worker hands the
// pieces over, the connection's strand writes them in order, and the worker waits while more
// than AnswerSink::kQueuedBytes are on their way, so that a call's memory stays bounded
// whatever the size of its answer.
#pragma once

#include "answersink.h"

#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace server {

class ChunkedAnswer : public AnswerSink, public std::enable_shared_from_this<ChunkedAnswer>
{
public:
    //! owner keeps the stream alive while writes are underway. The 200 header goes out with
    //! the first piece, with Sup-Data-Version from dataVersion() at that moment: the method has
    //! by then seen at least what the caller asked for.
    ChunkedAnswer(boost::beast::tcp_stream& stream, std::shared_ptr<void> owner,
                  std::chrono::milliseconds writeTimeout, bool keepAlive,
                  std::function<std::uint64_t()> dataVersion);

    //! On the connection's strand, once the method has ended: writes `rest` and the last
    //! chunk after the pieces still queued, then calls done (with the error of a failed write).
    void finish(std::string_view rest, std::function<void(boost::beast::error_code)> done);
    //! The answer will not be completed: a waiting worker is woken and raises.
    void fail();

protected:
    //! Any thread but the strand's; raises once the answer cannot be delivered.
    void deliver(std::string_view bytes) override;

private:
    void queue(std::string frame); // on the strand
    void writeNext();              // on the strand
    void written(std::size_t bytes, boost::beast::error_code ec);

    boost::beast::tcp_stream& m_stream;
    std::shared_ptr<void> m_owner;
    std::chrono::milliseconds m_writeTimeout;
    std::string m_header;
    std::function<std::uint64_t()> m_dataVersion;

    std::mutex m_mutex; // the three below, shared with the worker
    std::condition_variable m_room;
    std::size_t m_queued = 0;
    bool m_failed = false;

    // On the strand only.
    std::deque<std::string> m_pending;
    bool m_writing = false;
    bool m_finishing = false;
    boost::beast::error_code m_error;
    std::function<void(boost::beast::error_code)> m_done;
};

} // namespace server
