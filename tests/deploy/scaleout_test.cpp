// Several appserver instances on one PostgreSQL behind HAProxy with TLS, driven by the desktop's
// own client (TNetConnection): calls through the balancer trust the test's CA, the token never
// goes in clear text off the loopback, each instance's answer cache follows the writes of the
// others, an instance that loses its database leaves the balancer, and under a bounded load
// with one instance stopped in the middle reads go on, a failed read succeeds when the client
// tries it again and every write reported as stored is stored; two buyers racing on one item
// across the instances lose nothing.
#include "deployment.h"
#include "remoteerror.h"
#include "tnetconnection.h"

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <barrier>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

namespace deploytest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const QString kModule = QStringLiteral("Sup03000.rdmConsListPrec");

//! The desktop's client runs inside the shell's application: its waits show the wait window and
//! keep an event loop running.
class QtApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "deploy_scaleout_test";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};
[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

//! The client a desktop uses, pointed at an address and trusting caFile for https.
std::unique_ptr<TNetConnection> client(const QString& address, unsigned short port,
                                       const std::string& token, const std::string& caFile = {})
{
    auto net = std::make_unique<TNetConnection>();
    net->setAddress(address);
    net->setPort(port);
    net->setToken(QString::fromStdString(token));
    net->setCaFile(QString::fromStdString(caFile));
    net->setServerName(kModule);
    net->setThrowException(false);
    net->setTimeouts(2000, 10000);
    return net;
}

TRemoteArgs productArgs(const std::string& region)
{
    TRemoteArgs args;
    args << DemoFirstDay() << DemoLastDay() << 1.0 << QString::fromStdString(region) << "SUP"
         << "0001"
         << "T"
         << "" << false << false;
    return args;
}

TRemoteArgs priceArgs(double price, const ItemKey& key)
{
    TRemoteArgs args;
    args << price;
    for (const std::string& part : key) {
        args << QString::fromStdString(part);
    }
    return args;
}

bool isResult(const std::string& body)
{
    const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    return parsed.is_object() && parsed.contains("result");
}

//! The key of the first item of a GetProduto answer, in SetItemCole's order.
ItemKey firstItemOf(const std::string& answer)
{
    const nlohmann::json items = nlohmann::json::parse(answer)["result"][0];
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < items["fields"].size(); ++i) {
        column[items["fields"][i]["name"].get<std::string>()] = i;
    }
    ItemKey key;
    for (const char* name :
         {"CDFILIAL", "NRCOLEPRECO", "CDMARCA", "CDREGIAO", "CDFORNECED", "CDPRODUTO"}) {
        key.push_back(items["rows"].at(0).at(column.at(name)).get<std::string>());
    }
    return key;
}

//! A call's outcome: the answer body, or nothing when the call failed (transport or status).
std::optional<std::string> tryCall(TNetConnection& net, const QString& method,
                                   const TRemoteArgs& args)
{
    try {
        std::string body = net.call(method, args);
        return isResult(body) ? std::optional<std::string>(body) : std::nullopt;
    } catch (const ENetError&) {
        return std::nullopt;
    }
}

class DeployScaleOut : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::string missing = Deployment::missingParts(); !missing.empty()) {
            GTEST_SKIP() << "the deployment test " << missing;
        }
        m_deployment = std::make_unique<Deployment>();
    }

    std::unique_ptr<TNetConnection> viaBalancer()
    {
        return client(QStringLiteral("https://127.0.0.1"), m_deployment->balancerPort(),
                      m_deployment->token(), m_deployment->caFile());
    }
    std::unique_ptr<TNetConnection> direct(std::size_t instance)
    {
        return client(QStringLiteral("127.0.0.1"), m_deployment->instance(instance).port,
                      m_deployment->token());
    }

    std::unique_ptr<Deployment> m_deployment;
};

