#include "screens/race/RaceMenuScreens.h"

#include <exception>
#include <stdexcept>

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/ApplicationState.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/assets/DataAsset.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/storage/PersistentData.h"
#include "engine/ui/Graphic.h"
#include "frontend/LoadRace.h"
#include "race/Player.h"
#include "race/RaceComponents.h"
#include "race/ghosts/GhostFileService.h"
#include "race/ghosts/GhostRecorder.h"
#include "race/ui/SubmitGhostScreen.h"
#include "screens/MenuScreens.h"
#include "screens/postrace/OwedTrackResults.h"
#include "screens/postrace/PostRaceRoot.h"
#include "screens/postrace/ProgressionLines.h"
#include "screens/postrace/RaceAgain.h"
#include "screens/postrace/ResultsDisplay.h"
#include "screens/postrace/SessionSummary.h"
#include "screens/race/HeadlessTimedRace.h"
#include "ui/audio/WwiseSoundManager.h"
#include "ui/dialogs/GenericDialogs.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {

namespace {

// What the race's screens ask of the provider that owns the race.
class RaceFlow {
public:
    virtual ~RaceFlow() = default;
    // The race-mode screen comes in; false when there is no race to run.
    virtual bool BeginRace() = 0;
    // After each frame; true once, when the lap has ended.
    virtual bool RaceFrame(float frameTime) = 0;
    virtual void UnloadRace() = 0;
};

// The race scene's root screen: on focus it runs the loaded race to its end
// (the pre-race start and the race-mode screen, answered as a player who
// taps straight through), then leaves for the post-race screens.
class RaceRootScreen final : public UIViewControllerOf<UIView>, public IMenuWorkingScreen {
public:
    RaceFlow* Flow = nullptr;
    UITransitionProperties _resultsTransition;
    // Taken when no race could be run.
    UITransitionProperties _abandonTransition;

