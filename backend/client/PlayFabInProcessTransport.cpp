#include "backend/client/PlayFabInProcessTransport.h"

#include "engine/log/Log.h"

#include <atomic>
#include <exception>

namespace backend {

PlayFabInProcessTransport::PlayFabInProcessTransport(engine::MainThreadDispatcher& dispatcher,
                                                     IPlayFabEndpoint& endpoint)
    : mDispatcher(dispatcher), mEndpoint(endpoint) {}

PlayFabInProcessTransport::~PlayFabInProcessTransport() = default;

void PlayFabInProcessTransport::Send(PlayFabCall call, ReplyHandler onReply) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<bool> alive = mAlive;
    const std::string path = call.Path;
    engine::MainThreadDispatcher& dispatcher = mDispatcher;
    IPlayFabEndpoint::Reply reply = [&dispatcher, answered, alive, path,
                                     onReply = std::move(onReply)](std::optional<std::string> replyText) {
        if (answered->exchange(true)) {
            engine::Log::Error("The in-process endpoint answered " + path + " twice; the second answer is ignored.");
            return;
        }
        if (alive.expired()) {
            return;
        }
        PlayFabTransportReply transportReply;
        if (replyText.has_value()) {
            transportReply.Answered = true;
            transportReply.Body = std::move(*replyText);
        } else {
            transportReply.Error = "The connection was dropped before the reply to " + path + ".";
        }
        // The dispatcher outlives the transport; whether the transport is
        // still there is checked again when the reply runs.
        dispatcher.Post([alive, onReply, transportReply = std::move(transportReply)]() mutable {
            if (!alive.expired()) {
                onReply(std::move(transportReply));
            }
        });
    };
    try {
        mEndpoint.HandleCall(call, reply);
    } catch (const std::exception& exception) {
        // A service that throws is a fault of the service; the caller sees a
        // call that got no reply.
        engine::Log::Exception(exception);
        if (!answered->load()) {
            reply(std::nullopt);
        }
    }
}

}  // namespace backend