TEST_F(DeployScaleOut, CallsThroughTheBalancerUseTlsAndTrustOnlyTheGivenCa)
{
    TRemoteArgs args;
    args << "0001";
    auto trusted = viaBalancer();
    EXPECT_TRUE(tryCall(*trusted, QStringLiteral("GetParaSupri"), args));

    // The system's CAs do not know the test's certificate: the call fails and says why.
    auto untrusted = client(QStringLiteral("https://127.0.0.1"), m_deployment->balancerPort(),
                            m_deployment->token());
    try {
        untrusted->call(QStringLiteral("GetParaSupri"), args);
        ADD_FAILURE() << "a certificate of an unknown CA was accepted";
    } catch (const ENetError& e) {
        EXPECT_NE(std::string(e.what()).find("Não foi possível conectar"), std::string::npos)
            << e.what();
    }

    // Plain HTTP to the TLS port gets no answer the client takes.
    auto plain =
        client(QStringLiteral("127.0.0.1"), m_deployment->balancerPort(), m_deployment->token());
    EXPECT_FALSE(tryCall(*plain, QStringLiteral("GetParaSupri"), args));
}

TEST_F(DeployScaleOut, TheTokenIsNeverSentInClearTextOffTheLoopback)
{
    TRemoteArgs args;
    args << "0001";
    // 192.0.2.1 is an address for documentation only: the refusal comes before any connection.
    for (const char* address : {"192.0.2.1", "http://192.0.2.1", "servidor.example"}) {
        auto net = client(QString::fromUtf8(address), 8421, m_deployment->token());
        const auto t0 = Clock::now();
        try {
            net->call(QStringLiteral("GetParaSupri"), args);
            ADD_FAILURE() << address << ": the call went out";
        } catch (const ENetError& e) {
            EXPECT_NE(std::string(e.what()).find("sem criptografia"), std::string::npos)
                << address << ": " << e.what();
        }
        EXPECT_LT(Clock::now() - t0, 1s) << address << ": refused without trying to connect";
    }
}

TEST_F(DeployScaleOut, EachInstanceAnswerCacheFollowsTheWritesOfTheOthers)
{
    const TRemoteArgs read = productArgs("002");
    auto writer = direct(0);
    const auto first = tryCall(*writer, QStringLiteral("GetProduto"), read);
    ASSERT_TRUE(first);
    const ItemKey key = firstItemOf(*first);
    std::vector<std::unique_ptr<TNetConnection>> readers;
    readers.push_back(direct(1));
    readers.push_back(direct(2));

    for (double price : {4321.25, 1234.5}) {
        // Twice on each reader, so the second answer comes from its cache.
        std::vector<std::string> before;
        for (auto& r : readers) {
            ASSERT_TRUE(tryCall(*r, QStringLiteral("GetProduto"), read));
            before.push_back(*tryCall(*r, QStringLiteral("GetProduto"), read));
        }
        ASSERT_TRUE(tryCall(*writer, QStringLiteral("SetItemCole"), priceArgs(price, key)));
        const auto fresh = tryCall(*writer, QStringLiteral("GetProduto"), read);
        ASSERT_TRUE(fresh);
        char text[32];
        std::snprintf(text, sizeof text, "%g", price);
        EXPECT_NE(fresh->find(text), std::string::npos) << "the writer reads its own write";
        for (std::size_t i = 0; i < readers.size(); ++i) {
            const auto after = tryCall(*readers[i], QStringLiteral("GetProduto"), read);
            ASSERT_TRUE(after);
            EXPECT_EQ(*after, *fresh) << "instance " << i + 1 << " after a write on instance 0";
            EXPECT_NE(*after, before[i]);
        }
    }
}

TEST_F(DeployScaleOut, AnInstanceThatLosesItsDatabaseSays503AndLeavesTheBalancer)
{
    auto fourth = direct(3);
    TRemoteArgs args;
    args << "0001";
    ASSERT_TRUE(tryCall(*fourth, QStringLiteral("GetParaSupri"), args));

    m_deployment->relay().cut();
    try {
        fourth->Open(); // GET /health
        ADD_FAILURE() << "/health answered 200 without a database";
    } catch (const ENetError& e) {
        EXPECT_NE(std::string(e.what()).find("status 503"), std::string::npos) << e.what();
    }
    std::this_thread::sleep_for(1500ms); // the next check and one more 250 ms on take it out

    // Round robin over four servers: every fourth call would reach the broken one.
    auto net = viaBalancer();
    int answered = 0;
    for (int i = 0; i < 40; ++i) {
        answered += tryCall(*net, QStringLiteral("GetParaSupri"), args) ? 1 : 0;
    }
    EXPECT_EQ(answered, 40);
}

