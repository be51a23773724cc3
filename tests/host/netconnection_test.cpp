// The application server client against a real HTTP server on loopback: calls and their wire
// form, connection reuse, server errors, timeouts, a server that is down, and the remote-call
// wrapper with its wait animation.
#include "consiste.h"
#include "loopbackserver.h"
#include "recordingui.h"
#include "remotecall.h"
#include "remoteerror.h"
#include "tmessages.h"
#include "tnetconnection.h"
#include "waitanimation.h"

#include <QtTest>
#include <nlohmann/json.hpp>

namespace {

using Reply = LoopbackServer::Reply;
using Request = LoopbackServer::Request;

const char* kModule = "Sup03000.rdmConsListPrec";

//! Health answers ok; /rdm/... answers with the given reply.
LoopbackServer::Handler serverAnswering(Reply call)
{
    return [call = std::move(call)](const Request& r) {
        if (r.path == "/health") {
            return Reply{200, R"({"status": "ok"})"};
        }
        return call;
    };
}

void connectTo(TNetConnection& net, const LoopbackServer& server)
{
    net.setAddress(QStringLiteral("127.0.0.1"));
    net.setPort(server.port());
    net.setServerName(QString::fromLatin1(kModule));
}

} // namespace

class NetConnectionTest : public QObject
{
    Q_OBJECT
private slots:
    void callSendsArgumentsAndTokenAndReusesTheConnection();
    void beforeConnectTakesTheAddress();
    void serverErrorsReachTheCallerWithTheServersMessage_data();
    void serverErrorsReachTheCallerWithTheServersMessage();
    void unhealthyServerRefusesTheConnection();
    void serverThatIsDownGivesAClearMessage();
    void serverThatDoesNotAnswerInTimeGivesAClearMessage();
    void callServerShowsThePaintedAnimationDuringTheCall();
    void callServerRemovesTheAnimationOnFailure();
    void nestedAnimationsCount();
    void animationOverAFormNotYetShownIsAWindowOfItsOwn();
};

void NetConnectionTest::callSendsArgumentsAndTokenAndReusesTheConnection()
{
    LoopbackServer server(serverAnswering({200, R"({"result": {"fields": [], "rows": []}})"}));
    TNetConnection net;
    connectTo(net, server);
    net.setToken(QStringLiteral("segredo"));
    QVERIFY(!net.Connected());

    const std::string body =
        net.call(QStringLiteral("GetPesqListas"), TRemoteArgs() << QStringLiteral("001")
                                                                << QStringLiteral("Ção") << 46000.5
                                                                << true << false);
    QVERIFY(net.Connected());
    QCOMPARE(Consiste::CheckResultServ(body, true, 0), std::string(R"({"fields":[],"rows":[]})"));
    net.call(QStringLiteral("GetParaSupri"), TRemoteArgs() << QStringLiteral("0001"));

    const auto requests = server.requests();
    QCOMPARE(requests.size(), std::size_t(3));
    QCOMPARE(requests[0].method, std::string("GET"));
    QCOMPARE(requests[0].path, std::string("/health"));
    QCOMPARE(requests[1].method, std::string("POST"));
    QCOMPARE(requests[1].path, std::string("/rdm/Sup03000.rdmConsListPrec/GetPesqListas"));
    QCOMPARE(nlohmann::json::parse(requests[1].body),
             nlohmann::json::parse(R"({"args": ["001", "Ção", 46000.5, true, false]})"));
    for (const auto& r : requests) {
        QCOMPARE(r.authorization, std::string("Bearer segredo"));
    }
    QCOMPARE(server.connections(), 1);

    net.Close();
    QVERIFY(!net.Connected());
    net.call(QStringLiteral("GetParaSupri"), TRemoteArgs() << QStringLiteral("0001"));
    QCOMPARE(server.connections(), 2);
}

