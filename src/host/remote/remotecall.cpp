/*
 * Makes one server call under a wait animation and returns its checked data, with the waiting left
 * to RunWhileWaiting and the check to CheckResultServ.
 */
#include "remotecall.h"

#include "consiste_result.h"
#include "remotecallwait.h"
#include "tmessages.h"
#include "waitanimation.h"

TWaitOptions TWaitOptions::fromMessages(QWidget* form, int kind, const TMessages& messages,
                                        const QString& method)
{
    return TWaitOptions{form, kind, messages.Msg(method)};
}

std::string CallServer(TNetConnection& net, const TWaitOptions& wait, const QString& method,
                       const TRemoteArgs& args)
{
    const TWaitAnimation animation(wait.form, wait.kind, wait.text);
    net.prepareCall();
    std::string body;
    // The lambda may run on a worker thread; body is read only after it has finished.
    RunWhileWaiting(net, [&] { body = net.callPrepared(method, args); });
    return Consiste::CheckResultServ(std::move(body), true, 0);
}
