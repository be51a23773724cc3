// A module whose main-screen launch fails, as when the application server does not answer. The
// result it reports is SUP_FIXTURE_RESULT (a TSupResult), SUP_FAILED by default.
#include "pkg_sup03000_abi.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
SUP_PLUGIN_EXPORT int Initialize(char*, int)
{
    return SUP_OK;
}
SUP_PLUGIN_EXPORT int Finalize(char*, int)
{
    return SUP_OK;
}
SUP_PLUGIN_EXPORT int IniProc(char* message, int size)
{
    const char* chosen = std::getenv("SUP_FIXTURE_RESULT");
    std::snprintf(message, static_cast<size_t>(size), "%s",
                  "Servidor de aplicação indisponível (falha de teste).");
    return chosen ? std::atoi(chosen) : SUP_FAILED;
}
}
