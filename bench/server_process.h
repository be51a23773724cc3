// Child processes and scratch folders for the server benchmark: the application server, nginx
// and the load generator run as programs of their own, as they do in production, so that the
// benchmark's own threads never share a process with what they measure.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace serverbench {

//! A folder under the system's temporary folder, removed with everything in it at the end.
class TempDir
{
public:
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

//! A running program. Standard output and error go to `log` (appended); the destructor stops a
//! program that is still running (SIGTERM, then SIGKILL after five seconds).
class ChildProcess
{
public:
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& log);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    //! Whether it has not exited yet (reaps it when it has).
    bool running();
    //! Waits for the end; the exit status, or 128 + signal for a program that was killed.
    int wait();
    //! Sends the signal and waits; SIGKILL follows when it has not ended within five seconds.
    int stop(int signal);

private:
    pid_t m_pid = -1;
    int m_status = -1; // once reaped
};

//! Runs a program to its end; raises std::runtime_error with the end of its output when it
//! does not exit with 0.
void RunOrThrow(const std::vector<std::string>& argv, const std::filesystem::path& log);

//! A TCP port on 127.0.0.1 that nothing listens on at the moment of the call.
unsigned short FreeLoopbackPort();

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& content);
//! The last `bytes` of a file, for error messages.
std::string TailOf(const std::filesystem::path& path, std::size_t bytes = 2000);

} // namespace serverbench
