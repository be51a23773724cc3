/*
 * Rejects unusable arguments with BadRequest before the calling methods query the database.
 */
#include "methods_arguments.h"

#include "serviceerror.h"

#include <cmath>

namespace server {

void RequireRegion(const std::string& region)
{
    if (region.empty()) {
        throw BadRequest("REGIAO_NAO_INFORMADA", "Região deve ser informada.");
    }
}

void RequireValidityPeriod(double first, double last)
{
    // Floor drops the time of day, so 45000.75 to 45000.25 passes as one day.
    if (std::floor(first) > std::floor(last)) {
        throw BadRequest("VALIDADE_INVALIDA", "Data de validade inicial deve ser menor ou igual a "
                                              "data de validade final.");
    }
}

} // namespace server
