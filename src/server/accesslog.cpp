/*
 * Formats one line of text per call and appends it to the stream given to the constructor. write
 * passes verb, target and detail through cleaned, which also turns blanks into '_' so that the
 * fields stay separable; note keeps blanks, its text being the last field. Both build their texts
 * before taking the mutex, which covers only the print and the flush, so lines from several
 * threads do not mix.
 */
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
    // A target such as "?a=1" is empty once its query is gone; the dash keeps the field count.
    return out.empty() ? "-" : out;
}

std::string stampNow()
{
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return stamp;
}

} // namespace

void AccessLog::note(std::string_view peer, std::string_view text)
{
    if (!m_out) {
        return;
    }
    std::string line;
    for (char c : text.substr(0, 300)) {
        auto u = static_cast<unsigned char>(c);
        line += (u >= 0x20 && u < 0x7F) ? c : '_';
    }
    // Taken before the lock, so neighbouring lines can be slightly out of time order.
    std::string stamp = stampNow();
    std::lock_guard lock(m_mutex);
    std::fprintf(m_out, "%s %s nota: %s\n", stamp.c_str(), std::string(peer).c_str(), line.c_str());
    std::fflush(m_out);
}

void AccessLog::write(std::string_view peer, std::string_view verb, std::string_view target,
                      unsigned status, std::size_t rows, double milliseconds,
                      std::string_view detail)
{
    if (!m_out) {
        return;
    }
    std::string stamp = stampNow();
    std::string v = cleaned(verb), p = cleaned(target);
    std::string d = detail.empty() ? "" : " " + cleaned(detail);
    std::lock_guard lock(m_mutex);
    std::fprintf(m_out, "%s %s %s %s %u rows=%zu ms=%.1f%s\n", stamp.c_str(),
                 std::string(peer).c_str(), v.c_str(), p.c_str(), status, rows, milliseconds,
                 d.c_str());
    std::fflush(m_out);
}

} // namespace server
