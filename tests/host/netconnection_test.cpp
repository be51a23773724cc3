// The application server client against a real HTTP server on loopback: calls and their wire
// form, connection reuse, server errors, timeouts, a server that is down, and the remote-call
// wrapper with its wait animation.
#include "consiste_result.h"
#include "loopbackconnection.h"
#include "recordingui.h"
#include "remotecall.h"
#include "remoteerror.h"
#include "tmessages.h"
#include "tnetconnection.h"
#include "waitanimation.h"

#include <QPushButton>
#include <QtTest>
#include <nlohmann/json.hpp>

namespace {

using Reply = LoopbackServer::Reply;
using Request = LoopbackServer::Request;

//! Health answers ok; /rdm/... answers with the given reply.
LoopbackServer::Handler serverAnswering(Reply call)
{
    // The reply is moved into the function and copied out for each call, so repeated calls get the
    // same answer. Health is answered apart because the client asks for it when it opens a
    // connection; a failing reply then hits the call itself, not the opening.
    return [call = std::move(call)](const Request& r) {
        if (r.path == "/health") {
            return Reply{200, R"({"status": "ok"})"};
        }
        return call;
    };
}

} // namespace

// Each test pairs its own client with its own loopback server or a closed port, so no connection
// state carries over between tests. Where messages or waits are checked, RecordingUi stands in for
// the user interface.
class NetConnectionTest : public QObject
{
    Q_OBJECT
private slots:
    void callSendsArgumentsAndTokenAndReusesTheConnection();
    void beforeConnectTakesTheAddress();
    void callsSendTheHighestDataVersionSeen();
    void serverErrorsReachTheCallerWithTheServersMessage_data();
    void serverErrorsReachTheCallerWithTheServersMessage();
    void unhealthyServerRefusesTheConnection();
    void serverThatIsDownGivesAClearMessage();
    void serverThatDoesNotAnswerInTimeGivesAClearMessage();
    void answerCutShortSaysSoAndIsNotTaken();
    void callServerShowsThePaintedAnimationDuringTheCall();
    void callServerRemovesTheAnimationOnFailure();
    void waitRepaintsSwallowsInputAndEndsByCancelOrTimeout_data();
    void waitRepaintsSwallowsInputAndEndsByCancelOrTimeout();
    void openingOnASilentServerWaitsAndCanBeCancelled();
    void answersBeyondTheLimitsAreRefused_data();
    void answersBeyondTheLimitsAreRefused();
    void anEndlessAnswerHoldsNoMoreThanTheLimit();
    void nestedAnimationsCount();
    void animationOverAFormNotYetShownIsAWindowOfItsOwn();
};

void NetConnectionTest::callSendsArgumentsAndTokenAndReusesTheConnection()
{
    LoopbackServer server(serverAnswering({200, R"({"result": {"fields": [], "rows": []}})"}));
    TNetConnection net;
    ConnectToLoopback(net, server);
    net.setToken(QStringLiteral("segredo"));
    // Setting address and token does not connect; the first call opens the connection by itself.
    QVERIFY(!net.Connected());

    // The arguments cover text, non-ASCII text, a number and both booleans, so each must reach the
    // server as its own JSON type and not as a string.
    const std::string body =
        net.call(QStringLiteral("GetPesqListas"), TRemoteArgs() << QStringLiteral("001")
                                                                << QStringLiteral("Ção") << 46000.5
                                                                << true << false);
    QVERIFY(net.Connected());
    // net.call returns the whole envelope; CheckResultServ unwraps it to the value of "result",
    // keeping the text as the server wrote it.
    QCOMPARE(Consiste::CheckResultServ(body, true, 0),
             std::string(R"({"fields": [], "rows": []})"));
    net.call(QStringLiteral("GetParaSupri"), TRemoteArgs() << QStringLiteral("0001"));

    const auto requests = server.requests();
    // Three requests for two calls: the health check made on opening, then the calls themselves.
    // All went over one connection, as the count below confirms.
    QCOMPARE(requests.size(), std::size_t(3));
    QCOMPARE(requests[0].method, std::string("GET"));
    QCOMPARE(requests[0].path, std::string("/health"));
    QCOMPARE(requests[1].method, std::string("POST"));
    QCOMPARE(requests[1].path, std::string("/rdm/Sup03000.rdmConsListPrec/GetPesqListas"));
    // Compared as parsed JSON, so spacing does not matter but the types and order of the arguments
    // do.
    QCOMPARE(nlohmann::json::parse(requests[1].body),
             nlohmann::json::parse(R"({"args": ["001", "Ção", 46000.5, true, false]})"));
    // The health check carries the token too, not just the calls.
    for (const auto& r : requests) {
        QCOMPARE(r.authorization, std::string("Bearer segredo"));
    }
    QCOMPARE(server.connections(), 1);

    net.Close();
    QVERIFY(!net.Connected());
    // After Close the next call opens a connection again without being told to, which raises the
    // server's count to 2.
    net.call(QStringLiteral("GetParaSupri"), TRemoteArgs() << QStringLiteral("0001"));
    QCOMPARE(server.connections(), 2);
}

