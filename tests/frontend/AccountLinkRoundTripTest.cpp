// The account dialogs against the local service in process: a first launch
// plays the tutorial, the link dialog adds an e-mail account, and a fresh
// data folder logs in with that e-mail through the login dialog and finds the
// same player with the same progress.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "backend/client/PlayFabInProcessTransport.h"
#include "core/app/KilnApplication.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/ApplicationState.h"
#include "data/Globals.h"
#include "data/PlayerData.h"
#include "engine/device/Device.h"
#include "engine/log/Log.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/storage/SettingsStore.h"
#include "frontend/CountingEndpoint.h"
#include "frontend/HeadlessGame.h"
#include "frontend/StartupFlow.h"
#include "frontend/dialogs/AccountDialogs.h"
#include "service/BackendService.h"
#include "tests/engine/StorageTestSupport.h"
#include "ui/screens/UIScreenManager.h"
#include "ui/transitions/SnapTransitionController.h"
#include "ui/views/UICanvasView.h"

namespace kiln::test {
namespace {

// The screen beneath the dialogs. Game::Open pushes each dialog from it, so the using-declaration
// makes Transition callable from outside the class. When focus comes back to it, the test knows
// that a dialog has closed.
class Opener : public UIViewControllerOf<UIView> {
public:
    Opener() { SetName("Opener"); }
    using UIViewController::Transition;
};

// One game on one data folder against the shared service, with a screen
// manager of its own for the dialogs.
class Game {
public:
    // The transport and busy callbacks keep a reference to the endpoint, so the endpoint must
    // outlive the Game. Both games of the test are given the same one and therefore talk to the
    // same service.
    Game(const std::filesystem::path& folder, CountingEndpoint& endpoint) : mEndpoint(endpoint) {
        HeadlessGame::Settings settings;
        settings.ContentFolder = KILN_CONTENT_DIR;
        settings.DataFolder = folder;
        // The id follows the last part of the folder path: "first" gives "device-first" and
        // "second" gives "device-second", so the service sees two different devices.
        settings.DeviceId = "device-" + folder.filename().string();
        settings.Transport = [&endpoint](engine::MainThreadDispatcher& dispatcher) {
            return std::make_unique<backend::PlayFabInProcessTransport>(dispatcher, endpoint);
        };
        settings.BackEndBusy = [&endpoint] { return endpoint.InFlight() > 0; };
        game = std::make_unique<HeadlessGame>(settings);
        StartupContext& context = game->Context();
        // Built from the running application and its startup context, hence after the HeadlessGame
        // exists.
        account = std::make_unique<ApplicationAccountServices>(game->Application(), context.Settings,
                                                               context.DeviceSettings, context.Profanity,
                                                               context.TitleId);
    }
    // Teardown runs from the users to the used: the manager lets go of its views before their
    // objects are destroyed, and the game goes last. The device and log filter are process-wide,
    // so they are reset for the next Game. The null checks cover a Game that never reached
    // OpenScreens, for example after a failed ASSERT.
    ~Game() {
        if (manager) manager->Shutdown();
        manager.reset();
        if (templates != nullptr) engine::Object::DestroyImmediate(templates);
        if (viewRoot != nullptr) engine::Object::DestroyImmediate(viewRoot);
        game.reset();
        engine::Device::Reset();
        engine::Log::SetFilter(engine::LogType::Info);
    }

    // The dialogs' screen manager, with the opener as its first screen.
    void OpenScreens() {
        RegisterDialogControllerTypes();
        templates = engine::GameObject::Create("Templates");
        // Switched off before anything is parented below it, so the template views and their
        // widgets get their components under an inactive root.
        templates->SetActive(false);
        auto* canvasObject = engine::GameObject::Create<engine::RectTransform>("Canvas");
        canvasObject->transform()->SetParent(templates->transform());
        auto* canvas = canvasObject->AddComponent<UICanvasView>();
        canvas->SetUniqueId("Canvas");
        // The view and load option are filled in before EnableDataAsset, and the controller is
        // enabled before the manager receives it. The dialogs in the test are prepared in the same
        // order.
        opener._viewObject = View<UIView>("Opener");
        opener._loadOption = UIViewCache::UIViewLoadOption::Global;
        engine::detail::EnableDataAsset(opener);
        viewRoot = engine::GameObject::Create<engine::RectTransform>("ViewRoot");
        manager = std::make_unique<UIScreenManager>();
        manager->_canvasPrefab = canvas;
        manager->_defaultTransition = &snap;
        manager->_launchControllers = {&opener};
        manager->Initialize(game->Application(), viewRoot->transform(), std::nullopt);
        Until([this] { return opener.HasFocus(); });
    }

