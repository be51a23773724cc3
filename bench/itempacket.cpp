/*
 * Generates synthetic item rows as a packet for benchmarks and declares a client table with the
 * matching fields. Both start from one field list, kRecord: the table gets every field, while the
 * packet leaves out the calculated ones. The rows combine a pool of products with a pool of
 * suppliers, both drawn from a seeded generator, so names and codes repeat across rows. Values are
 * written by position, so the calls in the row loop must follow the order of kRecord. With one
 * build, the same seed and row count give the same rows on the same day, since the dates start
 * from the system clock.
 */
#include "itempacket.h"

#include "packetwriter.h"

#include <chrono>
#include <cmath>
#include <random>

namespace bench {

using platform::TFieldKind;
using platform::TFieldType;

namespace {

// One field of the record; the table and the packet both take their definitions from it.
struct TItemField
{
    const char* name;
    TFieldType type;
    // Characters for strings, 0 for numbers and dates. The generator has to keep its texts within
    // it.
    int size;
    // Calculated fields exist in the table only; the packet neither declares nor carries them.
    bool calculated;
};

// The record in the order of cdsProduto.
const TItemField kRecord[] = {
    {"CDFILIAL", TFieldType::String, 4, false},
    {"NRCOLEPRECO", TFieldType::String, 10, false},
    {"CDREGIAO", TFieldType::String, 3, false},
    {"CDFORNECED", TFieldType::String, 21, false},
    {"CDPRODUTO", TFieldType::String, 10, false},
    {"CDMARCA", TFieldType::String, 5, false},
    {"NMPRODUTO", TFieldType::String, 50, false},
    {"NMMARCA", TFieldType::String, 20, false},
    {"NMREGIAO", TFieldType::String, 30, false},
    {"IDTPIJURFORN", TFieldType::String, 1, false},
    {"NRINSJURFORN", TFieldType::String, 20, false},
    {"NMRAZSOCFORN", TFieldType::String, 40, false},
    {"NMFANTFORN", TFieldType::String, 40, false},
    {"NRTELEFORN", TFieldType::String, 25, false},
    {"VRPRECUNIITM", TFieldType::Float, 0, false},
    {"VRPRECECOITM", TFieldType::Float, 0, false},
    {"VRMINITCOLE", TFieldType::Float, 0, false},
    {"IDVRMINFORN", TFieldType::String, 1, false},
    {"QTMINITCOLE", TFieldType::Float, 0, false},
    {"SGUNIDADE", TFieldType::String, 10, false},
    {"IDQTMINFORN", TFieldType::String, 1, false},
    {"IDTPFOPGTCOL", TFieldType::String, 1, false},
    {"NRDIAPGFXCOL", TFieldType::Float, 0, false},
    {"NRPARCPGTCOL", TFieldType::Float, 0, false},
    {"IDUTDIAPGCOL", TFieldType::String, 1, false},
    {"CDFORMPGTO", TFieldType::String, 2, false},
    {"NMFORMPGTO", TFieldType::String, 30, false},
    {"CDARVPROD", TFieldType::String, 20, false},
    {"IDPRECALT", TFieldType::String, 1, false},
    {"VRPRECOITMPI", TFieldType::Float, 0, false},
    {"NRSEQPRELIST", TFieldType::String, 10, false},
    {"DTCOMPPREV", TFieldType::DateTime, 0, false},
    {"DSPREVLIST", TFieldType::String, 50, false},
    {"ACORDO", TFieldType::String, 1, false},
    {"IDJUSTALTCOT", TFieldType::String, 1, true},
    {"QTDISPPRODMARC", TFieldType::Float, 0, false},
    {"VRPERPIFORN", TFieldType::Float, 0, false},
    {"VRPRECAJUST", TFieldType::Float, 0, true},
    {"VRPRECUNIFILIAL", TFieldType::Float, 0, true},
    {"DTINIVALITM", TFieldType::DateTime, 0, false},
    {"DTFINVALITM", TFieldType::DateTime, 0, false},
    {"VRPRECOVNDORDEM", TFieldType::Float, 0, false},
    {"PRECO", TFieldType::Float, 0, false},
    {"CDPRODARVOL", TFieldType::String, 20, false},
    {"QTDIASPRAZOEXPED", TFieldType::Float, 0, false},
    {"NMPRODUTOOL", TFieldType::String, 50, false},
};

// The accented letters take two bytes each in UTF-8, so lengths in bytes and in characters differ,
// which cut() has to respect. With the 10 variants and 12 packs these 50 bases give 6000 names, so
// a large product pool repeats names under different codes.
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
// Drawn for each row independently of the region code, so one code appears with several names.
const char* const kRegions[] = {"REGIÃO METROPOLITANA", "INTERIOR PAULISTA", "SUL DE MINAS",
                                "LITORAL NORTE",        "TRIÂNGULO MINEIRO", "VALE DO PARAÍBA",
                                "OESTE CATARINENSE",    "SERRA GAÚCHA",      "RECÔNCAVO BAIANO"};
const char* const kPayForms[] = {"BOLETO 28 DIAS", "BOLETO 30/60/90",    "DEPÓSITO À VISTA",
                                 "BOLETO 21 DIAS", "CHEQUE PRÉ 30 DIAS", "DUPLICATA 45 DIAS"};
const char* const kListDescriptions[] = {
    "LISTA SEMANAL DE MERCEARIA",      "LISTA DE PERECÍVEIS",
    "PROMOÇÃO DE FIM DE MÊS",          "COTAÇÃO DE LIMPEZA",
    "LISTA DE BEBIDAS E REFRIGERAÇÃO", "COTAÇÃO ESPECIAL DE NATAL"};

// Uses exactly one draw. The length N comes from the array's type, so a list can grow without a
// change here, though its values then fall differently for the same seed.
template <typename T, std::size_t N> const char* pick(std::mt19937& rng, T (&items)[N])
{
    return items[rng() % N];
}

//! The first max characters of text (UTF-8 aware).
std::string cut(const std::string& text, int max)
{
    int n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so n counts characters
        // and the cut falls on the start of one. For "PÓ X" and max 2, P and Ó are counted, the
        // second byte of Ó is passed over, and the space at byte 3 ends the text: "PÓ".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == max) {
            return text.substr(0, i);
        }
    }
    return text;
}

