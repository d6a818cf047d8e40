/*
 * Sorts running time into histograms by adding each frame's duration to one frame-rate bucket and
 * one GPU-time bucket. Reset sizes the buckets from the public settings, so it must be called
 * after changing them and before Step can fill anything.
 */
#include "race/RaceTimings.h"

#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/text/Format.h"

namespace kiln {

void RaceTimings::Reset() {
    ElapsedTime = 0.0f;
    // The defaults of 30 and 24 give 6 buckets; a target at or below the minimum gives none, and
    // Step then skips this histogram.
    FPSBuckets.assign(static_cast<std::size_t>(std::max(0, TargetFPS - MinimumFPS)), 0.0f);
    GPUTimingBuckets.assign(static_cast<std::size_t>(2 * GPUTimingBucketSteps + 1), 0.0f);
}

void RaceTimings::Step(float deltaTime) {
    ElapsedTime += deltaTime;
    if (!FPSBuckets.empty() && deltaTime > 0.0f) {
        const int fps = std::min(engine::Mathf::RoundToInt(1.0f / deltaTime), TargetFPS);
        const int last = static_cast<int>(FPSBuckets.size()) - 1;
        // Bucket 0 holds the target rate and above. With the defaults, 27 fps lands in bucket 3,
        // and 25 fps or anything slower in the last one, 5.
        const int bucket = fps > MinimumFPS ? std::min(TargetFPS - fps, last) : last;
        FPSBuckets[static_cast<std::size_t>(bucket)] += deltaTime;
    }
    engine::FrameTimingManager::CaptureFrameTimings();
    if (engine::FrameTimingManager::GetLatestTimings(mFrameTimings) == 0 || GPUTimingBuckets.empty()) return;
    const int g = static_cast<int>(std::nearbyint(mFrameTimings[0].gpuFrameTime));
    int index = GPUTimingBucketSteps;
    // The division truncates, so the centre bucket also takes times less than one width from the
    // target. With the defaults, 32 to 34 stay in bucket 5, 40 goes to 5 + 7 / 2 = 8, and far
    // values are clamped to the end buckets.
    if (g < GPUTimingTarget) index -= (GPUTimingTarget - g) / GPUTimingBucketWidth;
    if (g > GPUTimingTarget) index += (g - GPUTimingTarget) / GPUTimingBucketWidth;
    index = engine::Mathf::Clamp(index, 0, static_cast<int>(GPUTimingBuckets.size()) - 1);
    GPUTimingBuckets[static_cast<std::size_t>(index)] += deltaTime;
}

namespace {

void AppendBuckets(std::string& text, const engine::CultureInfo& culture, const char* label,
                   const std::vector<float>& buckets) {
    // Before the first Reset the lists are empty, and the text is just the elapsed time.
    if (buckets.empty()) return;
    text += "\n";
    text += label;
    text += "(";
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        text += engine::Format(culture, "{0:n2}{1}", buckets[i], i + 1 < buckets.size() ? "," : "");
    }
    text += ")";
}

}  // namespace

std::string RaceTimings::ToString(const engine::CultureInfo& culture) const {
    std::string text = engine::Format(culture, "Elapsed: {0:n2}", ElapsedTime);
    AppendBuckets(text, culture, "FPS", FPSBuckets);
    AppendBuckets(text, culture, "GPU", GPUTimingBuckets);
    return text;
}

}  // namespace kiln
