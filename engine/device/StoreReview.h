#pragma once

#include <memory>
#include <string>

#include "engine/routines/Routine.h"

namespace engine {

// Outcomes the store's review service reports.
enum class ReviewErrorCode {
    NoError = 0,
    ServiceUnavailable = 1,  // no store on the device, or it refused
    NetworkError = 2,
    InternalError = 3,
};
const char* ReviewErrorCodeName(ReviewErrorCode code);

// What the store hands out for one review flow; opaque to the game.
struct ReviewInfo {
    int Id = 0;
};

// One request to the store; done after the frames the stand-in was told.
class ReviewOperation final : public IAsyncOperation {
public:
    ReviewOperation(int doneAtFrame, ReviewErrorCode error, std::shared_ptr<const ReviewInfo> result)
        : mDoneAtFrame(doneAtFrame), mError(error), mResult(std::move(result)) {}
    bool IsDone() const override;
    ReviewErrorCode Error() const { return mError; }
    // The review information of a successful request flow; null otherwise.
    const std::shared_ptr<const ReviewInfo>& Result() const { return mResult; }

private:
    int mDoneAtFrame;
    ReviewErrorCode mError;
    std::shared_ptr<const ReviewInfo> mResult;
};

// The store's in-app review service. There is no store here: requests and
// launches are recorded and end, after a set number of frames, with the
// outcome tests gave. Main thread only.
class StoreReviewManager {
public:
    std::shared_ptr<ReviewOperation> RequestReviewFlow();
    std::shared_ptr<ReviewOperation> LaunchReviewFlow(const ReviewInfo& info);
};

// The stand-in's settings and records.
class StoreReview {
public:
    // How the next requests and launches end, and after how many frames
    // (1 unless set: done on the frame after the call).
    static void SetRequestOutcome(ReviewErrorCode error, int frames = 1);
    static void SetLaunchOutcome(ReviewErrorCode error, int frames = 1);

    static int RequestCount();
    static int LaunchCount();
    static int LastLaunchedInfoId();  // 0 before any launch

    static void Reset();
};

}  // namespace engine
