#include "httpsession.h"

#include "httpserver.h"
#include "requestdecoder.h"
#include "requesthandler.h"
#include "workerpool.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

namespace server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// After an answer that ends the connection, what the client still sends is read and dropped
// for this long, so that closing does not reset the connection before the answer arrives.
constexpr std::chrono::milliseconds kLinger{500};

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
    if (ec == http::error::bad_field || ec == http::error::bad_value) {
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
}

HttpSession::~HttpSession()
{
    m_server.forget(this);
}

void HttpSession::start()
{
    readHeader();
}

void HttpSession::reject()
{
    m_started = std::chrono::steady_clock::now();
    m_verb = "-";
    m_target = "-";
    send(503,
         ErrorBody("SERVIDOR_OCUPADO", "O servidor está com o número máximo de conexões abertas. "
                                       "Tente novamente em instantes."),
         false);
}

void HttpSession::postCloseIfIdle()
{
    asio::post(m_stream.get_executor(), [self = shared_from_this()] {
        if (self->m_phase == Phase::Idle || self->m_phase == Phase::Reading) {
            self->close();
        }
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
            self->m_deadline.cancel();
            self->m_buffer.commit(n);
            if (ec || self->m_phase == Phase::Closed) {
                self->close(); // idle timeout or the client left: nothing to answer
                return;
            }
            self->readHeader();
        });
}

void HttpSession::readHeader()
{
    m_phase = Phase::Reading;
    m_started = std::chrono::steady_clock::now();
    m_verb = "-";
    m_target = "-";
    m_rows = 0;
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(m_server.limits().headerBytes));
    m_parser->body_limit(m_server.limits().bodyBytes);
    // One deadline for the whole header, however slowly its bytes arrive.
    armReadDeadline(m_server.limits().headerTimeout);
    http::async_read_header(m_stream, m_buffer, *m_parser,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                self->m_deadline.cancel();
                                self->onHeader(ec);
                            });
}

void HttpSession::onHeader(beast::error_code ec)
{
    if (ec) {
        failRead(ec);
        return;
    }
    const auto& header = m_parser->get();
    m_verb = std::string(header.method_string());
    m_target = std::string(header.target());
    if (beast::iequals(header[http::field::expect], "100-continue")) {
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        m_stream.expires_after(m_server.limits().writeTimeout);
        asio::async_write(m_stream, asio::buffer(kContinue),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) {
                                  self->close();
                                  return;
                              }
                              self->readBody();
                          });
        return;
    }
    readBody();
}

void HttpSession::armReadDeadline(std::chrono::milliseconds timeout)
{
    // Our own timer rather than the stream's: on expiry it cancels the read but keeps the
    // socket open, so that the client still gets a 408.
    m_timedOut = false;
    m_stream.expires_never();
    m_deadline.expires_after(timeout);
    // A wait that fired just as its read finished must not cancel the next read.
    unsigned generation = ++m_deadlineGeneration;
    m_deadline.async_wait([self = shared_from_this(), generation](beast::error_code ec) {
        if (!ec && generation == self->m_deadlineGeneration &&
            (self->m_phase == Phase::Idle || self->m_phase == Phase::Reading)) {
            self->m_timedOut = true;
            beast::error_code ignored;
            self->m_stream.socket().cancel(ignored);
        }
    });
}

void HttpSession::readBody()
{
    armReadDeadline(m_server.limits().bodyTimeout);
    http::async_read(m_stream, m_buffer, *m_parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         self->m_deadline.cancel();
                         self->onBody(ec);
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
    if (m_timedOut) {
        send(408, ErrorBody("TEMPO_ESGOTADO", "Tempo esgotado lendo o pedido."), false);
    } else if (ec == http::error::header_limit) {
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
            Reply reply =
                m_server.handler().handle(request.method_string(), request.target(),
                                          request[http::field::authorization], request.body());
            slot.reset();
            m_server.inlineTook(std::chrono::steady_clock::now() - t0);
            m_rows = reply.rows;
            send(reply.status, std::move(reply.body), keepAlive, reply.allow);
            return;
        }
    }
    auto work = asio::make_work_guard(m_stream.get_executor());
    m_server.workers().post([self = shared_from_this(), request = std::move(request), keepAlive,
                             work = std::move(work)]() mutable {
        Reply reply =
            self->m_server.handler().handle(request.method_string(), request.target(),
                                            request[http::field::authorization], request.body());
        asio::post(self->m_stream.get_executor(),
                   [self, reply = std::move(reply), keepAlive, work = std::move(work)]() mutable {
                       self->m_rows = reply.rows;
                       self->send(reply.status, std::move(reply.body), keepAlive, reply.allow);
                   });
    });
}

void HttpSession::send(unsigned status, std::string body, bool keepAlive, const std::string& allow)
{
    if (m_phase == Phase::Closed) {
        return;
    }
    m_phase = Phase::Processing;
    m_response = {};
    m_response.result(status);
    m_response.version(11);
    m_response.set(http::field::server, "appserver");
    m_response.set(http::field::content_type, "application/json; charset=utf-8");
    if (!allow.empty()) {
        m_response.set(http::field::allow, allow);
    }
    m_response.keep_alive(keepAlive && !m_server.draining());
    m_response.body() = std::move(body);
    m_response.prepare_payload();
    m_stream.expires_after(m_server.limits().writeTimeout);
    http::async_write(m_stream, m_response,
                      [self = shared_from_this(), status](beast::error_code ec, std::size_t) {
                          double ms = std::chrono::duration<double, std::milli>(
                                          std::chrono::steady_clock::now() - self->m_started)
                                          .count();
                          self->m_server.log().write(self->m_peer, self->m_verb, self->m_target,
                                                     status, self->m_rows, ms);
                          if (ec) {
                              self->close();
                          } else if (!self->m_response.keep_alive()) {
                              self->linger();
                          } else {
                              self->waitForRequest();
                          }
                      });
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
                                 if (ec || self->m_phase == Phase::Closed) {
                                     self->close();
                                 } else {
                                     self->drain();
                                 }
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
