#pragma once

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
