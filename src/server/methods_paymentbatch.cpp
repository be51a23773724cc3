#include "methods_paymentbatch.h"

#include "methods_arguments.h"
#include "methods_packetanswer.h"
#include "packets.h"
#include "sqldates.h"

#include <array>

namespace server {

namespace {

// The items are selected as the item query selects them (region, validity, buyer, and the
// inner joins that drop an item without its product, supplier, brand or region); the filters
// that only narrow the rows further (processing date, products bought by the branch) are left
// to the screen, which looks the terms up by item key.
constexpr const char* kTermsOfListQuery = R"SQL(
SELECT Z.CDFILIAL, Z.NRCOLEPRECO, Z.CDFORNECED, Z.CDPRODUTO, Z.CDMARCA, Z.CDREGIAO,
       Z.VRPERCPGTCOL, Z.NRDIASPGTCOL
  FROM PZOPGTITMCOL Z
  JOIN ITEMCOLEPRECO I ON I.CDFILIAL = Z.CDFILIAL AND I.NRCOLEPRECO = Z.NRCOLEPRECO
                      AND I.CDMARCA = Z.CDMARCA AND I.CDREGIAO = Z.CDREGIAO
                      AND I.CDFORNECED = Z.CDFORNECED AND I.CDPRODUTO = Z.CDPRODUTO
  JOIN COLEPRECO C ON C.CDFILIAL = I.CDFILIAL AND C.NRCOLEPRECO = I.NRCOLEPRECO
  JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO
  JOIN FORNECEDOR F ON F.CDFORNECED = I.CDFORNECED
  JOIN MARCA M ON M.CDMARCA = I.CDMARCA
  JOIN REGIAO R ON R.CDREGIAO = I.CDREGIAO
 WHERE I.CDREGIAO = ?
   AND I.DTINIVALITM >= ? AND I.DTFINVALITM <= ?
   AND (? = '' OR C.CDOPERADOR = ?)
 ORDER BY Z.CDFILIAL, Z.NRCOLEPRECO, Z.CDFORNECED, Z.CDPRODUTO, Z.CDMARCA, Z.CDREGIAO,
          Z.NRDIASPGTCOL
)SQL";

} // namespace

MethodResult GetPrazoPgtoLista(SqlConnection& db, const MethodCall& call)
{
    const std::string& region = call.text(0);
    const double first = call.number(1);
    const double last = call.number(2);
    const std::string& buyer = call.text(3);
    RequireRegion(region);
    RequireValidityPeriod(first, last);
    std::array<SqlParam, 5> params{region, IsoDate(first), IsoDate(last), buyer, buyer};
    auto rows = db.query(kTermsOfListQuery, params);
    return PacketAnswer(*rows, PaymentTermFields());
}

} // namespace server