//! Whether s_client's output tells of a handshake that agreed on a cipher.
bool handshakeAgreed(const std::string& output)
{
    return output.find(", Cipher is ") != std::string::npos &&
           output.find("Cipher is (NONE)") == std::string::npos;
}

//! Names of the TLS 1.2 cipher suites this OpenSSL knows, weak ones included.
std::vector<std::string> tls12Suites()
{
    std::vector<std::string> suites;
    if (FILE* pipe =
            ::popen("openssl ciphers -tls1_2 'ALL:COMPLEMENTOFALL:@SECLEVEL=0' 2>/dev/null", "r")) {
        std::string all;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            all.append(buffer, n);
        }
        ::pclose(pipe);
        std::size_t start = 0;
        while (start < all.size()) {
            const std::size_t end = std::min(all.find_first_of(":\n", start), all.size());
            const std::string name = all.substr(start, end - start);
            // TLS 1.3 suites are listed too; they are tried apart.
            if (!name.empty() && name.rfind("TLS_", 0) != 0) {
                suites.push_back(name);
            }
            start = end + 1;
        }
    }
    return suites;
}

TEST_F(DeployScaleOut, TlsOffersForwardSecrecyWithAeadOnlyNoTicketsAndHsts)
{
    // Every TLS 1.2 suite OpenSSL knows, offered alone: only ECDHE with AES-GCM or
    // ChaCha20-Poly1305 gets through (the test's certificate is RSA).
    const std::vector<std::string> suites = tls12Suites();
    ASSERT_GT(suites.size(), 20U);
    std::vector<std::string> accepted;
    for (const std::string& suite : suites) {
        if (handshakeAgreed(
                m_deployment->tlsHandshake("-tls1_2 -cipher '" + suite + ":@SECLEVEL=0'"))) {
            accepted.push_back(suite);
        }
    }
    std::sort(accepted.begin(), accepted.end());
    EXPECT_EQ(accepted, (std::vector<std::string>{"ECDHE-RSA-AES128-GCM-SHA256",
                                                  "ECDHE-RSA-AES256-GCM-SHA384",
                                                  "ECDHE-RSA-CHACHA20-POLY1305"}))
        << "of " << suites.size() << " TLS 1.2 suites";
    RecordProperty("tls12_suites_accepted", static_cast<int>(accepted.size()));
    RecordProperty("tls12_suites_tried", static_cast<int>(suites.size()));

    for (const char* suite :
         {"TLS_AES_128_GCM_SHA256", "TLS_AES_256_GCM_SHA384", "TLS_CHACHA20_POLY1305_SHA256"}) {
        EXPECT_TRUE(handshakeAgreed(
            m_deployment->tlsHandshake(std::string("-tls1_3 -ciphersuites ") + suite)))
            << suite;
    }
    EXPECT_FALSE(handshakeAgreed(m_deployment->tlsHandshake("-tls1_1 -cipher 'ALL:@SECLEVEL=0'")));

    // No session ticket, and HSTS on the answers, HAProxy's own included.
    const std::string answer =
        m_deployment->tlsHandshake("-tls1_2 -ign_eof", "GET /health HTTP/1.1\\r\\nHost: localhost"
                                                       "\\r\\nConnection: close\\r\\n\\r\\n");
    ASSERT_TRUE(handshakeAgreed(answer)) << answer;
    EXPECT_EQ(answer.find("TLS session ticket"), std::string::npos) << answer;
    EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
    std::string lower = answer;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_NE(lower.find("strict-transport-security: max-age=31536000"), std::string::npos)
        << answer;
}

