/*
 * Simulates store review flows by frame count. Each call is counted in ReviewState and returns an
 * operation that already holds its outcome and the frame on which it is done. Changing the outcome
 * settings therefore affects later calls, not operations already handed out.
 */
#include "engine/device/StoreReview.h"

#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"

namespace engine {
namespace {

struct ReviewState {
    ReviewErrorCode RequestError = ReviewErrorCode::NoError;
    int RequestFrames = 1;
    ReviewErrorCode LaunchError = ReviewErrorCode::NoError;
    int LaunchFrames = 1;
    int Requests = 0;
    int Launches = 0;
    int LastLaunchedInfo = 0;
    int NextInfoId = 1;
};

ReviewState& State() {
    static ReviewState state;
    return state;
}

// Without a running engine the frame reads as 0, so an operation set to take one frame is not done
// until an engine reaches frame 1.
int CurrentFrame() { return Engine::HasCurrent() ? Time::frameCount() : 0; }

}  // namespace

const char* ReviewErrorCodeName(ReviewErrorCode code) {
    switch (code) {
        case ReviewErrorCode::NoError: return "NoError";
        case ReviewErrorCode::ServiceUnavailable: return "ServiceUnavailable";
        case ReviewErrorCode::NetworkError: return "NetworkError";
        case ReviewErrorCode::InternalError: return "InternalError";
    }
    return "Unknown";
}

// Started on frame 10 with one frame to wait, an operation is done from frame 11; with zero frames
// it is done at once.
bool ReviewOperation::IsDone() const { return CurrentFrame() >= mDoneAtFrame; }

std::shared_ptr<ReviewOperation> StoreReviewManager::RequestReviewFlow() {
    auto& state = State();
    ++state.Requests;
    std::shared_ptr<const ReviewInfo> info;
    // A failed request leaves the result null and uses up no id. Ids start at 1, so 0 can mean
    // that nothing was launched.
    if (state.RequestError == ReviewErrorCode::NoError) {
        info = std::make_shared<ReviewInfo>(ReviewInfo{state.NextInfoId++});
    }
    return std::make_shared<ReviewOperation>(CurrentFrame() + state.RequestFrames, state.RequestError, std::move(info));
}

std::shared_ptr<ReviewOperation> StoreReviewManager::LaunchReviewFlow(const ReviewInfo& info) {
    auto& state = State();
    ++state.Launches;
    // Recorded even when the launch is set to end in an error.
    state.LastLaunchedInfo = info.Id;
    return std::make_shared<ReviewOperation>(CurrentFrame() + state.LaunchFrames, state.LaunchError, nullptr);
}

void StoreReview::SetRequestOutcome(ReviewErrorCode error, int frames) {
    State().RequestError = error;
    State().RequestFrames = frames;
}

void StoreReview::SetLaunchOutcome(ReviewErrorCode error, int frames) {
    State().LaunchError = error;
    State().LaunchFrames = frames;
}

int StoreReview::RequestCount() { return State().Requests; }
int StoreReview::LaunchCount() { return State().Launches; }
int StoreReview::LastLaunchedInfoId() { return State().LastLaunchedInfo; }
// Also restarts the ids at 1, so infos from before and after a reset can share an id.
void StoreReview::Reset() { State() = ReviewState{}; }

}  // namespace engine
