/*
 * Fills an empty database with a repeatable set of invented purchasing data: master records, four
 * weeks of price collections with their items, payment terms and change records, then branch
 * adjustments and last purchases. Constant tables supply the names and one seeded generator
 * supplies the variation, so the order and number of draws are part of the result: an added or
 * moved draw changes the rows that follow it. Rows pass through batches that write themselves when
 * full or when their scope ends, and referenced rows must be written before those that refer to
 * them. Everything runs in one transaction, in which the item table's secondary indexes are
 * dropped before the filling and rebuilt once the last item is written.
 */
#include "demodata.h"

#include "serviceerror.h"
#include "sqldates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace server {

namespace {

//! Names in capitals, as the company's registers keep them (the screens' searches compare typed
//! capitals with the stored text): ASCII and the accented letters of Portuguese (UTF-8 U+00E0 to
//! U+00FE, except the division sign), in place since both forms have the same length.
std::string capitals(std::string text)
{
    // Works on bytes, not characters. An accented letter here is the byte C3 and a second byte,
    // and lowering the second by 20 hex gives the capital: "ã" is C3 A3 and becomes C3 83, "Ã".
    // Bytes of other multi-byte characters match neither branch and stay as they are.
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'a' && c <= 'z') {
            text[i] = static_cast<char>(c - 32);
        } else if (c == 0xC3 && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            // B7 is the division sign, which sits among the letters but has no capital form.
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) {
                text[i + 1] = static_cast<char>(next - 0x20);
            }
            // Steps over the second byte, which has been dealt with here. A C3 that ends the text
            // never gets this far and is left alone.
            ++i;
        }
    }
    return text;
}

//! The code with its first character replaced (GCC 12 warns falsely on "x" + s.substr(1)).
std::string withFirst(std::string code, char first)
{
    // The code must not be empty, since its first character is overwritten without a check.
    code[0] = first;
    return code;
}

// splitmix64: small, fast and the same on every platform, unlike the standard distributions.
class Random
{
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        // The state moves on by a fixed step and the lines below only mix a copy of it, so the
        // sequence depends on nothing but the seed and the number of calls so far.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    //! 0 <= value < n
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // below(100) gives 0 to 99, so 0 percent never succeeds and 100 percent always does. A draw is
    // used up either way.
    bool chance(int percent) { return below(100) < percent; }
    //! A value in [low, high] with `decimals` decimal places.
    double between(double low, double high, int decimals)
    {
        double scale = std::pow(10.0, decimals);
        // The top 53 bits divided by 2^53 give a fraction from 0 up to but not including 1, which
        // a double holds exactly. The upper bound can still come out, through the rounding in the
        // next line.
        double raw = low + (high - low) * (static_cast<double>(next() >> 11) / 9007199254740992.0);
        return std::round(raw * scale) / scale;
    }

private:
    std::uint64_t m_state;
};

// Fills up with zeros on the left and never cuts: 7 at width 5 gives "00007", while a number
// longer than the width keeps all its digits. Codes are built with it both where a master row is
// written and where an item refers to it, so the widths in both places must agree.
std::string padded(long long value, int width)
{
    std::string s = std::to_string(value);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// Two decimals with a comma and no thousands separator: 1234.5 gives "R$ 1234,50".
std::string money(double value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    std::string s = buf;
    s[s.find('.')] = ',';
    return "R$ " + s;
}

// Multi-row INSERTs: a round trip per 500 rows instead of one per row, and never more than 500
// rows held, however many are written.
class BatchInsert
{
public:
    //! parent: the batch of the rows these refer to, written first whenever these are.
    BatchInsert(SqlConnection& db, std::string table, std::vector<std::string> columns,
                BatchInsert* parent = nullptr)
        : m_db(db), m_table(std::move(table)), m_columns(std::move(columns)), m_parent(parent)
    {
    }
    // Writes the rows still held when the batch goes out of scope, which is how most of the small
    // tables below get written. Writing can fail, so the destructor is allowed to throw. While
    // another exception is in flight it writes nothing, because a second one leaving a destructor
    // then would end the program.
    ~BatchInsert() noexcept(false)
    {
        if (std::uncaught_exceptions() == 0) {
            flush();
        }
    }
    // The row must hold one value for each column, in the order of the column list. The values go
    // into one flat list, so a missing one would shift all the values after it.
    void add(std::vector<SqlParam> row)
    {
        for (auto& v : row) {
            m_values.push_back(std::move(v));
        }
        if (++m_rows == kRowsPerStatement) {
            flush();
        }
        ++m_total;
    }
    // Counts rows added, including those not written yet, so it can be read before the last flush.
    long long total() const { return m_total; }
    void flush()
    {
        if (m_rows == 0) {
            return;
        }
        // The rows held here may refer to rows the parent still holds, so those go out first. This
        // also means that a child's flush can write a parent batch that is not full.
        if (m_parent) {
            m_parent->flush();
        }
        // Builds one statement with a group of placeholders for each row: two columns and three
        // rows end in "VALUES (?, ?), (?, ?), (?, ?)". Table and column names are joined in as
        // text and come from literals in this file; the values are bound.
        std::string sql = "INSERT INTO " + m_table + " (";
        std::string tuple = "(";
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            sql += (i ? ", " : "") + m_columns[i];
            tuple += i ? ", ?" : "?";
        }
        tuple += ")";
        sql += ") VALUES ";
        for (int r = 0; r < m_rows; ++r) {
            sql += (r ? ", " : "") + tuple;
        }
        m_db.execute(sql, m_values);
        // The rows are forgotten only after the statement has succeeded; if it throws, they are
        // still held.
        m_values.clear();
        m_rows = 0;
    }

private:
    // Rows times columns is the number of bound values in one statement. The widest table here,
    // ITEMCOLEPRECO, has 28 columns, so a full batch binds 14,000. Databases limit that number, so
    // check the limit before raising this or adding columns.
    static constexpr int kRowsPerStatement = 500;
    SqlConnection& m_db;
    std::string m_table;
    std::vector<std::string> m_columns;
    BatchInsert* m_parent;
    std::vector<SqlParam> m_values;
    int m_rows = 0;
    long long m_total = 0;
};

