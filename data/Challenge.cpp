/*
 * Runs a single challenge: it takes function, target and reward from the title data, builds the
 * texts, adds each lap's progress, and picks the track for an event mission.
 * GetTrackIdForChallenge works without an instance; the track a challenge is tied to is the
 * TrackId in its ChallengeState. SetData has to run before the other steps, since lap progress
 * depends on the function and target it stores, and the reward's text and icons on the currency id
 * it sets. Progress lives in the state's CurrentValue, which is compared with SeenValue to find
 * news for the player.
 */
#include "data/Challenge.h"

#include "core/log/Logger.h"
#include "core/resources/ResourceManager.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"

#include <algorithm>

namespace kiln {

KILN_FIELD_TABLE(Challenge::ChallengeState, engine::Reflected, KILN_FIELD(Id), KILN_FIELD(UniqueId),
                 KILN_FIELD(TrackId), KILN_FIELD(SeenValue), KILN_FIELD(CurrentValue), KILN_FIELD(New))

namespace {

constexpr std::string_view PremiumCurrencyId = Globals::CurrencyId_Premium;
constexpr std::string_view FallbackTrackId = Globals::USA_Easy_01;
constexpr std::string_view TrackTokenString = Globals::TrackTokenString;

// Both ends are included, so {2, 2} is a single tier. A challenge without a track has tier index
// -1, which lies in no range because Low stays at 0 or above.
struct TierRange {
    std::int32_t Low;
    std::int32_t High;
};

// The tier range (TierDifficulty) an event mission's track is drawn from.
TierRange TierRangeForMission(Challenge::FunctionType kind) {
    using enum Challenge::FunctionType;
    switch (kind) {
        case EventEasyMedBronzeMedal:
        case EventEasyMedSilverMedal:
        case EventEasyMedGoldMedal:
            return {0, 1};
        case EventHardBronzeMedal:
        case EventHardSilverMedal:
        case EventHardGoldMedal:
            return {2, 2};
        case EventExpertBronzeMedal:
        case EventExpertSilverMedal:
        case EventExpertGoldMedal:
            return {3, 3};
        // Event missions that ask for no medal, such as SpecificEvent and EventKilometers, may use
        // a track from any of the tiers 0 to 3.
        default:
            return {0, 3};
    }
}

bool InRange(std::int32_t tierIndex, TierRange range) { return tierIndex >= range.Low && tierIndex <= range.High; }

// Whole metres of a lap's distance; nothing for a negative or non-finite one.
std::int32_t WholeMeters(float meters) {
    // Written as a negated comparison so that NaN, which fails every comparison, also gives 0.
    if (!(meters > 0.0f)) {
        return 0;
    }
    // 2147483520 is the largest float below 2^31. Converting a larger one to int32 is undefined,
    // so from there on the result is pinned to the int32 maximum; below it the fraction is dropped
    // and 12.9 becomes 12.
    return meters >= 2147483520.0f ? 2147483647 : static_cast<std::int32_t>(meters);
}

}  // namespace

void Reward::Set(const std::string& id, std::int32_t value) {
    mId = id;
    mValue = value;
}

void Reward::Localise(const LocalisationData& localisationData) {
    mText = localisationData.GetLocalisedText(Globals::StringIdForCurrencyId(mId), true);
}

void Reward::FetchResources(const ResourceManager& resources) {
    const std::string collection(Globals::UIRewardDataResourceKey);
    // A texture already held is kept, even if Set has changed the currency id since.
    // ReleaseResources has to run before textures for the new id can be fetched.
    if (!mIcon) {
        mIcon = resources.GetResource<engine::Texture2D>(collection + "/Icon_Currency" + mId + "_64");
    }
    if (!mThumbnail) {
        mThumbnail = resources.GetResource<engine::Texture2D>(collection + "/Thumbnail_StoreCurrency" + mId + "_256");
    }
}

void Reward::ReleaseResources() {
    mIcon = engine::Ref<engine::Texture2D>();
    mThumbnail = engine::Ref<engine::Texture2D>();
}

Challenge::Challenge(ChallengeState state) : mCurrentState(std::move(state)) {}

std::optional<Challenge::FunctionType> Challenge::FunctionTypeFromString(std::string_view s) {
    const engine::EnumEntry* entry = KilnEnumInfo(static_cast<FunctionType*>(nullptr)).FindName(s, false);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return static_cast<FunctionType>(entry->Value);
}

// This and IsDailyRaceMission test a span of enum values, so they depend on the declaration order
// of FunctionType: a new kind must be placed inside the span it belongs to.
bool Challenge::IsEventMission(FunctionType funcType) {
    return funcType >= FunctionType::SpecificEvent && funcType <= FunctionType::EventDriftKilometers;
}

bool Challenge::IsDailyRaceMission(FunctionType funcType) {
    return funcType >= FunctionType::DailyRaces && funcType <= FunctionType::DailyRaceDriftKilometers;
}

bool Challenge::IsDistanceMission(FunctionType funcType) {
    using enum FunctionType;
    return funcType == EventKilometers || funcType == EventDriftKilometers || funcType == DailyRaceKilometers ||
           funcType == DailyRaceDriftKilometers;
}

Medal Challenge::HighestMedalForMission(FunctionType funcType) {
    using enum FunctionType;
    switch (funcType) {
        case EventEasyMedBronzeMedal:
        case EventHardBronzeMedal:
        case EventExpertBronzeMedal:
            return Medal::Bronze;
        case EventEasyMedSilverMedal:
        case EventHardSilverMedal:
        case EventExpertSilverMedal:
            return Medal::Silver;
        case EventEasyMedGoldMedal:
        case EventHardGoldMedal:
        case EventExpertGoldMedal:
            return Medal::Gold;
        default:
            return Medal::None;
    }
}

void Challenge::SetData(std::int32_t rewardSetIndex, bool rewardSetClaimed,
                        const TitleData::Challenge& titleChallengeData,
                        const TitleData::ChallengeReward& titleChallengeReward, const TitleData::Track* trackData) {
    mIndex = rewardSetIndex;
    mClaimed = rewardSetClaimed;
    // Index and claimed flag are stored before this test because they can change while the title
    // data stays the same. The hash is saved only at the very end, so an unknown function leaves
    // the old one in place and the next call tries again.
    const std::int32_t hash = titleChallengeData.HashCode() ^ titleChallengeReward.HashCode() ^ 1;
    if (mHash == hash) {
        return;
    }
    const std::optional<FunctionType> kind = FunctionTypeFromString(titleChallengeData.Function());
    if (!kind) {
        Logger::LogError("Unknown challenge function " + titleChallengeData.Function() + " for challenge " +
                         titleChallengeData.Id());
        return;
    }
    mFunction = *kind;
    mTargetValue = titleChallengeData.Value();
    mTierIndex = trackData != nullptr && !mCurrentState.TrackId.empty() ? trackData->TierIndex() : -1;
    if (IsEventMission(mFunction)) {
        mChallengeHotLinkEvent = {ChallengeHotLinkEvent::EventId::RacePreview, mCurrentState.TrackId};
    } else if (IsDailyRaceMission(mFunction)) {
        mChallengeHotLinkEvent = {ChallengeHotLinkEvent::EventId::DailyRace, {}};
    } else {
        mChallengeHotLinkEvent = {ChallengeHotLinkEvent::EventId::RegionSelect, {}};
    }
    mReward.Set(std::string(PremiumCurrencyId), titleChallengeReward.PrizeStd());
    mHash = hash;
}

void Challenge::SetLocalisationData(const LocalisationData& localisationData,
                                    const TitleData::Challenge& titleChallengeData, const TitleData::Track* trackData) {
    const LocalisationData::RuleList unitRules{&localisationData.KilometersLocalisationRule};
    mProgressText = localisationData.GetLocalisedText(titleChallengeData.ProgressStringId(), true, unitRules);
    mShortDescriptionText =
        localisationData.GetLocalisedText(titleChallengeData.ShortDescriptionStringId(), true, unitRules);
    if (trackData != nullptr && !mCurrentState.TrackId.empty()) {
        const LocalisationData::SimpleTokenRule trackName(std::string(TrackTokenString), trackData->FullName());
        mDescriptionText = localisationData.GetLocalisedText(
            titleChallengeData.DescriptionStringId(), true, {&localisationData.KilometersLocalisationRule, &trackName});
    } else {
        mDescriptionText = localisationData.GetLocalisedText(titleChallengeData.DescriptionStringId(), true, unitRules);
    }
    // Looks the text up by the reward's currency id, so SetData must have set that id first.
    mReward.Localise(localisationData);
}

bool Challenge::HasUnseenProgress(bool requireCompletion) const {
    if (mClaimed) {
        return false;
    }
    // With SeenValue 2 and CurrentValue 3 on an incomplete challenge, the answer is true, but
    // false when requireCompletion is set.
    if (!requireCompletion || Complete()) {
        return mCurrentState.SeenValue != mCurrentState.CurrentValue;
    }
    return false;
}

int Challenge::CompareTo(const Challenge& other) const {
    // Incomplete unclaimed, then incomplete claimed, then complete; by index within.
    const auto group = [](const Challenge& c) { return c.Complete() ? 2 : (c.mClaimed ? 1 : 0); };
    if (group(*this) != group(other)) {
        return group(*this) < group(other) ? -1 : 1;
    }
    return mIndex < other.mIndex ? -1 : (mIndex > other.mIndex ? 1 : 0);
}

bool Challenge::IsChallengeCompleteable(const std::string& trackId, RaceType raceType) const {
    if (IsEventMission(mFunction)) {
        return trackId == mCurrentState.TrackId;
    }
    if (IsDailyRaceMission(mFunction)) {
        return raceType == RaceType::Daily;
    }
    return false;
}

void Challenge::UpdateChallengeProgressForLap(const std::string& sessionTrackId, RaceType sessionRaceType, Medal medal,
                                              float metersTravelled, float driftMetersTravelled, bool didFinish) {
    using enum FunctionType;
    const bool onTrack = !mCurrentState.TrackId.empty() && sessionTrackId == mCurrentState.TrackId;
    const bool daily = sessionRaceType == RaceType::Daily;
    std::int32_t gain = 0;
    // Distance missions count metres and accept an unfinished lap; the missions that count races
    // or medals need didFinish.
    switch (mFunction) {
        case SpecificEvent:
            gain = onTrack && didFinish ? 1 : 0;
            break;
        case EventKilometers:
            gain = onTrack ? WholeMeters(metersTravelled) : 0;
            break;
        case EventDriftKilometers:
            gain = onTrack ? WholeMeters(driftMetersTravelled) : 0;
            break;
        case DailyRaces:
            gain = daily && didFinish ? 1 : 0;
            break;
        case DailyRaceKilometers:
            gain = daily ? WholeMeters(metersTravelled) : 0;
            break;
        case DailyRaceDriftKilometers:
            gain = daily ? WholeMeters(driftMetersTravelled) : 0;
            break;
        default:
            // A better medal also counts, so gold satisfies a silver mission; this needs the Medal
            // values to rise with rank. The None test keeps a lap without a medal from counting
            // when the required medal is itself None.
            gain = onTrack && didFinish && medal != Medal::None &&
                           static_cast<int>(medal) >= static_cast<int>(HighestMedalForMission(mFunction))
                       ? 1
                       : 0;
            break;
    }
    // Added in 64 bits because a saturated lap distance could overflow int32; the cap at the
    // target brings the sum back into range. With 4800 stored, a gain of 1500 and a target of
    // 5000, the result is 5000.
    const std::int64_t next = static_cast<std::int64_t>(mCurrentState.CurrentValue) + gain;
    mCurrentState.CurrentValue = static_cast<std::int32_t>(std::min<std::int64_t>(next, mTargetValue));
}

std::string Challenge::GetTrackIdForChallenge(const std::vector<const Challenge*>& existingChallenges,
                                              const IChallengePlayerProgress& playerData, const TitleData& titleData,
                                              const TitleData::Challenge& challengeData, engine::Random& random,
                                              const std::string& overrideId) {
    if (!overrideId.empty()) {
        return overrideId;
    }
    const std::optional<FunctionType> kind = FunctionTypeFromString(challengeData.Function());
    if (!kind || !IsEventMission(*kind)) {
        return {};
    }
    TierRange range = TierRangeForMission(*kind);
    const Medal medal = HighestMedalForMission(*kind);

    // The limit is how often a held track may occur among the candidates. An eligible track that
    // is also held by one event mission in range occurs twice: a limit of 1 removes it, a limit of
    // 2 keeps it. The title's own limit applies only while the player has few campaign results.
    std::int32_t limit = 1;
    if (titleData.Parameters() &&
        playerData.CampaignTrackResultCount() < titleData.Parameters()->MaximumActiveChallenges) {
        limit = titleData.Parameters()->ChallengeTypeLimit;
    }

    // The scratch list of candidates; main thread only.
    static std::vector<std::string> candidates;
    while (true) {
        candidates.clear();
        for (const Challenge* held : existingChallenges) {
            if (IsEventMission(held->Function()) && InRange(held->TierIndex(), range)) {
                candidates.push_back(held->TrackId());
            }
        }
        for (const auto& [id, track] : titleData.Tracks()) {
            if (track->RaceType() != RaceType::Campaign) {
                continue;
            }
            const TitleData::Tier* tier = titleData.FindTier(track->TierId());
            if (tier == nullptr || !InRange(tier->Index(), range) || !playerData.HasTierResult(tier->Id())) {
                continue;
            }
            // The unlock check is made only for tiers that have a medal lock.
            if (tier->MedalLockType() != Medal::None && !playerData.IsTierUnlocked(tier->Id())) {
                continue;
            }
            if (playerData.IsTrackLocked(tier->Id(), track->Index())) {
                continue;
            }
            candidates.push_back(id);
        }

        const auto removeTrack = [](const std::string& trackId) {
            std::erase(candidates, trackId);
        };
        for (const Challenge* held : existingChallenges) {
            const auto occurrences = std::count(candidates.begin(), candidates.end(), held->TrackId());
            if (occurrences > limit) {
                removeTrack(held->TrackId());
            }
            // A held event mission asking for the same medal rules its track out whatever the
            // limit. Missions without a medal match each other here too, since both give None.
            if (IsEventMission(held->Function()) && HighestMedalForMission(held->Function()) == medal) {
                removeTrack(held->TrackId());
            }
        }

        if (!candidates.empty()) {
            // A track listed twice is twice as likely to be drawn. Next has to stay below its
            // second argument, as the result indexes the list.
            return candidates[static_cast<std::size_t>(random.Next(0, static_cast<std::int32_t>(candidates.size())))];
        }
        Logger::LogWarning("No valid track found for challenge " + challengeData.Id() + ", falling back to next tier.");
        // Only the lower end moves, so an expert mission tries {3, 3}, {2, 3}, {1, 3} and {0, 3},
        // rebuilding the list each time, before the fixed fallback track is used.
        if (range.Low > 0) {
            --range.Low;
            continue;
        }
        break;
    }
    Logger::LogError("No valid track found for challenge " + challengeData.Id() + ", falling back to " +
                     std::string(FallbackTrackId));
    return std::string(FallbackTrackId);
}

std::int32_t Challenge::RandomSeedForResetTime(engine::DateTime resetTime) {
    // Times within the same millisecond give the same seed. Only the low 32 bits are kept, so
    // 4294967297 ms gives 1, and the seed can be negative: 2147483648 ms gives -2147483648.
    const std::int64_t milliseconds = resetTime.Ticks() / engine::TimeSpan::TicksPerMillisecond;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds)));
}

}  // namespace kiln