    RaceRootScreen() { SetBackHandler(BackHandlerType::Code); }
    bool Working() const override { return mRacing; }

protected:
    void OnTransitionInComplete() override {
        mRacing = Flow != nullptr && Flow->BeginRace();
        if (!mRacing) Transition(_abandonTransition);
    }
    void OnUpdate() override {
        if (!mRacing || !Flow->RaceFrame(engine::Time::deltaTime())) return;
        mRacing = false;
        Transition(_resultsTransition);
    }
    // The lap runs to its end; there is no pause screen to open.
    void HandleTransitionBack() override {}

private:
    bool mRacing = false;
};

// Takes the race down once the post-race screens are done, then has the
// menu start again from its root (the menu scene loads again).
class RaceReturnScreen final : public UIViewControllerOf<UIView>, public IMenuWorkingScreen {
public:
    RaceFlow* Flow = nullptr;
    std::function<void()> ReturnToMenu;
    // Without a menu to start again: leave, so the screen below has focus.
    UITransitionProperties _menuTransition;
    bool Working() const override { return true; }

protected:
    void OnTransitionInComplete() override {
        if (Flow != nullptr) Flow->UnloadRace();
        if (ReturnToMenu) {
            ReturnToMenu();
        } else {
            Transition(_menuTransition);
        }
    }
};

// The session summary's children count and reveal on their own; the player
// presses nothing until the claim shows.
template <typename TController>
class SessionSequenceScreen final : public TController, public IMenuWorkingScreen {
public:
    const PostSessionController* Session = nullptr;
    bool Working() const override { return Session != nullptr && !Session->ShowingClaimState(); }
};

// The results panel also says what it shows, as one line of the run's report.
class ReportedResultsDisplay final : public ResultsDisplayController {
public:
    std::function<void(const std::string&)> Report;

protected:
    void OnTransitionInComplete() override {
        ResultsDisplayController::OnTransitionInComplete();
        const ResultsDisplayView* view = View();
        if (!Report || view == nullptr) return;
        std::string line = "results: " + view->TrackName + ", time " + RaceTimeText(view->FinishTime);
        if (view->DeltaShown) {
            line += std::string(", ") + (view->DeltaFaster ? "-" : "+") + RaceTimeText(view->DeltaTime < 0 ? -view->DeltaTime : view->DeltaTime);
        }
        Report(line + ", medal " + MedalName(view->ResultBadge.Medal) + ", previous " + RaceTimeText(view->PreviousTime));
    }
};

// The race-again screen's medal line, with what it shows as one line of the report.
class ReportedProgressionLine final : public PostRaceProgressionLineController {
public:
    std::function<void(const std::string&)> Report;

protected:
    void OnTransitionInComplete() override {
        PostRaceProgressionLineController::OnTransitionInComplete();
        const PostRaceProgressionLineView* view = View();
        if (!Report || view == nullptr) return;
        const MedalLineFigures& figures = view->Figures;
        Report("progression: qualifying " + RaceTimeText(view->QualifyTime) + ", run flag " +
               (figures.RunFlagShown ? "shown" : "hidden") + ", best flag " +
               (figures.PersonalBestFlagShown ? "shown" : "hidden") + ", delta bar " +
               (figures.DeltaSuccess ? "success" : "failed") + ", medals " + view->MedalStates[0] + " / " +
               view->MedalStates[1] + " / " + view->MedalStates[2]);
    }
};

class PostSessionScreen final : public PostSessionController, public IMenuWorkingScreen {
public:
    const SessionTallyController* Tally = nullptr;
    const RewardSummaryController* Summary = nullptr;
    std::function<void(const std::string&)> Report;
    bool Working() const override { return !ShowingClaimState(); }

protected:
    void OnTransitionInComplete() override {
        mReported = false;
        PostSessionController::OnTransitionInComplete();
    }
    // When the player goes on from the claim: the figures the tally and the summary counted.
    void OnBeforeFocusLost() override {
        PostSessionController::OnBeforeFocusLost();
        if (mReported || !ShowingClaimState() || !Report || Tally == nullptr || Summary == nullptr) return;
        mReported = true;
        const TallyFigures& tally = Tally->Figures();
        const RewardSummaryFigures& summary = Summary->Figures();
        Report("session summary: race time " + std::to_string(tally.RaceTimePoints) + " XP, medals " +
               std::to_string(tally.MedalRewards[0]) + " / " + std::to_string(tally.MedalRewards[1]) + " / " +
               std::to_string(tally.MedalRewards[2]) + " XP; level " + std::to_string(summary.Level) + ", experience +" +
               std::to_string(summary.DriverPointsEarned) + ", EC +" + std::to_string(summary.PremiumCurrencyEarned));
    }

private:
    bool mReported = false;
};

// A view root made in code under the menu's template parent, with buttons in
// one row; the post-race area's authored views take their place as they come.
template <typename TView, typename TController>
TView* CodeView(TController& controller, const std::string& name, engine::Transform* templates) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
    object->transform()->SetParent(templates);
    auto* rect = static_cast<engine::RectTransform*>(object->transform());
    rect->SetAnchorMin({0.0f, 0.0f});
    rect->SetAnchorMax({1.0f, 1.0f});
    rect->SetSizeDelta({0.0f, 0.0f});
    auto* view = object->AddComponent<TView>();
    view->SetUniqueId("Menu/" + name);
    controller._viewObject = view;
    controller._loadOption = UIViewCache::UIViewLoadOption::Global;
    engine::detail::EnableDataAsset(controller);
    return view;
}

engine::Button* AddButton(UIView& view, const std::string& name, int column) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
    object->transform()->SetParent(view.transform());
    auto* rect = static_cast<engine::RectTransform*>(object->transform());
    rect->SetAnchorMin({0.5f, 0.5f});
    rect->SetAnchorMax({0.5f, 0.5f});
    rect->SetSizeDelta({180.0f, 100.0f});
    rect->SetAnchoredPosition({(static_cast<float>(column) - 1.0f) * 200.0f, -300.0f});
    object->AddComponent<engine::Image>();
    return object->AddComponent<engine::Button>();
}

UITransitionProperties ReplaceSelf(UIViewController* to) {
    UITransitionProperties request = UITransitionProperties::PushRoot(nullptr, to, {}, nullptr);
    request.TransitionType = UITransitionType::ReplaceSelf;
    return request;
}

// A post-race exit: the next screen over the one that asks for it, in the
// post-race root's own stack, so the root still hears its children.
UITransitionProperties Over(UIViewController& from, UIViewController& to, const std::string& focusTag) {
    return UITransitionProperties::PushToChild(nullptr, &to, &from, focusTag, nullptr);
}

