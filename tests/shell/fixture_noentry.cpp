// A module that is not one of ours: it has start-up and shut-down entries but no IniProc.
#include "pkg_sup03000_abi.h"

extern "C" {
SUP_PLUGIN_EXPORT int Initialize(char*, int)
{
    return SUP_OK;
}
SUP_PLUGIN_EXPORT int Finalize(char*, int)
{
    return SUP_OK;
}
}
