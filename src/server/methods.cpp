#include "methods.h"

#include "answercache.h"
#include "itemrecord.h"
#include "methods_arguments.h"
#include "methods_history.h"
#include "methods_itemkey.h"
#include "methods_orderprice.h"
#include "methods_packetanswer.h"
#include "methods_paymentbatch.h"
#include "packets.h"
#include "readaheadcursor.h"
#include "serviceerror.h"
#include "sqldates.h"

#include <array>
#include <atomic>
#include <optional>
#include <utility>

namespace server {

using platform::TPacketWriter;

namespace {

// The item query after its SELECT list, which the item record gives (ItemSelectList).
constexpr const char* kItemQueryFrom = R"SQL(
  FROM ITEMCOLEPRECO I
  JOIN COLEPRECO C ON C.CDFILIAL = I.CDFILIAL AND C.NRCOLEPRECO = I.NRCOLEPRECO
  JOIN PRODUTO P ON P.CDPRODUTO = I.CDPRODUTO
  JOIN FORNECEDOR F ON F.CDFORNECED = I.CDFORNECED
  JOIN MARCA M ON M.CDMARCA = I.CDMARCA
  JOIN REGIAO R ON R.CDREGIAO = I.CDREGIAO
  LEFT JOIN FORMPGTO FP ON FP.CDFORMPGTO = I.CDFORMPGTO
 WHERE I.CDREGIAO = ?
)SQL";

// After the period: the buyer, the validity on the processing date and the product scope.
constexpr const char* kItemFilters = R"SQL(
   AND (? = '' OR C.CDOPERADOR = ?)
   AND (? = 0 OR I.DTFINVALITM >= ?)
   AND (? = 'T' OR EXISTS (SELECT 1 FROM PRODCOMPFILIAL PC
                            WHERE PC.CDFILIAL = ? AND PC.CDPRODUTO = I.CDPRODUTO))
)SQL";

// The price column's CASE holds the first parameter, the WHERE clause the others.
const std::string kItemQuery = "SELECT " + platform::ItemSelectList() + kItemQueryFrom;

// Here an overlap is enough, unlike in kItemQuery: a period counts if it starts by the last day
// asked for and ends on or after the first. The parameters are therefore branch, last day, first
// day. Within a supplier the latest period comes first.
constexpr const char* kAdjustmentQuery = R"SQL(
SELECT CDFORNECED, CDFILIAL, DTINIAJPRFORFIL, DTFINAJPRFORFIL, VRPERAJTFORNFIL, IDCONSPERPIAJPR
  FROM AJPRFORFIL
 WHERE CDFILIAL = ? AND DTINIAJPRFORFIL <= ? AND DTFINAJPRFORFIL >= ?
 ORDER BY CDFORNECED, DTINIAJPRFORFIL DESC
)SQL";

// The grouping folds several price collections of one operator with the same validity into a
// single row.
constexpr const char* kPriceListQuery = R"SQL(
SELECT C.CDOPERADOR, O.NMOPERADOR, C.DTINIVALCOLE, C.DTFINVALCOLE
  FROM COLEPRECO C
  JOIN OPERADOR O ON O.CDOPERADOR = C.CDOPERADOR
 WHERE C.CDREGIAO = ? AND C.DTFINVALCOLE >= ?
 GROUP BY C.CDOPERADOR, O.NMOPERADOR, C.DTINIVALCOLE, C.DTFINVALCOLE
 ORDER BY C.DTINIVALCOLE DESC, C.CDOPERADOR
)SQL";

// The rows of a product together, cheapest first (the one-row-per-product reduction keeps the
// first of each run), read in that order from index ITEMCOLEPRECO_ORDEM_PRECO or _PI without
// a sort step: the whole list waits for no sort and its first rows leave at once.
std::string buildItemQuery(SqlDialect dialect, bool byPiPrice)
{
    // The unary plus keeps SQLite from reading the period through ITEMCOLEPRECO_REGIAO_VALIDADE,
    // whose rows would then need sorting; the ordered index holds the dates to filter on.
    const std::string period = dialect == SqlDialect::Sqlite ? "+I." : "I.";
    const std::string price = byPiPrice ? "I.VRPRECOITMPI" : "I.VRPRECUNIITM";
    return std::string(kItemQuery) + "   AND " + period + "DTINIVALITM >= ? AND " + period +
           "DTFINVALITM <= ?" + kItemFilters + " ORDER BY I.CDPRODUTO, " + price + " IS NULL, " +
           price + ", I.CDMARCA, I.CDFORNECED, I.CDFILIAL, I.NRCOLEPRECO\n";
}

