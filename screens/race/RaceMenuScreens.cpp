#include "screens/race/RaceMenuScreens.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/app/KilnApplication.h"
#include "core/log/Logger.h"
#include "core/resources/ResourceManager.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/ApplicationState.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "data/MenuState.h"
#include "data/PlayerData.h"
#include "data/TitleData.h"
#include "engine/assets/DataAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/Scene.h"
#include "engine/storage/PersistentData.h"
#include "engine/ui/Graphic.h"
#include "frontend/LoadRace.h"
#include "frontend/RaceEvents.h"
#include "frontend/menu/MenuRootController.h"
#include "frontend/menu/screens/MenuScreenViews.h"
#include "frontend/menu/screens/PreviewRace.h"
#include "race/Player.h"
#include "race/RaceComponents.h"
#include "race/controls/ScriptedDriverInputBinding.h"
#include "race/ghosts/GhostFileService.h"
#include "race/ghosts/GhostRecorder.h"
#include "race/modes/RaceModeScreen.h"
#include "race/ui/RaceHudRegistration.h"
#include "race/ui/RacePause.h"
#include "race/ui/RaceView.h"
#include "race/ui/SubmitGhostScreen.h"
#include "screens/MenuScreens.h"
#include "screens/events/DailyRaceScreens.h"
#include "screens/postrace/OwedTrackResults.h"
#include "screens/postrace/PostRaceRoot.h"
#include "screens/postrace/ProgressionLines.h"
#include "screens/postrace/RaceAgain.h"
#include "screens/postrace/ResultsDisplay.h"
#include "screens/postrace/SessionSummary.h"
#include "screens/race/HeadlessTimedRace.h"
#include "ui/audio/WwiseSoundManager.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/views/UIViewCache.h"
#include "ui/widgets/Buttons.h"
#include "vehicles/VehicleLoader.h"

namespace kiln {

namespace {

// What the race's screens ask of the provider that owns the race.
class RaceFlow {
public:
    virtual ~RaceFlow() = default;
    // The race root comes in: the pre-race screen of the loaded race; none
    // when there is no race to run.
    virtual UIViewController* PrepareRace() = 0;
    // The pre-race screen's start: the race record opens, the race screen comes in.
    virtual void StartRace(RaceType raceType) = 0;
    // The race screen leaves for the results.
    virtual void LapEnded() = 0;
    virtual void UnloadRace() = 0;
};

// The race scene's root screen: the loaded race's pre-race screen is its
// child; the pre-race start opens the race record and the race screen in
// the child's place, and every later screen of the race (pause, post-race,
// race again, the way back) takes the place of the one before in that stack.
class RaceRootScreen final : public UIViewControllerOf<UIView>, public IMenuWorkingScreen {
public:
    RaceFlow* Flow = nullptr;
    // Taken when no race could be run.
    UITransitionProperties _abandonTransition;
    // Every screen that may stand in the root's stack.
    std::vector<UIViewController*> StackedScreens;

