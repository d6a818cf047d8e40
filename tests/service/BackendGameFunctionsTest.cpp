// The game's nine cloud functions against the local service, through the
// client library: what each computes, what it refuses, and that a refused or
// repeated call pays and changes nothing.

#include "BackendServiceFixture.h"

#include "engine/json/Json.h"

#include <gtest/gtest.h>

#include <set>

namespace backend::testing {
namespace {

using engine::Json;

// Drives the game's cloud functions against test content and checks the effects where a client
// would see them: read-only player data, statistics and balances. Ok and Refusal both go through
// Run and split its outcome into a result or an error code, while ReadOnly, Balance and Statistic
// read the state afterwards. A submitted time gives a record and XP but no leaderboard entry, so
// VerifyTime writes leaderboard times straight to the store. The last fixture reuses these helpers
// with other content and moves the clock through several dates.
constexpr std::int32_t LeaderboardMax = 2147483647;

class BackendGameFunctionsTest : public BackendServiceTest {
protected:
    // Replaces the inherited SetUp, so the service starts here with this suite's content. The
    // times, prizes and XP sums in the tests follow from that folder, and GB is the country a
    // player gets when none is given.
    void SetUp() override {
        BackendServiceSettings settings = mHarness.DefaultSettings();
        settings.ContentFolder = std::filesystem::path(KILN_FIXTURES_DIR) / "backend-game";
        settings.DefaultCountryCode = "GB";
        mHarness.Start(std::move(settings));
    }

    CallResult<ExecuteFunctionResult> Run(PlayFabClientAPI& client, const std::string& name, Json parameter) {
        return RunFunction(client, name, std::move(parameter));
    }

    // The result of a call that must run without an error.
    Json Ok(PlayFabClientAPI& client, const std::string& name, Json parameter = Json()) {
        auto outcome = Run(client, name, std::move(parameter));
        EXPECT_TRUE(outcome.Succeeded()) << name;
        // A failed call returns null JSON after recording the failure. The test goes on, and the
        // comparison made by the caller fails in its turn.
        if (!outcome.Succeeded()) {
            return Json();
        }
        EXPECT_FALSE(outcome.Result->Error.has_value())
            << name << ": " << (outcome.Result->Error ? outcome.Result->Error->Message : "");
        return outcome.Result->FunctionResult;
    }

    // The error a call raised ("" when it raised none).
    std::string Refusal(PlayFabClientAPI& client, const std::string& name, Json parameter) {
        auto outcome = Run(client, name, std::move(parameter));
        EXPECT_TRUE(outcome.Succeeded()) << name;
        // Reads the error inside the function's result. An empty string stands both for "no error"
        // and for a call that failed outright, but the latter has already been recorded by the
        // EXPECT above.
        return outcome.Succeeded() && outcome.Result->Error ? outcome.Result->Error->Error : "";
    }

    // A read-only key of the player (another's when named), null when absent.
    Json ReadOnly(PlayFabClientAPI& client, const std::string& key, std::optional<std::string> playFabId = {}) {
        GetUserDataRequest request;
        request.Keys = StringList{key};
        request.PlayFabId = std::move(playFabId);
        auto outcome = Call(client, &PlayFabClientAPI::GetUserReadOnlyData, request);
        EXPECT_TRUE(outcome.Succeeded());
        // A key that was never written is missing from Data, and null is returned for it. The
        // tests use this to tell "nothing stored" from a stored empty list or object.
        if (!outcome.Succeeded() || !outcome.Result->Data.contains(key)) {
            return Json();
        }
        // The service keeps each value as text that itself holds JSON, so it is parsed a second
        // time here to let tests compare members and not spelling.
        return engine::ParseJson(outcome.Result->Data.at(key).Value);
    }

    std::int32_t Balance(PlayFabClientAPI& client, const std::string& currency) {
        auto outcome = Call(client, &PlayFabClientAPI::GetUserInventory, GetUserInventoryRequest());
        EXPECT_TRUE(outcome.Succeeded());
        // -1 marks a failed read; no test expects a negative balance, so it cannot be taken for a
        // real one.
        return outcome.Succeeded() ? outcome.Result->VirtualCurrency.at(currency) : -1;
    }

    std::optional<std::int32_t> Statistic(PlayFabClientAPI& client, const std::string& name) {
        GetPlayerStatisticsRequest request;
        request.StatisticNames = StringList{name};
        auto outcome = Call(client, &PlayFabClientAPI::GetPlayerStatistics, request);
        EXPECT_TRUE(outcome.Succeeded());
        // An absent statistic becomes nullopt and not 0, so a test can show that no XP was ever
        // written.
        if (!outcome.Succeeded() || outcome.Result->Statistics.empty()) {
            return std::nullopt;
        }
        return outcome.Result->Statistics.front().Value;
    }

