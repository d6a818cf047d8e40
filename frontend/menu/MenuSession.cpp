#include "frontend/menu/MenuSession.h"

#include <algorithm>

#include "core/app/KilnApplication.h"
#include "data/LocalisationData.h"
#include "engine/assets/DataAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/loop/Time.h"
#include "engine/ui/Screen.h"
#include "frontend/ConnectivityOverlay.h"
#include "frontend/LoadRace.h"
#include "frontend/menu/screens/GameModeSelect.h"
#include "frontend/menu/MenuViews.h"
#include "frontend/menu/screens/MenuScreenRegistration.h"
#include "frontend/menu/screens/PreviewRace.h"
#include "frontend/menu/screens/RegionSelect.h"
#include "frontend/menu/screens/TrackSelect.h"
#include "frontend/menu/screens/TrainingCenter.h"
#include "frontend/options/CalloutOverlay.h"
#include "frontend/options/OptionsRegistration.h"
#include "frontend/options/VideoDialog.h"
#include "ui/controllers/TabViewController.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/dialogs/GenericDialogs.h"
#include "ui/screens/ScreenDriver.h"
#include "ui/screens/UIScreenManager.h"
#include "ui/transitions/SnapTransitionController.h"
#include "ui/views/UITabView.h"
#include "ui/views/UIViewCache.h"

namespace kiln {

namespace {

// Where a menu exit leads: the headless run stops there.
class MenuExitScreen : public UIViewControllerOf<UIView> {
public:
    MenuExitScreen(const std::string& screenName, std::function<void()> reached) : mReached(std::move(reached)) {
        SetName(screenName);
    }

protected:
    void OnTransitionInComplete() override { mReached(); }

private:
    std::function<void()> mReached;
};

// A screen of another area that is not delivered yet: it shows its name and goes back.
class PlaceholderScreen : public NoneController {
public:
    explicit PlaceholderScreen(const std::string& screenName) {
        SetName(screenName);
        SetBackHandler(BackHandlerType::Transition);
    }
};

// A screen the root snaps to sits alone at the bottom of the content stack,
// where a plain back would empty the stack and leave only the info bar with
// focus: its back exit is the landing screen instead.
void BackToLanding(UIViewController* screen, UIViewController* landing) {
    if (screen == nullptr || screen == landing) return;
    UITransitionProperties& back = screen->BackTransition();
    if (back.TransitionType != UITransitionType::Back) return;
    back = UITransitionProperties{};
    back.TransitionType = UITransitionType::ReplaceSelf;
    back.ToController = landing;
}

}  // namespace

template <typename TController, typename TView>
TView* MenuSession::Place(TController& controller, const std::string& viewName) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(viewName);
    object->transform()->SetParent(mTemplates->transform());
    auto* rect = static_cast<engine::RectTransform*>(object->transform());
    rect->SetAnchorMin({0.0f, 0.0f});
    rect->SetAnchorMax({1.0f, 1.0f});
    rect->SetSizeDelta({0.0f, 0.0f});
    auto* view = object->AddComponent<TView>();
    view->SetUniqueId("Menu/" + viewName);
    controller._viewObject = view;
    controller._loadOption = UIViewCache::UIViewLoadOption::Global;
    engine::detail::EnableDataAsset(controller);
    return view;
}

