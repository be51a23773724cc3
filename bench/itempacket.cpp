/*
 * Builds packets of invented item rows for benchmarks and declares the client table with the same
 * record's fields. A pool of products and one of suppliers are drawn first, and each row then
 * combines one of each, so that repeated codes carry the same names. Values are stored by field
 * name in a single reused row, which writeRow sends to the packet writer in field order. All draws
 * come from one seeded generator, so adding, dropping or moving one changes the values after it.
 * Dates are relative to the current day, so a seed repeats them only within that day.
 */
#include "itempacket.h"

#include "itemrecord.h"
#include "packetwriter.h"

#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace bench {

using platform::TFieldKind;
using platform::TFieldType;

namespace {

// Many of these words have accented letters, which take two bytes each in UTF-8, so lengths in
// characters and in bytes differ; cut() counts characters.
const char* const kBases[] = {"ARROZ AGULHINHA",
                              "FEIJÃO CARIOCA",
                              "FEIJÃO PRETO",
                              "AÇÚCAR CRISTAL",
                              "AÇÚCAR REFINADO",
                              "CAFÉ TORRADO E MOÍDO",
                              "ÓLEO DE SOJA",
                              "AZEITE EXTRA VIRGEM",
                              "LEITE UHT INTEGRAL",
                              "LEITE EM PÓ",
                              "MACARRÃO ESPAGUETE",
                              "MACARRÃO PARAFUSO",
                              "FARINHA DE TRIGO",
                              "FARINHA DE MANDIOCA",
                              "FUBÁ MIMOSO",
                              "SAL REFINADO",
                              "MOLHO DE TOMATE",
                              "EXTRATO DE TOMATE",
                              "BISCOITO CREAM CRACKER",
                              "BISCOITO MAISENA",
                              "MARGARINA CREMOSA",
                              "MANTEIGA COM SAL",
                              "SABÃO EM PÓ",
                              "DETERGENTE LÍQUIDO",
                              "ÁGUA SANITÁRIA",
                              "AMACIANTE DE ROUPAS",
                              "PAPEL HIGIÊNICO",
                              "CREME DENTAL",
                              "SABONETE EM BARRA",
                              "XAMPU ANTICASPA",
                              "ACHOCOLATADO EM PÓ",
                              "SUCO DE LARANJA",
                              "REFRIGERANTE DE GUARANÁ",
                              "CERVEJA PILSEN",
                              "ÁGUA MINERAL SEM GÁS",
                              "ERVILHA EM CONSERVA",
                              "MILHO VERDE EM CONSERVA",
                              "ATUM EM ÓLEO",
                              "SARDINHA EM ÓLEO",
                              "GELATINA DE MORANGO",
                              "LEITE CONDENSADO",
                              "CREME DE LEITE",
                              "IOGURTE NATURAL",
                              "QUEIJO MUÇARELA",
                              "PRESUNTO COZIDO",
                              "LINGUIÇA TOSCANA",
                              "PEITO DE FRANGO",
                              "CARNE MOÍDA",
                              "PÃO DE FORMA",
                              "BOLO DE FUBÁ"};
const char* const kVariants[] = {"TIPO 1", "TIPO 2",  "INTEGRAL",  "TRADICIONAL", "LIGHT",
                                 "ZERO",   "PREMIUM", "ECONÔMICO", "ORGÂNICO",    "SEM LACTOSE"};
const char* const kPacks[] = {"1KG",   "5KG",   "500G",    "200G",    "1L",      "2L",
                              "900ML", "350ML", "CX 12UN", "FD 6X1L", "PCT 4UN", "LATA 395G"};
const char* const kUnits[] = {"UN", "CX", "KG", "FD", "PCT", "L", "DZ"};
const char* const kBrandWords[] = {"BOA SAFRA",     "VALE VERDE", "SOL NASCENTE", "TIO JOÃO",
                                   "DONA BENTA",    "CAMPO BELO", "SERRANA",      "PRIMOR",
                                   "AURORA",        "ITAMBÉ",     "PIRACANJUBA",  "SÃO JOSÉ",
                                   "BRASILEIRINHO", "IPÊ",        "GUARANI",      "MINEIRINHA",
                                   "BOM PREÇO",     "QUALITÁ",    "PALMEIRA"};
const char* const kSupplierWords[] = {"ALVORADA",      "SANTA CLARA",  "NOVA ERA",  "PAULISTA",
                                      "SÃO FRANCISCO", "BANDEIRANTES", "PRIMAVERA", "ATLÂNTICO",
                                      "MONTE ALEGRE",  "TRÊS IRMÃOS",  "BOA VISTA", "CRUZEIRO",
                                      "ESTRELA",       "VITÓRIA",      "PIONEIRA",  "HORIZONTE",
                                      "GAÚCHA",        "NORDESTE",     "CERRADO",   "LITORAL"};
const char* const kSupplierKinds[] = {"DISTRIBUIDORA", "COMERCIAL",   "ATACADISTA",
                                      "INDÚSTRIA",     "COOPERATIVA", "IMPORTADORA"};
const char* const kRegions[] = {"REGIÃO METROPOLITANA", "INTERIOR PAULISTA", "SUL DE MINAS",
                                "LITORAL NORTE",        "TRIÂNGULO MINEIRO", "VALE DO PARAÍBA",
                                "OESTE CATARINENSE",    "SERRA GAÚCHA",      "RECÔNCAVO BAIANO"};
const char* const kPayForms[] = {"BOLETO 28 DIAS", "BOLETO 30/60/90",    "DEPÓSITO À VISTA",
                                 "BOLETO 21 DIAS", "CHEQUE PRÉ 30 DIAS", "DUPLICATA 45 DIAS"};
const char* const kListDescriptions[] = {
    "LISTA SEMANAL DE MERCEARIA",      "LISTA DE PERECÍVEIS",
    "PROMOÇÃO DE FIM DE MÊS",          "COTAÇÃO DE LIMPEZA",
    "LISTA DE BEBIDAS E REFRIGERAÇÃO", "COTAÇÃO ESPECIAL DE NATAL"};

// Takes the array by reference so that its length is deduced: entries can be added to a list
// without touching a count, though that changes what a given seed draws. Uses exactly one draw.
template <typename T, std::size_t N> const char* pick(std::mt19937& rng, T (&items)[N])
{
    return items[rng() % N];
}

//! The first max characters of text (UTF-8 aware).
std::string cut(const std::string& text, int max)
{
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls
        // where character max + 1 begins. "PÓ X" cut to 2 passes P and the two bytes of Ó, then
        // stops at byte 3, the space, and gives "PÓ".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == max) {
            return text.substr(0, i);
        }
    }
    return text;
}

