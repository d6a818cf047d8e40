#include "frontend/CountingEndpoint.h"

#include <memory>
#include <utility>

namespace kiln {

void CountingEndpoint::HandleCall(const backend::PlayFabCall& call, Reply reply) {
    mInFlight->fetch_add(1, std::memory_order_acq_rel);
    // Only the first answer counts, as only the first is delivered.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    mService.HandleCall(call, [inFlight = mInFlight, answered, reply = std::move(reply)](std::optional<std::string> text) {
        if (!answered->exchange(true)) {
            reply(std::move(text));
            inFlight->fetch_sub(1, std::memory_order_acq_rel);
        }
    });
}

}  // namespace kiln
