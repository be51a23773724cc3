/* The plug-in ABI of PKG_SUP03000: the plain C entry points a host resolves by name after loading
 * libPKG_SUP03000.so. No exception ever crosses this boundary: every entry point returns a
 * TSupResult and, on failure, writes a UTF-8 message (NUL-terminated, cut at a character boundary
 * to fit `size`) into `message` when the caller gives a buffer.
 *
 * C symbol                       C++ routine inside the module
 *   IniProc                        Cli_sup03000::CriaConsListasPr (the module's main screen)
 *   Cli_sup03000_CriaConsListasPr  Cli_sup03000::CriaConsListasPr
 *   Cli_sup03001_CriaJustAltCot    Cli_sup03001::CriaJustAltCot
 *   Cli_sup03002_CriaAltItemCot    Cli_sup03002::CriaAltItemCot
 *   Initialize / Finalize          unit initialisation / finalisation in table order / reverse
 *   GetPackageInfoTable            the unit table
 * Unit variables exported by name: frmConsListPrec, frmJustAltCot, frmAltItemCot (screen
 * pointers, null when no screen) and boStCriado (bool).
 */
#ifndef PKG_SUP03000_ABI_H
#define PKG_SUP03000_ABI_H

#ifdef __cplusplus
extern "C" {
#endif

#define SUP_PLUGIN_EXPORT __attribute__((visibility("default")))

typedef enum TSupResult
{
    SUP_OK = 0,       /* done */
    SUP_ABORTED = 1,  /* ended by a failure whose message the module already showed */
    SUP_FAILED = 2,   /* ended by a failure; `message` says why, the host shows it */
    SUP_NOT_READY = 3 /* a launcher called before Initialize or after Finalize */
} TSupResult;

/* Every launcher, Initialize and Finalize have this type. */
typedef int (*TSupEntryPoint)(char* message, int size);

typedef struct TSupUnitInfo
{
    const char* name;         /* unit name, e.g. "Cli_sup03000" */
    void (*initialize)(void); /* null when the unit has nothing to do at start-up */
    void (*finalize)(void);   /* null when the unit has nothing to do at shut-down */
} TSupUnitInfo;

typedef struct TSupPackageInfoTable
{
    int unitCount;
    const TSupUnitInfo* units; /* in initialisation order */
} TSupPackageInfoTable;

typedef const TSupPackageInfoTable* (*TSupGetPackageInfoTable)(void);

#ifdef __cplusplus
}
#endif

#endif
