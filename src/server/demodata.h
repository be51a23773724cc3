// Deterministic, realistic demo data for a new database: regions, branches in the shapes that
// the branch mode cares about, buyers, suppliers, brands, products, weekly price collections
// around "today" with their items, payment terms, supplier adjustment periods, products bought
// per branch and change records. The same seed and day give the same rows on every back end.
#pragma once

#include "sqlconnection.h"

#include <cstdint>

namespace server {

struct DemoOptions
{
    int items = 400; //!< items of the current week's price lists of each region
    std::uint64_t seed = 1;
    double today = 0; //!< host date of "today"; the lists are dated around it
};

struct DemoSummary
{
    long long regions = 0, branches = 0, products = 0, suppliers = 0, collections = 0, items = 0,
              changeRecords = 0;
};

//! Fills an empty database in one write transaction; raises ServiceError 400 when REGIAO
//! already holds rows (demo data never mixes with real data).
DemoSummary FillDemoData(SqlConnection& db, const DemoOptions& options);

} // namespace server
