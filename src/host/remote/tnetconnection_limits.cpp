// The answer limits of TNetConnection, checked while the bytes arrive, so that an answer too large
// or too deep is refused before it costs memory.
#include "packetreader.h"
#include "tnetconnection_internal.h"

namespace netconnection {

TNetLimits& defaults()
{
    static TNetLimits limits;
    return limits;
}

bool TReceiver::accept(const char* data, std::size_t size)
{
    // The headers are in when the first bytes of the body arrive, so status and declared length
    // are read once, here. An error body stays out of the sink because errorEnvelope() needs it
    // whole.
    if (!sized) {
        sized = true;
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        toSink = sink && status >= 200 && status < 300;
        curl_off_t declared = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared);
        if (declared > 0 && static_cast<std::size_t>(declared) > limits->maxAnswerBytes) {
            refuseSize(static_cast<std::size_t>(declared));
            return false;
        }
        if (declared > 0 && !toSink) {
            body->reserve(static_cast<std::size_t>(declared) + platform::kJsonPadding);
        }
    }
    // Checked before the bytes are kept, which also covers answers without a declared length (-1);
    // an answer of exactly the limit passes.
    if (received + size > limits->maxAnswerBytes) {
        refuseSize(received + size);
        return false;
    }
    if (!gauge.feed(data, size, limits->maxNestingDepth)) {
        refusal = nestingRefusal(limits->maxNestingDepth);
        return false;
    }
    received += size;
    if (toSink) {
        sinkStopped = !(*sink)(data, size);
        return !sinkStopped;
    }
    makeRoom(size);
    body->append(data, size);
    return true;
}

void TReceiver::makeRoom(std::size_t more)
{
    const std::size_t needed = body->size() + more + platform::kJsonPadding;
    if (body->capacity() >= needed) {
        return;
    }
    // With a limit of 1024 MiB, padding left aside, a need of 100 MiB halves 1024 down to 128, as
    // 64 would be too small. accept() has already checked the limit, so the full size is enough.
    std::size_t next = limits->maxAnswerBytes + platform::kJsonPadding;
    while (next / 2 >= needed && next / 2 > body->capacity()) {
        next /= 2;
    }
    // A new string of exactly that capacity (reserve on the old one may round it up).
    std::string grown;
    grown.reserve(next);
    grown.append(*body);
    body->swap(grown);
}

void TReceiver::refuseSize(std::size_t bytes)
{
    refusal = sizeRefusal(bytes, limits->maxAnswerBytes);
}

size_t receiveBody(char* data, size_t size, size_t count, void* target)
{
    // Returning 0 for refused bytes makes libcurl abort the transfer; perform() then looks at
    // sinkStopped and refusal before curl's code.
    return static_cast<TReceiver*>(target)->accept(data, size * count) ? size * count : 0;
}

} // namespace netconnection

TNetLimits TNetConnection::defaultLimits()
{
    return netconnection::defaults();
}

void TNetConnection::setDefaultLimits(const TNetLimits& limits)
{
    netconnection::defaults() = limits;
}