// The value is evaluated by the caller even when it is not wanted. A random draw in that argument
// is therefore used up in both cases, and the expression must be valid in both.
SqlParam orNull(bool present, SqlParam value)
{
    return present ? std::move(value) : SqlParam{};
}

struct Branch
{
    const char* code;
    const char* name;
    const char* region; // nullptr: no region
    const char* reduction;
    const char* hideOl;
    int processingLag; // days behind today
};

constexpr std::array<Branch, 8> kBranches = {{
    {"0001", "Matriz São Paulo", "002", "N", "N", 0},
    {"0002", "Filial Campinas", "002", "N", "S", 0},
    {"0003", "Filial Rio de Janeiro", "002", "N", "S", 1},
    {"0004", "Filial Porto Alegre", "001", "N", "N", 0},
    {"0005", "Filial Curitiba", "001", "N", "S", 0},
    {"0006", "Filial Recife", "003", "S", "N", 0},
    {"0007", "Filial Salvador", "003", "S", "S", 2},
    {"0008", "Centro de Distribuição", nullptr, "N", "N", 0},
}};

struct Region
{
    const char* code;
    const char* name;
    // Paired by index with the collectors: in region "001", COMP03 collects for branch "0004" and
    // COMP04 for "0005". The codes must exist in kBuyers and kBranches.
    std::array<const char*, 2> buyers;
    std::array<const char*, 2> collectors; // branch of each buyer's collections
};

constexpr std::array<Region, 3> kRegions = {{
    {"001", "Sul", {"COMP03", "COMP04"}, {"0004", "0005"}},
    {"002", "Sudeste", {"COMP01", "COMP02"}, {"0001", "0002"}},
    {"003", "Nordeste", {"COMP05", "COMP06"}, {"0006", "0007"}},
}};

constexpr std::array<std::array<const char*, 2>, 6> kBuyers = {{
    {"COMP01", "Ana Paula Ribeiro"},
    {"COMP02", "Carlos Eduardo Matos"},
    {"COMP03", "Fernanda Lima Duarte"},
    {"COMP04", "João Batista Souza"},
    {"COMP05", "Márcia da Conceição"},
    {"COMP06", "Ricardo Araújo Neves"},
}};

constexpr std::array<const char*, 12> kBrands = {
    "Boa Safra", "Campo Verde", "Sabor do Sul", "Vale Real", "Serra Azul", "Lar Feliz",
    "Doce Lar",  "Bom Grão",    "Prado Novo",   "Nativa",    "Recanto",    "Estrela Guia"};

constexpr std::array<std::array<const char*, 2>, 4> kPaymentForms = {{
    {"01", "Boleto bancário"},
    {"02", "Depósito em conta"},
    {"03", "Cheque pré-datado"},
    {"04", "Cartão corporativo"},
}};

struct BaseProduct
{
    const char* name;
    const char* unit;
    double price;
};

