/*
 * Lists the units and runs their start-up and shut-down routines, with one flag recording whether
 * the module's own table is up. The runners accept any table, which lets a failed start-up undo
 * itself by passing a shortened one.
 */
#include "unittable.h"

#include "Cli_sup03000.h"
#include "Cli_sup03001.h"

#include <array>

namespace Package {

namespace {

// The host units are initialised by libsuphost itself when the dynamic loader maps it, before
// this module; they are listed so that a loader sees what the module stands on.
const std::array kUnits{
    TSupUnitInfo{"Brimora", nullptr, nullptr},
    TSupUnitInfo{"ErrorService", nullptr, nullptr},
    TSupUnitInfo{"UiService", nullptr, nullptr},
    TSupUnitInfo{"TMessages", nullptr, nullptr},
    TSupUnitInfo{"HostApplication", nullptr, nullptr},
    TSupUnitInfo{"Cli_sup03001", &Cli_sup03001::initialization, nullptr},
    TSupUnitInfo{"Cli_sup03002", nullptr, nullptr},
    TSupUnitInfo{"Cli_sup03000", &Cli_sup03000::initialization, nullptr},
};

// Points into kUnits, so it has to be defined after it.
const TSupPackageInfoTable kTable{static_cast<int>(kUnits.size()), kUnits.data()};

bool g_initialized = false;

} // namespace

const TSupPackageInfoTable& UnitTable()
{
    return kTable;
}

void InitializeUnits(const TSupPackageInfoTable& table)
{
    int done = 0;
    try {
        for (; done < table.unitCount; ++done) {
            if (table.units[done].initialize) {
                table.units[done].initialize();
            }
        }
    } catch (...) {
        // When the unit at index 5 raises, done is 5 and units 4 down to 0 are finalised; the one
        // that failed is not.
        const TSupPackageInfoTable started{done, table.units};
        FinalizeUnits(started);
        throw;
    }
}

void FinalizeUnits(const TSupPackageInfoTable& table)
{
    for (int i = table.unitCount - 1; i >= 0; --i) {
        if (table.units[i].finalize) {
            table.units[i].finalize();
        }
    }
}

bool IsInitialized()
{
    return g_initialized;
}

void Initialize()
{
    if (g_initialized) {
        return;
    }
    InitializeUnits(kTable);
    // Set only once every unit has succeeded, so a failed call can be repeated.
    g_initialized = true;
}

void Finalize()
{
    if (!g_initialized) {
        return;
    }
    // Cleared before the finalisers run, so the launchers are refused even if one of them raises.
    g_initialized = false;
    FinalizeUnits(kTable);
}

} // namespace Package
