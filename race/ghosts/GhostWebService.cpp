// The ghost web service half of GhostFileService: downloads, uploads, the
// upload queue and the car set-ups of the ghosts' owners.
#include <algorithm>
#include <cctype>
#include <exception>

#include "backend/client/GhostWebTransport.h"
#include "core/backend/PlayFabErrorHelper.h"
#include "core/log/Logger.h"
#include "core/network/WWWUtils.h"
#include "data/Globals.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/json/ClientJsonPlugin.h"
#include "engine/json/Json.h"
#include "engine/network/Url.h"
#include "engine/storage/PersistentData.h"
#include "engine/text/NumberParse.h"
#include "core/records/FileUtils.h"
#include "race/ghosts/GhostFileService.h"
#include "vehicles/VehicleCustomisationData.h"
#include "vehicles/VehicleSetup.h"

namespace kiln {

namespace {

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One path segment: ids are plain words, but nothing outside them may change
// what the address names.
std::string Segment(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Bytes that pass here stay as they are; the others become a percent sign and two hex
        // digits. A slash is byte 0x2F: the shift gives 2 and the mask 15, so it turns into %2F
        // and cannot add a level to the path.
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

// Https is accepted for any host, another scheme only when the host is this machine. An address
// that does not parse is refused.
bool GhostFileService::CanSendTicketTo(std::string_view baseAddress) {
    const std::optional<engine::UrlHost> host = engine::ParseHttpUrlHost(baseAddress);
    if (!host) return false;
    return host->Scheme == "https" || engine::IsLoopbackHost(host->Host);
}

// Both retry loops call this again for each attempt, so a repeated request carries the ticket that
// mEnv holds at that moment.
std::vector<engine::HttpHeader> GhostFileService::RequestHeaders() const {
    return {{"Ticket", mEnv.SessionTicket}, {"ClientVersion", std::to_string(mEnv.ClientVersion)}};
}

// The title id is lowered and escaped here, but serverPath goes in as given because its slashes
// separate segments; callers must escape each segment first. No separator is put between
// ConnectionString and prefix. Prefix "VerifyGhost" with title "AB1" and an empty path ends in
// "VerifyGhost/ab1/".
std::string GhostFileService::ServiceAddress(std::string_view prefix, std::string_view serverPath) const {
    return mEnv.ConnectionString + std::string(prefix) + "/" + Segment(Lower(mEnv.TitleId)) + "/" +
           std::string(serverPath);
}

// Finishes once the reply is filled in. Reply and done flag are shared pointers held by the
// callback too, so an answer that comes after this routine is gone still has somewhere to be
// written. The early exits set only the error text, and the caller then handles them like a failed
// request.
engine::Routine GhostFileService::Exchange(engine::HttpRequest request, std::shared_ptr<backend::GhostWebReply> reply) {
    auto done = std::make_shared<bool>(false);
    if (mEnv.Web == nullptr) {
        reply->Error = "no ghost web transport";
        co_return;
    }
    if (!CanSendTicketTo(mEnv.ConnectionString)) {
        // The session ticket is a credential: never in the clear to another machine.
        reply->Error = "the ghost service address " + mEnv.ConnectionString + " is neither https nor this machine";
        co_return;
    }
    mEnv.Web->Send(std::move(request), [reply, done](backend::GhostWebReply answer) {
        *reply = std::move(answer);
        *done = true;
    });
    // Polled a frame at a time: g++ 12 destroys a closure held by a co_await
    // operand twice when the wait is over at once.
    while (!*done) co_await engine::WaitForNextFrame{};
}

// Decides whether a failed exchange is worth repeating. Without an answer it is. A 500 with a body
// is searched for the service's own error code, and other statuses, as well as a 500 with no body,
// go by the HTTP code alone. judgedByService becomes true only if that error code could be read,
// which lets the upload tell a verdict of the service from a plain HTTP refusal.
bool GhostFileService::CanRetry(const backend::GhostWebReply& reply, bool& judgedByService) {
    judgedByService = false;
    if (!reply.Answered) return true;
    if (reply.HttpStatus == 500 && !reply.Body.empty()) {
        const std::string text(reply.Body.begin(), reply.Body.end());
        const std::optional<engine::Json> json = engine::TryParseJson(text);
        if (json && json->is_object()) {
            const auto httpCode = json->find("HttpCode");
            const auto error = json->find("Error");
            // The code arrives as digits inside a string, while HttpCode must be an integer. A
            // body of {"HttpCode": 400, "Error": "12"} ends in CanRetryError(400, 12); if either
            // field is absent or of another kind, the search gives up without a verdict.
            std::int32_t errorCode = 0;
            if (httpCode != json->end() && httpCode->is_number_integer() && error != json->end() &&
                error->is_string() &&
                engine::TryParseInt(error->get<std::string>(), errorCode) == engine::ParseStatus::Ok) {
                judgedByService = true;
                return PlayFabErrorHelper::CanRetryError(httpCode->get<int>(),
                                                         static_cast<backend::PlayFabErrorCode>(errorCode));
            }
        }
        // A 500 whose body does not have the expected form counts as temporary.
        return true;
    }
    return WWWUtils::CanRetryHttpCode(reply.HttpStatus);
}

// ---------------------------------------------------------------------------
// Downloads

void GhostFileService::DownloadPlayerTrackGhost(const std::string& trackId, std::int32_t localTrackTime,
                                                std::int32_t verifiedServerTime, DownloadCallback onComplete) {
    DownloadPlayerTrackGhost(mEnv.PlayerId, trackId, localTrackTime, verifiedServerTime, std::move(onComplete));
}

void GhostFileService::DownloadPlayerTrackGhost(const std::string& playerId, const std::string& trackId,
                                                std::int32_t localTrackTime, std::int32_t verifiedServerTime,
                                                DownloadCallback onComplete) {
    // The local copy comes first. Otherwise the service is asked only if the local time is
    // positive and equals the verified one: 61250 against 61250 downloads, 61250 against 61300
    // reports false at once. The callback can therefore run before this method returns.
    if (LoadGhost(trackId, playerId, localTrackTime)) {
        if (onComplete) onComplete(true);
    } else if (localTrackTime > 0 && localTrackTime == verifiedServerTime) {
        DownloadPlayerGhost(trackId, playerId, localTrackTime, std::move(onComplete));
    } else if (onComplete) {
        onComplete(false);
    }
}

void GhostFileService::DownloadPlayerGhost(const std::string& trackId, const std::string& playerId,
                                           std::int32_t expectedTime, DownloadCallback onComplete) {
    // An id shorter than two characters is its own prefix.
    const std::string prefix = playerId.substr(0, std::min<std::size_t>(2, playerId.size()));
    // Player "AB12" and track "T1" give "AB/AB12/T1". The lap time is not part of this address;
    // expectedTime only names the local file and is used to load it afterwards.
    const std::string serverPath = Segment(prefix) + "/" + Segment(playerId) + "/" + Segment(trackId);
    // Finished handles are dropped before a new one is added, so the list does not keep growing
    // over a long session.
    std::erase_if(mDownloads, [](const engine::RoutineHandle& handle) { return !handle.IsRunning(); });
    mDownloads.push_back(
        Start(DownloadGhost("FetchPlayerGhost", serverPath, trackId, playerId, expectedTime, std::move(onComplete))));
}

void GhostFileService::DownloadTrackGhost(const std::string& trackId, const std::string& playerId, std::int32_t rating,
                                          std::int32_t expectedTime, DownloadCallback onComplete) {
    // Unlike a player ghost, the address names the exact lap: track "T1", rating 3, player "AB12"
    // and time 61250 give "T1/3_AB12_61250".
    const std::string serverPath = Segment(trackId) + "/" + std::to_string(rating) + "_" + Segment(playerId) + "_" +
                                   std::to_string(expectedTime);
    std::erase_if(mDownloads, [](const engine::RoutineHandle& handle) { return !handle.IsRunning(); });
    mDownloads.push_back(
        Start(DownloadGhost("FetchTrackGhost", serverPath, trackId, playerId, expectedTime, std::move(onComplete))));
}

engine::Routine GhostFileService::DownloadGhost(std::string prefix, std::string serverPath, std::string trackId,
                                                std::string playerId, std::int32_t expectedTime,
                                                DownloadCallback onComplete) {
    // The routine can be suspended for a long time, so it tests this pointer after each wait and
    // leaves without a callback once it has expired. A new co_await here needs the same test
    // before any member is used.
    std::weak_ptr<bool> alive = mAlive;
    const std::string address = ServiceAddress(prefix, serverPath);
    std::string localPath;
    // Building the path can throw. Doing it before the loop means a bad id fails without a request
    // being sent.
    try {
        localPath = LocalGhostPath(trackId, playerId, expectedTime);
    } catch (const std::exception& error) {
        Logger::LogError("Exception: {0}", {std::string(error.what())});
        if (onComplete) onComplete(false);
        co_return;
    }
    int attempt = 0;
    while (true) {
        engine::HttpRequest request = engine::HttpRequest::Get(address, GhostDownloadTimeout);
        for (const engine::HttpHeader& header : RequestHeaders()) request.SetRequestHeader(header.Name, header.Value);
        auto reply = std::make_shared<backend::GhostWebReply>();
        co_await Exchange(std::move(request), reply);
        if (alive.expired()) co_return;
        if (reply->Succeeded()) {
            Logger::Log("Received {0} bytes from {1}.", {static_cast<std::int64_t>(reply->Body.size()), address});
            FileUtils::Save(*mEnv.Files, localPath, reply->Body);
            // The saved file is read back through the normal loader, so the callback reports
            // whether the ghost can be used, not merely that bytes arrived.
            const bool loaded = LoadGhost(trackId, playerId, expectedTime);
            if (onComplete) onComplete(loaded);
            co_return;
        }
        Logger::LogWarning(reply->HttpStatus != 0 ? std::to_string(reply->HttpStatus) + " - " + reply->Error
                                                  : reply->Error);
        // Clears this lap's path after a failed attempt, so that no file stays there under its
        // name.
        DeleteIfPresent(localPath);
        bool judged = false;
        if (!CanRetry(*reply, judged)) {
            if (onComplete) onComplete(false);
            co_return;
        }
        attempt += 1;
        Logger::Log("Error downloading file, retrying in {0}. Attempt {1} of {2}.",
                    {HttpRetryWaitSeconds, attempt, HttpRetryWaitAttempts});
        co_await engine::WaitForSecondsRealtime{HttpRetryWaitSeconds};
        if (alive.expired()) co_return;
        // The limit is tested after the wait, so the last failure is also followed by a pause.
        // With a limit of 3 there are three requests and three waits before false is reported.
        if (attempt >= HttpRetryWaitAttempts) {
            if (onComplete) onComplete(false);
            co_return;
        }
    }
}

// ---------------------------------------------------------------------------
// Uploads

void GhostFileService::SetUploadResult(const std::string& trackId, GhostUploadResult result,
                                       const UploadCallback& onComplete) {
    Logger::Log("{0} - Ghost Upload Result: {1}", {trackId, std::string(GhostUploadResultName(result))});
    // Only failures are logged per track. A later success leaves an older entry in place until
    // RebuildUploadQueue clears the log.
    if (result != GhostUploadResult::Success) mUploadErrorLog[trackId] = result;
    if (onComplete) onComplete(result);
    // Resetting the handle comes last, after the callback. The routines that wait on
    // mUploadRoutine go on only when it stops running.
    mUploadRoutine = engine::RoutineHandle();
}

namespace {
// The time is part of the key, so a new lap on the same track counts as unsent: "T1/61250" and
// "T1/60900" are two entries.
std::string LapKey(const std::string& trackId, std::int32_t time) { return trackId + "/" + std::to_string(time); }
}  // namespace

engine::Routine GhostFileService::UploadGhost(std::vector<std::uint8_t> bytes, std::string trackId, std::int32_t time,
                                              UploadCallback onComplete) {
    std::weak_ptr<bool> alive = mAlive;
    const std::string address = ServiceAddress("VerifyGhost", "");
    const std::string trimmed = address.substr(0, address.size() - 1);  // no trailing "/"
    Logger::Log("Sending {0} bytes to {1}.", {static_cast<std::int64_t>(bytes.size()), trimmed});
    int attempt = 0;
    while (true) {
        // The buffer is not moved into the request, because a retry needs the same bytes again.
        engine::HttpRequest request = engine::HttpRequest::Put(trimmed, GhostUploadTimeoutSeconds, bytes);
        for (const engine::HttpHeader& header : RequestHeaders()) request.SetRequestHeader(header.Name, header.Value);
        request.SetRequestHeader("content-type", "application/octet-stream; charset=UTF-8");
        auto reply = std::make_shared<backend::GhostWebReply>();
        co_await Exchange(std::move(request), reply);
        if (alive.expired()) co_return;
        GhostUploadResult result = GhostUploadResult::Success;
        if (!reply->Succeeded()) {
            Logger::LogWarning(reply->HttpStatus != 0 ? std::to_string(reply->HttpStatus) + " - " + reply->Error
                                                      : reply->Error);
            // ConnectionError serves as "try again" inside the loop and becomes the final result
            // only when the attempts run out. A refusal to retry replaces it: a bare 403 becomes
            // Forbidden, anything else, including a verdict read from the service's error body,
            // becomes Rejected.
            result = GhostUploadResult::ConnectionError;
            bool judged = false;
            if (!CanRetry(*reply, judged)) {
                result = !judged && reply->HttpStatus == 403 ? GhostUploadResult::Forbidden
                                                             : GhostUploadResult::Rejected;
            }
        }
        if (result != GhostUploadResult::ConnectionError) {
            // Remembered so that neither the queue nor a single request sends the same lap again.
            if (result == GhostUploadResult::Success) mUploadedLaps.insert(LapKey(trackId, time));
            SetUploadResult(trackId, result, onComplete);
            co_return;
        }
        attempt += 1;
        Logger::Log("Error sending file, retrying in {0}. Attempt {1} of {2}.",
                    {HttpRetryWaitSeconds, attempt, HttpRetryWaitAttempts});
        co_await engine::WaitForSecondsRealtime{HttpRetryWaitSeconds};
        if (alive.expired()) co_return;
        if (attempt >= HttpRetryWaitAttempts) {
            SetUploadResult(trackId, GhostUploadResult::ConnectionError, onComplete);
            co_return;
        }
    }
}

std::optional<std::vector<std::uint8_t>> GhostFileService::UploadBytes(const std::string& path,
                                                                       const std::string& trackId,
                                                                       const std::string& playerId, std::int32_t time,
                                                                       std::unique_ptr<Ghost>* ghostOut) const {
    // Returns nothing if the file does not load, holds another lap, or cannot be serialized. Both
    // callers take an empty result as a corrupted file and delete it, so a new reason to return
    // nullopt here would also cost the player the file. What is sent is the ghost serialized anew,
    // not the raw file contents.
    std::unique_ptr<Ghost> ghost = LoadGhostFromFile(path);
    if (!ghost) return std::nullopt;
    // Only the lap the file's name promises is sent as the player's own.
    if (ghost->TrackId != trackId || ghost->Time != time || ghost->Id != playerId) {
        Logger::LogError("Ghost file " + path + " holds another lap (" + ghost->TrackId + ", " + ghost->Id + ", " +
                         std::to_string(ghost->Time) + ").");
        return std::nullopt;
    }
    std::optional<std::vector<std::uint8_t>> bytes = SerializeToBytes(*ghost);
    // ghostOut stays untouched on the early returns above, so callers may read the ghost only
    // after checking the bytes.
    if (ghostOut != nullptr) *ghostOut = std::move(ghost);
    return bytes;
}

void GhostFileService::OnDatabaseRefresh(Database& database) {
    // Only the player's own database matters here, and of its refreshes only those that applied
    // the tracks binding; the others cannot have changed the results the queue is built from.
    if (mEnv.Player == nullptr || &database != static_cast<Database*>(mEnv.Player)) return;
    const std::vector<std::string>& applied = database.LastAppliedBindings();
    if (std::find(applied.begin(), applied.end(), Globals::PlayerDataKey_Tracks) == applied.end()) return;
    RebuildUploadQueue();
}

void GhostFileService::RebuildUploadQueue() {
    // A run in progress is never restarted. The queue changes only between runs.
    if (mEnv.Player == nullptr || mUploadQueueRoutine.IsRunning()) return;
    mPendingGhostUploadQueue.clear();
    for (auto& [trackId, result] : mEnv.Player->MutableTrackResults()) {
        const GhostStatus status = result->Status();
        // These three states leave nothing to send. Results in any other state are looked up on
        // disk.
        if (status == GhostStatus::None || status == GhostStatus::Removed || status == GhostStatus::Cloud) continue;
        std::string path;
        bool exists = false;
        try {
            // If the path cannot be built, exists stays false and the result is marked below just
            // like one whose file is absent.
            path = LocalGhostPath(trackId, mEnv.PlayerId, result->Time());
            exists = mEnv.Files->FileExists(path);
        } catch (const std::exception& error) {
            Logger::LogError("Exception: {0}", {std::string(error.what())});
        }
        if (exists) {
            mPendingGhostUploadQueue.try_emplace(trackId, path);
        } else {
            // A result without a device id counts as this device's. On device "A", an empty id or
            // "A" gives Missing, while "B" gives OtherDevice.
            const bool thisDevice = result->DeviceId().empty() || result->DeviceId() == mEnv.DeviceId;
            result->SetStatus(thisDevice ? GhostStatus::Missing : GhostStatus::OtherDevice);
        }
    }
    // Errors of earlier runs are dropped here, even when the new queue turns out to be empty and
    // no run starts.
    mUploadErrorLog.clear();
    if (!mPendingGhostUploadQueue.empty()) mUploadQueueRoutine = Start(UploadQueueRoutine());
}

engine::Routine GhostFileService::UploadQueueRoutine() {
    std::weak_ptr<bool> alive = mAlive;
    // Stays on through the uploads and the player data refresh that follows them, and is switched
    // off just before the handle is reset.
    SetSyncingGhosts(true);
    // A copy: the queue may be rebuilt only between runs, but stays readable meanwhile.
    const std::vector<std::pair<std::string, std::string>> queue(mPendingGhostUploadQueue.begin(),
                                                                 mPendingGhostUploadQueue.end());
    for (const auto& [trackId, path] : queue) {
        if (!mEnv.Files->FileExists(path)) {
            mUploadErrorLog[trackId] = GhostUploadResult::MissingLocalFile;
            continue;
        }
        // The time is looked up afresh for each entry, since earlier uploads may have taken a
        // while. Without a result it becomes -1, and UploadBytes accepts only a ghost carrying the
        // same time.
        const PlayerData::TrackResult* result = mEnv.Player ? mEnv.Player->FindTrackResult(trackId) : nullptr;
        const std::int32_t time = result != nullptr ? result->Time() : -1;
        if (mUploadedLaps.count(LapKey(trackId, time)) != 0) continue;  // sent already
        std::unique_ptr<Ghost> ghost;
        std::optional<std::vector<std::uint8_t>> bytes = UploadBytes(path, trackId, mEnv.PlayerId, time, &ghost);
        if (!bytes) {
            Logger::LogError("Removing corrupted ghost file.");
            DeleteIfPresent(path);
            mUploadErrorLog[trackId] = GhostUploadResult::MissingLocalFile;
            continue;
        }
        // The queue and the single request share mUploadRoutine, so whatever is already running
        // must end first. Starting at once would overwrite its handle and leave two uploads under
        // way.
        while (mUploadRoutine.IsRunning()) {
            co_await engine::WaitForNextFrame{};
            if (alive.expired()) co_return;
        }
        // No callback is passed: a failure reaches the queue's user through mUploadErrorLog. The
        // loop below then waits for this upload, which keeps the queue strictly one at a time.
        mUploadRoutine = Start(UploadGhost(std::move(*bytes), ghost->TrackId, ghost->Time, {}));
        while (mUploadRoutine.IsRunning()) {
            co_await engine::WaitForNextFrame{};
            if (alive.expired()) co_return;
        }
        // A pause after each upload, the last one included. Entries skipped with continue do not
        // wait.
        co_await engine::WaitForSeconds{2.0f};
        if (alive.expired()) co_return;
    }
    if (mEnv.RefreshStatistics) mEnv.RefreshStatistics();
    if (mEnv.InvalidateXPLeaderboards) mEnv.InvalidateXPLeaderboards();
    // Each hook is optional. The syncing flag is held until the pending player data refresh is
    // over.
    while (mEnv.PlayerDataRefreshPending && mEnv.PlayerDataRefreshPending()) {
        co_await engine::WaitForNextFrame{};
        if (alive.expired()) co_return;
    }
    SetSyncingGhosts(false);
    // From here on RebuildUploadQueue may start another run, and a waiting SingleGhostRoutine
    // proceeds.
    mUploadQueueRoutine = engine::RoutineHandle();
}

void GhostFileService::SyncIndividualGhost(const std::string& trackId, const std::string& playerId,
                                           std::int32_t time, UploadCallback onComplete) {
    // Single requests are not queued. A second one is answered straight away with ConnectionError
    // while the first runs, and the caller has to ask again.
    if (mSingleGhostRoutine.IsRunning()) {
        if (onComplete) onComplete(GhostUploadResult::ConnectionError);
        return;
    }
    std::string path;
    try {
        // The own folder of that player: only a player's own laps are sent.
        path = ConstructLocalGhostPath(mEnv.TitleId, playerId, trackId, playerId, time);
    } catch (const std::exception& error) {
        Logger::LogError("Exception: {0}", {std::string(error.what())});
        if (onComplete) onComplete(GhostUploadResult::MissingLocalFile);
        return;
    }
    mSingleGhostRoutine = Start(SingleGhostRoutine(path, trackId, playerId, time, std::move(onComplete)));
}

engine::Routine GhostFileService::SingleGhostRoutine(std::string path, std::string trackId, std::string playerId,
                                                     std::int32_t time, UploadCallback onComplete) {
    std::weak_ptr<bool> alive = mAlive;
    // Waits for the whole queue, not just its current upload, so that the check of mUploadedLaps
    // below already knows what the queue has sent.
    while (mUploadQueueRoutine.IsRunning()) {
        co_await engine::WaitForNextFrame{};
        if (alive.expired()) co_return;
    }
    if (mUploadedLaps.count(LapKey(trackId, time)) != 0) {
        // The queue (or an earlier request) sent this lap already.
        if (onComplete) onComplete(GhostUploadResult::Success);
    } else if (mEnv.Files->FileExists(path)) {
        std::unique_ptr<Ghost> ghost;
        std::optional<std::vector<std::uint8_t>> bytes = UploadBytes(path, trackId, playerId, time, &ghost);
        if (bytes) {
            while (mUploadRoutine.IsRunning()) {
                co_await engine::WaitForNextFrame{};
                if (alive.expired()) co_return;
            }
            // The callback is handed on and called by SetUploadResult when the upload ends, so
            // this branch must not call it as well. The other branches call it themselves, which
            // gives one call per request.
            mUploadRoutine = Start(UploadGhost(std::move(*bytes), ghost->TrackId, ghost->Time, onComplete));
            while (mUploadRoutine.IsRunning()) {
                co_await engine::WaitForNextFrame{};
                if (alive.expired()) co_return;
            }
        } else {
            Logger::LogError("Removing corrupted ghost file.");
            DeleteIfPresent(path);
            if (onComplete) onComplete(GhostUploadResult::MissingLocalFile);
        }
    } else if (onComplete) {
        onComplete(GhostUploadResult::MissingLocalFile);
    }
    mSingleGhostRoutine = engine::RoutineHandle();
}

// ---------------------------------------------------------------------------
// Owners' cars

void GhostFileService::SyncGhostVehicleSetup(std::int32_t hashKey) {
    // Keys are taken from the back, so the latest request is served first: with 10 and 20 waiting,
    // a new 30 goes before both. A running routine picks up keys added meanwhile, and without a
    // RoutineHost they just gather.
    mPendingVehicleSetups.push_back(hashKey);
    if (!mVehicleSetupRoutine.IsRunning() && mEnv.RoutineHost) {
        mVehicleSetupRoutine = Start(VehicleSetupRoutine());
    }
}

engine::Routine GhostFileService::VehicleSetupRoutine() {
    std::weak_ptr<bool> alive = mAlive;
    while (!mPendingVehicleSetups.empty()) {
        const std::int32_t key = mPendingVehicleSetups.back();
        mPendingVehicleSetups.pop_back();
        GhostHandle* handle = GetLoadedGhost(key);
        // The ghost may have been unloaded while its key was waiting.
        if (handle == nullptr) continue;
        const TitleData::Track* track = mEnv.Title ? mEnv.Title->FindTrack(handle->TrackId()) : nullptr;
        const TitleData::Region* region = track && mEnv.Title ? mEnv.Title->FindRegion(track->RegionId()) : nullptr;
        if (track == nullptr || region == nullptr) {
            Logger::LogWarning("No matching track data for " + handle->TrackId());
            continue;
        }
        // The track leads to its region and the region to the vehicle class, which all the set-up
        // choices below depend on.
        const std::string classId = region->VehicleClassId();
        // Copies the set-up into shared ownership, so the handle does not point into the
        // catalogue. A null stays null, which lets the fallback at the end of the loop take over.
        auto share = [](const ReadOnlyVehicleSetup* setup) -> std::shared_ptr<const VehicleSetup> {
            return setup != nullptr ? std::make_shared<ReadOnlyVehicleSetup>(*setup) : nullptr;
        };
        // The source depends on the owner: a random set-up for a track ghost, the fetched
        // customisation for another player, and the equipped car, or else the region's default,
        // for the player's own ghost.
        if (handle->Id == TrackGhostId) {
            if (mEnv.Catalogue) handle->VehicleSetup = share(mEnv.Catalogue->RandomSetupForClassId(classId));
        } else if (handle->Id != mEnv.PlayerId) {
            // A copy, because the handle may be gone by the time the request is answered.
            const std::string ownerId = handle->Id;
            // The three values are shared with the callback, which may run after this routine has
            // ended. It sets done last, so the loop never sees a half-written answer.
            auto done = std::make_shared<bool>(false);
            auto succeeded = std::make_shared<bool>(false);
            auto value = std::make_shared<std::optional<std::string>>();
            if (mEnv.FetchVisualCustomisationState) {
                mEnv.FetchVisualCustomisationState(ownerId, [done, succeeded, value](bool ok,
                                                                                     std::optional<std::string> text) {
                    *succeeded = ok;
                    *value = std::move(text);
                    *done = true;
                });
                while (!*done) {
                    co_await engine::WaitForNextFrame{};
                    if (alive.expired()) co_return;
                }
            }
            // The handle may have been unloaded while the request ran.
            handle = GetLoadedGhost(key);
            if (handle == nullptr) continue;
            if (*succeeded && value->has_value()) {
                try {
                    const auto state =
                        engine::ClientJsonPlugin::DeserializeObject<PlayerData::VisualCustomisationState>(**value);
                    // The class gives the equipped vehicle and the vehicle gives its looks. A
                    // vehicle without stored looks gets its default set-up; with none equipped for
                    // the class, the handle is left as it was.
                    const auto equipped = state.EquippedVehicleIds.find(classId);
                    if (equipped != state.EquippedVehicleIds.end() && !equipped->second.empty() && mEnv.Catalogue) {
                        const std::string& vehicleId = equipped->second;
                        const auto looks = state.VehicleSetupData.find(vehicleId);
                        if (looks != state.VehicleSetupData.end()) {
                            handle->VehicleSetup =
                                std::make_shared<ReadOnlyVehicleSetup>(vehicleId, classId, looks->second);
                        } else {
                            handle->VehicleSetup = share(mEnv.Catalogue->DefaultSetupForVehicleId(vehicleId));
                        }
                    }
                } catch (const std::exception& error) {
                    Logger::LogWarning("Exception: {0}", {std::string(error.what())});
                }
            }
        } else if (mEnv.Player != nullptr) {
            handle->VehicleSetup = mEnv.Player->CreateVehicleSetupForEquippedClassId(classId);
            if (!handle->VehicleSetup && mEnv.Catalogue) {
                handle->VehicleSetup = share(mEnv.Catalogue->DefaultSetupForVehicleId(region->DefaultVehicleId()));
            }
        }
        // Last resort for any branch that produced nothing, such as a failed request. A set-up the
        // handle already had is kept, and without a catalogue it stays empty.
        if (!handle->VehicleSetup) {
            Logger::LogWarning("Using random setup for " + handle->Id + " - " + handle->TrackId());
            if (mEnv.Catalogue) handle->VehicleSetup = share(mEnv.Catalogue->RandomSetupForClassId(classId));
        }
    }
    // Lets the next SyncGhostVehicleSetup start a new routine.
    mVehicleSetupRoutine = engine::RoutineHandle();
}

}  // namespace kiln