// Product number i takes entry i % 30, and i / 30 is its variant, which picks the size and the
// price level. Adding or removing an entry therefore renames and reprices the products after it.
constexpr std::array<BaseProduct, 30> kBaseProducts = {{
    {"Arroz Agulhinha Tipo 1", "FD", 118.0},
    {"Feijão Carioca", "FD", 92.0},
    {"Feijão Preto", "FD", 88.0},
    {"Açúcar Cristal", "FD", 46.0},
    {"Café Torrado e Moído", "CX", 210.0},
    {"Óleo de Soja", "CX", 142.0},
    {"Farinha de Trigo", "FD", 51.0},
    {"Macarrão Espaguete", "CX", 63.0},
    {"Leite UHT Integral", "CX", 58.0},
    {"Leite em Pó Integral", "CX", 175.0},
    {"Sal Refinado", "FD", 19.5},
    {"Molho de Tomate", "CX", 44.0},
    {"Extrato de Tomate", "CX", 71.0},
    {"Sardinha em Óleo", "CX", 96.0},
    {"Milho Verde em Conserva", "CX", 52.0},
    {"Biscoito Cream Cracker", "CX", 67.0},
    {"Biscoito Recheado", "CX", 74.0},
    {"Achocolatado em Pó", "CX", 118.0},
    {"Margarina com Sal", "CX", 89.0},
    {"Detergente Líquido", "CX", 38.0},
    {"Sabão em Pó", "CX", 121.0},
    {"Água Sanitária", "CX", 29.0},
    {"Papel Higiênico Folha Dupla", "FD", 84.0},
    {"Creme Dental", "CX", 99.0},
    {"Sabonete em Barra", "CX", 61.0},
    {"Amaciante de Roupas", "CX", 77.0},
    {"Fubá de Milho", "FD", 33.0},
    {"Vinagre de Álcool", "CX", 27.0},
    {"Goiabada Cascão", "CX", 55.0},
    {"Azeite de Oliva", "CX", 268.0},
}};

constexpr std::array<const char*, 10> kSizes = {"1kg", "5kg",  "500g", "900ml", "2kg",
                                                "1L",  "200g", "400g", "12un",  "Econômico"};

// Used twice over for the 30 suppliers. The item rows pick a stem with a literal 15, which has to
// follow the length of this list.
constexpr std::array<const char*, 15> kSupplierStems = {
    "Alfa",      "Bandeirantes", "Cerrado",   "Delta",    "Esperança",
    "Fortaleza", "Guanabara",    "Horizonte", "Ipiranga", "Jequitibá",
    "Litoral",   "Mantiqueira",  "Norte Sul", "Oeste",    "Paraná"};

// The change records draw their reason with a literal 4, so a longer list also needs that number
// changed.
constexpr std::array<const char*, 4> kChangeReasons = {
    "Fornecedor revisou a tabela após negociação.", "Erro de digitação na coleta.",
    "Promoção de lançamento do fornecedor.", "Ajuste de frete para a região."};

// Turns hour and minute into a fraction of a day and adds it to whatever day already holds: 6
// hours and 0 minutes add 360 / 1440 = 0.25.
std::string isoNoon(double day, int hour, int minute)
{
    return IsoDateTime(day + (hour * 60 + minute) / 1440.0);
}

// The draws below are one per statement because the order in which a call's arguments are
// evaluated differs between compilers; they keep the order the demo data always had.

//! When a supplier means to send its next list: one to three days after the collection, between
//! 08:00 and 16:59.
std::string nextListDue(Random& rnd, double collected)
{
    const int minute = rnd.below(60);
    const int hour = 8 + rnd.below(9);
    const double day = collected + 1 + rnd.below(3);
    return isoNoon(day, hour, minute);
}

//! The quantity a supplier has in stock, not given for one item in ten.
SqlParam stockOrNull(Random& rnd)
{
    // The quantity is drawn before the chance and also when it is then left out, so each call
    // takes exactly two draws.
    const double quantity = rnd.below(5000);
    return orNull(rnd.chance(90), quantity);
}

// Sunday of the week that holds the day: the host's weeks run Sunday to Saturday.
double sundayOf(double day)
{
    // Host day 0 (30/12/1899) was a Saturday.
    int weekday = static_cast<int>(std::fmod(std::floor(day) + 6, 7)); // 0 = Sunday
    // For day 45000, (45000 + 6) % 7 is 3, a Wednesday, so the week starts on day 44997. A time of
    // day in the argument is dropped.
    return std::floor(day) - weekday;
}

