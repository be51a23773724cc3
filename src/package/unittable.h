// The module's unit table and the runner that initialises its units in table order and
// finalises them in reverse, as a host's loader does.
#pragma once

#include "pkg_sup03000_abi.h"

namespace Package {

//! The module's unit table: the host units it uses, then Cli_sup03001, Cli_sup03002,
//! Cli_sup03000.
const TSupPackageInfoTable& UnitTable();

//! Runs the initialisation of every unit of table in table order. When one raises, the units
//! already initialised are finalised in reverse order and the failure passes on.
void InitializeUnits(const TSupPackageInfoTable& table);
//! Runs the finalisation of every unit of table in reverse table order.
void FinalizeUnits(const TSupPackageInfoTable& table);

//! The module's own table initialised and not yet finalised: the launchers may run.
bool IsInitialized();
//! Initialises the module's units once; a second call before Finalize does nothing.
void Initialize();
//! Finalises the module's units when they were initialised; otherwise does nothing.
void Finalize();

} // namespace Package
