#pragma once

#include <array>

namespace kiln {

// Up to five timed boosts, each a constant acceleration along the track for
// its duration. The slots are made once with the tracker.
class BoostTracker {
public:
    static constexpr int MaxBoostCount = 5;

    struct Entry {
        float AccelerationMPS = 0.0f;  // m/s^2
        float Timer = 0.0f;            // s left

        bool Active() const { return Timer > 0.0f; }
        // velocityChange in km/h over length seconds; both must be positive,
        // otherwise the slot stays free.
        void Start(float velocityChange, float length);
        void Update(float timeStep);
    };

    // Starts the first free slot and gives true; false when all five run.
    bool TryStartBoost(float velocityChange, float length);
    void Reset();

    std::array<Entry, MaxBoostCount> Boosts{};
};

}  // namespace kiln