// The client keeps the highest figure it has seen and sends it with each call. Seeing 17, 12,
// none, 21 and 21 in turn, it sends nothing at first, then 17 three times, then 21. A lower figure
// or a missing header must not pull it back.
void NetConnectionTest::callsSendTheHighestDataVersionSeen()
{
    // What each answer says, in turn: a write's figure, an older server's (behind a balancer),
    // one without the header, an error with a newer figure.
    const std::vector<Reply> answers = {
        {200, R"({"result": null})", 0, false, "17"},
        {200, R"({"result": null})", 0, false, "12"},
        {200, R"({"result": null})", 0, false, ""},
        {500, R"({"error": {"code": "X", "message": "falhou"}})", 0, false, "21"},
        {200, R"({"result": null})", 0, false, "21"}};
    // Moves on once per call, health checks excluded, so the answers stay in step with the calls.
    std::size_t next = 0;
    LoopbackServer server([&](const Request& r) {
        if (r.path == "/health") {
            return Reply{200, R"({"status": "ok"})"};
        }
        return answers.at(next++);
    });
    TNetConnection net;
    ConnectToLoopback(net, server);
    // Without this the fourth answer, a 500, would raise and end the loop before the fifth call
    // could show that the figure from an error counts as well.
    net.setThrowException(false);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        net.call(QStringLiteral("GetParaSupri"), TRemoteArgs() << QStringLiteral("0001"));
    }
    QCOMPARE(net.dataVersion(), std::uint64_t(21));
    std::vector<std::string> sent;
    for (const Request& r : server.requests()) {
        if (r.path != "/health") {
            sent.push_back(r.minVersion);
        }
    }
    QCOMPARE(sent, std::vector<std::string>({"", "17", "17", "17", "21"}));
    for (const Request& r : server.requests()) {
        if (r.path == "/health") {
            QCOMPARE(r.minVersion, std::string()); // the health check asks for nothing
        }
    }
}

void NetConnectionTest::beforeConnectTakesTheAddress()
{
    LoopbackServer server(serverAnswering({200, R"({"result": null})"}));
    TNetConnection net;
    // The client starts out with a port where nothing listens, so connecting can succeed only if
    // the hook runs first and its address is the one used.
    net.setPort(LoopbackServer::closedPort());
    int calls = 0;
    net.OnBeforeConnect = [&](TNetConnection& c) {
        ++calls;
        c.setAddress(QStringLiteral("127.0.0.1"));
        c.setPort(server.port());
    };
    net.setConnected(true);
    QVERIFY(net.Connected());
    // One opening runs the hook once. The call below goes over the open connection.
    QCOMPARE(calls, 1);
    QCOMPARE(net.call(QStringLiteral("SetItemCole"), TRemoteArgs() << 1.5),
             std::string(R"({"result": null})"));
}

// The first three rows carry the server's error envelope, and its message must reach the user
// unchanged. The last has a body that is not JSON, so the text is built from the status instead.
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

