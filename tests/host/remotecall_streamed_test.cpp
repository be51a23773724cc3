// The streamed load call against a real HTTP server on loopback that sends its answer in chunks:
// the rows it reads are those the whole-answer call loads, its refusals are the same, it tells
// its progress on the user-interface thread, and Cancelar stops it mid-answer.
#include "clientdataset.h"
#include "columnstore.h"
#include "errors.h"
#include "loopbackconnection.h"
#include "packetwriter.h"
#include "recordingui.h"
#include "remotecall.h"
#include "remoteerror.h"
#include "resultstream.h"
#include "waitanimation.h"

#include <QThread>
#include <QtTest>

namespace {
using Reply = LoopbackServer::Reply;
using Request = LoopbackServer::Request;

// Compares CallServerStreamed with CallServerInto on the same answers, so the whole-answer call
// serves as the reference for rows and for error texts. The helpers below build an answer whose
// first element is a large item packet and whose second is a small one. A TResultStream is given
// the fields and a slicing, filled by the call, and then emptied with takeRows and
// takeOtherElements. The last two tests use a visible form and a progress function to look at the
// stream while it is being filled. These fields are shared by the packet writer, the tables and
// the streams, so they cannot drift apart.
const std::vector<platform::TPacketField> kFields = {{"CDPRODUTO", platform::TFieldType::String, 8},
                                                     {"PRECO", platform::TFieldType::Float, 0}};

//! An item packet whose texts hold brackets, commas and escapes.
std::string items(int rows)
{
    std::string out;
    platform::TPacketWriter w(out, kFields);
    for (int r = 0; r < rows; ++r) {
        w.beginRow();
        // Every third text looks like a row border. The remainder keeps it within the 8 characters
        // of CDPRODUTO: four of punctuation and at most three digits, so row 1500 gives ],["500.
        w.writeString(r % 3 == 0 ? "],[\"" + std::to_string(r % 1000) : std::to_string(r));
        // Quarters are exact in binary, so prices can be compared without a tolerance: row 3 gives
        // 0.75.
        w.writeFloat(r / 4.0);
        w.endRow();
    }
    w.finish();
    return out;
}

// Follows the item packet in the answer, so the stream must go on past the rows and keep this
// element apart from them.
const std::string kPeriods =
    R"({"fields": [{"name": "CDFORNECED", "type": "string", "size": 8}], "rows": [["F1"]]})";

std::string answer(int rows)
{
    return R"({"result": [)" + items(rows) + ", " + kPeriods + "]}";
}

// Declares kFields on a table, which makes its PacketFields() usable for a stream that reads the
// same packet.
void declare(platform::TClientDataSet& t)
{
    for (const platform::TPacketField& f : kFields) {
        t.AddField(f.name, f.type, f.size);
    }
}

//! What a call raised: its type and text, or empty.
std::string outcomeOf(const std::function<void()>& call)
{
    // The prefix keeps two errors of different types from comparing equal when their texts agree.
    // The first matching handler wins, so a derived type has to stand before its base. Other
    // exceptions pass through and fail the test.
    try {
        call();
    } catch (const ECallCancelled& e) {
        return std::string("cancelled: ") + e.what();
    } catch (const ERemoteError& e) {
        return std::string("remote: ") + e.what();
    } catch (const platform::EDatabaseError& e) {
        return std::string("database: ") + e.what();
    } catch (const ENetError& e) {
        return std::string("net: ") + e.what();
    }
    // Empty means that the call returned normally.
    return {};
}

//! Streams into slices of a few rows, with no answer small enough to be kept whole.
constexpr platform::TPacketSlicing kFine{0, 200, 1};
} // namespace

// Each test starts its own server and connection, so limits, the exception setting and a cancelled
// call do not carry over to another test.
class RemoteCallStreamedTest : public QObject
{
    Q_OBJECT
private slots:
    void readsWhatTheWholeCallLoads();
    void refusesWhatTheWholeCallRefusesInTheSameWords_data();
    void refusesWhatTheWholeCallRefusesInTheSameWords();
    void appliesTheReceiveLimitsToEveryByte_data();
    void appliesTheReceiveLimitsToEveryByte();
    void tellsProgressOnTheUserInterfaceThread();
    void cancelStopsItMidAnswerAndTheNextCallWorks();
};