class RaceMenuScreens final : public IMenuScreens, public RaceFlow {
public:
    explicit RaceMenuScreens(const MenuScreenContext& context) : mContext(context) {
        if (mContext.Templates == nullptr) throw std::invalid_argument("race menu screens: no parent for the view templates");
        KilnApplication* application = mContext.Application;
        std::shared_ptr<PlayFabPlayerSession> session = application != nullptr ? application->PlayerSession() : nullptr;
        if (session) mHeartbeat = std::make_unique<SessionClaimHeartbeat>(*session);
        if (application != nullptr) mSteps = std::make_unique<ApplicationTutorialSteps>(*application);
        if (mContext.Player != nullptr) mBackEnd = std::make_unique<PlayerDataResultBackEnd>(*mContext.Player);
        const engine::PersistentData* files = mContext.Ghosts != nullptr ? mContext.Ghosts->Env().Files : nullptr;
        if (files != nullptr && !mContext.PlayerId.empty()) {
            mOwed = std::make_unique<OwedTrackResults>(files->FullPath(OwedResultsFileName(mContext.PlayerId)));
        }

        PostRaceHandOver handOver;
        handOver.Player = mContext.Player;
        handOver.Title = mContext.Title;
        handOver.Menu = mContext.Menu;
        handOver.TutorialSteps = mSteps.get();
        handOver.Owed = mOwed.get();
        handOver.Resolver = mContext.Resolver;
        handOver.Heartbeat = mHeartbeat.get();
        handOver.DeviceId = application != nullptr ? application->DeviceId().value_or("") : "";
        handOver.PlayerId = mContext.PlayerId;
        handOver.DisplayName = mContext.DisplayName;
        handOver.Localisation = mContext.Localisation;
        const PostRaceData data = handOver.Data();

        mRaceRoot.SetName("RaceRoot");
        mRaceRoot.Flow = this;
        AdoptMenuView<UIView>(mRaceRoot, "UI/Race/RaceRootView", mContext.Templates);
        mReturn.SetName("LoadMainMenu");
        mReturn.Flow = this;
        CodeView<UIView>(mReturn, "LoadMainMenu", mContext.Templates);
        mReturn._menuTransition.TransitionType = UITransitionType::RemoveSelf;
        mReturn.ReturnToMenu = mContext.ReturnToMenu;

        // The post-race root and its first child: the results under the submit-ghost footer.
        mPostRace.SetName("PostRaceRoot");
        AdoptMenuView<UIView>(mPostRace, "UI/PostRace/PostRaceRootView", mContext.Templates);
        if (mBackEnd) mPostRace.Services() = handOver.Claim(*mBackEnd);
        // A claim sent again shows the menu's "connecting" overlay until it is answered.
        mPostRace._connectivityOverlayController = mContext.ConnectivityOverlay;
        if (application != nullptr) mPostRace.AppState = application->GetSerializable<ApplicationState>();
        if (LocalisationData* localisation = mContext.Localisation) {
            mPostRace.Localise = [localisation](const std::string& id) { return localisation->GetLocalisedText(id, true); };
        }
        mResults.SetName("ResultsDisplay");
        mResults.Data = data;
        mResults.Report = [this](const std::string& line) { Line(line); };
        AdoptMenuView<ResultsDisplayView>(mResults, "UI/PostRace/ResultsDisplayView", mContext.Templates);
        mSubmitGhost.SetName("SubmitGhost");
        mSubmitGhost.GhostService = mContext.Ghosts;
        mSubmitGhost.Player = mContext.Player;
        mSubmitGhost.Menu = mContext.Menu;
        mSubmitGhost.PlayerId = mContext.PlayerId;
        mSubmitGhost._resultsDisplayController = &mResults;
        mSubmitGhost.ContinueEvent = std::make_shared<PostRaceRootController::PostRaceEvent>();
        auto* footer = CodeView<SubmitGhostView>(mSubmitGhost, "SubmitGhost", mContext.Templates);
        footer->SyncButtonRetry = AddButton(*footer, "RetryButton", 0);
        footer->SyncButtonDiscard = AddButton(*footer, "DiscardButton", 1);
        footer->SyncButtonContinue = AddButton(*footer, "ContinueButton", 2);
        mPostRace._initialController = &mSubmitGhost;

        // The session summary: the tally, then the reward summary, then the claim.
        mTally.SetName("SessionTally");
        mTally.Data = data;
        mTally.Session = &mSession;
        CodeView<SessionTallyView>(mTally, "SessionTally", mContext.Templates);
        mSummary.SetName("RewardSummary");
        mSummary.Data = data;
        mSummary.Session = &mSession;
        mSummary.Customisation = mContext.Catalogue;
        CodeView<RewardSummaryView>(mSummary, "RewardSummary", mContext.Templates);
        mSession.SetName("PostSession");
        mSession.Data = data;
        mSession._sessionTallyController = &mTally;
        mSession._rewardSummaryController = &mSummary;
        mSession.Tally = &mTally;
        mSession.Summary = &mSummary;
        mSession.Report = [this](const std::string& line) { Line(line); };
        auto* sessionView = CodeView<PostSessionView>(mSession, "PostSession", mContext.Templates);
        sessionView->ClaimButton = AddButton(*sessionView, "ClaimButton", 0);
        sessionView->SeeUnlocksButton = AddButton(*sessionView, "SeeUnlocksButton", 1);

        // Race again, with the confirm the player sees when this track's challenges are still open.
        mConfirm.SetName("EndSessionConfirm");
        AdoptMenuView<ConfirmDialogView>(mConfirm, "UI/Dialogs/ConfirmDialog", mContext.Templates);
        mProgression.SetName("ProgressionLine");
        mProgression.Data = data;
        mProgression.Report = [this](const std::string& line) { Line(line); };
        CodeView<PostRaceProgressionLineView>(mProgression, "ProgressionLine", mContext.Templates);
        mRaceAgain.SetName("RaceAgain");
        mRaceAgain.Data = data;
        mRaceAgain._progressionController = &mProgression;
        mRaceAgain._challengeConfirmDialogTransition = UITransitionProperties::AddChild(nullptr, &mConfirm, nullptr);
        mRaceAgain._challengeConfirmDialogTransition.FocusTag = "RaceAgain_EndSessionConfirm";
        mRaceAgain.ConfirmDialogConfirmed = [this] { return mConfirm.Result() == DialogResult::Confirm; };
        auto* againView = CodeView<CampaignRaceAgainView>(mRaceAgain, "RaceAgain", mContext.Templates);
        againView->RaceAgainButton = AddButton(*againView, "RaceAgainButton", 0);
        againView->EndSessionButton = AddButton(*againView, "EndSessionButton", 1);

        // Where the post-race flow leads.
        mPostRace._raceTransition = ReplaceSelf(&mRaceRoot);
        mPostRace._quitTransition = ReplaceSelf(&mReturn);
        mPostRace._raceAgainTransition = Over(mSubmitGhost, mRaceAgain, "PostRace_RaceAgain");
        mPostRace._sessionSummaryTransition = Over(mSubmitGhost, mSession, "PostRace_SessionSummary");
        mPostRace._resultsCompleteTransition = Over(mSession, mRaceAgain, "PostRace_ResultsComplete");
        mRaceRoot._resultsTransition = ReplaceSelf(&mPostRace);
        mRaceRoot._abandonTransition = ReplaceSelf(&mReturn);

        SubmitOwedResults();
    }

