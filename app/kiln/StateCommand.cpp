/*
 * Turns what the signed-in player has kept into a list of text lines. PlayerStateLines reaches the
 * session through the application and the player data through the session, and without either it
 * answers with a single "signed out" line. Otherwise it walks the player data group by group,
 * asking the catalogue which ids to test for ownership. Each track with a best time also goes to
 * GhostFileState, which looks for that lap's file and checks its contents.
 */
#include "app/kiln/StateCommand.h"

#include <memory>

#include "core/app/KilnApplication.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/PlayerData.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/storage/PersistentData.h"
#include "frontend/StartupScreens.h"
#include "race/ghosts/Ghost.h"
#include "race/ghosts/GhostFileService.h"
#include "screens/postrace/PostRaceViews.h"
#include "screens/race/HeadlessTimedRace.h"
#include "vehicles/VehicleCustomisationData.h"

namespace kiln {

namespace {

// Whether the lap's ghost file is where the ghost file service keeps it, and reads as that lap.
std::string GhostFileState(const GhostFileService& ghosts, const std::string& trackId, const std::string& playerId,
                           std::int32_t time) {
    const engine::PersistentData* files = ghosts.Env().Files;
    const std::string path = ghosts.LocalGhostPath(trackId, playerId, time);
    // Having no file store counts the same as having no file, so the caller needs no separate case
    // for it.
    if (files == nullptr || !files->FileExists(path)) return "missing";
    const std::unique_ptr<Ghost> ghost = ghosts.LoadGhostFromFile(path);
    // Loading is not enough: a ghost with time 61240 found where 61234 was asked for is
    // "unreadable", as is one that fails validation for this track.
    if (!ghost || ghost->Time != time || !GhostFileService::ValidateGhost(*ghost, trackId)) return "unreadable";
    return "kept";
}

}  // namespace

std::vector<std::string> PlayerStateLines(StartupContext& context) {
    std::vector<std::string> lines;
    // The conditional yields a temporary shared pointer, and binding it to a reference keeps it
    // alive to the end of the function, so the player data stays held while it is read.
    const std::shared_ptr<PlayFabPlayerSession>& session =
        context.Application != nullptr ? context.Application->PlayerSession() : std::shared_ptr<PlayFabPlayerSession>();
    const PlayerData* player = session ? session->GetDatabase<PlayerData>() : nullptr;
    if (player == nullptr) {
        lines.push_back("signed out");
        return lines;
    }
    lines.push_back("player " + session->Id());
    lines.push_back("level " + std::to_string(player->Level()));
    lines.push_back("points " + std::to_string(player->Points()));
    for (const auto& [currency, value] : player->Currencies()) {
        lines.push_back("balance " + currency + " " + std::to_string(value.Balance));
    }
    // Bought, not free: what the player's inventory holds.
    if (const VehicleCustomisationData* catalogue = context.Catalogue) {
        // Ownership is asked per catalogue entry, so an owned id that the catalogue lacks gets no
        // line.
        for (const auto& [id, car] : catalogue->Vehicles) {
            if (player->OwnsVehicle(id)) lines.push_back("owns " + id);
        }
        for (const auto& [id, item] : catalogue->Items) {
            if (player->OwnsVisualCustomisationItem(id)) lines.push_back("owns " + id);
        }
    }
    if (const auto& equipped = player->EquippedVehicleIds()) {
        for (const auto& [classId, vehicleId] : *equipped) lines.push_back("equipped " + classId + " " + vehicleId);
    }
    if (const auto& setups = player->VehicleSetupData()) {
        for (const auto& [vehicleId, setup] : *setups) {
            lines.push_back("look " + vehicleId + " " + engine::ClientJsonPlugin::SerializeObject(setup));
        }
    }
    for (const auto& [trackId, result] : player->TrackResults()) {
        // Entries without a positive time are skipped, so GhostFileState is never asked about a
        // lap that has none.
        if (!result || result->Time() <= 0) continue;
        std::string line = "track " + trackId + " best " + RaceTimeText(result->Time()) + ", medal " + MedalName(result->Medal());
        if (context.GhostFiles) {
            line += ", ghost file " + GhostFileState(*context.GhostFiles, trackId, session->Id(), result->Time());
        }
        lines.push_back(line);
    }
    if (const auto& challenges = player->Challenges()) {
        for (const PlayerData::ChallengeReward& reward : challenges->RewardSets) {
            lines.push_back("challenge " + reward.Id + " " + (reward.Claimed ? "claimed" : "open"));
        }
    }
    return lines;
}

}  // namespace kiln