void NetConnectionTest::beforeConnectTakesTheAddress()
{
    LoopbackServer server(serverAnswering({200, R"({"result": null})"}));
    TNetConnection net;
    net.setPort(LoopbackServer::closedPort());
    int calls = 0;
    net.OnBeforeConnect = [&](TNetConnection& c) {
        ++calls;
        c.setAddress(QStringLiteral("127.0.0.1"));
        c.setPort(server.port());
    };
    net.setConnected(true);
    QVERIFY(net.Connected());
    QCOMPARE(calls, 1);
    QCOMPARE(net.call(QStringLiteral("SetItemCole"), TRemoteArgs() << 1.5),
             std::string(R"({"result": null})"));
}

void NetConnectionTest::serverErrorsReachTheCallerWithTheServersMessage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("400 bad arguments")
        << 400 << R"({"error": {"code": "bad_request", "message": "Argumento 3 inválido."}})"
        << "Argumento 3 inválido.";
    QTest::newRow("401 token")
        << 401 << R"({"error": {"code": "unauthorized", "message": "Token inválido."}})"
        << "Token inválido.";
    QTest::newRow("500 fault")
        << 500 << R"({"error": {"code": "internal", "message": "Falha no servidor."}})"
        << "Falha no servidor.";
    QTest::newRow("502 proxy page without envelope")
        << 502 << "<html>Bad Gateway</html>"
        << "O servidor de aplicação respondeu com o status 502.";
}

void NetConnectionTest::serverErrorsReachTheCallerWithTheServersMessage()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, message);
    LoopbackServer server(serverAnswering({status, body.toStdString()}));
    TNetConnection net;
    connectTo(net, server);

    // ThrowException false: the error comes back as the result, CheckResultServ raises.
    net.setThrowException(false);
    const std::string result = net.call(QStringLiteral("GetProduto"), TRemoteArgs());
    try {
        Consiste::CheckResultServ(result, true, 0);
        QFAIL("CheckResultServ did not raise");
    } catch (const ERemoteError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }

    // ThrowException true: the call itself raises.
    net.setThrowException(true);
    try {
        net.call(QStringLiteral("GetProduto"), TRemoteArgs());
        QFAIL("call did not raise");
    } catch (const ERemoteError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

void NetConnectionTest::unhealthyServerRefusesTheConnection()
{
    LoopbackServer server([](const Request&) {
        return Reply{503, R"({"error": {"code": "unavailable", "message": "Sem banco."}})"};
    });
    TNetConnection net;
    connectTo(net, server);
    try {
        net.Open();
        QFAIL("Open did not raise");
    } catch (const ENetError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("(status 503)")), e.what());
    }
    QVERIFY(!net.Connected());
}

void NetConnectionTest::serverThatIsDownGivesAClearMessage()
{
    TNetConnection net;
    const int port = LoopbackServer::closedPort();
    net.setPort(port);
    try {
        net.call(QStringLiteral("GetParaSupri"), TRemoteArgs() << QStringLiteral("0001"));
        QFAIL("call did not raise");
    } catch (const ENetError& e) {
        const QString text = QString::fromUtf8(e.what());
        QVERIFY2(
            text.startsWith(
                QStringLiteral("Não foi possível conectar ao servidor de aplicação 127.0.0.1:%1: ")
                    .arg(port)),
            e.what());
        QVERIFY2(text.endsWith(QStringLiteral("Verifique se o servidor está em execução.")),
                 e.what());
    }
}

void NetConnectionTest::serverThatDoesNotAnswerInTimeGivesAClearMessage()
{
    LoopbackServer server([](const Request& r) {
        if (r.path == "/health") {
            return Reply{200, R"({"status": "ok"})"};
        }
        return Reply{200, R"({"result": null})", 1500};
    });
    TNetConnection net;
    connectTo(net, server);
    net.setTimeouts(1000, 300);
    try {
        net.call(QStringLiteral("GetProduto"), TRemoteArgs());
        QFAIL("call did not raise");
    } catch (const ENetError& e) {
        QVERIFY2(
            QString::fromUtf8(e.what()).contains(QStringLiteral("não respondeu em 0,3 segundos")),
            e.what());
    }
    QVERIFY(!net.Connected());
}