    RaceRootScreen() {
        // The back key reaches the screen on top (the race screen pauses).
        SetBackHandler(BackHandlerType::None);
        AddEventHandler<StartRaceEvent>([this](const StartRaceEvent& start) {
            if (Flow != nullptr) Flow->StartRace(start.RaceType);
        });
    }
    bool Working() const override { return true; }
    UIViewController* PreRace() const { return mPreRace; }
    void Take(const UITransitionProperties& properties) { Transition(properties); }

protected:
    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override {
        UIViewController::AddSubControllers(heirarchy);
        // The menu's start again after the last race left that race's last screen in the stack.
        for (UIViewController* screen : StackedScreens) {
            if (UIViewControllerStack* stack = ChildOwner(*screen)) RemoveChild(*stack);
        }
        mPreRace = Flow != nullptr ? Flow->PrepareRace() : nullptr;
        if (mPreRace != nullptr) heirarchy.AddChildAndLoadViews(*mPreRace, nullptr);
    }
    void OnTransitionInComplete() override {
        if (mPreRace == nullptr) Transition(_abandonTransition);
    }

private:
    UIViewController* mPreRace = nullptr;
};

// The race-mode screen over the race HUD as the menu shows it: the lap runs
// on its own (the scripted driver drives), so the menu takes no press while
// it has focus; leaving for the results writes the lap's overview.
class MenuRaceModeScreen final : public RaceModeScreen, public IMenuWorkingScreen {
public:
    RaceFlow* Flow = nullptr;
    bool Working() const override { return true; }

protected:
    void OnBeforeTransitionOut() override {
        RaceModeScreen::OnBeforeTransitionOut();
        // The pause takes the screen's place too; only a race that is over has ended its lap.
        RaceComponents* race = Services.Race;
        if (Flow != nullptr && race != nullptr && race->RaceManager && race->RaceManager->IsGameOver()) Flow->LapEnded();
    }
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
// While the footer below it sends a new best lap's ghost the player waits for
// the answer (a daily race's time reaches the boards that way).
class ReportedResultsDisplay final : public ResultsDisplayController, public IMenuWorkingScreen {
public:
    std::function<void(const std::string&)> Report;
    const SubmitGhostController* Footer = nullptr;

    // Until the footer's answer has been reported too.
    bool Working() const override {
        const SubmitGhostView* footer = Footer != nullptr ? Footer->View() : nullptr;
        if (footer == nullptr) return false;
        return footer->FooterState() == footer->SyncFooterSyncingAnimationState || footer->FooterState() != mReportedFooter;
    }

protected:
    void OnTransitionInComplete() override {
        ResultsDisplayController::OnTransitionInComplete();
        mReportedFooter = FooterState();
        const ResultsDisplayView* view = View();
        if (!Report || view == nullptr) return;
        std::string line = "results: " + view->TrackName + ", time " + RaceTimeText(view->FinishTime);
        if (view->DeltaShown) {
            line += std::string(", ") + (view->DeltaFaster ? "-" : "+") + RaceTimeText(view->DeltaTime < 0 ? -view->DeltaTime : view->DeltaTime);
        }
        Report(line + ", medal " + MedalName(view->ResultBadge.Medal) + ", previous " + RaceTimeText(view->PreviousTime));
        if (!mReportedFooter.empty()) Report("ghost upload: " + mReportedFooter);
    }
    void OnUpdate() override {
        ResultsDisplayController::OnUpdate();
        ReportFooter();
    }
    void OnBeforeTransitionOut() override {
        ReportFooter();
        ResultsDisplayController::OnBeforeTransitionOut();
    }

private:
    void ReportFooter() {
        const std::string state = FooterState();
        if (state == mReportedFooter) return;
        mReportedFooter = state;
        if (Report) Report("ghost upload: " + state);
    }
    std::string FooterState() const {
        const SubmitGhostView* footer = Footer != nullptr ? Footer->View() : nullptr;
        return footer != nullptr ? footer->FooterState() : std::string();
    }
    std::string mReportedFooter;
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
    const ResultClaim* Claim = nullptr;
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
               std::to_string(summary.DriverPointsEarned) + ", EC +" + std::to_string(summary.PremiumCurrencyEarned) +
               (summary.LevelUpRewardPremiumCurrency > 0
                    ? ", level-up bonus EC +" + std::to_string(summary.LevelUpRewardPremiumCurrency)
                    : std::string()));
        // The challenges whose rewards this claim took.
        if (Claim != nullptr && Claim->Result() == ResultClaim::ResultStatus::Complete) {
            for (const std::string& id : Claim->ChallengeClaimIds()) Report("challenge claimed: " + id);
        }
    }

private:
    bool mReported = false;
};

// A view root made in code under the menu's template parent, with buttons in
// one row: the pause and the way back, which have no authored view.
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

template <typename TButton = engine::Button>
TButton* AddButton(UIView& view, const std::string& name, int column) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
    object->transform()->SetParent(view.transform());
    auto* rect = static_cast<engine::RectTransform*>(object->transform());
    rect->SetAnchorMin({0.5f, 0.5f});
    rect->SetAnchorMax({0.5f, 0.5f});
    rect->SetSizeDelta({180.0f, 100.0f});
    rect->SetAnchoredPosition({(static_cast<float>(column) - 1.0f) * 200.0f, -300.0f});
    object->AddComponent<engine::Image>();
    return object->AddComponent<TButton>();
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

// The skill-rating line of a daily race, with what it shows as one line of the report.
class ReportedSkillRatingLine final : public PostRaceSkillRatingProgressionLineController {
public:
    std::function<void(const std::string&)> Report;

protected:
    void OnTransitionInComplete() override {
        PostRaceSkillRatingProgressionLineController::OnTransitionInComplete();
        const PostRaceSkillRatingProgressionLineView* view = View();
        if (!Report || view == nullptr) return;
        Report("skill-rating line: run " + RaceTimeText(view->CurrentRunFlag.Time) + ", best flag " +
               RaceTimeText(view->PersonalBestFlag.Time) + ", delta bar " + (view->DeltaSuccess ? "success" : "failed") +
               ", " + std::to_string(view->ActiveTimelineSegments().size()) + " rating segments");
    }
};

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
        mScreenServices.Title = mContext.Title;
        mScreenServices.Player = mContext.Player;
        mScreenServices.Menu = mContext.Menu;
        mScreenServices.Catalogue = mContext.Catalogue;
        mScreenServices.Localisation = mContext.Localisation;
        mScreenServices.Tutorials = mSteps.get();
        mScreenServices.Ghosts = mContext.Ghosts;
        mScreenServices.PlayerId = mContext.PlayerId;
        mScreenServices.DisplayName = mContext.DisplayName;
        if (MenuState* menu = mContext.Menu) mScreenServices.SaveMenuStateHook = [menu] { menu->Serialize(); };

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
        PostRaceData data = handOver.Data();
        if (application != nullptr) data.Resources = dynamic_cast<const ResourceManager*>(application->Resources());

