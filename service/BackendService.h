#pragma once

// The local back-end service: every client operation of the protocol
// (docs/backend-protocol.md), the cloud functions and the ghost web service,
// over one SQLite database. It answers the in-process transport directly
// (IPlayFabEndpoint) and HTTP through BackendHttpServer.

#include "backend/client/PlayFabInProcessTransport.h"
#include "backend/client/PlayFabWire.h"
#include "service/BackendServiceSettings.h"
#include "service/CloudFunctions.h"
#include "service/GhostService.h"
#include "service/ServiceOperations.h"
#include "service/ServiceStore.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace engine {
class WorkerPool;
}

namespace backend {

// A test's instruction for the next calls of one operation (a client
// operation's name, "ExecuteFunction", or a ghost route's name).
struct InjectedFault {
    // An error instead of running the operation: this HTTP status (0: 500)
    // with this error code (none: ServiceUnavailable). A ghost route answers
    // the status, with the body {"HttpCode", "Error"} for a 500.
    int HttpStatus = 0;
    std::optional<PlayFabErrorCode> Error;
    // The answer goes out this much later.
    std::chrono::milliseconds Delay{0};
    // The operation runs, and its answer is lost (the connection drops).
    bool DropReply = false;
    // How many calls it applies to; none: every call until cleared.
    std::optional<int> Times;

    bool FailsCall() const { return HttpStatus != 0 || Error.has_value(); }
};

// What to answer one call with.
struct ServiceReply {
    std::optional<std::string> Body;  // none: drop the connection
    int HttpStatus = 200;
    std::chrono::milliseconds Delay{0};
};

struct GhostServiceReply {
    std::optional<GhostReply> Reply;  // none: drop the connection
    std::chrono::milliseconds Delay{0};
};

class BackendService final : public IPlayFabEndpoint {
public:
    // Opens the database and seeds it from the content folder when one is
    // given. Throws for a database that cannot be opened or a seed that
    // cannot be read (naming the file and the reason).
    explicit BackendService(BackendServiceSettings settings = {});
    ~BackendService() override;

    // The in-process transport's entry. Calls run on the service's own
    // thread, one at a time in the order they came, so the caller's main
    // thread never waits for the database or a password hash.
    void HandleCall(const PlayFabCall& call, Reply reply) override;

    // Runs one call on the calling thread (any thread) and says what to
    // answer, after the faults injected for its operation.
    ServiceReply Process(const PlayFabCall& call);
    GhostServiceReply ProcessGhost(const GhostRequest& request);

    // Test controls, any thread.
    void InjectFault(const std::string& operation, InjectedFault fault);
    void ClearFaults();

    // Cloud functions: "Heartbeat", "ReleaseHeartbeat" and the game's nine.
    CloudFunctionRegistry& Functions() { return mFunctions; }

    // The store, for the server-side code (cloud functions, tools, tests).
    ServiceStore& Store() { return mStore; }
    const BackendServiceSettings& Settings() const { return mSettings; }
    engine::DateTime Now() const;

private:
    std::optional<InjectedFault> TakeFault(const std::string& operation);
    std::string Run(const PlayFabCall& call, int& httpStatus);

    // Replies that a fault delays, sent from a thread of their own.
    class DelayedReplies;

    const BackendServiceSettings mSettings;
    ServiceStore mStore;
    CloudFunctionRegistry mFunctions;
    OperationTable mOperations;

    std::mutex mFaultMutex;
    std::map<std::string, InjectedFault> mFaults;

    // Last, so that they stop first: no call runs once the rest is gone.
    std::unique_ptr<DelayedReplies> mDelayed;
    std::unique_ptr<engine::WorkerPool> mWorker;
};

}  // namespace backend
