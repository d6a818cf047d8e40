#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "frontend/menu/MenuRootController.h"
#include "frontend/menu/PlayerInfoBar.h"
#include "frontend/menu/screens/MenuScreenServices.h"

namespace engine {
class GameObject;
class InputModule;
class SettingsStore;
class Transform;
}  // namespace engine

namespace kiln {

class CalloutOverlayController;
class CampaignPreviewRaceController;
class CampaignTrackInfoController;
class ConfirmDialogController;
class ConnectivityErrorOverlayController;
class FirstRunHintOverlayController;
class GameModeSelectController;
class LoadCampaignRaceController;
class RegionSelectGridController;
class TrackGridSelectController;
class TrainingCenterController;
class VideoDialogController;
class VehicleCustomisationData;
class VehicleLoader;
class WwiseSoundManager;
class KilnApplication;
class LocalisationData;
class ScreenDriver;
class UIRootViewController;
class UIScreenManager;
class UIView;
class UIViewController;
class DatabaseResolver;

// What the menu hands to whoever builds the screens of other areas it routes to.
struct MenuScreenContext {
    KilnApplication* Application = nullptr;
    PlayerData* Player = nullptr;
    MenuState* Menu = nullptr;
    TitleData* Title = nullptr;
    LocalisationData* Localisation = nullptr;
    VehicleCustomisationData* Catalogue = nullptr;
    DatabaseResolver* Resolver = nullptr;
    GhostFileService* Ghosts = nullptr;
    // The device's settings store (the stored log-in id lives there).
    engine::SettingsStore* Store = nullptr;
    // The menu's "connecting" overlay, updated by the menu each frame.
    ConnectivityErrorOverlayController* ConnectivityOverlay = nullptr;
    std::string TitleId;
    VehicleLoader* Vehicles = nullptr;
    WwiseSoundManager* Sound = nullptr;
    std::string PlayerId;
    std::string DisplayName;
    // Writes one line of the run's report (may be empty).
    std::function<void(const std::string& line)> Report;
    // After a race: the menu's screens start again from the menu root, at the
    // next frame (the race's views went with the race's load).
    std::function<void()> ReturnToMenu;
    // An inactive parent for view templates; it goes when the menu does.
    engine::Transform* Templates = nullptr;
};

// The screens of other areas, owned for as long as the menu stands. The
// menu asks once for each screen it would hold a placeholder for, by that
// placeholder's name ("Store", "Garage", "Challenges", "PlayerProfile", ...);
// "Options" is asked first, for the whole tab screen, and only without an
// answer are its tabs ("GameplayOptions", "SocialOptions", ...) asked one by
// one. Null keeps the placeholder.
class IMenuScreens {
public:
    virtual ~IMenuScreens() = default;
    virtual UIViewController* Screen(const std::string& exitName) = 0;
};

// A screen that works on its own for a while (a race runs): the menu takes
// no press while it has focus and says it works.
class IMenuWorkingScreen {
public:
    virtual ~IMenuWorkingScreen() = default;
    virtual bool Working() const = 0;
};

using MenuScreenFactory = std::function<std::unique_ptr<IMenuScreens>(const MenuScreenContext& context)>;

// The menu as the headless game shows it once the start-up flow reaches the
// main menu: the menu root, pushed as a root into the application's screen
// manager over the start-up's main-menu screen, with its info bar and landing
// screen, and the screens it routes to.
// Screens other areas have not delivered yet are placeholders that only go
// back. The menu's own views are the templates authored under UI/Menu.
class MenuSession {
public:
    struct Settings {
        KilnApplication* Application = nullptr;
        PlayerData* Player = nullptr;
        MenuState* Menu = nullptr;
        TitleData* Title = nullptr;
        LocalisationData* Localisation = nullptr;
        GhostFileService* Ghosts = nullptr;
        VehicleLoader* Vehicles = nullptr;
        WwiseSoundManager* Sound = nullptr;
        VehicleCustomisationData* Catalogue = nullptr;
        std::string TitleId;
        std::string PlayerId;
        std::string DisplayName;
        std::function<bool(const std::string& relativePath)> LocalFileExists;
        std::function<void()> SaveMenuState;
        DatabaseResolver* Resolver = nullptr;
        engine::SettingsStore* Store = nullptr;
        // Empty: every other area's screen is a placeholder.
        MenuScreenFactory Screens;
        // What the screens of other areas write to the run's report.
        std::function<void(const std::string& line)> Report;
        // The application's screen manager, and the screen over which the
        // menu root is pushed as a root of its own.
        std::shared_ptr<UIScreenManager> ScreenManager;
        UIViewController* Host = nullptr;
    };

    explicit MenuSession(Settings settings);
    ~MenuSession();
    MenuSession(const MenuSession&) = delete;
    MenuSession& operator=(const MenuSession&) = delete;

    // The focused screen's name, empty while a transition runs (not while the screen works).
    std::string FocusedScreen() const;
    std::vector<std::string> Buttons() const;
    bool Press(const std::string& buttonName);
    // The device's back key.
    void Back();
    bool QuitRequested() const { return mQuit; }
    bool LogOutRequested() const { return mLogOut; }
    bool Idle() const;
    // Once a frame, from whoever runs the frames.
    void Frame();
    // Takes the menu's roots out, so that the opening screen has focus again
    // and can leave; the menu takes no press after it.
    void Close();

private:
    template <typename TController, typename TView>
    TView* Place(TController& controller, const std::string& viewName);
    // The menu is up, no transition waits or runs and a screen has focus.
    bool Settled() const;

    Settings mSettings;
    MenuScreenServices mScreenServices;
    engine::GameObject* mTemplates = nullptr;
    std::unique_ptr<ConnectivityErrorOverlayController> mConnectivity;
    std::shared_ptr<UIScreenManager> mManager;
    // The root of the screen the menu opened over.
    UIRootViewController* mHostRoot = nullptr;
    std::unique_ptr<ScreenDriver> mDriver;
    std::unique_ptr<MenuRootController> mRoot;
    std::unique_ptr<PlayerInfoBarController> mInfoBar;
    std::unique_ptr<GameModeSelectController> mLanding;
    std::unique_ptr<FirstRunHintOverlayController> mLeagueIntroduction;
    std::unique_ptr<CalloutOverlayController> mDailyCallout;
    std::unique_ptr<CalloutOverlayController> mProCupCallout;
    std::unique_ptr<RegionSelectGridController> mRegion;
    std::unique_ptr<TrackGridSelectController> mTrack;
    std::unique_ptr<CampaignPreviewRaceController> mPreview;
    std::unique_ptr<CampaignTrackInfoController> mTrackInfo;
    std::unique_ptr<LoadCampaignRaceController> mLoadCampaign;
    std::unique_ptr<TrainingCenterController> mTraining;
    std::vector<std::unique_ptr<VideoDialogController>> mTrainingVideos;
    std::unique_ptr<TabViewController> mOptions;
    std::unique_ptr<ConfirmDialogController> mTrackUnavailable;
    std::map<std::string, std::unique_ptr<UIViewController>> mScreens;
    std::unique_ptr<IMenuScreens> mProvided;
    bool mRelaunch = false;
    bool mQuit = false;
    bool mLogOut = false;
    bool mClosing = false;
    int mSettleFrames = 0;
};

}  // namespace kiln
