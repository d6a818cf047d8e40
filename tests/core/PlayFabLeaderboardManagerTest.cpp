// The leaderboard cache against the local service: pages cached for 300 s,
// shared by callers that wait for the same read, keyed by the whole question,
// forgotten by statistic, and the requests built for each kind of question.

#include "core/leaderboards/PlayFabLeaderboardManager.h"

#include "PlayerServicesFixture.h"

#include <gtest/gtest.h>

namespace kiln::testing {
namespace {

using Manager = PlayFabLeaderboardManager;
using Entries = Manager::Entries;
using Type = Manager::LeaderboardRequestType;

// The fixture puts three players on the laps board before each test: the signed-in player with 50,
// rival-a with 70 and rival-b with 30. A full page therefore reads 70, 50, 30, the list that the
// tests below compare with.
class LeaderboardManagerTest : public PlayerServicesTest {
protected:
    LeaderboardManagerTest() {
        Leaderboards._profileConstraints.ShowDisplayName = true;
        SetStatistic(PlayerId, "laps", 50);
        AddPlayer("rival-a", 70);
        AddPlayer("rival-b", 30);
    }

    // Another account with a value of the statistic.
    void AddPlayer(const std::string& customId, std::int32_t laps) {
        // Logs the other account in through a client and transport of its own, so that the
        // fixture's client stays signed in as PlayerId. The callback writes to a local, so the
        // function has to wait for the answer before it returns.
        backend::PlayFabClientAPI other(Engine.dispatcher(),
                                        std::make_unique<backend::PlayFabInProcessTransport>(Engine.dispatcher(), Service),
                                        "K1LN");
        backend::LoginWithCustomIDRequest login;
        login.CustomId = customId;
        login.CreateAccount = true;
        login.TitleId = "K1LN";
        std::string id;
        other.LoginWithCustomID(
            login, [&id](const std::shared_ptr<const backend::LoginResult>& result) { id = result->PlayFabId; },
            nullptr);
        ASSERT_TRUE(Until([&] { return !id.empty(); }));
        SetStatistic(id, "laps", laps);
    }

    void SetStatistic(const std::string& playerId, const std::string& name, std::int32_t value) {
        // Writes straight to the service's store and sends no request, so a value can change
        // behind the cache without altering the recorded counts. Replace makes the given value
        // stand whatever was there before: 50 followed by 90 gives 90.
        auto tx = Service.Store().Begin();
        backend::UpdateStatistic(tx, playerId, name, value, backend::StatisticUpdate::Replace, Now());
        tx.Commit();
    }

    // What one callback heard.
    struct Heard {
        // Calls is what tells no answer from an empty one: Entries has no value before the
        // callback runs, and also when the callback runs with nothing to give.
        int Calls = 0;
        std::optional<Manager::Entries> Entries;
    };
    Manager::LeaderboardCallback Into(Heard& heard) {
        return [&heard](const std::optional<Manager::Entries>& entries) {
            ++heard.Calls;
            heard.Entries = entries;
        };
    }

    // Asks, runs the connection's pass and waits for the answer.
    Heard Ask(const std::function<void(Manager::LeaderboardCallback)>& question) {
        Heard heard;
        question(Into(heard));
        Pass();
        // An answer from the cache has already raised Calls inside question, so the wait ends at
        // once. EXPECT is used because a fatal assertion cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(Until([&] { return heard.Calls > 0; }));
        return heard;
    }
    Heard AskPage(const std::string& statistic, std::int32_t start, std::int32_t max, std::int32_t version) {
        return Ask([&](Manager::LeaderboardCallback callback) {
            Leaderboards.GetLeaderboard(statistic, start, max, version, std::move(callback));
        });
    }

    static std::vector<std::int32_t> Values(const std::optional<Entries>& entries) {
        std::vector<std::int32_t> values;
        // No entries and an empty list both come out as an empty vector; a test that must tell
        // them apart looks at has_value itself.
        for (const auto& entry : entries.value_or(Entries{})) {
            values.push_back(entry.StatValue);
        }
        return values;
    }