// The packet is inserted unchanged, so it must be finished JSON by now.
std::string packetResult(const std::string& packet)
{
    return "{\"result\":" + packet + "}";
}

void requireBranch(SqlConnection& db, const std::string& branch)
{
    std::array<SqlParam, 1> p{branch};
    if (!db.query("SELECT 1 FROM FILIAL WHERE CDFILIAL = ?", p)->next()) {
        throw BadRequest("FILIAL_NAO_CADASTRADA", "Filial '" + branch + "' não cadastrada.");
    }
}

// The left join yields a row for a known branch even when it has no parameters, with 'N' and 'S'
// as defaults. No row at all therefore means that the branch does not exist.
MethodResult getParaSupri(SqlConnection& db, const MethodCall& call)
{
    std::array<SqlParam, 1> p{call.text(0)};
    auto rows = db.query("SELECT COALESCE(P.IDUTMENPRECLT, 'N'), COALESCE(P.IDUTILCONSSOLIOL, 'S')"
                         "  FROM FILIAL F LEFT JOIN PARASUPRI P ON P.CDFILIAL = F.CDFILIAL"
                         " WHERE F.CDFILIAL = ?",
                         p);
    std::string out;
    TPacketWriter packet(out, ParameterFields());
    RowNotes notes;
    std::size_t n = WriteRows(packet, *rows, &notes);
    if (n == 0) {
        throw BadRequest("FILIAL_NAO_CADASTRADA", "Filial '" + call.text(0) + "' não cadastrada.");
    }
    packet.finish();
    return {packetResult(out), n, std::move(notes)};
}

//! A stored day as the lookup shows it, 'DD/MM/YYYY'; nothing for a text that is no day of the
//! host scale, so that one bad price list does not take the others with it.
std::optional<std::string> brazilianDate(std::string_view iso)
{
    if (!HostDateFromIso(iso)) {
        return std::nullopt;
    }
    return std::string(iso.substr(8, 2)) + "/" + std::string(iso.substr(5, 2)) + "/" +
           std::string(iso.substr(0, 4));
}

MethodResult getPesqListas(SqlConnection& db, const MethodCall& call)
{
    RequireRegion(call.text(0));
    std::array<SqlParam, 2> p{call.text(0), IsoDate(call.number(2))};
    auto rows = db.query(kPriceListQuery, p);
    std::string out;
    const auto& fields = PriceListFields();
    TPacketWriter packet(out, fields);
    RowNotes notes;
    std::size_t n = 0;
    while (rows->next()) {
        packet.beginRow();
        std::string fitted;
        for (int i = 0; i < 2; ++i) {
            if (!WriteText(packet, fields[i], rows->text(i))) {
                fitted += (fitted.empty() ? "" : ",") + fields[i].name;
            }
        }
        for (int i = 2; i < 4; ++i) {
            if (const std::optional<std::string> day = brazilianDate(rows->text(i))) {
                packet.writeString(*day);
            } else {
                packet.writeNull();
                fitted += (fitted.empty() ? "" : ",") + fields[i].name;
            }
        }
        if (!WriteColumn(packet, fields[4], *rows, 2)) {
            fitted += (fitted.empty() ? "" : ",") + fields[4].name;
        }
        if (!fitted.empty()) {
            notes.push_back(FittedRowNote(fields, *rows, fitted));
        }
        packet.endRow();
        ++n;
    }
    packet.finish();
    return {packetResult(out), n, std::move(notes)};
}

