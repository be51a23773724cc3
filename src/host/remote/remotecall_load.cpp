// The remote calls that load their packets into tables.
#include "clientdataset.h"
#include "errors.h"
#include "remotecall.h"
#include "waitanimation.h"

void CallServerInto(TNetConnection& net, const TWaitOptions& wait, const QString& method,
                    const TRemoteArgs& args, platform::TClientDataSet& target)
{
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
    if (packets.size() < targets.size()) {
        throw platform::EDatabaseError(
            QStringLiteral(
                "Resposta do servidor de aplicação%1 com %2 pacote(s); eram esperados %3.")
                .arg(net.forMethod(method))
                .arg(packets.size())
                .arg(targets.size())
                .toStdString());
    }
    for (std::size_t i = 0; i < targets.size(); ++i) {
        targets[i]->LoadFromPacket(platform::TJsonText::disposable(packets[i]));
    }
}
