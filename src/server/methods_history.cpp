/*
 * Builds one SQL statement for a price history and sends its rows as a packet. GetHistoricoPreco
 * checks the region, binds the arguments in the order of the placeholders and lets PacketAnswer
 * write the rows by HistoryFields. Query text, parameter list and field list depend on each other
 * by position, so a change to one needs the same change in the others.
 */
#include "methods_history.h"

#include "methods_arguments.h"
#include "methods_packetanswer.h"
#include "packets.h"
#include "sqldates.h"

#include <string>
#include <vector>

namespace server {

namespace {

// A price list is a validity period of one buyer's collections in a region, as the lookup of
// GetPesqListas lists them; the history takes the newest `lists` of them. The product is a plain
// equality when given, so that the product's index drives the query.
std::string historyQuery(bool oneProduct)
{
    // LISTAS limits distinct validity periods, not collections; the main query then joins the
    // collections of those periods, so it must repeat the region and buyer conditions. Of the
    // branch's adjustments that overlap a period, the subquery takes the latest begun: for a list
    // from day 10 to 20, adjustments of days 1-12 and 15-30 both overlap, and the one begun on day
    // 15 wins. The LEFT JOIN keeps a row without an adjustment, with nulls.
    return std::string(R"SQL(
WITH LISTAS AS (
  SELECT DISTINCT C.DTINIVALCOLE, C.DTFINVALCOLE
    FROM COLEPRECO C
   WHERE C.CDREGIAO = ? AND (? = '' OR C.CDOPERADOR = ?) AND C.DTINIVALCOLE <= ?
   ORDER BY C.DTINIVALCOLE DESC, C.DTFINVALCOLE DESC
   LIMIT )SQL") +
           std::to_string(oneProduct ? kHistoryLists : 2) + R"SQL(
)
SELECT L.DTINIVALCOLE, L.DTFINVALCOLE, I.CDPRODUTO, I.CDFORNECED, F.NMFANTFORN, I.CDMARCA,
       I.VRPRECUNIITM, F.VRPERPIFORN, A.VRPERAJTFORNFIL, A.IDCONSPERPIAJPR
  FROM LISTAS L
  JOIN COLEPRECO C ON C.DTINIVALCOLE = L.DTINIVALCOLE AND C.DTFINVALCOLE = L.DTFINVALCOLE
                  AND C.CDREGIAO = ? AND (? = '' OR C.CDOPERADOR = ?)
  JOIN ITEMCOLEPRECO I ON I.CDFILIAL = C.CDFILIAL AND I.NRCOLEPRECO = C.NRCOLEPRECO
                      AND I.CDREGIAO = C.CDREGIAO)SQL" +
           (oneProduct ? " AND I.CDPRODUTO = ?" : "") + R"SQL(
  JOIN FORNECEDOR F ON F.CDFORNECED = I.CDFORNECED
  LEFT JOIN AJPRFORFIL A ON A.CDFILIAL = ? AND A.CDFORNECED = I.CDFORNECED
                        AND A.DTINIAJPRFORFIL = (
      SELECT MAX(B.DTINIAJPRFORFIL) FROM AJPRFORFIL B
       WHERE B.CDFILIAL = A.CDFILIAL AND B.CDFORNECED = A.CDFORNECED
         AND B.DTINIAJPRFORFIL <= L.DTFINVALCOLE AND B.DTFINAJPRFORFIL >= L.DTINIVALCOLE)
 ORDER BY L.DTINIVALCOLE DESC, L.DTFINVALCOLE DESC, I.CDPRODUTO, I.CDFORNECED, I.CDMARCA,
          C.CDFILIAL, C.NRCOLEPRECO
)SQL";
}

} // namespace

const std::vector<platform::TPacketField>& HistoryFields()
{
    using platform::TFieldType;
    // Same order as the SELECT list, since columns are matched to fields by position.
    static const std::vector<platform::TPacketField> fields = {
        {"DTINIVALCOLE", TFieldType::DateTime, 0}, {"DTFINVALCOLE", TFieldType::DateTime, 0},
        {"CDPRODUTO", TFieldType::String, 10},     {"CDFORNECED", TFieldType::String, 21},
        {"NMFANTFORN", TFieldType::String, 40},    {"CDMARCA", TFieldType::String, 5},
        {"VRPRECUNIITM", TFieldType::Float, 0},    {"VRPERPIFORN", TFieldType::Float, 0},
        {"VRPERAJTFORNFIL", TFieldType::Float, 0}, {"IDCONSPERPIAJPR", TFieldType::String, 1}};
    return fields;
}

MethodResult GetHistoricoPreco(SqlConnection& db, const MethodCall& call)
{
    const std::string& region = call.text(0);
    const std::string& buyer = call.text(1);
    const std::string& product = call.text(2);
    const std::string newest = IsoDate(call.number(3));
    const std::string& branch = call.text(4);
    RequireRegion(region);
    std::vector<SqlParam> params{region, buyer, buyer, newest, region, buyer, buyer};
    // Must follow the same test as the flag given to historyQuery: the product's placeholder
    // stands between the buyer's and the branch's, giving nine parameters with a product and eight
    // without.
    if (!product.empty())
        params.emplace_back(product);
    params.emplace_back(branch);
    auto rows = db.query(historyQuery(!product.empty()), params);
    return PacketAnswer(*rows, HistoryFields());
}

} // namespace server
