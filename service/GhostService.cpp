/*
 * Answers the HTTP requests that download and upload recorded laps, kept as one row per title,
 * track and player. HandleGhostRequest splits the path, matches route and method, opens one
 * transaction and turns the session ticket into a player id before a route handler runs. The fetch
 * handlers look a row up and return its bytes; the upload handler parses the body, checks it
 * against the title data, then writes the lap and the track's statistic and commits both together.
 * Refusals come back as plain-text replies, while an exception that reaches the entry point
 * becomes a 500 with a JSON body.
 */
#include "service/GhostService.h"

#include "backend/client/PlayFabError.h"
#include "service/Credentials.h"
#include "service/ServedTitleData.h"
#include "engine/io/BinaryReader.h"
#include "engine/json/Json.h"
#include "engine/log/Log.h"
#include "engine/text/Utf8.h"
#include "race/ghosts/Ghost.h"

#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>

namespace backend {

namespace {

using engine::Json;

// The maximum statistic value; a track's statistic is this minus the time,
// so that a faster lap ranks higher.
constexpr std::int64_t LeaderboardMaxValue = 2147483647;

GhostReply Status(int status, std::string_view reason = {}) {
    GhostReply reply;
    reply.Status = status;
    reply.Body.assign(reason.begin(), reason.end());
    reply.ContentType = "text/plain; charset=utf-8";
    return reply;
}

GhostReply Bytes(std::vector<std::uint8_t> bytes) {
    GhostReply reply;
    reply.Body = std::move(bytes);
    return reply;
}

// Cuts at every slash after dropping one leading slash. Empty pieces are kept, so "/a//b" gives
// "a", "", "b", and even an empty path gives one empty segment; the caller's front() relies on
// that. The views point into the given path, which must outlive them.
std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> segments;
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    while (true) {
        const std::size_t slash = path.find('/');
        segments.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    return segments;
}

// The whole text must be one decimal number that fits 32 bits: empty text, trailing characters
// such as "12x", a leading plus or space, overflow and negative values all give nullopt.
std::optional<std::int32_t> ParseNonNegative(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// The first header with a matching name wins. The pointer refers into the request and lasts no
// longer than it does.
const std::string* FindHeader(const GhostRequest& request, std::string_view name) {
    for (const engine::HttpHeader& header : request.Headers) {
        if (engine::HttpHeaderNameEquals(header.Name, name)) {
            return &header.Value;
        }
    }
    return nullptr;
}

// With a time given, the row counts only if it still holds that exact lap, so a name made for a
// lap that has since been replaced finds nothing.
std::optional<std::vector<std::uint8_t>> FindGhost(ServiceStore::Transaction& tx, std::string_view titleId,
                                                   std::string_view trackId, std::string_view playerId,
                                                   std::optional<std::int32_t> time) {
    SqliteStatement statement =
        tx.Prepare("SELECT time_ms, bytes FROM ghosts WHERE title_id = ?1 AND track_id = ?2 AND player_id = ?3");
    statement.Bind(1, titleId).Bind(2, trackId).Bind(3, playerId);
    if (!statement.Step() || (time.has_value() && statement.Int64(0) != *time)) {
        return std::nullopt;
    }
    return statement.Blob(1);
}

// The title data's record of a value under a key holding a JSON object, or
// null when there is none.
Json TitleRecord(ServiceStore::Transaction& tx, std::string_view titleKey, std::string_view id) {
    // An absent key, text that does not parse, a value that is not an object and an entry that is
    // not an object all end as JSON null, so callers need a single test.
    const std::optional<std::string> text = FindTitleData(tx, titleKey);
    if (!text.has_value()) {
        return nullptr;
    }
    const std::optional<Json> parsed = engine::TryParseJson(*text);
    if (!parsed.has_value() || !parsed->is_object()) {
        return nullptr;
    }
    const auto found = parsed->find(std::string(id));
    return found == parsed->end() || !found->is_object() ? Json(nullptr) : *found;
}

// Reads an upload with the game's own ghost reader. The client always
// uploads the current version, written whole.
kiln::Ghost ReadUpload(const std::vector<std::uint8_t>& bytes) {
    engine::BinaryReader reader(bytes);
    kiln::Ghost ghost;
    ghost.Deserialize(reader);
    // Runs after Deserialize, which fills in Version. Every exception thrown in this function ends
    // as a 400 in VerifyGhost.
    if (ghost.Version != kiln::Ghost::CurrentVersion) {
        throw std::invalid_argument("the version is " + std::to_string(ghost.Version) + ", not " +
                                    std::to_string(kiln::Ghost::CurrentVersion));
    }
    if (reader.Remaining() != 0) {
        throw std::invalid_argument(std::to_string(reader.Remaining()) + " bytes follow the last frame");
    }
    // The track id goes on into database keys and refusal texts, and Id is compared with the
    // session's player.
    for (const std::string* text : {&ghost.Id, &ghost.Name, &ghost.TrackId, &ghost.SceneName}) {
        if (!engine::IsValidUtf8(*text)) {
            throw std::invalid_argument("a text of the header is not UTF-8");
        }
    }
    return ghost;
}

// The track record of a track id: a campaign track's own, or for a daily
// race the record its served schedule entry names.
Json TrackRecord(ServiceStore::Transaction& tx, const std::string& trackId, const engine::DateTime& now) {
    // A direct hit in the track table ends the search, so the schedule is read and parsed only for
    // ids that are not in it.
    Json track = TitleRecord(tx, TrackDataTitleKey, trackId);
    if (!track.is_null()) {
        return track;
    }
    const StringMap<std::string> served =
        ReadServedTitleData(tx, StringList{std::string(DailyRaceScheduleTitleKey)}, now);
    const auto schedule = served.find(std::string(DailyRaceScheduleTitleKey));
    if (schedule == served.end()) {
        return nullptr;
    }
    const std::optional<Json> entries = engine::TryParseJson(schedule->second);
    if (!entries.has_value() || !entries->is_object()) {
        return nullptr;
    }
    // A missing member or one that is not a string reads as empty text, so a malformed entry does
    // not throw.
    auto text = [](const Json& entry, const char* member) {
        const auto found = entry.find(member);
        return found != entry.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    for (const auto& [id, entry] : entries->items()) {
        if (entry.is_object() && text(entry, "TrackId") == trackId) {
            // The first entry that matches decides: if its TrackDataId names no track record, the
            // result is null and later entries are not tried.
            return TitleRecord(tx, TrackDataTitleKey, text(entry, "TrackDataId"));
        }
    }
    return nullptr;
}

// The checks of an upload that its own bytes and the title data allow.
// Replay of the laps is beyond this service.
void CheckUpload(ServiceStore::Transaction& tx, const kiln::Ghost& ghost, const engine::DateTime& now) {
    const Json track = TrackRecord(tx, ghost.TrackId, now);
    if (track.is_null()) {
        throw std::invalid_argument("the title data has no track " + ghost.TrackId);
    }
    if (!ghost.Finished) {
        throw std::invalid_argument("the lap is not finished");
    }
    // A positive time also keeps the statistic, the maximum minus the time, below its ceiling and
    // within 32 bits.
    if (ghost.Time <= 0) {
        throw std::invalid_argument("the lap has no time");
    }
    if (ghost.RecordedFrameRate != GhostFrameRate) {
        throw std::invalid_argument("the frame rate is " + std::to_string(ghost.RecordedFrameRate) + ", not 120");
    }
    // One frame per step over the lap, with the client's own tolerance.
    const std::int64_t fewest = static_cast<std::int64_t>(ghost.Time) * GhostFrameRate / 1000 - 240;
    // At 120 frames a second a lap of 60000 ms needs at least 7200 - 240 = 6960 frames. For laps
    // of 2000 ms or less the bound is zero or negative and refuses nothing. The product is taken
    // in 64 bits so that a long time cannot overflow it.
    if (ghost.Length() < fewest) {
        throw std::invalid_argument("too few frames for the lap time");
    }
    const auto qualifying = track.find("QualifyingTime");
    // Without a positive integer QualifyingTime the frame count has no upper limit. With 90000 ms
    // the limit is 10800 frames plus five seconds' worth, 11400.
    if (qualifying != track.end() && qualifying->is_number_integer() && qualifying->get<std::int64_t>() > 0) {
        const std::int64_t most = qualifying->get<std::int64_t>() * GhostFrameRate / 1000 + 5 * GhostFrameRate;
        if (ghost.Length() > most) {
            throw std::invalid_argument("more frames than the track's qualifying time allows");
        }
    }
}

GhostReply FetchPlayerGhost(ServiceStore::Transaction& tx, const std::vector<std::string_view>& segments) {
    // FetchPlayerGhost / titleId / first two characters / playerId / trackId
    if (segments.size() != 5 || segments[3].substr(0, 2) != segments[2]) {
        return Status(404, "no such ghost");
    }
    // No time is passed, so whichever lap is stored for the player is served.
    auto ghost = FindGhost(tx, segments[1], segments[4], segments[3], std::nullopt);
    return ghost.has_value() ? Bytes(std::move(*ghost)) : Status(404, "no such ghost");
}

GhostReply FetchTrackGhost(ServiceStore::Transaction& tx, const std::vector<std::string_view>& segments) {
    // FetchTrackGhost / titleId / trackId / {rating}_{owner}_{time}
    if (segments.size() != 4) {
        return Status(404, "no such ghost");
    }
    const std::string_view name = segments[3];
    const std::size_t first = name.find('_');
    const std::size_t last = name.rfind('_');
    // Splitting at the first and last underscore lets the owner contain underscores:
    // "1500_ab_cd_61234" gives rating 1500, owner "ab_cd" and time 61234. With a single underscore
    // both positions coincide and the name is refused.
    if (first == std::string_view::npos || first == last) {
        return Status(404, "no such ghost");
    }
    const auto rating = ParseNonNegative(name.substr(0, first));
    const auto time = ParseNonNegative(name.substr(last + 1));
    const std::string_view owner = name.substr(first + 1, last - first - 1);
    if (!rating.has_value() || !time.has_value() || owner.empty()) {
        return Status(404, "no such ghost");
    }
    // The rating has to be well formed but takes no part in the lookup; owner and time pick the
    // lap.
    auto ghost = FindGhost(tx, segments[1], segments[2], owner, time);
    return ghost.has_value() ? Bytes(std::move(*ghost)) : Status(404, "no such ghost");
}

GhostReply VerifyGhost(ServiceStore::Transaction& tx, const BackendServiceSettings& settings,
                       const engine::DateTime& now, const std::string& playerId,
                       const std::vector<std::string_view>& segments, const GhostRequest& request) {
    // VerifyGhost / titleId
    if (segments.size() != 2 || segments[1].empty()) {
        return Status(404, "no such route");
    }
    // Checked before parsing, so an oversized body is never decoded.
    if (request.Body.size() > settings.MaxGhostBytes) {
        return Status(400, "the ghost is larger than " + std::to_string(settings.MaxGhostBytes) + " bytes");
    }
    kiln::Ghost ghost;
    try {
        ghost = ReadUpload(request.Body);
    } catch (const std::exception& error) {
        return Status(400, std::string("not a ghost file: ") + error.what());
    }
    // Only the driver may submit their lap.
    if (ghost.Id != playerId) {
        return Status(403, "the ghost belongs to another player");
    }
    // Only invalid_argument counts as a refusal here. Other exceptions, such as a failing query,
    // pass through to HandleGhostRequest and become a 500, so a server fault is not blamed on the
    // upload.
    try {
        CheckUpload(tx, ghost, now);
    } catch (const std::invalid_argument& error) {
        return Status(400, std::string("the ghost is refused: ") + error.what());
    }
    const std::string titleId(segments[1]);
    SqliteStatement stored =
        tx.Prepare("SELECT time_ms FROM ghosts WHERE title_id = ?1 AND track_id = ?2 AND player_id = ?3");
    stored.Bind(1, titleId).Bind(2, ghost.TrackId).Bind(3, playerId);
    // The time is read only when a row exists. With 61234 stored, an upload of 61500 leaves the
    // row alone, while 61234 or 61000 replaces it.
    const bool keepStored = stored.Step() && stored.Int64(0) < ghost.Time;
    if (!keepStored) {
        // The best lap (or the same again) is the one served.
        SqliteStatement statement = tx.Prepare(
            "INSERT INTO ghosts(title_id, track_id, player_id, time_ms, bytes, uploaded_at) "
            "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(title_id, track_id, player_id) DO UPDATE SET "
            "time_ms = excluded.time_ms, bytes = excluded.bytes, uploaded_at = excluded.uploaded_at");
        // The body is stored as received, not serialized again from the parsed ghost. The upsert
        // needs a unique index over title, track and player.
        statement.Bind(1, titleId)
            .Bind(2, ghost.TrackId)
            .Bind(3, playerId)
            .Bind(4, ghost.Time)
            .BindBlob(5, request.Body)
            .Bind(6, ToStored(now));
        statement.Run();
    }
    // Reached even when the stored lap is kept. A lap of 60000 ms becomes 2147423647 and one of
    // 59000 ms becomes 2147424647, so under Max the faster lap prevails.
    UpdateStatistic(tx, playerId, TrackStatisticName(tx, ghost.TrackId),
                    static_cast<std::int32_t>(LeaderboardMaxValue - ghost.Time), StatisticUpdate::Max, now);
    // Comes after both writes so that the ghost row and the statistic change together.
    tx.Commit();
    return Status(200);
}

}  // namespace

// Falls back to the track id itself when the title data has no record for the track, or one whose
// Name is missing, empty or not a string.
std::string TrackStatisticName(ServiceStore::Transaction& tx, std::string_view trackId) {
    const Json statistic = TitleRecord(tx, StatisticsDataTitleKey, trackId);
    if (statistic.is_object()) {
        const auto name = statistic.find("Name");
        if (name != statistic.end() && name->is_string() && !name->get_ref<const std::string&>().empty()) {
            return name->get<std::string>();
        }
    }
    return std::string(trackId);
}

GhostReply HandleGhostRequest(ServiceStore& store, const BackendServiceSettings& settings, const engine::DateTime& now,
                              const GhostRequest& request) {
    const std::vector<std::string_view> segments = Segments(request.Path);
    const std::string_view route = segments.front();
    // A known route with the wrong method is answered like an unknown one, with 404, before the
    // store is touched.
    const bool known = (route == "FetchPlayerGhost" && request.Method == "GET") ||
                       (route == "FetchTrackGhost" && request.Method == "GET") ||
                       (route == "VerifyGhost" && request.Method == "PUT");
    if (!known) {
        return Status(404, "no such route");
    }
    try {
        auto tx = store.Begin();
        const std::string* ticket = FindHeader(request, GhostTicketHeader);
        // Sessions are looked up by the hash of the ticket, not its text. A missing header skips
        // the lookup and ends in the same 403 as an unknown or expired ticket.
        const std::optional<std::string> playerId =
            ticket != nullptr ? FindSessionPlayer(tx, HashTicket(*ticket), now) : std::nullopt;
        if (!playerId.has_value()) {
            return Status(403, "the ticket is missing, unknown or expired");
        }
        if (route == "FetchPlayerGhost") {
            return FetchPlayerGhost(tx, segments);
        }
        if (route == "FetchTrackGhost") {
            return FetchTrackGhost(tx, segments);
        }
        return VerifyGhost(tx, settings, now, *playerId, segments, request);
    } catch (const std::exception& error) {
        // The exception's text goes to the log only; the client gets just the generic pair below.
        engine::Log::Error("Ghost service: " + request.Method + " " + std::string(route) + " failed: " + error.what());
        // The client judges this pair with the back end's retry policy.
        GhostReply reply;
        reply.Status = 500;
        // HttpCode is written as a number, but Error as the decimal text of the code.
        const std::string body = engine::DumpJson(
            Json{{"HttpCode", 500}, {"Error", std::to_string(static_cast<int>(PlayFabErrorCode::ServiceUnavailable))}});
        reply.Body.assign(body.begin(), body.end());
        reply.ContentType = "application/json";
        return reply;
    }
}

}  // namespace backend
