#pragma once

#include "core/records/Serializable.h"
#include "data/Challenge.h"
#include "data/Enumerations.h"
#include "data/GameSummary.h"
#include "engine/containers/OrderedMap.h"
#include "engine/fields/FieldTable.h"
#include "engine/time/DateTime.h"
#include "vehicles/VehicleSetupData.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiln {

class PlayerData;
class TitleData;
class VehicleCustomisationData;

// One touch control layout: the steer-left, steer-right, brake and
// accelerator areas in the layout's canvas units.
struct UserTouchInputControlScheme {
    struct Rect {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        bool operator==(const Rect&) const = default;
    };
    bool AutoAccelerate = false;
    Rect Left;
    Rect Right;
    Rect Brake;
    Rect Accelerator;
};

// The per-player client state kept on the device: menu selections, the race
// session with its personal bests, challenges and their progress, ghost
// options, control layouts, what the player has already seen, the reward
// snapshot and the current game-session summary. Saved through the
// field-by-field JSON serializer under title id + "-" + player id + "-Prefs".
class MenuState : public Serializable {
    KILN_REFLECT(MenuState)

public:
    struct RaceSession : engine::Reflected {
        KILN_REFLECT(RaceSession)
        kiln::RaceType RaceType = kiln::RaceType::Campaign;
        std::string TrackId;
        std::int32_t PreviousPersonalBest = -1;
        std::int32_t PersonalBest = -1;
        std::int32_t LastFinishTime = -1;  // -1: the last run did not finish
        std::int32_t CompletedLaps = 0;
        std::int32_t MinimumDisplayedFPS = 0;
        bool WasPBRun = false;

        void Start(const std::string& trackId, kiln::RaceType raceType, std::int32_t personalBest);
        void SetNewLapTime(std::int32_t finishTime);
        void SetIncompleteLap();
        std::int32_t PersonalBestComparisonTime() const;
    };

    struct UnseenVisualCustomisationData : engine::Reflected {
        KILN_REFLECT(UnseenVisualCustomisationData)
        std::string VehicleClassId;  // empty: any class
        std::string VehicleId;       // empty: any car
        std::optional<kiln::VehicleCustomisationCategory> VehicleCustomisationCategory;
    };

    struct MenuSelectionState {
        kiln::RaceType SelectedRaceType = kiln::RaceType::Tutorial;
        std::string SelectedRegion;
        std::string SelectedTier;
        std::string SelectedTrack;
        bool PreviewRace = false;
        bool PendingTierUnlock = false;
    };

    struct CarCustomisationSelectionState {
        std::string SelectedVehicleClassId;
        std::string SelectedVehicleId;
    };

    class CurrencyDisplayState {
    public:
        struct Pair {
            std::string Tag;
            std::int32_t Value = 0;
        };
        bool TryGetValue(const std::string& currencyId, std::int32_t& value) const;
        void Remove(const std::string& tag);
        void Clear() { mPairs.clear(); }
        engine::OrderedMap<std::string, std::vector<Pair>>& Pairs() { return mPairs; }

    private:
        engine::OrderedMap<std::string, std::vector<Pair>> mPairs;
    };

    struct UnseenRewardState {
        std::int32_t InitialTrackTime = -1;
        std::int32_t NewTrackTime = -1;
        std::int32_t InitialXP = 0;
        std::int32_t NewXP = 0;
        std::int32_t InitialRewardedPlayerLevel = 0;
        std::optional<std::string> UnlockedTierId;
        engine::OrderedMap<std::string, std::int32_t> Currencies;  // balance before
        std::vector<std::string> UnseenVisualCustomisationItemIds;
        std::vector<std::string> UnseenChallengeIds;
        std::vector<kiln::Reward> UnseenChallengeRewards;

        std::int32_t PointsDelta() const { return NewXP - InitialXP; }
        bool AnyUnseenRewards() const;
        void Clear();
        // Taken by the post-race claim screen before it submits a result.
        void TakeRewardSnapshot(const TitleData& titleData, const PlayerData& playerData,
                                const VehicleCustomisationData* vehicleCustomisationData, const std::string& trackId,
                                std::int32_t finishTime);
    };