    // What the ghost service leaves behind for a verified lap: the time on
    // the statistic and, unless told otherwise, the ghost itself.
    void VerifyTime(const PlayFabClientAPI& client, const std::string& trackId, const std::string& statistic,
                    std::int32_t time, bool keepGhost = true) {
        auto tx = Service().Store().Begin();
        // Leaderboards keep the highest value, but the best time is the lowest, so the time is
        // stored as its distance from LeaderboardMax. 50000 ms becomes 2147433647 and 53000 ms
        // becomes 2147430647, which puts the faster lap first.
        UpdateStatistic(tx, client.PlayFabId(), statistic, LeaderboardMax - time, StatisticUpdate::Max, Service().Now());
        if (keepGhost) {
            SqliteStatement ghost = tx.Prepare(
                "INSERT INTO ghosts(title_id, track_id, player_id, time_ms, bytes, uploaded_at) VALUES(?1, ?2, ?3, ?4, ?5, 0)");
            // One byte is enough, because these tests check whether a ghost exists and never play
            // it back.
            const std::vector<std::uint8_t> bytes{0};
            ghost.Bind(1, TitleId).Bind(2, trackId).Bind(3, client.PlayFabId()).Bind(4, time).BindBlob(5, bytes);
            ghost.Run();
        }
        // The statistic and the ghost become visible together. The functions called afterwards
        // read the committed store, so the commit has to come before them.
        tx.Commit();
    }

    Json Submit(PlayFabClientAPI& client, const std::string& trackId, std::int32_t time) {
        // The device id is always "phone", whichever client calls. The records compared in the
        // tests therefore carry that id even for a player who logged in with another one.
        return Ok(client, "SubmitTrackResult", Json{{"TrackId", trackId}, {"FinishTime", time}, {"DeviceId", "phone"}});
    }

    // The served daily schedule, unique id → entry.
    Json ServedSchedule(PlayFabClientAPI& client) {
        GetTitleDataRequest request;
        request.Keys = StringList{"DailyRaceSchedule"};
        auto outcome = Call(client, &PlayFabClientAPI::GetTitleData, request);
        EXPECT_TRUE(outcome.Succeeded());
        if (!outcome.Succeeded() || !outcome.Result->Data.contains("DailyRaceSchedule")) {
            // An empty object lets the loops over the schedule run zero times, so the caller ends
            // up with no race id and fails there.
            return Json::object();
        }
        return engine::ParseJson(outcome.Result->Data.at("DailyRaceSchedule"));
    }

