#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiln {

class PlayerData;

// Campaign times the back end has not accepted yet, kept in one file on the
// device so that a run that ended with the back end out of reach (or with the
// game killed before the reply) still counts once it answers again, also
// after a restart. The service takes a time it already holds without change,
// so sending one twice is harmless.
class OwedTrackResults {
public:
    struct Entry {
        std::string TrackId;
        std::int32_t FinishTime = -1;
        std::string DeviceId;
        bool operator==(const Entry&) const = default;
    };

    // Reads the file when it exists. A file that does not read is moved aside
    // (same name + ".unreadable", with a logged warning) rather than lost.
    explicit OwedTrackResults(std::filesystem::path file);

    const std::vector<Entry>& Entries() const { return mEntries; }
    const std::filesystem::path& File() const { return mFile; }

    // Written through at once. One entry per track: the faster time stays.
    void Add(const Entry& entry);
    // The back end accepted this time (or a faster one of the same track is owed instead).
    void Remove(const std::string& trackId, std::int32_t finishTime);

    // Sends every owed time, one at a time, through the player data; an
    // accepted one is removed. onComplete gets how many were accepted and
    // how many are still owed. Entries that fail stay for the next time.
    void SubmitAll(PlayerData& playerData, std::function<void(int accepted, int owed)> onComplete);

private:
    void Save() const;
    void SubmitNext(PlayerData& playerData, std::size_t index, int accepted,
                    std::function<void(int, int)> onComplete);

    std::filesystem::path mFile;
    std::vector<Entry> mEntries;
};

}  // namespace kiln