MenuSession::MenuSession(Settings settings) : mSettings(std::move(settings)) {
    if (mSettings.Application == nullptr) throw std::invalid_argument("MenuSession: the application is needed");
    if (engine::Screen::width() <= 0) engine::Screen::SetResolution(1080, 1920);
    mScreenServices.Title = mSettings.Title;
    mScreenServices.Player = mSettings.Player;
    mScreenServices.Menu = mSettings.Menu;
    mScreenServices.Localisation = mSettings.Localisation;
    mScreenServices.Ghosts = mSettings.Ghosts;
    mScreenServices.Catalogue = mSettings.Catalogue;
    mScreenServices.PlayerId = mSettings.PlayerId;
    mScreenServices.DisplayName = mSettings.DisplayName;
    if (mSettings.SaveMenuState) mScreenServices.SaveMenuStateHook = mSettings.SaveMenuState;

    mManager = mSettings.ScreenManager;
    if (!mManager || mSettings.Host == nullptr) {
        throw std::invalid_argument("MenuSession: the application's screen manager and the screen it opens over are needed");
    }
    engine::InputModule* input = mManager->_inputModule.Get();
    if (input == nullptr) throw std::invalid_argument("MenuSession: the screen manager has no input module");
    mTemplates = engine::GameObject::Create("MenuTemplates");
    mTemplates->SetActive(false);
    engine::Object::DontDestroyOnLoad(mTemplates);

    // The menu's own screens over their authored views.
    RegisterOptionsTypes();
    RegisterMenuScreenTypes();
    engine::Transform* templates = mTemplates->transform();
    mInfoBar = std::make_unique<PlayerInfoBarController>();
    mInfoBar->SetName("PlayerInfoBar");
    mInfoBar->Player = mSettings.Player;
    mInfoBar->Menu = mSettings.Menu;
    mInfoBar->Title = mSettings.Title;
    mInfoBar->GhostService = mSettings.Ghosts;
    AdoptMenuView<PlayerInfoBarView>(*mInfoBar, "UI/Menu/PlayerInfoBarView", templates);

    // The landing screen and the campaign's region, track and preview screens.
    mLanding = std::make_unique<GameModeSelectController>();
    mLanding->SetName("GameModeSelect");
    mLanding->Services = &mScreenServices;
    mLanding->SetBackHandler(BackHandlerType::Code);
    AdoptMenuView<GameModeSelectView>(*mLanding, "UI/Menu/GameModeSelectView", templates);
    // The first-run callouts that point at the daily-event button shown.
    for (auto [callout, name] : {std::pair{&mDailyCallout, "DailyRaceIntroductionCallout"},
                                 std::pair{&mProCupCallout, "ProCupIntroductionCallout"}}) {
        *callout = std::make_unique<CalloutOverlayController>();
        (*callout)->SetName(name);
        (*callout)->Localisation = mSettings.Localisation;
        AdoptMenuView<CalloutOverlay>(**callout, "UI/Options/CalloutOverlayView", templates);
    }
    // The first-run hint that introduces the league, until the player has a bronze medal.
    mLeagueIntroduction = std::make_unique<FirstRunHintOverlayController>();
    mLeagueIntroduction->SetName("LeagueIntroductionOverlay");
    mLeagueIntroduction->Localisation = mSettings.Localisation;
    AdoptMenuView<UIView>(*mLeagueIntroduction, "UI/Menu/LeagueIntroductionOverlayView", templates);
    mLanding->_ftueOverlayController = mLeagueIntroduction.get();
    mLanding->_ftueDailyRaceIntroductionOverlayController = mDailyCallout.get();
    mLanding->_ftueProCupIntroductionOverlayController = mProCupCallout.get();
    mRegion = std::make_unique<RegionSelectGridController>();
    mRegion->SetName("RegionSelect");
    mRegion->Services = &mScreenServices;
    mRegion->SetBackHandler(BackHandlerType::Transition);
    AdoptMenuView<RegionSelectGridView>(*mRegion, "UI/Menu/RegionSelectGridView", templates);
    mTrack = std::make_unique<TrackGridSelectController>();
    mTrack->SetName("TrackSelect");
    mTrack->Services = &mScreenServices;
    mTrack->SetBackHandler(BackHandlerType::Transition);
    AdoptMenuView<TrackGridSelectView>(*mTrack, "UI/Menu/TrackGridSelectView", templates);
    mPreview = std::make_unique<CampaignPreviewRaceController>();
    mPreview->SetName("CampaignPreviewRace");
    mPreview->Services = &mScreenServices;
    mPreview->SetBackHandler(BackHandlerType::Transition);
    AdoptMenuView<PreviewRaceView>(*mPreview, "UI/Menu/PreviewRaceView", templates);
    // The preview's track-info child: medal times, the legend, challenges and the ghost's sync state.
    mTrackInfo = std::make_unique<CampaignTrackInfoController>();
    mTrackInfo->SetName("CampaignTrackInfo");
    mTrackInfo->Services = &mScreenServices;
    AdoptMenuView<TrackInfoView>(*mTrackInfo, "UI/Menu/CampaignTrackInfoView", templates);
    mPreview->_trackInfoController = mTrackInfo.get();
    // Each screen pushes the next over itself in its parent's stack: with no
    // leaving controller named, the request acts on the parent.
    mRegion->_trackSelectTransition = UITransitionProperties::PushToChild(nullptr, mTrack.get(), nullptr, {}, nullptr);
    mTrack->_previewRaceTransition = UITransitionProperties::PushToChild(nullptr, mPreview.get(), nullptr, {}, nullptr);

    // The campaign load screen; the race screens it leaves for come from the race's area.
    mLoadCampaign = std::make_unique<LoadCampaignRaceController>();
    mLoadCampaign->SetName("LoadCampaignRace");
    mLoadCampaign->Player = mSettings.Player;
    mLoadCampaign->Title = mSettings.Title;
    mLoadCampaign->GhostService = mSettings.Ghosts;
    mLoadCampaign->Vehicles = mSettings.Vehicles;
    mLoadCampaign->Sound = mSettings.Sound;
    mLoadCampaign->PlayerId = mSettings.PlayerId;
    AdoptMenuView<UIAnimatedView>(*mLoadCampaign, "UI/Menu/LoadCampaignRaceView", templates);

    mConnectivity = std::make_unique<ConnectivityErrorOverlayController>();

    // The screens the root routes to that other areas deliver.
    if (mSettings.Screens) {
        MenuScreenContext context;
        context.Application = mSettings.Application;
        context.Player = mSettings.Player;
        context.Menu = mSettings.Menu;
        context.Title = mSettings.Title;
        context.Localisation = mSettings.Localisation;
        context.Catalogue = mSettings.Catalogue;
        context.Resolver = mSettings.Resolver;
        context.Ghosts = mSettings.Ghosts;
        context.Store = mSettings.Store;
        context.ConnectivityOverlay = mConnectivity.get();
        context.TitleId = mSettings.TitleId;
        context.Vehicles = mSettings.Vehicles;
        context.Sound = mSettings.Sound;
        context.PlayerId = mSettings.PlayerId;
        context.DisplayName = mSettings.DisplayName;
        context.Report = mSettings.Report;
        context.ReturnToMenu = [this] { mRelaunch = true; };
        context.Templates = mTemplates->transform();
        mProvided = mSettings.Screens(context);
    }
    auto placeholder = [&](const std::string& screenName) -> UIViewController* {
        if (mProvided) {
            if (UIViewController* provided = mProvided->Screen(screenName)) return provided;
        }
        auto screen = std::make_unique<PlaceholderScreen>(screenName);
        Place<PlaceholderScreen, UIView>(*screen, screenName);
        UIViewController* raw = screen.get();
        mScreens.emplace(screenName, std::move(screen));
        return raw;
    };
    auto exitScreen = [&](const std::string& screenName, bool& flag) -> UIViewController* {
        auto screen = std::make_unique<MenuExitScreen>(screenName, [&flag] { flag = true; });
        Place<MenuExitScreen, UIView>(*screen, screenName);
        UIViewController* raw = screen.get();
        mScreens.emplace(screenName, std::move(screen));
        return raw;
    };

    // The options screen as a whole when an area delivers it, else a tab
    // screen over whichever tabs are delivered.
    auto* options = dynamic_cast<TabViewControllerBase*>(mProvided ? mProvided->Screen("Options") : nullptr);
    if (options == nullptr) {
        mOptions = std::make_unique<TabViewController>();
        mOptions->SetName("Options");
        mOptions->SetBackHandler(BackHandlerType::Transition);
        Place<TabViewController, UITabView>(*mOptions, "Options");
        for (const char* tab : {"GameplayOptions", "SocialOptions", "InfoOptions", "SyncOptions"}) {
            mOptions->_tabControllers.emplace_back(placeholder(tab));
        }
        options = mOptions.get();
    }

    mRoot = std::make_unique<MenuRootController>();
    mRoot->SetName("MenuRoot");
    AdoptMenuView<UIView>(*mRoot, "UI/Menu/MenuRootView", templates);
    mRoot->_infoBarController = mInfoBar.get();
    mRoot->_optionsController = options;
    mRoot->_storeController = placeholder("Store");
    mRoot->_challengesController = placeholder("Challenges");
    mRoot->_customisationEntryController = placeholder("Garage");
    mRoot->_playerProfileController = placeholder("PlayerProfile");
    mTraining = std::make_unique<TrainingCenterController>();
    mTraining->SetName("TrainingCenter");
    mTraining->Localisation = mSettings.Localisation;
    mTraining->SetBackHandler(BackHandlerType::Transition);
    AdoptMenuView<TrainingCenterView>(*mTraining, "UI/Menu/TrainingCenterView", templates);
    // Video i of the centre's buttons; each dialog goes over the centre and back to it.
    for (auto [screenName, url] : {std::pair{"DriftTrainingVideo", "Videos/Training/Drift.mp4"},
                                   std::pair{"BoostTrainingVideo", "Videos/Training/Boost.mp4"}}) {
        auto& video = *mTrainingVideos.emplace_back(std::make_unique<VideoDialogController>());
        video.SetName(screenName);
        video._url = url;
        video.Localisation = mSettings.Localisation;
        AdoptMenuView<VideoView>(video, "UI/Menu/TrainingVideoView", templates);
        mTraining->_dialogTransitions.push_back(
            UITransitionProperties::PushToChild(nullptr, &video, nullptr, {}, nullptr));
    }
    mRoot->_trainingCenterController = mTraining.get();
    mRoot->_initialMenuController = mLanding.get();
    mRoot->_regionSelectController = mRegion.get();
    mRoot->_trackSelectController = mTrack.get();
    mRoot->_campaignPreviewRaceController = mPreview.get();
    // The notice of a track that cannot be raced yet: one button that closes it.
    mTrackUnavailable = std::make_unique<ConfirmDialogController>();
    mTrackUnavailable->SetName("TrackUnavailable");
    mTrackUnavailable->_headerStringId = "TRACK_UNAVAILABLE_HEADER";
    mTrackUnavailable->_bodyStringId = "TRACK_UNAVAILABLE_BODY";
    mTrackUnavailable->Localisation = mSettings.Localisation;
    AdoptMenuView<ConfirmDialogView>(*mTrackUnavailable, "UI/Menu/TrackUnavailableView", templates);
    static_cast<UITransitionProperties&>(mTrack->_trackUnavailableTransition) =
        UITransitionProperties::PushToChild(nullptr, mTrackUnavailable.get(), nullptr, {}, nullptr);
    mTrack->_trackUnavailableTransition.ToController = mTrackUnavailable.get();
    // The load screen takes the menu root's place (the menu goes out as its scene would).
    mRoot->_loadCampaignRaceTransition = UITransitionProperties::PushRoot(nullptr, mLoadCampaign.get(), {}, nullptr);
    mRoot->_loadCampaignRaceTransition.TransitionType = UITransitionType::ReplaceSelf;
    // The race takes the load screen's place; after the race the menu root takes it back (ReturnToMenu).
    UITransitionProperties& toRace = mLoadCampaign->BackTransition();
    toRace = UITransitionProperties::PushRoot(nullptr, placeholder("RaceRoot"), {}, nullptr);
    toRace.TransitionType = UITransitionType::ReplaceSelf;
    // Daily races load the same way; the race screen runs the configuration's mode.
    mRoot->_loadDailyRaceTransition = mRoot->_loadCampaignRaceTransition;
    mRoot->_dailyRaceController = placeholder("DailyRace");
    mRoot->_dailyRacePreviewRaceController = placeholder("DailyRacePreviewRace");
    mRoot->_quitTransition = UITransitionProperties::PushRoot(nullptr, exitScreen("Quit", mQuit), {}, nullptr);
    mRoot->_logOutTransition = UITransitionProperties::PushRoot(nullptr, exitScreen("LogOut", mLogOut), {}, nullptr);
    mRoot->_leaderboardTransition =
        UITransitionProperties::PushRoot(nullptr, placeholder("Leaderboard"), {}, nullptr);
    mRoot->_claimRewardsTransition =
        UITransitionProperties::PushRoot(nullptr, placeholder("ClaimRewards"), "ClaimRewards", nullptr);
    mRoot->_resolveGhostsTransition =
        UITransitionProperties::PushRoot(nullptr, placeholder("ResolveGhosts"), {}, nullptr);
    for (UIViewController* bottom : {static_cast<UIViewController*>(mRegion.get()), mRoot->_dailyRaceController.Get(),
                                     mRoot->_customisationEntryController.Get()}) {
        BackToLanding(bottom, mLanding.get());
    }
    mRoot->Services.ConnectivityOverlay = mConnectivity.get();
    mRoot->Services.Player = mSettings.Player;
    mRoot->Services.Menu = mSettings.Menu;
    mRoot->Services.Title = mSettings.Title;
    mRoot->Services.TitleId = mSettings.TitleId;
    mRoot->Services.PlayerId = mSettings.PlayerId;
    mRoot->Services.LocalFileExists = mSettings.LocalFileExists;
    mRoot->Services.SaveMenuState = mSettings.SaveMenuState;
    if (LocalisationData* localisation = mSettings.Localisation) {
        mRoot->Services.Localise = [localisation](std::string_view stringId) {
            return localisation->GetLocalisedText(stringId, true);
        };
    }

    // The menu root comes in as a root of its own over the screen that opens the menu.
    mDriver = std::make_unique<ScreenDriver>(*mManager, *input);
    mHostRoot = mManager->CurrentRoot();
    mSettings.Host->Transition(UITransitionProperties::PushRoot(nullptr, mRoot.get(), {}, nullptr));
    mSettleFrames = 2;
}

