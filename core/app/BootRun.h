#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class Engine;
}

namespace kiln {

class DataManager;
class KilnApplication;
class PlayFabPlayerProfile;
class PlayFabPlayerSession;
class PlayFabStoreManager;

// The game's start as the headless runner and the end-to-end test drive it,
// until the start-up screens take it over: wait for the application object,
// log in by device id (making the account on the first run), refresh the
// per-login databases (title data), the player's profile and the catalogue,
// start the heartbeat and wait for the server clock, send a player event,
// then pause, resume, log out and quit. Each step reports one line; a step
// that fails, or does not end within the step time, stops the run with its
// reason. Frames run between the checks, each a fixed step of game and real
// time, with a short sleep so that a service on another thread can answer.
class BootRun {
public:
    struct Setup {
        engine::Engine* Engine = nullptr;
        // Gives the application object once the bootstrap has made it.
        std::function<KilnApplication*()> Application;
        DataManager* PlayerData = nullptr;
        PlayFabPlayerProfile* Profile = nullptr;
        PlayFabStoreManager* Store = nullptr;
        // The player's own data, refreshed after the profile: calls back with
        // whether it refreshed and a line of what it read. Absent: the step
        // reads the profile only.
        std::function<void(KilnApplication& application, std::function<void(bool, std::string)> done)> RefreshPlayerData;
        std::function<void(const std::string& line)> Report;
        float FrameSeconds = 1.0f / 30.0f;
        std::chrono::milliseconds StepTime{15000};
    };

    static constexpr const char* BootEventName = "kiln_boot";

    explicit BootRun(Setup setup);

    // True when every step passed; otherwise FailureReason says why.
    bool Run();
    const std::string& FailureReason() const { return mFailure; }

private:
    // Runs frames until `done` gives a result: none to go on, true when the
    // step passed, false when it failed (with mFailure set).
    bool Await(const std::string& step, const std::function<std::optional<bool>()>& done);
    bool Fail(const std::string& reason);
    void Frame();

    Setup mSetup;
    std::string mFailure;
};

}  // namespace kiln
