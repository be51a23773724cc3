#include "httpsession.h"

#include "chunkedanswer.h"
#include "httpserver.h"
#include "keptanswer.h"
#include "requestdecoder.h"
#include "requesthandler.h"
#include "workerpool.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <sys/sendfile.h>
#include <sys/socket.h>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// After an answer that ends the connection, what the client still sends is read and dropped
// for this long, so that closing does not reset the connection before the answer arrives.
constexpr std::chrono::milliseconds kLinger{500};

// Room in the read buffer beyond the header limit, for the framing lines of chunks and the
// start of a pipelined request. It bounds what a trailer can hold in memory before it is
// counted: one that does not fit is refused like a header over the limit.
constexpr std::size_t kReadSlack = std::size_t{16} * 1024;

std::string sizeText(std::size_t bytes)
{
    if (bytes % (std::size_t{1024} * 1024) == 0) {
        return std::to_string(bytes / (std::size_t{1024} * 1024)) + " MiB";
    }
    return std::to_string(bytes / 1024) + " KiB";
}

// What is wrong with a request the parser refused, for the error message.
std::string malformation(beast::error_code ec)
{
    if (ec == http::error::bad_chunk || ec == http::error::bad_chunk_extension) {
        return "tamanho de bloco (chunk) inválido";
    }
    if (ec == http::error::bad_content_length || ec == http::error::bad_transfer_encoding) {
        return "Content-Length ou Transfer-Encoding inválido ou os dois juntos";
    }
    if (ec == http::error::bad_line_ending) {
        return "linha sem CRLF";
    }
    if (ec == http::error::bad_method || ec == http::error::bad_target ||
        ec == http::error::bad_version) {
        return "linha de pedido inválida";
    }
    if (ec == http::error::bad_field || ec == http::error::bad_value ||
        ec == http::error::bad_transfer_encoding) {
        return "cabeçalho inválido";
    }
    return ec.message();
}

// The methods that read a few rows by key; the long lists (GetProduto, GetFornecedor) and the
// write stay on the workers.
bool IsShortRead(std::string_view verb, std::string_view target)
{
    if (verb != "POST") {
        return false;
    }
    try {
        Method m = DecodeTarget(target);
        return m == Method::GetPrazoPgto || m == Method::GetParaSupri ||
               m == Method::GetMovopItemCot || m == Method::GetPesqListas;
    } catch (const std::exception&) {
        return false; // answered (with its error) by the workers
    }
}

} // namespace

HttpSession::HttpSession(asio::ip::tcp::socket socket, HttpServer& server)
    : m_stream(std::move(socket)), m_server(server), m_deadline(m_stream.get_executor())
{
    beast::error_code ec;
    auto remote = m_stream.socket().remote_endpoint(ec);
    m_peer = ec ? "-" : remote.address().to_string();
    m_buffer.max_size(server.limits().headerBytes + kReadSlack);
}

HttpSession::~HttpSession()
{
    if (m_admitted) {
        m_server.admission().release(m_peer);
    }
    m_server.forget(this);
}

template <typename Step> void HttpSession::guarded(Step&& step) noexcept
{
    try {
        step();
    } catch (const std::exception& e) {
        endByFault(e.what());
    } catch (...) {
        endByFault("unknown exception");
    }
}

void HttpSession::endByFault(const char* what) noexcept
{
    std::fprintf(stderr, "appserver: connection from %s ended by a fault: %s\n", m_peer.c_str(),
                 what);
    try {
        close();
    } catch (...) { // nothing is left to do for this connection; its socket goes with it
        m_phase = Phase::Closed;
    }
}

void HttpSession::start() noexcept
{
    guarded([&] {
        switch (m_server.admission().admit(m_peer)) {
        case ConnectionAdmission::Verdict::Admitted:
            m_admitted = true;
            readHeader();
            return;
        case ConnectionAdmission::Verdict::AddressFull:
            reject("O servidor está com o número máximo de conexões abertas deste endereço. "
                   "Feche conexões sem uso ou tente novamente em instantes.");
            return;
        case ConnectionAdmission::Verdict::Full:
            reject("O servidor está com o número máximo de conexões abertas. "
                   "Tente novamente em instantes.");
            return;
        }
    });
}

