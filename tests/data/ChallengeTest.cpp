/*
 * Checks the Challenge rules: lap progress, sort order, localised texts and the choice of a track
 * for a new challenge. The helpers build title records by hand and feed them to
 * Challenge::SetData, the same call that later replaces a challenge's data. TrackChoiceTest adds a
 * small title of four tiers and a player progress stub, and then draws tracks with seeded random
 * numbers. Many of its checks repeat over 20 seeds, so that a rule is not met by one lucky draw.
 * Captured log messages show how often the search had to widen.
 */
#include "data/Challenge.h"
#include "data/LocalisationData.h"
#include "data/TitleData.h"
#include "engine/log/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kiln::testing {
namespace {

using engine::LogType;
using FT = Challenge::FunctionType;

// Builds the title record of a challenge whose target is value. The three text ids are fixed, and
// the localisation test supplies strings for DESC and SHORT only.
TitleData::Challenge TitleChallenge(const std::string& id, FT kind, std::int32_t value) {
    TitleData::ChallengeData record;
    // The record stores the kind as text, so the enum value is turned into its name here. The
    // lookup result is dereferenced unchecked, so kind must be a listed FunctionType value.
    record.Function = std::string(KilnEnumInfo(static_cast<FT*>(nullptr)).FindValue(static_cast<int>(kind))->Name);
    record.Value = value;
    record.DescriptionStringId = "DESC";
    record.ShortDescriptionStringId = "SHORT";
    record.ProgressStringId = "PROGRESS";
    TitleData::Challenge challenge;
    challenge.SetData(id, record);
    return challenge;
}

// Only the prize is filled in; the null second argument leaves the reward without any further
// source data.
TitleData::ChallengeReward TitleReward(std::int32_t prize) {
    TitleData::ChallengeRewardData record;
    record.PrizeStd = prize;
    TitleData::ChallengeReward reward;
    reward.SetData(record, nullptr);
    return reward;
}

// Makes an unclaimed challenge in two steps, as the track id belongs to the saved state while
// kind, target, index and reward come from title data. No track record is passed, so lap matching
// in these tests rests on trackId alone.
Challenge Held(FT kind, std::int32_t target, const std::string& trackId = "t", std::int32_t index = 0) {
    Challenge::ChallengeState state;
    state.TrackId = trackId;
    Challenge challenge(state);
    challenge.SetData(index, false, TitleChallenge("c", kind, target), TitleReward(10), nullptr);
    return challenge;
}

TEST(ChallengeTest, LapProgressByKind) {
    struct Case {
        FT kind;
        const char* sessionTrack;
        RaceType raceType;
        Medal medal;
        bool finished;
        std::int32_t expected;
    };
    const Case cases[] = {
        // A Gold lap advances every medal kind and the finish kind on the track.
        {FT::EventEasyMedBronzeMedal, "t", RaceType::Campaign, Medal::Gold, true, 1},
        {FT::EventHardSilverMedal, "t", RaceType::Campaign, Medal::Gold, true, 1},
        {FT::EventExpertGoldMedal, "t", RaceType::Campaign, Medal::Gold, true, 1},
        {FT::SpecificEvent, "t", RaceType::Campaign, Medal::Gold, true, 1},
        {FT::SpecificEvent, "t", RaceType::Campaign, Medal::None, true, 1},
        {FT::EventEasyMedGoldMedal, "t", RaceType::Campaign, Medal::Silver, true, 0},
        {FT::EventEasyMedBronzeMedal, "t", RaceType::Campaign, Medal::None, true, 0},
        {FT::EventEasyMedBronzeMedal, "other", RaceType::Campaign, Medal::Gold, true, 0},
        // An unfinished lap advances only the distance kinds.
        {FT::SpecificEvent, "t", RaceType::Campaign, Medal::Gold, false, 0},
        {FT::EventEasyMedBronzeMedal, "t", RaceType::Campaign, Medal::Gold, false, 0},
        {FT::EventKilometers, "t", RaceType::Campaign, Medal::None, false, 1234},
        {FT::EventDriftKilometers, "t", RaceType::Campaign, Medal::None, false, 56},
        {FT::EventKilometers, "other", RaceType::Campaign, Medal::None, true, 0},
        // Daily kinds count only in daily races.
        {FT::DailyRaces, "d", RaceType::Daily, Medal::None, true, 1},
        {FT::DailyRaces, "d", RaceType::Daily, Medal::None, false, 0},
        {FT::DailyRaceKilometers, "d", RaceType::Daily, Medal::None, false, 1234},
        {FT::DailyRaceDriftKilometers, "d", RaceType::Daily, Medal::None, true, 56},
        {FT::DailyRaces, "t", RaceType::Campaign, Medal::Gold, true, 0},
        {FT::DailyRaceKilometers, "t", RaceType::Campaign, Medal::None, true, 0},
    };
    for (const Case& c : cases) {
        // The target of 100000 lies far above any expected value, so the cap at the target cannot
        // hide a wrong sum.
        Challenge challenge = Held(c.kind, 100000);
        // The distances are cut to whole metres, not rounded: 1234.9 counts as 1234 and 56.2 as
        // 56.
        challenge.UpdateChallengeProgressForLap(c.sessionTrack, c.raceType, c.medal, 1234.9f, 56.2f, c.finished);
        EXPECT_EQ(challenge.CurrentValue(), c.expected) << static_cast<int>(c.kind) << " on " << c.sessionTrack;
    }

    // Progress never passes the target: 3 km against 2000 m leaves 2000.
    Challenge distance = Held(FT::EventKilometers, 2000);
    distance.UpdateChallengeProgressForLap("t", RaceType::Campaign, Medal::None, 3000.0f, 0.0f, true);
    EXPECT_EQ(distance.CurrentValue(), 2000);
    EXPECT_TRUE(distance.Complete());
    EXPECT_TRUE(distance.HasUnseenProgress(true));
    // Marking the progress as seen clears the flag, although the challenge stays complete.
    distance.SetProgressSeen();
    EXPECT_FALSE(distance.HasUnseenProgress(false));
    // Without a track id a distance kind gains nothing.
    Challenge trackless = Held(FT::EventKilometers, 2000, "");
    trackless.UpdateChallengeProgressForLap("", RaceType::Campaign, Medal::None, 500.0f, 0.0f, true);
    EXPECT_EQ(trackless.CurrentValue(), 0);
}

TEST(ChallengeTest, DataHotLinksRewardAndOrder) {
    // Index 3 puts this event after the daily challenge of index 1 when the two are compared
    // below.
    Challenge event = Held(FT::EventHardGoldMedal, 1, "t", 3);
    EXPECT_EQ(event.ChallengeHotLinkEvent().Id, ChallengeHotLinkEvent::EventId::RacePreview);
    EXPECT_EQ(event.ChallengeHotLinkEvent().TrackId, "t");
    EXPECT_EQ(event.Reward().Id(), "EC");
    EXPECT_EQ(event.Reward().Value(), 10);
    EXPECT_TRUE(event.IsChallengeCompleteable("t", RaceType::Campaign));
    EXPECT_FALSE(event.IsChallengeCompleteable("u", RaceType::Campaign));
    // A daily challenge is bound to no track, so its track id is empty and any track can complete
    // it in a daily race.
    Challenge daily = Held(FT::DailyRaces, 3, "", 1);
    EXPECT_EQ(daily.ChallengeHotLinkEvent().Id, ChallengeHotLinkEvent::EventId::DailyRace);
    EXPECT_TRUE(daily.IsChallengeCompleteable("anything", RaceType::Daily));

    // Incomplete unclaimed by index, then incomplete claimed, then complete.
    EXPECT_LT(daily.CompareTo(event), 0);
    Challenge claimed = Held(FT::SpecificEvent, 5, "t", 0);
    // The second SetData call only turns the claimed flag on. Index 0 would put this challenge
    // before event with its index 3, so the comparison below shows that the claim outranks the
    // index.
    claimed.SetData(0, true, TitleChallenge("c", FT::SpecificEvent, 5), TitleReward(10), nullptr);
    Challenge complete = Held(FT::SpecificEvent, 1, "t", 0);
    // With a target of 1, a single finished lap completes the challenge, even without a medal.
    complete.UpdateChallengeProgressForLap("t", RaceType::Campaign, Medal::None, 0.0f, 0.0f, true);
    EXPECT_LT(event.CompareTo(claimed), 0);
    EXPECT_LT(claimed.CompareTo(complete), 0);
    EXPECT_GT(complete.CompareTo(claimed), 0);
    EXPECT_FALSE(claimed.HasUnseenProgress(false));

    // A kind that names no FunctionType is reported and changes nothing.
    engine::LogCapture log;
    Challenge odd = Held(FT::DailyRaces, 3, "");
    TitleData::ChallengeData bad;
    bad.Function = "Flying";
    TitleData::Challenge badTitle;
    badTitle.SetData("bad", bad);
    // The name "Flying" matches no kind, so the call logs one error and the challenge keeps its
    // earlier kind, DailyRaces.
    odd.SetData(0, false, badTitle, TitleReward(99), nullptr);
    EXPECT_EQ(odd.Function(), FT::DailyRaces);
    EXPECT_EQ(log.Count(LogType::Error), 1);
}

TEST(ChallengeTest, TextsAreLocalisedWithTrackNameAndUnits) {
    LocalisationData localisation;
    localisation.AddLocalisationStrings({{"DESC", "Drive 5 {km_mi} on {track_name}"},
                                         {"SHORT", "Drive 5 {km_mi}"},
                                         {"CURRENCY_EC_X", "Credits"}});
    TitleData title;
    TitleData::Fields fields;
    TitleData::RegionData region;
    // The ids must link up: track "t" names tier "t0" and region "r", and the tier names the same
    // region.
    fields.RegionData.insert_or_assign("r", region);
    TitleData::TierData tier;
    tier.RegionId = "r";
    fields.TierData.insert_or_assign("t0", tier);
    TitleData::TrackData trackRecord;
    trackRecord.RegionId = "r";
    trackRecord.TierId = "t0";
    trackRecord.SceneName = "s";
    fields.TrackData.insert_or_assign("t", trackRecord);
    title.SetBoundFields(std::move(fields));
    title.OnRefreshed();
    // Region and tier names are set on the track first, because the challenge text takes its
    // {track_name} from them. "USA", "Easy" and the track's number give "USA Easy 01".
    title.FindTrack("t")->SetLocalisationData("USA", "Easy");

    const TitleData::Challenge titleChallenge = TitleChallenge("km", FT::EventKilometers, 5000);
    Challenge::ChallengeState state;
    state.TrackId = "t";
    Challenge challenge(state);
    challenge.SetData(0, false, titleChallenge, TitleReward(5), title.FindTrack("t"));
    engine::LogCapture log;
    challenge.SetLocalisationData(localisation, titleChallenge, title.FindTrack("t"));
    // The 5 is plain text in the localised string and is not worked out from the target of 5000.
    EXPECT_EQ(challenge.DescriptionText(), "Drive 5 km on USA Easy 01");
    EXPECT_EQ(challenge.ShortDescriptionText(), "Drive 5 km");
    // No string was added for PROGRESS, so the text shows the id inside a visible marker instead
    // of being empty.
    EXPECT_EQ(challenge.ProgressText(), "#[XXX_PROGRESS_XXX]#");
    EXPECT_EQ(challenge.Reward().Text(), "Credits");
    EXPECT_EQ(challenge.TierIndex(), 0);
    localisation.SetUnits(UnitSystem::Imperial);
    // The unit is filled in while the texts are built, so they are built again after the switch to
    // imperial units.
    challenge.SetLocalisationData(localisation, titleChallenge, title.FindTrack("t"));
    EXPECT_EQ(challenge.ShortDescriptionText(), "Drive 5 mi");
}

// Player progress with every tier reached and unlocked, no track locked.
class OpenProgress final : public IChallengePlayerProgress {
public:
    std::int32_t CampaignTrackResultCount() const override { return Results; }
    // A tier counts as reached unless a test lists it in Unreached, which is how tiers are taken
    // out of the choice.
    bool HasTierResult(const std::string& tierId) const override { return !Unreached.contains(tierId); }
    bool IsTierUnlocked(const std::string&) const override { return true; }
    bool IsTrackLocked(const std::string&, std::int32_t) const override { return false; }
    // Compared with MaximumActiveChallenges, which the fixture sets to 3: a test raises this to 3
    // to get the stricter limit.
    std::int32_t Results = 0;
    std::set<std::string> Unreached;
};

// Tiers 0 to 3 of one region, two campaign tracks each ("tN_a", "tN_b").
class TrackChoiceTest : public ::testing::Test {
protected:
    TrackChoiceTest() {
        TitleData::Fields fields;
        // Parameters is optional and has to be created before its limits can be set.
        fields.Parameters.emplace();
        fields.Parameters->ChallengeTypeLimit = 2;
        fields.Parameters->MaximumActiveChallenges = 3;
        fields.RegionData.insert_or_assign("r", TitleData::RegionData());
        for (int tier = 0; tier < 4; ++tier) {
            const std::string tierId = "t" + std::to_string(tier);
            TitleData::TierData tierRecord;
            tierRecord.RegionId = "r";
            fields.TierData.insert_or_assign(tierId, tierRecord);
            for (const char* suffix : {"_a", "_b"}) {
                TitleData::TrackData track;
                track.RegionId = "r";
                track.TierId = tierId;
                track.SceneName = tierId + suffix;
                fields.TrackData.insert_or_assign(tierId + suffix, track);
            }
        }
        mTitle.SetBoundFields(std::move(fields));
        mTitle.OnRefreshed();
    }

