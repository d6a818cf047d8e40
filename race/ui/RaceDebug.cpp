/*
 * Holds debugging aids for races and touch input: a race overlay with a charge slider, the
 * controller that fills it, a phone frame image and a touch timing display. The controller gathers
 * what the running race and the title data offer and passes it to the overlay, which forwards most
 * of its work to a race view. The phone frame reacts to changes of screen shape. The touch display
 * turns each frame's touch state into run lengths and prints them.
 */
#include "race/ui/RaceDebug.h"

#include <cstdio>

#include "data/LocalisationData.h"
#include "data/TitleData.h"
#include "engine/loop/Application.h"
#include "engine/loop/Time.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Touchscreen.h"
#include "race/Player.h"
#include "race/RaceBehaviour.h"
#include "race/ghosts/GhostRecorder.h"

namespace kiln {

// ---- DebugRaceOverlay ----

void DebugRaceOverlay::Setup(CameraManager* cameraManager, RaceManager* raceManager, int replayTargetCount,
                             const std::string& /*trackLegendId*/, std::int32_t qualifyingTime,
                             const std::vector<std::int32_t>* /*medalTimes*/, bool /*showGhostNamePlates*/) {
    // Stored before the view is checked, so the time is kept even when there is no race view.
    mQualifyingTime = qualifyingTime;
    if (!_raceView) return;
    // Undoes an earlier Hide, which disables the view.
    _raceView->SetEnabled(true);
    _raceView->Setup(cameraManager, raceManager, replayTargetCount, false, true);
}

void DebugRaceOverlay::Show() {
    if (_raceView) _raceView->Show(false);
}

void DebugRaceOverlay::Hide() {
    if (_raceView) _raceView->SetEnabled(false);
}

void DebugRaceOverlay::Refresh() {
    if (!_raceView || !_chargedGateSlider || !_raceView->TargetVehicle) return;
    // The rules are looked up from the current target vehicle at each refresh, so the slider
    // follows a change of target.
    RaceBehaviour* rules = _raceView->TargetVehicle->gameObject()->GetComponentInChildren<RaceBehaviour>(true);
    if (rules == nullptr) return;
    engine::GameObject* slider = _chargedGateSlider->gameObject();
    if (rules->HasActiveChargedGate()) {
        // The state is tested first so that SetActive is called only on a change. The value is set
        // after activation here, and cleared before deactivation below, so no old charge is left
        // in the slider.
        if (!slider->activeSelf()) slider->SetActive(true);
        _chargedGateSlider->SetValue(rules->ChargedGateCharge());
    } else {
        _chargedGateSlider->SetValue(0.0f);
        if (slider->activeSelf()) slider->SetActive(false);
    }
}

// ---- DebugRaceOverlayController ----

void DebugRaceOverlayController::Setup(DebugRaceOverlay* view) {
    if (view == nullptr) return;
    if (RaceComponents* race = engine::Object::FindObjectOfType<RaceComponents>()) {
        // A time of -1 and null medals stand for unknown. They remain when there is no title data,
        // no race configuration or no matching track.
        std::int32_t qualifying = -1;
        const std::vector<std::int32_t>* medals = nullptr;
        if (Titles != nullptr && race->RaceConfig() != nullptr) {
            if (const TitleData::Track* track = Titles->FindTrack(race->RaceConfig()->TrackId)) {
                qualifying = track->Record().QualifyingTime;
                // Points into the title data instead of copying, so it is valid only as long as
                // that track entry is.
                medals = &track->MedalTimes();
            }
        }
        const int targets = race->GhostRecorder ? race->GhostRecorder->ReplayTargetCount() : 0;
        view->Setup(race->CameraManager.Get(), race->RaceManager.Get(), targets, TrackLegendId, qualifying, medals,
                    ShowGhostNamePlates);
        TouchButtonsInputBinding* buttons = view->TouchButtonsInput();
        Player* player = race->LocalPlayer();
        RaceBehaviour* rules = player != nullptr ? player->Behaviour() : nullptr;
        if (rules != nullptr && rules->ControlScheme) {
            // The check keeps a repeated Setup from binding the same buttons twice to one control
            // scheme.
            if (buttons != nullptr && !rules->ControlScheme->HasInputBinding(buttons)) rules->ControlScheme->AddInputBinding(buttons);
        } else if (buttons != nullptr) {
            // With no control scheme to feed, the buttons would do nothing, so they are hidden.
            buttons->gameObject()->SetActive(false);
        }
    }
    // Runs even when no race was found, so the overlay's text is still localised.
    if (Localisation != nullptr) Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

// ---- DebugiPhoneOverlay ----

void DebugiPhoneOverlay::Refresh() {
    const bool landscape = engine::Screen::width() > engine::Screen::height();
    // The shown flag lets the first call through; without it, a screen whose shape equals the
    // initial value would never get its sprite. A square screen counts as portrait.
    if (mShown && landscape == mIsLandscape) return;
    mShown = true;
    mIsLandscape = landscape;
    if (_imageComponent) _imageComponent->SetSprite(landscape ? _iphoneXOverlayLandscape : _iphoneXOverlayPortrait);
}

// ---- TouchInputComparisonTest ----

void TouchInputComparisonTest::Awake() { engine::Application::SetTargetFrameRate(30); }

void TouchInputComparisonTest::Update() { Step(engine::Time::deltaTime()); }

// Lengthens the last run while the state holds and starts a new one when it changes. Frames up,
// up, down give 2, 1. An empty list starts a run whatever the earlier state was.
void TouchInputComparisonTest::Runs(std::vector<int>& runs, bool down, bool wasDown) {
    if (down == wasDown && !runs.empty()) {
        ++runs.back();
    } else {
        runs.push_back(1);
    }
}

std::string TouchInputComparisonTest::Describe(const std::vector<int>& runs, bool lastDown) {
    // The runs alternate; the last one is in the current state.
    std::string text;
    // Only lengths are stored, so each run's state is worked out by counting back from the last.
    // Runs 2, 3, 1 with the last one down make the first and third bold: <b>2</b>-3-<b>1</b>.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const bool down = ((runs.size() - 1 - i) % 2 == 0) ? lastDown : !lastDown;
        if (i > 0) text += "-";
        const std::string run = std::to_string(runs[i]);
        text += down ? "<b>" + run + "</b>" : run;
    }
    return text;
}

void TouchInputComparisonTest::Step(float frameTime) {
    bool down = false;
    const int count = engine::Touchscreen::touchCount();
    for (int i = 0; i < count; ++i) {
        const engine::TouchPhase phase = engine::Touchscreen::GetTouch(i).phase;
        // One touch still in progress is enough; a touch that ended or was cancelled this frame
        // counts as released.
        if (phase != engine::TouchPhase::Ended && phase != engine::TouchPhase::Canceled) down = true;
    }
    if (Old) Old->SetColor(down ? Down : Up);
    if (New) New->SetColor(Up);
    // Limits the text to about 50 runs and a run to about 300 frames, some 10 seconds at the 30
    // frames per second requested in Awake. Both lists are cleared together so that they keep
    // covering the same frames.
    auto tooLong = [](const std::vector<int>& runs) { return runs.size() > 50 || (!runs.empty() && runs.back() > 300); };
    if (tooLong(m_PressedOld) || tooLong(m_PressedNew)) {
        m_PressedOld.clear();
        m_PressedNew.clear();
    }
    // Compares with the previous frame's state, so the stored states may be updated only
    // afterwards.
    Runs(m_PressedOld, down, m_WasDownOld);
    Runs(m_PressedNew, false, m_WasDownNew);
    m_WasDownOld = down;
    m_WasDownNew = false;
    ++m_Frame;
    if (Frame) {
        char line[64];
        // A frame time of 0 prints a rate of 0.0 instead of dividing by zero.
        std::snprintf(line, sizeof line, "%d, fps: %.1f", m_Frame, frameTime > 0.0f ? 1.0f / frameTime : 0.0f);
        Frame->SetText(line);
    }
    if (BreaksOld) BreaksOld->SetText(Describe(m_PressedOld, down));
    if (BreaksNew) BreaksNew->SetText(Describe(m_PressedNew, false));
}

}  // namespace kiln