void HttpSession::reject(const std::string& message)
{
    m_started = std::chrono::steady_clock::now();
    m_verb = "-";
    m_target = "-";
    send(503, ErrorBody("SERVIDOR_OCUPADO", message), false);
}

void HttpSession::postCloseIfIdle()
{
    asio::post(m_stream.get_executor(), [self = shared_from_this()] {
        self->guarded([&] {
            if (self->m_phase == Phase::Idle || self->m_phase == Phase::Reading) {
                self->close();
            }
        });
    });
}

void HttpSession::waitForRequest()
{
    if (m_server.draining()) {
        close();
        return;
    }
    if (m_buffer.size() > 0) { // the client sent the next request already
        readHeader();
        return;
    }
    m_phase = Phase::Idle;
    armReadDeadline(m_server.limits().idleTimeout);
    m_stream.async_read_some(
        m_buffer.prepare(4096), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->guarded([&] {
                self->m_deadline.cancel();
                self->m_buffer.commit(n);
                if (ec || self->m_phase == Phase::Closed) {
                    self->close(); // idle timeout or the client left: nothing to answer
                    return;
                }
                self->readHeader();
            });
        });
}

void HttpSession::readHeader()
{
    m_phase = Phase::Reading;
    m_started = std::chrono::steady_clock::now();
    m_verb = "-";
    m_target = "-";
    m_rows = 0;
    m_logDetail.clear();
    m_notes.clear();
    m_parser.emplace(m_buffer, m_server.limits().headerBytes, m_server.limits().bodyBytes);
    m_timedOut = false;
    beast::error_code ec;
    std::size_t parsed = 0;
    if (parseBuffered(false, ec, parsed)) {
        onHeader(ec, parsed);
        return;
    }
    // One deadline for the whole header, however slowly its bytes arrive, and a shorter one
    // for its first line: a connection that has not even sent that gives its slot back soon.
    armReadDeadline(m_server.limits().headerTimeout, m_server.limits().requestLineTimeout);
    http::async_read_header(
        m_stream, m_buffer, *m_parser,
        [self = shared_from_this(), parsed](beast::error_code ec, std::size_t n) {
            self->guarded([&] {
                self->m_deadline.cancel();
                self->onHeader(ec, parsed + n);
            });
        });
}

bool HttpSession::parseBuffered(bool wholeMessage, beast::error_code& ec, std::size_t& used)
{
    // A request that arrived whole, the usual one, is parsed from the buffer at once: there is
    // no read to wait for, so no deadline to arm and cancel and no completion to queue.
    m_parser->eager(wholeMessage);
    while (!(wholeMessage ? m_parser->is_done() : m_parser->is_header_done())) {
        if (m_buffer.size() == 0) {
            return false;
        }
        std::size_t n = m_parser->put(m_buffer.data(), ec);
        m_buffer.consume(n);
        used += n;
        if (ec == http::error::need_more) {
            ec = {};
            return false;
        }
        if (ec) {
            return true;
        }
    }
    return true;
}

void HttpSession::onHeader(beast::error_code ec, std::size_t headerBytes)
{
    if (ec) {
        failRead(ec);
        return;
    }
    m_parser->setHeaderBytes(headerBytes);
    const auto& header = m_parser->get();
    m_verb = std::string(header.method_string());
    m_target = std::string(header.target());
    if (beast::iequals(header[http::field::expect], "100-continue")) {
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        m_stream.expires_after(m_server.limits().writeTimeout);
        asio::async_write(m_stream, asio::buffer(kContinue),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              self->guarded([&] {
                                  if (ec) {
                                      self->close();
                                      return;
                                  }
                                  self->readBody();
                              });
                          });
        return;
    }
    readBody();
}

void HttpSession::armReadDeadline(std::chrono::milliseconds timeout,
                                  std::chrono::milliseconds firstLine)
{
    // Our own timer rather than the stream's: on expiry it cancels the read but keeps the
    // socket open, so that the client still gets a 408.
    m_timedOut = false;
    m_stream.expires_never();
    m_readDeadline = std::chrono::steady_clock::now() + timeout;
    m_awaitingFirstLine = firstLine.count() > 0 && firstLine < timeout;
    m_deadline.expires_after(m_awaitingFirstLine ? firstLine : timeout);
    // A wait that fired just as its read finished must not cancel the next read.
    waitForDeadline(++m_deadlineGeneration);
}

