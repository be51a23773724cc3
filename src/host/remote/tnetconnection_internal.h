// What the files of TNetConnection share; internal to the host library. The connection itself
// (tnetconnection.cpp) keeps the session with the server, the transport (tnetconnection_transport)
// runs one HTTP request, the limits (tnetconnection_limits) refuse an answer as it arrives, and
// the messages (tnetconnection_messages) say to the user what went wrong.
#pragma once

#include "jsonnesting.h"
#include "tnetconnection.h"

#include <QString>
#include <cstddef>
#include <curl/curl.h>
#include <string>

namespace netconnection {

// Transport

//! Initialises libcurl for the process, once.
void initCurlOnce();

// Limits

//! The limits that new connections start with.
TNetLimits& defaults();

//! Where curl's bytes go: one buffer sized from Content-Length, with room for the JSON parser's
//! padding, and the limits checked as the bytes arrive.
struct TReceiver
{
    CURL* curl = nullptr;
    const TNetLimits* limits = nullptr;
    std::string* body = nullptr;
    //! Where a successful answer's body goes instead of body, when set.
    const TNetConnection::TBodySink* sink = nullptr;
    platform::TJsonNestingGauge gauge;
    bool sized = false;
    bool toSink = false;      //!< this answer's body goes to sink
    bool sinkStopped = false; //!< the sink refused bytes
    std::size_t received = 0; //!< bytes of the body so far
    QString refusal;          //!< why the answer was refused; empty while it is accepted

    bool accept(const char* data, std::size_t size);
    //! Room for `more` bytes and the padding. An answer of unknown length grows through the
    //! limit halved again and again: the last step copies at most half the limit into a buffer
    //! of the limit, so receiving never holds more than the limit (the string's own doubling
    //! would copy almost the limit into twice the limit).
    void makeRoom(std::size_t more);
    void refuseSize(std::size_t bytes);
};

//! curl's write callback over a TReceiver.
size_t receiveBody(char* data, size_t size, size_t count, void* target);

// Messages

//! A size as users read it: "4.096 bytes", "1.024 MiB", "85,6 MiB".
QString sizeText(std::size_t bytes);
//! Why an answer deeper than `limit` was refused, to follow "A resposta ... ".
QString nestingRefusal(int limit);
//! Why an answer of `bytes` was refused, to follow "A resposta ... ".
QString sizeRefusal(std::size_t bytes, std::size_t limit);
//! An error body in the server's own form, for responses that carry none (a proxy's page).
std::string errorEnvelope(long status, const std::string& body);

//! The failures of a request, as the user reads them; `endpoint` is "host:port".
std::string startFailure();
std::string tokenInClearText(const QString& endpoint);
//! `forMethod`: " para <the buyer's words of the method>", or empty (TNetConnection::forMethod).
std::string cancelled(const QString& endpoint, const QString& forMethod, bool connecting,
                      bool writes);
std::string answerRefused(const QString& endpoint, const QString& forMethod,
                          const QString& refusal);
std::string noAnswer(const QString& endpoint, long callTimeoutMs);
//! The answer began and its connection closed before its end (a server that stopped part way).
std::string cutShort(const QString& endpoint, const QString& forMethod, bool writes);
std::string notConnected(const QString& endpoint, CURLcode code, long connectTimeoutMs);
std::string notReady(const QString& endpoint, long status);

} // namespace netconnection
