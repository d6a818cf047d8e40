/*
 * Keeps ghosts in memory and as files on the device. Bytes from a shipped asset or a local file go
 * through LoadGhostFromStream and a track check, and AddGhost then puts them in a list sorted by
 * lap time. SaveGhost writes a file and loads it back along that same path. File names are built
 * from title, track, player and time, so a lap is found by rebuilding its name, and the clean-up
 * deletes the files whose names are not on its keep list. The clean-up spreads over frames as a
 * routine and checks after each wait that the service still exists.
 */
#include "race/ghosts/GhostFileService.h"

#include <algorithm>
#include <iterator>
#include <exception>
#include <filesystem>
#include <set>
#include <system_error>
#include <typeinfo>

#include "core/log/Logger.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/assets/AssetSystem.h"
#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/routines/Routine.h"
#include "engine/scene/Component.h"
#include "engine/storage/Files.h"
#include "engine/storage/PersistentData.h"
#include "engine/text/Base64.h"

namespace kiln {

namespace {

std::string TypeName(const void* /*unused*/, const std::type_info& type) { return type.name(); }

// The shipped ghosts of a folder from the running asset system: every raw
// bytes asset whose address lies directly in it, in catalogue order.
std::vector<std::vector<std::uint8_t>> CatalogueGhosts(const std::string& folder) {
    std::vector<std::vector<std::uint8_t>> ghosts;
    if (!engine::AssetSystem::HasCurrent()) return ghosts;
    const engine::AssetCatalogue& catalogue = engine::AssetSystem::Current().Catalogue();
    for (const engine::ResourceLocation& location : catalogue.Locations()) {
        const std::string& address = location.PrimaryKey;
        // The size test also drops an address equal to the folder itself. For the folder
        // "Ghosts/a/", the address "Ghosts/a/x" passes here and below, while "Ghosts/a/b/x" is
        // dropped by the next line for its further slash.
        if (address.size() <= folder.size() || address.compare(0, folder.size(), folder) != 0) continue;
        if (address.find('/', folder.size()) != std::string::npos) continue;
        const std::filesystem::path file = catalogue.FileOf(location);
        if (file.extension() != ".bytes") continue;
        // A file that cannot be read is logged and left out, so the other ghosts of the folder
        // still load.
        try {
            ghosts.push_back(engine::ReadFileBytes(file));
        } catch (const std::exception& error) {
            Logger::LogError("Invalid or corrupt ghost file.");
            Logger::LogError("Exception: {0}", {std::string(error.what())});
        }
    }
    return ghosts;
}

}  // namespace

const char* GhostUploadResultName(GhostFileService::GhostUploadResult result) {
    // There is no default case, so a compiler can warn when a new result has no name here. A value
    // outside the enumeration falls through to "Unknown".
    switch (result) {
        case GhostFileService::GhostUploadResult::Success: return "Success";
        case GhostFileService::GhostUploadResult::MissingLocalFile: return "MissingLocalFile";
        case GhostFileService::GhostUploadResult::ConnectionError: return "ConnectionError";
        case GhostFileService::GhostUploadResult::Rejected: return "Rejected";
        case GhostFileService::GhostUploadResult::Forbidden: return "Forbidden";
    }
    return "Unknown";
}

GhostFileService::GhostFileService(Environment environment) : mEnv(std::move(environment)) {
    // The check looks at mEnv because the parameter has already been moved from.
    if (mEnv.Files == nullptr) throw std::invalid_argument("GhostFileService: no persistent data folder");
}

GhostFileService::~GhostFileService() {
    *mAlive = false;
    // This comes before the routines are stopped, because Stop resets the handle and IsRunning
    // could then no longer tell whether a read may be under way.
    if (mEnv.CancelUserDataRequest && mVehicleSetupRoutine.IsRunning()) mEnv.CancelUserDataRequest();
    Stop(mUploadRoutine);
    Stop(mCleanupRoutine);
    Stop(mUploadQueueRoutine);
    Stop(mSingleGhostRoutine);
    Stop(mVehicleSetupRoutine);
    for (engine::RoutineHandle& download : mDownloads) Stop(download);
}

// Throws std::logic_error when the host has gone, so callers get either a handle from a live host
// or an exception.
engine::RoutineHandle GhostFileService::Start(engine::Routine routine) {
    engine::Component* host = mEnv.RoutineHost.Get();
    if (host == nullptr) throw std::logic_error("GhostFileService: the routine host is missing or gone");
    return host->StartRoutine(std::move(routine));
}

// With the host gone there is nobody to ask for a stop, and the handle is just reset. Calling it
// on an idle or already stopped handle does no harm, which lets callers stop before each start.
void GhostFileService::Stop(engine::RoutineHandle& handle) {
    if (engine::Component* host = mEnv.RoutineHost.Get(); handle.IsRunning() && host != nullptr) {
        host->StopRoutine(handle);
    }
    handle = engine::RoutineHandle();
}

// ---------------------------------------------------------------------------
// Names

std::string GhostFileService::ConstructLocalGhostFileName(std::string_view titleId, std::string_view trackId,
                                                          std::string_view playerId, std::int32_t time) {
    // The time is part of the name, so two laps of one player on one track get separate files, and
    // a lap can be looked up only by someone who knows its exact time.
    std::string text;
    text.append(titleId).append("_").append(trackId).append("_").append(playerId).append("_");
    text.append(std::to_string(time));
    return engine::Base64Encode(text) + ".bytes";
}

std::string GhostFileService::ConstructLocalGhostPath(std::string_view titleId, std::string_view signedInPlayerId,
                                                      std::string_view trackId, std::string_view playerId,
                                                      std::int32_t time) {
    std::string path;
    // The player id decides the folder, and the clean-up treats the two folders by different
    // rules: own ghosts are kept by the player's results, others by the track's skill ghosts.
    if (playerId == signedInPlayerId) {
        path.append(PlayerGhostsPath).append("/").append(playerId);
    } else {
        path.append(CustomGhostsPath);
    }
    return path.append("/").append(ConstructLocalGhostFileName(titleId, trackId, playerId, time));
}

std::string GhostFileService::LocalGhostPath(std::string_view trackId, std::string_view playerId,
                                             std::int32_t time) const {
    return ConstructLocalGhostPath(mEnv.TitleId, mEnv.PlayerId, trackId, playerId, time);
}

// ---------------------------------------------------------------------------
// Subscribers

void GhostFileService::Subscribe(IGhostFileServiceSubscriber& subscriber) {
    // Subscribers are told apart by address. The list holds plain pointers and owns nothing, so a
    // subscriber must unsubscribe before it is destroyed.
    if (std::find(mSubscribers.begin(), mSubscribers.end(), &subscriber) != mSubscribers.end()) {
        Logger::LogWarning("Subscribers already contains entry for " + TypeName(&subscriber, typeid(subscriber)));
        return;
    }
    mSubscribers.push_back(&subscriber);
}

void GhostFileService::Unsubscribe(IGhostFileServiceSubscriber& subscriber) {
    auto found = std::find(mSubscribers.begin(), mSubscribers.end(), &subscriber);
    if (found == mSubscribers.end()) {
        Logger::LogWarning("No matching subscriber found for " + TypeName(&subscriber, typeid(subscriber)));
        return;
    }
    mSubscribers.erase(found);
}

void GhostFileService::SetSyncingGhosts(bool syncing) {
    if (syncing == mSyncingGhosts) return;
    // The flag changes before anyone is told, so a subscriber that asks SyncingGhosts during the
    // call gets the new value.
    mSyncingGhosts = syncing;
    // A copy: a subscriber may unsubscribe while it is told.
    const std::vector<IGhostFileServiceSubscriber*> subscribers = mSubscribers;
    for (IGhostFileServiceSubscriber* subscriber : subscribers) subscriber->OnSyncStatusChanged(*this);
}

// ---------------------------------------------------------------------------
// Loaded ghosts

GhostHandle* GhostFileService::GetLoadedGhost(std::int32_t hashKey) const {
    // A linear search that returns the first match, or null when there is none. The pointer
    // belongs to the service and is valid until UnloadGhosts or the service's end, since
    // UnloadGhost moves the handle to another list without destroying it.
    for (const std::unique_ptr<GhostHandle>& handle : mLoadedGhosts) {
        if (handle->HashKey() == hashKey) return handle.get();
    }
    return nullptr;
}

// An empty id or name, or a negative time, means that the ghost's own value is used. With the
// defaults, a ghost of 61000 ms is listed under 61000; passing 60500 lists it under 60500 and
// leaves the ghost's own Time alone.
GhostHandle& GhostFileService::AddGhost(std::unique_ptr<Ghost> ghost, const std::string& id, const std::string& name,
                                        std::int32_t time) {
    if (!ghost) throw std::invalid_argument("GhostFileService::AddGhost: no ghost");
    auto handle = std::make_unique<GhostHandle>();
    handle->Id = id.empty() ? ghost->Id : id;
    handle->Name = name.empty() ? ghost->Name : name;
    handle->Time = time < 0 ? ghost->Time : time;
    // Comes after the three lines above because they still read from ghost, which is null once
    // moved.
    handle->Ghost = std::move(ghost);
    // The reference is to the handle on the heap, so it stays valid while the sort below moves the
    // owning pointers about.
    GhostHandle& added = *handle;
    mLoadedGhosts.push_back(std::move(handle));
    // Restores the ascending order after each addition; ghosts with equal times stay in the order
    // in which they were added.
    std::stable_sort(mLoadedGhosts.begin(), mLoadedGhosts.end(),
                     [](const auto& a, const auto& b) { return a->Time < b->Time; });
    // Without a player session the car set-up is not asked for.
    if (!mEnv.PlayerId.empty()) SyncGhostVehicleSetup(added.HashKey());
    return added;
}

void GhostFileService::LoadAllAvailableTrackGhosts(const std::string& trackId) {
    const std::string folder = "Ghosts/" + trackId + "/";
    const std::vector<std::vector<std::uint8_t>> assets =
        mEnv.ShippedGhosts ? mEnv.ShippedGhosts(folder) : CatalogueGhosts(folder);
    for (const std::vector<std::uint8_t>& bytes : assets) {
        std::unique_ptr<Ghost> ghost = LoadGhostFromStream(bytes);
        // A shipped ghost that does not read or names another track is skipped, and the loop goes
        // on with the next one.
        if (!ghost || !ValidateGhost(*ghost, trackId)) continue;
        // Set before AddGhost, which copies the id into the handle; UnloadGhost later compares
        // that copy.
        ghost->Id = std::string(TrackGhostId);
        AddGhost(std::move(ghost));
    }
}

void GhostFileService::UnloadGhost(const std::string& id, std::int32_t time) {
    // The stable partition keeps the remaining ghosts in time order, so no new sort is needed. All
    // handles that match both id and time move to the unloaded list; when none matches, nothing
    // changes.
    const auto unloaded = std::stable_partition(mLoadedGhosts.begin(), mLoadedGhosts.end(), [&](const auto& handle) {
        return handle->Id != id || handle->Time != time;
    });
    std::move(unloaded, mLoadedGhosts.end(), std::back_inserter(mUnloadedGhosts));
    mLoadedGhosts.erase(unloaded, mLoadedGhosts.end());
}

// ---------------------------------------------------------------------------
// Local files

std::unique_ptr<Ghost> GhostFileService::LoadGhostFromStream(std::span<const std::uint8_t> bytes) {
    // Any standard exception ends as null, including the one for an unsupported version, so a
    // caller cannot tell such a ghost from a damaged one except through the log.
    try {
        engine::BinaryReader reader(bytes);
        auto ghost = std::make_unique<Ghost>();
        ghost->Deserialize(reader);
        return ghost;
    } catch (const std::exception& error) {
        Logger::LogError("Invalid or corrupt ghost file.");
        Logger::LogError("Exception: {0}", {std::string(error.what())});
        return nullptr;
    }
}

std::unique_ptr<Ghost> GhostFileService::LoadGhostFromFile(const std::string& path) const {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = mEnv.Files->ReadAllBytes(path);
    } catch (const std::exception& error) {
        Logger::LogError("Invalid or corrupt ghost file.");
        Logger::LogError("Exception: {0}", {std::string(error.what())});
        return nullptr;
    }
    return LoadGhostFromStream(bytes);
}

