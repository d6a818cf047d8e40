/*
 * Answers the static time queries from the TimeState of whichever engine is current. Nothing is
 * cached, so each call looks the engine up again and fails when there is none. The setters
 * validate first and write second, so a rejected value leaves the old one in force.
 */
#include "engine/loop/Time.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/loop/Clock.h"
#include "engine/loop/Engine.h"

namespace engine {

namespace {

const TimeState& State() { return Engine::Current().time(); }

void CheckNonNegative(const char* what, float value) {
    // The negated comparison also catches NaN, which fails every ordering test; isfinite then
    // rejects infinity.
    if (!(value >= 0.0f) || !std::isfinite(value)) {
        throw std::invalid_argument(std::string(what) + ": " + std::to_string(value) +
                                    " is not a finite non-negative number");
    }
}

}  // namespace

// The clock pointer starts null and must be set before this is called.
double TimeState::RealtimeSinceStartup() const { return clock->Now() - startup; }

int Time::frameCount() { return State().frameCount; }

float Time::deltaTime() {
    const TimeState& t = State();
    return t.inFixedTimeStep ? t.fixedDeltaTime : t.deltaTime;
}

float Time::unscaledDeltaTime() { return State().unscaledDeltaTime; }

float Time::time() {
    const TimeState& t = State();
    // The running sums are doubles and are narrowed to float only here, on return.
    return static_cast<float>(t.inFixedTimeStep ? t.fixedTime : t.time);
}

float Time::unscaledTime() { return static_cast<float>(State().unscaledTime); }

float Time::fixedTime() { return static_cast<float>(State().fixedTime); }

double Time::realtimeSinceStartup() { return State().RealtimeSinceStartup(); }

float Time::timeScale() { return State().timeScale; }

void Time::SetTimeScale(float scale) {
    CheckNonNegative("Time::SetTimeScale", scale);
    Engine::Current().mutableTime().timeScale = scale;
}

float Time::fixedDeltaTime() { return State().fixedDeltaTime; }

void Time::SetFixedDeltaTime(float seconds) {
    CheckNonNegative("Time::SetFixedDeltaTime", seconds);
    Engine::Current().mutableTime().fixedDeltaTime = seconds;
}

bool Time::inFixedTimeStep() { return State().inFixedTimeStep; }

}  // namespace engine