        mRaceRoot.SetName("RaceRoot");
        mRaceRoot.Flow = this;
        AdoptMenuView<UIView>(mRaceRoot, "UI/Race/RaceRootView", mContext.Templates);
        mReturn.SetName("LoadMainMenu");
        mReturn.Flow = this;
        CodeView<UIView>(mReturn, "LoadMainMenu", mContext.Templates);
        mReturn._menuTransition.TransitionType = UITransitionType::RemoveSelf;
        mReturn.ReturnToMenu = mContext.ReturnToMenu;

        // The pre-race screens, one per mode: the track, and the race button.
        for (auto [screen, name] : {std::pair<PreRaceControllerOf<PreviewRaceView>*, const char*>{&mPreRace, "PreRace"},
                                    {&mDailyPreRace, "DailyRacePreRace"}}) {
            screen->SetName(name);
            screen->Services = &mScreenServices;
            AdoptMenuView<PreviewRaceView>(*screen, "UI/Menu/PreviewRaceView", mContext.Templates);
        }

        // The pause: resume, or quit to the post-race screens.
        mPause.SetName("RacePause");
        mPause.Menu = mContext.Menu;
        mPause.Titles = mContext.Title;
        auto* pauseView = CodeView<RacePauseView>(mPause, "RacePause", mContext.Templates);
        pauseView->ResumeButton = AddButton(*pauseView, "ResumeButton", 0);
        pauseView->QuitButton = AddButton<PlayablesButton>(*pauseView, "QuitButton", 1);
        mPause._postSessionTransition = ReplaceSelf(&mPostRace);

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
        mResults.Footer = &mSubmitGhost;
        mSubmitGhost.ContinueEvent = std::make_shared<PostRaceRootController::PostRaceEvent>();
        AdoptMenuView<SubmitGhostView>(mSubmitGhost, "UI/PostRace/SubmitGhostView", mContext.Templates);
        mPostRace._initialController = &mSubmitGhost;

