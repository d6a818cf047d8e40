#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "data/PlayerData.h"
#include "engine/json/Json.h"

namespace kiln {

class DatabaseResolver;
class KilnApplication;
class MenuState;

// The one way to record that the player has passed a tutorial step: the step
// (and earlier ones skipped on the way) is completed in the player data, each
// newly completed step is reported as a player event, the session summary
// keeps the highest funnel position reached, and a silent write of the
// tutorial and game-summary data is queued.
class TutorialHelpers {
public:
    using Tutorials = PlayerData::Tutorials;

    static constexpr std::string_view sEventNameString = "player_tutorial_step";
    static const std::array<std::string, 2> sPlayerDataWriteKeys;

    // What a completion touches; any but Player may be missing and is then
    // skipped (a race run without a signed-in application has only the data).
    struct Targets {
        PlayerData* Player = nullptr;
        MenuState* Menu = nullptr;
        std::function<void(const std::string& eventName, const engine::Json& body)> SendEvent;
        DatabaseResolver* Resolver = nullptr;
    };

    // -1 for Restart (it is no step of the funnel), else the step's number.
    static std::int32_t GetFunnelIndexForTutorial(Tutorials tutorial);

    // The signed-in session's data, events and resolver; nothing without a
    // session.
    static void CompleteTutorialStep(KilnApplication& application, Tutorials tutorial,
                                     const std::vector<Tutorials>& skippedTutorials = {});
    static void CompleteTutorialStep(const Targets& targets, Tutorials tutorial,
                                     const std::vector<Tutorials>& skippedTutorials = {});
    static Targets TargetsOf(KilnApplication& application);
};

}  // namespace kiln
