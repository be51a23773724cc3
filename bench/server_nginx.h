// nginx serving one static file on a free loopback port: the reference for what a mature HTTP
// server does on this machine with an answer of the same size.
#pragma once

#include "server_process.h"

#include <memory>
#include <string>

namespace serverbench {

class NginxStatic
{
public:
    //! Writes content to a file and starts nginx (master and one worker per core) serving it;
    //! returns once it answers. Raises std::runtime_error with nginx's log when it does not.
    explicit NginxStatic(const std::string& content);
    ~NginxStatic();

    //! The URL of the file.
    std::string url() const;
    //! Its port and path, for a client of its own.
    unsigned short port() const { return m_port; }
    std::string path() const;

private:
    TempDir m_dir;
    unsigned short m_port = 0;
    std::unique_ptr<ChildProcess> m_nginx;
};

} // namespace serverbench
