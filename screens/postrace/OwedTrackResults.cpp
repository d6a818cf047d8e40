/*
 * Keeps race times that still have to reach the back end in a list in memory and mirrors that list
 * to a JSON file. The constructor loads it, Add and Remove rewrite the file when they changed
 * something, and SubmitAll walks the list through chained callbacks, where the reply to one time
 * starts the next. Remove runs inside that walk, so the walk's index depends on what was just
 * removed. This object and the player data must both outlive a running walk, because its callbacks
 * refer to them.
 */
#include "screens/postrace/OwedTrackResults.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>

#include "core/log/Logger.h"
#include "data/PlayerData.h"
#include "engine/json/Json.h"
#include "engine/storage/Files.h"

namespace kiln {

OwedTrackResults::OwedTrackResults(std::filesystem::path file) : mFile(std::move(file)) {
    std::error_code error;
    if (!std::filesystem::exists(mFile, error)) return;
    try {
        const engine::Json json = engine::ParseJson(engine::ReadFileText(mFile));
        // Filled aside and moved into mEntries after the loop, so one bad item leaves the list
        // empty instead of half read.
        std::vector<Entry> entries;
        for (const engine::Json& item : json.at("Owed")) {
            Entry entry;
            entry.TrackId = item.at("TrackId").get<std::string>();
            entry.FinishTime = item.at("FinishTime").get<std::int32_t>();
            entry.DeviceId = item.at("DeviceId").get<std::string>();
            if (entry.TrackId.empty() || entry.FinishTime <= 0) throw std::runtime_error("an entry without a time");
            entries.push_back(std::move(entry));
        }
        mEntries = std::move(entries);
    } catch (const std::exception& failure) {
        std::filesystem::path aside = mFile;
        aside += ".unreadable";
        std::filesystem::rename(mFile, aside, error);
        Logger::LogWarning("The owed results {0} do not read ({1}); kept as {2}.",
                           {mFile.string(), std::string(failure.what()), aside.string()});
    }
}

void OwedTrackResults::Add(const Entry& entry) {
    if (entry.TrackId.empty() || entry.FinishTime <= 0) return;
    const auto same = std::find_if(mEntries.begin(), mEntries.end(),
                                   [&](const Entry& owed) { return owed.TrackId == entry.TrackId; });
    if (same != mEntries.end()) {
        if (same->FinishTime <= entry.FinishTime) return;
        *same = entry;
    } else {
        mEntries.push_back(entry);
    }
    Save();
}

void OwedTrackResults::Remove(const std::string& trackId, std::int32_t finishTime) {
    const auto before = mEntries.size();
    // A slower or equal owed time goes, a faster one stays: after 60500 is accepted an owed 61000
    // is dropped, but an owed 60000 is kept and still has to be sent.
    std::erase_if(mEntries, [&](const Entry& owed) { return owed.TrackId == trackId && owed.FinishTime >= finishTime; });
    if (mEntries.size() != before) Save();
}

void OwedTrackResults::Save() const {
    engine::Json owed = engine::Json::array();
    for (const Entry& entry : mEntries) {
        engine::Json item = engine::Json::object();
        item["TrackId"] = entry.TrackId;
        item["FinishTime"] = entry.FinishTime;
        item["DeviceId"] = entry.DeviceId;
        owed.push_back(std::move(item));
    }
    engine::Json json = engine::Json::object();
    json["Owed"] = std::move(owed);
    if (mFile.has_parent_path()) std::filesystem::create_directories(mFile.parent_path());
    engine::WriteFileTextAtomic(mFile, json.dump(2), engine::Bom::Without);
}

void OwedTrackResults::SubmitAll(PlayerData& playerData, std::function<void(int, int)> onComplete) {
    SubmitNext(playerData, 0, 0, std::move(onComplete));
}

// With A, B and C owed: A is accepted and removed, so index 0 now holds B; B fails, so index 1 is
// next; C is accepted, index 1 reaches the size of 1, and onComplete gets 2 accepted, 1 owed.
void OwedTrackResults::SubmitNext(PlayerData& playerData, std::size_t index, int accepted,
                                  std::function<void(int, int)> onComplete) {
    if (index >= mEntries.size()) {
        if (onComplete) onComplete(accepted, static_cast<int>(mEntries.size()));
        return;
    }
    // A copy, because Add or Remove may change the vector before the reply comes.
    const Entry entry = mEntries[index];
    playerData.SubmitTrackResult(
        entry.TrackId, entry.FinishTime, entry.DeviceId,
        [this, &playerData, index, accepted, entry,
         onComplete = std::move(onComplete)](std::optional<PlayerData::RetryResult> result) mutable {
            if (result && !result->Retry) {
                Remove(entry.TrackId, entry.FinishTime);
                SubmitNext(playerData, index, accepted + 1, std::move(onComplete));
            } else {
                SubmitNext(playerData, index + 1, accepted, std::move(onComplete));
            }
        });
}

}  // namespace kiln
