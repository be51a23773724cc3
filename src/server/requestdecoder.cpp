/*
 * Turns the path and JSON body of a remote call into a checked MethodCall, or refuses it with a
 * ServiceError worded for the screen's user. One table holds the name and argument rules of each
 * method: DecodeTarget finds the method by its path, and DecodeCall then walks the body's list
 * against that method's rules. An argument goes through decodeArgument, or through decodeCheck for
 * the store check object, which passes its fields on to decodeArgument. The JSON parser is kept
 * per thread and reused, so texts are copied out of it into the MethodCall.
 */
#include "requestdecoder.h"

#include "fieldtypes.h"
#include "serviceerror.h"
#include "sqldates.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <simdjson.h>

namespace server {

namespace {

// A row of the method table. The client's arguments are matched to signature by position alone, so
// its order is part of the protocol.
struct MethodEntry
{
    Method method;
    std::string_view name;
    std::vector<ArgRule> signature;
};

// Rules shared by several signatures. The label has its article because badArgument starts a
// sentence with it: a branch of six characters gives "A filial tem 6 caracteres; o máximo é 4."
const ArgRule kBranch{"CDFILIAL", "A filial", ArgKind::Text, 4};
const ArgRule kCollection{"NRCOLEPRECO", "A coleta de preços", ArgKind::Text, 10};
const ArgRule kBrand{"CDMARCA", "A marca", ArgKind::Text, 5};
const ArgRule kRegion{"CDREGIAO", "A região", ArgKind::Text, 3};
const ArgRule kSupplier{"CDFORNECED", "O fornecedor", ArgKind::Text, 21};
const ArgRule kProduct{"CDPRODUTO", "O produto", ArgKind::Text, 10};

// The order counts: GetPrazoPgto takes the same six arguments in another order and therefore lists
// them itself.
const std::vector<ArgRule> kItemKey = {kBranch, kCollection, kBrand, kRegion, kSupplier, kProduct};

// Shared by GetProduto and GetFornecedor, so a change here alters what both accept.
const std::vector<ArgRule> kListArgs = {
    {"DTINIVALITM", "A data de validade inicial", ArgKind::Date},
    {"DTFINVALITM", "A data de validade final", ArgKind::Date},
    {"DTPROC", "A data de processamento", ArgKind::Date},
    kRegion,
    {"MODULO", "O código de módulo", ArgKind::Text, 3},
    kBranch,
    {"ESCOPO", "O escopo de produtos", ArgKind::Text, 1},
    {"CDOPERADOR", "O comprador", ArgKind::Text, 12},
    {"ORDPRECOPI", "A opção de ordenar pelo preço P.I.", ArgKind::Flag},
    {"FILIALINFORMADA", "A indicação de filial informada", ArgKind::Flag}};

// The price goes before the key, which moves every key argument up by one: the branch is argument
// 0 of GetItemCole but argument 1 of SetItemCole.
std::vector<ArgRule> withPrice(const std::vector<ArgRule>& key)
{
    std::vector<ArgRule> s{{"VRPRECOVNDORDEM", "O preço de venda à ordem", ArgKind::Price}};
    s.insert(s.end(), key.begin(), key.end());
    return s;
}

// Used twice: as the optional seventh argument of GetItemCole and as the rule for the "attempt"
// field in decodeCheck, so both have the same limit of 64 characters.
const ArgRule kAttempt{"IDTENTATIVA", "A identificação da tentativa", ArgKind::Text, 64, true};
constexpr int kUserSize = 12;

// Works on its own copy of args, so a shared list such as kItemKey stays as it is. last must have
// optional set, or DecodeCall counts it as required.
std::vector<ArgRule> withOptional(std::vector<ArgRule> args, const ArgRule& last)
{
    args.push_back(last);
    return args;
}

// Built on the first call and kept until the program ends, so references into it stay valid for
// callers of Signature. It copies kItemKey and kListArgs, so it must not be reached from another
// file's static initialiser, which may run before those vectors are filled.
const std::array<MethodEntry, 11>& methods()
{
    static const std::array<MethodEntry, 11> table = {{
        {Method::GetParaSupri, "GetParaSupri", {kBranch}},
        {Method::GetPesqListas,
         "GetPesqListas",
         {kRegion, kBranch, {"DTVALIDADE", "A data de validade", ArgKind::Date}}},
        {Method::GetProduto, "GetProduto", kListArgs},
        {Method::GetFornecedor, "GetFornecedor", kListArgs},
        {Method::GetPrazoPgto,
         "GetPrazoPgto",
         {kBranch, kCollection, kRegion, kSupplier, kProduct, kBrand}},
        {Method::SetItemCole, "SetItemCole",
         withOptional(withPrice(kItemKey),
                      {"CONFERENCIA", "A conferência da gravação", ArgKind::StoreCheck, 0, true})},
        {Method::GetMovopItemCot, "GetMovopItemCot", kItemKey},
        {Method::GetPrazoPgtoLista,
         "GetPrazoPgtoLista",
         {kRegion,
          {"DTINIVALITM", "A data de validade inicial", ArgKind::Date},
          {"DTFINVALITM", "A data de validade final", ArgKind::Date},
          {"CDOPERADOR", "O comprador", ArgKind::Text, 12}}},
        {Method::GetItemCole, "GetItemCole", withOptional(kItemKey, kAttempt)},
        {Method::GetHistPrecoOrdem, "GetHistPrecoOrdem", kItemKey},
        {Method::GetHistoricoPreco,
         "GetHistoricoPreco",
         {kRegion,
          {"CDOPERADOR", "O comprador", ArgKind::Text, 12},
          kProduct,
          {"DTINIVALCOLE", "A data de validade da lista", ArgKind::Date},
          kBranch}},
    }};
    return table;
}

// The enum value is the row number, so the table must keep the order of Method: SetItemCole has
// value 5 and is the sixth row. If the two orders differ, a call is checked against another
// method's signature.
const MethodEntry& entry(Method m)
{
    return methods()[static_cast<std::size_t>(m)];
}

// Shortens a client-supplied text for an error message, keeping it valid UTF-8.
std::string quoted(std::string_view s)
{
    constexpr std::size_t kMax = 40;
    std::string out;
    std::size_t i = 0;
    for (; i < s.size() && out.size() < kMax; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    // i stops before the end only when the limit was reached: a text of 40 bytes is shown whole,
    // one of 41 loses its last byte and gets the dots.
    return "'" + out + (i < s.size() ? "...'" : "'");
}

// Builds the sentence for the user from label and what, and a log detail with the position counted
// from 1, such as "argumento=2:NRCOLEPRECO". It never returns, which lets decodeArgument go on
// after a check without an else.
[[noreturn]] void badArgument(std::size_t index, const ArgRule& def, const std::string& what)
{
    ServiceError e = BadRequest("ARGUMENTO_INVALIDO", std::string(def.label) + " " + what);
    e.setLogDetail("argumento=" + std::to_string(index + 1) + ":" + def.name);
    throw e;
}

// Checks one value against its rule and returns it in the variant member that MethodCall's
// accessors expect: a string for Text, a bool for Flag, a double for Date and Price. The type is
// tested before each value_unsafe call, because that call does no check itself.
ArgValue decodeArgument(std::size_t index, const ArgRule& def, simdjson::dom::element value,
                        const CallLimits& limits)
{
    using simdjson::dom::element_type;
    switch (def.kind) {
    case ArgKind::Text: {
        if (value.type() != element_type::STRING) {
            badArgument(index, def, "deve ser um texto.");
        }
        std::string_view s = value.get_string().value_unsafe();
        // The limit is in characters, not bytes: "ção" counts 3 although it takes 5 bytes in
        // UTF-8.
        std::size_t length = platform::Utf8Length(s);
        if (length > static_cast<std::size_t>(def.size)) {
            badArgument(index, def,
                        "tem " + std::to_string(length) + " caracteres; o máximo é " +
                            std::to_string(def.size) + ".");
        }
        if (s.find('\0') != std::string_view::npos) {
            badArgument(index, def, "contém um caractere nulo.");
        }
        // The view points into the parser's buffer, which the next parse on this thread
        // overwrites; hence the copy.
        return std::string(s);
    }
    case ArgKind::Flag:
        if (value.type() != element_type::BOOL) {
            badArgument(index, def, "deve ser true ou false.");
        }
        return value.get_bool().value_unsafe();
    case ArgKind::Date:
    case ArgKind::Price: {
        double number;
        // simdjson types a number by how it is written: 10.5 is a DOUBLE, 10 an INT64, and an
        // integer too large for INT64 a UINT64. All three are accepted, so a client may send a
        // whole price without decimals.
        if (value.type() == element_type::DOUBLE) {
            number = value.get_double().value_unsafe();
        } else if (value.type() == element_type::INT64) {
            number = static_cast<double>(value.get_int64().value_unsafe());
        } else if (value.type() == element_type::UINT64) {
            number = static_cast<double>(value.get_uint64().value_unsafe());
        } else {
            badArgument(index, def, "deve ser um número.");
        }
        // Comes before the range checks because a NaN compares false with every bound and would
        // pass them.
        if (!std::isfinite(number)) {
            badArgument(index, def, "deve ser um número finito.");
        }
        // Both bounds are themselves accepted, and a fraction is kept as sent.
        if (def.kind == ArgKind::Date && (number < kFirstHostDate || number > kLastHostDate)) {
            badArgument(index, def, "está fora do intervalo de 30/12/1899 a 31/12/9999.");
        }
        if (def.kind == ArgKind::Price && number < 0) {
            badArgument(index, def, "não pode ser negativo.");
        }
        if (def.kind == ArgKind::Price && number > limits.maxOrderPrice) {
            badArgument(index, def,
                        "não pode passar de " + BrazilianAmount(limits.maxOrderPrice) + ".");
        }
        return number;
    }
    case ArgKind::StoreCheck:
        break; // decoded by decodeCheck
    }
    badArgument(index, def, "tem um tipo desconhecido.");
}

// Reads the store check object, whose fields may come in any order or be left out; an unknown
// field is refused. Errors in a field carry the position of the whole object with the name of the
// field's rule, as in "argumento=8:expected" for SetItemCole.
StoreCheck decodeCheck(std::size_t index, const ArgRule& def, simdjson::dom::element value)
{
    using simdjson::dom::element_type;
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) {
        badArgument(index, def, "deve ser um objeto {\"attempt\", \"expected\", \"user\"}.");
    }
    StoreCheck check;
    for (simdjson::dom::key_value_pair field : object) {
        if (field.key == "attempt") {
            check.attempt = std::get<std::string>(decodeArgument(index, kAttempt, field.value, {}));
        } else if (field.key == "expected") {
            // Set before the null test to keep three cases apart: no field means no comparison was
            // asked for, null means the price read was empty, and a number is the price read.
            check.checkExpected = true;
            if (field.value.type() != element_type::NULL_VALUE) {
                const ArgRule price{"expected", "O preço lido", ArgKind::Price};
                // The value read is compared only; any finite number may be what was stored.
                check.expected = std::get<double>(
                    decodeArgument(index, price, field.value, {.maxOrderPrice = 1e300}));
            }
        } else if (field.key == "user") {
            const ArgRule user{"user", "O usuário", ArgKind::Text, kUserSize};
            check.user = std::get<std::string>(decodeArgument(index, user, field.value, {}));
        } else {
            badArgument(index, def, "tem o campo desconhecido " + quoted(field.key) + ".");
        }
    }
    return check;
}

std::string parseErrorText(simdjson::error_code error)
{
    switch (error) {
    case simdjson::DEPTH_ERROR:
        return "O corpo do pedido tem aninhamento profundo demais (máximo " +
               std::to_string(kMaxJsonDepth) + " níveis).";
    case simdjson::UTF8_ERROR:
        return "O corpo do pedido não é UTF-8 válido.";
    case simdjson::NUMBER_ERROR:
    case simdjson::NUMBER_OUT_OF_RANGE:
        return "O corpo do pedido contém um número inválido ou fora do intervalo.";
    default:
        return "O corpo do pedido não é JSON válido.";
    }
}

} // namespace

const std::vector<ArgRule>& Signature(Method method)
{
    return entry(method).signature;
}

std::string_view MethodName(Method method)
{
    return entry(method).name;
}

// Splits "/rdm/<module>/<method>" at the first slash after the prefix. Everything behind that
// slash is the name, so a trailing slash or a query string makes the method unknown.
Method DecodeTarget(std::string_view target)
{
    constexpr std::string_view kPrefix = "/rdm/";
    if (target.substr(0, kPrefix.size()) != kPrefix) {
        throw ServiceError(404, "RECURSO_DESCONHECIDO",
                           "Recurso desconhecido " + quoted(target) +
                               "; os métodos ficam em /rdm/" + std::string(kModuleName) +
                               "/<método>.");
    }
    std::string_view rest = target.substr(kPrefix.size());
    std::size_t slash = rest.find('/');
    std::string_view module = rest.substr(0, slash);
    if (module != kModuleName) {
        throw ServiceError(404, "MODULO_DESCONHECIDO",
                           "Módulo remoto desconhecido " + quoted(module) + "; o servidor atende " +
                               std::string(kModuleName) + ".");
    }
    // Without a second slash the name is empty, which matches no row and ends in the unknown
    // method error.
    std::string_view name = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
    for (const MethodEntry& m : methods()) {
        if (m.name == name) {
            return m.method;
        }
    }
    throw ServiceError(404, "METODO_DESCONHECIDO",
                       "Método desconhecido " + quoted(name) + " no módulo " +
                           std::string(kModuleName) + ".");
}

// Formats with two decimals, then copies the whole part with a point before each full group of
// three digits: 1234567.5 becomes "1234567.50" and then "1.234.567,50".
std::string BrazilianAmount(double value)
{
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.2f", value);
    std::string_view text(digits);
    std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    std::string out;
    // The sign is taken off before grouping, or it would count as a digit and -123 would become
    // "-.123,00".
    if (!whole.empty() && whole.front() == '-') {
        out += '-';
        whole.remove_prefix(1);
    }
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) {
            out += '.';
        }
        out += whole[i];
    }
    return out + "," + std::string(text.substr(point + 1));
}

