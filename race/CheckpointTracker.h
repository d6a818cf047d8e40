#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kiln {

class BoxShape;

// Which of the track's checkpoint triggers one car has crossed this lap.
// Checkpoints count in any order, each once per lap.
class CheckpointTracker {
public:
    static inline const std::string CheckpointTag = "Checkpoint";

    std::int32_t CheckpointsCrossedCount = 0;

    // A trigger listed twice counts once; null entries are skipped.
    void RegisterCheckpoints(std::span<BoxShape* const> triggers);
    void ResetCheckpoints();
    // False when the trigger is not registered or already crossed.
    bool OnCheckpointCrossed(const BoxShape* trigger);

    std::int32_t CheckpointCount() const { return static_cast<std::int32_t>(mKeys.size()); }
    bool HasCrossedAllCheckpoints() const { return CheckpointCount() == CheckpointsCrossedCount; }

private:
    // Registered triggers in first-listed order, with their crossed flags.
    std::vector<const BoxShape*> mKeys;
    std::vector<bool> mCrossed;
};

}  // namespace kiln