TEST_F(DeployScaleOut, NoInstanceLeftIsTheServersOwnAnswerAndTheReturnIsSeenWithinASecond)
{
    TRemoteArgs args;
    args << "0001";
    auto net = viaBalancer();
    ASSERT_TRUE(tryCall(*net, QStringLiteral("GetParaSupri"), args));

    // Three instances gone and the fourth's database away: no instance can answer.
    for (std::size_t i = 0; i < 3; ++i) {
        m_deployment->instance(i).process->kill();
    }
    m_deployment->relay().cut();
    const auto cut = Clock::now();
    std::string message;
    while (Clock::now() - cut < 5s && message.empty()) {
        try {
            const nlohmann::json answer = nlohmann::json::parse(
                net->call(QStringLiteral("GetParaSupri"), args), nullptr, false);
            if (answer.contains("error") &&
                answer["error"]["code"] != "ARMAZENAMENTO_INDISPONIVEL") {
                message = answer["error"]["message"].get<std::string>();
            }
        } catch (const ENetError& e) {
            message = e.what();
        }
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(message, "Servidor indisponível. Tente novamente em instantes.");

    m_deployment->relay().restore();
    const auto back = Clock::now();
    while (Clock::now() - back < 10s && !tryCall(*net, QStringLiteral("GetParaSupri"), args)) {
        std::this_thread::sleep_for(20ms);
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - back);
    RecordProperty("served_again_after_ms", static_cast<int>(waited.count()));
    std::printf("calls served again %lld ms after the database came back\n",
                static_cast<long long>(waited.count()));
    EXPECT_LT(waited, 1s);
}

//! The order price of an item in a GetProduto answer; NaN when the item is not there or has none.
double orderPriceOf(const std::string& answer, const ItemKey& key)
{
    const nlohmann::json items = nlohmann::json::parse(answer)["result"][0];
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < items["fields"].size(); ++i) {
        column[items["fields"][i]["name"].get<std::string>()] = i;
    }
    const char* names[] = {"CDFILIAL", "NRCOLEPRECO", "CDMARCA",
                           "CDREGIAO", "CDFORNECED",  "CDPRODUTO"};
    for (const nlohmann::json& row : items["rows"]) {
        bool same = true;
        for (std::size_t k = 0; k < key.size() && same; ++k) {
            same = row.at(column.at(names[k])) == key[k];
        }
        const nlohmann::json& price = row.at(column.at("VRPRECOVNDORDEM"));
        if (same) {
            return price.is_number() ? price.get<double>() : std::nan("");
        }
    }
    return std::nan("");
}

//! What rounds of "read, write, read again" saw.
struct ReadAfterWrite
{
    int rounds = 0;
    int stale = 0;                 //!< the read after the acknowledged write showed another price
    int failed = 0;                //!< a call failed (none should)
    std::vector<double> latencyMs; //!< of the read after the write
};

double percentile(std::vector<double> values, double p);

//! Rounds of: a read of the region's items (the reader keeps the list in its cache), a write of
//! a new order price of one item, and the same read again, which must show that price. route(n)
//! points the connection at the instance for call n of the round (0 and 2 the reads, 1 the
//! write), or leaves it to the balancer.
ReadAfterWrite readAfterWrite(TNetConnection& net, const ItemKey& key, int rounds,
                              const std::function<void(int round, int call)>& route)
{
    const TRemoteArgs read = productArgs("002");
    ReadAfterWrite tally;
    for (int round = 0; round < rounds; ++round) {
        ++tally.rounds;
        route(round, 0);
        tally.failed += tryCall(net, QStringLiteral("GetProduto"), read) ? 0 : 1;
        const double price = 1000.0 + round / 100.0;
        route(round, 1);
        if (!tryCall(net, QStringLiteral("SetItemCole"), priceArgs(price, key))) {
            ++tally.failed;
            continue;
        }
        const auto t0 = Clock::now();
        route(round, 2);
        const auto after = tryCall(net, QStringLiteral("GetProduto"), read);
        tally.latencyMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!after) {
            ++tally.failed;
        } else if (!(std::abs(orderPriceOf(*after, key) - price) < 1e-6)) {
            ++tally.stale;
        }
    }
    return tally;
}

void printReadAfterWrite(const char* how, const ReadAfterWrite& t)
{
    std::printf("deploy read-your-writes, %s: %d rounds, %d stale reads, %d failed calls, read "
                "after the write p50 %.2f ms, p99 %.2f ms\n",
                how, t.rounds, t.stale, t.failed, percentile(t.latencyMs, 0.5),
                percentile(t.latencyMs, 0.99));
}