// SQLite's page cache raised to 32 MiB while the demo is written: the pages that the batches
// and the index builds at the end touch again stay in memory (the sorts of the index builds
// take as much again). The session's own size comes back at the end.
class SqliteFillCache
{
public:
    explicit SqliteFillCache(SqlConnection& db) : m_db(db)
    {
        if (db.dialect() != SqlDialect::Sqlite) {
            return;
        }
        auto rows = db.query("PRAGMA cache_size");
        // The old size is kept before the new one is set. On other databases m_before stays empty,
        // which tells the destructor that there is nothing to restore.
        m_before = rows->next() ? rows->integer(0) : 0;
        // SQLite reads a negative size as KiB instead of pages: 32768 KiB are 32 MiB whatever the
        // page size.
        db.execute("PRAGMA cache_size = -32768");
    }
    ~SqliteFillCache()
    {
        if (m_before) {
            // An exception must not leave this destructor, as that would end the program, possibly
            // after the data was already written.
            try {
                m_db.execute("PRAGMA cache_size = " + std::to_string(*m_before));
            } catch (const std::exception&) { // the session's cache just stays larger
            }
        }
    }
    SqliteFillCache(const SqliteFillCache&) = delete;
    SqliteFillCache& operator=(const SqliteFillCache&) = delete;

private:
    SqlConnection& m_db;
    std::optional<long long> m_before;
};

// The secondary indexes of a table, dropped while its rows are written and built again from
// their own definitions afterwards: one sort per index instead of millions of insertions at
// scattered places, so that the filling stays linear in the number of rows. Indexes that back a
// constraint (the primary key) stay.
class DeferredIndexes
{
public:
    DeferredIndexes(SqlConnection& db, const std::string& table) : m_db(db)
    {
        // The PostgreSQL query needs the table's name twice and the SQLite query once, hence the
        // span cut to its first element below. PostgreSQL stores unquoted names in lower case, so
        // its query lowers the name. In SQLite an index without SQL text is one it made itself for
        // a constraint; it cannot be dropped.
        std::array<SqlParam, 2> name{table, table};
        auto rows = db.dialect() == SqlDialect::Sqlite
                        ? db.query("SELECT name, sql FROM sqlite_master WHERE type = 'index'"
                                   " AND tbl_name = ? AND sql IS NOT NULL",
                                   std::span<const SqlParam>(name).first(1))
                        : db.query("SELECT indexname, indexdef FROM pg_indexes"
                                   " WHERE schemaname = current_schema() AND tablename = lower(?)"
                                   "   AND indexname NOT IN (SELECT conname FROM pg_constraint"
                                   "                          WHERE conrelid = lower(?)::regclass)",
                                   name);
        // All names and definitions are read before the first DROP, so that the catalogue does not
        // change while it is being read.
        std::vector<std::string> names;
        while (rows->next()) {
            names.emplace_back(rows->text(0));
            m_definitions.emplace_back(rows->text(1));
        }
        for (const std::string& index : names) {
            db.execute("DROP INDEX " + index);
        }
    }
    // Must be called once the rows are written; no destructor does it. If the filling fails before
    // this point, the indexes come back only through the rollback of the surrounding transaction,
    // which covers DROP INDEX in both databases.
    void rebuild()
    {
        // Each build reads every row of the table: at millions of items longer than a request's
        // statement timeout.
        for (const std::string& definition : m_definitions) {
            m_db.executeUnbounded(definition);
        }
        // Makes a second call do nothing instead of creating indexes that exist already.
        m_definitions.clear();
    }

private:
    SqlConnection& m_db;
    std::vector<std::string> m_definitions;
};

} // namespace

