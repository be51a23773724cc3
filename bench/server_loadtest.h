// Throughput under many keep-alive clients, measured with wrk (Debian's package) against a
// loopback URL: wrk's event loop keeps every connection busy and reports requests per second
// and its latency percentiles, which this file reads back from wrk's text output.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace serverbench {

struct LoadOptions
{
    int connections = 64;
    int threads = 4;
    std::chrono::seconds duration{10};
};

struct LoadFigures
{
    double rps = 0;
    double p50_us = 0;
    double p99_us = 0;
    double seconds = 0;
    long long requests = 0;
};

//! GETs url over and over.
LoadFigures RunGetLoad(const std::string& url, const LoadOptions& options,
                       const std::filesystem::path& workDir);

//! POSTs the JSON bodies to url in turn (each connection walks the list from its start).
LoadFigures RunPostLoad(const std::string& url, const std::vector<std::string>& bodies,
                        const LoadOptions& options, const std::filesystem::path& workDir);

//! Reads wrk's report; raises std::runtime_error for a run with socket errors or answers
//! other than 2xx/3xx, or for output it cannot read.
LoadFigures ParseWrkReport(const std::string& report);

} // namespace serverbench