// A buyer reads at least his own acknowledged writes on every instance: the write's answer
// carries the data version and the client sends it with its next calls, so an instance whose
// cache has not yet heard of the write reads past it. Once with the write on one instance and
// the reads on another, once through HAProxy with the configuration the package ships.
TEST_F(DeployScaleOut, ABuyerReadsHisOwnWritesOnEveryInstance)
{
    constexpr int kRounds = 1000;
    auto net = direct(0);
    const auto first = tryCall(*net, QStringLiteral("GetProduto"), productArgs("002"));
    ASSERT_TRUE(first);
    const ItemKey key = firstItemOf(*first);

    // Write on instance A, read on B: A is round % 3, B the next one.
    const ReadAfterWrite direct = readAfterWrite(*net, key, kRounds, [&](int round, int call) {
        const std::size_t writer = static_cast<std::size_t>(round % 3);
        net->setPort(m_deployment->instance(call == 1 ? writer : (writer + 1) % 3).port);
    });
    printReadAfterWrite("write on one instance, read on another", direct);
    EXPECT_EQ(direct.stale, 0);
    EXPECT_EQ(direct.failed, 0);

    auto balanced = client(QStringLiteral("https://127.0.0.1"), m_deployment->balancerPort(),
                           m_deployment->token(), m_deployment->caFile());
    const ReadAfterWrite through = readAfterWrite(*balanced, key, kRounds, [](int, int) {});
    printReadAfterWrite("through HAProxy with the shipped configuration", through);
    EXPECT_EQ(through.stale, 0);
    EXPECT_EQ(through.failed, 0);
    RecordProperty("stale_reads", direct.stale + through.stale);
}

//! One buyer's store in a round of the race, and his next read of the item.
struct RacedStore
{
    enum class Outcome
    {
        Stored,
        Refused,
        Failed
    };
    std::string attempt;
    std::optional<double> expected; //!< the order price read before it; none: empty
    double price = 0;
    Outcome outcome = Outcome::Failed;
    std::optional<double> readNext; //!< what the buyer's next read showed; none: empty
    bool readNextFailed = false;
    std::string failure; //!< what a failed call said
};

//! Two order prices alike as the server compares them, empty ones included.
bool samePrice(const std::optional<double>& a, const std::optional<double>& b)
{
    if (!a || !b) {
        return !a && !b;
    }
    return std::abs(*a - *b) <= 1e-9 * std::max(1.0, std::abs(*b));
}

//! The item's order price in a GetProduto answer; none when it is empty.
std::optional<double> readOrderPrice(TNetConnection& net, const ItemKey& key, std::string& failure)
{
    const auto answer = tryCall(net, QStringLiteral("GetProduto"), productArgs("002"));
    if (!answer) {
        failure = "GetProduto failed";
        return std::nullopt;
    }
    const double price = orderPriceOf(*answer, key);
    return std::isnan(price) ? std::nullopt : std::optional(price);
}

//! Stores the price with the value read, and says whether the server stored or refused it.
void store(TNetConnection& net, const ItemKey& key, RacedStore& s, const char* user)
{
    TRemoteArgs args = priceArgs(s.price, key);
    args.addObject({{"attempt", s.attempt},
                    {"expected", s.expected ? nlohmann::json(*s.expected) : nlohmann::json()},
                    {"user", user}});
    try {
        const nlohmann::json answer =
            nlohmann::json::parse(net.call(QStringLiteral("SetItemCole"), args), nullptr, false);
        if (answer.is_object() && answer.contains("result")) {
            s.outcome = RacedStore::Outcome::Stored;
        } else if (answer.is_object() && answer.contains("error") &&
                   answer["error"].value("code", "") == "CONFLITO") {
            s.outcome = RacedStore::Outcome::Refused;
        } else {
            s.failure = answer.dump();
        }
    } catch (const ENetError& e) {
        s.failure = e.what();
    }
}

