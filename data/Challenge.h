#pragma once

#include "data/Enumerations.h"
#include "data/TitleData.h"
#include "engine/fields/EnumInfo.h"
#include "engine/random/Random.h"
#include "engine/rendering/Texture2D.h"
#include "engine/scene/Object.h"
#include "engine/time/DateTime.h"
#include "ui/controllers/UIEvents.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace kiln {

class LocalisationData;
class ResourceManager;

// An amount of one currency with its localised name and pictures.
class Reward {
public:
    const std::string& Id() const { return mId; }
    std::int32_t Value() const { return mValue; }
    const std::string& Text() const { return mText; }
    // Null until fetched, and when the resource is missing.
    engine::Texture2D* Icon() const { return mIcon.Get(); }
    engine::Texture2D* Thumbnail() const { return mThumbnail.Get(); }

    void Set(const std::string& id, std::int32_t value);
    // Text = the localised name of the currency (CURRENCY_<ID>_X), marked when missing.
    void Localise(const LocalisationData& localisationData);
    // Looks the pictures not yet held up among the loaded "UI-Rewards":
    // "Icon_Currency<ID>_64" and "Thumbnail_StoreCurrency<ID>_256".
    void FetchResources(const ResourceManager& resources);
    void ReleaseResources();

private:
    std::string mId;
    std::int32_t mValue = 0;
    std::string mText;
    engine::Ref<engine::Texture2D> mIcon;
    engine::Ref<engine::Texture2D> mThumbnail;
};

// Where a tap on a challenge leads; the challenges screen posts it to the
// menu root.
struct ChallengeHotLinkEvent : UIEvent {
    enum class EventId : std::int32_t { RegionSelect = 0, DailyRace = 1, RacePreview = 2 };
    EventId Id = EventId::RegionSelect;
    std::string TrackId;

    ChallengeHotLinkEvent() = default;
    ChallengeHotLinkEvent(EventId id, std::string trackId) : Id(id), TrackId(std::move(trackId)) {}
};

// What the track choice reads of the player's progress (the player data).
class IChallengePlayerProgress {
public:
    virtual ~IChallengePlayerProgress() = default;
    // Track results of race type Campaign.
    virtual std::int32_t CampaignTrackResultCount() const = 0;
    virtual bool HasTierResult(const std::string& tierId) const = 0;
    virtual bool IsTierUnlocked(const std::string& tierId) const = 0;
    // Whether the track at that index of its tier is still locked.
    virtual bool IsTrackLocked(const std::string& tierId, std::int32_t trackIndex) const = 0;
};

// One challenge the player holds for a challenge period: its kind and target
// from the title data, its track, its progress (saved with the menu state).
class Challenge {
public:
    enum class FunctionType {
        SpecificEvent = 0,
        EventEasyMedBronzeMedal = 1,
        EventEasyMedSilverMedal = 2,
        EventEasyMedGoldMedal = 3,
        EventHardBronzeMedal = 4,
        EventHardSilverMedal = 5,
        EventHardGoldMedal = 6,
        EventExpertBronzeMedal = 7,
        EventExpertSilverMedal = 8,
        EventExpertGoldMedal = 9,
        EventKilometers = 10,
        EventDriftKilometers = 11,
        DailyRaces = 12,
        DailyRaceKilometers = 13,
        DailyRaceDriftKilometers = 14,
    };

    // The part saved with the menu state.
    struct ChallengeState : engine::Reflected {
        KILN_REFLECT(ChallengeState)
        std::string Id;
        std::string UniqueId;
        std::string TrackId;
        std::int32_t SeenValue = 0;
        std::int32_t CurrentValue = 0;
        bool New = true;
    };

    explicit Challenge(ChallengeState state);