// Loads the answer once as a whole, then streams it with two slicings and compares the tables row
// by row.
void RemoteCallStreamedTest::readsWhatTheWholeCallLoads()
{
    RecordingUi ui;
    const std::string body = answer(3000);
    LoopbackServer server([&](const Request& r) {
        return r.path == "/health" ? Reply{200, R"({"status": "ok"})"}
                                   : Reply{200, body, 0, false, {}, false, true};
    });
    TNetConnection net;
    ConnectToLoopback(net, server);
    platform::TClientDataSet whole("cdsProduto");
    declare(whole);
    platform::TClientDataSet periods("cdsPerAjusteForn");
    periods.AddField("CDFORNECED", platform::TFieldType::String, 8);
    CallServerInto(net, TWaitOptions{}, QStringLiteral("GetProduto"), TRemoteArgs(),
                   {&whole, &periods});

    // The fine slicing puts many slice borders among the rows; the default one shows that the
    // result does not depend on them.
    for (const platform::TPacketSlicing& slicing : {kFine, platform::TPacketSlicing{}}) {
        platform::TClientDataSet streamed("cdsProduto");
        declare(streamed);
        platform::TResultStream stream(streamed.PacketFields(), streamed.Name());
        stream.setSlicing(slicing);
        CallServerStreamed(net, TWaitOptions{}, QStringLiteral("GetProduto"), TRemoteArgs(), stream,
                           {});
        // Had the answer been kept whole, the comparison below would not exercise the reading by
        // slices.
        QVERIFY(!stream.keptWhole());
        streamed.LoadFromStore(stream.takeRows());
        // The one element left over is kPeriods, which came after the rows.
        QCOMPARE(stream.takeOtherElements().size(), std::size_t{1});
        QCOMPARE(streamed.RecordCount(), whole.RecordCount());
        // Record numbers run from 1 to RecordCount(), both included.
        for (int r = 1; r <= whole.RecordCount(); ++r) {
            whole.SetRecNo(r);
            streamed.SetRecNo(r);
            QCOMPARE(streamed.FieldByName("CDPRODUTO").AsString(),
                     whole.FieldByName("CDPRODUTO").AsString());
            QCOMPARE(streamed.FieldByName("PRECO").AsFloat(), whole.FieldByName("PRECO").AsFloat());
        }
    }
}

void RemoteCallStreamedTest::refusesWhatTheWholeCallRefusesInTheSameWords_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("throwException");
    std::string badRow = answer(2000);
    // Row 1501 has two values and becomes ["1501", 1, 375.25], one more than the fields. 1501 is
    // not a multiple of 3, so its text is the plain number that find() looks for. If it were not
    // found, replace() would throw std::out_of_range.
    badRow.replace(badRow.find("[\"1501\""), 7, "[\"1501\", 1");
    std::string longText = answer(2000);
    // The new text has 18 characters and CDPRODUTO takes 8. 1402 is not a multiple of 3 either, so
    // it too stands in the packet as a plain number.
    longText.replace(longText.find("\"1402\""), 6, "\"texto longo demais\"");
    QTest::newRow("a row too long mid-answer") << 200 << QString::fromStdString(badRow) << true;
    QTest::newRow("a text too long mid-answer") << 200 << QString::fromStdString(longText) << true;
    const QString error = R"({"error": {"code": "internal", "message": "Falha no banco."}})";
    QTest::newRow("an error answer") << 500 << error << true;
    // With exceptions turned off on the connection, both loading calls must still raise, as the
    // check for a non-empty outcome requires.
    QTest::newRow("an error answer given back") << 500 << error << false;
    // The status says success, so the refusal has to come from the body.
    QTest::newRow("an error envelope with 200") << 200 << error << false;
    QTest::newRow("an empty result") << 200 << R"({"result": []})" << true;
    QTest::newRow("not an envelope") << 200 << "<html>" << true;
}

