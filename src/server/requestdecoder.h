// Decodes a method call: the path names module and method, the body {"args": [...]} carries the
// arguments in the caller's order. Every argument is checked against the method's signature
// (type, text length, date range, sign and size of prices) before any storage is touched. Plain
// functions without I/O, so a fuzzer can drive them directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace server {

enum class Method
{
    GetParaSupri,
    GetPesqListas,
    GetProduto,
    GetFornecedor,
    GetPrazoPgto,
    SetItemCole,
    GetMovopItemCot,
    GetPrazoPgtoLista,
    GetItemCole,
    GetHistPrecoOrdem,
    GetHistoricoPreco
};

enum class ArgKind
{
    Text,  //!< JSON string of at most `size` characters
    Date,  //!< JSON number, host date scale, within the years 1899 to 9999
    Flag,  //!< JSON true/false
    Price, //!< JSON number, finite, not negative and at most CallLimits::maxOrderPrice
    //! JSON object {"attempt", "expected", "user"}, each key optional (MethodCall::check)
    StoreCheck
};

struct ArgRule
{
    const char* name;  //!< the column it stands for, for the log
    const char* label; //!< what the screen calls it, with its article, for the buyer's message
    ArgKind kind;
    int size = 0;          //!< texts: most characters allowed
    bool optional = false; //!< may be left out; only the last arguments are
};

//! What a client of ours sends beside the order price: the attempt it makes (so a repeat is
//! recognised), the value it last read, and who it is.
struct StoreCheck
{
    std::optional<std::string> attempt; //!< unique per attempt; absent: no idempotence
    bool checkExpected = false;         //!< "expected" was sent (null counts)
    std::optional<double> expected;     //!< the value read; none: the price was empty
    std::string user;                   //!< operator code, kept as who made the change
};

//! Limits of argument values that the server's settings choose.
struct CallLimits
{
    //! Largest order price stored (the column is a price of 9 integer digits and cents).
    double maxOrderPrice = 999999999.99;
};

//! The arguments of a method in order.
const std::vector<ArgRule>& Signature(Method method);
std::string_view MethodName(Method method);

using ArgValue = std::variant<std::string, double, bool>;

struct MethodCall
{
    Method method;
    std::vector<ArgValue> args;
    std::optional<StoreCheck> check; //!< SetItemCole's optional 8th argument

    const std::string& text(std::size_t i) const { return std::get<std::string>(args.at(i)); }
    double number(std::size_t i) const { return std::get<double>(args.at(i)); }
    bool flag(std::size_t i) const { return std::get<bool>(args.at(i)); }
    //! Whether optional argument i was sent.
    bool has(std::size_t i) const { return i < args.size(); }
};

//! The module of every method path, "Sup03000.rdmConsListPrec".
constexpr std::string_view kModuleName = "Sup03000.rdmConsListPrec";
//! Longest body that is decoded; the HTTP front refuses longer ones with 413 before this.
constexpr std::size_t kMaxBodyBytes = std::size_t{1024} * 1024;
//! Deepest nesting accepted; a call needs two levels (object, array).
constexpr std::size_t kMaxJsonDepth = 8;

//! The method of a request target "/rdm/<module>/<method>"; raises ServiceError 404 for another
//! module or an unknown method, 400 for a target of another shape.
Method DecodeTarget(std::string_view target);

//! Parses and checks the body of a call; raises ServiceError 400 naming what is wrong, in the
//! screen's words, with the argument's position and column as its log detail.
MethodCall DecodeCall(Method method, std::string_view body, const CallLimits& limits = {});

//! A price as the screens show it: "999.999.999,99".
std::string BrazilianAmount(double value);

} // namespace server
