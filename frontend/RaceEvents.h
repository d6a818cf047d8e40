#pragma once

#include <cstdint>
#include <memory>

#include "data/Enumerations.h"
#include "race/RaceConfig.h"
#include "ui/controllers/UIEvents.h"

namespace kiln {

// A race preview asks the menu root for a race; the root hands the config
// to its campaign or daily load-race screen.
class LoadRaceEvent : public UIEvent {
public:
    enum class Event : std::int32_t { Campaign = 0, DailyRace = 1 };
    std::shared_ptr<kiln::RaceConfig> RaceConfig;
    Event EventId = Event::Campaign;
};

// The pre-race screen's race button; the race root handles it.
class StartRaceEvent : public UIEvent {
public:
    kiln::RaceType RaceType = kiln::RaceType::Campaign;
};

// A screen that a load-race exit leads to: the menu root hands it the race
// before taking the exit.
class ILoadRaceScreen {
public:
    virtual ~ILoadRaceScreen() = default;
    virtual void SetRaceConfig(std::shared_ptr<kiln::RaceConfig> raceConfig) = 0;
};

}  // namespace kiln
