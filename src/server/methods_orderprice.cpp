/*
 * Stores and reads the order price of one quoted item and keeps a record of its changes.
 * SetItemCole locks the item, recognises a repeated attempt, compares the price the client
 * expected, then updates the item and inserts the change record. GetItemCole uses the same helpers
 * to report the stored price and whether an attempt was applied, and GetHistPrecoOrdem lists the
 * records. ALTPRECOORDEM links the three: its rows are both the history and the memory of
 * attempts.
 */
#include "methods_orderprice.h"

#include "format.h"
#include "formatsettings.h"
#include "methods_itemkey.h"
#include "methods_packetanswer.h"
#include "packetwriter.h"
#include "serviceerror.h"
#include "sqldates.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <optional>

namespace server {

namespace {

using platform::TFieldType;
using platform::TPacketField;

constexpr const char* kNullResult = "{\"result\":null}";

// The caller picks the status and the end of the sentence: a store answers 400 and adds that
// nothing was saved, a read answers 404 and just closes the sentence.
ServiceError itemNotFound(int status, const std::array<SqlParam, 6>& key, const char* outcome)
{
    return ServiceError(status, "ITEM_NAO_ENCONTRADO",
                        "Item da lista de preços não encontrado (" + DescribeKey(key) + ")" +
                            outcome);
}

//! The stored order price of the item (none when empty); raises when there is no such item.
//! On PostgreSQL the row stays locked to the end of the transaction, so two stores of one item
//! compare and write one after the other (SQLite's write transaction holds the whole database).
std::optional<double> storedPrice(SqlConnection& db, const std::array<SqlParam, 6>& key,
                                  bool forUpdate, int missingStatus, const char* outcome)
{
    // SQLite has no FOR UPDATE clause, so the suffix is added for PostgreSQL alone.
    const bool lock = forUpdate && db.dialect() == SqlDialect::Postgres;
    auto rows = db.query(std::string("SELECT VRPRECOVNDORDEM FROM ITEMCOLEPRECO") +
                             kItemKeyCondition + (lock ? " FOR UPDATE" : ""),
                         key);
    // A missing row raises, while an existing row with a null price returns an empty optional;
    // callers rely on the difference.
    if (!rows->next()) {
        throw itemNotFound(missingStatus, key, outcome);
    }
    return rows->realOrNull(0);
}

// A change record carrying the id is the proof of application, because SetItemCole inserts it in
// the same transaction as the price update.
bool attemptApplied(SqlConnection& db, const std::string& attempt)
{
    std::array<SqlParam, 1> p{attempt};
    return db.query("SELECT 1 FROM ALTPRECOORDEM WHERE IDTENTATIVA = ?", p)->next();
}

bool samePrice(const std::optional<double>& a, const std::optional<double>& b)
{
    // Two empty prices are equal; an empty one never equals a number, not even 0.
    if (!a || !b) {
        return !a && !b;
    }
    // The tolerance is relative above 1 and absolute below it, to absorb floating-point noise. For
    // b = 250 it is 0.00000025, so 250.0000001 counts as the same price and 250.000001 as a
    // change.
    return std::fabs(*a - *b) <= 1e-9 * std::max(1.0, std::fabs(*b));
}

//! The moment of the server's clock in the host's local time, as the database keeps moments.
std::string now()
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const double day = HostDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // The time becomes a fraction of the day: 18:00:00 is 64800 / 86400 = 0.75. Moments have
    // whole-second resolution.
    return IsoDateTime(day + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0);
}

// Puts the stored price into the error twice: formatted in the message for the user, and as a JSON
// member for the client program. SetItemCole relies on this not returning, as the update follows
// the call.
[[noreturn]] void conflict(const std::optional<double>& stored)
{
    static const platform::TFormatSettings brazil;
    const std::string value =
        stored ? "para " + platform::FormatFloat("#,##0.00000", *stored, brazil) : "para vazio";
    ServiceError e(409, "CONFLITO",
                   "O preço de venda à ordem deste item foi alterado por outro usuário " + value +
                       ". Confira e grave de novo.");
    std::string detail = "\"stored\":";
    if (stored) {
        // The shortest form of a double that reads back exactly takes at most 24 characters, so 32
        // are enough. to_chars ignores the locale and writes no terminator, hence the append up to
        // the returned end; 12.5 gives "stored":12.5.
        char digits[32];
        detail.append(digits, std::to_chars(digits, digits + sizeof digits, *stored).ptr);
    } else {
        detail += "null";
    }
    e.setErrorFields(std::move(detail));
    throw e;
}

// An empty price is bound as SQL null, which keeps it apart from a price of 0 in the change
// record.
SqlParam priceParam(const std::optional<double>& value)
{
    return value ? SqlParam(*value) : SqlParam(std::monostate{});
}

} // namespace