// The same failure is taken through both modes, and the user must see the same text in each: once
// raised from the returned envelope, once raised by the call.
void NetConnectionTest::serverErrorsReachTheCallerWithTheServersMessage()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, message);
    LoopbackServer server(serverAnswering({status, body.toStdString()}));
    TNetConnection net;
    ConnectToLoopback(net, server);

    // ThrowException false: the error comes back as the result, CheckResultServ raises.
    net.setThrowException(false);
    const std::string result = net.call(QStringLiteral("GetProduto"), TRemoteArgs());
    try {
        Consiste::CheckResultServ(result, true, 0);
        // Reached when nothing was raised; without it a missing exception would pass unnoticed.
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
    // Every request gets the 503, the health check included, so the failure comes from opening and
    // not from a call.
    LoopbackServer server([](const Request&) {
        return Reply{503, R"({"error": {"code": "unavailable", "message": "Sem banco."}})"};
    });
    TNetConnection net;
    ConnectToLoopback(net, server);
    try {
        net.Open();
        QFAIL("Open did not raise");
    } catch (const ENetError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("(status 503)")), e.what());
    }
    // A refused health check must not leave the client looking connected, or the next call would
    // skip the check.
    QVERIFY(!net.Connected());
}

void NetConnectionTest::serverThatIsDownGivesAClearMessage()
{
    TNetConnection net;
    const int port = LoopbackServer::closedPort();
    // Only the port is set. The address stays at the client's default, which the expected text
    // shows as 127.0.0.1.
    net.setPort(port);
    try {
        net.call(QStringLiteral("GetParaSupri"), TRemoteArgs() << QStringLiteral("0001"));
        QFAIL("call did not raise");
    } catch (const ENetError& e) {
        const QString text = QString::fromUtf8(e.what());
        QVERIFY2(
            text.startsWith(
                QStringLiteral("Não foi possível conectar ao servidor de aplicação 127.0.0.1:%1: "
                               "a conexão foi recusada. ")
                    .arg(port)),
            e.what());
        // The start and the end of the message are checked separately, which leaves room for other
        // text between them.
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
        // The answer comes after 1500 ms, well past the 300 ms the client is allowed to wait.
        return Reply{200, R"({"result": null})", 1500};
    });
    TNetConnection net;
    ConnectToLoopback(net, server);
    // The second figure is the one that runs out here: 300 ms appears in the message as "0,3
    // segundos", with a decimal comma.
    net.setTimeouts(1000, 300);
    try {
        net.call(QStringLiteral("GetProduto"), TRemoteArgs());
        QFAIL("call did not raise");
    } catch (const ENetError& e) {
        QVERIFY2(
            QString::fromUtf8(e.what()).contains(QStringLiteral("não respondeu em 0,3 segundos")),
            e.what());
    }
    // The connection is dropped after a timeout, so a late answer cannot be taken for that of the
    // next call.
    QVERIFY(!net.Connected());
}

// A server that stops in the middle of a long list: its answer began with a 200 and ends
// without its last chunk.
void NetConnectionTest::answerCutShortSaysSoAndIsNotTaken()
{
    LoopbackServer server([](const Request& r) {
        if (r.path == "/health") {
            return Reply{200, R"({"status": "ok"})"};
        }
        // The body is 5016 bytes: 13 before the filler, 5000 of it and 3 after. It goes out as
        // five chunks of 1000 and one of 16, so the JSON arrives complete and only the closing
        // chunk is lacking. The client must refuse it all the same.
        Reply reply{200, R"({"result": [")" + std::string(5000, 'x') + R"("]})"};
        reply.chunked = true;
        reply.cutShort = true;
        return reply;
    });
    TNetConnection net;
    ConnectToLoopback(net, server);
    try {
        net.call(QStringLiteral("GetProduto"), TRemoteArgs());
        QFAIL("call did not raise");
    } catch (const ENetError& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("A resposta do servidor de aplicação 127.0.0.1:%1 chegou "
                                "incompleta: a conexão foi interrompida antes do fim. A tela fica "
                                "como estava. Tente novamente; se persistir, verifique o servidor.")
                     .arg(server.port()));
    }
    // A broken connection must not be kept for reuse.
    QVERIFY(!net.Connected());
}

