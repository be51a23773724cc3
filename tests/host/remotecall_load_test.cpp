// The remote-call wrapper loading packets into tables, against a real HTTP server on loopback.
#include "clientdataset.h"
#include "errors.h"
#include "loopbackserver.h"
#include "recordingui.h"
#include "remotecall.h"
#include "remoteerror.h"
#include "waitanimation.h"

#include <QtTest>

namespace {
using Reply = LoopbackServer::Reply;
using Request = LoopbackServer::Request;

void connectTo(TNetConnection& net, const LoopbackServer& server)
{
    net.setAddress(QStringLiteral("127.0.0.1"));
    net.setPort(server.port());
    net.setServerName(QStringLiteral("Sup03000.rdmConsListPrec"));
}
} // namespace

class RemoteCallLoadTest : public QObject
{
    Q_OBJECT
private slots:
    void callServerIntoLoadsPacketsAndKeepsTablesOnErrors();
};

void RemoteCallLoadTest::callServerIntoLoadsPacketsAndKeepsTablesOnErrors()
{
    RecordingUi ui;
    const std::string items =
        R"({"fields": [{"name": "CDPRODUTO", "type": "string", "size": 8}, {"name": "EXTRA",)"
        R"( "type": "integer"}], "rows": [["00000001", 1], ["00000002", 2]]})";
    const std::string periods =
        R"({"fields": [{"name": "CDFORNECED", "type": "string", "size": 8}], "rows": [["F1"]]})";
    std::string next = R"({"result": [)" + items + "," + periods + "]}";
    int status = 200;
    LoopbackServer server([&](const Request& r) {
        if (r.path == "/health") {
            return Reply{200, R"({"status": "ok"})"};
        }
        return Reply{status, next};
    });
    TNetConnection net;
    connectTo(net, server);
    net.setThrowException(false);

    platform::TClientDataSet cdsProduto("cdsProduto");
    cdsProduto.AddField("CDPRODUTO", platform::TFieldType::String, 8);
    platform::TClientDataSet cdsPerAjusteForn("cdsPerAjusteForn");
    cdsPerAjusteForn.AddField("CDFORNECED", platform::TFieldType::String, 8);
    CallServerInto(net, TWaitOptions{}, QStringLiteral("GetProduto"), TRemoteArgs(),
                   {&cdsProduto, &cdsPerAjusteForn});
    QCOMPARE(cdsProduto.RecordCount(), 2);
    QCOMPARE(cdsPerAjusteForn.FieldByName("CDFORNECED").AsString(), std::string("F1"));

    // A server error changes no table.
    status = 500;
    next = R"({"error": {"code": "internal", "message": "Falha."}})";
    QVERIFY_THROWS_EXCEPTION(ERemoteError,
                             CallServerInto(net, TWaitOptions{}, QStringLiteral("GetProduto"),
                                            TRemoteArgs(), {&cdsProduto, &cdsPerAjusteForn}));
    QCOMPARE(cdsProduto.RecordCount(), 2);
    QCOMPARE(cdsPerAjusteForn.RecordCount(), 1);

    // One packet into one table; a packet that lacks a declared field is a load error.
    status = 200;
    next = R"({"result": )" + periods + "}";
    platform::TClientDataSet cdsPrazoPgto("cdsPrazoPgto");
    cdsPrazoPgto.AddField("CDFORNECED", platform::TFieldType::String, 8);
    CallServerInto(net, TWaitOptions{}, QStringLiteral("GetPrazoPgto"), TRemoteArgs(),
                   cdsPrazoPgto);
    QCOMPARE(cdsPrazoPgto.RecordCount(), 1);
    QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError,
                             CallServerInto(net, TWaitOptions{}, QStringLiteral("GetPrazoPgto"),
                                            TRemoteArgs(), cdsProduto));
    QCOMPARE(cdsProduto.RecordCount(), 2);
    QVERIFY(!CurrentWaitPanel());
    QCOMPARE(ui.waits.count(QStringLiteral("hidden")), 4);
}

QTEST_MAIN(RemoteCallLoadTest)
#include "remotecall_load_test.moc"
