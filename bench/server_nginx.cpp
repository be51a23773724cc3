/*
 * Writes the content and an nginx configuration into a temporary folder, starts nginx on it as a
 * child process, and waits until the file comes back unchanged. Everything nginx is told to write
 * also lies in that folder, so it goes away with the object. The port is picked before the
 * configuration is written, because both the listen line and the polling client need it.
 */
#include "server_nginx.h"

#include "server_httpclient.h"

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace serverbench {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "prazo.json";

} // namespace

// If this throws after the start, the destructor does not run, but the members are still
// destroyed: m_nginx first, which stops the process, then m_dir, which removes the folder.
NginxStatic::NginxStatic(const std::string& content) : m_dir("sup-bench-nginx")
{
    const fs::path& d = m_dir.path();
    fs::create_directories(d / "www");
    fs::create_directories(d / "temp");
    WriteFile(d / "www" / kFileName, content);
    m_port = FreeLoopbackPort();
    std::string temp = (d / "temp").string();
    // Started as root, nginx would switch its workers to another user; "user root" lets them keep
    // access to this folder. "daemon off" keeps the master as the process that was started, so
    // running() and stop() act on nginx itself and not on a launcher that has already exited.
    std::string config = std::string(geteuid() == 0 ? "user root;\n" : "") + "daemon off;\n" +
                         "master_process on;\n"
                         "worker_processes auto;\n"
                         "pid " +
                         (d / "nginx.pid").string() + ";\n" + "error_log " +
                         (d / "error.log").string() + " warn;\n" +
                         "events { worker_connections 1024; }\n"
                         "http {\n"
                         "  access_log off;\n"
                         "  sendfile on;\n"
                         "  tcp_nodelay on;\n"
                         "  keepalive_timeout 60s;\n"
                         "  keepalive_requests 100000000;\n" // as appserver: no cap per connection
                         "  default_type application/json;\n"
                         "  client_body_temp_path " +
                         temp + "/body;\n" + "  proxy_temp_path " + temp + "/proxy;\n" +
                         "  fastcgi_temp_path " + temp + "/fastcgi;\n" + "  uwsgi_temp_path " +
                         temp + "/uwsgi;\n" + "  scgi_temp_path " + temp + "/scgi;\n" +
                         "  server {\n"
                         "    listen 127.0.0.1:" +
                         std::to_string(m_port) + ";\n" + "    root " + (d / "www").string() +
                         ";\n" +
                         "  }\n"
                         "}\n";
    WriteFile(d / "nginx.conf", config);
    m_nginx =
        std::make_unique<ChildProcess>(std::vector<std::string>{"nginx", "-p", d.string() + "/",
                                                                "-c", (d / "nginx.conf").string()},
                                       d / "nginx.out");

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
        try {
            KeepAliveClient client(m_port);
            // Comparing the whole body also rules out an error page or an answer from some other
            // program on that port.
            if (client.get(std::string("/") + kFileName).body == content) {
                return;
            }
        } catch (const std::exception&) {
            // not listening yet
        }
        // An early exit, for instance over a rejected configuration, ends the wait at once instead
        // of after ten seconds. Both logs are quoted, as messages from before error.log is opened
        // go to the process output.
        if (!m_nginx->running() || std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("nginx did not serve the file:\n" + TailOf(d / "nginx.out") +
                                     TailOf(d / "error.log"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

NginxStatic::~NginxStatic()
{
    m_nginx->stop(SIGQUIT); // graceful: the workers finish and exit with the master
}

std::string NginxStatic::url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path();
}

// The configured root is the www folder, so the file name alone is the path.
std::string NginxStatic::path() const
{
    return std::string("/") + kFileName;
}

} // namespace serverbench
