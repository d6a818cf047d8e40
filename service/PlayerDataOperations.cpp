// Title data, the four kinds of user data, statistics and leaderboards.

#include "service/ServedTitleData.h"
#include "service/ServiceOperations.h"

#include <algorithm>

namespace backend {

namespace {

using engine::Json;

constexpr std::int32_t DefaultLeaderboardSize = 10;
// The error text in ReadBoardQuery spells this number out, so the two must change together.
constexpr std::int32_t MaximumLeaderboardSize = 100;

// Passes the call's time along with the keys, so what is served can depend on the moment of the
// request.
Json GetTitleData(ServiceCall& call) {
    const auto request = ReadRequest<GetTitleDataRequest>(call);
    auto tx = call.Store.Begin();
    GetTitleDataResult result;
    result.Data = ReadServedTitleData(tx, request.Keys, call.Now);
    return WriteResult(result);
}

Json GetUserData(ServiceCall& call, UserDataKind kind) {
    const auto request = ReadRequest<GetUserDataRequest>(call);
    auto tx = call.Store.Begin();
    const std::string playerId = TargetPlayer(tx, call, request.PlayFabId);
    GetUserDataResult result;
    // The last argument is true when the data belongs to someone other than the caller. The values
    // and the version below are read in one transaction, so they belong together.
    result.Data = ReadUserData(tx, playerId, kind, request.Keys, playerId != call.PlayerId);
    result.DataVersion = UserDataVersion(tx, playerId, kind);
    return WriteResult(result);
}

// The client writes only its private and publisher data; read-only data is
// the server's.
Json UpdateUserData(ServiceCall& call, UserDataKind kind) {
    // Everything that can be refused from the request alone is checked before the transaction is
    // opened, so a bad key stops the whole update and no part of it is written.
    const auto request = ReadRequest<UpdateUserDataRequest>(call);
    const StringMap<std::string> values = request.Data.value_or(StringMap<std::string>());
    const StringList removed = request.KeysToRemove.value_or(StringList());
    for (const auto& [key, value] : values) {
        if (key.empty()) {
            throw InvalidParams("Data", "A key may not be empty.");
        }
        // Refused because the outcome would hang on whether writes or removals are applied first.
        if (std::find(removed.begin(), removed.end(), key) != removed.end()) {
            throw InvalidParams("KeysToRemove", "The key " + key + " is both written and removed.");
        }
    }
    if (std::any_of(removed.begin(), removed.end(), [](const std::string& key) { return key.empty(); })) {
        throw InvalidParams("KeysToRemove", "A key may not be empty.");
    }
    auto tx = call.Store.Begin();
    UpdateUserDataResult result;
    // A request that changes nothing answers with the present version and neither writes nor
    // commits.
    if (values.empty() && removed.empty()) {
        result.DataVersion = UserDataVersion(tx, call.PlayerId, kind);
        return WriteResult(result);
    }
    // Without a stated permission the values are written as private. The call returns the version
    // to report, so it need not be read again.
    result.DataVersion = WriteUserData(tx, call.PlayerId, kind, values, removed,
                                       request.Permission.value_or(UserDataPermission::Private), call.Now);
    // This is the only operation here that commits; the others just read and let their transaction
    // go.
    tx.Commit();
    return WriteResult(result);
}

// Works in two ways. When name and version pairs are given, each is looked up exactly and
// StatisticNames is ignored; otherwise ReadStatistics answers from StatisticNames. A list of pairs
// that is present but empty therefore gives no statistics at all.
Json GetPlayerStatistics(ServiceCall& call) {
    const auto request = ReadRequest<GetPlayerStatisticsRequest>(call);
    auto tx = call.Store.Begin();
    GetPlayerStatisticsResult result;
    if (request.StatisticNameVersions.has_value()) {
        for (const StatisticNameVersion& wanted : *request.StatisticNameVersions) {
            SqliteStatement statement = tx.Prepare(
                "SELECT value FROM statistics WHERE player_id = ?1 AND name = ?2 AND version = ?3");
            statement.Bind(1, call.PlayerId)
                .Bind(2, wanted.StatisticName)
                .Bind(3, static_cast<std::int64_t>(wanted.Version));
            // A pair the player has no value for is left out of the answer without an error, so
            // the result can be shorter than the request. Callers must match by name and version,
            // not by place in the list.
            if (statement.Step()) {
                StatisticValue value;
                value.StatisticName = wanted.StatisticName;
                value.Value = static_cast<std::int32_t>(statement.Int64(0));
                value.Version = wanted.Version;
                result.Statistics.push_back(std::move(value));
            }
        }
    } else {
        result.Statistics = ReadStatistics(tx, call.PlayerId, request.StatisticNames);
    }
    return WriteResult(result);
}

// ---- Leaderboards ----

// Which board and how much of it; checked once for all four reads.
struct BoardQuery {
    std::string StatisticName;
    std::uint32_t Version = 0;
    std::int32_t MaxResults = DefaultLeaderboardSize;
    std::optional<PlayerProfileViewConstraints> Constraints;
};

// Turns a request's optional fields into a query whose limits the readers below rely on without
// checking again: a name that is not empty, MaxResults from 1 to 100, and a definite version. It
// takes the transaction because a missing version is looked up in the store.
BoardQuery ReadBoardQuery(ServiceStore::Transaction& tx, const std::string& statisticName,
                          std::optional<std::int32_t> maxResults, std::optional<std::int32_t> version,
                          const std::optional<PlayerProfileViewConstraints>& constraints) {
    if (statisticName.empty()) {
        throw InvalidParams("StatisticName", "StatisticName is required.");
    }
    BoardQuery query;
    query.StatisticName = statisticName;
    query.MaxResults = maxResults.value_or(DefaultLeaderboardSize);
    if (query.MaxResults < 1 || query.MaxResults > MaximumLeaderboardSize) {
        throw InvalidParams("MaxResultsCount", "MaxResultsCount must be from 1 to 100.");
    }
    // Must come before the cast to unsigned below, which would turn -1 into 4294967295 and quietly
    // ask for a version nobody meant.
    if (version.has_value() && *version < 0) {
        throw InvalidParams("Version", "Version may not be negative.");
    }
    // Fixing the version here keeps every later read of the request on the same board, and lets
    // the answer name the version that was used.
    query.Version = version.has_value() ? static_cast<std::uint32_t>(*version)
                                        : CurrentStatisticVersion(tx, statisticName);
    query.Constraints = constraints;
    return query;
}

// Builds one row of an answer. The position is the caller's to work out, 0-based, and the profile
// is read only when the request came with constraints.
PlayerLeaderboardEntry MakeEntry(ServiceStore::Transaction& tx, const BoardQuery& query, std::string playerId,
                                 std::int64_t value, std::int64_t position) {
    PlayerLeaderboardEntry entry;
    entry.DisplayName = ReadDisplayName(tx, playerId);
    entry.Position = static_cast<std::int32_t>(position);
    entry.StatValue = static_cast<std::int32_t>(value);
    if (query.Constraints.has_value()) {
        entry.Profile = ReadProfile(tx, playerId, query.Constraints);
    }
    // Moved last, because the name and profile lookups above still need the id.
    entry.PlayFabId = std::move(playerId);
    return entry;
}

// Higher values first; of equal values the one reached first, then by id, so
// every read gives the same order.
std::vector<PlayerLeaderboardEntry> ReadBoard(ServiceStore::Transaction& tx, const BoardQuery& query,
                                              std::int64_t start) {
    std::vector<PlayerLeaderboardEntry> entries;
    SqliteStatement statement = tx.Prepare(
        "SELECT player_id, value FROM statistics WHERE name = ?1 AND version = ?2 "
        "ORDER BY value DESC, reached_at, player_id LIMIT ?3 OFFSET ?4");
    statement.Bind(1, query.StatisticName)
        .Bind(2, static_cast<std::int64_t>(query.Version))
        .Bind(3, query.MaxResults)
        .Bind(4, start);
    // The rows are read out in full before any entry is made, so the name and profile lookups of
    // MakeEntry do not run in the middle of stepping through this statement.
    std::vector<std::pair<std::string, std::int64_t>> rows;
    while (statement.Step()) {
        rows.emplace_back(statement.Text(0), statement.Int64(1));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Positions count from the top of the whole board, not of the page: with start 20, the row
        // at i = 3 gets position 23.
        entries.push_back(MakeEntry(tx, query, rows[i].first, rows[i].second, start + static_cast<std::int64_t>(i)));
    }
    return entries;
}

// The player's place on the board (0-based) and value, or none.
std::optional<std::pair<std::int64_t, std::int64_t>> FindPosition(ServiceStore::Transaction& tx,
                                                                  const BoardQuery& query,
                                                                  std::string_view playerId) {
    SqliteStatement own = tx.Prepare(
        "SELECT value, reached_at FROM statistics WHERE name = ?1 AND version = ?2 AND player_id = ?3");
    own.Bind(1, query.StatisticName).Bind(2, static_cast<std::int64_t>(query.Version)).Bind(3, playerId);
    if (!own.Step()) {
        return std::nullopt;
    }
    const std::int64_t value = own.Int64(0);
    const std::int64_t reachedAt = own.Int64(1);
    // Counts the rows that sort before the player's, which is the 0-based position. The condition
    // must mirror the ORDER BY in ReadBoard, or the position found here would not match the row's
    // place there. With values 50 reached at time 1, 50 reached at time 2 and 40, the second
    // player has one row ahead and gets position 1.
    SqliteStatement ahead = tx.Prepare(
        "SELECT COUNT(*) FROM statistics WHERE name = ?1 AND version = ?2 AND (value > ?3 OR (value = ?3 AND "
        "(reached_at < ?4 OR (reached_at = ?4 AND player_id < ?5))))");
    ahead.Bind(1, query.StatisticName)
        .Bind(2, static_cast<std::int64_t>(query.Version))
        .Bind(3, value)
        .Bind(4, reachedAt)
        .Bind(5, playerId);
    // COUNT(*) yields exactly one row even when nothing matches, so the result of Step needs no
    // check.
    ahead.Step();
    return std::make_pair(ahead.Int64(0), value);
}

// Counts the players with a value on this version of the board, for ReadAroundPlayer to keep its
// window from running past the end.
std::int64_t BoardSize(ServiceStore::Transaction& tx, const BoardQuery& query) {
    SqliteStatement statement = tx.Prepare("SELECT COUNT(*) FROM statistics WHERE name = ?1 AND version = ?2");
    statement.Bind(1, query.StatisticName).Bind(2, static_cast<std::int64_t>(query.Version));
    statement.Step();
    return statement.Int64(0);
}

// The window of the board with the player as near its middle as the board
// allows; empty when the player has no value on it.
std::vector<PlayerLeaderboardEntry> ReadAroundPlayer(ServiceStore::Transaction& tx, const BoardQuery& query,
                                                     std::string_view playerId) {
    const auto position = FindPosition(tx, query, playerId);
    if (!position.has_value()) {
        return {};
    }
    const std::int64_t size = BoardSize(tx, query);
    // With 5 results and the player at position 7 of 20, the window starts at 7 - 2 = 5 and covers
    // 5 to 9, the player in the middle.
    std::int64_t start = position->first - query.MaxResults / 2;
    // Near the end the window slides back so that it stays full: 10 results around position 17 of
    // 20 would start at 12 and are moved to 10, covering 10 to 19.
    start = std::min(start, size - query.MaxResults);
    // Must follow the line above, which goes negative on a board smaller than the window: 5
    // players and 10 results give -5, and the read then starts at 0.
    start = std::max<std::int64_t>(start, 0);
    return ReadBoard(tx, query, start);
}

// The service keeps no friend lists, so a player's friends board holds the
// player alone.
std::vector<PlayerLeaderboardEntry> ReadFriendBoard(ServiceStore::Transaction& tx, const BoardQuery& query,
                                                    const std::string& playerId, std::int32_t start) {
    const auto position = FindPosition(tx, query, playerId);
    // The single entry sits at position 0, so any later start lies past the end of this board. A
    // player without a value gets an empty board, not an error.
    if (!position.has_value() || start > 0) {
        return {};
    }
    std::vector<PlayerLeaderboardEntry> entries;
    // The position is 0 whatever place FindPosition found on the full board; only the value is
    // taken from it.
    entries.push_back(MakeEntry(tx, query, playerId, position->second, 0));
    return entries;
}

// SQLite reads a negative OFFSET as 0, so without this check a start of -3 would return the top
// rows numbered from -3.
void CheckStart(std::int32_t start) {
    if (start < 0) {
        throw InvalidParams("StartPosition", "StartPosition may not be negative.");
    }
}

// The start position is checked before the transaction opens, the rest of the request inside it. A
// start past the end of the board gives an empty list, still with the version that was read.
Json GetLeaderboard(ServiceCall& call) {
    const auto request = ReadRequest<GetLeaderboardRequest>(call);
    CheckStart(request.StartPosition);
    auto tx = call.Store.Begin();
    const BoardQuery query = ReadBoardQuery(tx, request.StatisticName, request.MaxResultsCount, request.Version,
                                            request.ProfileConstraints);
    GetLeaderboardResult result;
    result.Leaderboard = ReadBoard(tx, query, request.StartPosition);
    // Fits the signed field when the version came from the request, since ReadBoardQuery accepts
    // only values from 0 up.
    result.Version = static_cast<std::int32_t>(query.Version);
    return WriteResult(result);
}

Json GetFriendLeaderboard(ServiceCall& call) {
    const auto request = ReadRequest<GetFriendLeaderboardRequest>(call);
    CheckStart(request.StartPosition);
    auto tx = call.Store.Begin();
    const BoardQuery query = ReadBoardQuery(tx, request.StatisticName, request.MaxResultsCount, request.Version,
                                            request.ProfileConstraints);
    GetLeaderboardResult result;
    // Reads the caller's own board, unlike GetFriendLeaderboardAroundPlayer, where the request can
    // name the player.
    result.Leaderboard = ReadFriendBoard(tx, query, call.PlayerId, request.StartPosition);
    result.Version = static_cast<std::int32_t>(query.Version);
    return WriteResult(result);
}

Json GetLeaderboardAroundPlayer(ServiceCall& call) {
    const auto request = ReadRequest<GetLeaderboardAroundPlayerRequest>(call);
    auto tx = call.Store.Begin();
    // Resolved before the board is read, in the same transaction, so the player and the board are
    // seen in one state of the store.
    const std::string playerId = TargetPlayer(tx, call, request.PlayFabId);
    const BoardQuery query = ReadBoardQuery(tx, request.StatisticName, request.MaxResultsCount, request.Version,
                                            request.ProfileConstraints);
    GetLeaderboardAroundPlayerResult result;
    result.Leaderboard = ReadAroundPlayer(tx, query, playerId);
    result.Version = static_cast<std::int32_t>(query.Version);
    return WriteResult(result);
}

Json GetFriendLeaderboardAroundPlayer(ServiceCall& call) {
    const auto request = ReadRequest<GetFriendLeaderboardAroundPlayerRequest>(call);
    auto tx = call.Store.Begin();
    const std::string playerId = TargetPlayer(tx, call, request.PlayFabId);
    const BoardQuery query = ReadBoardQuery(tx, request.StatisticName, request.MaxResultsCount, request.Version,
                                            request.ProfileConstraints);
    GetFriendLeaderboardAroundPlayerResult result;
    // With one entry there is no window to centre, so the board is read from its start.
    result.Leaderboard = ReadFriendBoard(tx, query, playerId, 0);
    result.Version = static_cast<std::int32_t>(query.Version);
    return WriteResult(result);
}

}  // namespace

// Fills the table by operation name, replacing an entry already there under the same name.
// GetUserData and UpdateUserData serve several names, with a lambda fixing the kind of data for
// each. All four kinds can be read, but only Private and Publisher have an update entry, and that
// is what keeps clients from writing the read-only kinds: UpdateUserData itself does not check the
// kind.
void AddPlayerDataOperations(OperationTable& table) {
    table["GetTitleData"] = {true, GetTitleData};
    table["GetUserData"] = {true, [](ServiceCall& call) { return GetUserData(call, UserDataKind::Private); }};
    table["GetUserReadOnlyData"] = {true, [](ServiceCall& call) { return GetUserData(call, UserDataKind::ReadOnly); }};
    table["GetUserPublisherData"] = {true,
                                     [](ServiceCall& call) { return GetUserData(call, UserDataKind::Publisher); }};
    table["GetUserPublisherReadOnlyData"] = {
        true, [](ServiceCall& call) { return GetUserData(call, UserDataKind::PublisherReadOnly); }};
    table["UpdateUserData"] = {true, [](ServiceCall& call) { return UpdateUserData(call, UserDataKind::Private); }};
    table["UpdateUserPublisherData"] = {
        true, [](ServiceCall& call) { return UpdateUserData(call, UserDataKind::Publisher); }};
    table["GetPlayerStatistics"] = {true, GetPlayerStatistics};
    table["GetLeaderboard"] = {true, GetLeaderboard};
    table["GetFriendLeaderboard"] = {true, GetFriendLeaderboard};
    table["GetLeaderboardAroundPlayer"] = {true, GetLeaderboardAroundPlayer};
    table["GetFriendLeaderboardAroundPlayer"] = {true, GetFriendLeaderboardAroundPlayer};
}

}  // namespace backend