// One draw per digit; leading zeros can occur, so the result is a code to keep as text.
std::string digits(std::mt19937& rng, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        s.push_back(static_cast<char>('0' + rng() % 10));
    }
    return s;
}

// Pads with zeros on the left and never shortens: 7 at width 4 gives "0007", while 12345 at width
// 4 stays "12345".
std::string number(unsigned value, int width)
{
    std::string s = std::to_string(value);
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// Halves go away from zero. For 12.3456 and 2 decimals, 1234.56 is rounded to 1235 and gives
// 12.35.
double rounded(double v, int decimals)
{
    double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

// Drawn once for the pool, so all rows that pick the same product agree on its names, brand and
// unit. olCode and olName are either both empty or both filled.
struct TProduct
{
    std::string code, name, treeCode, unit, brandCode, brandName, olCode, olName;
    double basePrice;
};

struct TSupplier
{
    std::string code, kind, registration, corporateName, tradeName, phone;
};

double today()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    // 25569 is the number 1970-01-01 has in this day count. The floor drops the time of day, in
    // UTC: 129600 seconds after that date are 1.5 days, which gives 25570.
    return 25569.0 + std::floor(std::chrono::duration<double>(now).count() / 86400.0);
}

} // namespace

void DeclareItemTable(platform::TClientDataSet& table)
{
    for (const platform::TItemRecordField& f : platform::ItemRecord()) {
        // A record field without a column behind it is declared as calculated, the others as data.
        table.AddField(f.name, f.type, f.size,
                       f.column ? TFieldKind::Data : TFieldKind::Calculated);
    }
    // Only declares the index; the table is not sorted by it until its name is set, as
    // DeclareOrderedItemTable does.
    table.AddIndex({"ORDENA", "NMPRODUTO;CDARVPROD;PRECO;CDMARCA", "", false});
}

void DeclareOrderedItemTable(platform::TClientDataSet& table)
{
    // Must come first, because it declares the index that is selected next.
    DeclareItemTable(table);
    table.SetIndexName("ORDENA");
}