// The track alone decides; the versions appear in the message for information.
bool GhostFileService::ValidateGhost(const Ghost& ghost, const std::string& trackId) {
    if (ghost.Validate(trackId)) return true;
    Logger::Log("Ghost mismatch. Version: {0} : {1}. Track: {2} : {3}.",
                {ghost.Version, Ghost::CurrentVersion, ghost.TrackId, trackId});
    return false;
}

// True means that the ghost is now in the loaded list. A missing file returns false without a log
// entry, as does a wrong lap time, while a failed read also moves the file aside.
bool GhostFileService::LoadGhost(const std::string& trackId, const std::string& playerId,
                                 std::int32_t expectedFinishTime) {
    std::string path;
    try {
        path = LocalGhostPath(trackId, playerId, expectedFinishTime);
        if (!mEnv.Files->FileExists(path)) return false;
    } catch (const std::exception& error) {
        // An id that would make a path outside the data folder.
        Logger::LogError("Exception: {0}", {std::string(error.what())});
        return false;
    }
    std::unique_ptr<Ghost> ghost = LoadGhostFromFile(path);
    if (!ghost) {
        // Moved aside so that it is neither read nor uploaded again, but kept for a look.
        RemoveCorruptedFile(path);
        return false;
    }
    // The file must hold the lap its name was built for. On a mismatch it stays where it is, since
    // it did read correctly.
    if (!ValidateGhost(*ghost, trackId) || ghost->Time != expectedFinishTime) return false;
    AddGhost(std::move(ghost));
    return true;
}

