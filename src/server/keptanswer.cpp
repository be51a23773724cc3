/*
 * Keeps one answer's bytes readable through text() for the object's life, from a read-only mapped
 * memory file or a heap string, with m_fd telling the destructor which it is.
 */
#include "keptanswer.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace server {

std::atomic<int> KeptAnswer::s_files{0};

KeptAnswer::KeptAnswer(std::string bytes)
{
    if (bytes.size() >= kFileBytes && toFile(bytes)) {
        return;
    }
    m_heap = std::move(bytes);
    // Taken only after the move, because a short string stores its characters inside the object
    // itself.
    m_data = m_heap.data();
    m_size = m_heap.size();
}

KeptAnswer::~KeptAnswer()
{
    if (m_fd >= 0) {
        ::munmap(const_cast<char*>(m_data), m_size);
        ::close(m_fd);
        --s_files;
    }
}

bool KeptAnswer::toFile(std::string_view bytes)
{
    // Counting before opening keeps two threads from both taking the last place: with 128 open,
    // the next call gets 129, gives it back and returns false.
    if (++s_files > kMaxFiles) {
        --s_files;
        return false;
    }
    int fd = ::memfd_create("appserver-answer", MFD_CLOEXEC);
    std::string_view left = bytes;
    while (fd >= 0 && !left.empty()) {
        ssize_t n = ::write(fd, left.data(), left.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        left.remove_prefix(static_cast<std::size_t>(n));
    }
    void* mapped = fd >= 0 && left.empty()
                       ? ::mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0)
                       : MAP_FAILED;
    if (mapped == MAP_FAILED) { // no file, or no room for it: the heap keeps the bytes
        if (fd >= 0) {
            ::close(fd);
        }
        --s_files;
        return false;
    }
    m_fd = fd;
    m_data = static_cast<const char*>(mapped);
    m_size = bytes.size();
    return true;
}

} // namespace server
