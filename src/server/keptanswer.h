// An answer the answer cache keeps. A large one is held in an anonymous memory file (memfd)
// rather than in the heap: a connection sends it with sendfile, so the kernel passes the file's
// pages to the socket instead of copying every byte from user memory into buffers it must first
// allocate and clear (two thirds of the time of sending a kept list of tens of megabytes). Small
// answers, and large ones once kMaxFiles are open, stay in the heap: every file is a descriptor
// of the process, which also needs them for its connections.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace server {

class KeptAnswer
{
public:
    //! Answers from this size on go to a memory file.
    static constexpr std::size_t kFileBytes = std::size_t{4} << 20;
    //! Memory files open at most, over all caches of the process.
    static constexpr int kMaxFiles = 128;

    //! Keeps bytes: in a memory file when they are large and one can be had, else as they are.
    explicit KeptAnswer(std::string bytes);
    ~KeptAnswer();
    KeptAnswer(const KeptAnswer&) = delete;
    KeptAnswer& operator=(const KeptAnswer&) = delete;

    std::string_view text() const { return {m_data, m_size}; }
    std::size_t size() const { return m_size; }
    //! The memory file to send the bytes from, or -1 when they are in the heap.
    int fd() const { return m_fd; }

private:
    bool toFile(std::string_view bytes);

    std::string m_heap;
    int m_fd = -1;
    const char* m_data = nullptr; // m_heap's bytes, or the read-only mapping of the file
    std::size_t m_size = 0;
    static std::atomic<int> s_files;
};

} // namespace server
