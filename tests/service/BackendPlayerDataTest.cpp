// Title data, user data, statistics and leaderboards of the local service,
// and text that means something to SQL going through every field verbatim.

#include "BackendServiceFixture.h"

#include <gtest/gtest.h>

namespace backend::testing {
namespace {

using engine::Json;

class BackendPlayerDataTest : public BackendServiceTest {
protected:
    // Writes straight to the store, in a transaction of its own and stamped with the harness
    // clock, so tests can set values without a client call. The client must be logged in already,
    // since its PlayFabId names the row, and the commit must come before a client call is to see
    // the value.
    void SetStatistic(PlayFabClientAPI& client, const std::string& name, std::int32_t value,
                      StatisticUpdate update = StatisticUpdate::Replace) {
        auto tx = Service().Store().Begin();
        UpdateStatistic(tx, client.PlayFabId(), name, value, update, mHarness.Now());
        tx.Commit();
    }

    // Reduces a board to id and value pairs, and on the way checks that positions run on without
    // gaps from the first row: a board that starts at 4 must go on with 5. An empty board gives no
    // rows, and front() is not reached.
    std::vector<std::pair<std::string, std::int32_t>> Rows(const std::vector<PlayerLeaderboardEntry>& board) {
        std::vector<std::pair<std::string, std::int32_t>> rows;
        for (const PlayerLeaderboardEntry& entry : board) {
            EXPECT_EQ(entry.Position, static_cast<std::int32_t>(rows.size()) + (board.front().Position));
            rows.emplace_back(entry.PlayFabId, entry.StatValue);
        }
        return rows;
    }
};
KILN_BACKEND_BOTH_TRANSPORTS(BackendPlayerDataTest);

TEST_P(BackendPlayerDataTest, TitleDataComesFromTheSeed) {
    PlayFabClientAPI& client = NewPlayer("title");
    auto all = Call(client, &PlayFabClientAPI::GetTitleData, GetTitleDataRequest{});
    ASSERT_TRUE(all.Succeeded());
    std::vector<std::string> keys;
    for (const auto& [key, value] : all.Result->Data) {
        keys.push_back(key);
    }
    // Comparing vectors checks the order too. The keys are not in alphabetical order, so a map
    // that sorts them would fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"Parameters", "Greeting", "TrackData", "StatisticsData"}));
    EXPECT_EQ(all.Result->Data.at("Greeting"), "hello");  // a string as it stands
    // An object in the seed arrives as JSON text; parsing it keeps the check independent of
    // spacing.
    EXPECT_EQ(engine::ParseJson(all.Result->Data.at("Parameters")), (Json{{"XPPerLevel", 100}, {"ECPerLevel", 5}}));

    GetTitleDataRequest some;
    some.Keys = StringList{"Greeting", "Missing"};
    auto picked = Call(client, &PlayFabClientAPI::GetTitleData, some);
    ASSERT_TRUE(picked.Succeeded());
    // The unknown key is left out of the answer and does not fail the call.
    EXPECT_EQ(picked.Result->Data.size(), 1u);
}

TEST_P(BackendPlayerDataTest, UserDataWrittenIsReadBack) {
    PlayFabClientAPI& client = NewPlayer("writer");
    UpdateUserDataRequest update;
    update.Data = StringMap<std::string>{{"Tutorial", R"({"Intro":true})"}, {"Summary", "1"}};
    auto written = Call(client, &PlayFabClientAPI::UpdateUserData, update);
    ASSERT_TRUE(written.Succeeded());
    // The player's first write gives version 1, and each later successful update adds one.
    EXPECT_EQ(written.Result->DataVersion, 1u);

    update.Data = StringMap<std::string>{{"Summary", "2"}};
    update.KeysToRemove = StringList{"Tutorial"};
    // Setting one key and removing another in a single request counts as one new version, not two.
    ASSERT_EQ(Call(client, &PlayFabClientAPI::UpdateUserData, update).Result->DataVersion, 2u);

    auto read = Call(client, &PlayFabClientAPI::GetUserData, GetUserDataRequest{});
    ASSERT_TRUE(read.Succeeded());
    EXPECT_EQ(read.Result->DataVersion, 2u);
    ASSERT_EQ(read.Result->Data.size(), 1u);
    const UserDataRecord& summary = read.Result->Data.at("Summary");
    EXPECT_EQ(summary.Value, "2");
    EXPECT_EQ(summary.Permission, UserDataPermission::Private);
    // The harness clock does not move by itself between write and read here, so the times can be
    // compared exactly.
    EXPECT_EQ(summary.LastUpdated, mHarness.Now());

    // Publisher data is a kind of its own.
    UpdateUserDataRequest publisher;
    publisher.Data = StringMap<std::string>{{"Summary", "publisher"}};
    ASSERT_TRUE(Call(client, &PlayFabClientAPI::UpdateUserPublisherData, publisher).Succeeded());
    auto publisherRead = Call(client, &PlayFabClientAPI::GetUserPublisherData, GetUserDataRequest{});
    EXPECT_EQ(publisherRead.Result->Data.at("Summary").Value, "publisher");
    // Both kinds hold the key "Summary", so a shared table key would have let "publisher"
    // overwrite the "2".
    EXPECT_EQ(Call(client, &PlayFabClientAPI::GetUserData, GetUserDataRequest{}).Result->Data.at("Summary").Value, "2");

    UpdateUserDataRequest contradictory;
    contradictory.Data = StringMap<std::string>{{"A", "1"}};
    contradictory.KeysToRemove = StringList{"A"};
    // Setting and removing the same key in one request has no clear outcome, so the service
    // refuses it.
    EXPECT_EQ(Call(client, &PlayFabClientAPI::UpdateUserData, contradictory).Code(), PlayFabErrorCode::InvalidParams);
    UpdateUserDataRequest emptyKey;
    emptyKey.Data = StringMap<std::string>{{"", "1"}};
    EXPECT_EQ(Call(client, &PlayFabClientAPI::UpdateUserData, emptyKey).Code(), PlayFabErrorCode::InvalidParams);
    // Still 2: neither the refused updates nor the publisher write changed the version of the
    // private data.
    EXPECT_EQ(Call(client, &PlayFabClientAPI::GetUserData, GetUserDataRequest{}).Result->DataVersion, 2u);
}

TEST_P(BackendPlayerDataTest, OtherPlayersSeeOnlyPublicData) {
    PlayFabClientAPI& owner = NewPlayer("owner");
    UpdateUserDataRequest update;
    update.Data = StringMap<std::string>{{"Private", "mine"}};
    // Sent without a permission, which leaves the key private. The next update makes only its own
    // key public, so the permission belongs to the key and not to the player.
    ASSERT_TRUE(Call(owner, &PlayFabClientAPI::UpdateUserData, update).Succeeded());
    update.Data = StringMap<std::string>{{"Shown", "everyone"}};
    update.Permission = UserDataPermission::Public;
    ASSERT_TRUE(Call(owner, &PlayFabClientAPI::UpdateUserData, update).Succeeded());
    {
        // Read-only data is written by the server side only.
        auto tx = Service().Store().Begin();
        // One public and one private key, so that the owner must see two and another player one.
        WriteUserData(tx, owner.PlayFabId(), UserDataKind::ReadOnly,
                      StringMap<std::string>{{"VisualCustomisationState", "{}"}}, {}, UserDataPermission::Public,
                      mHarness.Now());
        WriteUserData(tx, owner.PlayFabId(), UserDataKind::ReadOnly, StringMap<std::string>{{"Tracks", "{}"}}, {},
                      UserDataPermission::Private, mHarness.Now());
        tx.Commit();
    }

    PlayFabClientAPI& other = NewPlayer("other");
    GetUserDataRequest request;
    request.PlayFabId = owner.PlayFabId();
    auto data = Call(other, &PlayFabClientAPI::GetUserData, request);
    ASSERT_TRUE(data.Succeeded());
    // The private key is left out silently; the other player gets a success and not an error.
    ASSERT_EQ(data.Result->Data.size(), 1u);
    EXPECT_EQ(data.Result->Data.at("Shown").Value, "everyone");
    auto readOnly = Call(other, &PlayFabClientAPI::GetUserReadOnlyData, request);
    ASSERT_EQ(readOnly.Result->Data.size(), 1u);
    EXPECT_TRUE(readOnly.Result->Data.contains("VisualCustomisationState"));

    auto own = Call(owner, &PlayFabClientAPI::GetUserReadOnlyData, GetUserDataRequest{});
    // The owner sees both keys, whatever their permission.
    EXPECT_EQ(own.Result->Data.size(), 2u);

    request.PlayFabId = "FFFFFFFFFFFFFFFF";
    // An id that no account here has is an error, unlike a known player without visible data.
    EXPECT_EQ(Call(other, &PlayFabClientAPI::GetUserData, request).Code(), PlayFabErrorCode::AccountNotFound);
}

TEST_P(BackendPlayerDataTest, StatisticsHaveVersions) {
    PlayFabClientAPI& client = NewPlayer("stats");
    SetStatistic(client, "XP", 40);
    // Taken from the largest 32-bit integer, the two values leave 60000 and 83647: the shorter
    // time is the larger value, so Max keeps the best one.
    SetStatistic(client, "usa_easy_01_time", 2147423647, StatisticUpdate::Max);
    SetStatistic(client, "usa_easy_01_time", 2147400000, StatisticUpdate::Max);  // slower: kept out

    auto all = Call(client, &PlayFabClientAPI::GetPlayerStatistics, GetPlayerStatisticsRequest{});
    ASSERT_TRUE(all.Succeeded());
    ASSERT_EQ(all.Result->Statistics.size(), 2u);
    EXPECT_EQ(all.Result->Statistics[0].StatisticName, "XP");
    EXPECT_EQ(all.Result->Statistics[0].Value, 40);
    EXPECT_EQ(all.Result->Statistics[1].Value, 2147423647);

    {
        auto tx = Service().Store().Begin();
        // Versions count from 0, so the first reset returns 1. Values written afterwards belong to
        // version 1, and those of version 0 stay as they are.
        EXPECT_EQ(ResetStatistic(tx, "XP"), 1u);
        tx.Commit();
    }
    SetStatistic(client, "XP", 7);
    GetPlayerStatisticsRequest named;
    named.StatisticNames = StringList{"XP"};
    auto current = Call(client, &PlayFabClientAPI::GetPlayerStatistics, named);
    ASSERT_EQ(current.Result->Statistics.size(), 1u);
    // Replaced and not added: the 40 belongs to version 0, so the new version knows only the 7.
    EXPECT_EQ(current.Result->Statistics[0].Value, 7);
    EXPECT_EQ(current.Result->Statistics[0].Version, 1u);

    GetPlayerStatisticsRequest versioned;
    StatisticNameVersion old;
    old.StatisticName = "XP";
    // Asks for the version before the reset by number; it must still hold 40.
    old.Version = 0;
    versioned.StatisticNameVersions = std::vector<StatisticNameVersion>{old};
    auto previous = Call(client, &PlayFabClientAPI::GetPlayerStatistics, versioned);
    ASSERT_EQ(previous.Result->Statistics.size(), 1u);
    EXPECT_EQ(previous.Result->Statistics[0].Value, 40);
}

TEST_P(BackendPlayerDataTest, LeaderboardsRankFromZero) {
    std::vector<PlayFabClientAPI*> players;
    // Ranked, the players come out as 1, 3, 2, 0, 5, 4 with 90, 90, 70, 50, 30, 10, at positions 0
    // to 5. The expectations below all follow from this order.
    const std::int32_t values[] = {50, 90, 70, 90, 10, 30};
    for (int i = 0; i < 6; ++i) {
        PlayFabClientAPI& player = NewPlayer("board-" + std::to_string(i));
        SetStatistic(player, "XP", values[i]);
        // The clock moves between the writes because equal values are ranked by who reached them
        // first; without it the two 90s would carry the same time.
        mHarness.Advance(engine::TimeSpan(0, 0, 0, 1));  // player 1 reaches 90 before player 3
        players.push_back(&player);
    }
    UpdateUserTitleDisplayNameRequest rename;
    rename.DisplayName = "Leader";
    ASSERT_TRUE(Call(*players[1], &PlayFabClientAPI::UpdateUserTitleDisplayName, rename).Succeeded());
    auto id = [&](int i) { return players[i]->PlayFabId(); };

    GetLeaderboardRequest top;
    top.StatisticName = "XP";
    top.MaxResultsCount = 3;
    PlayerProfileViewConstraints constraints;
    // The profile of a row is checked below, so the request has to ask for the display name in it.
    constraints.ShowDisplayName = true;
    top.ProfileConstraints = constraints;
    auto first = Call(*players[0], &PlayFabClientAPI::GetLeaderboard, top);
    ASSERT_TRUE(first.Succeeded());
    EXPECT_EQ(Rows(first.Result->Leaderboard),
              (std::vector<std::pair<std::string, std::int32_t>>{{id(1), 90}, {id(3), 90}, {id(2), 70}}));
    EXPECT_EQ(first.Result->Leaderboard[0].Position, 0);
    EXPECT_EQ(first.Result->Leaderboard[0].DisplayName, "Leader");
    ASSERT_TRUE(first.Result->Leaderboard[0].Profile.has_value());
    EXPECT_EQ(first.Result->Leaderboard[0].Profile->DisplayName, "Leader");

    // Six players and a start at 4 leave two rows, so the page is shorter than the three asked for
    // and is no error.
    top.StartPosition = 4;
    auto tail = Call(*players[0], &PlayFabClientAPI::GetLeaderboard, top);
    EXPECT_EQ(Rows(tail.Result->Leaderboard),
              (std::vector<std::pair<std::string, std::int32_t>>{{id(5), 30}, {id(4), 10}}));
    EXPECT_EQ(tail.Result->Leaderboard[0].Position, 4);

    // Around a player: the player as near the middle as the board allows.
    GetLeaderboardAroundPlayerRequest around;
    around.StatisticName = "XP";
    around.MaxResultsCount = 3;
    // With no player named, the board centres on the caller. Player 0 stands at position 3, so
    // three rows cover positions 2 to 4.
    auto middle = Call(*players[0], &PlayFabClientAPI::GetLeaderboardAroundPlayer, around);
    EXPECT_EQ(Rows(middle.Result->Leaderboard),
              (std::vector<std::pair<std::string, std::int32_t>>{{id(2), 70}, {id(0), 50}, {id(5), 30}}));
    EXPECT_EQ(middle.Result->Leaderboard[1].Position, 3);
    // Player 4 is last, at position 5, with nobody below. The window moves up to positions 3 to 5
    // and keeps its three rows, with the player at the end instead of the middle.
    around.PlayFabId = id(4);
    auto last = Call(*players[0], &PlayFabClientAPI::GetLeaderboardAroundPlayer, around);
    EXPECT_EQ(last.Result->Leaderboard.front().Position, 3);
    EXPECT_EQ(last.Result->Leaderboard.back().PlayFabId, id(4));

    // No friend lists: the friends board is the player alone.
    GetFriendLeaderboardRequest friends;
    friends.StatisticName = "XP";
    auto alone = Call(*players[2], &PlayFabClientAPI::GetFriendLeaderboard, friends);
    EXPECT_EQ(Rows(alone.Result->Leaderboard), (std::vector<std::pair<std::string, std::int32_t>>{{id(2), 70}}));
    GetFriendLeaderboardAroundPlayerRequest friendsAround;
    friendsAround.StatisticName = "XP";
    EXPECT_EQ(Call(*players[2], &PlayFabClientAPI::GetFriendLeaderboardAroundPlayer, friendsAround)
                  .Result->Leaderboard.size(),
              1u);

    // A new version starts empty; the old one stays readable.
    {
        auto tx = Service().Store().Begin();
        ResetStatistic(tx, "XP");
        tx.Commit();
    }
    // Back to the first row, since start 4 would give an empty page for another reason than the
    // new version.
    top.StartPosition = 0;
    auto fresh = Call(*players[0], &PlayFabClientAPI::GetLeaderboard, top);
    EXPECT_TRUE(fresh.Result->Leaderboard.empty());
    EXPECT_EQ(fresh.Result->Version, 1);
    // Version 0 still has six rows; the answer has three because MaxResultsCount is still 3.
    top.Version = 0;
    EXPECT_EQ(Call(*players[0], &PlayFabClientAPI::GetLeaderboard, top).Result->Leaderboard.size(), 3u);
    // The caller again, who has no value in the new version: the answer is an empty board, not an
    // error and not a row with zero.
    around.PlayFabId.reset();
    EXPECT_TRUE(Call(*players[0], &PlayFabClientAPI::GetLeaderboardAroundPlayer, around).Result->Leaderboard.empty());

    struct Bad {
        std::int32_t Start;
        std::optional<std::int32_t> Max;
        std::optional<std::int32_t> Version;
        std::string Name;
    };
    // One wrong field per row: a negative start, a count of 0, a count of 101, version -2 and an
    // empty name. The other fields are valid, so the refusal can only come from that one.
    const Bad refused[] = {{-1, 10, {}, "XP"}, {0, 0, {}, "XP"}, {0, 101, {}, "XP"}, {0, 10, -2, "XP"}, {0, 10, {}, ""}};
    for (const Bad& bad : refused) {
        GetLeaderboardRequest request;
        request.StartPosition = bad.Start;
        request.MaxResultsCount = bad.Max;
        request.Version = bad.Version;
        request.StatisticName = bad.Name;
        // Max is printed through value_or because an optional cannot be streamed as it is.
        EXPECT_EQ(Call(*players[0], &PlayFabClientAPI::GetLeaderboard, request).Code(), PlayFabErrorCode::InvalidParams)
            << bad.Start << " " << bad.Max.value_or(-1);
    }
}

TEST_P(BackendPlayerDataTest, TextThatMeansSomethingToSqlIsStoredVerbatim) {
    // Each text would close a string literal, act as a LIKE pattern or look like a bound parameter
    // if it were pasted into a statement instead of bound as a value.
    const std::string texts[] = {
        "'; DROP TABLE accounts; --",
        "\" OR \"1\"=\"1",
        "x'); DELETE FROM user_data WHERE ('1'='1",
        "%_\\ LIKE '%'",
        "?1 ?2 :name @p $v",
        "Robert'); UPDATE balances SET amount = 999999; --",
    };
    int n = 0;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        PlayFabClientAPI& client = NewClient();
        LoginWithCustomIDRequest login;
        login.CustomId = text;
        login.CreateAccount = true;
        auto created = Call(client, &PlayFabClientAPI::LoginWithCustomID, login);
        // An assert leaves the whole test, so n below counts only texts that went through every
        // step.
        ASSERT_TRUE(created.Succeeded());
        // The second login may not create an account, so it succeeds only if the id was stored
        // exactly as sent.
        login.CreateAccount = false;
        EXPECT_EQ(Call(client, &PlayFabClientAPI::LoginWithCustomID, login).Result->PlayFabId, created.Result->PlayFabId);

        UpdateUserDataRequest update;
        // The text serves as key and value at once, and the read below also uses it as the filter.
        update.Data = StringMap<std::string>{{text, text}};
        update.Permission = UserDataPermission::Public;
        ASSERT_TRUE(Call(client, &PlayFabClientAPI::UpdateUserData, update).Succeeded());
        GetUserDataRequest read;
        read.Keys = StringList{text};
        auto data = Call(client, &PlayFabClientAPI::GetUserData, read);
        ASSERT_EQ(data.Result->Data.size(), 1u);
        EXPECT_EQ(data.Result->Data.begin()->first, text);
        EXPECT_EQ(data.Result->Data.begin()->second.Value, text);

        UpdateUserTitleDisplayNameRequest rename;
        // Cut to 25 characters so that the longer texts still fit as a display name; a shorter
        // one, such as the fifth with 17, is taken whole. The cut text must come back unchanged.
        rename.DisplayName = text.substr(0, 25);
        ASSERT_TRUE(Call(client, &PlayFabClientAPI::UpdateUserTitleDisplayName, rename).Succeeded());
        auto profile = Call(client, &PlayFabClientAPI::GetPlayerProfile, GetPlayerProfileRequest{});
        EXPECT_EQ(profile.Result->PlayerProfile->DisplayName, text.substr(0, 25));

        WriteClientPlayerEventRequest event;
        event.EventName = "player_error_report";
        event.Body = Json{{"Error", text}};
        ASSERT_TRUE(Call(client, &PlayFabClientAPI::WritePlayerEvent, event).Succeeded());

        GetLeaderboardRequest board;
        board.StatisticName = text;
        // An unknown statistic is an empty board, not an error; a text that acted as a condition
        // could have matched rows.
        EXPECT_TRUE(Call(client, &PlayFabClientAPI::GetLeaderboard, board).Result->Leaderboard.empty());
        PurchaseItemRequest purchase;
        purchase.ItemId = text;
        purchase.VirtualCurrency = "EC";
        // The item is looked up by the exact text, so the purchase ends before a balance is
        // touched.
        EXPECT_EQ(Call(client, &PlayFabClientAPI::PurchaseItem, purchase).Code(), PlayFabErrorCode::ItemNotFound);
        ++n;
    }
    auto tx = Service().Store().Begin();
    // Every text sent one event, so the rows in sequence order match the array one for one.
    SqliteStatement events = tx.Prepare("SELECT body FROM player_events ORDER BY sequence");
    for (const std::string& text : texts) {
        ASSERT_TRUE(events.Step());
        EXPECT_EQ(engine::ParseJson(events.Text(0)).at("Error"), text);
    }
    SqliteStatement accounts = tx.Prepare("SELECT COUNT(*) FROM accounts");
    ASSERT_TRUE(accounts.Step());
    // One account per text: none was deleted by a text and none was added by the second login.
    EXPECT_EQ(accounts.Int64(0), n);
    SqliteStatement balances = tx.Prepare("SELECT COUNT(*) FROM balances");
    ASSERT_TRUE(balances.Step());
    // No purchase went through, and the text that updates balances left no row there either.
    EXPECT_EQ(balances.Int64(0), 0);
}

TEST_P(BackendPlayerDataTest, EventsAndServerTime) {
    PlayFabClientAPI& client = NewPlayer("events");
    WriteClientPlayerEventRequest event;
    event.EventName = "player_session_summary";
    event.Body = Json{{"Index", "1"}, {"StartTime", "a"}, {"EndTime", "b"}, {"Tutorials", "{}"}};
    auto written = Call(client, &PlayFabClientAPI::WritePlayerEvent, event);
    ASSERT_TRUE(written.Succeeded());
    // The service makes up the event id itself; only its length of 32 characters is fixed here.
    EXPECT_EQ(written.Result->EventId.size(), 32u);
    event.EventName = "bad name!";
    // The body is still the accepted one, so the refusal is due to the space and the exclamation
    // mark in the name.
    EXPECT_EQ(Call(client, &PlayFabClientAPI::WritePlayerEvent, event).Code(), PlayFabErrorCode::InvalidParams);
    event.EventName = "player_race_summary";
    // Now the name is valid and the body is an array; an event body has to be a JSON object.
    event.Body = Json::array({1, 2});
    EXPECT_EQ(Call(client, &PlayFabClientAPI::WritePlayerEvent, event).Code(), PlayFabErrorCode::InvalidParams);

    // An uneven step, so a time that lost its last part on the way through the transport would
    // fail the comparison.
    mHarness.Advance(engine::TimeSpan(0, 1, 2, 3, 456));
    auto time = Call(client, &PlayFabClientAPI::GetTime, GetTimeRequest{});
    ASSERT_TRUE(time.Succeeded());
    EXPECT_EQ(time.Result->Time, mHarness.Now());
}

}  // namespace
}  // namespace backend::testing
