#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "race/RaceComponents.h"
#include "race/ui/RaceView.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIView.h"

namespace kiln {

class LocalisationData;
class TitleData;

// A second race HUD over a race, with its own touch buttons and a charged
// gate charge slider; for looking at the HUD while working on it.
class DebugRaceOverlay : public UIView {
public:
    DebugRaceOverlay() = default;
    DebugRaceOverlay(const DebugRaceOverlay& other) : UIView(other), _raceView(other._raceView), _chargedGateSlider(other._chargedGateSlider) {}
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<DebugRaceOverlay>(*this); }

    engine::Ref<RaceView> _raceView;
    engine::Ref<engine::Slider> _chargedGateSlider;

    TouchButtonsInputBinding* TouchButtonsInput() const { return _raceView ? _raceView->TouchButtonsInput.Get() : nullptr; }
    // The race HUD part of the set-up: the campaign view's own part (medal
    // times, replay-target widgets) is its own to add.
    void Setup(CameraManager* cameraManager, RaceManager* raceManager, int replayTargetCount,
               const std::string& trackLegendId, std::int32_t qualifyingTime, const std::vector<std::int32_t>* medalTimes,
               bool showGhostNamePlates);
    void Show();
    void Hide();
    std::int32_t QualifyingTime() const { return mQualifyingTime; }
    // The per-frame slider; the engine calls it through Update.
    void Refresh();

protected:
    void Update() override { Refresh(); }

private:
    std::int32_t mQualifyingTime = -1;
};

// The persistent overlay that sets the debug HUD up over the race of the moment.
class DebugRaceOverlayController : public UIViewControllerOf<DebugRaceOverlay> {
public:
    std::string TrackLegendId;
    bool ShowGhostNamePlates = false;
    const TitleData* Titles = nullptr;
    LocalisationData* Localisation = nullptr;

    void Setup(DebugRaceOverlay* view);
    void Refresh() { Setup(View()); }

protected:
    void OnBeforeTransitionIn() override { Setup(View()); }
    void OnTransitionInComplete() override {
        if (View()) View()->Show();
    }
    void OnBeforeTransitionOut() override {
        if (View() && View()->_raceView) View()->_raceView->SetEnabled(false);
    }
};

// A phone's screen outline over the interface, swapped for landscape and portrait.
class DebugiPhoneOverlay : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<DebugiPhoneOverlay>(*this); }

    engine::Ref<engine::Image> _imageComponent;
    std::shared_ptr<const engine::Sprite> _iphoneXOverlayLandscape;
    std::shared_ptr<const engine::Sprite> _iphoneXOverlayPortrait;
    bool IsLandscape() const { return mIsLandscape; }
    void Refresh();

protected:
    void Update() override { Refresh(); }

private:
    bool mIsLandscape = false;
    bool mShown = false;
};

// Marks a track scene that runs itself.
class DebugTrackRunner : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<DebugTrackRunner>(*this); }
};

// Compares two touch input paths frame by frame: run lengths of down and up.
class TouchInputComparisonTest : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<TouchInputComparisonTest>(*this);
    }

    engine::Ref<engine::Image> Old, New;
    engine::Color Down = engine::Color::Red(), Up = engine::Color::White();
    engine::Ref<engine::Text> Frame, BreaksOld, BreaksNew;

    const std::vector<int>& PressedOld() const { return m_PressedOld; }
    void Step(float frameTime);

protected:
    void Awake() override;
    void Update() override;

private:
    static void Runs(std::vector<int>& runs, bool down, bool wasDown);
    static std::string Describe(const std::vector<int>& runs, bool lastDown);

    int m_Frame = 0;
    std::vector<int> m_PressedOld, m_PressedNew;
    bool m_WasDownOld = false, m_WasDownNew = false;
};

}  // namespace kiln
