/*
 * Averages samples in two ways: one class over a fixed window, the other over all frames since its
 * last reset.
 */
#include "race/ui/AverageTracker.h"

#include <stdexcept>
#include <string>

namespace kiln {

AverageTracker::AverageTracker(int bufferSize) {
    if (bufferSize < 1) {
        throw std::invalid_argument("AverageTracker: buffer size " + std::to_string(bufferSize) + " is below 1");
    }
    mBuffer.assign(static_cast<std::size_t>(bufferSize), 0.0f);
}

void AverageTracker::AddValue(float value) {
    // Runs from the back so that each sample is copied before it is overwritten.
    for (std::size_t i = mBuffer.size() - 1; i > 0; --i) {
        mBuffer[i] = mBuffer[i - 1];
    }
    mBuffer[0] = value;
    float sum = 0.0f;
    for (const float sample : mBuffer) {
        sum += sample;
    }
    // Unfilled slots count as zero: a first value of 8 in four slots averages 2.
    Average = sum / static_cast<float>(mBuffer.size());
}

void AverageTracker::SetAverage(float value) {
    for (float& sample : mBuffer) {
        sample = value;
    }
    Average = value;
}

int AverageFPSTracker::AverageFPS() const {
    // A frame length of 0.016 s gives 62.5, returned as 62; the test avoids dividing by zero.
    return AverageFrameLength == 0.0f ? 0 : static_cast<int>(1.0f / AverageFrameLength);
}

void AverageFPSTracker::Record(float deltaTime) {
    TotalTime += deltaTime;
    FramesRecorded += 1;
    AverageFrameLength = TotalTime / static_cast<float>(FramesRecorded);
}

void AverageFPSTracker::Reset() {
    AverageFrameLength = 0.0f;
    FramesRecorded = 0;
    TotalTime = 0.0f;
}

}  // namespace kiln
