// The remote-call wrapper loading packets into tables, against a real HTTP server on loopback.
#include "clientdataset.h"
#include "errors.h"
#include "loopbackconnection.h"
#include "recordingui.h"
#include "remotecall.h"
#include "remoteerror.h"
#include "waitanimation.h"

#include <QtTest>

namespace {
using Reply = LoopbackServer::Reply;
using Request = LoopbackServer::Request;

} // namespace

// Drives CallServerInto over HTTP with hand-written JSON answers and checks the tables afterwards.
// A handler captures the next answer by reference, so a test sets it just before each call. An
// array under "result" fills a list of tables in order, and a bare packet fills a single table.
// Both tests reuse their tables across calls, because a refused answer is judged by the rows that
// an earlier call left behind.
class RemoteCallLoadTest : public QObject
{
    Q_OBJECT
private slots:
    void callServerIntoLoadsPacketsAndKeepsTablesOnErrors();
    void largeAnswersLoadEveryRowAndBadOnesChangeNothing();
};

// Makes four calls over one connection: two tables loaded, a server error, one table loaded, and a
// packet that does not fit. The row counts carry over from call to call, so the order of the steps
// matters.
void RemoteCallLoadTest::callServerIntoLoadsPacketsAndKeepsTablesOnErrors()
{
    RecordingUi ui;
    // EXTRA is not declared by cdsProduto, so the first load also shows that a field unknown to
    // the table does not stop it.
    const std::string items =
        R"({"fields": [{"name": "CDPRODUTO", "type": "string", "size": 8}, {"name": "EXTRA",)"
        R"( "type": "integer"}], "rows": [["00000001", 1], ["00000002", 2]]})";
    const std::string periods =
        R"({"fields": [{"name": "CDFORNECED", "type": "string", "size": 8}], "rows": [["F1"]]})";
    // The packets stand in the order of the table list passed below: items for cdsProduto, periods
    // for cdsPerAjusteForn.
    std::string next = R"({"result": [)" + items + "," + periods + "]}";
    int status = 200;
    LoopbackServer server([&](const Request& r) {
        // Answered apart from the calls, so the 500 set later does not reach the health path.
        if (r.path == "/health") {
            return Reply{200, R"({"status": "ok"})"};
        }
        return Reply{status, next};
    });
    TNetConnection net;
    ConnectToLoopback(net, server);
    // Even with this off, the loading call must raise ERemoteError for the 500 answer below, since
    // it has no result to hand back.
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
    // The result is now the packet itself, not an array around it.
    next = R"({"result": )" + periods + "}";
    platform::TClientDataSet cdsPrazoPgto("cdsPrazoPgto");
    cdsPrazoPgto.AddField("CDFORNECED", platform::TFieldType::String, 8);
    CallServerInto(net, TWaitOptions{}, QStringLiteral("GetPrazoPgto"), TRemoteArgs(),
                   cdsPrazoPgto);
    QCOMPARE(cdsPrazoPgto.RecordCount(), 1);
    // The same answer is sent again, but cdsProduto needs CDPRODUTO and the packet carries only
    // CDFORNECED.
    QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError,
                             CallServerInto(net, TWaitOptions{}, QStringLiteral("GetPrazoPgto"),
                                            TRemoteArgs(), cdsProduto));
    QCOMPARE(cdsProduto.RecordCount(), 2);
    QVERIFY(!CurrentWaitPanel());
    // One for each of the four calls, so the wait was also hidden after the two that threw.
    QCOMPARE(ui.waits.count(QStringLiteral("hidden")), 4);
}

