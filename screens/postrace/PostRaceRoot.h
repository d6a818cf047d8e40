#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/json/Json.h"
#include "screens/postrace/ResultClaim.h"
#include "ui/controllers/UIEvents.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIView.h"

namespace kiln {

class ApplicationState;
class ConnectivityErrorOverlayController;
class RaceComponents;

// A screen that runs the result claim over a plain view: the claim set-up
// when it comes in, the routine on its view, and the connecting overlay.
class ClaimRewardsController : public UIViewControllerOf<UIView> {
public:
    using ResultStatus = ResultClaim::ResultStatus;
    static constexpr const char* NetworkErrorStringId = "CONNECTION_ERROR";
    static constexpr float ConnectivityOverlayDuration = 2.0f;

    ClaimRewardsController();

    bool _startWithOverlay = false;
    ConnectivityErrorOverlayController* _connectivityOverlayController = nullptr;
    // The localised text of a string id; the application's texts when not set.
    std::function<std::string(const std::string&)> Localise;

    ClaimServices& Services() { return mClaim.Services; }
    ResultClaim& Claim() { return mClaim; }
    ResultStatus Result() const { return mClaim.Result(); }
    bool HasRewardsToShow() const { return mClaim.HasRewardsToShow(); }
    bool IsShowingOverlay() const { return mIsShowingOverlay; }

    void Retry();

protected:
    void OnBeforeTransitionIn() override;
    virtual void OnResultChanged() {}

private:
    void ResultChanged();
    void ShowOverlay();
    void ResolveOverlay(bool success);

    ResultClaim mClaim;
    bool mIsShowingOverlay = false;
};

// The root of the post-race screens: runs the claim while its children show
// the run, takes their post-race events and decides where the flow goes.
class PostRaceRootController : public ClaimRewardsController {
    KILN_REFLECT(PostRaceRootController)

public:
    class PostRaceEvent : public UIEvent {
    public:
        enum class Event : int { Continue = 0, Claim = 1, Race = 2, EndSession = 3 };
        Event EventId = Event::Continue;
        bool AutoQuitOnClaim = false;
    };

    static constexpr const char* RaceSummaryEventName = "player_race_summary";

    // The five ways out; what each shows is the screens' configuration.
    UITransitionProperties _raceTransition;
    UITransitionProperties _quitTransition;
    UITransitionProperties _resultsCompleteTransition;
    UITransitionProperties _raceAgainTransition;
    UITransitionProperties _sessionSummaryTransition;
    engine::Ref<UIViewController> _initialController;

    RaceComponents* Race = nullptr;  // the race scene still loaded
    const ApplicationState* AppState = nullptr;
    // Sends a player event; the application's SendEvent when not set.
    std::function<void(const std::string&, const engine::Json&)> SendEvent;

    void OnPostRaceEvent(const PostRaceEvent& postRaceEvent);
    void Quit();
    const engine::Json& RaceTelemetryEventBody() const { return mRaceTelemetryEventBody; }
    bool ReadyToContinue() const { return mReadyToContinue; }

protected:
    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override;
    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnResultChanged() override;

private:
    void SendRaceSummaryTelemetry(MenuState& menuState);
    void ResetTelemetryBody();

    engine::Json mRaceTelemetryEventBody;
    bool mReadyToContinue = false;
};

// A stand-alone claim (the menu opens it when a result is still owed): a
// confirm dialog offers a retry after a failure.
class ClaimRewardsDialogController : public ClaimRewardsController {
public:
    UITransitionProperties _retryDialogTransition;
    // The dialog's answer when it closed; a cancel leaves without retrying.
    std::function<bool()> RetryConfirmed;

protected:
    void OnBeforeTransitionIn() override;
    void OnResultChanged() override;
    void OnTransitionInComplete() override;
    void OnFocusRegained(const std::string& focusTag) override;

private:
    bool mLeaving = false;
};

// The post-race screen types that load from content (controllers and views).
void RegisterPostRaceTypes();

}  // namespace kiln