        // The session summary: the tally, then the reward summary, then the claim.
        mTally.SetName("SessionTally");
        mTally.Data = data;
        mTally.Session = &mSession;
        AdoptMenuView<SessionTallyView>(mTally, "UI/PostRace/SessionTallyView", mContext.Templates);
        mSummary.SetName("RewardSummary");
        mSummary.Data = data;
        mSummary.Session = &mSession;
        mSummary.Customisation = mContext.Catalogue;
        AdoptMenuView<RewardSummaryView>(mSummary, "UI/PostRace/RewardSummaryView", mContext.Templates);
        mSession.SetName("PostSession");
        mSession.Data = data;
        mSession._sessionTallyController = &mTally;
        mSession._rewardSummaryController = &mSummary;
        mSession.Tally = &mTally;
        mSession.Summary = &mSummary;
        mSession.Claim = &mPostRace.Claim();
        mSession.Report = [this](const std::string& line) { Line(line); };
        AdoptMenuView<PostSessionView>(mSession, "UI/PostRace/PostSessionView", mContext.Templates);

        // Race again, with the confirm the player sees when this track's challenges are still open:
        // the campaign's over the medal line, the daily race's over the skill-rating line.
        mConfirm.SetName("EndSessionConfirm");
        AdoptMenuView<ConfirmDialogView>(mConfirm, "UI/Dialogs/ConfirmDialog", mContext.Templates);
        mProgression.SetName("ProgressionLine");
        mProgression.Data = data;
        mProgression.Report = [this](const std::string& line) { Line(line); };
        AdoptMenuView<PostRaceProgressionLineView>(mProgression, "UI/PostRace/PostRaceProgressionLineView", mContext.Templates);
        mRaceAgain.SetName("RaceAgain");
        mRaceAgain.Data = data;
        mRaceAgain._progressionController = &mProgression;
        AdoptMenuView<CampaignRaceAgainView>(mRaceAgain, "UI/PostRace/CampaignRaceAgainView", mContext.Templates);
        mSkillLine.SetName("SkillRatingLine");
        mSkillLine.Data = data;
        mSkillLine.Report = [this](const std::string& line) { Line(line); };
        AdoptMenuView<PostRaceSkillRatingProgressionLineView>(mSkillLine, "UI/PostRace/PostRaceSkillRatingProgressionLineView",
                                                              mContext.Templates);
        mDailyRaceAgain.SetName("DailyRaceAgain");
        mDailyRaceAgain.Data = data;
        mDailyRaceAgain._progressionController = &mSkillLine;
        AdoptMenuView<DailyRaceRaceAgainView>(mDailyRaceAgain, "UI/PostRace/DailyRaceRaceAgainView", mContext.Templates);
        for (UITransitionProperties* confirm :
             {&mRaceAgain._challengeConfirmDialogTransition, &mDailyRaceAgain._challengeConfirmDialogTransition}) {
            // Pushed over the race-again screen, which regains focus with this tag and reads the answer.
            *confirm = UITransitionProperties::PushToChild(nullptr, &mConfirm, nullptr, "RaceAgain_EndSessionConfirm", nullptr);
        }
        mRaceAgain.ConfirmDialogConfirmed = [this] { return mConfirm.Result() == DialogResult::Confirm; };
        mDailyRaceAgain.ConfirmDialogConfirmed = mRaceAgain.ConfirmDialogConfirmed;

        // Where the post-race flow leads; racing again shows the race screen of the race run.
        mPostRace._quitTransition = ReplaceSelf(&mReturn);
        mPostRace._sessionSummaryTransition = Over(mSubmitGhost, mSession, "PostRace_SessionSummary");
        mRaceRoot._abandonTransition = ReplaceSelf(&mReturn);
        mRaceRoot.StackedScreens = {&mPreRace, &mDailyPreRace, &mPause, &mPostRace, &mReturn};
        SetRaceAgain(mRaceAgain);