void NetConnectionTest::callServerShowsThePaintedAnimationDuringTheCall()
{
    RecordingUi ui;
    QWidget form;
    form.resize(600, 400);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    bool paintedBeforeCall = false;
    ui.onWaitShown = [&] {
        TWaitPanel* panel = CurrentWaitPanel();
        paintedBeforeCall = panel && panel->isVisible() && panel->paintCount() > 0 &&
                            panel->parentWidget() == &form;
    };
    LoopbackServer server(serverAnswering({200, R"({"result": [1, 2]})"}));
    TNetConnection net;
    connectTo(net, server);
    TMessages messages;
    messages.setLines({QStringLiteral("GetPesqListas|Recebendo listas de preços do servidor...")});

    const std::string result = CallServer(
        net, TWaitSpec::fromMessages(&form, 6, messages, QStringLiteral("GetPesqListas")),
        QStringLiteral("GetPesqListas"), TRemoteArgs());
    QCOMPARE(result, std::string("[1,2]"));
    QVERIFY(paintedBeforeCall);
    QCOMPARE(ui.waits, (QStringList{"shown:Recebendo listas de preços do servidor...", "hidden"}));
    QVERIFY(!CurrentWaitPanel());
}

void NetConnectionTest::callServerRemovesTheAnimationOnFailure()
{
    RecordingUi ui;
    QWidget form;
    form.show();
    LoopbackServer server(
        serverAnswering({500, R"({"error": {"code": "internal", "message": "Falha."}})"}));
    TNetConnection net;
    connectTo(net, server);
    net.setThrowException(false);
    QVERIFY_THROWS_EXCEPTION(ERemoteError,
                             CallServer(net, TWaitSpec{&form, 1, QString()},
                                        QStringLiteral("SetItemCole"), TRemoteArgs() << 2.5));
    QCOMPARE(ui.waits, (QStringList{"shown:", "hidden"}));
    QVERIFY(!CurrentWaitPanel());

    // A server that is down fails the same way.
    ui.waits.clear();
    net.Close();
    net.setPort(LoopbackServer::closedPort());
    QVERIFY_THROWS_EXCEPTION(ENetError, CallServer(net, TWaitSpec{&form, 1, QString()},
                                                   QStringLiteral("GetParaSupri"), TRemoteArgs()));
    QCOMPARE(ui.waits, (QStringList{"shown:", "hidden"}));
    QVERIFY(!CurrentWaitPanel());
}

void NetConnectionTest::nestedAnimationsCount()
{
    RecordingUi ui;
    QWidget form;
    form.show();
    ActiveShowAvi(&form, 1, QStringLiteral("Externa"));
    ActiveShowAvi(&form, 1, QStringLiteral("Interna"));
    QCOMPARE(CurrentWaitPanel()->text(), QStringLiteral("Interna"));
    DeactiveShowAvi();
    QVERIFY(CurrentWaitPanel());
    QVERIFY(CurrentWaitPanel()->isVisible());
    DeactiveShowAvi();
    QVERIFY(!CurrentWaitPanel());
    DeactiveShowAvi(); // one too many does nothing
    QCOMPARE(ui.waits, (QStringList{"shown:Externa", "hidden"}));
}

void NetConnectionTest::animationOverAFormNotYetShownIsAWindowOfItsOwn()
{
    RecordingUi ui;
    QWidget beingCreated;
    ActiveShowAvi(&beingCreated, 1);
    TWaitPanel* panel = CurrentWaitPanel();
    QVERIFY(panel);
    QVERIFY(panel->isWindow());
    QVERIFY(panel->isVisible());
    QVERIFY(panel->paintCount() > 0);
    DeactiveShowAvi();
    QVERIFY(!CurrentWaitPanel());
    QCOMPARE(ui.waits, (QStringList{"shown:", "hidden"}));
}

QTEST_MAIN(NetConnectionTest)
#include "netconnection_test.moc"