void NetConnectionTest::callServerShowsThePaintedAnimationDuringTheCall()
{
    RecordingUi ui;
    QWidget form;
    form.resize(600, 400);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Set from inside the wait. The checks after the call could not tell, because the panel is
    // gone by then.
    bool paintedBeforeCall = false;
    ui.onWaitShown = [&] {
        TWaitPanel* panel = CurrentWaitPanel();
        // Visible is not enough: the panel must have been painted at least once when the wait is
        // announced, and it must belong to the calling form.
        paintedBeforeCall = panel && panel->isVisible() && panel->paintCount() > 0 &&
                            panel->parentWidget() == &form;
    };
    LoopbackServer server(serverAnswering({200, R"({"result": [1, 2]})"}));
    TNetConnection net;
    ConnectToLoopback(net, server);
    TMessages messages;
    // Each line is a key, a bar and the text. fromMessages is given the key, and the recorded wait
    // below shows the part after the bar.
    messages.setLines({QStringLiteral("GetPesqListas|Recebendo listas de preços do servidor...")});

    const std::string result = CallServer(
        net, TWaitOptions::fromMessages(&form, 6, messages, QStringLiteral("GetPesqListas")),
        QStringLiteral("GetPesqListas"), TRemoteArgs());
    // CallServer gives back the unwrapped result, whereas net.call returns the whole envelope.
    QCOMPARE(result, std::string("[1, 2]"));
    QVERIFY(paintedBeforeCall);
    QCOMPARE(ui.waits, (QStringList{"shown:Recebendo listas de preços do servidor...", "hidden"}));
    QVERIFY(!CurrentWaitPanel());
}

// Whatever ends the call, the wait must be taken down: "shown" has to be followed by "hidden",
// with no panel left. An error answer and a server that is down are both tried.
void NetConnectionTest::callServerRemovesTheAnimationOnFailure()
{
    RecordingUi ui;
    QWidget form;
    form.show();
    LoopbackServer server(
        serverAnswering({500, R"({"error": {"code": "internal", "message": "Falha."}})"}));
    TNetConnection net;
    ConnectToLoopback(net, server);
    // The call itself now returns the error envelope instead of raising, yet CallServer must still
    // raise ERemoteError from it.
    net.setThrowException(false);
    QVERIFY_THROWS_EXCEPTION(ERemoteError,
                             CallServer(net, TWaitOptions{&form, 1, QString()},
                                        QStringLiteral("SetItemCole"), TRemoteArgs() << 2.5));
    QCOMPARE(ui.waits, (QStringList{"shown:", "hidden"}));
    QVERIFY(!CurrentWaitPanel());

    // A server that is down fails the same way.
    ui.waits.clear();
    // Closed first, so that the next call has to connect again and meets the closed port.
    net.Close();
    net.setPort(LoopbackServer::closedPort());
    QVERIFY_THROWS_EXCEPTION(ENetError, CallServer(net, TWaitOptions{&form, 1, QString()},
                                                   QStringLiteral("GetParaSupri"), TRemoteArgs()));
    QCOMPARE(ui.waits, (QStringList{"shown:", "hidden"}));
    QVERIFY(!CurrentWaitPanel());
}

// The rows cross two ways of cancelling with a read and a write, plus a call that runs out of
// time. In the cancel rows the message is the complete text; in the timeout row it is a fragment.
void NetConnectionTest::waitRepaintsSwallowsInputAndEndsByCancelOrTimeout_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("message");
    // The call named in the user's words, never by its method; only a cancelled write warns
    // that it may have reached the server.
    const QString read = QStringLiteral("Chamada ao servidor de aplicação para carregar os itens "
                                        "cancelada pelo usuário. A tela fica como estava.");
    const QString write = QStringLiteral("Chamada ao servidor de aplicação para gravar o preço "
                                         "cancelada pelo usuário. A tela fica como estava; uma "
                                         "gravação já enviada pode ter sido feita no servidor.");
    QTest::newRow("Esc, read") << "esc"
                               << "GetProduto" << read;
    QTest::newRow("Cancelar, read") << "button"
                                    << "GetProduto" << read;
    QTest::newRow("Esc, write") << "esc"
                                << "SetItemCole" << write;
    QTest::newRow("Cancelar, write") << "button"
                                     << "SetItemCole" << write;
    QTest::newRow("call timeout") << "timeout"
                                  << "GetProduto"
                                  << "não respondeu em 1,5 segundos";
}

