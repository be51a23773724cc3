// The remote calls that load their packets into tables.
#include "clientdataset.h"
#include "consiste_result.h"
#include "errors.h"
#include "remotecall.h"
#include "remotecallwait.h"
#include "resultstream.h"
#include "waitanimation.h"

#include <QTimer>

namespace {

[[noreturn]] void tooFewPackets(const TNetConnection& net, const QString& method,
                                std::size_t received, std::size_t expected)
{
    throw platform::EDatabaseError(
        QStringLiteral("Resposta do servidor de aplicação%1 com %2 pacote(s); eram esperados %3.")
            .arg(net.forMethod(method))
            .arg(received)
            .arg(expected)
            .toStdString());
}

} // namespace

void CallServerInto(TNetConnection& net, const TWaitOptions& wait, const QString& method,
                    const TRemoteArgs& args, platform::TClientDataSet& target)
{
    // CallServer has an animation of its own that ends when it returns; this outer one also covers
    // the loading of the packet.
    const TWaitAnimation animation(wait.form, wait.kind, wait.text);
    std::string packet = CallServer(net, wait, method, args);
    target.LoadFromPacket(platform::TJsonText::disposable(packet));
}

void CallServerInto(TNetConnection& net, const TWaitOptions& wait, const QString& method,
                    const TRemoteArgs& args, const std::vector<platform::TClientDataSet*>& targets)
{
    const TWaitAnimation animation(wait.form, wait.kind, wait.text);
    std::vector<std::string> packets =
        platform::SplitJsonArray(CallServer(net, wait, method, args));
    // Checked before the first load, so a short answer leaves every target untouched. Surplus
    // packets are ignored: three packets for two tables load the first two.
    if (packets.size() < targets.size()) {
        tooFewPackets(net, method, packets.size(), targets.size());
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // If a later packet fails, the tables before it keep their newly loaded rows.
        targets[i]->LoadFromPacket(platform::TJsonText::disposable(packets[i]));
    }
}

void CallServerStreamed(TNetConnection& net, const TWaitOptions& wait, const QString& method,
                        const TRemoteArgs& args, platform::TResultStream& stream,
                        const std::function<void()>& progress)
{
    const TWaitAnimation animation(wait.form, wait.kind, wait.text);
    net.prepareCall();
    // Runs where the call runs, normally the worker, while progress runs on the calling thread;
    // whatever progress reads from the stream must allow for that.
    const TNetConnection::TBodySink sink = [&stream](const char* data, std::size_t size) {
        return stream.feed(data, size);
    };
    std::string error; // an error answer, when the connection does not raise it itself
    {
        // The worker receives; this thread shows how far it got.
        QTimer timer;
        // The timer ticks in the event loop of RunWhileWaiting. Its block ends before the answer
        // is checked, so no tick can come during the steps below.
        if (progress) {
            QObject::connect(&timer, &QTimer::timeout, progress);
            timer.start(kProgressIntervalMs);
        }
        RunWhileWaiting(net, [&] { error = net.callPrepared(method, args, sink); });
    }
    if (!error.empty()) {
        // Called for what it raises; the returned text is dropped.
        Consiste::CheckResultServ(std::move(error), true, 0);
    }
    // Looked at after the server's error, so that the server's own message wins over a failure to
    // read the stream.
    if (const std::exception_ptr failure = stream.failure()) {
        std::rethrow_exception(failure);
    }
    stream.finish();
    // A body the stream kept whole has not been through the envelope check yet, so it passes
    // CheckResultServ here as in CallServer. If readWhole then returns false, it is reported as 0
    // packets where 1 was expected.
    if (stream.keptWhole() &&
        !stream.readWhole(Consiste::CheckResultServ(stream.takeBody(), true, 0))) {
        tooFewPackets(net, method, 0, 1);
    }
    // Reached only on success; the last timer tick may have come before the final bytes.
    if (progress) {
        progress();
    }
}