void GhostFileService::RemoveCorruptedFile(const std::string& path) const {
    try {
        const std::filesystem::path full = mEnv.Files->FullPath(path);
        std::filesystem::path aside = full;
        // "x.bytes" becomes "x.bytes.corrupt", whose extension is ".corrupt", so neither a lookup
        // by name nor the clean-up, which takes ".bytes" files, picks it up.
        aside += ".corrupt";
        std::error_code ignored;
        // Removes an earlier file set aside under the same name. A failure here is ignored; the
        // rename below then succeeds or throws, and a throw is logged.
        std::filesystem::remove(aside, ignored);
        std::filesystem::rename(full, aside);
        Logger::LogWarning("Moved corrupt ghost file " + path + " aside to " + aside.string());
    } catch (const std::exception& error) {
        Logger::LogError("Exception: {0}", {std::string(error.what())});
    }
}

void GhostFileService::DeleteIfPresent(const std::string& path) const {
    try {
        if (mEnv.Files->FileExists(path)) mEnv.Files->DeleteFile(path);
    } catch (const std::exception& error) {
        Logger::LogError("Exception: {0}", {std::string(error.what())});
    }
}

std::optional<std::vector<std::uint8_t>> GhostFileService::SerializeToBytes(const Ghost& ghost) {
    try {
        engine::BinaryWriter writer;
        ghost.Serialize(writer);
        return writer.TakeBytes();
    } catch (const std::exception& error) {
        Logger::LogError("Could not serialize object.");
        Logger::LogError("Exception: {0}", {std::string(error.what())});
        return std::nullopt;
    }
}

