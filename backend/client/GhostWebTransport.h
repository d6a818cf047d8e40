#pragma once

#include "engine/network/HttpClient.h"
#include "engine/network/HttpRequest.h"
#include "engine/tasks/MainThreadDispatcher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace backend {

// What came back for one request to the ghost web service.
struct GhostWebReply {
    bool Answered = false;  // false: no answer (refused, unreachable, timed out, dropped)
    int HttpStatus = 0;     // 0 when not answered
    std::vector<std::uint8_t> Body;
    // What failed when not answered, or the status line of an error answer.
    std::string Error;

    bool Succeeded() const { return Answered && HttpStatus >= 200 && HttpStatus < 300; }
};

// Carries the ghost web service's requests (plain GET and PUT with headers)
// and their replies. The reply always comes on the main thread, in a later
// pump of the dispatcher than the call, exactly once unless the transport is
// destroyed first.
class IGhostWebTransport {
public:
    using ReplyHandler = std::function<void(GhostWebReply reply)>;

    virtual ~IGhostWebTransport() = default;
    virtual void Send(engine::HttpRequest request, ReplyHandler onReply) = 0;

protected:
    IGhostWebTransport() = default;
    IGhostWebTransport(const IGhostWebTransport&) = delete;
    IGhostWebTransport& operator=(const IGhostWebTransport&) = delete;
};

// Over HTTP, through the engine's client.
class GhostHttpTransport final : public IGhostWebTransport {
public:
    explicit GhostHttpTransport(engine::HttpClient& client) : mClient(client) {}
    ~GhostHttpTransport() override { *mAlive = false; }
    void Send(engine::HttpRequest request, ReplyHandler onReply) override;

private:
    engine::HttpClient& mClient;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

// A ghost service in the same process: the endpoint gets the method, the
// path below the base address, the headers and the body, and answers with a
// status and body, or none for a dropped connection. The endpoint and the
// dispatcher must outlive the transport.
struct GhostEndpointRequest {
    std::string Method;
    std::string Path;  // from the first "/" after the base address
    std::vector<engine::HttpHeader> Headers;
    std::vector<std::uint8_t> Body;
};
struct GhostEndpointReply {
    int Status = 200;
    std::vector<std::uint8_t> Body;
};

class GhostInProcessTransport final : public IGhostWebTransport {
public:
    using Endpoint = std::function<std::optional<GhostEndpointReply>(const GhostEndpointRequest& request)>;

    // baseAddress: what the game puts before each route ("http://ghosts.local/").
    GhostInProcessTransport(engine::MainThreadDispatcher& dispatcher, std::string baseAddress, Endpoint endpoint);
    ~GhostInProcessTransport() override;
    void Send(engine::HttpRequest request, ReplyHandler onReply) override;

private:
    engine::MainThreadDispatcher& mDispatcher;
    std::string mBaseAddress;
    Endpoint mEndpoint;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace backend
