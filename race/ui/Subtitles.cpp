/*
 * Steps a view through a list of string ids, then takes the configured transition. Prepare shows
 * the first line and listens for the view's timeline event, Attach or Tick supplies the input, and
 * Next advances. A new line's id is stored first and localised only when the animation's update
 * event arrives, so the swap can happen in mid-animation. Detach must follow Prepare and Attach to
 * release both listeners.
 */
#include "race/ui/Subtitles.h"

#include "data/LocalisationData.h"
#include "engine/ui/Input.h"

namespace kiln {

SubtitlesView::SubtitlesView(const SubtitlesView& other)
    : UIAnimatedView(other),
      ContinueButton(other.ContinueButton),
      _headerText(other._headerText),
      _subtitleText(other._subtitleText),
      NextAnimation(other.NextAnimation) {}

// Only stores the ids and clears the localised flag; the controller's Localise pass over the
// hierarchy comes afterwards.
void SubtitlesView::Setup(const std::string& stringId, const std::string& headerStringId) {
    if (_headerText) {
        _headerText->SetStringId(headerStringId);
        _headerText->SetIsLocalised(false);
    }
    if (_subtitleText) {
        _subtitleText->SetStringId(stringId);
        _subtitleText->SetIsLocalised(false);
    }
}

void SubtitlesView::ShowNext(const std::string& stringId) {
    if (_subtitleText) {
        _subtitleText->SetStringId(stringId);
        _subtitleText->SetIsLocalised(false);
    }
    if (PlayablesController()) PlayablesController()->TryPlay(NextAnimation);
}

void SubtitlesController::Localise(SubtitlesView* view) {
    if (view != nullptr && Localisation != nullptr) Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

void SubtitlesController::Prepare(SubtitlesView* view) {
    mSequenceIndex = 0;
    // Ids set from outside win over the configured ones, which fill in only when the list is
    // empty.
    if (StringIds.empty()) StringIds = _sequenceStringIds;
    if (HeaderStringId.empty()) HeaderStringId = _headerStringId;
    if (view == nullptr) return;
    if (!StringIds.empty()) view->Setup(StringIds.front(), HeaderStringId);
    // The flag keeps a repeated Prepare from adding a second listener, and mEventView remembers
    // whose player holds it for Detach.
    if (PlayablesController* animation = view->PlayablesController(); animation != nullptr && !mEventsRegistered) {
        animation->AddListener<TimelineEventMarker>({this, &SubtitlesController::OnAnimationEvent});
        mEventsRegistered = true;
        mEventView = view;
    }
    Localise(view);
}

void SubtitlesController::Attach(SubtitlesView* view) {
    if (view == nullptr || !view->ContinueButton) return;
    mContinueListener = view->ContinueButton->onClick.AddListener([this, view] { Next(view); });
}

// Can be called without a matching Attach: -1 means no button listener is held.
void SubtitlesController::Detach(SubtitlesView* view) {
    if (view != nullptr && view->ContinueButton && mContinueListener >= 0) {
        view->ContinueButton->onClick.RemoveListener(mContinueListener);
    }
    mContinueListener = -1;
    if (mEventsRegistered && mEventView && mEventView->PlayablesController()) {
        mEventView->PlayablesController()->RemoveListener<TimelineEventMarker>({this, &SubtitlesController::OnAnimationEvent});
    }
    mEventsRegistered = false;
    mEventView = nullptr;
}

// Without a button, a key counts only once the line's animation has ended; a view with no player
// counts as ended.
void SubtitlesController::Tick(SubtitlesView* view) {
    if (view == nullptr || view->ContinueButton) return;
    PlayablesController* animation = view->PlayablesController();
    const bool finished = animation == nullptr || animation->IsFinished();
    if (engine::Input::anyKeyDown() && finished) Next(view);
}

void SubtitlesController::Next(SubtitlesView* view) {
    // Prepare already showed index 0, so three lines go to 1, then 2, and the third call reaches 3
    // and leaves.
    ++mSequenceIndex;
    if (StringIds.empty() || mSequenceIndex >= static_cast<int>(StringIds.size())) {
        if (TakeTransition) {
            TakeTransition(_transition);
        } else {
            Transition(_transition);
        }
        return;
    }
    if (view != nullptr) view->ShowNext(StringIds[static_cast<std::size_t>(mSequenceIndex)]);
}

void SubtitlesController::OnAnimationEvent(const TimelineEventMarker& marker) {
    if (marker.Name != UpdateStringsAnimationEvent) return;
    ++mUpdatesLocalised;
    Localise(mEventView.Get());
}

}  // namespace kiln