// Takes the expected text from the whole-answer call instead of writing it out, so a change of
// wording has to reach both calls.
void RemoteCallStreamedTest::refusesWhatTheWholeCallRefusesInTheSameWords()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, throwException);
    RecordingUi ui;
    LoopbackServer server([&](const Request& r) {
        return r.path == "/health" ? Reply{200, R"({"status": "ok"})"}
                                   : Reply{status, body.toStdString(), 0, false, {}, false, true};
    });
    TNetConnection net;
    ConnectToLoopback(net, server);
    net.setThrowException(throwException);
    platform::TClientDataSet whole("cdsProduto");
    declare(whole);
    const std::string expected = outcomeOf([&] {
        // The vector is spelled out so that the call takes a list of tables, here with a single
        // one.
        CallServerInto(net, TWaitOptions{}, QStringLiteral("GetProduto"), TRemoteArgs(),
                       std::vector<platform::TClientDataSet*>{&whole});
    });
    // Without this, two calls that both succeeded would give two empty texts and pass.
    QVERIFY(!expected.empty());
    platform::TResultStream stream(whole.PacketFields(), whole.Name());
    stream.setSlicing(kFine);
    const std::string streamed = outcomeOf([&] {
        CallServerStreamed(net, TWaitOptions{}, QStringLiteral("GetProduto"), TRemoteArgs(), stream,
                           {});
    });
    QCOMPARE(QString::fromStdString(streamed), QString::fromStdString(expected));
    // The table was never opened, and a refused answer must not open it.
    QVERIFY(!whole.Active());
}

void RemoteCallStreamedTest::appliesTheReceiveLimitsToEveryByte_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("refusal");
    // 2000 rows take more than twice the 10,000 bytes, so the limit is crossed while the rows are
    // being read.
    QTest::newRow("larger than the limit, in its rows")
        << QString::fromStdString(answer(2000)) << 10000 << "mais que o limite de 10.000 bytes";
    std::string deep = answer(2000);
    // One bracket becomes forty, which passes 32 levels inside row 1501, long after the first rows
    // were read.
    deep.replace(deep.find("[\"1501\""), 1, std::string(40, '['));
    // The limit of 1,048,576 bytes is far above this body, so the depth is what gets refused.
    QTest::newRow("nested too deep, in its rows")
        << QString::fromStdString(deep) << (1 << 20) << "tem mais de 32 níveis";
}

void RemoteCallStreamedTest::appliesTheReceiveLimitsToEveryByte()
{
    QFETCH(QString, body);
    QFETCH(int, maxBytes);
    QFETCH(QString, refusal);
    RecordingUi ui;
    LoopbackServer server([&](const Request& r) {
        return r.path == "/health" ? Reply{200, R"({"status": "ok"})"}
                                   : Reply{200, body.toStdString(), 0, false, {}, false, true};
    });
    TNetConnection net;
    ConnectToLoopback(net, server);
    // Changes a copy and sets it back, so the other limits keep their values.
    TNetLimits limits = net.limits();
    limits.maxAnswerBytes = static_cast<std::size_t>(maxBytes);
    net.setLimits(limits);
    platform::TClientDataSet whole("cdsProduto");
    declare(whole);
    const std::string expected = outcomeOf([&] {
        CallServerInto(net, TWaitOptions{}, QStringLiteral("GetProduto"), TRemoteArgs(), whole);
    });
    // Pins the refusal to the limit under test; comparing the two calls alone would also pass if
    // both failed for some other reason.
    QVERIFY2(QString::fromStdString(expected).contains(refusal), expected.c_str());
    platform::TResultStream stream(whole.PacketFields(), whole.Name());
    stream.setSlicing(kFine);
    const std::string streamed = outcomeOf([&] {
        CallServerStreamed(net, TWaitOptions{}, QStringLiteral("GetProduto"), TRemoteArgs(), stream,
                           {});
    });
    QCOMPARE(QString::fromStdString(streamed), QString::fromStdString(expected));
}