    // Builds a view template whose object name and unique id are the same string. The object
    // belongs to the templates root and is destroyed with it, so callers must not delete the
    // pointer.
    template <typename T>
    T* View(const std::string& id) {
        auto* object = engine::GameObject::Create<engine::RectTransform>(id);
        object->transform()->SetParent(templates->transform());
        T* view = object->AddComponent<T>();
        view->SetUniqueId(id);
        return view;
    }
    template <typename T>
    T* Child(UIView* view, const std::string& childName) {
        auto* object = engine::GameObject::Create<engine::RectTransform>(childName);
        object->transform()->SetParent(view->transform());
        return object->AddComponent<T>();
    }

    // Pushes the dialog over the opener and runs frames until it has focus. It needs OpenScreens
    // first, and the dialog must already have its view and be enabled.
    void Open(UIViewController& dialog) {
        UITransitionProperties push;
        push.TransitionType = UITransitionType::Push;
        push.ToController = &dialog;
        push.FocusTag = "dialog";
        opener.Transition(push);
        Until([&dialog] { return dialog.HasFocus(); });
    }

    // Runs frames until the condition holds, or returns false after about 30 seconds of real time.
    // The condition is tested before the first frame, so one that is already true returns without
    // running any.
    bool Until(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Holds back the next frame while background work is pending, so simulated time does
            // not run ahead of real work. The deadline bounds this wait too.
            while (game->BackgroundWorkPending() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            // The step is fixed whatever the real duration: 90 frames are 3 simulated seconds. The
            // manager is updated after the engine in each pass.
            game->Engine().RunFrame(1.0f / 30.0f, 1.0 / 30.0, 1);
            if (manager) manager->Update();
        }
        return true;
    }

    // Calls the click handler directly with default event data, so no pointer position or hit test
    // is involved.
    static void Press(engine::Button* button) {
        engine::PointerEventData data;
        button->OnPointerClick(data);
    }

    CountingEndpoint& mEndpoint;
    std::unique_ptr<HeadlessGame> game;
    std::unique_ptr<ApplicationAccountServices> account;
    // Both roots stay null until OpenScreens creates them; the destructor destroys them.
    engine::GameObject* templates = nullptr;
    engine::GameObject* viewRoot = nullptr;
    // The manager is given the addresses of snap and opener, so both are declared before it and
    // outlive it.
    SnapTransitionController snap;
    Opener opener;
    std::unique_ptr<UIScreenManager> manager;
};

TEST(AccountLinkRoundTripTest, ALinkedEmailBringsTheSameProgressToAFreshDevice) {
    // Declared first and so destroyed last, after the service whose database lies inside it. The
    // service and endpoint likewise sit outside the inner block, because both games use them.
    engine::TemporaryFolder folder;
    backend::BackendServiceSettings serviceSettings;
    serviceSettings.DatabasePath = (folder.Path() / "kiln-backend.sqlite3").string();
    serviceSettings.ContentFolder = std::filesystem::path(KILN_CONTENT_DIR) / "backend";
    backend::BackendService service(serviceSettings);
    CountingEndpoint endpoint(service);
    const std::string email = "driver@example.com";
    const std::string password = "correct horse";
    // Carried out of the first game's block to be compared with the player the second game logs in
    // as.
    std::string playerId;
    {
        Game first(folder.Path() / "first", endpoint);
        StartupFlow::Options options;
        options.FramePause = std::chrono::microseconds(0);
        options.BackgroundWorkPending = [&first] { return first.game->BackgroundWorkPending(); };
        options.Script = StartupFlow::ParseScript("InitialAuthentication NewGame\n");
        StartupFlow flow(first.game->Context(), options);
        ASSERT_TRUE(flow.RunUntil("MainMenu")) << flow.FailureReason();
        playerId = first.account->PlayerId();
        ASSERT_FALSE(playerId.empty());
        ASSERT_TRUE(first.account->HasCompletedTutorial(PlayerData::Tutorials::Race_Complete));
        // The baseline for the link: the same query must answer true once the dialog has finished.
        EXPECT_FALSE(first.account->HasLoginIdentity());

        first.OpenScreens();
        LinkAccountDialogController link;
        auto* view = first.View<LinkAccountDialogView>("LinkAccount");
        view->ContinueButton = first.Child<engine::Button>(view, "ContinueButton");
        view->ConfirmButton = first.Child<engine::Button>(view, "ConfirmButton");
        view->Email = first.Child<engine::InputField>(view, "Email");
        view->Password = first.Child<engine::InputField>(view, "Password");
        view->ConfirmEmail = first.Child<engine::InputField>(view, "ConfirmEmail");
        view->ConfirmPassword = first.Child<engine::InputField>(view, "ConfirmPassword");
        link._viewObject = view;
        link._loadOption = UIViewCache::UIViewLoadOption::Global;
        link.Account = first.account.get();
        engine::detail::EnableDataAsset(link);
        first.Open(link);
        // Text and clicks go to the view the controller reports after the push, not to the
        // template built above.
        LinkAccountDialogView* shown = link.View();
        shown->Email->SetText(email);
        shown->Password->SetText(password);
        Game::Press(shown->ContinueButton.Get());
        shown->ConfirmEmail->SetText(email);
        shown->ConfirmPassword->SetText(password);
        Game::Press(shown->ConfirmButton.Get());
        // Pressing confirm only starts the link. The frames run here carry it through, and the
        // dialog giving focus back marks its end.
        ASSERT_TRUE(first.Until([&first] { return first.opener.HasFocus(); }));
        EXPECT_TRUE(first.account->HasLoginIdentity());
        EXPECT_EQ(first.game->Context().DeviceSettings->PreferredAuthenticator, 1);
        // The custom log-in id is kept, readable by the owner only.
        const std::filesystem::path settingsFile = first.game->Context().Settings->File();
        // The device's account already had a custom id: it is the one kept.
        const std::string customId = first.game->Context().Settings->GetString("CustomId");
        // Needed beside the next check, where a missing profile id becomes an empty string and
        // would match an empty setting.
        EXPECT_FALSE(customId.empty());
        EXPECT_EQ(customId, first.account->ProfileCustomId().value_or(""));
        const auto permissions = std::filesystem::status(settingsFile).permissions();
        // Masks out the owner bits: mode 0600 leaves 0 and passes, while 0644 leaves 0044 and
        // fails.
        EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);
        // The link dialog was declared after the Game and is destroyed before it, so the manager
        // has to stop using it here rather than in the destructor.
        first.manager->Shutdown();
    }