// Two buyers race on one item, each through his own client: one through HAProxy, the other on
// instance round % 3. Every round both read the item (GetProduto, the screen's read, from the
// answer caches), then at the same moment store their own value with the value read. Nothing is
// lost when every acknowledged store has its change record and no refused one has, each record
// replaced the very value its sender had read and the one the record before left, and the stored
// value is the last record's. A buyer's read after his acknowledged store shows it or a later
// value. Since the winner of a round reads the value he stored, exactly one store of the next
// round goes through: a round with none (both read an old value) or two is a fault too.
TEST_F(DeployScaleOut, TwoBuyersOnOneItemAcrossInstancesLoseNothing)
{
    constexpr int kRounds = 1000;
    auto first = tryCall(*direct(0), QStringLiteral("GetProduto"), productArgs("002"));
    ASSERT_TRUE(first);
    const ItemKey key = firstItemOf(*first);
    const std::string initialText = m_deployment->storedPrice(key);
    const std::optional<double> initial =
        initialText.empty() ? std::nullopt : std::optional(std::stod(initialText));

    std::barrier sync(2);
    std::vector<RacedStore> logs[2];
    auto buyer = [&](int who) {
        std::vector<RacedStore>& log = logs[who - 1];
        log.resize(kRounds);
        auto net = who == 1 ? viaBalancer() : direct(0);
        const std::string user = "COMPRADOR" + std::to_string(who);
        for (int round = 0; round <= kRounds; ++round) {
            if (who == 2) {
                net->setPort(m_deployment->instance(static_cast<std::size_t>(round % 3)).port);
            }
            std::string failure;
            const std::optional<double> read = readOrderPrice(*net, key, failure);
            if (round > 0) {
                log[round - 1].readNext = read;
                log[round - 1].readNextFailed = !failure.empty();
            }
            if (round == kRounds) {
                break;
            }
            RacedStore& s = log[round];
            s.attempt = user + "-" + std::to_string(round);
            s.expected = read;
            s.price = 10000.0 + round + who / 10.0; // distinct from every other and the demo's
            sync.arrive_and_wait();
            if (failure.empty()) {
                store(*net, key, s, user.c_str());
            } else {
                s.failure = failure;
            }
            sync.arrive_and_wait();
        }
    };
    const auto t0 = Clock::now();
    std::thread one(buyer, 1), two(buyer, 2);
    one.join();
    two.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();

    std::map<std::string, const RacedStore*> byAttempt;
    int acknowledged = 0, refused = 0, failed = 0;
    std::string firstFailure;
    for (const auto& log : logs) {
        for (const RacedStore& s : log) {
            byAttempt[s.attempt] = &s;
            acknowledged += s.outcome == RacedStore::Outcome::Stored ? 1 : 0;
            refused += s.outcome == RacedStore::Outcome::Refused ? 1 : 0;
            const bool callFailed = s.outcome == RacedStore::Outcome::Failed || s.readNextFailed;
            if (callFailed && firstFailure.empty()) {
                firstFailure = s.attempt + ": " + (s.failure.empty() ? "the next read" : s.failure);
            }
            failed += callFailed ? 1 : 0;
        }
    }

    // The records in the order they were stored; a value's place in that order says which of
    // two values is the later one.
    const std::vector<OrderPriceChange> changes = m_deployment->orderPriceChanges(key);
    std::map<long long, std::size_t> place; // by micro-units, as the prices have few decimals
    auto micros = [](double price) { return std::llround(price * 1e6); };
    if (initial) {
        place[micros(*initial)] = 0;
    }
    int recordsOfAcknowledged = 0, storedThoughRefused = 0, unknownRecords = 0, replacedUnread = 0,
        brokenChain = 0;
    std::optional<double> previous = initial;
    std::string firstFault;
    auto fault = [&](int& count, const std::string& what) {
        ++count;
        if (firstFault.empty()) {
            firstFault = what;
        }
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const OrderPriceChange& c = changes[i];
        if (c.after) {
            place[micros(*c.after)] = i + 1;
        }
        if (!samePrice(c.before, previous)) {
            fault(brokenChain, c.attempt + " starts from another value than the record before");
        }
        previous = c.after;
        const auto it = byAttempt.find(c.attempt);
        if (it == byAttempt.end()) {
            fault(unknownRecords, "a record of attempt '" + c.attempt + "' nobody sent");
            continue;
        }
        const RacedStore& s = *it->second;
        if (s.outcome == RacedStore::Outcome::Refused) {
            fault(storedThoughRefused, s.attempt + " was refused with 409 and stored");
        } else if (s.outcome == RacedStore::Outcome::Stored) {
            ++recordsOfAcknowledged;
        }
        if (!samePrice(c.after, s.price)) {
            fault(unknownRecords, s.attempt + " stored another value than it sent");
        }
        if (!samePrice(c.before, s.expected)) {
            fault(replacedUnread, s.attempt + " replaced a value its sender had not read");
        }
    }
    const std::string storedText = m_deployment->storedPrice(key);
    const std::optional<double> stored =
        storedText.empty() ? std::nullopt : std::optional(std::stod(storedText));
    const int unrecorded = acknowledged - recordsOfAcknowledged;
    const int lost = unrecorded + replacedUnread + (samePrice(stored, previous) ? 0 : 1);

    // Read after one's own acknowledged store: that value or one stored after it.
    int staleReads = 0;
    for (const auto& [attempt, s] : byAttempt) {
        if (s->outcome != RacedStore::Outcome::Stored || s->readNextFailed) {
            continue;
        }
        const auto own = place.find(micros(s->price));
        const auto seen = s->readNext ? place.find(micros(*s->readNext)) : place.end();
        if (own != place.end() && (seen == place.end() || seen->second < own->second)) {
            fault(staleReads, attempt + " was followed by a read of an older value");
        }
    }

    std::printf("deploy two buyers on one item, one through HAProxy and one on each instance in "
                "turn: %d rounds, %d acknowledged, %d refused with 409, %d lost, %d stale reads "
                "after an own store, %d failed calls, %.1f s\n",
                kRounds, acknowledged, refused, lost, staleReads, failed, seconds);
    RecordProperty("two_buyers_acknowledged", acknowledged);
    RecordProperty("two_buyers_refused", refused);
    RecordProperty("two_buyers_lost", lost);

    EXPECT_EQ(failed, 0) << firstFailure;
    EXPECT_EQ(lost, 0) << firstFault;
    EXPECT_EQ(unrecorded, 0) << "acknowledged stores without their change record";
    EXPECT_EQ(replacedUnread, 0) << firstFault;
    EXPECT_EQ(brokenChain, 0) << firstFault;
    EXPECT_EQ(storedThoughRefused, 0) << firstFault;
    EXPECT_EQ(unknownRecords, 0) << firstFault;
    EXPECT_TRUE(samePrice(stored, previous))
        << "the stored value " << storedText << " is not the last record's";
    EXPECT_EQ(staleReads, 0) << firstFault;
    EXPECT_EQ(acknowledged, kRounds) << "one store of each round goes through";
    EXPECT_EQ(refused, kRounds);
}

