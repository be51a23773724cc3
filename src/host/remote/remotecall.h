// The one way the screens call the application server: wait animation on, call, result checked by
// CheckResultServ, packet loaded, animation off. On any failure the animation goes off and the
// failure goes on to the caller; a server error raises before any table is touched.
#pragma once

#include "hostexport.h"
#include "tnetconnection.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class TMessages;

namespace platform {
class TClientDataSet;
class TResultStream;
} // namespace platform

//! How often a streamed call tells its progress, in milliseconds.
inline constexpr int kProgressIntervalMs = 50;

//! What the wait animation shows during a call.
struct HOST_EXPORT TWaitOptions
{
    QWidget* form = nullptr; //!< shown over it (the host's main window when null)
    int kind = 1;            //!< animation kind
    QString text;            //!< empty: the indicator alone

    //! The text of the message whose key is the method's name.
    static TWaitOptions fromMessages(QWidget* form, int kind, const TMessages& messages,
                                     const QString& method);
};

//! Calls method and returns the data part of its result (JSON text).
HOST_EXPORT std::string CallServer(TNetConnection& net, const TWaitOptions& wait,
                                   const QString& method, const TRemoteArgs& args);
//! Calls method and loads the packet it returns into target.
HOST_EXPORT void CallServerInto(TNetConnection& net, const TWaitOptions& wait,
                                const QString& method, const TRemoteArgs& args,
                                platform::TClientDataSet& target);
//! Calls method, whose result is an array of packets, and loads element i into targets[i]. Every
//! element is loaded, in order; an element that fails to load raises and stops the rest.
HOST_EXPORT void CallServerInto(TNetConnection& net, const TWaitOptions& wait,
                                const QString& method, const TRemoteArgs& args,
                                const std::vector<platform::TClientDataSet*>& targets);
//! Calls method, whose result is an array of packets; the body goes into stream as it arrives.
//! progress runs on the calling (user-interface) thread about every 50 ms while the call runs,
//! and once more when the answer is complete (the screen shows the count and the first rows).
//! Raises as CallServer does (server errors, cancel with the wait panel's "Cancelar" or Esc,
//! timeouts, refused answers, malformed packets); after it returns the stream holds the result.
//! The stream is new or reset for this call.
HOST_EXPORT void CallServerStreamed(TNetConnection& net, const TWaitOptions& wait,
                                    const QString& method, const TRemoteArgs& args,
                                    platform::TResultStream& stream,
                                    const std::function<void()>& progress);
