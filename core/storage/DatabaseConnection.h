#pragma once

#include "core/app/ApplicationServices.h"
#include "core/storage/DatabaseRequest.h"
#include "engine/fields/FieldTable.h"
#include "engine/json/Json.h"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace kiln {

// A source that bindings read and write through. Bindings queue requests on
// it; the application ticks it once per frame and, when its interval has run
// out, it hands the whole write queue and then the whole read queue to the
// derived class. A data asset shared by every database clone that names it.
// Derived classes put KILN_REFLECT in their body and a field table whose
// base is DatabaseConnection.
class DatabaseConnection : public engine::Reflected, public IManagedDatabaseConnection {
    KILN_REFLECT(DatabaseConnection)

public:
    ~DatabaseConnection() override = default;
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    // Runs once the asset is loaded and enabled; derived connections build
    // their completion callbacks here.
    virtual void OnEnable() {}

    // A named server function; the callback hears whether it ran.
    virtual void Run(const std::string& functionName, const engine::Json& functionParameter,
                     std::function<void(bool)> onComplete) = 0;
    // The same with a typed result: the callback hears the function's value
    // read as T, or T's default. Derived classes that override Run add
    // `using DatabaseConnection::Run;` to keep this form in view.
    template <typename T>
    void Run(const std::string& functionName, const engine::Json& functionParameter,
             std::function<void(T)> onComplete) {
        if constexpr (std::is_same_v<T, bool>) {
            Run(functionName, functionParameter, std::move(onComplete));
        } else {
            RunForResult(functionName, functionParameter, engine::TypeOf<T>(),
                         [onComplete = std::move(onComplete)](std::any result) {
                             if (!onComplete) {
                                 return;
                             }
                             if (T* value = std::any_cast<T>(&result)) {
                                 onComplete(std::move(*value));
                             } else {
                                 onComplete(T{});
                             }
                         });
        }
    }

    // Bindings call these from their OnWrite and OnFetch.
    void QueueWriteRequest(std::shared_ptr<IDatabaseRequest> request);
    void QueueReadRequest(std::shared_ptr<IDatabaseRequest> request);
    bool PendingRequests() const { return !mWriteRequests.empty() || !mReadRequests.empty(); }
    const DatabaseRequestList& WriteRequests() const { return mWriteRequests; }
    const DatabaseRequestList& ReadRequests() const { return mReadRequests; }

    // The per-frame tick; deltaTime is the frame's time step in seconds.
    void ProcessRequests(float deltaTime) override;

protected:
    DatabaseConnection() = default;

    // The typed Run with T erased: call back with a T boxed in std::any,
    // or with an empty box for T's default.
    virtual void RunForResult(const std::string& functionName, const engine::Json& functionParameter,
                              const engine::TypeDescriptor& resultType, std::function<void(std::any)> onComplete) = 0;

    // Each receives one batch in queue order and must take every request
    // (send it, or keep it in a pending list of its own): the batch is
    // dropped when the call returns. Every request handed over is completed
    // exactly once with Complete(success), on the main thread. Requests
    // queued during the call wait for the next pass.
    virtual void ProcessReadRequests(const DatabaseRequestList& requests) = 0;
    virtual void ProcessWriteRequests(const DatabaseRequestList& requests) = 0;

    std::int32_t _processIntervalMillis = 1000;
    std::int32_t _maximumIntervalMillis = 5000;

private:
    std::int32_t mNextSyncMillis = 0;
    // May go negative by the overshoot of the last frame, so the schedule
    // does not drift.
    std::int32_t mMillisUntilSync = 0;
    DatabaseRequestList mWriteRequests;
    DatabaseRequestList mReadRequests;
    // The batch being handed over; swapped with a queue so both lists keep
    // their capacity from pass to pass.
    DatabaseRequestList mBatch;
};

}  // namespace kiln