//! What one load thread saw.
struct ThreadTally
{
    int reads = 0;
    int readsAfterStop = 0;
    int failedReads = 0;
    int retriedReadsOk = 0;
    int writes = 0;
    int acknowledgedWrites = 0;
    std::vector<double> latencyMs;
    //! Per item: every price sent in order, and whether the server said it was stored.
    std::map<std::size_t, std::vector<std::pair<double, bool>>> sent;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

TEST_F(DeployScaleOut, BoundedLoadWithAnInstanceStoppedInTheMiddle)
{
    constexpr int kThreads = 8;
    constexpr int kKeysPerThread = 3;
    constexpr auto kPhase = 3s;
    constexpr double kInstances = (3 + 2 + 2) / 3.0; // serving in each phase
    const std::vector<ItemKey> keys = m_deployment->itemKeys(kThreads * kKeysPerThread);
    ASSERT_EQ(keys.size(), std::size_t(kThreads * kKeysPerThread));

    std::atomic<bool> stopped{false};
    std::atomic<bool> done{false};
    std::vector<ThreadTally> tallies(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ThreadTally& tally = tallies[t];
            auto net = viaBalancer();
            // A call stuck on the stopped instance fails after this, well before it is killed.
            net->setTimeouts(2000, 2500);
            TRemoteArgs supri;
            supri << "0001";
            const TRemoteArgs products = productArgs("002");
            for (int n = 0; !done; ++n) {
                const auto t0 = Clock::now();
                if (n % 5 == 4) {
                    const std::size_t item = t * kKeysPerThread + (n / 5) % kKeysPerThread;
                    const double price = 100.0 * (t + 1) + n / 100.0;
                    const bool stored =
                        tryCall(*net, QStringLiteral("SetItemCole"), priceArgs(price, keys[item]))
                            .has_value();
                    tally.sent[item].push_back({price, stored});
                    ++tally.writes;
                    tally.acknowledgedWrites += stored ? 1 : 0;
                } else {
                    const bool heavy = n % 5 == 0;
                    const QString method =
                        heavy ? QStringLiteral("GetProduto") : QStringLiteral("GetParaSupri");
                    const TRemoteArgs& args = heavy ? products : supri;
                    ++tally.reads;
                    tally.readsAfterStop += stopped ? 1 : 0;
                    if (!tryCall(*net, method, args)) {
                        ++tally.failedReads;
                        // The buyer's retry: the same call again on the same client.
                        tally.retriedReadsOk += tryCall(*net, method, args) ? 1 : 0;
                        continue; // no latency for a failed call
                    }
                }
                tally.latencyMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
        });
    }

