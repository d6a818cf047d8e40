/*
 * Takes the application through a session from start-up to quit, running the engine's frames
 * itself. Run starts a piece of work, then gives Await a check to poll between frames; where the
 * work answers through a callback, the callback leaves its result in a local of Run for the check
 * to read. The order of steps is fixed, since later ones use what earlier ones leave: the session
 * from login serves the heartbeat, pause, resume and log-out steps. The first step to fail stores
 * its reason in mFailure and ends the run with false.
 */
#include "core/app/BootRun.h"

#include <stdexcept>
#include <thread>
#include <utility>

#include "core/app/KilnApplication.h"
#include "core/profile/PlayFabPlayerProfile.h"
#include "core/session/PlayFabPlayerSession.h"
#include "core/storage/DataManager.h"
#include "core/store/PlayFabStoreManager.h"
#include "engine/loop/Engine.h"

namespace kiln {

namespace {

// The switch has no default, so a compiler that checks enum switches can point out an unhandled
// code; a value outside the enum comes back as "?".
const char* AuthenticationErrorName(AuthenticationErrorCode code) {
    switch (code) {
        case AuthenticationErrorCode::AuthenticationInProgress: return "AuthenticationInProgress";
        case AuthenticationErrorCode::FacebookInitializationError: return "FacebookInitializationError";
        case AuthenticationErrorCode::FacebookLoginError: return "FacebookLoginError";
        case AuthenticationErrorCode::PlayFabIdError: return "PlayFabIdError";
        case AuthenticationErrorCode::PlayFabError: return "PlayFabError";
    }
    return "?";
}

const char* HeartbeatResultName(PlayFabPlayerSession::HeartbeatResult result) {
    using Result = PlayFabPlayerSession::HeartbeatResult;
    switch (result) {
        case Result::Invalid: return "Invalid";
        case Result::Valid: return "Valid";
        case Result::DeviceError: return "DeviceError";
        case Result::VersionError: return "VersionError";
        case Result::NotAuthenticated: return "NotAuthenticated";
        case Result::ConnectionError: return "ConnectionError";
    }
    return "?";
}

}  // namespace

BootRun::BootRun(Setup setup) : mSetup(std::move(setup)) {
    // Report and RefreshPlayerData are left out of this check because Run tests them before use
    // and goes on without them.
    if (mSetup.Engine == nullptr || !mSetup.Application || mSetup.PlayerData == nullptr ||
        mSetup.Profile == nullptr || mSetup.Store == nullptr) {
        throw std::invalid_argument("BootRun: the engine, application, player data, profile and store are all needed");
    }
}

// The engine is told that FrameSeconds have passed however long the frame really took, while the
// deadline in Await runs on the steady clock.
void BootRun::Frame() {
    mSetup.Engine->RunFrame(mSetup.FrameSeconds, static_cast<double>(mSetup.FrameSeconds));
    // Gives other threads time to work between polls and keeps a long wait from spinning a core.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Returns false so that a check can record its reason and end its wait in one expression.
bool BootRun::Fail(const std::string& reason) {
    mFailure = reason;
    return false;
}

// Runs one frame between polls of done. An empty result means not yet; true or false ends the wait
// and is returned as it is, so a check that calls Fail keeps its own reason.
bool BootRun::Await(const std::string& step, const std::function<std::optional<bool>()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + mSetup.StepTime;
    for (;;) {
        // Asked before the deadline is looked at, so a step that is already complete passes
        // without a frame, and an answer that came in during the last frame still counts.
        if (const std::optional<bool> result = done()) {
            return *result;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return Fail(step + ": no answer within " + std::to_string(mSetup.StepTime.count() / 1000) + " s");
        }
        Frame();
    }
}

bool BootRun::Run() {
    const auto report = [this](const std::string& line) {
        if (mSetup.Report) {
            mSetup.Report(line);
        }
    };

    KilnApplication* application = nullptr;
    if (!Await("start", [&]() -> std::optional<bool> {
            // Asked afresh on each poll, with null taken as not started yet; the pointer from the
            // last poll serves the remaining steps.
            application = mSetup.Application();
            if (application != nullptr && application->IsInitialized()) {
                return true;
            }
            return std::nullopt;
        })) {
        return false;
    }
    report("application started (device " + application->DeviceId().value_or("unknown") + ")");

    // Login by device id; the first run makes the account.
    std::optional<std::string> loginFailure;
    std::shared_ptr<PlayFabPlayerSession> session;
    // The callbacks only store the outcome, and the check below turns it into a pass or a failure.
    // Without a back-end error the failure text is just the name of the code.
    application->Login(
        true, Authenticator::Device, [&session](const std::shared_ptr<PlayFabPlayerSession>& s) { session = s; },
        [&loginFailure](AuthenticationErrorCode code, const std::optional<backend::PlayFabError>& error) {
            loginFailure = std::string(AuthenticationErrorName(code)) +
                           (error ? " " + backend::PlayFabErrorCodeName(error->Error) + ": " + error->ErrorMessage : "");
        });
    if (!Await("login", [&]() -> std::optional<bool> {
            if (loginFailure) {
                return Fail("login: " + *loginFailure);
            }
            return session ? std::optional<bool>(true) : std::nullopt;
        })) {
        return false;
    }
    report("logged in as " + session->Id());

    // The per-login databases, each refreshed whole.
    int pending = 0;
    int failed = 0;
    int databases = 0;
    for (const auto& store : mSetup.PlayerData->_databases) {
        // Empty entries and stores without a database are not counted. If one of three databases
        // fails, pending falls from 3 to 0 as they answer, failed ends at 1 and the message reads
        // "1 of 3 databases did not refresh". With no databases at all the step passes on the
        // first poll.
        if (Database* database = store ? store->DatabaseInstance() : nullptr) {
            ++pending;
            ++databases;
            database->Refresh(std::nullopt, [&pending, &failed](bool success) {
                --pending;
                failed += success ? 0 : 1;
            });
        }
    }
    if (!Await("title data", [&]() -> std::optional<bool> {
            if (pending > 0) {
                return std::nullopt;
            }
            return failed == 0 ? true : Fail("title data: " + std::to_string(failed) + " of " +
                                              std::to_string(databases) + " databases did not refresh");
        })) {
        return false;
    }
    report("title data refreshed (" + std::to_string(databases) + " database" + (databases == 1 ? ")" : "s)"));

    // Empty until the callback runs, which keeps "no answer yet" apart from a refresh that failed.
    std::optional<bool> profileRefreshed;
    mSetup.Profile->Refresh([&profileRefreshed](bool success) { profileRefreshed = success; });
    if (!Await("player data", [&]() -> std::optional<bool> {
            if (!profileRefreshed) {
                return std::nullopt;
            }
            return *profileRefreshed ? true : Fail("player data: the profile did not refresh");
        })) {
        return false;
    }
    std::string playerData;
    if (mSetup.RefreshPlayerData) {
        std::optional<bool> refreshed;
        // The summary serves both ways: as the reason when the refresh fails and as a detail of
        // the report when it succeeds.
        mSetup.RefreshPlayerData(*application, [&refreshed, &playerData](bool success, std::string summary) {
            refreshed = success;
            playerData = std::move(summary);
        });
        if (!Await("player data", [&]() -> std::optional<bool> {
                if (!refreshed) {
                    return std::nullopt;
                }
                return *refreshed ? true : Fail("player data: " + playerData);
            })) {
            return false;
        }
    }
    report("player data refreshed (profile of " + mSetup.Profile->DisplayName() +
           (playerData.empty() ? std::string() : "; " + playerData) + ")");

    std::optional<bool> catalogRefreshed;
    mSetup.Store->RefreshCatalog([&catalogRefreshed](bool success) { catalogRefreshed = success; });
    if (!Await("catalogue", [&]() -> std::optional<bool> {
            if (!catalogRefreshed) {
                return std::nullopt;
            }
            return *catalogRefreshed ? true : Fail("catalogue: did not refresh");
        })) {
        return false;
    }
    report("catalogue refreshed (" + std::to_string(mSetup.Store->Catalog().size()) + " items)");

    using HeartbeatResult = PlayFabPlayerSession::HeartbeatResult;
    // A heartbeat has answered once its result is no longer Invalid (the
    // state of a session that holds none); anything but Valid fails.
    const auto heartbeatAnswered = [this, &session](const std::string& step) -> std::function<std::optional<bool>()> {
        // Reads Run's session variable by reference, so the check may run only while that is set,
        // before the reset at log-out. The step name is copied because the parameter is gone by
        // the time Await polls.
        return [this, &session, step]() -> std::optional<bool> {
            const HeartbeatResult result = session->LatestHeartbeatResult();
            if (result == HeartbeatResult::Invalid) {
                return std::nullopt;
            }
            return result == HeartbeatResult::Valid ? true : Fail(step + ": " + HeartbeatResultName(result));
        };
    };
    application->BeginScheduledHeartbeat();
    if (!Await("heartbeat", heartbeatAnswered("heartbeat"))) {
        return false;
    }
    report("heartbeat acquired");

    // Passes without a further frame if the clock became valid during an earlier step.
    if (!Await("server clock", [&]() -> std::optional<bool> {
            return application->ServerTimeValid() ? std::optional<bool>(true) : std::nullopt;
        })) {
        return false;
    }
    report("server clock synced (" + KilnApplication::UTCServerTime().ToRoundTripString() + ")");

    application->SendEvent(BootEventName, engine::Json{{"Step", "boot"}});
    if (!Await("player event", [&]() -> std::optional<bool> {
            return application->PlayerEventsPending() ? std::nullopt : std::optional<bool>(true);
        })) {
        return false;
    }
    report(std::string("player event sent (") + BootEventName + ")");

    mSetup.Engine->SendApplicationPause(true);
    // Waiting for Invalid also prepares the resume step: its check takes any other result as an
    // answer, so a Valid left from before the pause would pass it at once.
    if (!Await("pause", [&session]() -> std::optional<bool> {
            return session->LatestHeartbeatResult() == HeartbeatResult::Invalid ? std::optional<bool>(true)
                                                                                : std::nullopt;
        })) {
        return false;
    }
    report("paused (heartbeat released)");

    mSetup.Engine->SendApplicationPause(false);
    if (!Await("resume", heartbeatAnswered("resume"))) {
        return false;
    }
    report("resumed (heartbeat acquired)");

    // The release at log-out holds the old session until it ends.
    const std::weak_ptr<PlayFabPlayerSession> released = session;
    // Run's own reference has to go before the wait, since the weak pointer cannot expire while it
    // is held.
    session.reset();
    application->Logout();
    if (!Await("log-out", [&]() -> std::optional<bool> {
            // The first poll comes straight after Logout, before any frame, so the sign-out must
            // already show by then; only the end of the old session is waited for.
            if (application->Authenticated()) {
                return Fail("log-out: still signed in");
            }
            return released.expired() ? std::optional<bool>(true) : std::nullopt;
        })) {
        return false;
    }
    report("logged out (heartbeat released)");

    // No wait follows, so the run counts as passed once this call returns.
    mSetup.Engine->SendApplicationQuit();
    report("quit");
    return true;
}

}  // namespace kiln
