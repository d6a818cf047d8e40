#pragma once

#include <functional>
#include <memory>

#include "engine/device/StoreReview.h"

namespace kiln {

// Asks the app store for its own in-app review dialog: prepare (get the
// store's review information ahead of time), then show. Only Android talks to
// a store; iOS does nothing and never calls back; other platforms call back
// false. Results arrive on later frames, on the main thread.
class RateAppManager {
public:
    using Callback = std::function<void(bool success)>;

    RateAppManager();

    void PrepareRateApp(Callback onPrepareRateAppComplete);
    void ShowRateApp(Callback onRateAppComplete);

    engine::StoreReviewManager* ReviewManager() const { return mState->ReviewManager.get(); }
    const std::shared_ptr<const engine::ReviewInfo>& ReviewInfo() const { return mState->ReviewInfo; }

private:
    // Shared with the waits, so a manager dropped while the store works
    // leaves them nothing dangling.
    struct State {
        std::unique_ptr<engine::StoreReviewManager> ReviewManager;
        std::shared_ptr<const engine::ReviewInfo> ReviewInfo;
    };
    std::shared_ptr<State> mState;
};

}  // namespace kiln