MenuSession::~MenuSession() {
    // The views the manager keeps of the menu's templates go with them (their
    // screens go now), so no later menu is handed one.
    if (UIViewCache* cache = mManager->GetUIViewCache()) {
        const std::string global = cache->LoadOptionToString(UIViewCache::UIViewLoadOption::Global);
        for (UIView* view : mTemplates->GetComponentsInChildren<UIView>(true)) {
            if (UIView* cached = cache->FindCachedView(global, view->UniqueId()); cached != nullptr && cached != view) {
                engine::Object::DestroyImmediate(cached->gameObject());
            }
        }
    }
    mDriver.reset();
    mProvided.reset();
    engine::Object::DestroyImmediate(mTemplates);
}

void MenuSession::Close() {
    if (mClosing) return;
    mClosing = true;
    // Each root over the opening screen's takes its top screen out, the top one
    // first; the ones below wait until they have focus again.
    const std::vector<UIRootViewController*>& roots = mManager->RootControllers();
    const auto host = std::find(roots.begin(), roots.end(), mHostRoot);
    if (host == roots.end()) return;
    for (auto root = host + 1; root != roots.end(); ++root) {
        if ((*root)->Children().Count() == 0) continue;
        if (UIViewController* top = (*root)->Children()[0].Peek()) {
            UITransitionProperties leave;
            leave.TransitionType = UITransitionType::RemoveSelf;
            top->Transition(leave);
        }
    }
}