void HttpSession::waitForDeadline(unsigned generation)
{
    m_deadline.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
        self->guarded([&] {
            if (ec || generation != self->m_deadlineGeneration ||
                (self->m_phase != Phase::Idle && self->m_phase != Phase::Reading)) {
                return;
            }
            if (self->m_awaitingFirstLine && self->hasFirstLine()) {
                self->m_awaitingFirstLine = false;
                self->m_deadline.expires_at(self->m_readDeadline);
                self->waitForDeadline(generation);
                return;
            }
            self->m_timedOut = true;
            beast::error_code ignored;
            self->m_stream.socket().cancel(ignored);
        });
    });
}

bool HttpSession::hasFirstLine() const
{
    // The header being read stays in the buffer until it is complete.
    auto data = m_buffer.data();
    std::string_view read(static_cast<const char*>(data.data()), data.size());
    return read.find('\n') != std::string_view::npos;
}

void HttpSession::readBody()
{
    beast::error_code ec;
    std::size_t parsed = 0;
    if (parseBuffered(true, ec, parsed)) {
        onBody(ec);
        return;
    }
    armReadDeadline(m_server.limits().bodyTimeout);
    http::async_read(m_stream, m_buffer, *m_parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         self->guarded([&] {
                             self->m_deadline.cancel();
                             self->onBody(ec);
                         });
                     });
}

void HttpSession::onBody(beast::error_code ec)
{
    if (ec) {
        failRead(ec);
        return;
    }
    process();
}

void HttpSession::failRead(beast::error_code ec)
{
    if (m_phase == Phase::Closed || (ec == asio::error::operation_aborted && !m_timedOut)) {
        close();
        return;
    }
    const ParserRefusal& refusal = m_parser->refusal();
    if (refusal.status && !m_timedOut) {
        // Refused after its request line was read: the log names what was refused.
        m_verb = std::string(m_parser->get().method_string());
        m_target = std::string(m_parser->get().target());
        send(refusal.status, ErrorBody(refusal.code, refusal.message), false);
    } else if (m_timedOut) {
        send(408, ErrorBody("TEMPO_ESGOTADO", "Tempo esgotado lendo o pedido."), false);
    } else if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
        // An overflow of the read buffer is a header or trailer line longer than the limit.
        send(431,
             ErrorBody("CABECALHO_GRANDE_DEMAIS", "Os cabeçalhos do pedido passam de " +
                                                      sizeText(m_server.limits().headerBytes) +
                                                      "."),
             false);
    } else if (ec == http::error::body_limit) {
        send(413,
             ErrorBody("PEDIDO_GRANDE_DEMAIS",
                       "O corpo do pedido passa de " + sizeText(m_server.limits().bodyBytes) + "."),
             false);
    } else if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
               ec != http::error::end_of_stream && ec != http::error::partial_message) {
        send(400, ErrorBody("HTTP_MALFORMADO", "Pedido HTTP malformado: " + malformation(ec) + "."),
             false);
    } else {
        close(); // the client closed or reset the connection
    }
}

