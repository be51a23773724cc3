// Symbol visibility of the host framework, a shared library that the shell and the plug-in link.
#pragma once

#include <QtCore/qglobal.h>

#if defined(SUPHOST_LIBRARY)
#define HOST_EXPORT Q_DECL_EXPORT
#else
#define HOST_EXPORT Q_DECL_IMPORT
#endif
