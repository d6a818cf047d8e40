/*
 * Sends ghost service requests either through the HTTP client or to a function in the same
 * process, and gives both kinds of outcome back as a GhostWebReply. Each pending callback holds
 * only a weak pointer to its transport's flag, so once the transport is destroyed the callback
 * finds the flag expired and calls nobody.
 */
#include "backend/client/GhostWebTransport.h"

#include <utility>

namespace backend {

void GhostHttpTransport::Send(engine::HttpRequest request, ReplyHandler onReply) {
    std::weak_ptr<bool> alive = mAlive;
    mClient.Send(std::move(request), [alive, onReply = std::move(onReply)](const engine::HttpOperation& operation) {
        if (alive.expired()) return;
        const engine::HttpResponse& response = operation.Response();
        GhostWebReply reply;
        // Status 0 stands for no answer at all; an error status such as 404 still counts as
        // answered.
        reply.Answered = response.StatusCode != 0;
        reply.HttpStatus = response.StatusCode;
        reply.Body = response.Body;
        reply.Error = response.Error;
        if (onReply) onReply(std::move(reply));
    });
}

GhostInProcessTransport::GhostInProcessTransport(engine::MainThreadDispatcher& dispatcher, std::string baseAddress,
                                                 Endpoint endpoint)
    : mDispatcher(dispatcher), mBaseAddress(std::move(baseAddress)), mEndpoint(std::move(endpoint)) {}

GhostInProcessTransport::~GhostInProcessTransport() { *mAlive = false; }

void GhostInProcessTransport::Send(engine::HttpRequest request, ReplyHandler onReply) {
    GhostWebReply reply;
    const std::string& url = request.Url();
    // The base must be a prefix of the URL. A mismatch becomes an unanswered reply and the
    // endpoint is not called.
    if (url.compare(0, mBaseAddress.size(), mBaseAddress) != 0) {
        reply.Error = "the address " + url + " is not below " + mBaseAddress;
    } else {
        GhostEndpointRequest call;
        call.Method = engine::HttpMethodName(request.Method());
        // The base ends in the slash that is put back here, so base plus "a/b" gives "/a/b".
        call.Path = "/" + url.substr(mBaseAddress.size());
        call.Headers = request.Headers();
        call.Body = request.Body();
        std::optional<GhostEndpointReply> answer = mEndpoint ? mEndpoint(call) : std::nullopt;
        if (answer.has_value()) {
            reply.Answered = true;
            reply.HttpStatus = answer->Status;
            reply.Body = std::move(answer->Body);
            if (!reply.Succeeded()) reply.Error = "HTTP " + std::to_string(answer->Status);
        } else {
            reply.Error = "the connection was dropped";
        }
    }
    std::weak_ptr<bool> alive = mAlive;
    // The endpoint has already run by now; only the reply waits, so onReply never runs inside
    // Send.
    mDispatcher.Post([alive, onReply = std::move(onReply), reply = std::move(reply)]() mutable {
        if (alive.expired() || !onReply) return;
        onReply(std::move(reply));
    });
}

}  // namespace backend