void NetConnectionTest::waitRepaintsSwallowsInputAndEndsByCancelOrTimeout()
{
    QFETCH(QString, end);
    QFETCH(QString, method);
    QFETCH(QString, message);
    RecordingUi ui;
    QWidget form;
    form.resize(600, 400);
    auto* other = new QPushButton(QStringLiteral("Outro"), &form);
    int clicks = 0;
    // Counts the clicks that get through to the form's own button: none may during the wait, and
    // one must afterwards.
    connect(other, &QPushButton::clicked, [&] { ++clicks; });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Health is answered but calls never are, so the connection opens and the call then waits
    // until it is cancelled or times out.
    LoopbackServer server(serverAnswering(Reply{200, {}, 0, true}));
    TNetConnection net;
    ConnectToLoopback(net, server);
    // The answer timeout of 1500 ms lies well after the input at 600 ms, so a cancelled call
    // cannot be mistaken for a timed-out one.
    net.setTimeouts(1000, 1500);
    net.setMethodWords({{QStringLiteral("GetProduto"), QStringLiteral("carregar os itens")},
                        {QStringLiteral("SetItemCole"), QStringLiteral("gravar o preço")}});
    // Decides which cancelled calls get the warning that the change may already be stored.
    // GetProduto is not listed, so its message goes without it.
    net.setWriteMethods({QStringLiteral("SetItemCole")});

    // What the buyer does while the server keeps silent, seen from inside the wait.
    int paintsEarly = 0;
    int paintsLater = 0;
    bool buttonShown = false;
    bool formStayed = false;
    // These timers fire only if the wait keeps processing events on this thread. A wait that
    // blocked would leave the counts at zero and fail the paint check.
    QTimer::singleShot(100, &form, [&] {
        paintsEarly = CurrentWaitPanel() ? CurrentWaitPanel()->paintCount() : 0;
    });
    QTimer::singleShot(600, &form, [&] {
        TWaitPanel* panel = CurrentWaitPanel();
        // Inside this lambda a failed QVERIFY returns from the lambda alone; the call then ends by
        // its timeout.
        QVERIFY(panel);
        paintsLater = panel->paintCount();
        buttonShown = panel->cancelButton()->isVisible();
        // Through the window, as the window system delivers them.
        QWindow* window = form.windowHandle();
        // Clicks sent to the window need positions in the form's coordinates, so the centre of the
        // nested widget is mapped to the form.
        const auto centreOf = [&](QWidget* w) { return w->mapTo(&form, w->rect().center()); };
        QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(other));
        // Focus is put on the button so that the Space key below would press it if keys were let
        // through.
        other->setFocus();
        QTest::keyClick(window, Qt::Key_Space);
        // Closing the form during the wait must be refused as well, since the call still refers to
        // it.
        form.close();
        formStayed = form.isVisible();
        // The timeout row matches neither branch and sends nothing, so its call runs on to the
        // limit.
        if (end == "esc") {
            QTest::keyClick(window, Qt::Key_Escape);
        } else if (end == "button") {
            QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(panel->cancelButton()));
        }
    });
    QElapsedTimer clock;
    clock.start();
    try {
        CallServer(net, TWaitOptions{&form, 1, QStringLiteral("Recebendo itens...")}, method,
                   TRemoteArgs());
        QFAIL("the call did not end with a failure");
    } catch (const ENetError& e) {
        QVERIFY2(end == "timeout" ? QString::fromUtf8(e.what()).contains(message)
                                  : QString::fromUtf8(e.what()) == message,
                 e.what());
        // A cancelled call raises ECallCancelled, which is caught here as an ENetError; a timeout
        // must not be of that type, so that callers can tell them apart.
        QCOMPARE(dynamic_cast<const ECallCancelled*>(&e) != nullptr, end != "timeout");
    }
    // A cancel sent at 600 ms has to take effect before 1200 ms, which is below the 1500 ms
    // timeout. The timeout row gets until 3000 ms.
    QVERIFY2(clock.elapsed() < (end == "timeout" ? 3000 : 1200),
             qPrintable(QString::number(clock.elapsed())));
    // Asks for at least three more paints between the samples at 100 and 600 ms, which shows an
    // animation that moves and not a panel painted once.
    QVERIFY2(paintsLater > paintsEarly + 2,
             qPrintable(QStringLiteral("%1 -> %2").arg(paintsEarly).arg(paintsLater)));
    QVERIFY(buttonShown);
    QVERIFY(formStayed);
    QCOMPARE(clicks, 0);
    QVERIFY(!CurrentWaitPanel());
    QCOMPARE(ui.waits, (QStringList{"shown:Recebendo itens...", "hidden"}));

    // Input after the wait reaches the form again, and the next call opens a new connection.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                      other->mapTo(&form, other->rect().center()));
    QCOMPARE(clicks, 1);
    // The silent connection was dropped when the wait ended, so a late answer to the old call
    // cannot reach a new one.
    QVERIFY(!net.Connected());
}

