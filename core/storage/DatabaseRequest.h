#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kiln {

// What a connection completes, exactly once per time it was queued, on the
// main thread.
class IDatabaseRequest {
public:
    virtual ~IDatabaseRequest() = default;
    virtual void Complete(bool success) = 0;

    // Owners reuse their requests, so a reply still on its way when the
    // owner gave up on it (a binding's reset) could pass for the next
    // fetch's. The owner moves the generation on when it gives up; a
    // connection that answers later notes the generation when it takes the
    // request and drops a reply whose generation is no longer current.
    std::uint64_t Generation() const { return mGeneration; }
    void Abandon() { ++mGeneration; }

private:
    std::uint64_t mGeneration = 0;
};

// A binding owns its request and reuses it for every fetch or write; the
// shared pointer lets the connection hold it while it is queued or in flight.
using DatabaseRequestList = std::vector<std::shared_ptr<IDatabaseRequest>>;

// Base of the requests a connection accepts; the connections declare the
// concrete kinds.
template <typename TData>
class DatabaseRequest : public IDatabaseRequest {
public:
    TData Data{};
    std::function<void(bool)> OnComplete;

    void Complete(bool success) override {
        if (OnComplete) {
            OnComplete(success);
        }
    }

protected:
    DatabaseRequest() = default;
};

// A request the connection answers with data: it puts what it read in Result.
template <typename TData, typename TResult>
class DatabaseResultRequest : public DatabaseRequest<TData> {
public:
    TResult Result{};

protected:
    DatabaseResultRequest() = default;
};

}  // namespace kiln