    FunctionType Function() const { return mFunction; }
    std::int32_t TargetValue() const { return mTargetValue; }
    std::int32_t TierIndex() const { return mTierIndex; }
    const std::string& DescriptionText() const { return mDescriptionText; }
    const std::string& ShortDescriptionText() const { return mShortDescriptionText; }
    const std::string& ProgressText() const { return mProgressText; }
    std::int32_t Index() const { return mIndex; }
    const kiln::Reward& Reward() const { return mReward; }
    kiln::Reward& Reward() { return mReward; }
    const kiln::ChallengeHotLinkEvent& ChallengeHotLinkEvent() const { return mChallengeHotLinkEvent; }
    bool Claimed() const { return mClaimed; }
    const ChallengeState& CurrentState() const { return mCurrentState; }
    const std::string& Id() const { return mCurrentState.Id; }
    const std::string& UniqueId() const { return mCurrentState.UniqueId; }
    const std::string& TrackId() const { return mCurrentState.TrackId; }
    std::int32_t SeenValue() const { return mCurrentState.SeenValue; }
    std::int32_t CurrentValue() const { return mCurrentState.CurrentValue; }
    bool New() const { return mCurrentState.New; }
    bool Complete() const { return mCurrentState.CurrentValue >= mTargetValue; }
    bool IsActive() const { return !mClaimed; }

    // Applies the player's reward set (its index and claimed flag), the title
    // challenge and reward and the challenge's track (null for none). A kind
    // that names no FunctionType is logged and leaves the kind and target as
    // they were.
    void SetData(std::int32_t rewardSetIndex, bool rewardSetClaimed, const TitleData::Challenge& titleChallengeData,
                 const TitleData::ChallengeReward& titleChallengeReward, const TitleData::Track* trackData);
    void SetLocalisationData(const LocalisationData& localisationData, const TitleData::Challenge& titleChallengeData,
                             const TitleData::Track* trackData);

    void SetSeen() { mCurrentState.New = false; }
    void SetProgressSeen() { mCurrentState.SeenValue = mCurrentState.CurrentValue; }
    bool HasUnseenProgress(bool requireCompletion) const;
    // Negative, zero or positive: the display order.
    int CompareTo(const Challenge& other) const;
    bool IsChallengeCompleteable(const std::string& trackId, RaceType raceType) const;
    // Advances the challenge after a lap of the race session on `sessionTrackId`
    // of `sessionRaceType`. Metres count whole metres; progress never passes
    // the target.
    void UpdateChallengeProgressForLap(const std::string& sessionTrackId, RaceType sessionRaceType, Medal medal,
                                       float metersTravelled, float driftMetersTravelled, bool didFinish);

    static std::optional<FunctionType> FunctionTypeFromString(std::string_view s);
    static bool IsEventMission(FunctionType funcType);
    static bool IsDailyRaceMission(FunctionType funcType);
    static bool IsDistanceMission(FunctionType funcType);
    static Medal HighestMedalForMission(FunctionType funcType);

    // The track of a new challenge of the title challenge's kind; empty for
    // a daily-race mission.
    static std::string GetTrackIdForChallenge(const std::vector<const Challenge*>& existingChallenges,
                                              const IChallengePlayerProgress& playerData, const TitleData& titleData,
                                              const TitleData::Challenge& challengeData, engine::Random& random,
                                              const std::string& overrideId);

    // The seed of the random source the challenges of one period are drawn
    // with: the period's reset time in milliseconds, its low 32 bits as a
    // signed number, so every device draws the same tracks.
    static std::int32_t RandomSeedForResetTime(engine::DateTime resetTime);

private:
    FunctionType mFunction = FunctionType::SpecificEvent;
    std::int32_t mTargetValue = 0;
    std::int32_t mTierIndex = -1;
    std::string mDescriptionText;
    std::string mShortDescriptionText;
    std::string mProgressText;
    std::int32_t mIndex = 0;
    kiln::Reward mReward;
    kiln::ChallengeHotLinkEvent mChallengeHotLinkEvent;
    bool mClaimed = false;
    ChallengeState mCurrentState;
    std::optional<std::int32_t> mHash;
};

KILN_ENUM(Challenge::FunctionType, SpecificEvent, EventEasyMedBronzeMedal, EventEasyMedSilverMedal,
          EventEasyMedGoldMedal, EventHardBronzeMedal, EventHardSilverMedal, EventHardGoldMedal, EventExpertBronzeMedal,
          EventExpertSilverMedal, EventExpertGoldMedal, EventKilometers, EventDriftKilometers, DailyRaces,
          DailyRaceKilometers, DailyRaceDriftKilometers)

}  // namespace kiln
