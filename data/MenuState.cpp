/*
 * Holds what the menus remember for one player: the race session, challenges, ghost and control
 * settings, unseen items and a snapshot of pending rewards. Challenges and control schemes exist
 * in two forms, a saved one listed in the field table and a working one. OnDeserialized builds the
 * working form and OnBeforeSerialize writes it back, so changes made in between belong in the
 * working form. StartRaceSession has to name the track before UpdateChallengeProgressForLap can
 * credit a lap to it.
 */
#include "data/MenuState.h"

#include "core/log/Logger.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/fields/CopyFields.h"
#include "vehicles/VehicleCustomisationData.h"

#include <algorithm>
#include <utility>

namespace kiln {

// The nested types need tables of their own because MenuState's table lists members made of them.
// LoadOrReset also walks MenuState's table, so a public field left out of it is not put back to
// its initial value there.
KILN_FIELD_TABLE(MenuState::RaceSession, engine::Reflected, KILN_FIELD(RaceType), KILN_FIELD(TrackId),
                 KILN_FIELD(PreviousPersonalBest), KILN_FIELD(PersonalBest), KILN_FIELD(LastFinishTime),
                 KILN_FIELD(CompletedLaps), KILN_FIELD(MinimumDisplayedFPS), KILN_FIELD(WasPBRun))

KILN_FIELD_TABLE(MenuState::UnseenVisualCustomisationData, engine::Reflected, KILN_FIELD(VehicleClassId),
                 KILN_FIELD(VehicleId), KILN_FIELD(VehicleCustomisationCategory))

KILN_FIELD_TABLE(MenuState, Serializable, KILN_FIELD(GameSummary), KILN_FIELD(ActiveRaceSession),
                 KILN_FIELD(LastClientVersion), KILN_FIELD(GhostVisibilityOn), KILN_FIELD(GhostPersonalBest),
                 KILN_FIELD(GhostBrakingVisibilityOn), KILN_FIELD(GhostRacingLineVisibilityOn),
                 KILN_FIELD(GhostNamePlates), KILN_FIELD(GhostPlaybackOffsetMillis), KILN_FIELD(ShowTrackSkillRating),
                 KILN_FIELD(ShowRMPrizeConfirmation), KILN_FIELD(ActiveControlSchemeIndex),
                 KILN_FIELD(CustomControlsAutoAccelerate), KILN_FIELD(DefaultControlsAutoAccelerate),
                 KILN_FIELD(CustomControlSchemeRaw), KILN_FIELD(DefaultControlSchemeRaw),
                 KILN_FIELD(UnseenVisualCustomisations), KILN_FIELD(SeenEvents), KILN_FIELD(ChallengesState),
                 KILN_FIELD(SeenStoreItemsTimeStamp))

namespace {

// Four controls of four floats each (x, y, width, height), in the order left, right, brake,
// accelerator. The brake, for instance, takes elements 8 to 11.
constexpr std::size_t RawControlSchemeLength = 16;

std::optional<UserTouchInputControlScheme> SchemeFromRaw(const std::optional<std::vector<float>>& raw,
                                                         bool autoAccelerate) {
    // A missing array or one of another length gives no scheme at all, which also keeps the fixed
    // indexing below within bounds.
    if (!raw || raw->size() != RawControlSchemeLength) {
        return std::nullopt;
    }
    const auto rect = [&raw](int control) {
        const std::size_t i = static_cast<std::size_t>(control) * 4;
        return UserTouchInputControlScheme::Rect{(*raw)[i], (*raw)[i + 1], (*raw)[i + 2], (*raw)[i + 3]};
    };
    UserTouchInputControlScheme scheme;
    scheme.AutoAccelerate = autoAccelerate;
    scheme.Left = rect(0);
    scheme.Right = rect(1);
    scheme.Brake = rect(2);
    scheme.Accelerator = rect(3);
    return scheme;
}

void SchemeToRaw(const UserTouchInputControlScheme& scheme, bool& autoAccelerate,
                 std::optional<std::vector<float>>& raw) {
    autoAccelerate = scheme.AutoAccelerate;
    // An array of the right length is reused, since all 16 values are overwritten; anything else
    // is replaced first, because SetControlFromRect does not grow its destination.
    if (!raw || raw->size() != RawControlSchemeLength) {
        raw = std::vector<float>(RawControlSchemeLength, 0.0f);
    }
    MenuState::SetControlFromRect(*raw, 0, scheme.Left);
    MenuState::SetControlFromRect(*raw, 1, scheme.Right);
    MenuState::SetControlFromRect(*raw, 2, scheme.Brake);
    MenuState::SetControlFromRect(*raw, 3, scheme.Accelerator);
}

}  // namespace

// ---- Race session ----

void MenuState::RaceSession::Start(const std::string& trackId, kiln::RaceType raceType, std::int32_t personalBest) {
    // Both bests start at the same time, so until a lap beats it PersonalBestComparisonTime gives
    // personalBest whichever branch it takes. A negative value means there is no best yet.
    TrackId = trackId;
    RaceType = raceType;
    PreviousPersonalBest = personalBest;
    PersonalBest = personalBest;
}

void MenuState::RaceSession::SetNewLapTime(std::int32_t finishTime) {
    // A best below zero is beaten by any real finish, while an equal time is not a new best. From
    // -1, a finish of 60000 gives previous -1 and best 60000; a following 58000 gives previous
    // 60000 and best 58000.
    if (finishTime > 0 && (finishTime < PersonalBest || PersonalBest < 0)) {
        PreviousPersonalBest = PersonalBest;
        PersonalBest = finishTime;
        WasPBRun = true;
    } else {
        WasPBRun = false;
    }
    LastFinishTime = finishTime;
    ++CompletedLaps;
}

void MenuState::RaceSession::SetIncompleteLap() {
    // The bests and the lap count stay as they are; -1 marks that there is no finish time.
    WasPBRun = false;
    LastFinishTime = -1;
}

std::int32_t MenuState::RaceSession::PersonalBestComparisonTime() const {
    // After a record lap PersonalBest is already that lap's own time, so comparing with it would
    // always show no difference. With best 58000 just set over 60000 this gives 60000; a later
    // 59000 is compared with 58000.
    if (LastFinishTime > 0 && WasPBRun && PersonalBest >= LastFinishTime) {
        return PreviousPersonalBest;
    }
    return PersonalBest;
}

// ---- Loading and saving ----

std::string MenuState::FileNameFor(const std::string& titleId, const std::string& playerId) {
    return titleId + "-" + playerId + "-Prefs";
}

void MenuState::OnDeserialized() {
    // The working challenges are rebuilt from the saved states, so the ones held before a load do
    // not survive it.
    Challenges.clear();
    if (ChallengesState) {
        for (const auto& [key, state] : *ChallengesState) {
            Challenges.insert_or_assign(key, std::make_unique<Challenge>(state));
        }
    } else {
        ChallengesState.emplace();
    }
    // These optional members may be absent from a record. Filling them here lets later code start
    // from an empty value instead of none.
    if (!UnseenVisualCustomisations) {
        UnseenVisualCustomisations.emplace();
    }
    if (!ActiveRaceSession) {
        ActiveRaceSession.emplace();
    }
    if (!SeenEvents) {
        SeenEvents.emplace();
    }
    // The auto-accelerate flags are saved beside the arrays, so they are joined with the
    // rectangles only here.
    CustomControlScheme = SchemeFromRaw(CustomControlSchemeRaw, CustomControlsAutoAccelerate);
    DefaultControlScheme = SchemeFromRaw(DefaultControlSchemeRaw, DefaultControlsAutoAccelerate);
    if (!GameSummary) {
        GameSummary.emplace();
    }
    // Runs after each load, on a summary that was read as well as on a new one.
    GameSummary->BeginSession();
}

void MenuState::OnBeforeSerialize() {
    // With no working scheme the raw array is left alone, so what was loaded is saved again
    // unchanged.
    if (CustomControlScheme) {
        SchemeToRaw(*CustomControlScheme, CustomControlsAutoAccelerate, CustomControlSchemeRaw);
    }
    if (DefaultControlScheme) {
        SchemeToRaw(*DefaultControlScheme, DefaultControlsAutoAccelerate, DefaultControlSchemeRaw);
    }
    // Emptied first so that a challenge no longer in Challenges also leaves the saved states.
    ChallengesState.emplace();
    for (const auto& [key, challenge] : Challenges) {
        ChallengesState->insert_or_assign(key, challenge->CurrentState());
    }
}

bool MenuState::LoadOrReset(const std::string& fileName) {
    if (Deserialize(fileName)) {
        return true;
    }
    Logger::LogWarning("The menu state " + fileName + " could not be read; starting from a new record.");
    // Back to the values of a new record (the editor fields stay), then set
    // up as after any load.
    const MenuState fresh;
    // Inherited and non-public fields are skipped, which keeps the record's base data in place.
    for (const engine::FieldInfo& field : GetFieldTable().Fields()) {
        if (field.IsPublic() && !field.IsInherited()) {
            field.Set(*this, field.Get(fresh));
        }
    }
    // The working members are not in the field table, so the loop above does not reach them.
    // OnDeserialized comes last because it builds the challenges and schemes from the fields just
    // reset, and ClearTemporaryState would empty the challenges again.
    CustomControlScheme.reset();
    DefaultControlScheme.reset();
    ClearTemporaryState();
    OnDeserialized();
    return false;
}

void MenuState::SetControlFromRect(std::vector<float>& destination, int controlIndex,
                                   const UserTouchInputControlScheme::Rect& rect) {
    const std::size_t i = static_cast<std::size_t>(controlIndex) * 4;
    // An index past the end is ignored and nothing is written. For 16 floats index 3 ends at
    // element 15 and fits, while index 4 would need element 19.
    if (i + 3 >= destination.size()) {
        return;
    }
    destination[i] = rect.x;
    destination[i + 1] = rect.y;
    destination[i + 2] = rect.width;
    destination[i + 3] = rect.height;
}

void MenuState::VerifyClientVersion(std::int32_t clientVersion) {
    if (clientVersion == LastClientVersion) {
        return;
    }
    // Any change of version, up or down, drops the temporary state, including the working
    // challenges. What else is reset depends on the version last stored: up to 3 the ghost
    // settings and progression, for 4 the progression alone, and above that nothing more.
    ClearTemporaryState();
    if (LastClientVersion <= 3) {
        GhostPlaybackOffsetMillis = 0;
        GhostVisibilityOn = true;
        GhostPersonalBest = false;
        GhostBrakingVisibilityOn = false;
        GhostRacingLineVisibilityOn = false;
        GhostNamePlates = false;
        ClearProgressionState();
    } else if (LastClientVersion == 4) {
        ClearProgressionState();
    }
    // Stored last, because the branches above still need the old number.
    LastClientVersion = clientVersion;
}

void MenuState::ClearTemporaryState() {
    SelectionState = MenuSelectionState();
    CarCustomisationState = CarCustomisationSelectionState();
    Challenges.clear();
    CurrencyDisplay.Clear();
    UnseenRewards.Clear();
    // With the earliest possible time stored, HasNewStoreItems reports new items again.
    SeenStoreItemsTimeStamp = engine::DateTime::MinValue;
}

void MenuState::ClearProgressionState() {
    ShowTrackSkillRating = false;
    // Calling emplace on a filled optional discards its content, so this empties the list and
    // leaves it present.
    UnseenVisualCustomisations.emplace();
    SeenEvents.emplace();
    ActiveRaceSession = RaceSession();
    GameSummary = kiln::GameSummary();
    // A new summary needs its session begun here, as OnDeserialized does after a load.
    GameSummary->BeginSession();
}

void MenuState::StartRaceSession(const std::string& trackId, kiln::RaceType raceType, std::int32_t personalBest) {
    // Progress from earlier laps is marked as seen first, so what shows as unseen afterwards comes
    // from this session.
    SetAllChallengesSeen();
    if (!ActiveRaceSession) {
        ActiveRaceSession.emplace();
    }
    ActiveRaceSession->Start(trackId, raceType, personalBest);
}

// ---- Challenges ----

void MenuState::UpdateChallengeProgressForLap(float metersTravelled, float driftMetersTravelled,
                                              std::int32_t finishTime, const std::vector<std::int32_t>* medalTimes) {
    const bool finished = finishTime > 0;
    // An unfinished lap, or a track without medal times, counts as no medal. Such a lap is still
    // passed on below with its distances and finished set to false, and each challenge decides
    // what it counts.
    const Medal medal =
        finished && medalTimes != nullptr ? TitleData::Track::MedalForTime(*medalTimes, finishTime) : Medal::None;
    if (!ActiveRaceSession) {
        ActiveRaceSession.emplace();
    }
    for (auto& [key, challenge] : Challenges) {
        if (challenge->IsActive()) {
            challenge->UpdateChallengeProgressForLap(ActiveRaceSession->TrackId, ActiveRaceSession->RaceType, medal,
                                                     metersTravelled, driftMetersTravelled, finished);
        }
    }
}

bool MenuState::AnyChallengeClaimable() const {
    return std::any_of(Challenges.begin(), Challenges.end(), [](const auto& entry) {
        // Claimable means active, complete and not yet claimed; ActiveChallengeCount below leaves
        // out completed ones, so a challenge waiting to be claimed is not in that number.
        return entry.second->IsActive() && entry.second->Complete() && !entry.second->Claimed();
    });
}

std::int32_t MenuState::ActiveChallengeCount() const {
    return static_cast<std::int32_t>(std::count_if(Challenges.begin(), Challenges.end(), [](const auto& entry) {
        return entry.second->IsActive() && !entry.second->Complete();
    }));
}

bool MenuState::AnyChallengeNew() const {
    return std::any_of(Challenges.begin(), Challenges.end(),
                       [](const auto& entry) { return entry.second->IsActive() && entry.second->New(); });
}

// Returns whether any challenge changed. The loop does not stop at the first one, since each new
// challenge has to be marked.
bool MenuState::SetNewChallengesSeen() {
    bool any = false;
    for (auto& [key, challenge] : Challenges) {
        if (challenge->IsActive() && challenge->New()) {
            challenge->SetSeen();
            any = true;
        }
    }
    return any;
}

bool MenuState::SetAllChallengesSeen() {
    bool any = false;
    for (auto& [key, challenge] : Challenges) {
        // Inactive challenges are marked too, unlike in HasUnseenChallengeProgress, which looks at
        // active ones only.
        if (challenge->HasUnseenProgress(false)) {
            challenge->SetProgressSeen();
            any = true;
        }
    }
    return any;
}

bool MenuState::HasUnseenChallengeProgress(bool requireCompletion) const {
    return std::any_of(Challenges.begin(), Challenges.end(), [requireCompletion](const auto& entry) {
        return entry.second->IsActive() && entry.second->HasUnseenProgress(requireCompletion);
    });
}

bool MenuState::HasActiveChallengesOnTrack(const std::string& trackId, kiln::RaceType raceType) const {
    return std::any_of(Challenges.begin(), Challenges.end(), [&](const auto& entry) {
        return entry.second->IsActive() && !entry.second->Complete() &&
               entry.second->IsChallengeCompleteable(trackId, raceType);
    });
}

// ---- Store and customisation items ----

bool MenuState::HasNewStoreItems() const { return TitleData::UTCServerTime() > SeenStoreItemsTimeStamp; }

void MenuState::SetVisualCustomisationItemUnseen(const std::string& itemId, const std::string& vehicleClassId,
                                                 const std::string& vehicleId,
                                                 std::optional<VehicleCustomisationCategory> category) {
    if (!UnseenVisualCustomisations) {
        UnseenVisualCustomisations.emplace();
    }
    // The first entry for an item wins; a second call does not update its class, vehicle or
    // category.
    if (UnseenVisualCustomisations->contains(itemId)) {
        Logger::LogWarning("Already contains unseen visual customisation state for " + itemId);
        return;
    }
    UnseenVisualCustomisationData entry;
    entry.VehicleClassId = vehicleClassId;
    entry.VehicleId = vehicleId;
    entry.VehicleCustomisationCategory = category;
    UnseenVisualCustomisations->insert_or_assign(itemId, std::move(entry));
}

void MenuState::SetVisualCustomisationItemSeen(const std::string& itemId) {
    if (!UnseenVisualCustomisations || !UnseenVisualCustomisations->contains(itemId)) {
        Logger::LogWarning("No unseen visual customisation state for " + itemId);
        return;
    }
    UnseenVisualCustomisations->erase(itemId);
}

bool MenuState::HasNewVisualCustomisations() const {
    return UnseenVisualCustomisations && !UnseenVisualCustomisations->empty();
}

bool MenuState::IsVisualCustomisationItemNew(const std::string& itemId) const {
    return UnseenVisualCustomisations && UnseenVisualCustomisations->contains(itemId);
}

bool MenuState::HasNewVisualCustomisationsForVehicleClassId(const std::string& vehicleClassId) const {
    return UnseenVisualCustomisations &&
           std::any_of(UnseenVisualCustomisations->begin(), UnseenVisualCustomisations->end(), [&](const auto& entry) {
               // An empty class id means the item is not tied to one class, so it counts as new
               // for every class.
               return entry.second.VehicleClassId.empty() || entry.second.VehicleClassId == vehicleClassId;
           });
}

bool MenuState::HasNewVisualCustomisationsForVehicle(const std::string& vehicleId) const {
    return UnseenVisualCustomisations &&
           std::any_of(UnseenVisualCustomisations->begin(), UnseenVisualCustomisations->end(), [&](const auto& entry) {
               // The item can be the vehicle itself, in which case its id is the key. An empty
               // vehicle id fits every vehicle.
               return entry.first == vehicleId || entry.second.VehicleId.empty() || entry.second.VehicleId == vehicleId;
           });
}

bool MenuState::HasNewVisualCustomisationsInCategory(const std::string& vehicleId,
                                                     VehicleCustomisationCategory category) const {
    return UnseenVisualCustomisations &&
           std::any_of(UnseenVisualCustomisations->begin(), UnseenVisualCustomisations->end(), [&](const auto& entry) {
               // An entry saved without a category equals none of them, so it shows up in the
               // vehicle check above but never here.
               return (entry.second.VehicleId.empty() || entry.second.VehicleId == vehicleId) &&
                      entry.second.VehicleCustomisationCategory == category;
           });
}

bool MenuState::HasNewVisualCustomisationsInSelectedVehicleCategory(VehicleCustomisationCategory category) const {
    return HasNewVisualCustomisationsInCategory(CarCustomisationState.SelectedVehicleId, category);
}

const std::optional<UserTouchInputControlScheme>& MenuState::ActiveControlScheme() const {
    // Index -1 selects the custom scheme and any other value the default one. The result refers to
    // the member itself and may be empty when no valid scheme was loaded.
    return ActiveControlSchemeIndex == -1 ? CustomControlScheme : DefaultControlScheme;
}

// ---- Currency display ----

bool MenuState::CurrencyDisplayState::TryGetValue(const std::string& currencyId, std::int32_t& value) const {
    const auto found = mPairs.find(currencyId);
    // Remove can leave a currency with an empty list, which counts the same as an unknown
    // currency.
    if (found == mPairs.end() || found->second.empty()) {
        value = 0;
        return false;
    }
    // The front entry decides what is shown. With 100 under one tag followed by 80 under another,
    // removing the first tag makes the value 80.
    value = found->second.front().Value;
    return true;
}

void MenuState::CurrencyDisplayState::Remove(const std::string& tag) {
    for (auto& [currencyId, pairs] : mPairs) {
        // Walking from the back keeps the indices still to be visited valid after an erase. The
        // test reads i before lowering it, so the unsigned index stops at 0 without wrapping
        // inside the loop.
        for (std::size_t i = pairs.size(); i-- > 0;) {
            if (pairs[i].Tag == tag) {
                pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

// ---- Reward snapshot ----

bool MenuState::UnseenRewardState::AnyUnseenRewards() const {
    // An unlocked tier or a changed currency balance alone does not count as an unseen reward
    // here.
    return !UnseenChallengeRewards.empty() || InitialXP != NewXP || !UnseenVisualCustomisationItemIds.empty();
}

void MenuState::UnseenRewardState::Clear() { *this = UnseenRewardState(); }

// Works out what a finish will bring by comparing it with the stored result, so playerData must
// not include that finish yet; otherwise the old and new values would match and no gain would
// show.
void MenuState::UnseenRewardState::TakeRewardSnapshot(const TitleData& titleData, const PlayerData& playerData,
                                                      const VehicleCustomisationData* vehicleCustomisationData,
                                                      const std::string& trackId, std::int32_t finishTime) {
    Clear();
    const TitleData::Track* track = trackId.empty() ? nullptr : titleData.FindTrack(trackId);
    if (track != nullptr) {
        const PlayerData::TrackResult* result = playerData.FindTrackResult(trackId);
        // -1 stands for a track without a result, matching the negative best times used by
        // RaceSession.
        const std::int32_t oldTime = result != nullptr ? result->Time() : -1;
        const Medal oldMedal = result != nullptr ? result->Medal() : Medal::None;
        InitialTrackTime = oldTime;
        NewTrackTime = finishTime;
        InitialXP = playerData.Points();
        const float xpPerMillisecond = titleData.Parameters() ? titleData.Parameters()->XPPerMillisecond : 0.0f;
        const std::int32_t a = track->PointsForTrackTimeMedals(oldTime, xpPerMillisecond);
        const std::int32_t b = track->PointsForTrackTimeMedals(finishTime, xpPerMillisecond);
        // Only an improvement adds points, so a slower lap never lowers the total. With 1000
        // points, a rise from 300 to 450 for the track gives 1150, and a fall to 200 leaves 1000.
        NewXP = playerData.Points() + (a < b ? b - a : 0);
        const std::vector<std::int32_t>& medalTimes = track->MedalTimes();
        // Element 0 is the bronze time, the slowest that earns a medal. Together with no old medal
        // this means the finish wins the track's first medal, so one more counts towards the next
        // tier.
        if (finishTime > 0 && track->RaceType() == RaceType::Campaign && !medalTimes.empty() &&
            medalTimes[0] >= finishTime && oldMedal == Medal::None) {
            const std::string next = playerData.NextUnlockTierId();
            const auto tier = playerData.TierResults().find(next);
            // Exactly one medal short, such as 9 of 10, means this medal opens the tier.
            if (tier != playerData.TierResults().end() &&
                tier->second->MedalLockCount - tier->second->MedalLockProgress == 1) {
                UnlockedTierId = next;
            }
        }
        // This looks up the track's own tier, unlike the search above for the next tier to unlock.
        const auto tier = playerData.TierResults().find(track->TierId());
        if (finishTime > 0 && track->RaceType() == RaceType::Campaign && !medalTimes.empty() &&
            medalTimes[0] >= finishTime && tier != playerData.TierResults().end() &&
            vehicleCustomisationData != nullptr) {
            for (const auto& [itemId, item] : vehicleCustomisationData->Items) {
                const int lock = static_cast<int>(item->LockMedalType());
                // The lock medal is used as an index into medalTimes, so None (-1) and medals
                // without a time are ruled out before the cast to an unsigned type.
                if (!item->IsLocked || item->LockTierId() != track->TierId() || item->LockMedalType() == Medal::None ||
                    lock < 0 || static_cast<std::size_t>(lock) >= medalTimes.size()) {
                    continue;
                }
                // The finish must reach the lock's medal, the old result must be below it, and one
                // medal must be lacking. With times 70000, 65000 and 60000, a finish of 64000
                // after a bronze counts for a silver lock that has 4 of 5, but not for a gold one.
                if (medalTimes[static_cast<std::size_t>(lock)] >= finishTime &&
                    static_cast<int>(oldMedal) < lock &&
                    item->LockMedalCount() - tier->second->GetMedalTypeCount(item->LockMedalType()) == 1) {
                    UnseenVisualCustomisationItemIds.push_back(itemId);
                }
            }
        }
        InitialRewardedPlayerLevel = playerData.RewardedPlayerLevel();
    }
    // Balances are recorded even when no track was given or found, so a snapshot can be taken
    // outside a race.
    for (const auto& [currencyId, currency] : playerData.Currencies()) {
        Currencies.insert_or_assign(currencyId, currency.Balance);
    }
}

}  // namespace kiln