// The result is a string because leading zeros can occur and have to stay.
std::string digits(std::mt19937& rng, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        s.push_back(static_cast<char>('0' + rng() % 10));
    }
    return s;
}

// Pads with zeros on the left and never shortens: 42 at width 4 gives "0042", 12345 at width 4
// stays "12345".
std::string number(unsigned value, int width)
{
    std::string s = std::to_string(value);
    // The size is cast to int for the comparison; the subtraction is unsigned and is reached only
    // when width is the larger, so it cannot wrap.
    return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

// Halves go away from zero. For 12.3456 and 2 decimals, 1234.56 becomes 1235 and the result is
// 12.35.
double rounded(double v, int decimals)
{
    double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

// What the rows of one product have in common; only the price varies around basePrice. olCode and
// olName are either both filled or both empty.
struct TProduct
{
    std::string code, name, treeCode, unit, brandCode, brandName, olCode, olName;
    double basePrice;
};

// What the rows of one supplier have in common; code repeats the registration.
struct TSupplier
{
    std::string code, kind, registration, corporateName, tradeName, phone;
};

// The current UTC day as a whole day number, where 25569 stands for 1970-01-01; a moment 1.5 days
// after that gives 25570.
double today()
{
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return 25569.0 + std::floor(std::chrono::duration<double>(now).count() / 86400.0);
}

} // namespace

void DeclareItemTable(platform::TClientDataSet& table)
{
    for (const TItemField& f : kRecord) {
        table.AddField(f.name, f.type, f.size,
                       f.calculated ? TFieldKind::Calculated : TFieldKind::Data);
    }
    // The index refers to fields by name, so it is added after the loop has declared them.
    table.AddIndex({"ORDENA", "NMPRODUTO;CDARVPROD;PRECO;CDMARCA", "", false});
}

// Draws the two pools first and then the rows, all from one generator. Every draw moves the
// sequence on, so adding, removing or reordering one changes all the values after it for the same
// seed.
TItemPacket MakeItemPacket(std::size_t rows, unsigned seed)
{
    std::mt19937 rng(seed);
    TItemPacket packet;
    packet.rows = rows;
    for (const TItemField& f : kRecord) {
        // The row loop writes exactly one value for each field kept here, in this order.
        if (!f.calculated) {
            packet.fields.push_back({f.name, f.type, f.size});
        }
    }

    // About six rows share a product, with a floor of 50 for small packets: 6000 rows draw from
    // 1000 products, 60 rows from 50.
    std::vector<TProduct> products(std::max<std::size_t>(50, rows / 6));
    for (std::size_t i = 0; i < products.size(); ++i) {
        TProduct& p = products[i];
        // Built from the index and not drawn, so codes are unique within the pool: the first is
        // "0100000".
        p.code = number(static_cast<unsigned>(100000 + i), 7);
        // The longest combination has 45 characters, or 48 with " OL" added, so the cut to 50 acts
        // only if longer words join the lists.
        p.name = cut(std::string(pick(rng, kBases)) + " " + pick(rng, kVariants) + " " +
                         pick(rng, kPacks),
                     50);
        p.treeCode = digits(rng, 2) + "." + digits(rng, 3) + "." + digits(rng, 5);
        p.unit = pick(rng, kUnits);
        // The letter and four digits fill the five characters of CDMARCA. The brand name is drawn
        // separately, so equal codes may carry different names.
        p.brandCode = "M" + number(rng() % 9000, 4);
        p.brandName = cut(pick(rng, kBrandWords), 20);
        // One product in three has no code here and so no olName either; both reach the packet as
        // nulls. The digits are drawn only when there is a code.
        p.olCode = rng() % 3 == 0 ? std::string() : digits(rng, 12);
        p.olName = p.olCode.empty() ? std::string() : cut(p.name + " OL", 50);
        // Squaring the draw favours low prices: a draw of 500 gives 0.5 + 0.25 * 400 = 100.5, so
        // about half of the products cost no more than that, and all stay below 400.5.
        p.basePrice = 0.5 + std::pow(static_cast<double>(rng() % 1000) / 1000.0, 2) * 400.0;
    }
    std::vector<TSupplier> suppliers(300);
    for (TSupplier& s : suppliers) {
        // Nine in ten are companies, with kind J and 14 digits; the others have kind F and 11
        // digits.
        bool company = rng() % 10 != 0;
        s.kind = company ? "J" : "F";
        s.registration = digits(rng, company ? 14 : 11);
        s.code = s.registration;
        std::string word = pick(rng, kSupplierWords);
        // Here the cut does act: "DISTRIBUIDORA SÃO FRANCISCO DE ALIMENTOS LTDA" has 45 characters
        // and loses its " LTDA" to fit 40.
        s.corporateName =
            cut(std::string(pick(rng, kSupplierKinds)) + " " + word + " DE ALIMENTOS LTDA", 40);
        // The kind is drawn anew, so the trade name shares the word with the corporate name but
        // often not the kind.
        s.tradeName = cut(word + " " + pick(rng, kSupplierKinds), 40);
        s.phone = "(" + digits(rng, 2) + ") " + digits(rng, 4) + "-" + digits(rng, 4);
    }
    // Read once, so all rows count from the same day even if midnight passes while they are made.
    const double day = today();

    std::size_t& bytes = packet.fieldDataBytes;
    // The writer gets the field list and the output string of the packet, so the fields have to be
    // complete before this line.
    platform::TPacketWriter w(packet.json, packet.fields);
    // An empty text becomes a null and adds nothing to the byte count. Otherwise the count is of
    // UTF-8 bytes, not characters: "CAFÉ" adds 5.
    auto text = [&](const std::string& v) {
        if (v.empty()) {
            w.writeNull();
        } else {
            w.writeString(v);
            bytes += v.size();
        }
    };
    // A number counts as the 8 bytes of a double, whatever the length of its JSON text; dates do
    // the same.
    auto real = [&](double v) {
        w.writeFloat(v);
        bytes += 8;
    };
    auto date = [&](double v) {
        w.writeDateTime(v);
        bytes += 8;
    };
    for (std::size_t r = 0; r < rows; ++r) {
        const TProduct& p = products[rng() % products.size()];
        const TSupplier& s = suppliers[rng() % suppliers.size()];
        // Between 2 and 5 decimals, so that the lengths of the numbers in the JSON vary from row
        // to row.
        int decimals = 2 + static_cast<int>(rng() % 4);
        // The factor runs from 0.85 to 1.149, so rows of one product differ in price: a base of
        // 100.5 with a draw of 150 stays at 100.5.
        double price = rounded(p.basePrice * (0.85 + (rng() % 300) / 1000.0), decimals);
        // Three percent below the price, so 100.5 gives 97.485. The same value is written again as
        // PRECO, and VRPRECOITMPI derives from it.
        double economic = rounded(price * 0.97, 5);
        // Drawn before the row because it decides two fields together: IDTPFOPGTCOL is "F" exactly
        // when NRDIAPGFXCOL has a value.
        bool fixedDay = rng() % 3 == 0;
        // From 0 to 14 days back. The validity ends 6 days after the start, so some rows are
        // current and others have run out: a start 14 days back ended 8 days ago.
        double start = day - static_cast<double>(rng() % 15);
        w.beginRow();
        text(number(1 + rng() % 40, 4));                  // CDFILIAL
        text("2026" + number(rng() % 12, 6));             // NRCOLEPRECO
        text(number(1 + rng() % 9, 3));                   // CDREGIAO
        text(s.code);                                     // CDFORNECED
        text(p.code);                                     // CDPRODUTO
        text(p.brandCode);                                // CDMARCA
        text(p.name);                                     // NMPRODUTO
        text(p.brandName);                                // NMMARCA
        text(pick(rng, kRegions));                        // NMREGIAO
        text(s.kind);                                     // IDTPIJURFORN
        text(s.registration);                             // NRINSJURFORN
        text(s.corporateName);                            // NMRAZSOCFORN
        text(s.tradeName);                                // NMFANTFORN
        text(s.phone);                                    // NRTELEFORN
        real(price);                                      // VRPRECUNIITM
        real(economic);                                   // VRPRECECOITM
        real(rounded(100 + (rng() % 490000) / 100.0, 2)); // VRMINITCOLE
        text(rng() % 4 == 0 ? "R" : "N");                 // IDVRMINFORN
        real(rounded(1 + (rng() % 99000) / 1000.0, 3));   // QTMINITCOLE
        text(p.unit);                                     // SGUNIDADE
        text(rng() % 5 == 0 ? "R" : "N");                 // IDQTMINFORN
        // A third of the rows get "F"; of the others one in four is empty and so null, which
        // leaves about half of all rows with "V".
        text(fixedDay ? "F" : rng() % 4 == 0 ? "" : "V"); // IDTPFOPGTCOL
        if (fixedDay) {                                   // NRDIAPGFXCOL
            real(static_cast<double>(5 + rng() % 24));
        } else {
            // A field without a value still needs its null, or every later value would move one
            // field forward.
            w.writeNull();
        }
        real(static_cast<double>(1 + rng() % 6));                                // NRPARCPGTCOL
        text(rng() % 3 == 0 ? "E" : "N");                                        // IDUTDIAPGCOL
        text(number(1 + rng() % 12, 2));                                         // CDFORMPGTO
        text(pick(rng, kPayForms));                                              // NMFORMPGTO
        text(p.treeCode);                                                        // CDARVPROD
        text(rng() % 5 == 0 ? "N" : "S");                                        // IDPRECALT
        real(rounded(economic * 0.95, 5));                                       // VRPRECOITMPI
        text("LP" + number(rng() % 500, 5));                                     // NRSEQPRELIST
        // Up to 29 days ahead, plus a time of day as a fraction: 43200 of 86400 seconds is 0.5,
        // which is noon.
        date(day + static_cast<double>(rng() % 30) + (rng() % 86400) / 86400.0); // DTCOMPPREV
        text(pick(rng, kListDescriptions));                                      // DSPREVLIST
        text(rng() % 8 == 0 ? "S" : "N");                                        // ACORDO
        // IDJUSTALTCOT stands before this field in kRecord but is calculated, so it gets no call
        // here.
        real(static_cast<double>(rng() % 10000));                                // QTDISPPRODMARC
        real(rounded((rng() % 1200) / 100.0, 2));                                // VRPERPIFORN
        // VRPRECAJUST and VRPRECUNIFILIAL are passed over for the same reason.
        date(start);                                                             // DTINIVALITM
        date(start + 6);                                                         // DTFINVALITM
        // One row in ten has an order price, 10 percent above the unit price: 100.5 gives 110.55.
        // The rest carry a null.
        if (rng() % 10 == 0) {                                                   // VRPRECOVNDORDEM
            real(rounded(price * 1.1, 5));
        } else {
            w.writeNull();
        }
        real(economic);                            // PRECO
        text(p.olCode);                            // CDPRODARVOL
        real(static_cast<double>(1 + rng() % 15)); // QTDIASPRAZOEXPED
        text(p.olName);                            // NMPRODUTOOL
        w.endRow();
    }
    // Has to come after the last row and before the return, because the writer works on the
    // packet's own JSON string.
    w.finish();
    return packet;
}

} // namespace bench