        SubmitOwedResults();
    }

    ~RaceMenuScreens() override { mRace.reset(); }

    UIViewController* Screen(const std::string& exitName) override {
        return exitName == "RaceRoot" ? &mRaceRoot : nullptr;
    }

    UIViewController* PrepareRace() override {
        RaceComponents* race = RegisteredRace();
        if (race == nullptr) {
            Line("race root: no race is loaded");
            return nullptr;
        }
        const RaceConfig* config = race->RaceConfig();
        if (config == nullptr || (config->RaceType != RaceType::Campaign && config->RaceType != RaceType::Daily)) {
            Line("race root: the loaded race is no campaign or daily race");
            return nullptr;
        }
        const bool daily = config->RaceType == RaceType::Daily;
        if (!mRace || mRace->Race != race) {
            // The screens of the race before went with the menu's last start; this race gets its own.
            auto loaded = std::make_unique<LoadedRace>();
            loaded->Race = race;
            try {
                loaded->Driver = BindScriptedDriver(*race);
            } catch (const std::exception& error) {
                Logger::LogError(std::string("The race did not start: ") + error.what());
                Line(std::string("race root: the race did not start: ") + error.what());
                return nullptr;
            }
            loaded->Ghosts = std::make_unique<GhostServiceRaceModeGhosts>(race->GhostRecorder.Get(), mContext.Ghosts);
            loaded->Screen = std::make_unique<MenuRaceModeScreen>();
            MenuRaceModeScreen& screen = *loaded->Screen;
            screen.SetName("TimeTrialRace");
            screen.Flow = this;
            screen.BindTouchButtons = false;  // the scripted driver drives
            screen.MakeMode = daily ? RaceModeScreen::Daily() : RaceModeScreen::Campaign();
            RaceModeServices& services = screen.Services;
            services.Race = race;
            services.Menu = mContext.Menu;
            services.Title = mContext.Title;
            services.Player = mContext.Player;
            services.TutorialSteps = mSteps.get();
            services.Ghosts = loaded->Ghosts.get();
            services.SignedInPlayer = GhostChoicePlayer{mContext.PlayerId, mContext.DisplayName};
            if (MenuState* menu = mContext.Menu) services.SaveMenuState = [menu] { menu->Serialize(); };
            if (mHudView) {
                screen._viewObject = mHudView.Get();
                screen._loadOption = UIViewCache::UIViewLoadOption::Global;
                engine::detail::EnableDataAsset(screen);
            } else {
                AdoptMenuView<RaceView>(screen, "UI/Race/RaceView", mContext.Templates);
                mHudView = dynamic_cast<RaceView*>(screen._viewObject.Get());
            }
            screen._pauseTransition = ReplaceSelf(&mPause);
            screen._raceResultsTransition = ReplaceSelf(&mPostRace);
            mRace = std::move(loaded);
            mRaceRoot.StackedScreens = {&mPreRace, &mDailyPreRace, mRace->Screen.get(), &mPause, &mPostRace, &mReturn};
        }
        // The lines after the race show the ghost this race raced.
        for (PostRaceData* data : {&mResults.Data, &mTally.Data, &mSummary.Data, &mSession.Data, &mProgression.Data,
                                   &mRaceAgain.Data, &mSkillLine.Data, &mDailyRaceAgain.Data}) {
            data->Ghosts = race->GhostRecorder.Get();
        }
        mPostRace.Race = race;
        mPostRace._raceTransition = ReplaceSelf(mRace->Screen.get());
        mPause.BackTransition() = ReplaceSelf(mRace->Screen.get());
        if (daily) {
            SetRaceAgain(mDailyRaceAgain);
        } else {
            SetRaceAgain(mRaceAgain);
        }
        return daily ? static_cast<UIViewController*>(&mDailyPreRace) : &mPreRace;
    }

    void StartRace(RaceType raceType) override {
        if (!mRace) return;
        MenuRaceModeScreen& screen = *mRace->Screen;
        RaceRootController rules(screen.Services, [this, &screen] {
            if (UIViewController* preRace = mRaceRoot.PreRace()) {
                mRaceRoot.Take(UITransitionProperties::ReplaceChild(nullptr, preRace, &screen, nullptr));
            }
        });
        rules.OnStartRaceEvent(raceType);
    }

    void LapEnded() override {
        Line("race results");
        if (mRace && mRace->Screen) {
            if (const auto* mode = dynamic_cast<const TimeTrialRaceController*>(mRace->Screen->Mode())) {
                if (mContext.Title != nullptr) {
                    for (const std::string& line : LapOverviewLines(*mode, *mContext.Title, mRace->Screen->Services.Race)) Line(line);
                }
            }
        }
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
            // Back in the menu the race's scene goes, as loading the menu scene
            // replaces it: a later race on another track whose scene has the same
            // name (a daily variant) must not find this one still loaded.
            engine::SceneManager::CreateScene(std::string(MenuRootController::MenuSceneName), engine::LoadSceneMode::Single);
        }
        // The race's screens stay until the next race: the screen manager that showed them is still
        // running now, and the menu's start again takes it down.
        if (mRace) mRace->Race = nullptr;
        mPostRace.Race = nullptr;
        std::string trackId;
        if (MenuState* menu = mContext.Menu) {
            if (menu->ActiveRaceSession) trackId = menu->ActiveRaceSession->TrackId;
            menu->EndRaceSession();
            menu->Serialize();
        }
        if (PlayerData* player = mContext.Player) {
            // The player's time on the track as the boards know it.
            const PlayerData::TrackResult* result = trackId.empty() ? nullptr : player->FindTrackResult(trackId);
            Line("back to the menu: result " + ToString(mPostRace.Result()) + ", level " + std::to_string(player->Level()) + ", " +
                 std::to_string(player->Points()) + " points, " +
                 std::to_string(player->GetCurrencyBalance(std::string(Globals::CurrencyId_Premium))) + " EC, " + trackId +
                 " best " + RaceTimeText(result != nullptr ? result->Time() : -1) + " rating " +
                 std::to_string(result != nullptr ? result->SkillRating() : -1));
        }
    }

