#pragma once

#include <memory>
#include <string>

#include "engine/scene/Object.h"
#include "frontend/RaceEvents.h"
#include "frontend/menu/screens/MenuScreenServices.h"
#include "frontend/menu/screens/MenuScreenSupport.h"
#include "race/modes/RaceOverview.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "vehicles/CameraController.h"

namespace kiln {

class RaceComponents;

// The race overview's view with the race button.
class PreviewRaceView : public UIAnimatedView {
    KILN_REFLECT(PreviewRaceView)

public:
    PreviewRaceView() = default;
    PreviewRaceView(const PreviewRaceView& other) : UIAnimatedView(other), RaceButton(other.RaceButton) {}
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PreviewRaceView>(*this); }

    engine::Ref<engine::Button> RaceButton;

    void Setup(const RaceOverviewData& overview) { mOverview = overview; }
    const RaceOverviewData& Overview() const { return mOverview; }

private:
    RaceOverviewData mOverview;
};

// The screens that present one track before a race; the track is the menu
// selection's.
template <typename TView>
class RaceOverviewControllerOf : public UIViewControllerOf<TView> {
public:
    MenuScreenServices* Services = nullptr;
    // The track-info child screen, placed over this view; may be empty.
    engine::Ref<UIViewController> _trackInfoController;
    bool ShowTrackImage = true;

    virtual std::string TrackId() const;
    void SetupOverview();

protected:
    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override {
        if (_trackInfoController) heirarchy.AddChildAndLoadViews(*_trackInfoController, nullptr);
    }
    void OnBeforeTransitionIn() override { SetupOverview(); }
};

// Shown in the menu: the race button builds the race for the selected track
// and asks the menu root to load it.
template <typename TView>
class PreviewRaceControllerOf : public RaceOverviewControllerOf<TView> {
public:
    PreviewRaceControllerOf() { mLoadRaceEvent.EventId = LoadRaceEvent::Event::Campaign; }

    UITransitionProperties _ghostOptionsTransition;
    LoadRaceEvent::Event _loadRaceEventType = LoadRaceEvent::Event::Campaign;

    void OnStartRace();
    void OnGhostOptionsPressed() { this->Transition(_ghostOptionsTransition); }
    virtual void OnLanguageChanged() { this->SetupOverview(); }
    virtual void OnUnitSystemChanged() { this->SetupOverview(); }
    const LoadRaceEvent& PostedEvent() const { return mLoadRaceEvent; }

protected:
    void OnFirstTimeAddedToHeirarchy() override { mLoadRaceEvent.EventId = _loadRaceEventType; }
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;

private:
    LoadRaceEvent mLoadRaceEvent;
    int mRaceButtonListener = 0;
};

class PreviewRaceController : public PreviewRaceControllerOf<PreviewRaceView> {};

// The campaign form, with its two first-run overlays.
class CampaignPreviewRaceController : public PreviewRaceControllerOf<PreviewRaceView> {
public:
    engine::Ref<UIOverlayController> _ftueLeagueOverlayController;
    engine::Ref<UIOverlayController> _ftueChallengesOverlayController;

protected:
    bool CanTransitionBack() override;
    void OnTransitionInComplete() override;
    void OnBeforeFocusLost() override;
    void OnBeforeTransitionOut() override;

private:
    engine::Routine DelayedTransitionEvaluation();
    void HideOverlays();

    ViewRoutine mFirstRun;
};

// The transition record whose target is the campaign preview.
using CampaignPreviewRaceTransition = UITransitionPropertiesOf<UIViewController, CampaignPreviewRaceController>;

// Shown in the race scene after loading: resets the race, points a camera at
// the track, and on its race button starts the music and the race.
template <typename TView>
class PreRaceControllerOf : public RaceOverviewControllerOf<TView> {
public:
    PreRaceControllerOf() = default;

    RaceComponents* Race() const { return mRaceComponents; }
    void OnRaceButtonPressed();

protected:
    // The race scene stands behind the screen: the track needs no picture.
    void OnFirstTimeAddedToHeirarchy() override {
        RaceOverviewControllerOf<TView>::OnFirstTimeAddedToHeirarchy();
        this->ShowTrackImage = false;
    }
    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override { mRaceComponents = nullptr; }

private:
    RaceComponents* mRaceComponents = nullptr;
    StartRaceEvent mStartRaceEvent;
    int mRaceButtonListener = 0;
};

class PreRaceController : public PreRaceControllerOf<PreviewRaceView> {};

// A race camera that keeps the camera where the scene placed it.
class StaticCameraController : public CameraController {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<StaticCameraController>(*this);
    }
};

// The race the preview's race button asks for: the player's car for the
// track's region and one random ghost car of the region's class. Null when
// the track or its region is unknown.
std::shared_ptr<RaceConfig> BuildPreviewRaceConfig(const MenuScreenServices& services, const std::string& trackId);

extern template class RaceOverviewControllerOf<PreviewRaceView>;
extern template class PreviewRaceControllerOf<PreviewRaceView>;
extern template class PreRaceControllerOf<PreviewRaceView>;

}  // namespace kiln
