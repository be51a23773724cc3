/*
 * Carries an answer from a worker thread to the connection as HTTP chunks. The worker frames each
 * piece in deliver, waits for room and posts it to the stream's executor, where queue, writeNext
 * and written send one frame at a time. The count of queued bytes and the failure flag, under the
 * mutex, are what both sides share; a finished write lowers the count and wakes the worker. finish
 * writes no header, so a piece must have been delivered before it.
 */
#include "chunkedanswer.h"

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// One chunk: its size in hexadecimal, the bytes, CRLF.
std::string chunk(std::string_view bytes)
{
    char size[32];
    int n = std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    std::string out;
    out.reserve(static_cast<std::size_t>(n) + bytes.size() + 2);
    out.append(size, static_cast<std::size_t>(n)).append(bytes).append("\r\n");
    return out;
}

} // namespace

ChunkedAnswer::ChunkedAnswer(beast::tcp_stream& stream, std::shared_ptr<void> owner,
                             std::chrono::milliseconds writeTimeout, bool keepAlive,
                             std::function<std::uint64_t()> dataVersion)
    : m_stream(stream), m_owner(std::move(owner)), m_writeTimeout(writeTimeout),
      m_dataVersion(std::move(dataVersion))
{
    http::response<http::empty_body> head{http::status::ok, 11};
    head.set(http::field::server, "appserver");
    head.set(http::field::content_type, "application/json; charset=utf-8");
    head.keep_alive(keepAlive);
    head.chunked(true);
    std::ostringstream text;
    text << head.base();
    m_header = text.str();
}

void ChunkedAnswer::deliver(std::string_view bytes)
{
    std::string frame = chunk(bytes);
    if (!m_header.empty()) { // the worker's first piece
        // Before the blank line that ends the header.
        m_header.insert(m_header.size() - 2,
                        "Sup-Data-Version: " + std::to_string(m_dataVersion()) + "\r\n");
        frame.insert(0, m_header);
        // An empty m_header marks the header as sent, so later pieces go out without one.
        std::string().swap(m_header);
    }
    {
        std::unique_lock lock(m_mutex);
        // The test comes before the frame is added, so the count may pass kQueuedBytes by one
        // frame.
        m_room.wait(lock, [&] { return m_failed || m_queued < kQueuedBytes; });
        if (m_failed) {
            throw std::runtime_error("a resposta não pôde ser entregue: o cliente desconectou");
        }
        m_queued += frame.size();
    }
    // The frame moves into the handler, and self keeps this object alive until it has run.
    asio::post(m_stream.get_executor(),
               [self = shared_from_this(), frame = std::move(frame)]() mutable {
                   self->queue(std::move(frame));
               });
}

void ChunkedAnswer::queue(std::string frame)
{
    m_pending.push_back(std::move(frame));
    if (!m_writing) {
        writeNext();
    }
}

void ChunkedAnswer::finish(std::string_view rest, std::function<void(beast::error_code)> done)
{
    m_done = std::move(done);
    m_finishing = true;
    // A piece failed before the method ended: nothing more is written and done gets that error at
    // once.
    if (m_error) {
        auto call = std::move(m_done);
        call(m_error);
        return;
    }
    std::size_t bytes = 0;
    if (!rest.empty()) {
        m_pending.push_back(chunk(rest));
        bytes += m_pending.back().size();
    }
    m_pending.emplace_back("0\r\n\r\n"); // the last chunk, without trailer
    bytes += m_pending.back().size();
    {
        std::lock_guard lock(m_mutex);
        // Counted without waiting for room, because blocking here would stop the strand that frees
        // it; written subtracts these bytes like any others.
        m_queued += bytes;
    }
    if (!m_writing) {
        writeNext();
    }
}

void ChunkedAnswer::fail()
{
    std::lock_guard lock(m_mutex);
    m_failed = true;
    m_room.notify_all();
}

void ChunkedAnswer::writeNext()
{
    if (m_pending.empty()) {
        m_writing = false;
        if (m_finishing && m_done) {
            auto call = std::move(m_done);
            call(m_error);
        }
        return;
    }
    m_writing = true;
    // Set anew for each frame, so the timeout bounds one write and not the whole answer.
    m_stream.expires_after(m_writeTimeout);
    // The buffer points into the front frame, which must stay in place until written pops it;
    // push_back on a deque leaves it where it is.
    asio::async_write(m_stream, asio::buffer(m_pending.front()),
                      [self = shared_from_this()](beast::error_code ec, std::size_t) {
                          self->written(self->m_pending.front().size(), ec);
                      });
}

void ChunkedAnswer::written(std::size_t bytes, beast::error_code ec)
{
    m_pending.pop_front();
    {
        std::lock_guard lock(m_mutex);
        m_queued -= bytes;
        m_room.notify_all();
    }
    if (ec) {
        m_error = ec;
        m_pending.clear();
        // Called after the lock above is released, as fail takes the same mutex.
        fail();
    }
    // After an error the queue is empty, so this ends the writing and, if finish was called, hands
    // the error to done.
    writeNext();
}

} // namespace server
