// One line per request: time, peer, method, target, status, rows, milliseconds and, for some
// refusals, what was refused (an argument's position and column). Request bodies and headers
// (the token among them) are never written; targets are cut and cleaned first.
#pragma once

#include <cstdio>
#include <mutex>
#include <string_view>

namespace server {

class AccessLog
{
public:
    //! Writes to out (not owned); nullptr writes nothing.
    explicit AccessLog(std::FILE* out) : m_out(out) {}

    void write(std::string_view peer, std::string_view verb, std::string_view target,
               unsigned status, std::size_t rows, double milliseconds,
               std::string_view detail = {});
    //! A line about the data a request met (a stored row fitted to its packet), after the
    //! request's own line.
    void note(std::string_view peer, std::string_view text);

private:
    std::mutex m_mutex;
    std::FILE* m_out;
};

} // namespace server