MethodCall DecodeCall(Method method, std::string_view body, const CallLimits& limits)
{
    if (body.size() > kMaxBodyBytes) {
        throw ServiceError(413, "PEDIDO_GRANDE_DEMAIS", "O corpo do pedido passa de 1 MiB.");
    }
    // One parser per thread, since a parser cannot serve two parses at once. Its buffers grow with
    // larger bodies and are reused. The depth limit given here is what makes deeper nesting fail
    // with DEPTH_ERROR.
    thread_local simdjson::dom::parser parser = [] {
        simdjson::dom::parser p;
        if (p.allocate(4096, kMaxJsonDepth) != simdjson::SUCCESS) {
            throw std::bad_alloc();
        }
        return p;
    }();
    // simdjson may read a little past the end of its input, so the body is copied into a buffer
    // with the spare bytes it needs.
    simdjson::padded_string padded(body);
    simdjson::dom::element root;
    if (auto error = parser.parse(padded).get(root)) {
        ServiceError refused = BadRequest("JSON_INVALIDO", parseErrorText(error));
        refused.setLogDetail(std::string("json=") + simdjson::error_message(error));
        throw refused;
    }
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) {
        throw BadRequest("JSON_INVALIDO",
                         "O corpo do pedido deve ser um objeto {\"args\": [...]}.");
    }
    simdjson::dom::array args;
    bool found = false;
    for (simdjson::dom::key_value_pair field : object) {
        // found also catches a second "args", which would otherwise replace the first unnoticed.
        if (field.key != "args" || found) {
            throw BadRequest("JSON_INVALIDO", "O corpo do pedido deve ter só o campo \"args\"; "
                                              "recebido " +
                                                  quoted(field.key) + ".");
        }
        if (field.value.get_array().get(args) != simdjson::SUCCESS) {
            throw BadRequest("JSON_INVALIDO", "O campo \"args\" deve ser uma lista.");
        }
        found = true;
    }
    if (!found) {
        throw BadRequest("JSON_INVALIDO", "O corpo do pedido não tem o campo \"args\".");
    }
    const std::vector<ArgRule>& signature = Signature(method);
    // Counts the rules before the first optional one. For SetItemCole that is 7 of 8, so 7 or 8
    // arguments pass and the error text says "7 a 8".
    std::size_t required = 0;
    while (required < signature.size() && !signature[required].optional) {
        ++required;
    }
    if (args.size() < required || args.size() > signature.size()) {
        const std::string count =
            required == signature.size()
                ? std::to_string(required)
                : std::to_string(required) + " a " + std::to_string(signature.size());
        throw BadRequest("NUMERO_DE_ARGUMENTOS", std::string(MethodName(method)) + " recebe " +
                                                     count + " argumentos; vieram " +
                                                     std::to_string(args.size()) + ".");
    }
    MethodCall call{method, {}, {}};
    call.args.reserve(signature.size());
    std::size_t i = 0;
    for (simdjson::dom::element value : args) {
        // The store check goes to call.check and not into args. Positions in args still equal
        // those in the signature because this rule stands last.
        if (signature[i].kind == ArgKind::StoreCheck) {
            call.check = decodeCheck(i, signature[i], value);
        } else {
            call.args.push_back(decodeArgument(i, signature[i], value, limits));
        }
        ++i;
    }
    return call;
}

} // namespace server