// A large answer is read a slice of rows at a time, its received bytes given back as they are
// read: every row must still arrive, and a bad row near its end must leave the table as it was.
void RemoteCallLoadTest::largeAnswersLoadEveryRowAndBadOnesChangeNothing()
{
    RecordingUi ui;
    constexpr int kRows = 150'000;
    // Builds the packet with the last row's price given as raw JSON, so one caller can pass a
    // number and another a quoted text. Row 3 becomes ["3", 3.5, "Produto \"],[\" 3"].
    const auto packet = [](const std::string& lastPrice) {
        std::string json = R"({"fields": [{"name": "CDPRODUTO", "type": "string", "size": 8},)"
                           R"( {"name": "PRECO", "type": "float"},)"
                           R"( {"name": "NMPRODUTO", "type": "string", "size": 40}], "rows": [)";
        for (int i = 0; i < kRows; ++i) {
            const std::string n = std::to_string(i);
            json.append(i > 0 ? ",[\"" : "[\"").append(n).append("\", ");
            json.append(i + 1 < kRows ? n + ".5" : lastPrice);
            // The name holds an escaped quote, brackets and a comma that look like the border
            // between two rows. A reader that cuts slices without following strings would split
            // here.
            json.append(R"(, "Produto \"],[\" )").append(n).append("\"]");
        }
        return json + "]}";
    };
    const std::string items = packet("7.25");
    // Keeps the test meaningful if the rows are ever shortened: the packet must stay above
    // 4,194,304 bytes. A row with a six-digit number takes 47.
    QVERIFY(items.size() > std::size_t{4} << 20);
    const std::string periods =
        R"({"fields": [{"name": "CDFORNECED", "type": "string"}], "rows": []})";
    std::string next;
    LoopbackServer server([&](const Request& r) {
        if (r.path == "/health") {
            return Reply{200, R"({"status": "ok"})"};
        }
        return Reply{200, next};
    });
    TNetConnection net;
    ConnectToLoopback(net, server);

    platform::TClientDataSet cdsProduto("cdsProduto");
    cdsProduto.AddField("CDPRODUTO", platform::TFieldType::String, 8);
    cdsProduto.AddField("PRECO", platform::TFieldType::Float);
    cdsProduto.AddField("NMPRODUTO", platform::TFieldType::String, 40);
    platform::TClientDataSet cdsPerAjusteForn("cdsPerAjusteForn");
    // A failed QCOMPARE returns from this lambda only. The failure is recorded, but the test goes
    // on with its next step.
    const auto checkRows = [&] {
        QCOMPARE(cdsProduto.RecordCount(), kRows);
        // Record numbers start at 1 and the generated codes at 0, so record 75001 holds the name
        // ending in 75000.
        cdsProduto.SetRecNo(kRows / 2 + 1);
        QCOMPARE(cdsProduto.FieldByName("NMPRODUTO").AsString(),
                 "Produto \"],[\" " + std::to_string(kRows / 2));
        cdsProduto.Last();
        QCOMPARE(cdsProduto.FieldByName("CDPRODUTO").AsString(), std::to_string(kRows - 1));
        QCOMPARE(cdsProduto.FieldByName("PRECO").AsFloat(), 7.25);
        cdsProduto.Verify();
    };

    next = R"({"result": [)" + items + "," + periods + "]}";
    CallServerInto(net, TWaitOptions{}, QStringLiteral("GetProduto"), TRemoteArgs(),
                   {&cdsProduto, &cdsPerAjusteForn});
    checkRows();

    // The quotes are part of the JSON, so the last price arrives as a text in a float column,
    // after 149,999 good rows.
    next = R"({"result": )" + packet(R"("7,25")") + "}";
    // Caught by hand because the wording matters: the row number must count from 1 over the whole
    // packet, not within a slice.
    try {
        CallServerInto(net, TWaitOptions{}, QStringLiteral("GetProduto"), TRemoteArgs(),
                       cdsProduto);
        QFAIL("a text in a float column loaded");
    } catch (const platform::EDatabaseError& e) {
        QVERIFY2(std::string(e.what()).find("o valor do campo 'PRECO' na linha 150000 não é do "
                                            "tipo float") != std::string::npos,
                 e.what());
    }
    // The last price must still be 7.25, which shows that the rows of the first load are all in
    // place.
    checkRows();

    next = R"({"result": )" + items + "}";
    // The last load starts from a closed table, where the two before it did not both do so: the
    // refused one met an open table with rows.
    cdsProduto.Close();
    CallServerInto(net, TWaitOptions{}, QStringLiteral("GetProduto"), TRemoteArgs(), cdsProduto);
    checkRows();
}

QTEST_MAIN(RemoteCallLoadTest)
#include "remotecall_load_test.moc"
