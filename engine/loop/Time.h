#pragma once

namespace engine {

class Clock;

// The time values of the running engine, advanced by Engine::RunFrame.
struct TimeState {
    const Clock* clock = nullptr;
    double startup = 0.0;  // clock reading when the engine started

    int frameCount = 0;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float timeScale = 1.0f;
    float fixedDeltaTime = 0.02f;
    double time = 0.0;
    double unscaledTime = 0.0;
    double fixedTime = 0.0;
    float fixedAccumulator = 0.0f;
    bool inFixedTimeStep = false;

    double RealtimeSinceStartup() const;
};

// Static access to the running engine's clocks and time scale, so game code
// needs no engine reference (each call throws, as Engine::Current does, when
// no engine runs). Inside a fixed step
// deltaTime reads the fixed step length and time reads fixedTime, so code
// called from FixedUpdate can use either.
class Time {
public:
    // Frames begun since the engine started (1 during the first frame).
    static int frameCount();
    // The frame's time after scaling (0 while the time scale is 0).
    static float deltaTime();
    static float unscaledDeltaTime();
    // Sums of the deltas above over the frames so far.
    static float time();
    static float unscaledTime();
    static float fixedTime();
    // Real seconds since the engine started, read from the engine's clock.
    static double realtimeSinceStartup();

    // Scale of game time; 0 stops it. Takes effect from the next frame.
    static float timeScale();
    // Throws std::invalid_argument for a negative or non-finite value.
    static void SetTimeScale(float scale);

    // Length of the engine's fixed step; 0 runs no fixed steps.
    static float fixedDeltaTime();
    // Throws std::invalid_argument for a negative or non-finite value.
    static void SetFixedDeltaTime(float seconds);

    static bool inFixedTimeStep();
};

}  // namespace engine