    // No StartupFlow runs for this game, so it has no authenticated player until the login dialog
    // succeeds.
    Game second(folder.Path() / "second", endpoint);
    second.OpenScreens();
    LoginAccountDialogController login;
    auto* view = second.View<LoginAccountDialogView>("LoginAccount");
    view->ConfirmButton = second.Child<engine::Button>(view, "ConfirmButton");
    view->Email = second.Child<engine::InputField>(view, "Email");
    view->Password = second.Child<engine::InputField>(view, "Password");
    login._viewObject = view;
    login._loadOption = UIViewCache::UIViewLoadOption::Global;
    login.Account = second.account.get();
    engine::detail::EnableDataAsset(login);
    second.Open(login);
    login.View()->Email->SetText(email);
    login.View()->Password->SetText("wrong password");
    Game::Press(login.View()->ConfirmButton.Get());
    // A rejected login keeps the dialog open, so focus cannot mark the end of the attempt; the
    // view accepting input again does. This relies on the press disabling the view at once, since
    // Until tests before running a frame.
    ASSERT_TRUE(second.Until([&login] { return login.View()->Interactable(); }));
    EXPECT_TRUE(login.HasFocus());
    EXPECT_FALSE(second.game->Application().Authenticated());

    // Only the password is replaced; the e-mail typed for the first attempt is still in its field.
    login.View()->Password->SetText(password);
    Game::Press(login.View()->ConfirmButton.Get());
    ASSERT_TRUE(second.Until([&second] { return second.opener.HasFocus(); }));
    EXPECT_EQ(second.account->PlayerId(), playerId);
    // Empty means no answer yet, which a plain bool could not tell from a failed refresh. The
    // callback writes to this local, so the test waits for it before going on.
    std::optional<bool> refreshed;
    second.account->RefreshPlayerData({std::string(Globals::PlayerDataKey_Tutorial)}, [&refreshed](bool success) { refreshed = success; });
    ASSERT_TRUE(second.Until([&refreshed] { return refreshed.has_value(); }));
    EXPECT_TRUE(second.account->HasCompletedTutorial(PlayerData::Tutorials::Race_Complete));
    // As with the first game, the login dialog is destroyed before the Game, so the manager is
    // shut down while the dialog still exists.
    second.manager->Shutdown();
}

}  // namespace
}  // namespace kiln::test