    ~RaceMenuScreens() override { mRun.reset(); }

    UIViewController* Screen(const std::string& exitName) override {
        return exitName == "RaceRoot" ? &mRaceRoot : nullptr;
    }

    bool BeginRace() override {
        RaceComponents* race = RegisteredRace();
        if (race == nullptr) {
            Line("race root: no race is loaded");
            return false;
        }
        // The lines after the race show the ghost this race raced.
        for (PostRaceData* data : {&mResults.Data, &mTally.Data, &mSummary.Data, &mSession.Data, &mProgression.Data,
                                   &mRaceAgain.Data}) {
            data->Ghosts = race->GhostRecorder.Get();
        }
        if (!mRun || &mRun->Race() != race) {
            mRun.reset();
            HeadlessTimedRace::Setup setup;
            setup.Race = race;
            setup.Menu = mContext.Menu;
            setup.Title = mContext.Title;
            setup.Player = mContext.Player;
            setup.TutorialSteps = mSteps.get();
            setup.Ghosts = mContext.Ghosts;
            setup.LoadTrackGhosts = false;  // the load screen has loaded them and fetched the wanted ones
            setup.SignedInPlayer = GhostChoicePlayer{mContext.PlayerId, mContext.DisplayName};
            if (MenuState* menu = mContext.Menu) setup.SaveMenuState = [menu] { menu->Serialize(); };
            setup.OnLine = [this](const std::string& line) { Line(line); };
            try {
                mRun = std::make_unique<HeadlessTimedRace>(setup);
            } catch (const std::exception& error) {
                Logger::LogError(std::string("The race did not start: ") + error.what());
                Line(std::string("race root: the race did not start: ") + error.what());
                return false;
            }
            mPostRace.Race = race;
        }
        mRun->Begin();
        return true;
    }