// True means that the bytes were written. The result of loading them back is not passed on, so a
// caller that needs the ghost in the list must look for it there.
bool GhostFileService::SaveGhost(const Ghost& ghost) {
    try {
        const std::string path = LocalGhostPath(ghost.TrackId, ghost.Id, ghost.Time);
        const std::optional<std::vector<std::uint8_t>> bytes = SerializeToBytes(ghost);
        if (!bytes) return false;
        // The last slash is used because the Base64 name may hold slashes of its own: for
        // "Data/Temp/ab/cd.bytes" the folder to create is "Data/Temp/ab".
        const std::size_t slash = path.rfind('/');
        mEnv.Files->CreateDirectory(path.substr(0, slash));
        mEnv.Files->WriteAllBytes(path, *bytes);
    } catch (const std::exception& error) {
        Logger::LogError("Could not serialize object.");
        Logger::LogError("Exception: {0}", {std::string(error.what())});
        return false;
    }
    LoadGhost(ghost.TrackId, ghost.Id, ghost.Time);
    return true;
}

// ---------------------------------------------------------------------------
// Clean-up

void GhostFileService::CleanupGhostDirectories() {
    // An earlier run is stopped first, so two clean-ups started here do not walk the same folders
    // at once.
    Stop(mCleanupRoutine);
    mCleanupRoutine = Start(CleanupRoutine());
}