void NetConnectionTest::openingOnASilentServerWaitsAndCanBeCancelled()
{
    RecordingUi ui;
    QWidget form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Not even the health check is answered, so here it is the opening that waits, not a call.
    LoopbackServer server([](const Request&) { return Reply{200, {}, 0, true}; });
    TNetConnection net;
    ConnectToLoopback(net, server);
    // Stays at -1 when the timer did not run or found no panel; the check for at least 0 below
    // catches both.
    int paintsEarly = -1;
    int paintsLater = -1;
    QTimer::singleShot(100, &form, [&] {
        paintsEarly = CurrentWaitPanel() ? CurrentWaitPanel()->paintCount() : -1;
    });
    QTimer::singleShot(500, &form, [&] {
        paintsLater = CurrentWaitPanel() ? CurrentWaitPanel()->paintCount() : -1;
        QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
    });
    QElapsedTimer clock;
    clock.start();
    try {
        // No CallServer is involved: opening shows the animation by itself, with its own text, and
        // Esc must end it as it ends a call.
        net.setConnected(true);
        QFAIL("the connection did not end with a failure");
    } catch (const ECallCancelled& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Conexão ao servidor de aplicação 127.0.0.1:%1 cancelada pelo "
                                "usuário.")
                     .arg(server.port()));
    }
    // Esc goes out at 500 ms, which leaves about a second for the cancel to take effect.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(paintsEarly >= 0 && paintsLater > paintsEarly + 2,
             qPrintable(QStringLiteral("%1 -> %2").arg(paintsEarly).arg(paintsLater)));
    QVERIFY(!net.Connected());
    QCOMPARE(ui.waits, (QStringList{"shown:Conectando ao servidor de aplicação...", "hidden"}));
}