    // Three instances, then one stops answering (SIGSTOP: the calls it took hang until the
    // client gives up on them, and the balancer's checks take it out), then it is killed.
    std::this_thread::sleep_for(kPhase);
    m_deployment->instance(2).process->signal(SIGSTOP);
    stopped = true;
    std::this_thread::sleep_for(kPhase);
    m_deployment->instance(2).process->kill();
    std::this_thread::sleep_for(kPhase);
    done = true;
    for (auto& th : threads) {
        th.join();
    }

    ThreadTally all;
    for (const ThreadTally& t : tallies) {
        all.reads += t.reads;
        all.readsAfterStop += t.readsAfterStop;
        all.failedReads += t.failedReads;
        all.retriedReadsOk += t.retriedReadsOk;
        all.writes += t.writes;
        all.acknowledgedWrites += t.acknowledgedWrites;
        all.latencyMs.insert(all.latencyMs.end(), t.latencyMs.begin(), t.latencyMs.end());
    }
    EXPECT_GT(all.readsAfterStop, 100) << "reads go on after the stop";
    // Which calls the stopped instance held is chance: reads, writes, or both.
    EXPECT_GT(all.failedReads + (all.writes - all.acknowledgedWrites), 0)
        << "the stopped instance had requests in flight";
    EXPECT_EQ(all.retriedReadsOk, all.failedReads) << "every retried read succeeded";
    EXPECT_GT(all.acknowledgedWrites, 0);

    // An acknowledged price is stored unless a later write of the same item, acknowledged or
    // not, may have replaced it.
    int checked = 0;
    for (const ThreadTally& t : tallies) {
        for (const auto& [item, prices] : t.sent) {
            auto lastStored = std::find_if(prices.rbegin(), prices.rend(),
                                           [](const auto& p) { return p.second; });
            if (lastStored == prices.rend()) {
                continue;
            }
            const double stored = std::stod(m_deployment->storedPrice(keys[item]));
            bool accounted = false;
            for (auto it = prices.rbegin(); it != lastStored + 1; ++it) {
                accounted = accounted || std::abs(it->first - stored) < 0.001;
            }
            EXPECT_TRUE(accounted) << "item " << item << " holds " << stored
                                   << ", the last acknowledged price was " << lastStored->first;
            ++checked;
        }
    }
    EXPECT_EQ(checked, kThreads * kKeysPerThread);

    const double seconds = std::chrono::duration<double>(3 * kPhase).count();
    const double rps = (all.reads + all.writes) / seconds;
    std::printf("deploy sizing: %d client threads, %d reads (%d failed, %d retried ok), %d writes "
                "(%d acknowledged) in %.1f s: %.0f requests/s through the balancer, about %.0f "
                "per instance (%.2f instances on average), latency p50 %.2f ms, p99 %.2f ms\n",
                kThreads, all.reads, all.failedReads, all.retriedReadsOk, all.writes,
                all.acknowledgedWrites, seconds, rps, rps / kInstances, kInstances,
                percentile(all.latencyMs, 0.5), percentile(all.latencyMs, 0.99));
    RecordProperty("requests_per_second", static_cast<int>(rps));
    RecordProperty("latency_p99_us", static_cast<int>(percentile(all.latencyMs, 0.99) * 1000));
}

} // namespace
} // namespace deploytest
