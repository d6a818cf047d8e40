#pragma once

#include "backend/client/PlayFabTransport.h"
#include "engine/network/HttpClient.h"
#include "engine/tasks/MainThreadDispatcher.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace backend {

// Calls a service over HTTP: each call is a POST to the base address plus the
// call's path, with the call's headers and body. Any HTTP status with a body
// is a reply (the envelope says what it means); no reply within the time-out,
// a refused or dropped connection is a call that got no answer.
class PlayFabHttpTransport final : public IPlayFabTransport {
public:
    static constexpr int DefaultTimeoutSeconds = 15;
    // Far above any reply the service sends; a longer one fails the call.
    static constexpr std::size_t DefaultMaxReplyBytes = 16 << 20;

    // baseAddress: "https://host[:port][/prefix]"; plain "http://" only to a
    // loopback host (localhost, 127.x.x.x, [::1]), since every call carries
    // the session ticket. A trailing "/" is dropped. Anything else, or a
    // time-out below 1 s or a reply cap of 0, throws std::invalid_argument.
    // A reply longer than maxReplyBytes fails its call (ServiceUnavailable,
    // "Malformed reply to {path}: the reply is larger than N bytes"). The
    // dispatcher must outlive the transport.
    PlayFabHttpTransport(engine::MainThreadDispatcher& dispatcher, std::string_view baseAddress,
                         int timeoutSeconds = DefaultTimeoutSeconds,
                         std::size_t maxReplyBytes = DefaultMaxReplyBytes);
    ~PlayFabHttpTransport() override;

    const std::string& BaseAddress() const { return mBaseAddress; }
    int TimeoutSeconds() const { return mTimeoutSeconds; }
    std::size_t MaxReplyBytes() const { return mMaxReplyBytes; }

    void Send(PlayFabCall call, ReplyHandler onReply) override;

private:
    std::string mBaseAddress;
    int mTimeoutSeconds;
    std::size_t mMaxReplyBytes;
    engine::MainThreadDispatcher& mDispatcher;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
    // Last, so that it goes first: its transfers in flight are abandoned.
    std::unique_ptr<engine::HttpClient> mHttp;
};

}  // namespace backend
