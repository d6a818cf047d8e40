/*
 * Fills the last post-race screen and routes its choices. Before the transition in, the controller
 * counts open challenges, sets up the view, gives the mode a turn through CompleteViewSetup and
 * then localises the whole view. Its buttons are hooked up only when the transition in is complete
 * and released before the transition out. A choice either posts an event or starts a transition,
 * and the template parameter supplies the mode's own view type.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/TitleData.h"
#include "engine/ui/Selectable.h"
#include "screens/postrace/PostRaceRoot.h"
#include "screens/postrace/PostRaceViews.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

// The last post-race screen's view: the track again and the three choices.
class PostRaceRaceAgainView : public UIAnimatedView {
    KILN_REFLECT(PostRaceRaceAgainView)

public:
    engine::Ref<engine::Button> TrainingCenterButton;
    engine::Ref<engine::Button> EndSessionButton;
    engine::Ref<engine::Button> RaceAgainButton;
    engine::Ref<LocalisedText> _trackNameText;  // optional
    SegmentPlayer _playablesController;
    std::string DefaultButtonState = "Default";
    std::string AttentionButtonState = "Attention";
    std::string Timeline_AnimationState = "State_Timeline";
    std::string Challenges_AnimationState = "State_Challenges";

    std::string TrackName;
    std::string RegionIcon;
    // Stays at -1 when the session's track can't be found.
    std::int32_t Difficulty = -1;
    std::string TrainingCenterButtonState;
    std::string RaceAgainButtonState;

    // Plays the challenge segment for a non-zero count and the timeline segment for zero. The
    // track name is stored even when there is no text widget to show it.
    void Setup(std::int32_t trackChallengeCount, const std::string& regionIcon, const std::string& trackNameString,
               std::int32_t difficulty, bool showTrainingCenterAttention) {
        RegionIcon = regionIcon;
        TrackName = trackNameString;
        if (LocalisedText* text = _trackNameText.Get()) text->SetLocalisedText(trackNameString);
        Difficulty = difficulty;
        _playablesController.Play(trackChallengeCount != 0 ? Challenges_AnimationState : Timeline_AnimationState);
        TrainingCenterButtonState = showTrainingCenterAttention ? AttentionButtonState : DefaultButtonState;
        RaceAgainButtonState = DefaultButtonState;
    }
};

// The shared base of the race-again screens of each mode: race the track
// again, end the session (with a confirm while challenges of this track are
// open) or go to the training centre; the choices go to the post-race root.
template <typename TView>
class PostRaceRaceAgainController : public UIViewControllerOf<TView> {
    static_assert(std::is_base_of_v<PostRaceRaceAgainView, TView>);

public:
    using PostRaceEvent = PostRaceRootController::PostRaceEvent;

    PostRaceData Data;
    // The attention state needs more laps than this, so with the default of 1 a run of two
    // completed laps qualifies and a run of one doesn't.
    std::int32_t _completedLapsForTrainingReview = 1;
    UITransitionProperties _challengeConfirmDialogTransition;
    UITransitionProperties _trainingCenterTransition;
    engine::Ref<UIViewController> _progressionController;
    engine::Ref<UIViewController> _challengesProgressController;
    // The confirm dialog's answer when it closed.
    std::function<bool()> ConfirmDialogConfirmed;

    std::int32_t ChallengeCount() const { return mChallengeCount; }
    std::int32_t TrackChallengeCount() const { return mTrackChallengeCount; }
    bool TrainingCenterAttention() const { return mTrainingCenterAttention; }
    bool PromptOnExit() const { return mPromptOnExit; }

    // Leaves without the confirm dialog even when mPromptOnExit is set; only ending the session
    // asks first.
    void OnTrainingCenter() { this->Transition(_trainingCenterTransition); }
    void OnEndSession() {
        if (mPromptOnExit) {
            this->Transition(_challengeConfirmDialogTransition);
        } else {
            this->PostEvent(mEndSessionEvent);
        }
    }
    // The button's listener calls this through the virtual, so a mode that overrides it changes
    // what the button does without attaching its own handler.
    virtual void OnRaceAgain() { this->PostEvent(mRaceEvent); }

protected:
    PostRaceRaceAgainController() {
        mRaceEvent.EventId = PostRaceEvent::Event::Race;
        mEndSessionEvent.EventId = PostRaceEvent::Event::EndSession;
    }

    // Hook for a mode's own set-up. It runs after the base Setup and the challenge counts, so both
    // can be relied on, but before localisation, so text set here is still covered by that pass.
    // It also runs when there is no view or session, so overrides must check for them.
    virtual void CompleteViewSetup() {}

    // Points into the menu state, so the result is fetched anew where needed and not kept. A
    // non-null result also means Data.Menu is non-null.
    const MenuState::RaceSession* Session() const {
        return Data.Menu != nullptr && Data.Menu->ActiveRaceSession ? &*Data.Menu->ActiveRaceSession : nullptr;
    }
    // A non-null track implies a non-null Data.Title, which OnBeforeTransitionIn relies on when it
    // looks up the region.
    const TitleData::Track* SessionTrack() const {
        const MenuState::RaceSession* session = Session();
        return session != nullptr && Data.Title != nullptr ? Data.Title->FindTrack(session->TrackId) : nullptr;
    }

    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override {
        UIViewController::AddSubControllers(heirarchy);
        if (UIViewController* progression = _progressionController.Get()) {
            heirarchy.AddChildAndLoadViews(*progression, nullptr);
        }
        const MenuState::RaceSession* session = Session();
        // Asks the menu directly, because mTrackChallengeCount is not filled until
        // OnBeforeTransitionIn.
        if (session != nullptr && Data.Menu->HasActiveChallengesOnTrack(session->TrackId, session->RaceType)) {
            if (UIViewController* challenges = _challengesProgressController.Get()) {
                heirarchy.AddChildAndLoadViews(*challenges, nullptr);
            }
        }
    }

    void OnBeforeTransitionIn() override {
        // Both counts start again from zero, as the same controller can be shown more than once.
        mChallengeCount = 0;
        mTrackChallengeCount = 0;
        const MenuState::RaceSession* session = Session();
        if (Data.Menu != nullptr && session != nullptr) {
            for (const auto& [key, challenge] : Data.Menu->Challenges) {
                // Empty entries, inactive challenges and completed ones count for neither total.
                // With three open challenges of which one can be completed on this track, the
                // totals are 3 and 1, the view plays its challenge segment and ending the session
                // prompts.
                if (!challenge || !challenge->IsActive() || challenge->Complete()) continue;
                ++mChallengeCount;
                if (challenge->IsChallengeCompleteable(session->TrackId, session->RaceType)) ++mTrackChallengeCount;
            }
        }
        const TitleData::Track* track = SessionTrack();
        const TitleData::Region* region = track != nullptr ? Data.Title->FindRegion(track->RegionId()) : nullptr;
        // A run flagged WasPBRun never asks for attention, however many laps it had; neither does
        // a missing session.
        mTrainingCenterAttention =
            session != nullptr && session->CompletedLaps > _completedLapsForTrainingReview && !session->WasPBRun;
        if (TView* view = this->View()) {
            // A missing track or region becomes empty text and a difficulty of -1, so the screen
            // can still be set up.
            view->Setup(mTrackChallengeCount, region != nullptr ? region->IconImagePath() : std::string(),
                        track != nullptr ? track->FullName() : std::string(),
                        track != nullptr ? track->TierDifficulty() : -1, mTrainingCenterAttention);
        }
        CompleteViewSetup();
        // Derived from this track's count, not the overall one: open challenges that belong
        // elsewhere don't hold up the exit.
        mPromptOnExit = mTrackChallengeCount > 0;
        if (TView* view = this->View(); view != nullptr && Data.Localisation != nullptr) {
            Data.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
        }
    }

    // Attaching this late means a press during the transition in reaches no handler of this
    // controller. The handlers capture this, so they must be detached before the controller goes
    // away.
    void OnTransitionInComplete() override {
        TView* view = this->View();
        if (view == nullptr) return;
        Attach(view->TrainingCenterButton.Get(), mTrainingListener, [this] { OnTrainingCenter(); });
        Attach(view->RaceAgainButton.Get(), mRaceListener, [this] { OnRaceAgain(); });
        Attach(view->EndSessionButton.Get(), mEndListener, [this] { OnEndSession(); });
    }

    void OnBeforeTransitionOut() override {
        TView* view = this->View();
        if (view == nullptr) return;
        Detach(view->TrainingCenterButton.Get(), mTrainingListener);
        Detach(view->RaceAgainButton.Get(), mRaceListener);
        Detach(view->EndSessionButton.Get(), mEndListener);
    }

    void OnFocusRegained(const std::string& focusTag) override {
        // Focus can come back from other transitions too; only the confirm dialog's tag may end
        // the session.
        if (focusTag != _challengeConfirmDialogTransition.FocusTag) return;
        // Posts the event directly, since OnEndSession would open the dialog again while
        // mPromptOnExit is still set. Without a callback, or with a negative answer, the screen
        // stays.
        if (ConfirmDialogConfirmed && ConfirmDialogConfirmed()) this->PostEvent(mEndSessionEvent);
    }

    // Going back counts as ending the session, so it can't bypass the prompt.
    void HandleTransitionBack() override { OnEndSession(); }

private:
    // Overwrites the stored id, so a second Attach without a Detach would lose track of the first
    // listener and leave it on the button.
    static void Attach(engine::Button* button, int& listener, std::function<void()> handler) {
        if (button != nullptr) listener = button->onClick.AddListener(std::move(handler));
    }
    // An id of 0 means nothing is attached. Resetting it makes a repeated Detach harmless, and it
    // happens even if the button is gone.
    static void Detach(engine::Button* button, int& listener) {
        if (button != nullptr && listener != 0) button->onClick.RemoveListener(listener);
        listener = 0;
    }

    std::int32_t mChallengeCount = 0;
    std::int32_t mTrackChallengeCount = 0;
    PostRaceEvent mRaceEvent;
    PostRaceEvent mEndSessionEvent;
    bool mTrainingCenterAttention = false;
    bool mPromptOnExit = false;
    int mTrainingListener = 0;
    int mRaceListener = 0;
    int mEndListener = 0;
};

// The campaign's race-again screen: the base with the campaign's state.
class CampaignRaceAgainView : public PostRaceRaceAgainView {
    KILN_REFLECT(CampaignRaceAgainView)

public:
    // Copies the complete campaign view, its segment player included. A class derived further
    // needs its own override, or its clones would be cut down to this type.
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<CampaignRaceAgainView>(*this); }
    SegmentPlayer _campaignPlayablesController;
};

class CampaignRaceAgainController : public PostRaceRaceAgainController<CampaignRaceAgainView> {
public:
    CampaignRaceAgainController() = default;

protected:
    void CompleteViewSetup() override;
};

}  // namespace kiln
