#pragma once

#include "backend/client/PlayFabWire.h"

#include <functional>
#include <string>

namespace backend {

// What a transport got back for one call.
struct PlayFabTransportReply {
    bool Answered = false;  // false: no reply came (refused, unreachable, timed out, dropped)
    int HttpStatus = 0;     // the reply's HTTP status; 0 when the transport has none
    std::string Body;       // the reply text when answered
    // What went wrong when not answered; when answered, why the reply could
    // not be read (empty when it could).
    std::string Error;
};

// Carries calls to the service and their replies back. Every encode and
// decode step is the client's, so the transports move text only.
class IPlayFabTransport {
public:
    using ReplyHandler = std::function<void(PlayFabTransportReply reply)>;

    virtual ~IPlayFabTransport() = default;

    // Main thread. onReply runs once, on the main thread, in a later pump of
    // the dispatcher than this call, never inside it. Destroying the
    // transport abandons the calls in flight: their handlers never run.
    virtual void Send(PlayFabCall call, ReplyHandler onReply) = 0;

protected:
    IPlayFabTransport() = default;
    IPlayFabTransport(const IPlayFabTransport&) = delete;
    IPlayFabTransport& operator=(const IPlayFabTransport&) = delete;
};

}  // namespace backend