void NetConnectionTest::answersBeyondTheLimitsAreRefused_data()
{
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("refusal"); // empty: accepted
    QTest::addColumn<bool>("chunked");    // sent in chunks, without a length
    // nested(3) gives "[[[]]]", three levels.
    const auto nested = [](int depth) { return QString(depth, u'[') + QString(depth, u']'); };
    // The envelope adds 12 bytes around the value, 11 before and 1 after. With 5000 letters and 2
    // quotes that makes the 5014 bytes named in the refusal.
    QTest::newRow("larger than the limit")
        << QStringLiteral("\"%1\"").arg(QString(5000, u'x')) << 4096
        << "tem 5.014 bytes, mais que o limite de 4.096 bytes e foi recusada" << false;
    // 4082 letters, 2 quotes and the 12 bytes of the envelope make exactly 4096, so an answer that
    // just reaches the limit is accepted.
    QTest::newRow("as large as the limit")
        << QStringLiteral("\"%1\"").arg(QString(4082, u'x')) << 4096 << "" << false;
    // The envelope is the first level: 31 arrays inside it reach the limit of 32.
    QTest::newRow("nesting at the limit") << nested(31) << (1 << 20) << "" << false;
    // 32 arrays inside the envelope make 33 levels, one too many.
    QTest::newRow("nested deeper than the limit")
        << nested(32) << (1 << 20) << "tem mais de 32 níveis de listas e objetos" << false;
    // Escaped backslashes and quotes across the gauge's sixteen-byte blocks.
    const QString escapes = QStringLiteral(R"(\\\"[{)").repeated(50);
    // The pattern is six characters, which does not divide sixteen, so it falls differently in
    // successive blocks. The envelope, the outer array and 30 inner ones make 32 levels; the
    // brackets in the text must not add to them.
    QTest::newRow("escapes, then nesting at the limit")
        << QStringLiteral("[\"%1\", %2]").arg(escapes, nested(30)) << (1 << 20) << "" << false;
    QTest::newRow("escapes, then nesting deeper than the limit")
        << QStringLiteral("[\"%1\", %2]").arg(escapes, nested(31)) << (1 << 20)
        << "tem mais de 32 níveis" << false;
    // The text starts with an escaped quote. Taking that quote for the end of the text would make
    // the 100 brackets after it count as nesting.
    QTest::newRow("brackets inside texts are not nesting")
        << QStringLiteral("\"\\\"%1\"").arg(QString(100, u'[')) << (1 << 20) << "" << false;
    // Without a length the size is checked as the chunks arrive.
    QTest::newRow("chunked, as large as the limit")
        << QStringLiteral("\"%1\"").arg(QString(4082, u'x')) << 4096 << "" << true;
    // The refusal does not name a total size as the row with a length does: refused while
    // arriving, the answer has no known total.
    QTest::newRow("chunked, larger than the limit")
        << QStringLiteral("\"%1\"").arg(QString(5000, u'x')) << 4096
        << "mais que o limite de 4.096 bytes e foi recusada" << true;
    QTest::newRow("chunked, nested deeper than the limit")
        << nested(32) << (1 << 20) << "tem mais de 32 níveis de listas e objetos" << true;
}

void NetConnectionTest::answersBeyondTheLimitsAreRefused()
{
    QFETCH(QString, result);
    QFETCH(int, maxBytes);
    QFETCH(QString, refusal);
    QFETCH(bool, chunked);
    // This wrapping supplies the 12 bytes and the one nesting level that the rows count on.
    const std::string body = R"({"result": )" + result.toStdString() + "}";
    LoopbackServer server(serverAnswering({200, body, 0, false, {}, false, chunked}));
    TNetConnection net;
    ConnectToLoopback(net, server);
    // Starts from the client's own limits and changes just the size, so the nesting limit of 32
    // stays at its default.
    TNetLimits limits = net.limits();
    limits.maxAnswerBytes = static_cast<std::size_t>(maxBytes);
    net.setLimits(limits);
    net.setMethodWords({{QStringLiteral("GetProduto"), QStringLiteral("carregar os itens")}});
    try {
        const std::string data = CallServer(net, TWaitOptions{}, QStringLiteral("GetProduto"), {});
        // One path serves both outcomes: getting here is right for rows without a refusal, and the
        // catch below is right for rows with one.
        QVERIFY2(refusal.isEmpty(), "an answer beyond the limits was accepted");
        QCOMPARE(data, result.toStdString());
    } catch (const ENetError& e) {
        QVERIFY2(!refusal.isEmpty(), e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(refusal), e.what());
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("para carregar os itens")),
                 e.what());
        // The user reads what the call was for, in the words given by setMethodWords, and not the
        // method's name.
        QVERIFY2(!QString::fromUtf8(e.what()).contains(QStringLiteral("GetProduto")), e.what());
    }
}

