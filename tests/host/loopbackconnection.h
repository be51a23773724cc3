// A connection pointed at a loopback test server, for the remote data module the screens call.
#pragma once

#include "loopbackserver.h"
#include "tnetconnection.h"

inline void ConnectToLoopback(TNetConnection& net, const LoopbackServer& server)
{
    net.setAddress(QStringLiteral("127.0.0.1"));
    net.setPort(server.port());
    net.setServerName(QStringLiteral("Sup03000.rdmConsListPrec"));
}