engine::Routine GhostFileService::CleanupRoutine() {
    // A weak pointer, since a strong one would keep the flag alive and expired() would never
    // report that the service has gone.
    std::weak_ptr<bool> alive = mAlive;
    PlayerData* player = mEnv.Player;
    const TitleData* title = mEnv.Title;
    std::vector<std::string> keepTemp;
    if (title != nullptr) {
        // The ids first: the title data may be rebuilt while this waits.
        std::vector<std::string> trackIds;
        for (const auto& entry : title->Tracks()) trackIds.push_back(entry.first);
        for (const std::string& trackId : trackIds) {
            if (alive.expired()) co_return;
            // Looked up afresh on each pass because a pointer from before the wait may no longer
            // be valid. A track gone in the meantime gives null and is skipped.
            const TitleData::Track* track = title->FindTrack(trackId);
            const PlayerData::TrackResult* result = player != nullptr ? player->FindTrackResult(trackId) : nullptr;
            if (track != nullptr && result != nullptr) {
                for (const auto& ghost : track->TrackSkillGhosts()) {
                    // Keeps the ghosts the player has yet to beat. With a result of 61000, a ghost
                    // of 60000 is kept, while one of exactly 61000 is not.
                    if (ghost->Time() < result->Time()) {
                        keepTemp.push_back(
                            ConstructLocalGhostFileName(mEnv.TitleId, ghost->TrackId(), ghost->Id(), ghost->Time()));
                    }
                }
            }
            co_await engine::WaitForNextFrame{};
        }
    }
    if (alive.expired()) co_return;
    // An empty keep list skips the folder; it does not empty it. The same holds for the player's
    // own folder when there are no track results.
    if (!keepTemp.empty()) co_await CleanupFolder(std::string(CustomGhostsPath), std::move(keepTemp));
    if (alive.expired() || player == nullptr || player->TrackResults().empty()) co_return;

    std::vector<std::string> keepOwn;
    for (const auto& [trackId, result] : player->TrackResults()) {
        keepOwn.push_back(ConstructLocalGhostFileName(mEnv.TitleId, trackId, mEnv.PlayerId, result->Time()));
    }
    // Adds the personal best of the race session in progress, so its file survives even when the
    // track results do not hold that time.
    if (mEnv.Menu != nullptr && mEnv.Menu->ActiveRaceSession && !mEnv.Menu->ActiveRaceSession->TrackId.empty()) {
        const MenuState::RaceSession& session = *mEnv.Menu->ActiveRaceSession;
        keepOwn.push_back(
            ConstructLocalGhostFileName(mEnv.TitleId, session.TrackId, mEnv.PlayerId, session.PersonalBest));
    }
    co_await CleanupFolder(std::string(PlayerGhostsPath) + "/" + mEnv.PlayerId + "/", std::move(keepOwn));
}

// Folder and keep list are taken by value, because the routine outlives the caller's expressions
// and still needs them after a wait.
engine::Routine GhostFileService::CleanupFolder(std::string folder, std::vector<std::string> keep) {
    std::weak_ptr<bool> alive = mAlive;
    const std::set<std::string> kept(keep.begin(), keep.end());
    // A Base64 name holding "/" lies in a sub-folder, so the walk goes down
    // into them; the names are compared with their folder part.
    std::vector<std::string> names;
    try {
        if (!mEnv.Files->DirectoryExists(folder)) co_return;
        const std::filesystem::path root = mEnv.Files->FullPath(folder);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".bytes") continue;
            // The names are gathered before any file is deleted, so the walk does not run over a
            // folder that is changing. generic_string writes "/" on every platform, which matches
            // the names in the keep list.
            names.push_back(entry.path().lexically_relative(root).generic_string());
        }
    } catch (const std::exception& error) {
        Logger::LogError("Exception: {0}", {std::string(error.what())});
        co_return;
    }
    std::sort(names.begin(), names.end());
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += "/";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (kept.count(names[i]) == 0) {
            const std::string path = base + names[i];
            // Caught file by file, so one that cannot be deleted is logged and the rest are still
            // handled.
            try {
                mEnv.Files->DeleteFile(path);
                Logger::Log("Removing unused ghost " + names[i] + " \nat path " +
                            mEnv.Files->FullPath(path).string());
            } catch (const std::exception& error) {
                Logger::LogError("Exception: {0}", {std::string(error.what())});
            }
        }
        // Counts the files looked at, deleted or not. With 12 names it waits after indexes 0, 5
        // and 10. The check after the wait must come before the next pass, which uses mEnv.
        if (i % CleanupFilesPerTick == 0) {
            co_await engine::WaitForNextFrame{};
            if (alive.expired()) co_return;
        }
    }
}

}  // namespace kiln
