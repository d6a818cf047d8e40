#pragma once

// What one physics engine measures on the reference workload, so that ours
// and a peer's print side by side.

#include "bench/ReferenceTrack.h"

#include <cstdint>
#include <vector>

namespace kiln::reference {

// The three sets of one million rays each.
struct RaySets {
    std::vector<DownRay> Hits;
    std::vector<DownRay> NearMisses;
    std::vector<DownRay> Wheels;
};

// One scene's 10,000 timed steps.
struct StepFigures {
    double MedianNs = 0.0;
    double P99Ns = 0.0;
    double WorstNs = 0.0;
    // Negative when not counted (a peer allocating outside operator new).
    double AllocationsPerStep = -1.0;
    // The sum of the first 7,200 timed steps: one 60 s lap.
    double LapNs = 0.0;
    // The end state's bits hashed, and whether a second run ended in the same bits.
    std::uint64_t StateHash = 0;
    bool SameBits = false;
    float EndSpeedKph = 0.0f;
    // How far the physics car ended from the centre line, m.
    float EndOffset = 0.0f;
    // The theta the physics car covered, in laps.
    float Laps = 0.0f;
    // Whether the physics car left the road at some step (ours only: checked
    // before every step, outside the timed region).
    bool LeftRoad = false;
    // Rays that walked the track per timed step (ours only; negative when not counted).
    double RaysPerStep = -1.0;
};

struct RayFigures {
    double NsPerRay = 0.0;
    int HitCount = 0;
};

struct ReferenceFigures {
    StepFigures OneCar;
    StepFigures WithGhosts;
    RayFigures Hit;
    RayFigures NearMiss;
    RayFigures Wheel;
    // The peer only: the hit and near-miss sets against its road mesh shape
    // queried alone, without the world, its broadphase and the walls (our
    // rays always walk the track hierarchy, as a race casts them).
    RayFigures MeshOnlyHit;
    RayFigures MeshOnlyNearMiss;
};

inline constexpr int WarmUpSteps = 120;
inline constexpr int TimedSteps = 10000;
inline constexpr int LapSteps = 60 * 120;
inline constexpr int GhostCount = 4;
inline constexpr float FixedStep = 0.008333333f;
// Ghosts replay a lap at this speed along the centre line, m/s.
inline constexpr float GhostSpeed = 40.0f;
// The wheel base of the reference car (front axle 1.35 m ahead, rear 1.3 m behind).
inline constexpr float WheelBase = 2.65f;

// FNV-1a over raw bits.
class StateHasher {
public:
    void Add(const float* values, int count) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(values);
        for (std::size_t i = 0; i < static_cast<std::size_t>(count) * sizeof(float); ++i) {
            mHash = (mHash ^ bytes[i]) * 1099511628211ull;
        }
    }
    std::uint64_t Value() const { return mHash; }

private:
    std::uint64_t mHash = 14695981039346656037ull;
};

// The ghost poses: four ghosts equally spaced around the loop, each moving at GhostSpeed.
inline float GhostTheta(int ghost, float previousTheta, bool first) {
    if (first) return 2.0f * engine::Mathf::PI * static_cast<float>(ghost) / static_cast<float>(GhostCount);
    float theta = previousTheta + GhostSpeed * FixedStep / ReferenceRoad::Tangent(previousTheta).Magnitude();
    if (theta >= 2.0f * engine::Mathf::PI) theta -= 2.0f * engine::Mathf::PI;
    return theta;
}

}  // namespace kiln::reference