    // Each call starts a new generator from the seed, so the result depends on the arguments and
    // the fixture's state, not on earlier draws.
    std::string Choose(FT kind, const std::vector<const Challenge*>& held, std::int32_t seed = 7,
                       const std::string& overrideId = "") {
        engine::Random random(seed);
        return Challenge::GetTrackIdForChallenge(held, mProgress, mTitle, TitleChallenge("new", kind, 1), random,
                                                 overrideId);
    }

    // Makes a held challenge on a track of the fixture's title, so that trackId should be one of
    // "t0_a" to "t3_b".
    Challenge HeldOn(FT kind, const std::string& trackId) {
        Challenge::ChallengeState state;
        state.TrackId = trackId;
        Challenge challenge(state);
        challenge.SetData(0, false, TitleChallenge("c", kind, 1), TitleReward(1), mTitle.FindTrack(trackId));
        return challenge;
    }

    TitleData mTitle;
    OpenProgress mProgress;
    // As a member it exists before the constructor body runs, so it is already in place while the
    // title is set up.
    engine::LogCapture mLog;
};

TEST_F(TrackChoiceTest, OverridesDailyKindsAndRangesComeFirst) {
    // The override is returned as it stands: the fixture's title has no track "usa_easy_02".
    EXPECT_EQ(Choose(FT::EventHardGoldMedal, {}, 7, "usa_easy_02"), "usa_easy_02");
    // Daily kinds are tied to no track, so the answer is an empty id.
    EXPECT_EQ(Choose(FT::DailyRaces, {}), "");
    for (int seed = 0; seed < 20; ++seed) {
        // The easy and medium kinds draw from tiers 0 and 1, the expert kinds from tier 3.
        const std::string easy = Choose(FT::EventEasyMedSilverMedal, {}, seed);
        EXPECT_TRUE(easy.starts_with("t0") || easy.starts_with("t1")) << easy;
        EXPECT_TRUE(Choose(FT::EventExpertBronzeMedal, {}, seed).starts_with("t3"));
    }
    // The same seed draws the same track on every run.
    EXPECT_EQ(Choose(FT::SpecificEvent, {}, 1234), Choose(FT::SpecificEvent, {}, 1234));
    // The seed is the reset time in milliseconds since the first DateTime: tick 0 gives 0, and
    // 5000 milliseconds' worth of ticks gives 5000.
    EXPECT_EQ(Challenge::RandomSeedForResetTime(engine::DateTime(1, 1, 1)), 0);
    EXPECT_EQ(Challenge::RandomSeedForResetTime(engine::DateTime(5000 * engine::TimeSpan::TicksPerMillisecond)), 5000);
}

TEST_F(TrackChoiceTest, HeldChallengesThinTheCandidates) {
    // Limit 1 (results not below the maximum): a held mission in range lists
    // its track twice, so it goes.
    mProgress.Results = 3;
    // Bronze is held and silver is asked for, so the same-medal rule below plays no part. Only the
    // limit removes "t3_a", leaving "t3_b" for every seed.
    const Challenge bronze = HeldOn(FT::EventExpertBronzeMedal, "t3_a");
    for (int seed = 0; seed < 20; ++seed) {
        EXPECT_EQ(Choose(FT::EventExpertSilverMedal, {&bronze}, seed), "t3_b");
    }
    // A held mission of the same medal removes its track even under a larger limit.
    mProgress.Results = 0;
    // The held kind is an easy one placed on an expert track. Its difficulty differs from the new
    // challenge's, but both ask for gold, and that is enough to remove "t3_b".
    const Challenge gold = HeldOn(FT::EventEasyMedGoldMedal, "t3_b");
    for (int seed = 0; seed < 20; ++seed) {
        EXPECT_EQ(Choose(FT::EventExpertGoldMedal, {&gold}, seed), "t3_a");
    }
}

TEST_F(TrackChoiceTest, EmptyRangesWidenDownToTheFallbackTrack) {
    for (const char* tier : {"t0", "t1", "t2", "t3"}) {
        mProgress.Unreached.insert(tier);
    }
    EXPECT_EQ(Choose(FT::EventExpertGoldMedal, {}), "usa_easy_01");
    // The expert search starts at tier 3 and moves its lower end down to 2, 1 and 0. Each of the
    // four empty ranges logs a warning, and then one error reports the fallback track.
    EXPECT_EQ(mLog.Count(LogType::Warning), 4);
    EXPECT_TRUE(mLog.Contains(LogType::Warning, "No valid track found for challenge new, falling back to next tier."));
    EXPECT_TRUE(mLog.Contains(LogType::Error, "No valid track found for challenge new, falling back to usa_easy_01"));
    mLog.Clear();
    EXPECT_EQ(Choose(FT::EventEasyMedBronzeMedal, {}), "usa_easy_01");
    // This range already starts at tier 0 and cannot widen further, so one warning is followed
    // directly by the error.
    EXPECT_EQ(mLog.Count(LogType::Warning), 1);
    EXPECT_EQ(mLog.Count(LogType::Error), 1);

    // Widening reaches a lower tier that has tracks.
    mProgress.Unreached.erase("t1");
    mLog.Clear();
    EXPECT_TRUE(Choose(FT::EventExpertGoldMedal, {}).starts_with("t1"));
    // Tier 3 alone and then tiers 2 to 3 are empty, which gives two warnings. The next step down
    // includes tier 1 and finds its tracks.
    EXPECT_EQ(mLog.Count(LogType::Warning), 2);
}

}  // namespace
}  // namespace kiln::testing
