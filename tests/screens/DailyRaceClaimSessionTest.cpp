// The daily race's reward over a player's launches on the embedded back end
// with the shipped daily rotation: one launch races today's daily race; with
// the server clock moved past the race's end, the next launch's landing
// claims the finished race's reward once, shows its splash and the new daily
// race, and the balance grows by what the claim paid; a later launch claims
// nothing more. When the claim's answer is lost and the player leaves, the
// splash shows on the next launch, once.

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/client/PlayFabInProcessTransport.h"
#include "engine/json/Json.h"
#include "service/BackendService.h"
#include "service/GameFunctions.h"
#include "service/ServiceStore.h"
#include "tests/engine/StorageTestSupport.h"
#include "tests/screens/MenuLaunchSupport.h"

namespace kiln::test {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// The event a launch raced, as its overview names it ("none loaded for <event>").
std::string RacedEvent(const std::vector<std::string>& lines) {
    const std::size_t at = FindLine(lines, "none loaded for ");
    if (at == std::string::npos) return {};
    const std::string& line = lines[at];
    const std::size_t from = line.find("none loaded for ") + 16;
    return line.substr(from, line.find(')', from) - from);
}

// The lap's time in milliseconds as the race's overview reports it ("time 60.840 s").
std::int32_t LapTime(const std::vector<std::string>& lines) {
    const std::size_t at = FindLine(lines, "race: overview: ");
    if (at == std::string::npos) return -1;
    const std::string& line = lines[at];
    const std::size_t from = line.find(", time ");
    if (from == std::string::npos) return -1;
    return static_cast<std::int32_t>(std::lround(std::stod(line.substr(from + 7)) * 1000.0));
}

std::size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// Today's daily race from the landing, its results and the end of the session.
constexpr const char* RaceToday =
    "GameModeSelect DailyRaceButton\n"
    "DailyRace DailyRaceButton\n"
    "DailyRaceTrackInfo RaceButton\n"
    "DailyRacePreRace RaceButton\n"
    "ResultsDisplay ContinueButton\n"
    "SkillRatingLine EndSessionButton\n";

class DailyRaceClaimSessionTest : public ::testing::Test {
protected:
    DailyRaceClaimSessionTest() {
        settings.ServerClock = [this] { return now; };
        settings.GhostService = true;  // the lap's time is verified through its ghost
    }

    MenuLaunch Launch(const std::string& script) {
        MenuLaunch launch = LaunchMenu(folder.Path(), script, settings);
        if (playerId.empty()) playerId = LaunchedPlayerId(launch);
        return launch;
    }

    // The service's own records, read from its database between launches.
    template <typename TRead>
    auto Read(TRead read) {
        return ReadService(folder.Path(), read, settings.ServerClock);
    }
    std::int64_t Balance() {
        return Read([this](backend::ServiceStore::Transaction& tx) {
            return backend::FindBalance(tx, playerId, "EC").value_or(0);
        });
    }
    engine::Json Record(std::string_view key) {
        return Read([&](backend::ServiceStore::Transaction& tx) {
            const auto records = backend::ReadUserData(tx, playerId, backend::UserDataKind::ReadOnly,
                                                       backend::StringList{std::string(key)}, false);
            const auto found = records.find(std::string(key));
            return found != records.end() ? engine::ParseJson(found->second.Value) : engine::Json();
        });
    }

    // The lap's time as the ghost web service recorded it once it had checked
    // the lap's ghost (the results screen waits for that upload): the kept
    // ghost's time, or -1 when it has none.
    std::int64_t VerifiedTime(const std::string& eventId) {
        return Read([&](backend::ServiceStore::Transaction& tx) {
            backend::SqliteStatement ghost =
                tx.Prepare("SELECT time_ms FROM ghosts WHERE title_id = ?1 AND track_id = ?2 AND player_id = ?3");
            ghost.Bind(1, "kiln").Bind(2, eventId).Bind(3, playerId);
            return ghost.Step() ? ghost.Int64(0) : std::int64_t{-1};
        });
    }

    // A new player races today's daily race, its lap is verified, and the
    // clock moves past midnight, when the race is over and its rewards due.
    void RaceTodayAndEndIt(std::string& raced, std::int64_t& before) {
        ASSERT_TRUE(Launch(NewPlayerScript).Passed);
        const MenuLaunch race = Launch(std::string(RaceToday) + "GameModeSelect Back\n");
        ASSERT_TRUE(race.Passed) << race.Failure << "\n" << Joined(race.Lines);
        ASSERT_FALSE(playerId.empty());
        raced = RacedEvent(race.Lines);
        ASSERT_FALSE(raced.empty()) << Joined(race.Lines);
        const std::int32_t lap = LapTime(race.Lines);
        ASSERT_GT(lap, 0) << Joined(race.Lines);
        EXPECT_EQ(VerifiedTime(raced), lap) << Joined(race.Lines);
        before = Balance();
        EXPECT_TRUE(Record(backend::ClaimedDailyRewardsKey).is_null()) << "nothing is paid while the race runs";
        now = now + engine::TimeSpan::FromSeconds(13 * 3600);
    }
    std::int64_t Paid(const std::string& eventId) {
        const engine::Json paid = Record(backend::ClaimedDailyRewardsKey);
        if (!paid.is_object() || !paid.contains(eventId)) return -1;
        const engine::Json& reward = paid.at(eventId);
        return reward.value("RatingReward", 0) + reward.value("RankReward", 0);
    }