MethodResult getItems(SqlConnection& db, const MethodCall& call, AnswerSink* sink)
{
    double first = call.number(0), last = call.number(1), processing = call.number(2);
    const std::string& region = call.text(3);
    const std::string& module = call.text(4);
    const std::string& branch = call.text(5);
    const std::string& scope = call.text(6);
    const std::string& buyer = call.text(7);
    bool byPiPrice = call.flag(8), branchGiven = call.flag(9);

    RequireRegion(region);
    if (module != "SUP" && module != "CMP") {
        throw BadRequest("MODULO_INVALIDO",
                         "Código de módulo '" + module + "' inválido; use \"SUP\" ou \"CMP\".");
    }
    if (scope != "T" && scope != "N") {
        throw BadRequest("ESCOPO_INVALIDO", "Escopo de produtos '" + scope +
                                                "' inválido; use \"T\" (todos) ou \"N\" "
                                                "(comprados na filial).");
    }
    RequireValidityPeriod(first, last);
    if (module == "CMP" || branchGiven) {
        requireBranch(db, branch);
    }
    std::string from = IsoDate(first), to = IsoDate(last);

    std::array<SqlParam, 10> params{
        byPiPrice ? 1LL : 0LL, region, from,  to, buyer, buyer, branchGiven ? 1LL : 0LL,
        IsoDate(processing),   scope,  branch};
    // Room for as much as the last list of the same method took, give or take: a list of tens
    // of megabytes then grows without being copied over and over.
    static std::atomic<std::size_t> lastBytes[2];
    std::atomic<std::size_t>& sizeHint = lastBytes[call.method == Method::GetProduto ? 0 : 1];
    std::string out = "{\"result\":[";
    // Sent in pieces, the list needs room for a piece or two only.
    out.reserve(sink ? 2 * AnswerSink::kPieceBytes
                     : sizeHint.load(std::memory_order_relaxed) / 8 * 9);
    RowNotes notes;
    std::size_t n;
    {
        PrepareItemQuery(db);
        ReadAheadCursor rows(db.queryStreamed(ItemQuery(db.dialect(), byPiPrice), params),
                             ColumnKinds(ItemFields()));
        TPacketWriter packet(out, ItemFields());
        n = WriteRows(packet, rows, &notes, sink);
        packet.finish();
    }
    out += ',';
    std::array<SqlParam, 3> a{branch, to, from};
    auto rows = db.query(kAdjustmentQuery, a);
    TPacketWriter packet(out, AdjustmentFields());
    n += WriteRows(packet, *rows, &notes);
    packet.finish();
    out += "]}";
    if (!sink || sink->sent() == 0) {
        sizeHint.store(out.size(), std::memory_order_relaxed);
    }
    return {std::move(out), n, std::move(notes)};
}

MethodResult getPrazoPgto(SqlConnection& db, const MethodCall& call)
{
    // Arguments: CDFILIAL, NRCOLEPRECO, CDREGIAO, CDFORNECED, CDPRODUTO, CDMARCA.
    std::array<SqlParam, 6> p{call.text(0), call.text(1), call.text(5),
                              call.text(2), call.text(3), call.text(4)};
    auto rows = db.query(std::string("SELECT CDFILIAL, NRCOLEPRECO, CDFORNECED, CDPRODUTO, "
                                     "CDMARCA, CDREGIAO, VRPERCPGTCOL, NRDIASPGTCOL"
                                     "  FROM PZOPGTITMCOL") +
                             kItemKeyCondition + " ORDER BY NRDIASPGTCOL",
                         p);
    return PacketAnswer(*rows, PaymentTermFields());
}

// ITEM: "<product code> - <product name>", at most 73 characters.
std::string describeItem(std::string_view code, std::string_view name)
{
    std::string s = std::string(code) + " - " + std::string(name);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "ã" is C3 A3, and
        // only C3 adds one. The cut falls on the first byte of the 74th character, so no character
        // is split.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && ++chars > 73) {
            s.resize(i);
            break;
        }
    }
    return s;
}