TItemPacket MakeItemPacket(std::size_t rows, unsigned seed)
{
    std::mt19937 rng(seed);
    TItemPacket packet;
    packet.rows = rows;
    packet.fields = platform::ItemPacketFields();

    // About one product for six rows, but at least 50: 6000 rows share 1000 products, while 60
    // rows draw from 50.
    std::vector<TProduct> products(std::max<std::size_t>(50, rows / 6));
    for (std::size_t i = 0; i < products.size(); ++i) {
        TProduct& p = products[i];
        // Codes count up from "0100000", so no two products of the pool share one.
        p.code = number(static_cast<unsigned>(100000 + i), 7);
        p.name = cut(std::string(pick(rng, kBases)) + " " + pick(rng, kVariants) + " " +
                         pick(rng, kPacks),
                     50);
        p.treeCode = digits(rng, 2) + "." + digits(rng, 3) + "." + digits(rng, 5);
        p.unit = pick(rng, kUnits);
        p.brandCode = "M" + number(rng() % 9000, 4);
        p.brandName = cut(pick(rng, kBrandWords), 20);
        // About a third of the products get no such code, and their rows then carry null in both
        // of its fields.
        p.olCode = rng() % 3 == 0 ? std::string() : digits(rng, 12);
        p.olName = p.olCode.empty() ? std::string() : cut(p.name + " OL", 50);
        // Squaring the fraction makes low prices more frequent: a draw of 500 gives 0.25 * 400 +
        // 0.5 = 100.5, and the range runs from 0.5 to about 399.7.
        p.basePrice = 0.5 + std::pow(static_cast<double>(rng() % 1000) / 1000.0, 2) * 400.0;
    }
    std::vector<TSupplier> suppliers(300);
    for (TSupplier& s : suppliers) {
        // Nine in ten suppliers are of kind J with a 14-digit registration, the others of kind F
        // with 11 digits. The registration also serves as the code.
        bool company = rng() % 10 != 0;
        s.kind = company ? "J" : "F";
        s.registration = digits(rng, company ? 14 : 11);
        s.code = s.registration;
        // Kept in a variable so that the corporate and the trade name share the same word.
        std::string word = pick(rng, kSupplierWords);
        s.corporateName =
            cut(std::string(pick(rng, kSupplierKinds)) + " " + word + " DE ALIMENTOS LTDA", 40);
        s.tradeName = cut(word + " " + pick(rng, kSupplierKinds), 40);
        s.phone = "(" + digits(rng, 2) + ") " + digits(rng, 4) + "-" + digits(rng, 4);
    }
    // Taken once, so that a run passing midnight still dates all rows from the same day.
    const double day = today();

    // A row's values are drawn by field name and written in the record's order; a field the
    // draws below do not know goes as null, a name the record lacks stops the benchmark.
    using TValue = std::variant<std::monostate, std::string, double>;
    // The keys are views of the names in packet.fields, so that list must not change while the map
    // is in use.
    std::unordered_map<std::string_view, std::size_t> slotOf;
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
        slotOf.emplace(packet.fields[i].name, i);
    }
    std::vector<TValue> row(packet.fields.size());
    auto slot = [&](const char* name) -> TValue& {
        auto found = slotOf.find(name);
        if (found == slotOf.end()) {
            throw std::logic_error(std::string("the item record has no field ") + name);
        }
        return row[found->second];
    };
    auto text = [&](const char* name, std::string v) {
        // An empty text leaves the slot as it is, so the field goes out as null and not as an
        // empty string.
        if (!v.empty()) {
            slot(name) = std::move(v);
        }
    };
    auto real = [&](const char* name, double v) { slot(name) = v; };
    // Dates are stored as plain numbers too; writeRow tells them apart by the field's declared
    // type.
    auto date = real;
    std::size_t& bytes = packet.fieldDataBytes;
    platform::TPacketWriter w(packet.json, packet.fields);
    auto writeRow = [&] {
        w.beginRow();
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (const auto* v = std::get_if<std::string>(&row[i])) {
                w.writeString(*v);
                // Counts the bare data: the bytes of a text, 8 for a number or date, and nothing
                // for a null.
                bytes += v->size();
            } else if (const auto* n = std::get_if<double>(&row[i])) {
                packet.fields[i].type == TFieldType::DateTime ? w.writeDateTime(*n)
                                                              : w.writeFloat(*n);
                bytes += 8;
            } else {
                w.writeNull();
            }
            // Clears the slot for the next row. Without this, a field that is not set in every
            // row, such as NRDIAPGFXCOL, would repeat an earlier row's value.
            row[i] = std::monostate{};
        }
        w.endRow();
    };
    for (std::size_t r = 0; r < rows; ++r) {
        const TProduct& p = products[rng() % products.size()];
        const TSupplier& s = suppliers[rng() % suppliers.size()];
        int decimals = 2 + static_cast<int>(rng() % 4);
        // Between 0.85 and 1.149 times the base price, rounded to 2 to 5 decimals: a base of 100
        // and a draw of 150 give 100.
        double price = rounded(p.basePrice * (0.85 + (rng() % 300) / 1000.0), decimals);
        // The other prices derive from this row's price: 10.00 gives 9.70 here, 9.215 for
        // VRPRECOITMPI and, where it is set, 11.00 for VRPRECOVNDORDEM.
        double economic = rounded(price * 0.97, 5);
        bool fixedDay = rng() % 3 == 0;
        // The validity runs from start to start + 6, and start lies up to 14 days back, so a part
        // of the rows has already expired: a start 14 days ago ended 8 days ago.
        double start = day - static_cast<double>(rng() % 15);
        text("CDFILIAL", number(1 + rng() % 40, 4));
        text("NRCOLEPRECO", "2026" + number(rng() % 12, 6));
        text("CDREGIAO", number(1 + rng() % 9, 3));
        text("CDFORNECED", s.code);
        text("CDPRODUTO", p.code);
        text("CDMARCA", p.brandCode);
        text("NMPRODUTO", p.name);
        text("NMMARCA", p.brandName);
        text("NMREGIAO", pick(rng, kRegions));
        text("IDTPIJURFORN", s.kind);
        text("NRINSJURFORN", s.registration);
        text("NMRAZSOCFORN", s.corporateName);
        text("NMFANTFORN", s.tradeName);
        text("NRTELEFORN", s.phone);
        real("VRPRECUNIITM", price);
        real("VRPRECECOITM", economic);
        real("VRMINITCOLE", rounded(100 + (rng() % 490000) / 100.0, 2));
        text("IDVRMINFORN", rng() % 4 == 0 ? "R" : "N");
        real("QTMINITCOLE", rounded(1 + (rng() % 99000) / 1000.0, 3));
        text("SGUNIDADE", p.unit);
        text("IDQTMINFORN", rng() % 5 == 0 ? "R" : "N");
        // A third of the rows get F together with a day from 5 to 28 below. Of the others, one in
        // four has neither value and goes out as null, and the rest get V with no day.
        text("IDTPFOPGTCOL", fixedDay ? "F" : rng() % 4 == 0 ? "" : "V");
        if (fixedDay) {
            real("NRDIAPGFXCOL", static_cast<double>(5 + rng() % 24));
        }
        real("NRPARCPGTCOL", static_cast<double>(1 + rng() % 6));
        text("IDUTDIAPGCOL", rng() % 3 == 0 ? "E" : "N");
        text("CDFORMPGTO", number(1 + rng() % 12, 2));
        text("NMFORMPGTO", pick(rng, kPayForms));
        text("CDARVPROD", p.treeCode);
        text("IDPRECALT", rng() % 5 == 0 ? "N" : "S");
        real("VRPRECOITMPI", rounded(economic * 0.95, 5));
        text("NRSEQPRELIST", "LP" + number(rng() % 500, 5));
        // The fraction is a time of day: a draw of 43200 adds 0.5, which is noon.
        date("DTCOMPPREV", day + static_cast<double>(rng() % 30) + (rng() % 86400) / 86400.0);
        text("DSPREVLIST", pick(rng, kListDescriptions));
        text("ACORDO", rng() % 8 == 0 ? "S" : "N");
        real("QTDISPPRODMARC", static_cast<double>(rng() % 10000));
        real("VRPERPIFORN", rounded((rng() % 1200) / 100.0, 2));
        date("DTINIVALITM", start);
        date("DTFINVALITM", start + 6);
        // Set in about one row in ten; elsewhere the field stays null.
        if (rng() % 10 == 0) {
            real("VRPRECOVNDORDEM", rounded(price * 1.1, 5));
        }
        real("PRECO", economic);
        text("CDPRODARVOL", p.olCode);
        real("QTDIASPRAZOEXPED", static_cast<double>(1 + rng() % 15));
        text("NMPRODUTOOL", p.olName);
        writeRow();
    }
    // Called once after the last row and before the packet is returned, also when rows is 0.
    w.finish();
    return packet;
}

} // namespace bench
