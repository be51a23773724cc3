/*
 * Starts programs with posix_spawnp, follows them to their end with waitpid, and supplies the
 * scratch folder, port and file helpers around them. A child's m_status is -1 until it is reaped;
 * from then on the stored status answers each call, and the pid, which the system may reuse, is
 * neither signalled nor waited for again. Nothing guards m_status, so calls on one object must not
 * overlap.
 */
#include "server_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace serverbench {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix)
{
    // mkdtemp replaces the six X characters in place, so the string must be writable and
    // afterwards holds the real path.
    std::string pattern = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a folder like " + pattern + ": " +
                                 std::strerror(errno));
    }
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const fs::path& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must follow the opening of standard output: both streams then share one open file, and their
    // output keeps its order in the log.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // The array borrows the strings of argv and ends in a null pointer, as exec requires. argv
    // needs at least the program name.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    int rc = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number instead of setting errno. After this throw the
    // destructor does not run, so no unset pid is waited for.
    if (rc != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
}

ChildProcess::~ChildProcess()
{
    if (running()) {
        stop(SIGTERM);
    }
}

bool ChildProcess::running()
{
    if (m_status >= 0) {
        return false;
    }
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
        // Exit code 3 gives 3; death by SIGKILL (9) gives 137.
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return r == 0;
}

int ChildProcess::wait()
{
    if (m_status < 0) {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return m_status;
}

int ChildProcess::stop(int signal)
{
    if (!running()) {
        return m_status;
    }
    // An unreaped child keeps its pid, so the signal cannot reach another process even if the
    // child has just exited.
    kill(m_pid, signal);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (running()) {
        kill(m_pid, SIGKILL);
    }
    return wait();
}

void RunOrThrow(const std::vector<std::string>& argv, const fs::path& log)
{
    ChildProcess child(argv, log);
    if (int status = child.wait(); status != 0) {
        throw std::runtime_error(argv[0] + " ended with status " + std::to_string(status) + ":\n" +
                                 TailOf(log));
    }
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice. The port is released
// before returning, so another program can take it until the caller's server binds it.
unsigned short FreeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first, because close may overwrite errno.
        int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        throw std::runtime_error(std::string("no free loopback port: ") + std::strerror(error));
    }
    close(fd);
    return ntohs(address.sin_port);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    // Flushing here brings out errors of buffered writes, such as a full disk; a failed open is
    // caught by the same test.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string TailOf(const fs::path& path, std::size_t bytes)
{
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return "(no output)";
    }
    std::string text = ReadFile(path);
    // With the default limit, a file of 2500 bytes gives "..." and the bytes from offset 500 on.
    return text.size() > bytes ? "..." + text.substr(text.size() - bytes) : text;
}

} // namespace serverbench