    bool RaceFrame(float frameTime) override {
        if (!mRun || !mRun->Frame(frameTime)) return false;
        for (const std::string& line : mRun->Overview()) Line(line);
        return true;
    }

    void UnloadRace() override {
        KilnApplication* application = mContext.Application;
        RaceComponents* race = RegisteredRace();
        if (race != nullptr) {
            race->SetEnabled(false);
            race->StopAllRoutines();
            if (mContext.Ghosts != nullptr) mContext.Ghosts->UnloadGhosts();
            if (WwiseSoundManager* sound = mContext.Sound) {
                sound->UnloadBank(std::string(Globals::SoundBank_InGame));
                sound->PlayMenuMusic();
            }
            if (VehicleLoader* vehicles = mContext.Vehicles) {
                if (race->RaceManager) {
                    for (Player* player : race->RaceManager->Players()) {
                        if (player->Vehicle) vehicles->Unload(player->Vehicle.Get());
                    }
                }
                if (GhostRecorder* recorder = race->GhostRecorder.Get()) {
                    for (int i = 0; i < recorder->ReplayTargetCount(); ++i) {
                        if (Vehicle* ghost = recorder->ReplayTargetVehicle(i)) vehicles->Unload(ghost);
                    }
                }
            }
            application->RemoveObject(std::string(RaceLoadSequence::RaceComponentsKey));
            engine::Object::Destroy(race->gameObject());
        }
        mRun.reset();
        mPostRace.Race = nullptr;
        if (MenuState* menu = mContext.Menu) {
            menu->EndRaceSession();
            menu->Serialize();
        }
        if (const PlayerData* player = mContext.Player) {
            Line("back to the menu: result " + ToString(mPostRace.Result()) + ", level " + std::to_string(player->Level()) + ", " +
                 std::to_string(player->Points()) + " points, " +
                 std::to_string(player->GetCurrencyBalance(std::string(Globals::CurrencyId_Premium))) + " EC");
        }
    }

private:
    RaceComponents* RegisteredRace() const {
        KilnApplication* application = mContext.Application;
        if (application == nullptr) return nullptr;
        return dynamic_cast<RaceComponents*>(application->GetObject(std::string(RaceLoadSequence::RaceComponentsKey)));
    }

    void Line(const std::string& line) const {
        if (mContext.Report) mContext.Report(line);
    }

    // Times an earlier session could not hand over go first, once the back end answers.
    void SubmitOwedResults() {
        if (!mOwed || mContext.Player == nullptr || mOwed->Entries().empty()) return;
        const std::size_t owed = mOwed->Entries().size();
        Line("owed results: sending " + std::to_string(owed));
        std::weak_ptr<bool> alive = mAlive;
        mOwed->SubmitAll(*mContext.Player, [this, alive](int accepted, int stillOwed) {
            if (alive.expired()) return;
            Line("owed results: " + std::to_string(accepted) + " accepted, " + std::to_string(stillOwed) + " still owed");
        });
    }

    MenuScreenContext mContext;
    std::unique_ptr<SessionClaimHeartbeat> mHeartbeat;
    std::unique_ptr<ApplicationTutorialSteps> mSteps;
    std::unique_ptr<PlayerDataResultBackEnd> mBackEnd;
    std::unique_ptr<OwedTrackResults> mOwed;
    std::unique_ptr<HeadlessTimedRace> mRun;
    RaceRootScreen mRaceRoot;
    RaceReturnScreen mReturn;
    PostRaceRootController mPostRace;
    ReportedResultsDisplay mResults;
    SubmitGhostController mSubmitGhost;
    SessionSequenceScreen<SessionTallyController> mTally;
    SessionSequenceScreen<RewardSummaryController> mSummary;
    PostSessionScreen mSession;
    ConfirmDialogController mConfirm;
    ReportedProgressionLine mProgression;
    CampaignRaceAgainController mRaceAgain;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<IMenuScreens> MakeRaceMenuScreens(const MenuScreenContext& context) {
    return std::make_unique<RaceMenuScreens>(context);
}

void RegisterRaceMenuScreenTypes() {
    RegisterDialogTypes();
    RegisterPostRaceTypes();
}

}  // namespace kiln
