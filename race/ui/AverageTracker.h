#pragma once

#include <vector>

namespace kiln {

// A moving average over a fixed number of samples, newest first.
class AverageTracker {
public:
    float Average = 0.0f;

    // bufferSize zero samples; fewer than one throws std::invalid_argument.
    explicit AverageTracker(int bufferSize);

    // The oldest sample drops out and value becomes the first.
    void AddValue(float value);
    // Every sample becomes value.
    void SetAverage(float value);

private:
    std::vector<float> mBuffer;
};

// The mean frame length, and whole frames per second, over recorded frames.
class AverageFPSTracker {
public:
    float AverageFrameLength = 0.0f;  // s
    int FramesRecorded = 0;
    float TotalTime = 0.0f;  // s

    // 1 / AverageFrameLength truncated toward zero; 0 before any frame.
    int AverageFPS() const;

    void Record(float deltaTime);
    void Reset();
};

}  // namespace kiln
