#pragma once

#include <atomic>

#include "backend/client/PlayFabInProcessTransport.h"

namespace kiln {

// Passes every call to a service in the same process and counts the calls
// it has not answered yet, so that a headless run can hold its frames while
// the service works on another thread.
class CountingEndpoint final : public backend::IPlayFabEndpoint {
public:
    explicit CountingEndpoint(backend::IPlayFabEndpoint& service) : mService(service) {}

    void HandleCall(const backend::PlayFabCall& call, Reply reply) override;
    // Any thread.
    int InFlight() const { return mInFlight->load(std::memory_order_acquire); }

private:
    backend::IPlayFabEndpoint& mService;
    std::shared_ptr<std::atomic<int>> mInFlight = std::make_shared<std::atomic<int>>(0);
};

}  // namespace kiln
