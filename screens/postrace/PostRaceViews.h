#pragma once

#include <cstdint>
#include <string>

#include "data/Enumerations.h"
#include "engine/scene/Object.h"
#include "ui/sequences/PlayablesController.h"

namespace kiln {

class GhostRecorder;
class LocalisationData;
class MenuState;
class PlayerData;
class ResourceManager;
class TitleData;

// An authored animation player of a view and the segment it was told last,
// so a headless run and the tests can read what the screen shows.
struct SegmentPlayer {
    engine::Ref<kiln::PlayablesController> Player;
    std::string Current;

    void Play(const std::string& segment) {
        Current = segment;
        if (kiln::PlayablesController* player = Player.Get()) player->Play(segment);
    }
};

// A medal or skill-rating badge as a view shows it.
struct BadgeState {
    kiln::Medal Medal = kiln::Medal::None;
    std::int32_t SkillRating = -1;
    std::int32_t Rank = -1;
    bool ShowSkillRating = false;
    bool Shown = true;
};

// What the post-race screens read; set by whoever places them.
struct PostRaceData {
    const TitleData* Title = nullptr;
    PlayerData* Player = nullptr;
    MenuState* Menu = nullptr;
    std::string PlayerId;
    std::string PlayerDisplayName;
    bool ImperialUnits = false;
    // The race's ghost recorder while the race scene is still loaded; none: no ghost.
    GhostRecorder* Ghosts = nullptr;
    // The texts of the current language; none shows string ids.
    LocalisationData* Localisation = nullptr;
    // Where rewards find their pictures; none: the rewards show none.
    const ResourceManager* Resources = nullptr;
};

// The text of a string id in the current language (the id without one).
std::string PostRaceText(const PostRaceData& data, const std::string& stringId);

const char* MedalName(kiln::Medal medal);

}  // namespace kiln
