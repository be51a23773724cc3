#!/usr/bin/env python3
"""The memory a running appserver needs for one large answer, and what it keeps afterwards.

    server_call_memory.py PID PORT [LIMIT_MIB]

Posts one GetProduto (region 002, the week of 13 to 19/12/2026, as bench_server asks it) on a
keep-alive connection to the appserver of process PID on 127.0.0.1:PORT, reads the whole
answer, and prints the server's resident memory before the call, its peak during the call (the
kernel's high-water mark, reset first), while the connection idles afterwards and after it is
closed. With LIMIT_MIB, exits with 1 when the peak or the idle figure is more than that above
the figure before the call. The answer cache's copy of an answer that fits there counts too:
while the call runs in the heap, afterwards in the cache's memory files (not part of the
resident figure, so printed apart and added to the idle figure for LIMIT_MIB).
"""
import http.client
import json
import os
import sys
import time


def status_mib(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024
    raise RuntimeError(f"no {key} for process {pid}")


def resident_mib(pid):
    return status_mib(pid, "VmRSS")


def kept_mib(pid):
    """The answer cache's memory files: their pages are the server's, but not in its VmRSS."""
    total = 0
    fds = f"/proc/{pid}/fd"
    for fd in os.listdir(fds):
        try:
            if os.readlink(f"{fds}/{fd}").startswith("/memfd:appserver-answer"):
                total += os.stat(f"{fds}/{fd}").st_size
        except OSError:
            pass  # closed meanwhile
    return total / 2**20


def main():
    pid, port = int(sys.argv[1]), int(sys.argv[2])
    limit = float(sys.argv[3]) if len(sys.argv) > 3 else None
    connection = http.client.HTTPConnection("127.0.0.1", port)
    before = resident_mib(pid)
    with open(f"/proc/{pid}/clear_refs", "w") as clear:
        clear.write("5")  # the high-water mark starts again from the resident memory
    body = json.dumps({"args": [46369, 46375, 46372, "002", "SUP", "0001", "T", "", False, False]})
    connection.request("POST", "/rdm/Sup03000.rdmConsListPrec/GetProduto", body,
                       {"Content-Type": "application/json"})
    answer = connection.getresponse()
    data = answer.read()
    if answer.status != 200:
        raise RuntimeError(f"GetProduto answered {answer.status}: {data[:300]!r}")
    peak = status_mib(pid, "VmHWM")
    time.sleep(0.5)
    idle = resident_mib(pid)
    kept = kept_mib(pid)
    connection.close()
    time.sleep(0.5)
    closed = resident_mib(pid)
    framing = answer.getheader("Transfer-Encoding") or "Content-Length"
    print(f"answer {len(data) / 2**20:.1f} MiB ({framing}); server resident: before "
          f"{before:.1f} MiB, peak during the call {peak:.1f} MiB, idle after it {idle:.1f} MiB, "
          f"after closing {closed:.1f} MiB; answers kept in memory files {kept:.1f} MiB")
    if limit is not None and max(peak, idle + kept) - before > limit:
        print(f"{max(peak, idle + kept) - before:.1f} MiB above the start: more than {limit} MiB")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