    engine::TemporaryFolder folder;
    engine::DateTime now = engine::DateTime(2026, 12, 28, 12, 0, 0, engine::DateTimeKind::Utc);
    MenuLaunchSettings settings;
    std::string playerId;
};

// The first reply of the event claim is lost on its way back: the service pays.
class LostClaimReply final : public backend::IPlayFabEndpoint {
public:
    explicit LostClaimReply(backend::IPlayFabEndpoint& next) : mNext(next) {}
    void HandleCall(const backend::PlayFabCall& call, Reply reply) override {
        bool lose = false;
        if (call.Body.find("\"ClaimEventReward\"") != std::string::npos) {
            std::lock_guard<std::mutex> lock(mMutex);
            lose = !mLost;
            mLost = true;
        }
        if (!lose) {
            mNext.HandleCall(call, std::move(reply));
            return;
        }
        mNext.HandleCall(call, [reply = std::move(reply)](auto&&...) { reply(std::nullopt); });
    }

private:
    backend::IPlayFabEndpoint& mNext;
    std::mutex mMutex;
    bool mLost = false;
};

TEST_F(DailyRaceClaimSessionTest, TheFinishedRaceIsClaimedOnceAndTheNewRaceShows) {
    const std::string raceToday = RaceToday;
    std::string raced;
    std::int64_t before = 0;
    ASSERT_NO_FATAL_FAILURE(RaceTodayAndEndIt(raced, before));

    // The landing claims it, its splash shows, and the current race is the next day's.
    const MenuLaunch claim = Launch("GameModeSelect DailyRaceButton\n"
                                    "DailyRaceRewardSplash ContinueButton\n" +
                                    raceToday.substr(raceToday.find('\n') + 1) + "GameModeSelect Back\n");
    ASSERT_TRUE(claim.Passed) << claim.Failure << "\n" << Joined(claim.Lines);
    EXPECT_EQ(Count(claim.Lines, "screen DailyRaceRewardSplash"), 1u) << Joined(claim.Lines);
    const std::string next = RacedEvent(claim.Lines);
    EXPECT_FALSE(next.empty());
    EXPECT_NE(next, raced);

    // The balance grew by what the claim recorded it paid for the raced event.
    const engine::Json paid = Record(backend::ClaimedDailyRewardsKey);
    ASSERT_TRUE(paid.contains(raced)) << paid.dump();
    ASSERT_EQ(paid.size(), 1u) << paid.dump();
    const engine::Json& reward = paid.at(raced);
    EXPECT_EQ(reward.value("CurrencyId", std::string()), "EC");
    const std::int64_t amount = reward.value("RatingReward", 0) + reward.value("RankReward", 0);
    EXPECT_GT(amount, 0);
    EXPECT_EQ(Balance(), before + amount);

    // A later launch claims nothing and shows no splash.
    const MenuLaunch again = Launch("GameModeSelect DailyRaceButton\nDailyRace Home\nGameModeSelect Back\n");
    ASSERT_TRUE(again.Passed) << again.Failure << "\n" << Joined(again.Lines);
    EXPECT_EQ(Count(again.Lines, "screen DailyRaceRewardSplash"), 0u);
    EXPECT_EQ(Balance(), before + amount);
    EXPECT_EQ(Record(backend::ClaimedDailyRewardsKey).size(), 1u);
}

// The claim's answer is lost and the player leaves instead of retrying: the
// next launch shows the paid race's splash, once, and pays nothing more.
TEST_F(DailyRaceClaimSessionTest, ASplashWhoseAnswerWasLostShowsOnTheNextLaunchOnce) {
    std::string raced;
    std::int64_t before = 0;
    ASSERT_NO_FATAL_FAILURE(RaceTodayAndEndIt(raced, before));

    std::optional<LostClaimReply> lossy;
    MenuLaunchSettings lossySettings = settings;
    lossySettings.Between = [&lossy](backend::IPlayFabEndpoint& service) -> backend::IPlayFabEndpoint& {
        lossy.emplace(service);
        return *lossy;
    };
    std::swap(settings, lossySettings);
    const MenuLaunch lost = Launch("GameModeSelect DailyRaceButton\n"
                                   "RetryRewardClaimDialog CancelButton\n"
                                   "DailyRace Home\n"
                                   "GameModeSelect Back\n");
    std::swap(settings, lossySettings);
    ASSERT_TRUE(lost.Passed) << lost.Failure << "\n" << Joined(lost.Lines);
    EXPECT_EQ(Count(lost.Lines, "screen DailyRaceRewardSplash"), 0u);
    const std::int64_t amount = Paid(raced);
    ASSERT_GT(amount, 0) << "the service paid the claim whose answer was lost";
    EXPECT_EQ(Balance(), before + amount);

    const MenuLaunch next = Launch("GameModeSelect DailyRaceButton\n"
                                   "DailyRaceRewardSplash ContinueButton\n"
                                   "DailyRace Home\n"
                                   "GameModeSelect Back\n");
    ASSERT_TRUE(next.Passed) << next.Failure << "\n" << Joined(next.Lines);
    EXPECT_EQ(Count(next.Lines, "screen DailyRaceRewardSplash"), 1u);

    const MenuLaunch again = Launch("GameModeSelect DailyRaceButton\nDailyRace Home\nGameModeSelect Back\n");
    ASSERT_TRUE(again.Passed) << again.Failure << "\n" << Joined(again.Lines);
    EXPECT_EQ(Count(again.Lines, "screen DailyRaceRewardSplash"), 0u);
    EXPECT_EQ(Balance(), before + amount);
    EXPECT_EQ(Paid(raced), amount);
}

}  // namespace
}  // namespace kiln::test