void HttpSession::process()
{
    m_phase = Phase::Processing;
    m_stream.expires_never();
    auto request = m_parser->release();
    bool keepAlive = request.keep_alive();
    // A short read runs here, on the I/O thread, saving two thread hops, while another I/O
    // thread is left free: a slow database then delays this connection only, never the
    // reading, the deadlines or the answers of the others.
    if (IsShortRead(request.method_string(), request.target())) {
        if (auto slot = m_server.inlineSlot()) {
            auto t0 = std::chrono::steady_clock::now();
            Reply reply = answer(request);
            slot.reset();
            m_server.inlineTook(std::chrono::steady_clock::now() - t0);
            noteKnownAddress(reply);
            m_rows = reply.rows;
            m_logDetail = std::move(reply.logDetail);
            m_notes = std::move(reply.notes);
            m_dataVersion = reply.dataVersion;
            sendReply(reply, keepAlive);
            return;
        }
    }
    auto work = asio::make_work_guard(m_stream.get_executor());
    // HTTP/1.1 takes a long answer in chunks while it is still being written.
    std::shared_ptr<ChunkedAnswer> chunked;
    if (request.version() >= 11) {
        chunked = std::make_shared<ChunkedAnswer>(
            m_stream, shared_from_this(), m_server.limits().writeTimeout,
            keepAlive && !m_server.draining(),
            [&handler = m_server.handler()] { return handler.dataVersion(); });
    }
    m_server.workers().post([self = shared_from_this(), request = std::move(request), keepAlive,
                             chunked, work = std::move(work)]() mutable {
        Reply reply = self->answer(request, chunked.get());
        DeferredWork keep = std::move(reply.keepLater); // runs once the rest is posted
        asio::post(self->m_stream.get_executor(),
                   [self, reply = std::move(reply), keepAlive, chunked = std::move(chunked),
                    work = std::move(work)]() mutable {
                       self->guarded([&] {
                           self->noteKnownAddress(reply);
                           self->m_rows = reply.rows;
                           self->m_logDetail = std::move(reply.logDetail);
                           self->m_notes = std::move(reply.notes);
                           if (reply.streamed) {
                               self->sendRest(*chunked, reply.status, reply.body,
                                              keepAlive && !self->m_server.draining());
                           } else {
                               self->m_dataVersion = reply.dataVersion;
                               self->sendReply(reply, keepAlive);
                           }
                       });
                   });
    });
}

void HttpSession::sendRest(ChunkedAnswer& chunked, unsigned status, const std::string& rest,
                           bool keepAlive)
{
    if (m_phase == Phase::Closed) {
        chunked.fail();
        return;
    }
    if (status != 200) { // a fault after the answer began: the client sees it cut short
        chunked.fail();
        m_server.log().write(m_peer, m_verb, m_target, status, m_rows, 0, m_logDetail);
        close();
        return;
    }
    chunked.finish(rest, [self = shared_from_this(), keepAlive](beast::error_code ec) {
        self->guarded([&] { self->onWritten(ec, 200, keepAlive); });
    });
}

void HttpSession::noteKnownAddress(const Reply& reply)
{
    // Only a caller that holds the token and was served may use the reserved slots: a health
    // check or a refused call proves nothing about the address.
    if (reply.authenticated && reply.status < 300) {
        m_server.admission().completed(m_peer);
    }
}

template <typename Body>
void HttpSession::prepareHead(http::response<Body>& response, unsigned status, bool keepAlive,
                              const std::string& allow)
{
    m_phase = Phase::Processing;
    response = {};
    response.result(status);
    response.version(11);
    response.set(http::field::server, "appserver");
    response.set(http::field::content_type, "application/json; charset=utf-8");
    if (!allow.empty()) {
        response.set(http::field::allow, allow);
    }
    if (m_dataVersion) { // the answer of a method; not a refusal of the transport's own
        response.set("Sup-Data-Version", std::to_string(*std::exchange(m_dataVersion, {})));
    }
    response.keep_alive(keepAlive && !m_server.draining());
}

void HttpSession::send(unsigned status, std::string body, bool keepAlive, const std::string& allow)
{
    if (m_phase == Phase::Closed) {
        return;
    }
    prepareHead(m_response, status, keepAlive, allow);
    m_response.body() = std::move(body);
    m_response.prepare_payload();
    m_stream.expires_after(m_server.limits().writeTimeout);
    http::async_write(m_stream, m_response,
                      [self = shared_from_this(), status](beast::error_code ec, std::size_t) {
                          self->guarded(
                              [&] { self->onWritten(ec, status, self->m_response.keep_alive()); });
                      });
}

void HttpSession::send(unsigned status, std::shared_ptr<const KeptAnswer> kept, bool keepAlive)
{
    if (m_phase == Phase::Closed) {
        return;
    }
    // The header as the message above would have it: Content-Length comes last there too.
    http::response<http::empty_body> head;
    prepareHead(head, status, keepAlive, {});
    head.content_length(kept->size());
    std::ostringstream text;
    text << head.base();
    m_keptHead = text.str();
    m_keptKeepAlive = head.keep_alive();
    m_kept = std::move(kept);
    m_keptSent = 0;
    // One deadline for the whole answer, as a written message has.
    m_deadline.expires_after(m_server.limits().writeTimeout);
    m_deadline.async_wait(
        [self = shared_from_this(), generation = ++m_deadlineGeneration](beast::error_code ec) {
            if (!ec && generation == self->m_deadlineGeneration && self->m_kept) {
                beast::error_code ignored;
                self->m_stream.socket().cancel(ignored);
            }
        });
    sendKeptPart(status);
}

