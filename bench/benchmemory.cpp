/*
 * Reads a process's memory figures from Linux's /proc, and measures the peak of a piece of work in
 * a forked child that sends one number back through a pipe.
 */
#include "benchmemory.h"

#include <fstream>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

double StatusBytes(const std::string& key, const std::string& process)
{
    std::ifstream status("/proc/" + process + "/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            double kb = 0;
            status >> kb;
            return kb * 1024.0;
        }
    }
    return -1;
}

void ResetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double ChildPeakBytes(const std::function<void()>& work)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        malloc_trim(0); // heap pages the parent left resident would hide the peak
        ResetPeakMemory();
        const double start = StatusBytes("VmRSS:");
        work();
        const double peak = StatusBytes("VmHWM:") - start;
        const ssize_t written = write(fds[1], &peak, sizeof peak);
        // _exit skips the exit handlers and the buffered output that the child inherited from its
        // parent.
        _exit(written == sizeof peak ? 0 : 1);
    }
    // With the parent's copy of the write end closed, read() returns 0 instead of waiting forever
    // if the child dies early.
    close(fds[1]);
    double peak = -1;
    if (read(fds[0], &peak, sizeof peak) != sizeof peak) {
        peak = -1;
    }
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    return peak;
}

} // namespace bench