// Records what the progress function sees and judges it after the call, because a QVERIFY inside
// the lambda would leave only the lambda.
void RemoteCallStreamedTest::tellsProgressOnTheUserInterfaceThread()
{
    RecordingUi ui;
    QWidget form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const std::string body = answer(6000);
    LoopbackServer server([&](const Request& r) {
        return r.path == "/health" ? Reply{200, R"({"status": "ok"})"}
                                   : Reply{200, body, 0, false, {}, false, true, 3};
    });
    TNetConnection net;
    ConnectToLoopback(net, server);
    platform::TResultStream stream(kFields, "cdsProduto");
    stream.setSlicing(kFine);
    std::vector<std::size_t> counts;
    bool onUiThread = true;
    bool sawFirstRows = false;
    CallServerStreamed(net, TWaitOptions{&form, 1, QStringLiteral("Carregando...")},
                       QStringLiteral("GetProduto"), TRemoteArgs(), stream, [&] {
                           // Once false it stays false, so a single call on another thread is
                           // enough to fail the test.
                           onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
                           counts.push_back(stream.rowsRead());
                           // Reads a preview while the stream is still being filled. Early calls
                           // may find fewer than two rows, so seeing two of them once is enough.
                           const platform::TColumnStore first = stream.firstRows(2);
                           sawFirstRows = sawFirstRows || first.rowCount() == 2;
                       });
    QVERIFY(onUiThread);
    QVERIFY2(counts.size() >= 3, qPrintable(QString::number(counts.size())));
    // The count may stand still between two calls but must not go back.
    QVERIFY(std::is_sorted(counts.begin(), counts.end()));
    // A count strictly between 0 and 6000 shows that progress was told during the answer, not just
    // at its ends.
    QVERIFY2(std::find_if(counts.begin(), counts.end(),
                          [](std::size_t n) { return n > 0 && n < 6000; }) != counts.end(),
             "no count while the rows were coming");
    // The last call must see the full count, so a display driven by it does not stop short of the
    // total.
    QCOMPARE(counts.back(), std::size_t{6000});
    QVERIFY(sawFirstRows);
    // The previews must not have taken rows out of the stream.
    QCOMPARE(stream.takeRows().rowCount(), std::size_t{6000});
}

// Cancels a long answer from inside its own progress function, then uses the same connection and
// stream for a short one.
void RemoteCallStreamedTest::cancelStopsItMidAnswerAndTheNextCallWorks()
{
    RecordingUi ui;
    QWidget form;
    form.show();
    // The key press below goes to this window, so it has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const std::string slow = answer(20000);
    const std::string quick = answer(10);
    // Read by the handler at each request, so changing it between the calls switches the answer.
    bool slowNext = true;
    LoopbackServer server([&](const Request& r) {
        if (r.path == "/health") {
            return Reply{200, R"({"status": "ok"})"};
        }
        return Reply{200, slowNext ? slow : quick, 0, false, {}, false, true, slowNext ? 5 : 0};
    });
    TNetConnection net;
    ConnectToLoopback(net, server);
    platform::TResultStream stream(kFields, "cdsProduto");
    stream.setSlicing(kFine);
    std::size_t atCancel = 0;
    const auto progress = [&] {
        // atCancel doubles as the flag for a key already pressed: it leaves 0 at the first call
        // that sees rows, so Escape is sent once.
        if (atCancel == 0 && stream.rowsRead() > 0) {
            atCancel = stream.rowsRead();
            QTest::keyClick(form.windowHandle(), Qt::Key_Escape);
        }
    };
    const std::string outcome = outcomeOf([&] {
        CallServerStreamed(net, TWaitOptions{&form, 1, QStringLiteral("Carregando...")},
                           QStringLiteral("GetProduto"), TRemoteArgs(), stream, progress);
    });
    // rfind with position 0 tests for the prefix alone, leaving the rest of the text free.
    QVERIFY2(outcome.rfind("cancelled: ", 0) == 0, outcome.c_str());
    QVERIFY(atCancel > 0 && atCancel < 20000);
    // The reading must have ended early, not gone on to the last row behind the cancelled call.
    QVERIFY(stream.rowsRead() < 20000);
    QVERIFY(!CurrentWaitPanel());

    slowNext = false;
    // The stream still belongs to the cancelled answer, so it is reset before it is filled again.
    stream.reset(kFields, "cdsProduto");
    CallServerStreamed(net, TWaitOptions{}, QStringLiteral("GetProduto"), TRemoteArgs(), stream,
                       {});
    // Exactly 10 rows: none of those read before the cancel may be left among them.
    QCOMPARE(stream.takeRows().rowCount(), std::size_t{10});
}

QTEST_MAIN(RemoteCallStreamedTest)
#include "remotecall_streamed_test.moc"