MethodResult getMovopItemCot(SqlConnection& db, const MethodCall& call)
{
    auto key = ItemKey(call, 0);
    auto rows = db.query(
        "SELECT M.CDFILIAL, M.NRCOLEPRECO, M.CDMARCA, M.CDREGIAO, M.CDFORNECED, M.CDPRODUTO,"
        "       M.DTOPERAITMCOT, M.CDOPERADOR, M.DSALTERITMCOT, M.DSJUSTITMCOT, O.NMOPERADOR,"
        "       P.CDARVPROD, P.NMPRODUTO"
        "  FROM MOVOPITEMCOT M"
        "  LEFT JOIN OPERADOR O ON O.CDOPERADOR = M.CDOPERADOR"
        "  LEFT JOIN PRODUTO P ON P.CDPRODUTO = M.CDPRODUTO"
        " WHERE M.CDFILIAL = ? AND M.NRCOLEPRECO = ? AND M.CDMARCA = ? AND M.CDREGIAO = ?"
        "   AND M.CDFORNECED = ? AND M.CDPRODUTO = ?"
        " ORDER BY M.DTOPERAITMCOT, M.NRMOVOPITEMCOT",
        key);
    const auto& fields = ChangeRecordFields();
    std::string out;
    TPacketWriter packet(out, fields);
    RowNotes notes;
    std::size_t n = 0;
    while (rows->next()) {
        packet.beginRow();
        std::string fitted;
        for (int i = 0; i < 11; ++i) {
            if (!WriteColumn(packet, fields[i], *rows, i)) {
                fitted += (fitted.empty() ? "" : ",") + fields[i].name;
            }
        }
        if (!WriteText(packet, fields[11], describeItem(rows->text(11), rows->text(12)))) {
            fitted += (fitted.empty() ? "" : ",") + fields[11].name;
        }
        if (!fitted.empty()) {
            notes.push_back(FittedRowNote(fields, *rows, fitted));
        }
        packet.endRow();
        ++n;
    }
    packet.finish();
    return {packetResult(out), n, std::move(notes)};
}

// Passes the pieces of a long answer on and keeps a copy of them for the answer cache while
// they fit there; one that outgrows it is dropped at once. The copy and what the call holds
// besides (AnswerSink::kCallBytes) stay within the cache's entry limit together, so a call
// that is not kept never holds more than that limit.
class CopyingSink : public AnswerSink
{
public:
    CopyingSink(AnswerSink& out, std::size_t limit) : m_out(out), m_limit(limit) {}
    //! Every piece sent, or null when they outgrew the limit.
    std::string* whole() { return m_fits ? &m_copy : nullptr; }

protected:
    void deliver(std::string_view bytes) override
    {
        if (m_fits && m_copy.capacity() < m_limit) {
            // One block for the whole copy: a large one the heap hands back when freed, where
            // the doublings of a growing string would stay with the worker's arena.
            m_copy.reserve(m_limit);
        }
        if (m_fits && m_copy.size() + bytes.size() <= m_limit) {
            m_copy.append(bytes);
        } else if (m_fits) {
            m_fits = false;
            std::string().swap(m_copy);
        }
        m_out.write(bytes);
    }

private:
    AnswerSink& m_out;
    std::size_t m_limit;
    std::string m_copy;
    bool m_fits = true;
};

MethodResult runOn(SqlConnection& db, const MethodCall& call, AnswerSink* sink)
{
    switch (call.method) {
    case Method::GetParaSupri:
        return getParaSupri(db, call);
    case Method::GetPesqListas:
        return getPesqListas(db, call);
    case Method::GetProduto:
    case Method::GetFornecedor:
        // One snapshot for the items and the adjustment periods that go with them.
        return InTransaction(db, false, [&] { return getItems(db, call, sink); });
    case Method::GetPrazoPgto:
        return getPrazoPgto(db, call);
    case Method::SetItemCole:
        return SetItemCole(db, call);
    case Method::GetItemCole:
        return GetItemCole(db, call);
    case Method::GetHistPrecoOrdem:
        return GetHistPrecoOrdem(db, call);
    case Method::GetMovopItemCot:
        return getMovopItemCot(db, call);
    case Method::GetPrazoPgtoLista:
        return GetPrazoPgtoLista(db, call);
    case Method::GetHistoricoPreco:
        return GetHistoricoPreco(db, call);
    }
    throw ServiceError(500, "ERRO_INTERNO", "Método sem implementação.");
}