MethodResult SetItemCole(SqlConnection& db, const MethodCall& call)
{
    // The key starts at argument 1 because argument 0 is the price.
    const auto key = ItemKey(call, 1);
    const double price = call.number(0);
    const StoreCheck check = call.check.value_or(StoreCheck{});
    // An empty id counts as none; otherwise unrelated stores sent with an empty id would look like
    // repeats of each other.
    const std::optional<std::string> attempt =
        check.attempt && !check.attempt->empty() ? check.attempt : std::nullopt;
    // The price read, both checks and both writes belong in one transaction, so that no other
    // store can slip between comparison and update and the price does not change without its
    // record.
    InTransaction(db, true, [&] {
        const std::optional<double> before =
            storedPrice(db, key, true, 400, "; o preço de venda à ordem não foi gravado.");
        // Read after the item's lock: a repeat that waited for its first application sees it.
        if (attempt && attemptApplied(db, *attempt)) {
            // Leaves only the lambda; the repeat still gets the normal null result below.
            return;
        }
        // Must come after the test for a repeat. If a client expected 10 and stored 12, its resent
        // call finds 12 in place and would be refused here as a conflict with its own change.
        if (check.checkExpected && !samePrice(before, check.expected)) {
            conflict(before);
        }
        // The price comes first because the SET placeholder precedes those of the key condition.
        std::array<SqlParam, 7> update{price, key[0], key[1], key[2], key[3], key[4], key[5]};
        db.execute(std::string("UPDATE ITEMCOLEPRECO SET VRPRECOVNDORDEM = ?") + kItemKeyCondition,
                   update);
        // Values in the order of the INSERT's column list. The old price is the one read under the
        // lock, before the update; a store that leaves the price as it was is recorded too.
        std::array<SqlParam, 11> change{key[0],
                                        key[1],
                                        key[2],
                                        key[3],
                                        key[4],
                                        key[5],
                                        now(),
                                        check.user,
                                        priceParam(before),
                                        price,
                                        attempt ? SqlParam(*attempt) : SqlParam(std::monostate{})};
        db.execute("INSERT INTO ALTPRECOORDEM (CDFILIAL, NRCOLEPRECO, CDMARCA, CDREGIAO,"
                   " CDFORNECED, CDPRODUTO, DTALTERACAO, CDUSUARIO, VRANTERIOR, VRNOVO,"
                   " IDTENTATIVA) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   change);
    });
    return {kNullResult, 0, {}};
}

MethodResult GetItemCole(SqlConnection& db, const MethodCall& call)
{
    const auto key = ItemKey(call, 0);
    const std::optional<std::string> attempt =
        call.has(6) && !call.text(6).empty() ? std::optional(call.text(6)) : std::nullopt;
    // Price and attempt are read inside one transaction, as the answer presents them together.
    return InTransaction(db, false, [&] {
        const std::optional<double> stored = storedPrice(db, key, false, 404, ".");
        const bool applied = attempt && attemptApplied(db, *attempt);
        static const std::vector<TPacketField> fields = {{"VRPRECOVNDORDEM", TFieldType::Float, 0},
                                                         {"IDAPLICADO", TFieldType::Boolean, 0}};
        std::string out = "{\"result\":";
        // The writer appends to out, so the opening text must be there already and the closing
        // brace must wait until finish.
        platform::TPacketWriter packet(out, fields);
        packet.beginRow();
        if (stored) {
            packet.writeFloat(*stored);
        } else {
            packet.writeNull();
        }
        packet.writeBoolean(applied);
        packet.endRow();
        packet.finish();
        out += '}';
        return MethodResult{std::move(out), 1, {}};
    });
}

MethodResult GetHistPrecoOrdem(SqlConnection& db, const MethodCall& call)
{
    const auto key = ItemKey(call, 0);
    // The second sort column settles the order of changes stamped with the same second, the finest
    // step that now() produces.
    auto rows = db.query(std::string("SELECT DTALTERACAO, CDUSUARIO, VRANTERIOR, VRNOVO"
                                     "  FROM ALTPRECOORDEM") +
                             kItemKeyCondition + " ORDER BY DTALTERACAO DESC, NRALTPRECOORDEM DESC",
                         key);
    static const std::vector<TPacketField> fields = {{"DTALTERACAO", TFieldType::DateTime, 0},
                                                     {"CDUSUARIO", TFieldType::String, 12},
                                                     {"VRANTERIOR", TFieldType::Float, 0},
                                                     {"VRNOVO", TFieldType::Float, 0}};
    return PacketAnswer(*rows, fields);
}

} // namespace server
