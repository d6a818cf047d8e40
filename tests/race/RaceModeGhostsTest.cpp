#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "data/MenuState.h"
#include "data/TitleData.h"
#include "race/ghosts/Ghost.h"
#include "race/ghosts/GhostFileService.h"
#include "race/ghosts/GhostHandle.h"
#include "race/modes/RaceModeGhosts.h"

namespace kiln {
namespace {

using namespace RaceModeGhosts;

// Loaded ghosts of one track as the ghost file service holds them.
struct Loaded {
    std::vector<std::unique_ptr<GhostHandle>> Handles;
    std::vector<const GhostHandle*> List;

    const GhostHandle* Add(const std::string& id, const std::string& name, std::int32_t time,
                           const std::string& trackId = "t1") {
        auto handle = std::make_unique<GhostHandle>();
        handle->Id = id;
        handle->Name = name;
        handle->Time = time;
        handle->Ghost = std::make_unique<Ghost>();
        handle->Ghost->TrackId = trackId;
        List.push_back(handle.get());
        Handles.push_back(std::move(handle));
        return List.back();
    }
};

// Rating r's time is 40000 + 100 * (100 - r): rating 100 at 40 s, rating 1 at 49.9 s.
std::vector<std::int32_t> Ratings() {
    std::vector<std::int32_t> table;
    for (int i = 0; i < 100; ++i) table.push_back(40000 + 100 * i);
    return table;
}

std::unique_ptr<TitleData::Track> MakeTrack(bool withRatings = true) {
    auto track = std::make_unique<TitleData::Track>();
    TitleData::TrackData record;
    record.QualifyingTime = 70500;
    record.MedalTimes = {60000, 55000, 50000};
    track->SetData(record, "t1", 0, 0, 0);
    if (withRatings) {
        TitleData::StatisticData statistics;
        statistics.Percentiles = Ratings();
        track->SetStatisticData(&statistics);
    }
    return track;
}

const GhostChoicePlayer Me{"me", "Me"};

TEST(RaceModeGhosts, TheCampaignChasesTheNextMedalByThePersonalBest) {
    auto track = MakeTrack();
    Loaded loaded;
    loaded.Add("a", "Ann", 58000);
    loaded.Add("b", "Bob", 54000);
    loaded.Add(std::string(GhostFileService::TrackGhostId), "Shipped", 50000);
    MenuState menu;
    struct Case {
        std::int32_t PersonalBest;
        std::string Name;
        std::int32_t Target;
    } cases[] = {
        {-1, "Bronze", 60000},     // no best yet
        {60001, "Bronze", 60000},  // slower than bronze
        {60000, "Silver", 55000},  // exactly bronze
        {55001, "Silver", 55000},  // one millisecond slower than silver
        {55000, "Gold", 50000},    // exactly silver chases gold; the shipped ghost keeps the medal name
    };
    for (const Case& c : cases) {
        const TrackGhostSetup setup =
            ChooseTrackGhost(RaceType::Campaign, menu, loaded.List, *track, Me, c.PersonalBest, true, 2.0f);
        EXPECT_EQ(setup.Choice.Name, c.Name) << c.PersonalBest;
        EXPECT_EQ(setup.Choice.TargetTime, c.Target) << c.PersonalBest;
        EXPECT_EQ(setup.MaxDurationSeconds, 70);
        EXPECT_FALSE(setup.Choice.UsingPersonalBestFallbackGhost);
    }
}

TEST(RaceModeGhosts, TheClosestGhostTakesTheOwnersNameOnlyAtTheExactTime) {
    Loaded loaded;
    const GhostHandle* exact = loaded.Add("a", "Ann", 55000);
    GhostChoice choice = ClosestGhost(loaded.List, "t1", "Silver", 55000, {});
    EXPECT_EQ(choice.Ghost, exact);
    EXPECT_EQ(choice.Name, "Ann");
    EXPECT_EQ(choice.TargetTime, 55000);

    // Two ghosts equally near: the later in the list wins; it is stretched to the medal.
    Loaded tie;
    tie.Add("a", "Ann", 54000);
    const GhostHandle* later = tie.Add("b", "Bob", 56000);
    tie.Add("c", "Cy", 50000, "other-track");
    choice = ClosestGhost(tie.List, "t1", "Silver", 55000, {});
    EXPECT_EQ(choice.Ghost, later);
    EXPECT_EQ(choice.Name, "Silver");
    EXPECT_EQ(choice.TargetTime, 55000);

    // A shipped ghost at the exact time still replays under the medal's name.
    Loaded shipped;
    shipped.Add("Track", "Shipped", 55000);
    EXPECT_EQ(ClosestGhost(shipped.List, "t1", "Silver", 55000, {}).Name, "Silver");

    // None on this track clears the target.
    EXPECT_FALSE(ClosestGhost(tie.List, "t2", "Silver", 55000, {}).HasGhost());
}

TEST(RaceModeGhosts, RatingTargetsStepByBucketAndByOneAtTheTop) {
    struct Case {
        std::int32_t Rating, Campaign, Daily;
    } cases[] = {{-1, 1, 1}, {0, 1, 1}, {37, 40, 40}, {40, 45, 50}, {89, 90, 90}, {93, 94, 94}, {100, 100, 100}};
    for (const Case& c : cases) {
        EXPECT_EQ(TargetSkillRating(c.Rating, 5, 100), c.Campaign) << c.Rating;
        EXPECT_EQ(TargetSkillRating(c.Rating, 10, 100), c.Daily) << c.Rating;
    }
}

TEST(RaceModeGhosts, TheDailyRaceChasesTheRatingGhostOrFallsBackToThePersonalBest) {
    auto track = MakeTrack();
    MenuState menu;
    // A best of 46300 ms is rating 37 (time of rating r: 40000 + 100 * (100 - r)).
    ASSERT_EQ(track->CalculateTrackSkillRating("me", 46300), 37);
    Loaded loaded;
    const GhostHandle* own = loaded.Add("me", "Me", 46300);
    const GhostHandle* rated = loaded.Add("r40", "Rita", 46000);  // rating 40
    TrackGhostSetup setup = ChooseTrackGhost(RaceType::Daily, menu, loaded.List, *track, Me, 46300, true, 2.0f);
    EXPECT_EQ(setup.Choice.Ghost, rated);
    EXPECT_EQ(setup.Choice.Name, "Rita");
    EXPECT_FALSE(setup.Choice.UsingPersonalBestFallbackGhost);

    // Rating 40 chases rating 50 in a daily race: not loaded, so the own best stands in.
    setup = ChooseTrackGhost(RaceType::Daily, menu, loaded.List, *track, Me, 46000, true, 2.0f);
    EXPECT_EQ(setup.Choice.Ghost, own);
    EXPECT_EQ(setup.Choice.Name, "Me");
    EXPECT_EQ(setup.Choice.TargetTime, 46000);
    EXPECT_TRUE(setup.Choice.UsingPersonalBestFallbackGhost);

    // The campaign past gold chases in buckets of 5: rating 40 chases 45 (45500 ms).
    auto fast = MakeTrack();
    Loaded ratedOnly;
    const GhostHandle* r45 = ratedOnly.Add("r45", "Rex", 45500);
    setup = ChooseTrackGhost(RaceType::Campaign, menu, ratedOnly.List, *fast, Me, 46000, true, 2.0f);
    EXPECT_EQ(setup.Choice.Ghost, r45);
}

TEST(RaceModeGhosts, ATrackWithoutRatingsFallsBackInsteadOfReadingOutside) {
    auto track = MakeTrack(false);
    MenuState menu;
    Loaded loaded;
    const GhostHandle* own = loaded.Add("me", "Me", 45000);
    const TrackGhostSetup setup =
        ChooseTrackGhost(RaceType::Daily, menu, loaded.List, *track, Me, 45000, true, 2.0f);
    EXPECT_EQ(setup.Choice.Ghost, own);
    EXPECT_TRUE(setup.Choice.UsingPersonalBestFallbackGhost);
    EXPECT_FALSE(RatingGhostTargetTime(*track, "me", 45000, 10).has_value());
}

TEST(RaceModeGhosts, ThePersonalBestGhostIsTheNewestOwnLapAtOrUnderTheBest) {
    Loaded loaded;
    const GhostHandle* oldest = loaded.Add("me", "Me", 52000);
    const GhostHandle* under = loaded.Add("me", "Me", 50000);
    loaded.Add("me", "Me", 51000);  // newer but slower than the best
    loaded.Add("x", "X", 49000);
    GhostChoice choice = PersonalBestGhost(loaded.List, "t1", Me, 50500, {});
    EXPECT_EQ(choice.Ghost, under);
    EXPECT_EQ(choice.TargetTime, 50500);
    EXPECT_EQ(choice.Name, "Me");
    // None under the best: the last one met (the oldest) is kept.
    EXPECT_EQ(PersonalBestGhost(loaded.List, "t1", Me, 40000, {}).Ghost, oldest);
    // No own ghost on the track clears the target.
    choice = PersonalBestGhost(loaded.List, "t2", Me, 40000, GhostReplayOptions{});
    EXPECT_FALSE(choice.HasGhost());
    EXPECT_FALSE(choice.Options.has_value());

    // The menu's personal-best switch makes every mode chase the own best.
    MenuState menu;
    menu.GhostPersonalBest = true;
    auto track = MakeTrack();
    for (RaceType mode : {RaceType::Campaign, RaceType::Daily}) {
        EXPECT_EQ(ChooseTrackGhost(mode, menu, loaded.List, *track, Me, 50500, true, 2.0f).Choice.Ghost, under);
    }
}

TEST(RaceModeGhosts, ReplayOptionsFollowTheMenuAndAProCupRaceDisablesThem) {
    MenuState menu;
    menu.GhostVisibilityOn = false;
    menu.GhostBrakingVisibilityOn = true;
    menu.GhostRacingLineVisibilityOn = true;
    menu.GhostPlaybackOffsetMillis = 500;
    auto fields = [](const GhostReplayOptions& o) {
        return std::make_tuple(o.Visible, o.BrakingMarkersVisible, o.RacingLineVisible, o.OffsetDuration);
    };
    EXPECT_EQ(fields(ReplayOptionsFor(menu, true, 2.0f)), std::make_tuple(false, true, true, 1.5f));
    EXPECT_EQ(fields(ReplayOptionsFor(menu, false, 2.0f)), std::make_tuple(false, false, false, 2.0f));
    menu.GhostPlaybackOffsetMillis = 5000;
    EXPECT_EQ(ReplayOptionsFor(menu, true, 2.0f).OffsetDuration, 0.0f);
}

TEST(RaceModeGhosts, AfterALapTheFirstEligibleFasterRatingGhostIsFetched) {
    auto track = MakeTrack();
    std::vector<TitleData::GhostData> ghosts;
    auto add = [&](const std::string& id, std::int32_t leaderboardRating, bool verified) {
        TitleData::GhostData data;
        data.Id = id;
        data.Rating = leaderboardRating;
        data.Time = Ratings()[static_cast<std::size_t>(leaderboardRating)];
        data.VerifiedGhost = verified;
        ghosts.push_back(data);
    };
    add("fastest", 5, true);    // rating 95
    add("loaded", 40, true);    // rating 60, already here
    add("me", 45, true);        // own
    add("unverified", 50, false);
    add("next", 55, true);      // rating 45
    add("slower", 70, true);    // rating 30
    track->SetGhostData("benchmark", &ghosts);
    const std::int32_t loadedKey = track->TrackSkillGhosts()[1]->HashKey();
    // A best of rating 40 (46000 ms): the list is walked from the slowest end.
    const auto* next = NextRatingGhostToFetch(*track, "me", 46000,
                                              [&](std::int32_t key) { return key == loadedKey; });
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Id(), "next");
    EXPECT_EQ(NextRatingGhostToFetch(*track, "me", 40000, {}), nullptr);  // rating 100: nothing faster
}

}  // namespace

}  // namespace kiln
