/*
 * Keeps two parallel lists, trigger pointers and crossed flags, where one index means one
 * checkpoint, so they must grow and shrink together. A crossing sets the flag and raises the
 * public count, which is compared with the number of registered triggers to tell whether the car
 * has crossed them all.
 */
#include "race/CheckpointTracker.h"

#include <algorithm>

namespace kiln {

void CheckpointTracker::RegisterCheckpoints(std::span<BoxShape* const> triggers) {
    mKeys.clear();
    mCrossed.clear();
    for (const BoxShape* trigger : triggers) {
        if (trigger == nullptr || std::find(mKeys.begin(), mKeys.end(), trigger) != mKeys.end()) continue;
        mKeys.push_back(trigger);
        mCrossed.push_back(false);
    }
}

void CheckpointTracker::ResetCheckpoints() {
    std::fill(mCrossed.begin(), mCrossed.end(), false);
    CheckpointsCrossedCount = 0;
}

bool CheckpointTracker::OnCheckpointCrossed(const BoxShape* trigger) {
    // A handful of checkpoints per track: a linear walk allocates nothing.
    const auto it = std::find(mKeys.begin(), mKeys.end(), trigger);
    if (trigger == nullptr || it == mKeys.end()) return false;
    const std::size_t index = static_cast<std::size_t>(it - mKeys.begin());
    // Driving through the same trigger again must not raise the count, or three passes of one
    // checkpoint would pass for three checkpoints.
    if (mCrossed[index]) return false;
    mCrossed[index] = true;
    ++CheckpointsCrossedCount;
    return true;
}

}  // namespace kiln
