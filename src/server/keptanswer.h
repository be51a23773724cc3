// An answer the answer cache keeps, held in an anonymous memory file (memfd) rather than in the
// heap: a connection sends it with sendfile, so the kernel passes the file's pages to the socket
// instead of copying every byte from user memory into buffers it must first allocate and clear
// (two thirds of the time of sending a kept list of tens of megabytes). Read back through a
// mapping of the same pages.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace server {

class KeptAnswer
{
public:
    //! A new, empty answer; null when the system has no memory file to give.
    static std::unique_ptr<KeptAnswer> Create();
    ~KeptAnswer();
    KeptAnswer(const KeptAnswer&) = delete;
    KeptAnswer& operator=(const KeptAnswer&) = delete;

    //! Adds bytes at the end; false when the memory file cannot take them (then drop it).
    bool append(std::string_view bytes);
    //! Ends the writing: maps what was appended for reading. False when it cannot be mapped.
    bool seal();

    //! After seal(): the bytes, and the file descriptor to send them from.
    std::string_view text() const { return {m_data, m_size}; }
    std::size_t size() const { return m_size; }
    int fd() const { return m_fd; }

private:
    explicit KeptAnswer(int fd) : m_fd(fd) {}

    int m_fd;
    std::size_t m_size = 0;
    const char* m_data = nullptr; // the read-only mapping, once sealed
};

//! The bytes kept as a sealed answer; null when the system cannot hold it so (the caller then
//! sends its own copy and keeps nothing).
std::shared_ptr<const KeptAnswer> KeepAnswer(std::string_view bytes);

} // namespace server