void HttpSession::sendKeptPart(unsigned status)
{
    auto& socket = m_stream.socket();
    beast::error_code ec;
    socket.native_non_blocking(true, ec);
    int fd = socket.native_handle();
    std::size_t total = m_keptHead.size() + m_kept->size();
    while (!ec && m_keptSent < total) {
        ssize_t n;
        if (m_keptSent < m_keptHead.size()) {
            // MSG_MORE: the header leaves with the first bytes of the body.
            n = ::send(fd, m_keptHead.data() + m_keptSent, m_keptHead.size() - m_keptSent,
                       MSG_MORE | MSG_NOSIGNAL);
        } else {
            off_t offset = static_cast<off_t>(m_keptSent - m_keptHead.size());
            n = ::sendfile(fd, m_kept->fd(), &offset, total - m_keptSent);
        }
        if (n > 0) {
            m_keptSent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            socket.async_wait(asio::ip::tcp::socket::wait_write,
                              [self = shared_from_this(), status](beast::error_code waited) {
                                  self->guarded([&] {
                                      if (waited) {
                                          self->keptWritten(waited, status);
                                      } else {
                                          self->sendKeptPart(status);
                                      }
                                  });
                              });
            return;
        } else {
            ec = n == 0 ? asio::error::make_error_code(asio::error::connection_reset)
                        : beast::error_code(errno, boost::system::system_category());
        }
    }
    keptWritten(ec, status);
}

void HttpSession::keptWritten(beast::error_code ec, unsigned status)
{
    ++m_deadlineGeneration;
    m_deadline.cancel();
    m_kept.reset();
    std::string().swap(m_keptHead);
    onWritten(ec, status, m_keptKeepAlive);
}

void HttpSession::sendReply(Reply& reply, bool keepAlive)
{
    if (reply.kept && reply.kept->fd() >= 0) {
        send(reply.status, std::move(reply.kept), keepAlive);
    } else if (reply.kept) { // a small one: copied, as an answer of its own would be written
        send(reply.status, std::string(reply.kept->text()), keepAlive, reply.allow);
    } else {
        send(reply.status, std::move(reply.body), keepAlive, reply.allow);
    }
}

void HttpSession::onWritten(beast::error_code ec, unsigned status, bool keepAlive)
{
    // A kept-alive connection may idle for long: the answer it wrote goes now, not when the
    // next one replaces it. Assigning an empty message would keep the body's buffer (a short
    // string is copied into it), so the buffer is swapped out.
    m_response = {};
    std::string().swap(m_response.body());
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_started)
            .count();
    m_server.log().write(m_peer, m_verb, m_target, status, m_rows, ms, m_logDetail);
    for (const std::string& note : m_notes) {
        m_server.log().note(m_peer, note);
    }
    if (ec) {
        close();
    } else if (!keepAlive) {
        linger();
    } else {
        waitForRequest();
    }
}

Reply HttpSession::answer(const Request& request, AnswerSink* sink) noexcept
{
    try {
        return m_server.handler().handle(request.method_string(), request.target(),
                                         request[http::field::authorization], request.body(),
                                         request["Sup-Min-Version"], sink);
    } catch (...) {
        return {500, ErrorBody("ERRO_INTERNO", "Erro interno do servidor."), 0, {}, {}, {}};
    }
}

void HttpSession::linger()
{
    beast::error_code ignored;
    m_stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    m_phase = Phase::Idle;
    m_stream.expires_after(kLinger); // one deadline for the whole drain
    drain();
}

void HttpSession::drain()
{
    m_buffer.clear();
    m_stream.async_read_some(m_buffer.prepare(16384),
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 self->guarded([&] {
                                     if (ec || self->m_phase == Phase::Closed) {
                                         self->close();
                                     } else {
                                         self->drain();
                                     }
                                 });
                             });
}

void HttpSession::close()
{
    if (m_phase == Phase::Closed) {
        return;
    }
    m_phase = Phase::Closed;
    m_deadline.cancel();
    beast::error_code ignored;
    m_stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_stream.close();
}

} // namespace server