bool MenuSession::Settled() const {
    return !mClosing && mManager->CurrentRoot() != mHostRoot && mSettleFrames <= 0 &&
           mManager->PendingTransitionCount() == 0 && mManager->ActiveTransitionCount() == 0 &&
           mManager->PendingTransitionEventCount() == 0 && !mDriver->FocusedScreenName().empty();
}

// Settled, and the focused screen waits for the player.
bool MenuSession::Idle() const {
    if (!Settled()) return false;
    // Nothing takes a press while the "connecting" overlay covers the screen.
    if (mConnectivity->Shown()) return false;
    // The player reads the league hint first: the back key waits until it has gone.
    if (!mLeagueIntroduction->Hidden()) return false;
    const UIViewController* focused = mDriver->FocusedScreen();
    // The load screen works until it leaves for the race, unless the load failed.
    if (focused == mLoadCampaign.get()) return !mLoadCampaign->Sequence().LoadError().empty();
    const auto* working = dynamic_cast<const IMenuWorkingScreen*>(focused);
    return working == nullptr || !working->Working();
}

std::string MenuSession::FocusedScreen() const { return Settled() ? mDriver->FocusedScreenName() : std::string(); }

std::vector<std::string> MenuSession::Buttons() const { return Idle() ? mDriver->Buttons() : std::vector<std::string>{}; }

bool MenuSession::Press(const std::string& buttonName) {
    // A press queues its request on a controller; the manager sees it at the next frame.
    mSettleFrames = 2;
    return mDriver->Press(buttonName);
}

void MenuSession::Frame() {
    --mSettleFrames;
    mConnectivity->Update(engine::Time::deltaTime());
    if (mRelaunch) {
        // The menu scene again after a race: the screen that took the race
        // down gives its place to the menu root, which comes in afresh.
        mRelaunch = false;
        UIRootViewController* root = mManager->CurrentRoot();
        UIViewController* top = root != nullptr && root->Children().Count() > 0 ? root->Children()[0].Peek() : nullptr;
        if (top != nullptr && top != mRoot.get() && mRoot->Orphaned()) {
            UITransitionProperties toMenu;
            toMenu.TransitionType = UITransitionType::ReplaceSelf;
            toMenu.ToController = mRoot.get();
            top->Transition(toMenu);
        }
        mSettleFrames = 2;
    }
}

void MenuSession::Back() {
    mSettleFrames = 2;
    if (UIRootViewController* root = mManager->CurrentRoot()) root->TransitionBack();
}

}  // namespace kiln
