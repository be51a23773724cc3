#include "accesslog.h"

#include <chrono>
#include <ctime>
#include <string>

namespace server {

namespace {

// Printable ASCII only, no query string, at most 120 characters.
std::string cleaned(std::string_view s)
{
    s = s.substr(0, s.find('?'));
    std::string out;
    for (char c : s.substr(0, 120)) {
        auto u = static_cast<unsigned char>(c);
        out += (u > 0x20 && u < 0x7F) ? c : '_';
    }
    if (s.size() > 120) {
        out += "...";
    }
    return out.empty() ? "-" : out;
}

} // namespace

void AccessLog::write(std::string_view peer, std::string_view verb, std::string_view target,
                      unsigned status, std::size_t rows, double milliseconds)
{
    if (!m_out) {
        return;
    }
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::string v = cleaned(verb), p = cleaned(target);
    std::lock_guard lock(m_mutex);
    std::fprintf(m_out, "%s %s %s %s %u rows=%zu ms=%.1f\n", stamp, std::string(peer).c_str(),
                 v.c_str(), p.c_str(), status, rows, milliseconds);
    std::fflush(m_out);
}

} // namespace server