DemoSummary FillDemoData(SqlConnection& db, const DemoOptions& options)
{
    // Made outside the transaction, so the old cache size is restored only after the transaction
    // has ended, whether it succeeded or not.
    SqliteFillCache cache(db);
    return InTransaction(db, true, [&] {
        // REGIAO stands for the whole database: it is the first table filled below, so a row in it
        // means the data is there already.
        if (db.query("SELECT 1 FROM REGIAO")->next()) {
            throw BadRequest("BANCO_NAO_VAZIO",
                             "O banco já tem dados (tabela REGIAO); os dados de demonstração só "
                             "preenchem um banco vazio. Use um arquivo ou banco novo.");
        }
        Random rnd(options.seed);
        DemoSummary summary;
        const double today = std::floor(options.today);
        const int itemsPerWeek = std::max(1, options.items);
        // Enough products that every collection finds distinct product/supplier/brand triples.
        const int productCount = std::max(300, (itemsPerWeek + 299) / 300);
        const int supplierCount = 30;
        const int brandCount = static_cast<int>(kBrands.size());

        {
            BatchInsert regions(db, "REGIAO", {"CDREGIAO", "NMREGIAO"});
            for (const Region& r : kRegions) {
                regions.add({r.code, r.name});
            }
            summary.regions = regions.total();
        }
        {
            BatchInsert branches(db, "FILIAL",
                                 {"CDFILIAL", "NMFILIAL", "CDREGIAO", "DTPROCFILIAL"});
            BatchInsert params(db, "PARASUPRI", {"CDFILIAL", "IDUTMENPRECLT", "IDUTILCONSSOLIOL"});
            for (const Branch& b : kBranches) {
                // The inner test is needed because orNull's value is built even when it is not
                // used, and a null pointer cannot be turned into text.
                branches.add({b.code, b.name, orNull(b.region, b.region ? b.region : ""),
                              IsoDate(today - b.processingLag)});
            }
            // Both batches end with this block, and the one declared last is written first.
            // Without this flush the PARASUPRI rows would go out before the branches they refer
            // to.
            branches.flush();
            for (const Branch& b : kBranches) {
                params.add({b.code, b.reduction, b.hideOl});
            }
            summary.branches = branches.total();
        }
        {
            BatchInsert buyers(db, "OPERADOR", {"CDOPERADOR", "NMOPERADOR"});
            for (const auto& b : kBuyers) {
                buyers.add({b[0], b[1]});
            }
            BatchInsert brands(db, "MARCA", {"CDMARCA", "NMMARCA"});
            for (int i = 0; i < brandCount; ++i) {
                brands.add({padded(i + 1, 5), kBrands[i]});
            }
            BatchInsert forms(db, "FORMPGTO", {"CDFORMPGTO", "NMFORMPGTO"});
            for (const auto& f : kPaymentForms) {
                forms.add({f[0], f[1]});
            }
        }

        // Kept beside the table because the item loop takes this percentage off each price. About
        // three suppliers in ten have 0, which leaves the price unchanged.
        std::vector<double> supplierPi(supplierCount);
        {
            BatchInsert suppliers(db, "FORNECEDOR",
                                  {"CDFORNECED", "IDTPIJURFORN", "NRINSJURFORN", "NMRAZSOCFORN",
                                   "NMFANTFORN", "NRTELEFORN", "VRPERPIFORN"});
            static constexpr std::array<const char*, 3> kKinds = {"Distribuidora", "Atacado",
                                                                  "Comercial"};
            for (int i = 0; i < supplierCount; ++i) {
                // The stem changes with each supplier and the kind after every 15, so suppliers 0
                // and 15 share a stem but differ in kind and in trade name.
                std::string stem = kSupplierStems[i % kSupplierStems.size()];
                std::string kind = kKinds[i / kSupplierStems.size() % kKinds.size()];
                // Three fixed positions get the rarer types, so that each type occurs whatever the
                // seed. Type "F" has an 11-digit number and no "Ltda" in its name; the others have
                // 14 digits.
                std::string type = i == 7 ? "F" : i == 11 ? "I" : i == 19 ? "O" : "J";
                std::string number;
                for (int d = 0; d < (type == "F" ? 11 : 14); ++d) {
                    number += static_cast<char>('0' + rnd.below(10));
                }
                supplierPi[i] = rnd.chance(70) ? rnd.between(0.5, 7.5, 1) : 0.0;
                // One draw per statement, as in nextListDue.
                const int line = rnd.below(10000);
                const int exchange = 3000 + rnd.below(6000);
                const int area = 11 + rnd.below(80);
                char phone[32];
                std::snprintf(phone, sizeof phone, "(%02d) %04d-%04d", area, exchange, line);
                suppliers.add(
                    {padded(i + 1, 6), type, number,
                     capitals(kind.append(" ").append(stem).append(type == "F" ? "" : " Ltda")),
                     capitals(stem + " " +
                              (i / kSupplierStems.size() == 0 ? "Alimentos" : "Distribuição")),
                     std::string(phone), supplierPi[i]});
            }
            summary.suppliers = suppliers.total();
        }

        std::vector<double> productPrice(productCount);
        {
            BatchInsert products(
                db, "PRODUTO",
                {"CDPRODUTO", "CDARVPROD", "NMPRODUTO", "SGUNIDADE", "CDPRODARVOL", "NMPRODUTOOL"});
            for (int i = 0; i < productCount; ++i) {
                const BaseProduct& base = kBaseProducts[i % kBaseProducts.size()];
                int variant = i / static_cast<int>(kBaseProducts.size());
                std::string name = std::string(base.name) + " " + kSizes[variant % kSizes.size()];
                // The ten sizes are used up after variant 9, so later ones get a line number to
                // keep names apart: variant 10 is "1kg Linha 2".
                if (variant >= static_cast<int>(kSizes.size())) {
                    name += " Linha " + std::to_string(variant / kSizes.size() + 1);
                }
                // Base product, variant and running number joined: product index 31 is base 2,
                // variant 2 and number 32, which gives "02020032". The running number keeps codes
                // of the same base and variant apart.
                std::string tree = padded(i % kBaseProducts.size() + 1, 2) +
                                   padded(variant % 100 + 1, 2) + padded(i + 1, 4);
                // Two products in three get a second code and name. That code is the tree code
                // starting with 7; tree codes start with 0 to 3, as there are 30 base products, so
                // the two kinds cannot be confused.
                bool ol = i % 3 != 2;
                // The level runs from 0.6 to 1.3 times the base price and repeats every 8
                // variants: a base of 118.00 gives 70.80 for variant 0 and 118.00 for variant 4.
                productPrice[i] = base.price * (0.6 + 0.1 * (variant % 8));
                name = capitals(name);
                products.add({padded(i + 1, 10), tree, name.substr(0, 50), base.unit,
                              orNull(ol, withFirst(tree, '7')),
                              orNull(ol, (name.substr(0, 45) + " (OL)"))});
            }
            summary.products = products.total();
        }

        // Items, payment terms and change records of weekly collections: two weeks back, the
        // current week and the next one.
        DeferredIndexes itemIndexes(db, "ITEMCOLEPRECO");
        BatchInsert collections(db, "COLEPRECO",
                                {"CDFILIAL", "NRCOLEPRECO", "CDREGIAO", "CDOPERADOR",
                                 "DTINIVALCOLE", "DTFINVALCOLE", "DTCOLEPRECO"});
        BatchInsert items(db, "ITEMCOLEPRECO",
                          {"CDFILIAL",     "NRCOLEPRECO",  "CDMARCA",         "CDREGIAO",
                           "CDFORNECED",   "CDPRODUTO",    "VRPRECUNIITM",    "VRPRECECOITM",
                           "VRMINITCOLE",  "IDVRMINFORN",  "QTMINITCOLE",     "IDQTMINFORN",
                           "IDTPFOPGTCOL", "NRDIAPGFXCOL", "NRPARCPGTCOL",    "IDUTDIAPGCOL",
                           "CDFORMPGTO",   "IDPRECALT",    "VRPRECOITMPI",    "NRSEQPRELIST",
                           "DTCOMPPREV",   "DSPREVLIST",   "IDACORDO",        "QTDISPPRODMARC",
                           "DTINIVALITM",  "DTFINVALITM",  "VRPRECOVNDORDEM", "QTDIASPRAZOEXPED"});
        // Payment terms and change records refer to items: their batches write the items'
        // batch first.
        BatchInsert terms(db, "PZOPGTITMCOL",
                          {"CDFILIAL", "NRCOLEPRECO", "CDMARCA", "CDREGIAO", "CDFORNECED",
                           "CDPRODUTO", "NRDIASPGTCOL", "VRPERCPGTCOL"},
                          &items);
        BatchInsert changes(db, "MOVOPITEMCOT",
                            {"CDFILIAL", "NRCOLEPRECO", "CDMARCA", "CDREGIAO", "CDFORNECED",
                             "CDPRODUTO", "DTOPERAITMCOT", "CDOPERADOR", "DSALTERITMCOT",
                             "DSJUSTITMCOT"},
                            &items);
        // Runs on through all regions, weeks and branches, so each of the 24 collections has a
        // number of its own.
        int sequence = 0;
        const double thisSunday = sundayOf(today);
        bool midnightWritten = false;
        Random extraChanges(options.seed + 1);
        for (const Region& region : kRegions) {
            for (int week = -2; week <= 1; ++week) {
                double sunday = thisSunday + 7 * week;
                // The requested number applies to each region's current week, and the other three
                // weeks get a quarter of it. With 1000 requested, a region gets 1000 + 3 * 250 =
                // 1750 items and the three regions 5250.
                int weekItems = week == 0 ? itemsPerWeek : std::max(1, itemsPerWeek / 4);
                for (int b = 0; b < 2; ++b) {
                    std::string branch = region.collectors[b];
                    std::string number = padded(++sequence, 10);
                    double collected = sunday - 2 + (9 + b) / 24.0; // Friday before, morning
                    collections.add({branch, number, region.code, region.buyers[b], IsoDate(sunday),
                                     IsoDate(sunday + 6), IsoDateTime(collected)});
                    // The items batch has no link to this one and writes itself at every 500th
                    // row, so the collection has to be in the table by then.
                    collections.flush(); // before its items
                    // The first branch takes the odd item: 5 are split into 3 and 2. With a single
                    // item the second branch's collection stays empty.
                    int count = weekItems / 2 + (b == 0 ? weekItems % 2 : 0);
                    // A quarter of the item count, so that each product is quoted several times
                    // and prices can be compared: 500 items cover 125 products in 4 rounds. The
                    // lower bound of 1 keeps the divisions below valid for fewer than 4 items.
                    int activeProducts = std::clamp(count / 4, 1, productCount);
                    int offset = rnd.below(productCount);
                    bool listChanged = false;
                    for (int k = 0; k < count; ++k) {
                        int product = (offset + k % activeProducts) % productCount;
                        int round = k / activeProducts;
                        // Keeps product, supplier and brand distinct within a collection. Since 7
                        // and 30 share no factor, 30 rounds give a product 30 different suppliers;
                        // after that the brand moves on. Product 5 gets supplier 15 in round 0, 22
                        // in round 1, and 15 again in round 30, but then with brand 6 instead of
                        // 5.
                        int supplier = (round % supplierCount * 7 + product * 3) % supplierCount;
                        int brand = (round / supplierCount + product) % brandCount;
                        std::string cdProduto = padded(product + 1, 10);
                        std::string cdForn = padded(supplier + 1, 6);
                        std::string cdMarca = padded(brand + 1, 5);
                        double price =
                            std::round(productPrice[product] * rnd.between(0.88, 1.15, 3) * 100) /
                            100;
                        // Up to 4 percent below the unit price; the next value also takes off the
                        // supplier's percentage. A price of 100.00 with a cut of 0.02 gives 98,
                        // and 5 percent off that gives 93.1.
                        double economic =
                            std::round(price * (1 - rnd.between(0, 0.04, 3)) * 1e5) / 1e5;
                        double withPi =
                            std::round(economic * (1 - supplierPi[supplier] / 100) * 1e5) / 1e5;
                        bool hasMinValue = rnd.chance(50), hasMinQty = rnd.chance(50);
                        int mode = rnd.below(100); // V 45 %, F 35 %, none 20 %
                        std::string payMode = mode < 45 ? "V" : mode < 80 ? "F" : "";
                        // Drawn for each item although only mode "V" stores it, so the number of
                        // draws does not depend on the mode.
                        std::string form = kPaymentForms[rnd.below(kPaymentForms.size())][0];
                        // Elements in braces are evaluated from left to right, which fixes the
                        // order of the draws in this row; moving a field changes the data that
                        // follows. The list number uses week + 50, which is 48 to 51 and so never
                        // negative: supplier index 3 in week -2 gives 348, "L000348".
                        items.add({branch,
                                   number,
                                   cdMarca,
                                   region.code,
                                   cdForn,
                                   cdProduto,
                                   price,
                                   economic,
                                   orNull(hasMinValue, rnd.between(100, 2000, 2)),
                                   orNull(hasMinValue, rnd.chance(30) ? "R" : "N"),
                                   orNull(hasMinQty, static_cast<double>(1 + rnd.below(50))),
                                   orNull(hasMinQty, rnd.chance(30) ? "R" : "N"),
                                   orNull(!payMode.empty(), payMode),
                                   orNull(payMode == "F", static_cast<double>(5 + rnd.below(24))),
                                   orNull(payMode == "F", static_cast<double>(1 + rnd.below(4))),
                                   orNull(payMode == "F", rnd.chance(40) ? "E" : "N"),
                                   orNull(payMode == "V", form),
                                   rnd.chance(75) ? "S" : "N",
                                   withPi,
                                   std::string("L").append(padded(supplier * 100 + week + 50, 6)),
                                   nextListDue(rnd, collected),
                                   std::string("Tabela semanal ") + kSupplierStems[supplier % 15],
                                   rnd.chance(15) ? "S" : "N",
                                   stockOrNull(rnd),
                                   IsoDate(sunday),
                                   IsoDate(sunday + 6),
                                   orNull(rnd.chance(10), std::round(price * 110) / 100),
                                   static_cast<double>(1 + rnd.below(15))});
                        if (payMode == "V") {
                            int parts = 1 + rnd.below(3);
                            for (int t = 0; t < parts; ++t) {
                                // The last part takes what rounding down leaves, so the shares add
                                // up to 100: three parts are 33, 33 and 34 percent, due after 28,
                                // 56 and 84 days.
                                double share =
                                    t < parts - 1 ? std::floor(100.0 / parts)
                                                  : 100.0 - std::floor(100.0 / parts) * (parts - 1);
                                terms.add({branch, number, cdMarca, region.code, cdForn, cdProduto,
                                           static_cast<double>(28 * (t + 1)), share});
                            }
                        }
                        // Drawn changes come from the main generator, as they always have;
                        // a list the draw leaves without any (every list of next week) gets
                        // one for its last item from a generator of its own, so that the
                        // report and the viewer show rows on whichever list a buyer picks.
                        const bool drawn = week <= 0 && rnd.chance(8);
                        if (drawn || (k == count - 1 && !listChanged)) {
                            Random& draw = drawn ? rnd : extraChanges;
                            int records = 1 + draw.below(3);
                            for (int r = 0; r < records; ++r) {
                                // The draw adds whole minutes while 0.37 day is 532.8 minutes, so
                                // two records of one item cannot fall on the same time. They need
                                // not be in time order, as the draw can add up to 599 minutes.
                                double when = collected + 0.1 + r * 0.37 + draw.below(600) / 1440.0;
                                if (drawn && !midnightWritten) {
                                    // Applies to the first drawn record only and gives the
                                    // midnight after the collection day, a time without any hours.
                                    // The draw above has been made by then, so later rows are not
                                    // affected.
                                    when = std::floor(collected) + 1; // a change at 00:00:00
                                    midnightWritten = true;
                                }
                                // The earlier price is 3 percent above the item's price for the
                                // first record and 7 percent for the third: 100.00 gives "R$
                                // 103,00". The second record describes a quantity instead and does
                                // not use it.
                                double before = std::round(price * (1.03 + 0.02 * r) * 100) / 100;
                                std::string what = r == 1 ? "Quantidade mínima alterada de " +
                                                                std::to_string(10 + r) + " para " +
                                                                std::to_string(12 + r) + "."
                                                          : "Preço unitário alterado de " +
                                                                money(before) + " para " +
                                                                money(price) + ".";
                                changes.add({branch, number, cdMarca, region.code, cdForn,
                                             cdProduto, IsoDateTime(when), region.buyers[r % 2],
                                             what, kChangeReasons[draw.below(4)]});
                            }
                            listChanged = true;
                        }
                    }
                }
            }
        }
        // Writes the remaining rows before the indexes are built. Left to the destructors, they
        // would go out only after the rebuild, and each would then have to be inserted into the
        // finished indexes.
        items.flush();
        terms.flush();
        changes.flush();
        itemIndexes.rebuild();
        summary.changeRecords = changes.total();
        summary.collections = collections.total();
        summary.items = items.total();

        {
            BatchInsert adjustments(db, "AJPRFORFIL",
                                    {"CDFILIAL", "CDFORNECED", "DTINIAJPRFORFIL", "DTFINAJPRFORFIL",
                                     "VRPERAJTFORNFIL", "IDCONSPERPIAJPR"});
            for (const Branch& b : kBranches) {
                for (int s = 0; s < supplierCount; ++s) {
                    if (!rnd.chance(40)) {
                        continue;
                    }
                    std::string cdForn = padded(s + 1, 6);
                    // 56 days, from four weeks before this Sunday to the end of the third week
                    // after the current one, so the period covers all four weeks of collections.
                    adjustments.add({b.code, cdForn, IsoDate(thisSunday - 28),
                                     IsoDate(thisSunday + 27), rnd.between(-5, 8, 1),
                                     rnd.chance(50) ? "S" : "N"});
                    // Drawn only for pairs that have the long period, so the short one always
                    // overlaps it, and both apply during the current week.
                    if (rnd.chance(25)) { // a second, shorter period over the current week
                        adjustments.add({b.code, cdForn, IsoDate(thisSunday),
                                         IsoDate(thisSunday + 6), rnd.between(-3, 3, 1),
                                         rnd.chance(50) ? "S" : "N"});
                    }
                }
            }
            BatchInsert bought(db, "PRODCOMPFILIAL", {"CDFILIAL", "CDPRODUTO", "DTULTCOMPFIL"});
            for (const Branch& b : kBranches) {
                for (int p = 0; p < productCount; ++p) {
                    if (rnd.chance(60)) {
                        // The last purchase lies 1 to 90 days back, never today. Products that
                        // fail the draw get no row for that branch.
                        bought.add({b.code, padded(p + 1, 10), IsoDate(today - 1 - rnd.below(90))});
                    }
                }
            }
        }
        return summary;
    });
}

} // namespace server