private:
    // What one loaded race runs on: the scripted driver, the ghosts and its race screen.
    struct LoadedRace {
        RaceComponents* Race = nullptr;
        std::unique_ptr<ScriptedDriverInputBinding> Driver;
        std::unique_ptr<GhostServiceRaceModeGhosts> Ghosts;
        std::unique_ptr<MenuRaceModeScreen> Screen;
    };

    template <typename TRaceAgain>
    void SetRaceAgain(TRaceAgain& raceAgain) {
        mPostRace._raceAgainTransition = Over(mSubmitGhost, raceAgain, "PostRace_RaceAgain");
        mPostRace._resultsCompleteTransition = Over(mSession, raceAgain, "PostRace_ResultsComplete");
    }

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
    MenuScreenServices mScreenServices;
    std::unique_ptr<SessionClaimHeartbeat> mHeartbeat;
    std::unique_ptr<ApplicationTutorialSteps> mSteps;
    std::unique_ptr<PlayerDataResultBackEnd> mBackEnd;
    std::unique_ptr<OwedTrackResults> mOwed;
    std::unique_ptr<LoadedRace> mRace;
    engine::Ref<RaceView> mHudView;
    RaceRootScreen mRaceRoot;
    PreRaceController mPreRace;
    DailyRacePreRaceController mDailyPreRace;
    RacePauseController mPause;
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
    ReportedSkillRatingLine mSkillLine;
    DailyRaceRaceAgainController mDailyRaceAgain;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

}  // namespace

std::unique_ptr<IMenuScreens> MakeRaceMenuScreens(const MenuScreenContext& context) {
    return std::make_unique<RaceMenuScreens>(context);
}

void RegisterRaceMenuScreenTypes() {
    RegisterRaceHudComponents();
    RegisterDialogTypes();
    RegisterPostRaceTypes();
}

}  // namespace kiln
