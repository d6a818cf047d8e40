#pragma once

// The event widgets behind the menu's seams: the landing screen's league and
// daily-race buttons and the callout that points at one of them.

#include <memory>
#include <string>

#include "frontend/menu/screens/GameModeSelect.h"
#include "frontend/options/CalloutOverlay.h"
#include "screens/events/EventScreenSources.h"
#include "screens/events/ModeButtonWidgets.h"

namespace kiln {

class GameModeSelectView;

// The league button as the landing screen drives it.
class MenuLeagueModeButton : public engine::Component, public ILeagueModeButtonWidget {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<MenuLeagueModeButton>(*this); }

    engine::Ref<LeagueModeButtonWidget> _widget;
    // The button pressed; none: the widget's own.
    engine::Ref<engine::Button> _button;

    void Setup(const std::array<std::int32_t, 3>& medalTally, std::int32_t maxMedals, std::int32_t challengeCount,
               std::int32_t challengeReward) override;
    engine::Button* Button() const override;
};

// A daily race or Pro Cup button as the landing screen drives it; the
// pictures named by their resource paths.
class MenuDailyRaceModeButton : public engine::Component, public IDailyRaceModeButtonWidget {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<MenuDailyRaceModeButton>(*this);
    }

    engine::Ref<DailyRaceModeButtonWidget> _widget;
    engine::Ref<engine::Button> _button;
    EventScreenSources Sources;

    void Setup(const DailyEventButtonSetup& setup) override;
    void SetupLocked(bool claimable) override;
    void SetActive(bool active) override;
    bool ActiveInHierarchy() const override;
    std::string ObjectName() const override;
    engine::Button* Button() const override;
};

// The callout overlay told which control to point at.
class MenuCalloutOverlayController : public CalloutOverlayController, public ICalloutTarget {
public:
    void SetControlId(const std::string& controlId) override { ControlId = controlId; }
};

// Gives the landing view's league and daily-event buttons the event widgets
// authored under content/UI/Events, kept on the buttons' own objects so the
// presses stay where they were. Returns whether all three were found.
bool AdoptEventModeButtons(GameModeSelectView& view, const EventScreenSources& sources);

}  // namespace kiln