// The method and its arguments, each with its kind and (texts) length, so that no two calls
// share a key.
std::string cacheKey(const MethodCall& call)
{
    std::string key(1, static_cast<char>(call.method));
    for (const ArgValue& a : call.args) {
        if (const auto* s = std::get_if<std::string>(&a)) {
            // The length keeps neighbouring texts apart: "ab","c" gives s2:abs1:c, while "a","bc"
            // gives s1:as2:bc.
            key += 's' + std::to_string(s->size()) + ':' + *s;
        } else if (const auto* d = std::get_if<double>(&a)) {
            key += 'd';
            // The raw bytes keep the exact value, with no rounding through decimal text. They may
            // include zero bytes, so the key must be handled by its size and not as a C string.
            key.append(reinterpret_cast<const char*>(d), sizeof *d);
        } else {
            key += std::get<bool>(a) ? 'T' : 'F';
        }
    }
    return key;
}

} // namespace

const std::string& ItemQuery(SqlDialect dialect, bool byPiPrice)
{
    static const std::array<std::string, 4> queries = {
        buildItemQuery(SqlDialect::Sqlite, false), buildItemQuery(SqlDialect::Sqlite, true),
        buildItemQuery(SqlDialect::Postgres, false), buildItemQuery(SqlDialect::Postgres, true)};
    return queries[(dialect == SqlDialect::Sqlite ? 0 : 2) + (byPiPrice ? 1 : 0)];
}

void PrepareItemQuery(SqlConnection& db)
{
    // PostgreSQL's planner does not know that a hash join keeps the order of its outer rows,
    // so it would sort; without sort paths it takes the ordered index and joins the small
    // tables by nested loops. For this transaction only.
    if (db.dialect() == SqlDialect::Postgres) {
        db.execute("SET LOCAL enable_sort = off");
    }
}

MethodResult RunMethod(Storage& storage, const MethodCall& call, std::uint64_t minVersion,
                       AnswerSink* sink)
{
    Storage::Lease db = storage.acquire();
    if (storage.writeVersion() < minVersion) {
        db->dataVersion(minVersion); // the answer's figure: what the caller saw, at least
    }
    return runOn(*db, call, sink);
}

MethodResult RunMethod(Storage& storage, const MethodCall& call, AnswerCache& cache,
                       std::uint64_t minVersion, AnswerSink* sink)
{
    // A write, and the check of what a write left, always see the database itself.
    if (call.method == Method::SetItemCole || call.method == Method::GetItemCole) {
        return RunMethod(storage, call, minVersion);
    }
    // The version is read before the snapshot of the data begins, so an answer is never
    // labelled with a version newer than what it shows. Where the storage knows it without a
    // session, an answer from the cache needs none, unless the caller has seen a write this
    // server has not heard of yet.
    std::optional<Storage::Lease> db;
    std::optional<std::uint64_t> version = storage.dataVersion();
    if (version && storage.writeVersion() < minVersion) {
        version.reset();
    }
    if (!version) {
        db.emplace(storage.acquire());
        version = (*db)->dataVersion(minVersion);
        if (!version) {
            return runOn(**db, call, sink);
        }
    }
    std::string key = cacheKey(call);
    if (auto hit = cache.find(key, *version)) {
        return std::move(*hit);
    }
    if (!db) {
        db.emplace(storage.acquire());
    }
    std::optional<CopyingSink> copy;
    if (sink) {
        std::size_t limit = cache.entryLimit();
        copy.emplace(*sink, limit > AnswerSink::kCallBytes ? limit - AnswerSink::kCallBytes : 0);
    }
    MethodResult result = runOn(**db, call, copy ? &*copy : nullptr);
    // The notes of fitted rows are logged once, by the call that read them: the cache keeps the
    // answer only.
    if (!copy || copy->sent() == 0) {
        if (result.body.size() <= cache.entryLimit()) { // kept and sent from the same place
            result.kept = std::make_shared<const KeptAnswer>(std::exchange(result.body, {}));
            cache.store(key, *version, result.kept, result.rows);
        }
    } else if (std::string* sent = copy->whole()) {
        sent->append(result.body);
        result.keepLater = DeferredWork([&cache, key = std::move(key), version = *version,
                                         whole = std::move(*sent), rows = result.rows]() mutable {
            try {
                cache.store(key, version, std::make_shared<const KeptAnswer>(std::move(whole)),
                            rows);
            } catch (const std::exception&) { // no memory for it: the next call reads again
            }
        });
    }
    return result;
}

} // namespace server
