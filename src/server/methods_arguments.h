// The checks of the arguments that several methods take alike; each raises BadRequest with the
// message the client shows.
#pragma once

#include <string>

namespace server {

//! Raises BadRequest REGIAO_NAO_INFORMADA when region (CDREGIAO) is empty.
void RequireRegion(const std::string& region);

//! Raises BadRequest VALIDADE_INVALIDA when the validity period's first day lies after its last
//! (host dates, compared by day).
void RequireValidityPeriod(double first, double last);

} // namespace server
