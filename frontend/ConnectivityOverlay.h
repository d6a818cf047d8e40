#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiln {

// The "connecting" overlay's view: the connecting segment is stretched over
// the caller's ideal duration, then "Hold" plays until the overlay is
// resolved; an error plays "Error" with the text.
class ConnectivityOverlay {
public:
    static constexpr std::string_view ConnectingAnimationName = "Connecting";
    static constexpr std::string_view HoldAnimationName = "Hold";
    static constexpr std::string_view ErrorAnimationName = "Error";

    // Segment lengths of the view's animation, in seconds.
    float ConnectingSegmentLength = 1.0f;
    float ErrorSegmentLength = 1.5f;

    void Begin(float idealAnimationDuration);
    void ShowError(const std::string& localisedErrorString);
    void End();
    // One frame of scaled time.
    void Update(float deltaTime);

    const std::string& Segment() const { return mSegment; }
    const std::string& ErrorText() const { return mErrorText; }
    // The playhead within the segment, in seconds.
    float AnimationTime() const { return mAnimationTime; }
    // The segment has played to its end (a stretched or held one never has).
    bool AnimationFinished() const;

private:
    void Play(std::string_view segment);

    std::string mSegment;
    std::string mErrorText;
    float mDesiredDuration = 0.0f;
    float mAnimationDuration = 0.0f;
    float mCurrentAnimationTime = 0.0f;
    float mAnimationTime = 0.0f;
};

// Shown while a back-end request runs and closed with Resolve: at once on
// success, or after the error text has played. A Resolve that arrives while
// the overlay is still coming in waits until it has focus.
class ConnectivityErrorOverlayController {
public:
    enum class States { Hidden, TransitioningIn, HasFocus, TransitioningOut };

    float IdealDuration = 1.0f;
    ConnectivityOverlay View;

    // The screen manager's show and hide: each takes one frame of transition.
    void Show();
    void Hide();

    // Empty (or none) is success.
    void Resolve(const std::optional<std::string>& localisedErrorMessage);
    void Continue();
    void Update(float deltaTime);

    States State() const { return mState; }
    bool Shown() const { return mState != States::Hidden; }

private:
    void OnTransitionInComplete();
    void OnBeforeTransitionOut();

    States mState = States::Hidden;
    bool mHideWhenAnimationEnds = false;
    bool mResolveWhenAble = false;
    std::string mResolveErrorString;
};

// The first-launch probe's error text, shown for a while and hidden again: a
// record the screen keeps and the run reports.
class StartupErrorOverlay {
public:
    float ShowDuration = 2.0f;  // scaled seconds
    std::string ErrorStringId;

    void Show(std::string localisedText);
    void Update(float deltaTime);
    bool Shown() const { return mShown; }
    const std::string& Text() const { return mText; }

private:
    bool mShown = false;
    float mTime = 0.0f;
    std::string mText;
};

}  // namespace kiln
