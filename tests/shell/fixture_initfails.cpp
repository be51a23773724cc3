// A module whose start-up fails.
#include "pkg_sup03000_abi.h"

#include <cstdio>

extern "C" {
SUP_PLUGIN_EXPORT int Initialize(char* message, int size)
{
    // At most size bytes are written, closing zero included, so a longer text is cut to fit the
    // caller's buffer.
    std::snprintf(message, static_cast<size_t>(size), "%s", "Unidade de teste não inicializou.");
    return SUP_FAILED;
}
SUP_PLUGIN_EXPORT int Finalize(char*, int)
{
    return SUP_OK;
}
SUP_PLUGIN_EXPORT int IniProc(char*, int)
{
    return SUP_OK;
}
}