    // The entry whose race ended last before now (its rewards are claimable).
    std::string PreviousDailyRace(PlayFabClientAPI& client) {
        const Json schedule = ServedSchedule(client);
        for (const auto& [id, entry] : schedule.items()) {
            // A race counts from the moment it ends up to and including the moment its rewards
            // expire. When no entry fits, the result is an empty string, which a test should check
            // before using it as a race id.
            if (engine::DateTime::Parse(entry.at("EndDateUTC").get<std::string>()) <= mHarness.Now() &&
                mHarness.Now() <= engine::DateTime::Parse(entry.at("RewardExpireDateUTC").get<std::string>())) {
                return id;
            }
        }
        return "";
    }
};

KILN_BACKEND_BOTH_TRANSPORTS(BackendGameFunctionsTest);

// ---- Arguments ----

TEST_P(BackendGameFunctionsTest, ArgumentsThatCannotBeTrueAreRefusedAndChangeNothing) {
    PlayFabClientAPI& client = NewPlayer("phone");
    // A submission that would be accepted: 54000 is a valid time in the next test. The lambda
    // below copies it and changes one member, so each refusal is caused by that member alone.
    const Json submit = {{"TrackId", "usa_easy_01"}, {"FinishTime", 54000}, {"DeviceId", "phone"}};
    auto with = [&](const char* member, Json value) {
        Json changed = submit;
        changed[member] = std::move(value);
        return changed;
    };
    // Several rows sit right at a limit: 60001 is one millisecond over the qualifying time of
    // 60000, and 257 characters is meant to be just too long for a device id. Others use a track
    // that exists but is not allowed for the function, such as the tutorial.
    const struct {
        const char* Function;
        Json Parameter;
        const char* Why;
    } cases[] = {
        {"FetchTrackStatistics", Json{{"TrackId", "nowhere"}}, "unknown track"},
        {"FetchTrackStatistics", Json{{"TrackId", 5}}, "track id of the wrong type"},
        {"FetchTrackStatistics", Json{{"TrackId", "tutorial"}}, "a track without a leaderboard"},
        {"SubmitTrackResult", with("FinishTime", 0), "no time: faster than possible"},
        {"SubmitTrackResult", with("FinishTime", -54000), "a negative time"},
        {"SubmitTrackResult", with("FinishTime", 60001), "slower than qualifying"},
        {"SubmitTrackResult", with("FinishTime", "fast"), "a time that is not a number"},
        {"SubmitTrackResult", with("TrackId", "nowhere"), "unknown track"},
        {"SubmitTrackResult", with("TrackId", "daily_1"), "a daily track record"},
        {"SubmitTrackResult", with("TrackId", "tutorial"), "the tutorial"},
        {"SubmitTrackResult", with("DeviceId", ""), "no device"},
        {"SubmitTrackResult", with("DeviceId", "pho\nne"), "a device id with a control character"},
        {"SubmitTrackResult", with("DeviceId", std::string(257, 'd')), "a device id too long"},
        {"RollbackTrackTimes", Json{{"TrackIds", {""}}}, "an empty track id"},
        {"RollbackTrackTimes", Json{{"TrackIds", "usa_easy_01"}}, "track ids not a list"},
        {"ResolveTrackResults", Json{{"Everything", true}}, "an argument to a function that takes none"},
        {"ClaimEventReward", Json{{"UniqueId", "daily_1"}}, "an argument to a function that takes none"},
        {"EvaluateChallenges", Json{{"RewardSetUniqueIds", {5}}}, "ids that are not texts"},
        {"EvaluateChallenges", Json{{"RewardSetUniqueIds", {"never-drawn"}}}, "a claim with no sets drawn"},
        {"ResetCountryCode", Json{{"CountryCode", "gb"}}, "a code in small letters"},
        {"ResetCountryCode", Json{{"CountryCode", "GBR"}}, "a three-letter code"},
        {"UpdateDisplayName", Json::object(), "no moderation flag"},
        {"UpdateDisplayName", Json{{"RequiresModeration", "yes"}}, "a flag that is not a bool"},
        {"SyncVisualCustomisation", Json{{"EquippedVehicleIds", {"car_red"}}}, "equipped cars not a map"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Refusal(client, entry.Function, entry.Parameter), "InvalidArguments")
            << entry.Function << ": " << entry.Why;
    }
    // Looks at everything the refused calls could have touched. The keys must be absent, not
    // empty, XP must never have been written, and the balance must still be the starting 150.
    EXPECT_TRUE(ReadOnly(client, "TrackResults").is_null());
    EXPECT_TRUE(ReadOnly(client, "CountryCode").is_null());
    EXPECT_TRUE(ReadOnly(client, "VisualCustomisationState").is_null());
    EXPECT_EQ(Statistic(client, "XP"), std::nullopt);
    EXPECT_EQ(Balance(client, "EC"), 150);
}

// ---- Track results ----

TEST_P(BackendGameFunctionsTest, ASubmittedTimeBecomesARecordByTheTitlesRules) {
    PlayFabClientAPI& client = NewPlayer("phone");
    // 6000 ms under qualifying at 0.1 XP/ms, and Bronze (58000) and Silver (55000).
    EXPECT_EQ(Submit(client, "usa_easy_01", 54000), (Json{{"Retry", false}}));
    // The whole record is compared, so a new member in it will fail this test. XPEarnedFromMedals
    // is a sum over the medals reached: Silver includes Bronze, which gives 150.
    EXPECT_EQ(ReadOnly(client, "TrackResults"),
              (Json{{"usa_easy_01",
                     {{"DeviceId", "phone"}, {"StatisticName", "usa_easy_01_time"}, {"Time", 54000},
                      {"XPEarnedFromRaceTime", 600}, {"XPEarnedFromMedals", 150}, {"StatisticVersion", 0},
                      {"Medal", "Silver"}}}}));
    // 600 for the time and 150 for the medals. That is still level 1, so the balance checked below
    // has no level reward in it.
    EXPECT_EQ(Statistic(client, "XP"), 750);
    // The leaderboard takes a time only from its verified ghost.
    EXPECT_EQ(Statistic(client, "usa_easy_01_time"), std::nullopt);
    EXPECT_EQ(Balance(client, "EC"), 150);

    // A slower or equal time changes nothing.
    Submit(client, "usa_easy_01", 54001);
    // An equal time is not an improvement. If it replaced the record, repeated submissions could
    // rewrite the device id and the statistic version without a faster lap.
    Submit(client, "usa_easy_01", 54000);
    EXPECT_EQ(ReadOnly(client, "TrackResults").at("usa_easy_01").at("Time"), 54000);

    // Gold at the limit (inclusive): 800 + 350 = 1150 XP, level 2, its 10 EC once.
    Submit(client, "usa_easy_01", 52000);
    EXPECT_EQ(ReadOnly(client, "TrackResults").at("usa_easy_01").at("Medal"), "Gold");
    // The better time replaces the XP of the old record and is not added to it: 750 becomes 1150
    // and not 750 + 1150 = 1900.
    EXPECT_EQ(Statistic(client, "XP"), 1150);
    // Holds the highest level already paid for. The level reward depends on this key and not on
    // the XP alone, which matters once XP can fall again.
    EXPECT_EQ(ReadOnly(client, "RewardedPlayerLevel"), 2);
    EXPECT_EQ(Balance(client, "EC"), 160);

    // A second track adds up: 1150 + (1000 + 350) = 2500 XP, level 3.
    Submit(client, "usa_easy_02", 60000);
    EXPECT_EQ(Statistic(client, "XP"), 2500);
    EXPECT_EQ(ReadOnly(client, "RewardedPlayerLevel"), 3);
    // Level 3 pays another 10 EC on top of the 160, one payment for each newly reached level.
    EXPECT_EQ(Balance(client, "EC"), 170);
}

TEST_P(BackendGameFunctionsTest, ARollbackGivesUpOnlyTheCallersRecordsAndPaysNoLevelTwice) {
    PlayFabClientAPI& owner = NewPlayer("owner-phone");
    PlayFabClientAPI& other = NewPlayer("other-phone");
    Submit(owner, "usa_easy_01", 52000);  // 1150 XP, level 2
    Submit(owner, "usa_easy_02", 67000);  // 300 + 50
    // 1150 XP from the first track and 350 from the second make 1500, which is level 2. Only one
    // level reward of 10 EC has been paid so far.
    ASSERT_EQ(Balance(owner, "EC"), 160);

    // Another player cannot reach the owner's records: a function runs as its caller.
    EXPECT_EQ(Ok(other, "RollbackTrackTimes", Json{{"TrackIds", {"usa_easy_01"}}, {"PlayFabId", owner.PlayFabId()}}),
              (Json{{"Retry", false}}));
    // The foreign PlayFabId in the parameter was ignored and the call still succeeded, so success
    // alone proves nothing. The owner's two records and 1500 XP have to be read back.
    EXPECT_EQ(ReadOnly(owner, "TrackResults").size(), 2u);
    EXPECT_EQ(Statistic(owner, "XP"), 1500);

    // An id without a record is skipped, and the rest of the list is still processed.
    Ok(owner, "RollbackTrackTimes", Json{{"TrackIds", {"usa_easy_01", "never-raced"}}});
    const Json left = ReadOnly(owner, "TrackResults");
    EXPECT_FALSE(left.contains("usa_easy_01"));
    EXPECT_TRUE(left.contains("usa_easy_02"));
    // XP is what the remaining records add up to: 1500 less the 1150 of the removed track. That is
    // below level 2, yet the next steps show that the paid level is not lowered with it.
    EXPECT_EQ(Statistic(owner, "XP"), 350);

    // Winning level 2 back pays nothing again.
    Submit(owner, "usa_easy_01", 52000);
    EXPECT_EQ(Statistic(owner, "XP"), 1500);
    // The paid level stayed at 2 through the rollback. If it had followed the XP down, rolling
    // back and submitting again would pay 10 EC every time.
    EXPECT_EQ(ReadOnly(owner, "RewardedPlayerLevel"), 2);
    EXPECT_EQ(Balance(owner, "EC"), 160);
}

TEST_P(BackendGameFunctionsTest, ResolvingBringsEveryRecordToTheCurrentRules) {
    PlayFabClientAPI& client = NewPlayer("phone");
    {
        // Records as an older rule set or a reset leaderboard left them.
        auto tx = Service().Store().Begin();
        // Resetting moves the statistic to its next version. The record written below still says
        // version 0, and resolving is expected to bring it to 1.
        ResetStatistic(tx, "usa_easy_02");
        StringMap<std::string> values;
        // Each entry has one thing to put right: the first has wrong XP and no medal, the second
        // is correct but for its version, and the last three belong to a daily race, an unknown
        // track and the tutorial, none of which keep a record.
        values.insert_or_assign(
            "TrackResults",
            engine::DumpJson(Json{
                {"usa_easy_01",
                 {{"DeviceId", "phone"}, {"StatisticName", "usa_easy_01_time"}, {"Time", 52000},
                  {"XPEarnedFromRaceTime", 99999}, {"XPEarnedFromMedals", 0}, {"StatisticVersion", 0}, {"Medal", "None"}}},
                {"usa_easy_02",
                 {{"DeviceId", "tablet"}, {"StatisticName", "usa_easy_02"}, {"Time", 67000},
                  {"XPEarnedFromRaceTime", 300}, {"XPEarnedFromMedals", 50}, {"StatisticVersion", 0}, {"Medal", "Bronze"}}},
                {"daily_1", {{"Time", 60000}, {"XPEarnedFromRaceTime", 5000}}},
                {"gone_track", {{"Time", 60000}, {"XPEarnedFromRaceTime", 5000}}},
                {"tutorial", {{"Time", 60000}}}}));
        // Written past the game functions, since SubmitTrackResult would work out the correct
        // values itself and could not produce such records.
        WriteUserData(tx, client.PlayFabId(), UserDataKind::ReadOnly, values, {}, UserDataPermission::Private,
                      Service().Now());
        tx.Commit();
    }
    EXPECT_EQ(Ok(client, "ResolveTrackResults"), (Json{{"Retry", false}}));
    // Time and device are taken over as they were, and everything derived from the time is worked
    // out again: 8000 ms under qualifying gives 800 and Gold gives 350. The three foreign entries
    // are gone, along with the 5000 XP two of them claimed.
    EXPECT_EQ(ReadOnly(client, "TrackResults"),
              (Json{{"usa_easy_01",
                     {{"DeviceId", "phone"}, {"StatisticName", "usa_easy_01_time"}, {"Time", 52000},
                      {"XPEarnedFromRaceTime", 800}, {"XPEarnedFromMedals", 350}, {"StatisticVersion", 0},
                      {"Medal", "Gold"}}},
                    {"usa_easy_02",
                     {{"DeviceId", "tablet"}, {"StatisticName", "usa_easy_02"}, {"Time", 67000},
                      {"XPEarnedFromRaceTime", 300}, {"XPEarnedFromMedals", 50}, {"StatisticVersion", 1},
                      {"Medal", "Bronze"}}}}));
    // The total is rebuilt from the two remaining records, 1150 + 350. The player had no paid
    // level before, so reaching level 2 in this way pays its 10 EC as a submission would.
    EXPECT_EQ(Statistic(client, "XP"), 1500);
    EXPECT_EQ(ReadOnly(client, "RewardedPlayerLevel"), 2);
    EXPECT_EQ(Balance(client, "EC"), 160);
}

TEST_P(BackendGameFunctionsTest, TrackStatisticsComeFromTheVerifiedTimes) {
    PlayFabClientAPI& fast = NewPlayer("fast");
    PlayFabClientAPI& middle = NewPlayer("middle");
    PlayFabClientAPI& slow = NewPlayer("slow");
    // With no verified time on the board both parts are null, not empty lists; a caller has to
    // check before reading into them.
    EXPECT_EQ(Ok(fast, "FetchTrackStatistics", Json{{"TrackId", "usa_easy_01"}}),
              (Json{{"TrackId", "usa_easy_01"}, {"StatisticsData", nullptr}, {"TrackSkillGhosts", nullptr}}));

    VerifyTime(fast, "usa_easy_01", "usa_easy_01_time", 50000);
    // This player has a time on the leaderboard but no ghost. The entry must still count towards
    // size, percentiles and rating, and differ only in VerifiedGhost.
    VerifyTime(middle, "usa_easy_01", "usa_easy_01_time", 53000, false);
    VerifyTime(slow, "usa_easy_01", "usa_easy_01_time", 58000);
    const Json result = Ok(slow, "FetchTrackStatistics", Json{{"TrackId", "usa_easy_01"}});
    const Json& statistic = result.at("StatisticsData");
    EXPECT_EQ(statistic.at("Name"), "usa_easy_01_time");
    EXPECT_EQ(statistic.at("Size"), 3);
    EXPECT_EQ(statistic.at("Version"), 0);
    const Json& percentiles = statistic.at("Percentiles");
    ASSERT_EQ(percentiles.size(), 100u);
    // Index i holds the time at board position floor(i × 3 / 100).
    EXPECT_EQ(percentiles[0], 50000);
    // The steps fall where the position changes: 33 × 3 / 100 = 0.99 still gives position 0, and
    // 34 × 3 / 100 = 1.02 gives position 1. In the same way 66 gives 1.98 and 67 gives 2.01. The
    // checks sit on both sides of each step.
    EXPECT_EQ(percentiles[33], 50000);
    EXPECT_EQ(percentiles[34], 53000);
    EXPECT_EQ(percentiles[66], 53000);
    EXPECT_EQ(percentiles[67], 58000);
    EXPECT_EQ(percentiles[99], 58000);

    const Json& ghosts = result.at("TrackSkillGhosts");
    ASSERT_EQ(ghosts.size(), 3u);
    // Rating is the first percentile index that shows the player's time, so it is 0, 34 and 67 for
    // three players, and lower is better. Rank is the plain position on the board, counted from 0.
    const struct {
        const PlayFabClientAPI& Owner;
        std::int32_t Time;
        std::int32_t Rating;
        bool Verified;
    } expected[] = {{fast, 50000, 0, true}, {middle, 53000, 34, false}, {slow, 58000, 67, true}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ghosts[i].at("Id"), expected[i].Owner.PlayFabId());
        EXPECT_EQ(ghosts[i].at("Time"), expected[i].Time);
        EXPECT_EQ(ghosts[i].at("Rating"), expected[i].Rating);
        EXPECT_EQ(ghosts[i].at("Rank"), static_cast<int>(i));
        EXPECT_EQ(ghosts[i].at("VerifiedGhost"), expected[i].Verified);
        EXPECT_EQ(ghosts[i].at("StatisticName"), "usa_easy_01_time");
    }
}

// ---- Event rewards ----

TEST_P(BackendGameFunctionsTest, EventRewardsArePaidOnceForTheFinishedRaceByRatingAndRank) {
    PlayFabClientAPI& fast = NewPlayer("fast");
    PlayFabClientAPI& slow = NewPlayer("slow");
    PlayFabClientAPI& absent = NewPlayer("absent");
    const std::string previous = PreviousDailyRace(fast);
    // Without a finished race the times below would be stored under an empty name and the test
    // would prove nothing, so it stops here.
    ASSERT_FALSE(previous.empty());
    // A daily race uses its unique id both as track and as statistic name, unlike usa_easy_01,
    // whose statistic has a name of its own.
    VerifyTime(fast, previous, previous, 50000);
    VerifyTime(slow, previous, previous, 60000);

    // The legend earns the top tier (10 EC) and rank 0's 300 RM.
    EXPECT_EQ(Ok(fast, "ClaimEventReward"), (Json{{"Retry", false}, {"ClaimedUniqueIds", {previous}}}));
    EXPECT_EQ(Balance(fast, "EC"), 160);
    EXPECT_EQ(Balance(fast, "RM"), 300);
    // The id of the paid race is remembered in the player's data. This is what makes the second
    // claim further down come back empty.
    EXPECT_EQ(ReadOnly(fast, "ClaimedDailyRewardIds"), Json::array({previous}));
    // Rating 50 earns tier 5 (6 EC) and, below the top ten ratings, no rank reward.
    EXPECT_EQ(Ok(slow, "ClaimEventReward", Json::object()).at("ClaimedUniqueIds"), Json::array({previous}));
    // With two players on the board the slower one is at position 1, which first appears at index
    // 50. That earns 6 EC on top of the 150.
    EXPECT_EQ(Balance(slow, "EC"), 156);
    EXPECT_EQ(Balance(slow, "RM"), 0);

    // A second claim pays nothing; a player without a time gets nothing.
    EXPECT_EQ(Ok(fast, "ClaimEventReward").at("ClaimedUniqueIds"), Json::array());
    EXPECT_EQ(Balance(fast, "EC"), 160);
    EXPECT_EQ(Balance(fast, "RM"), 300);
    EXPECT_EQ(Ok(absent, "ClaimEventReward").at("ClaimedUniqueIds"), Json::array());
    EXPECT_EQ(Balance(absent, "EC"), 150);
    // A claim that paid nothing also writes nothing; the key stays absent and is not created as an
    // empty list.
    EXPECT_TRUE(ReadOnly(absent, "ClaimedDailyRewardIds").is_null());
}

TEST_P(BackendGameFunctionsTest, ARunningRaceAndAnotherCountrysRaceDoNotPay) {
    PlayFabClientAPI& client = NewPlayer("phone");
    const Json schedule = ServedSchedule(client);
    std::string running;
    for (const auto& [id, entry] : schedule.items()) {
        // The start belongs to the race and the end does not, so neighbouring races never overlap
        // at the moment one hands over to the next.
        if (engine::DateTime::Parse(entry.at("StartDateUTC").get<std::string>()) <= mHarness.Now() &&
            mHarness.Now() < engine::DateTime::Parse(entry.at("EndDateUTC").get<std::string>())) {
            running = id;
        }
    }
    ASSERT_FALSE(running.empty());
    // The player has a verified time on the running race, so the only thing that keeps the reward
    // back is that the race has not ended.
    VerifyTime(client, running, running, 50000);
    EXPECT_EQ(Ok(client, "ClaimEventReward").at("ClaimedUniqueIds"), Json::array());

    // The finished race limited to France does not pay a player from Great Britain.
    const std::string previous = PreviousDailyRace(client);
    VerifyTime(client, previous, previous, 50000);
    // Null asks the service to derive the country, which gives GB from the setting made in SetUp.
    Ok(client, "ResetCountryCode", Json{{"CountryCode", nullptr}});
    {
        auto tx = Service().Store().Begin();
        Json limited = Json::object();
        // The entry is copied from the schedule as it was served, so its dates still put it in the
        // claimable window and only the region differs.
        limited[previous] = schedule.at(previous);
        limited[previous]["Regions"] = {"FR"};
        SqliteStatement statement =
            tx.Prepare("INSERT INTO title_data(key, value, position) VALUES('DailyRaceSchedule', ?1, 99)");
        statement.Bind(1, engine::DumpJson(limited));
        statement.Run();
        // The rotation row is removed as well, so that the claim works from the one limited entry
        // written above and not from races generated without a region.
        SqliteStatement rotation = tx.Prepare("DELETE FROM title_data WHERE key = 'DailyRaceRotation'");
        rotation.Run();
        tx.Commit();
    }
    EXPECT_EQ(Ok(client, "ClaimEventReward").at("ClaimedUniqueIds"), Json::array());
    // Same player, same time, same race: only the country changes, and now the race pays. That
    // shows the empty result above was due to the region.
    Ok(client, "ResetCountryCode", Json{{"CountryCode", "FR"}});
    EXPECT_EQ(Ok(client, "ClaimEventReward").at("ClaimedUniqueIds"), Json::array({previous}));
}

// ---- Challenges ----

TEST_P(BackendGameFunctionsTest, ChallengeSetsAreDrawnForAPeriodAndEachPaysOnce) {
    PlayFabClientAPI& client = NewPlayer("phone");
    const std::map<std::string, int> prizes = {{"reward_finish_event", 20}, {"reward_easy_bronze", 30},
                                               {"reward_daily_races", 40}, {"reward_event_km", 50},
                                               {"reward_first_challenge", 25}};
    // Two reward sets share the challenge finish_event. Uniqueness within a collection is judged
    // by challenge and not by set id, so the guided set and reward_finish_event must not be drawn
    // together.
    const std::map<std::string, std::string> challengeOf = {
        {"reward_finish_event", "finish_event"}, {"reward_easy_bronze", "easy_bronze"},
        {"reward_daily_races", "daily_races"},   {"reward_event_km", "event_km"},
        {"reward_first_challenge", "finish_event"}};

    // A null list means "draw or refresh, claim nothing". The answer is an empty object because
    // the result is to be read from the player's Challenges key.
    EXPECT_EQ(Ok(client, "EvaluateChallenges", Json{{"RewardSetUniqueIds", nullptr}}), Json::object());
    const Json first = ReadOnly(client, "Challenges");
    EXPECT_EQ(first.at("Version"), 2);
    // The period starts when the sets are drawn, not at midnight: the reset lies exactly one day
    // after the current time.
    EXPECT_EQ(engine::DateTime::Parse(first.at("UTCResetTime").get<std::string>()),
              mHarness.Now() + engine::TimeSpan(1, 0, 0, 0));
    const Json& sets = first.at("RewardSets");
    ASSERT_EQ(sets.size(), 3u);
    // The first collection starts with the guided challenge on its fixed track.
    EXPECT_EQ(sets[0].at("Id"), "reward_first_challenge");
    std::set<std::string> challenges;
    for (const Json& set : sets) {
        EXPECT_FALSE(set.at("Claimed").get<bool>());
        challenges.insert(challengeOf.at(set.at("Id").get<std::string>()));
    }
    EXPECT_EQ(challenges.size(), 3u) << "a challenge repeated in one collection";

    // Current sets are kept.
    Ok(client, "EvaluateChallenges", Json::object());
    // Compared as a whole, so neither the sets nor the reset time may move. Otherwise calling the
    // function again and again would push the reset away or give new draws.
    EXPECT_EQ(ReadOnly(client, "Challenges"), first);

    // Claims name a set by its unique id, which belongs to one draw, and not by Id, which can
    // return in a later period. Index 0 is skipped because it is always the guided set.
    const std::string one = sets[1].at("UniqueId");
    const std::string two = sets[2].at("UniqueId");
    Ok(client, "EvaluateChallenges", Json{{"RewardSetUniqueIds", {one}}});
    // The draw is not fixed, so the expected sum is looked up from the set that came out: with
    // reward_easy_bronze, for example, 150 + 30 = 180.
    const int afterOne = 150 + prizes.at(sets[1].at("Id").get<std::string>());
    EXPECT_EQ(Balance(client, "EC"), afterOne);
    EXPECT_TRUE(ReadOnly(client, "Challenges").at("RewardSets")[1].at("Claimed").get<bool>());

    // Claimed again, twice in one call, or never drawn: refused, nothing paid or marked.
    EXPECT_EQ(Refusal(client, "EvaluateChallenges", Json{{"RewardSetUniqueIds", {one}}}), "AlreadyClaimed");
    // The first mention of the set would be valid by itself, but the second finds it claimed
    // already and the whole call is refused. The balance and the Claimed flag below show that the
    // first part was undone.
    EXPECT_EQ(Refusal(client, "EvaluateChallenges", Json{{"RewardSetUniqueIds", {two, two}}}), "AlreadyClaimed");
    EXPECT_EQ(Refusal(client, "EvaluateChallenges", Json{{"RewardSetUniqueIds", {two, "forged"}}}),
              "InvalidArguments");
    EXPECT_EQ(Balance(client, "EC"), afterOne);
    EXPECT_FALSE(ReadOnly(client, "Challenges").at("RewardSets")[2].at("Claimed").get<bool>());

    // After the reset the old sets no longer pay, and new ones are drawn.
    mHarness.Advance(engine::TimeSpan(1, 0, 0, 1));
    LogIn(client, "phone");  // the day-old ticket has expired
    // The set was never claimed, so the refusal is not AlreadyClaimed: once its period is over,
    // its id is as unknown as a forged one.
    EXPECT_EQ(Refusal(client, "EvaluateChallenges", Json{{"RewardSetUniqueIds", {two}}}), "InvalidArguments");
    Ok(client, "EvaluateChallenges", Json());
    const Json second = ReadOnly(client, "Challenges");
    ASSERT_EQ(second.at("RewardSets").size(), 3u);
    for (const Json& set : second.at("RewardSets")) {
        // The guided set belongs to a player's first collection only. The old unique ids must not
        // come back either, or a claim from the last period could pay in this one.
        EXPECT_NE(set.at("Id"), "reward_first_challenge");
        EXPECT_NE(set.at("UniqueId"), one);
        EXPECT_NE(set.at("UniqueId"), two);
    }
    EXPECT_EQ(Balance(client, "EC"), afterOne);
}

// ---- Profile ----

TEST_P(BackendGameFunctionsTest, TheCountryCodeIsTheOneGivenOrTheDerivedDefault) {
    PlayFabClientAPI& client = NewPlayer("phone");
    EXPECT_EQ(Ok(client, "ResetCountryCode", Json{{"CountryCode", "FR"}}), Json::object());
    EXPECT_EQ(ReadOnly(client, "CountryCode"), "FR");
    Ok(client, "ResetCountryCode", Json{{"CountryCode", nullptr}});
    // The default replaces the FR stored a moment ago; null does not mean "keep what is there".
    EXPECT_EQ(ReadOnly(client, "CountryCode"), "GB");
}

TEST_P(BackendGameFunctionsTest, TheSyncedLookKeepsOnlyWhatThePlayerMayShowAndIsPublic) {
    PlayFabClientAPI& client = NewPlayer("phone");
    PlayFabClientAPI& viewer = NewPlayer("viewer");
    PurchaseItemRequest purchase;
    purchase.CatalogVersion = "main";
    purchase.ItemId = "car_red";
    // Price and currency are what the client believes the item costs. The starting 150 EC cover
    // the 100, and owning car_red is what the checks below rest on.
    purchase.Price = 100;
    purchase.VirtualCurrency = "EC";
    ASSERT_TRUE(Call(client, &PlayFabClientAPI::PurchaseItem, purchase).Succeeded());

    // Each entry tests one rule: car_red is owned, car_gold is not, car_default is a default, and
    // the last pair has an owned car under an empty region. The setup data mixes a free paint,
    // rims that were not bought and a decal that does not exist.
    const Json state = {
        {"EquippedVehicleIds", {{"muscle", "car_red"}, {"exotic", "car_gold"}, {"classic", "car_default"}, {"", "car_red"}}},
        {"VehicleSetupData",
         {{"car_red", {{"BodyPaint", "paint_white"}, {"WheelRims", "rims_gold"}, {"DecalPattern", "decal_unknown"}}},
          {"car_gold", {{"BodyPaint", "paint_white"}}}}}};
    // Entries the player may not show do not make the call fail. It answers as usual and drops
    // them, so a client learns what was kept only by reading the state back.
    EXPECT_EQ(Ok(client, "SyncVisualCustomisation", state), (Json{{"Retry", false}}));

    // Owned, a region's default car, a free item: kept. Priced and not owned, or unknown: dropped.
    const Json stored = ReadOnly(viewer, "VisualCustomisationState", client.PlayFabId());
    // The pair with the empty region is gone although its car is owned, so the region name is
    // checked as well as the car.
    EXPECT_EQ(stored.at("EquippedVehicleIds"), (Json{{"muscle", "car_red"}, {"classic", "car_default"}}));
    ASSERT_EQ(stored.at("VehicleSetupData").size(), 1u);
    const Json& look = stored.at("VehicleSetupData").at("car_red");
    EXPECT_EQ(look.at("BodyPaint"), "paint_white");
    // A refused part stays in the look as null. The member must exist, because at() on a constant
    // object throws when the key is missing.
    EXPECT_TRUE(look.at("WheelRims").is_null());
    EXPECT_TRUE(look.at("DecalPattern").is_null());
}

TEST_P(BackendGameFunctionsTest, AReviewTagFollowsTheModerationFlag) {
    PlayFabClientAPI& client = NewPlayer("phone");
    auto tags = [&] {
        GetPlayerProfileRequest request;
        // ProfileConstraints is an optional and starts empty, so it has to be created before a
        // flag can be set in it.
        request.ProfileConstraints.emplace();
        request.ProfileConstraints->ShowTags = true;
        auto outcome = Call(client, &PlayFabClientAPI::GetPlayerProfile, request);
        std::vector<std::string> values;
        if (outcome.Succeeded() && outcome.Result->PlayerProfile && outcome.Result->PlayerProfile->Tags) {
            for (const TagModel& tag : *outcome.Result->PlayerProfile->Tags) {
                values.push_back(tag.TagValue);
            }
        }
        return values;
    };
    EXPECT_EQ(Ok(client, "UpdateDisplayName", Json{{"RequiresModeration", true}}), Json::object());
    // Asking for moderation twice must leave one tag, as the list compared on the next line shows.
    Ok(client, "UpdateDisplayName", Json{{"RequiresModeration", true}});
    EXPECT_EQ(tags(), (std::vector<std::string>{"DisplayNameReviewTag"}));
    Ok(client, "UpdateDisplayName", Json{{"RequiresModeration", false}});
    EXPECT_TRUE(tags().empty());
}

// ---- The served schedule ----

class BackendServedScheduleTest : public BackendGameFunctionsTest {
protected:
    // Swaps in another content folder and keeps the helpers of the parent fixture. The parent's
    // SetUp is not called, so its test content and its GB default do not apply here.
    void SetUp() override {
        BackendServiceSettings settings = mHarness.DefaultSettings();
        settings.ContentFolder = std::filesystem::path(KILN_CONTENT_DIR) / "backend";
        mHarness.Start(std::move(settings));
    }
};

KILN_BACKEND_BOTH_TRANSPORTS(BackendServedScheduleTest);

TEST_P(BackendServedScheduleTest, ADailyRaceRunsAtEveryServerTime) {
    PlayFabClientAPI& client = NewPlayer("phone");
    using engine::DateTime;
    using engine::DateTimeKind;
    // The first three times surround a midnight by one second on each side; the others are the
    // last second of a year, a day in the following year and a leap day. They are in rising order,
    // so after the first step the clock only moves forward.
    const DateTime times[] = {
        DateTime(2026, 3, 14, 23, 59, 59, DateTimeKind::Utc), DateTime(2026, 3, 15, 0, 0, 0, DateTimeKind::Utc),
        DateTime(2026, 3, 15, 0, 0, 1, DateTimeKind::Utc),    DateTime(2026, 12, 31, 23, 59, 59, DateTimeKind::Utc),
        DateTime(2027, 1, 1, 12, 0, 0, DateTimeKind::Utc),    DateTime(2028, 2, 29, 6, 30, 0, DateTimeKind::Utc),
    };
    for (const DateTime& at : times) {
        // The harness can only be moved by a span, so the distance from the current time is worked
        // out anew for each entry.
        mHarness.Advance(at - mHarness.Now());
        LogIn(client, "phone");  // the ticket of an earlier day has expired
        char expectedId[32];
        // The id of a race is built from its UTC date with zero padding: 14 March 2026 gives
        // daily_20260314.
        std::snprintf(expectedId, sizeof expectedId, "daily_%04d%02d%02d", at.Year(), at.Month(), at.Day());
        std::vector<std::string> running;
        const Json schedule = ServedSchedule(client);
        // The size is the same at every tested time, across the change of year and on the leap day
        // too.
        EXPECT_EQ(schedule.size(), 3u) << expectedId << " at hour " << at.Hour();
        for (const auto& [id, entry] : schedule.items()) {
            if (DateTime::Parse(entry.at("StartDateUTC").get<std::string>()) <= at &&
                at < DateTime::Parse(entry.at("EndDateUTC").get<std::string>())) {
                running.push_back(id);
            }
        }
        // Exactly one race may run, and it must be that day's. At 2026-03-15 00:00:00 the race of
        // the 14th has just ended and the one of the 15th has just begun; with both ends included
        // there would be two.
        EXPECT_EQ(running, (std::vector<std::string>{expectedId})) << expectedId << " at hour " << at.Hour();
        // The running race's track is known to the functions too.
        const Json statistics = Ok(client, "FetchTrackStatistics", Json{{"TrackId", expectedId}});
        // The function refuses unknown tracks with an error, so getting the id back shows that a
        // race made for this date is known beyond the schedule that is served.
        EXPECT_EQ(statistics.at("TrackId"), expectedId);
    }
}

}  // namespace
}  // namespace backend::testing
