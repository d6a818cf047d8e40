#pragma once

#include "engine/network/HttpRequest.h"
#include "engine/tasks/MainThreadDispatcher.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

class HttpClient;

// One sent request. It becomes done on the main thread, in the dispatcher's
// pump that delivers its completion, so a routine polling IsDone and the
// completion callback see the same moment.
class HttpOperation {
public:
    const HttpRequest& Request() const { return mRequest; }
    bool IsDone() const { return mDone.load(std::memory_order_acquire); }
    // std::logic_error before the operation is done.
    const HttpResponse& Response() const;

    explicit HttpOperation(HttpRequest request) : mRequest(std::move(request)) {}

private:
    friend class HttpClient;

    HttpRequest mRequest;
    HttpResponse mResponse;
    std::atomic<bool> mDone{false};
};

// Sends HTTP requests with libcurl on a transfer thread of its own, many at
// once, and completes each on the main thread through the dispatcher. Only
// http and https addresses are accepted; redirects are never followed (a 3xx
// answer is a ProtocolError carrying its Location header); TLS peers and
// host names are verified.
//
// The dispatcher must outlive the client. Destroying the client abandons
// requests still in flight: they are never completed.
class HttpClient {
public:
    using Completion = std::function<void(const HttpOperation&)>;

    explicit HttpClient(MainThreadDispatcher& dispatcher);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Any thread. onComplete (may be empty) runs on the main thread once the
    // exchange has ended, whatever the outcome.
    std::shared_ptr<const HttpOperation> Send(HttpRequest request, Completion onComplete = {});

private:
    struct Transfer;

    void RunTransfers();
    void Finish(Transfer& transfer, int curlCode);

    MainThreadDispatcher& mDispatcher;
    void* mMulti = nullptr;  // CURLM*, used by the transfer thread (and curl_multi_wakeup)
    std::mutex mMutex;
    std::vector<std::unique_ptr<Transfer>> mIncoming;
    bool mStopping = false;
    std::thread mThread;
};

}  // namespace engine