    // ---- Saved fields ----
    std::optional<kiln::GameSummary> GameSummary;
    std::optional<RaceSession> ActiveRaceSession;
    std::int32_t LastClientVersion = -1;
    bool GhostVisibilityOn = true;
    bool GhostPersonalBest = false;
    bool GhostBrakingVisibilityOn = false;
    bool GhostRacingLineVisibilityOn = false;
    bool GhostNamePlates = false;
    std::int32_t GhostPlaybackOffsetMillis = 0;
    bool ShowTrackSkillRating = false;
    bool ShowRMPrizeConfirmation = false;
    std::int32_t ActiveControlSchemeIndex = 0;  // -1: the custom layout
    bool CustomControlsAutoAccelerate = true;
    bool DefaultControlsAutoAccelerate = true;
    std::optional<std::vector<float>> CustomControlSchemeRaw;
    std::optional<std::vector<float>> DefaultControlSchemeRaw;
    std::optional<engine::OrderedMap<std::string, UnseenVisualCustomisationData>> UnseenVisualCustomisations;
    std::optional<engine::OrderedMap<std::string, bool>> SeenEvents;
    std::optional<engine::OrderedMap<std::string, Challenge::ChallengeState>> ChallengesState;
    engine::DateTime SeenStoreItemsTimeStamp = engine::DateTime::MinValue;

    // ---- Working state ----
    engine::OrderedMap<std::string, std::unique_ptr<Challenge>> Challenges;
    MenuSelectionState SelectionState;
    CarCustomisationSelectionState CarCustomisationState;
    std::optional<UserTouchInputControlScheme> CustomControlScheme;
    std::optional<UserTouchInputControlScheme> DefaultControlScheme;
    CurrencyDisplayState CurrencyDisplay;
    UnseenRewardState UnseenRewards;
    bool SeenAccountPromptReminder = false;

    MenuState() = default;

    // The record's file name for a player.
    static std::string FileNameFor(const std::string& titleId, const std::string& playerId);

    static void SetControlFromRect(std::vector<float>& destination, int controlIndex,
                                   const UserTouchInputControlScheme::Rect& rect);
    void VerifyClientVersion(std::int32_t clientVersion);
    void ClearTemporaryState();
    void ClearProgressionState();

    void ClearMenuSelections() { SelectionState = MenuSelectionState(); }
    void StartRaceSession(const std::string& trackId, kiln::RaceType raceType, std::int32_t personalBest);
    void EndRaceSession() { ActiveRaceSession = RaceSession(); }

    // ---- Challenges ----
    void UpdateChallengeProgressForLap(float metersTravelled, float driftMetersTravelled, std::int32_t finishTime,
                                       const std::vector<std::int32_t>* medalTimes);
    bool AnyChallengeClaimable() const;
    std::int32_t ActiveChallengeCount() const;
    bool AnyChallengeNew() const;
    bool SetNewChallengesSeen();
    bool SetAllChallengesSeen();
    bool HasUnseenChallengeProgress(bool requireCompletion) const;
    bool HasActiveChallengesOnTrack(const std::string& trackId, kiln::RaceType raceType) const;

    // ---- Store and customisation items ----
    void SetStoreItemsSeen(engine::DateTime nextResetTime) { SeenStoreItemsTimeStamp = nextResetTime; }
    bool HasNewStoreItems() const;
    void SetVisualCustomisationItemUnseen(const std::string& itemId, const std::string& vehicleClassId,
                                          const std::string& vehicleId,
                                          std::optional<VehicleCustomisationCategory> category);
    void SetVisualCustomisationItemSeen(const std::string& itemId);
    bool HasNewVisualCustomisations() const;
    bool IsVisualCustomisationItemNew(const std::string& itemId) const;
    bool HasNewVisualCustomisationsForVehicleClassId(const std::string& vehicleClassId) const;
    bool HasNewVisualCustomisationsForVehicle(const std::string& vehicleId) const;
    bool HasNewVisualCustomisationsInCategory(const std::string& vehicleId, VehicleCustomisationCategory category) const;
    bool HasNewVisualCustomisationsInSelectedVehicleCategory(VehicleCustomisationCategory category) const;

    // The custom layout when the index is -1, else the preset one; either may be absent.
    const std::optional<UserTouchInputControlScheme>& ActiveControlScheme() const;

    // Loads the record; a file that does not read (truncated, edited by hand)
    // leaves a new record with a logged warning. False in that case.
    bool LoadOrReset(const std::string& fileName);

    // Run by every save and load; public so a record made in code can be set
    // up as a loaded one.
    void OnBeforeSerialize() override;
    void OnDeserialized() override;
};

}  // namespace kiln
