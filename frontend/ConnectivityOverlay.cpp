/*
 * Steps the connecting overlay and the start-up error text frame by frame. The controller's Show
 * and Hide mainly change its state; its Update finishes a transition on the next call, then drives
 * the view and acts on a pending Resolve. Resolve leaves a flag and a text, so the overlay closes
 * or turns to the error in a later Update, not inside the call.
 */
#include "frontend/ConnectivityOverlay.h"

#include "core/log/Logger.h"

namespace kiln {

void ConnectivityOverlay::Play(std::string_view segment) {
    mSegment = std::string(segment);
    mAnimationTime = 0.0f;
}

void ConnectivityOverlay::Begin(float idealAnimationDuration) {
    Play(ConnectingAnimationName);
    mCurrentAnimationTime = 0.0f;
    mDesiredDuration = idealAnimationDuration;
    mAnimationDuration = ConnectingSegmentLength;
}

void ConnectivityOverlay::ShowError(const std::string& localisedErrorString) {
    mCurrentAnimationTime = mDesiredDuration;
    Play(ErrorAnimationName);
    mErrorText = localisedErrorString;
}

void ConnectivityOverlay::End() { mCurrentAnimationTime = mDesiredDuration; }

bool ConnectivityOverlay::AnimationFinished() const {
    return mSegment == ErrorAnimationName && mAnimationTime >= ErrorSegmentLength;
}

// While connecting, the playhead is the share of the ideal duration that has passed, scaled to the
// segment: with 2 s wanted and a 1 s segment, 0.5 s gives 0.25. It is set before the time
// advances, so the first frame shows 0. A duration of zero does not enter the branch, so nothing
// divides by it.
void ConnectivityOverlay::Update(float deltaTime) {
    if (mSegment == ConnectingAnimationName && mCurrentAnimationTime < mDesiredDuration) {
        // The playhead is set by hand, so the segment's own notifications are not raised.
        mAnimationTime = mCurrentAnimationTime / mDesiredDuration * mAnimationDuration;
        mCurrentAnimationTime += deltaTime;
        if (mCurrentAnimationTime >= mDesiredDuration) Play(HoldAnimationName);
        return;
    }
    if (mSegment == ErrorAnimationName) mAnimationTime += deltaTime;
}

void ConnectivityErrorOverlayController::Show() {
    if (mState == States::Hidden || mState == States::TransitioningOut) mState = States::TransitioningIn;
}

void ConnectivityErrorOverlayController::Hide() {
    if (mState == States::Hidden || mState == States::TransitioningOut) return;
    OnBeforeTransitionOut();
    mState = States::TransitioningOut;
}

void ConnectivityErrorOverlayController::OnTransitionInComplete() {
    View.Begin(IdealDuration);
    mHideWhenAnimationEnds = false;
}

// Puts IdealDuration back to one second, so a caller's own value lasts for one showing and has to
// be set again before the next Begin.
void ConnectivityErrorOverlayController::OnBeforeTransitionOut() {
    View.End();
    IdealDuration = 1.0f;
    mResolveWhenAble = false;
    mResolveErrorString.clear();
}

void ConnectivityErrorOverlayController::Resolve(const std::optional<std::string>& localisedErrorMessage) {
    mResolveWhenAble = true;
    mResolveErrorString = localisedErrorMessage.value_or(std::string());
}

void ConnectivityErrorOverlayController::Continue() {
    if (mResolveWhenAble && !mResolveErrorString.empty()) {
        Logger::LogWarning("Continuing connectivity overlay from error state.");
    }
    mResolveWhenAble = false;
}

void ConnectivityErrorOverlayController::Update(float deltaTime) {
    switch (mState) {
        case States::Hidden: return;
        case States::TransitioningIn:
            mState = States::HasFocus;
            OnTransitionInComplete();
            return;
        case States::TransitioningOut: mState = States::Hidden; return;
        case States::HasFocus: break;
    }
    View.Update(deltaTime);
    if (mResolveWhenAble) {
        // Dropped before the outcome is handled, so the error starts once; left set, ShowError
        // would put the playhead back to 0 on every frame.
        mResolveWhenAble = false;
        if (!mResolveErrorString.empty()) {
            mHideWhenAnimationEnds = true;
            View.ShowError(mResolveErrorString);
            return;
        }
        Hide();
        return;
    }
    if (mHideWhenAnimationEnds && View.AnimationFinished()) Hide();
}

void StartupErrorOverlay::Show(std::string localisedText) {
    mShown = true;
    mTime = 0.0f;
    mText = std::move(localisedText);
}

void StartupErrorOverlay::Update(float deltaTime) {
    if (!mShown) return;
    mTime += deltaTime;
    if (mTime >= ShowDuration) mShown = false;
}

}  // namespace kiln
