// Memory figures of the benchmarks, read from /proc/self/status: the resident memory now (VmRSS)
// and its high-water mark (VmHWM), which writing "5" to /proc/self/clear_refs resets.
#pragma once

#include <functional>
#include <string>

namespace bench {

//! The "VmRSS:" or "VmHWM:" figure of /proc/<process>/status, in bytes; -1 when the line is
//! missing. process: "self" or a process id.
double StatusBytes(const std::string& key, const std::string& process = "self");

//! Starts a new high-water mark at the resident memory of this moment.
void ResetPeakMemory();

//! Memory added at the peak while `work` runs, measured in a child process whose high-water mark
//! is reset first, so that the peaks of earlier benchmarks do not hide it; -1 when the child
//! could not report it.
double ChildPeakBytes(const std::function<void()>& work);

} // namespace bench
