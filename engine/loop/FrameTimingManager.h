#pragma once

#include <cstdint>
#include <span>

namespace engine {

// How long the CPU and the GPU spent on one frame, in milliseconds.
struct FrameTiming {
    double cpuFrameTime = 0.0;
    double gpuFrameTime = 0.0;
};

// The frame timings the platform captured. A headless run has no GPU and
// captures none; the platform layer (or a test) reports them. Main thread
// only.
class FrameTimingManager {
public:
    // Asks for the timings of the frame that just ended.
    static void CaptureFrameTimings();
    // Copies up to timings.size() of the latest timings, newest first, and
    // gives how many were copied (0 when none was captured).
    static std::uint32_t GetLatestTimings(std::span<FrameTiming> timings);

    // The platform's report of the latest captured frame.
    static void ReportFrameTiming(FrameTiming timing);
    // Forgets the reported timing.
    static void Reset();
};

}  // namespace engine