namespace {

//! Kibibytes of /proc/self/status's line `key` (VmRSS, VmHWM); -1 when it cannot be read.
long statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            // For "VmRSS:" followed by a tab and "1234 kB", the cut skips the key and the tab,
            // trimming removes the padding, and the first word gives 1234.
            return line.mid(int(std::strlen(key)) + 1).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

} // namespace

// The limit bounds what receiving holds, not only what it counts: an answer without a length
// that never ends is refused at the limit, with the peak memory of the process near the limit.
void NetConnectionTest::anEndlessAnswerHoldsNoMoreThanTheLimit()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("AddressSanitizer keeps freed blocks in quarantine: the process's memory tells nothing "
          "of what receiving holds");
#endif
    // Blanks are valid before a JSON value, so the answer is not malformed so far and has to be
    // refused for its size.
    LoopbackServer server(
        serverAnswering({200, std::string(1 << 20, ' '), 0, false, {}, true})); // blanks, no end
    TNetConnection net;
    ConnectToLoopback(net, server);
    // The long answer timeout gives the client time to receive up to the limit; the test is about
    // size, not time.
    net.setTimeouts(2000, 30000);
    TNetLimits limits = net.limits();
    limits.maxAnswerBytes = std::size_t{256} << 20;
    net.setLimits(limits);
    // Opened before the measurement, so that the memory used for connecting is not counted as
    // receiving.
    net.Open();
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // Resets the peak the kernel keeps for the process. An earlier, higher peak would otherwise
    // hide or distort what this call adds. Where that is not permitted, the test is skipped.
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1) {
        QSKIP("the peak memory of the process cannot be reset here");
    }
    clearRefs.close();
    const long before = statusKiB("VmRSS:");
    try {
        net.call(QStringLiteral("GetProduto"), {});
        QFAIL("an endless answer was accepted");
    } catch (const ENetError& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("mais que o limite")),
                 e.what());
    }
    // Peak minus the starting size, turned from KiB into MiB. The server thread lives in the same
    // process, so its 1 MiB chunk may count as well.
    const long peakMiB = (statusKiB("VmHWM:") - before) / 1024;
    qInfo("memory added while receiving, at its peak: %ld MiB for a limit of 256 MiB", peakMiB);
    // Allows 64 MiB above the limit. A buffer that grew by copying from 128 to 256 MiB would hold
    // both at once, 384 MiB, and fail.
    QVERIFY2(peakMiB < 256 + 64, qPrintable(QString::number(peakMiB)));
}

void NetConnectionTest::nestedAnimationsCount()
{
    RecordingUi ui;
    QWidget form;
    form.show();
    // Calls nest by counting. The inner one changes the text on the panel, but the interface is
    // told of the outermost start and the last end only, hence a single "shown" and "hidden" pair.
    ActiveShowAvi(&form, 1, QStringLiteral("Externa"));
    ActiveShowAvi(&form, 1, QStringLiteral("Interna"));
    QCOMPARE(CurrentWaitPanel()->text(), QStringLiteral("Interna"));
    DeactiveShowAvi();
    // One wait is still open after the first end, so the panel must stay in place and visible.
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
    // Never shown, as a form that calls the server while it is being created. A child panel would
    // be as invisible as its parent, so the panel has to be a window.
    QWidget beingCreated;
    ActiveShowAvi(&beingCreated, 1);
    TWaitPanel* panel = CurrentWaitPanel();
    QVERIFY(panel);
    QVERIFY(panel->isWindow());
    QVERIFY(panel->isVisible());
    // Painted by the time ActiveShowAvi returns. No event loop runs in this test, so the first
    // paint cannot be left to one.
    QVERIFY(panel->paintCount() > 0);
    DeactiveShowAvi();
    QVERIFY(!CurrentWaitPanel());
    QCOMPARE(ui.waits, (QStringList{"shown:", "hidden"}));
}

QTEST_MAIN(NetConnectionTest)
#include "netconnection_test.moc"
