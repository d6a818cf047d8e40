#pragma once

namespace engine {

// The engine's only source of real time, in seconds on a monotonic scale.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double Now() const = 0;
};

// The machine's steady clock.
class SteadyClock final : public Clock {
public:
    double Now() const override;
};

// Time that moves only when told: tests and the headless runner use it so
// that every run sees the same times.
class ManualClock final : public Clock {
public:
    double Now() const override { return mNow; }
    // Throws std::invalid_argument for a negative or non-finite step.
    void Advance(double seconds);

private:
    double mNow = 0.0;
};

}  // namespace engine