    Manager Leaderboards{Connection};
};

TEST_F(LeaderboardManagerTest, APageIsAnsweredFromTheCacheFor300Seconds) {
    const Heard first = AskPage("laps", 0, 10, -1);
    EXPECT_EQ(Values(first.Entries), (std::vector<std::int32_t>{70, 50, 30}));
    EXPECT_EQ(Recorder.Count("GetLeaderboard"), 1);

    Advance(299.0);
    // Asked without AskPage, whose pass and wait would hide whether the callback ran inside the
    // call.
    Heard cached;
    Leaderboards.GetLeaderboard("laps", 0, 10, -1, Into(cached));
    EXPECT_EQ(cached.Calls, 1);  // within the call
    EXPECT_EQ(Values(cached.Entries), Values(first.Entries));
    Pass();
    Settle();
    EXPECT_EQ(Recorder.Count("GetLeaderboard"), 1);

    Advance(1.0);  // 300 s after the answer: no longer valid
    // The new value marks the fresh read: the old page would still give 70, 50, 30, while the
    // service now answers 90, 70, 30.
    SetStatistic(PlayerId, "laps", 90);
    const Heard fresh = AskPage("laps", 0, 10, -1);
    EXPECT_EQ(Recorder.Count("GetLeaderboard"), 2);
    EXPECT_EQ(Values(fresh.Entries), (std::vector<std::int32_t>{90, 70, 30}));
}

TEST_F(LeaderboardManagerTest, CallersOfTheSameQuestionShareOneRead) {
    std::vector<std::string> order;
    std::vector<std::optional<Entries>> lists;
    for (const char* name : {"first", "second"}) {
        // The questions are all asked before the pass, so the later ones find the first still
        // waiting and join it.
        Leaderboards.GetLeaderboardAroundPlayer("laps", "", 3, -1,
                                                [&order, &lists, name](const std::optional<Entries>& entries) {
                                                    order.push_back(name);
                                                    lists.push_back(entries);
                                                });
    }
    // A question with no callback joins the same read too; it must neither add a request nor
    // disturb the two callers that listen.
    Leaderboards.GetLeaderboardAroundPlayer("laps", "", 3, -1, nullptr);
    Pass();
    ASSERT_TRUE(Until([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Values(lists[0]), (std::vector<std::int32_t>{70, 50, 30}));
    EXPECT_EQ(Values(lists[1]), Values(lists[0]));
    EXPECT_EQ(Recorder.Count("GetLeaderboardAroundPlayer"), 1);
    EXPECT_EQ(Leaderboards.CachedCount(), 1u);
}

TEST_F(LeaderboardManagerTest, DifferentQuestionsNeverShareAPage) {
    // Pairs whose numbers give equal exclusive-ors (0^20 == 10^30, 1^0 == 0^1).
    struct Question {
        std::int32_t Start;
        std::int32_t Max;
        std::int32_t Version;
    };
    // A key that merged the numbers by exclusive-or would give 20 for both questions of the first
    // pair, and 0^5^1 = 1^5^0 = 4 for both of the second. All four questions differ, so each has
    // to send its own request.
    const std::vector<std::pair<Question, Question>> pairs = {
        {{0, 20, 0}, {10, 30, 0}},
        {{0, 5, 1}, {1, 5, 0}},
    };
    int sent = 0;
    for (const auto& [a, b] : pairs) {
        const Heard first = AskPage("laps", a.Start, a.Max, a.Version);
        const Heard second = AskPage("laps", b.Start, b.Max, b.Version);
        sent += 2;
        ASSERT_EQ(Recorder.Count("GetLeaderboard"), sent);
        const auto calls = Recorder.CallsOf("GetLeaderboard");
        EXPECT_EQ(calls[sent - 1].Body.at("StartPosition"), b.Start);
        EXPECT_EQ(calls[sent - 1].Body.at("MaxResultsCount"), b.Max);
        EXPECT_EQ(calls[sent - 1].Body.at("Version"), b.Version);
    }
    const Heard fromStart = AskPage("laps", 0, 20, 0);  // cached
    EXPECT_EQ(Recorder.Count("GetLeaderboard"), sent);
    EXPECT_EQ(Values(fromStart.Entries), (std::vector<std::int32_t>{70, 50, 30}));
    Heard fromTen;
    Leaderboards.GetLeaderboard("laps", 10, 30, 0, Into(fromTen));
    EXPECT_EQ(Values(fromTen.Entries), std::vector<std::int32_t>{});
    // The same numbers as a page by position and around a player are two questions too.
    Ask([&](Manager::LeaderboardCallback callback) {
        Leaderboards.GetLeaderboard("laps", -1, 20, 0, "", Type::PlayerRankRange, std::move(callback));
    });
    EXPECT_EQ(Recorder.Count("GetLeaderboardAroundPlayer"), 1);
}

TEST_F(LeaderboardManagerTest, InvalidationForgetsThePagesOfOneStatistic) {
    {
        // The resets come before any question and leave version 3 as the current one. The block
        // ends the transaction before SetStatistic begins another.
        auto tx = Service.Store().Begin();
        for (int i = 0; i < 3; ++i) {
            backend::ResetStatistic(tx, "laps");  // versions 1, 2 and 3
        }
        tx.Commit();
    }
    SetStatistic(PlayerId, "xp", 1000);
    auto askAll = [&] {
        AskPage("laps", 0, 10, -1);
        AskPage("laps", 0, 10, 2);
        AskPage("laps", 0, 10, 3);
        AskPage("xp", 0, 10, -1);
    };
    askAll();
    ASSERT_EQ(Recorder.Count("GetLeaderboard"), 4);

    // A version removes only pages asked for with that very number. The -1 page shows version 3 as
    // well, but its question says -1, so it stays along with version 2 and xp: three of the four
    // are left, and the next round sends one request.
    Leaderboards.InvalidateCachedLeaderboardsWithStatistic("laps", 3);
    EXPECT_EQ(Leaderboards.CachedCount(), 3u);
    Recorder.Clear();
    askAll();
    auto calls = Recorder.CallsOf("GetLeaderboard");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Body.at("Version"), 3);

    // Here -1 stands for every version of the statistic: the pages asked with -1, 2 and 3 all go.
    Leaderboards.InvalidateCachedLeaderboardsWithStatistic("laps", -1);
    EXPECT_EQ(Leaderboards.CachedCount(), 1u);  // xp stays
    Recorder.Clear();
    askAll();
    calls = Recorder.CallsOf("GetLeaderboard");
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.Body.at("StatisticName"), "laps");
    }
}

TEST_F(LeaderboardManagerTest, EachKindOfQuestionSendsItsRequest) {
    // One flag on the manager goes into both friend requests; the Steam flag keeps its default and
    // is sent as false.
    Leaderboards._includeFacebookFriends = true;
    Ask([&](auto callback) { Leaderboards.GetLeaderboardAroundPlayer("laps", "", 5, -1, std::move(callback)); });
    // Version 0 is a real version, so it must be sent as 0 and not left out as -1 is.
    Ask([&](auto callback) { Leaderboards.GetLeaderboardAroundPlayer("laps", PlayerId, 5, 0, std::move(callback)); });
    const Heard friends = Ask([&](auto callback) { Leaderboards.GetFriendLeaderboard("laps", 0, 5, -1, std::move(callback)); });
    Ask([&](auto callback) { Leaderboards.GetFriendLeaderboardAroundPlayer("laps", "", 5, -1, std::move(callback)); });

    const auto around = Recorder.CallsOf("GetLeaderboardAroundPlayer");
    ASSERT_EQ(around.size(), 2u);
    // An empty player id and version -1 are left out: the signed-in player, the current version.
    EXPECT_TRUE(around[0].Body.at("PlayFabId").is_null());
    EXPECT_TRUE(around[0].Body.at("Version").is_null());
    EXPECT_EQ(around[0].Body.at("MaxResultsCount"), 5);
    EXPECT_TRUE(around[0].Body.at("ProfileConstraints").at("ShowDisplayName").get<bool>());
    EXPECT_EQ(around[1].Body.at("PlayFabId"), PlayerId);
    EXPECT_EQ(around[1].Body.at("Version"), 0);

    const auto friendPage = Recorder.CallsOf("GetFriendLeaderboard");
    ASSERT_EQ(friendPage.size(), 1u);
    EXPECT_EQ(friendPage[0].Body.at("StartPosition"), 0);
    EXPECT_EQ(friendPage[0].Body.at("IncludeFacebookFriends"), true);
    EXPECT_EQ(friendPage[0].Body.at("IncludeSteamFriends"), false);
    // The signed-in player has no friends: only their own entry.
    EXPECT_EQ(Values(friends.Entries), std::vector<std::int32_t>{50});
    const auto friendsAround = Recorder.CallsOf("GetFriendLeaderboardAroundPlayer");
    ASSERT_EQ(friendsAround.size(), 1u);
    EXPECT_TRUE(friendsAround[0].Body.at("PlayFabId").is_null());
    EXPECT_EQ(friendsAround[0].Body.at("IncludeFacebookFriends"), true);
}

// A failure gives callers the entries the page held before, or no value if it never had any. It is
// neither kept as an answer nor retried: the four questions here make exactly four requests, two
// of them failing.
TEST_F(LeaderboardManagerTest, AfterAFailureCallersGetThePreviousEntriesAndTheNextQuestionAsksAgain) {
    backend::InjectedFault fault;
    fault.HttpStatus = 503;
    fault.Times = 1;
    Service.InjectFault("GetLeaderboard", fault);
    const Heard never = AskPage("laps", 0, 10, -1);
    EXPECT_FALSE(never.Entries.has_value());

    const Heard answered = AskPage("laps", 0, 10, -1);
    EXPECT_EQ(Values(answered.Entries), (std::vector<std::int32_t>{70, 50, 30}));
    Advance(300.0);
    Service.InjectFault("GetLeaderboard", fault);
    SetStatistic(PlayerId, "laps", 90);
    const Heard failed = AskPage("laps", 0, 10, -1);
    EXPECT_EQ(Values(failed.Entries), (std::vector<std::int32_t>{70, 50, 30}));
    EXPECT_EQ(Recorder.Count("GetLeaderboard"), 3);
    // The failed read did not start a new 300 s, so the expired page is asked for again.
    AskPage("laps", 0, 10, -1);
    EXPECT_EQ(Recorder.Count("GetLeaderboard"), 4);
}

TEST_F(LeaderboardManagerTest, AnswersAfterClearCachesAreIgnoredButAnInvalidatedPageStillAnswers) {
    Heard invalidated;
    Leaderboards.GetLeaderboard("laps", 0, 10, -1, Into(invalidated));
    Heard cleared;
    Leaderboards.GetLeaderboard("laps", 0, 5, -1, Into(cleared));
    Pass();
    Leaderboards.InvalidateCachedLeaderboardsWithStatistic("laps", 0);  // another version: nothing
    EXPECT_EQ(Leaderboards.CachedCount(), 2u);
    // Both reads are out when their pages are dropped, and both callers are still answered. The
    // answers do not put the pages back, which is why the same question below has to read again.
    Leaderboards.InvalidateCachedLeaderboardsWithStatistic("laps", -1);
    EXPECT_EQ(Leaderboards.CachedCount(), 0u);
    ASSERT_TRUE(Until([&] { return invalidated.Calls == 1 && cleared.Calls == 1; }));
    EXPECT_EQ(Values(invalidated.Entries), (std::vector<std::int32_t>{70, 50, 30}));

    Heard late;
    Leaderboards.GetLeaderboard("laps", 0, 10, -1, Into(late));
    Pass();
    // Unlike an invalidation, ClearCaches drops the waiting callers: late is never called, not
    // even with an empty answer.
    Leaderboards.ClearCaches();
    Settle();
    EXPECT_EQ(late.Calls, 0);
    // The next question makes a new page and reads again.
    AskPage("laps", 0, 10, -1);
    EXPECT_EQ(Recorder.Count("GetLeaderboard"), 4);
}

TEST_F(LeaderboardManagerTest, AManagerDestroyedWithAReadOutIsNotTouchedByItsAnswer) {
    // A manager of the test's own, since the fixture's lives to the end of the test. It has to go
    // between the pass, which sends the read, and the settle, which brings the answer.
    auto manager = std::make_unique<Manager>(Connection);
    Heard heard;
    manager->GetLeaderboard("laps", 0, 10, -1, Into(heard));
    Pass();
    manager.reset();
    Settle();
    EXPECT_EQ(heard.Calls, 0);
}

}  // namespace
}  // namespace kiln::testing
