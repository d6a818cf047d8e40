#pragma once

#include "backend/client/PlayFabTransport.h"
#include "engine/tasks/MainThreadDispatcher.h"

#include <memory>
#include <optional>
#include <string>

namespace backend {

// A service reached in the same process. It gets each call as it would come
// over HTTP (path, body text, headers) and answers with the same reply text.
class IPlayFabEndpoint {
public:
    // The reply text, or none when the connection is to look dropped (the
    // caller sees ConnectionError). Callable from any thread.
    using Reply = std::function<void(std::optional<std::string> replyText)>;

    virtual ~IPlayFabEndpoint() = default;

    // Main thread, inside the client's call. Answers through `reply` exactly
    // once, at once or later (a later answer stands for a slow service); a
    // second answer is ignored.
    virtual void HandleCall(const PlayFabCall& call, Reply reply) = 0;

protected:
    IPlayFabEndpoint() = default;
    IPlayFabEndpoint(const IPlayFabEndpoint&) = delete;
    IPlayFabEndpoint& operator=(const IPlayFabEndpoint&) = delete;
};

// Hands calls to an endpoint and delivers its replies through the dispatcher,
// so they arrive in a later pump, as over a network. The endpoint and the
// dispatcher must outlive the transport.
class PlayFabInProcessTransport final : public IPlayFabTransport {
public:
    PlayFabInProcessTransport(engine::MainThreadDispatcher& dispatcher, IPlayFabEndpoint& endpoint);
    ~PlayFabInProcessTransport() override;

    void Send(PlayFabCall call, ReplyHandler onReply) override;

private:
    engine::MainThreadDispatcher& mDispatcher;
    IPlayFabEndpoint& mEndpoint;
    // Replies check it, so that none is delivered once the transport is gone.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace backend
