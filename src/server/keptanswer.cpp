#include "keptanswer.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

namespace server {

std::unique_ptr<KeptAnswer> KeptAnswer::Create()
{
    int fd = ::memfd_create("appserver-answer", MFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::unique_ptr<KeptAnswer>(new KeptAnswer(fd));
}

KeptAnswer::~KeptAnswer()
{
    if (m_data && m_size > 0) {
        ::munmap(const_cast<char*>(m_data), m_size);
    }
    ::close(m_fd);
}

bool KeptAnswer::append(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        m_size += static_cast<std::size_t>(n);
    }
    return true;
}

bool KeptAnswer::seal()
{
    if (m_size == 0) {
        m_data = "";
        return true;
    }
    void* mapped = ::mmap(nullptr, m_size, PROT_READ, MAP_SHARED, m_fd, 0);
    if (mapped == MAP_FAILED) {
        return false;
    }
    m_data = static_cast<const char*>(mapped);
    return true;
}

std::shared_ptr<const KeptAnswer> KeepAnswer(std::string_view bytes)
{
    std::unique_ptr<KeptAnswer> kept = KeptAnswer::Create();
    if (!kept || !kept->append(bytes) || !kept->seal()) {
        return nullptr;
    }
    return kept;
}

} // namespace server
