/*
 * Checks overlay and tab controllers by calling their life-cycle methods by hand, then compares
 * controllers loaded from asset files with the same ones built in code. Overlay tests step through
 * showing, focus and removal and watch the view's sorting and its return to the cache. Tab tests
 * press buttons and read the request that is queued; nothing here carries that request out, so a
 * tab change stays pending. The last group runs one menu once from files and once from locals, and
 * expects the same list of text lines from both.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fields/TypeRegistry.h"
#include "engine/loop/Time.h"
#include "engine/ui/Canvas.h"
#include "tests/ui/UITestSupport.h"
#include "ui/controllers/SwitchSceneControllers.h"
#include "ui/controllers/TabViewController.h"
#include "ui/transitions/RegisterTransitionControllers.h"

namespace kiln::test {

// A plain screen that asset files can name.
class AuthoredScreen : public UIViewControllerOf<UIView> {
    KILN_REFLECT(AuthoredScreen)
};
// These are the two values the menu's tab screens need: what to show and how the view is cached.
// The test that builds the menu in code assigns the same two by hand.
KILN_FIELD_TABLE(AuthoredScreen, UIViewController, KILN_FIELD(_viewObject), KILN_FIELD(_loadOption))

namespace {

using ::testing::ElementsAre;

// --- overlays ---

class RecordingOverlay : public PersistentOverlayBaseController<UIView> {
public:
    // Hook names in call order. A driver call that reaches no hook leaves no entry, so the list
    // shows skipped hooks as well as the order.
    std::vector<std::string> hooks;

protected:
    void OnBeforeTransitionIn() override { hooks.push_back("OnBeforeTransitionIn"); }
    void OnTransitionInComplete() override { hooks.push_back("OnTransitionInComplete"); }
    void OnBeforeTransitionOut() override { hooks.push_back("OnBeforeTransitionOut"); }
    void OnTransitionOutComplete() override { hooks.push_back("OnTransitionOutComplete"); }
    void OnUpdate() override { hooks.push_back("OnUpdate"); }
};

using UIOverlayControllerTest = UITest;

TEST_F(UIOverlayControllerTest, InsertionSortsTheViewAndRemovalReleasesItAtOnce) {
    RecordingOverlay overlay;
    overlay._viewObject = Template("Views/Popup");
    EXPECT_EQ(overlay.LoadOption(), UIViewCache::UIViewLoadOption::Global);

    overlay.OnAddedToHeirarchy(screenManager, rootObject->transform(), 99);
    UIView* view = overlay.View();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(overlay.Priority(), 99);
    EXPECT_TRUE(view->Canvas()->overrideSorting());
    EXPECT_EQ(view->Canvas()->sortingOrder(), 99);
    // Inserted again while it holds its view: the view stays, the order follows.
    overlay.OnAddedToHeirarchy(screenManager, rootObject->transform(), 98);
    EXPECT_EQ(overlay.View(), view);
    EXPECT_EQ(view->Canvas()->sortingOrder(), 98);

    // Pairs a driver call with the state expected after it. Update appears twice: during the
    // transition in it leaves the state alone and records no hook, in focus it reaches OnUpdate.
    // That is why six calls give five hook names.
    const std::vector<std::pair<void (UIOverlayController::*)(), UIOverlayController::ViewState>> drivers = {
        {&UIOverlayController::BeforeTransitionIn, UIOverlayController::ViewState::TransitioningIn},
        {&UIOverlayController::Update, UIOverlayController::ViewState::TransitioningIn},
        {&UIOverlayController::TransitionInComplete, UIOverlayController::ViewState::HasFocus},
        {&UIOverlayController::Update, UIOverlayController::ViewState::HasFocus},
        {&UIOverlayController::BeforeTransitionOut, UIOverlayController::ViewState::TransitioningOut},
        {&UIOverlayController::TransitionOutComplete, UIOverlayController::ViewState::Hidden},
    };
    for (const auto& [driver, state] : drivers) {
        (overlay.*driver)();
        EXPECT_EQ(overlay.State(), state);
    }
    EXPECT_THAT(overlay.hooks, ElementsAre("OnBeforeTransitionIn", "OnTransitionInComplete", "OnUpdate",
                                           "OnBeforeTransitionOut", "OnTransitionOutComplete"));

    // The view pointer taken earlier is still read after this call. That works because the view is
    // parked in the cache, not destroyed.
    overlay.OnRemovedFromHeirarchy();
    EXPECT_EQ(overlay.View(), nullptr);
    EXPECT_EQ(overlay.ScreenManager(), nullptr);
    EXPECT_FALSE(view->Canvas()->overrideSorting());
    EXPECT_EQ(view->Canvas()->sortingOrder(), 0);
    EXPECT_FALSE(view->enabled());  // parked in the Global scope, not deferred
    EXPECT_EQ(cache->FindCachedView("Global", "Views/Popup"), view);
    EXPECT_EQ(cache->DeferredReleaseCount(), 0);
}

TEST_F(UIOverlayControllerTest, TimedOverlayHidesAfterItsDurationOfScaledTime) {
    TimedOverlayController overlay;
    overlay._viewObject = Template("Views/Popup");
    overlay.OnAddedToHeirarchy(screenManager, rootObject->transform(), 99);
    overlay.BeforeTransitionIn();
    // Time spent transitioning in does not count.
    for (int i = 0; i < 200; ++i) {
        // 200 frames of 0.02 s make 4 s, twice the duration, so time counted here would hide the
        // overlay too early below.
        engine.RunFrame(0.02f, 0.02, 0);
        overlay.Update();
    }
    overlay.TransitionInComplete();

    int frames = 0;
    // The frame cap ends the loop if the overlay is never hidden. Steps of 0.25 are exact in
    // binary, so the sum reaches 2.0 without rounding and the ninth frame is the first to pass it.
    while (screenManager.hidden.empty() && frames < 1000) {
        engine.RunFrame(0.25f, 0.25, 0);
        overlay.Update();
        ++frames;
    }
    // 8 frames make exactly 2 s, which is not more than 2 s.
    EXPECT_EQ(frames, 9);
    ASSERT_EQ(screenManager.hidden.size(), 1u);
    EXPECT_EQ(screenManager.hidden[0], &overlay);

    // Shown again it counts from 0; at time scale 0 it stays.
    screenManager.hidden.clear();
    overlay.BeforeTransitionIn();
    overlay.TransitionInComplete();
    // 100 frames of 0.25 s would be 25 s at normal scale. The scale is global state and is put
    // back to 1 at the end, so that later tests do not run with time stopped.
    engine::Time::SetTimeScale(0.0f);
    for (int i = 0; i < 100; ++i) {
        engine.RunFrame(0.25f, 0.25, 0);
        overlay.Update();
    }
    EXPECT_TRUE(screenManager.hidden.empty());
    engine::Time::SetTimeScale(1.0f);
}

// --- tabs ---

class TabScreen : public UIViewControllerOf<UIView> {
public:
    explicit TabScreen(const std::string& controllerName) { SetName(controllerName); }
};

class Tabs : public TabViewBaseController<RecordingTabView> {
public:
    Tabs() { SetName("Tabs"); }
    int changes = 0;

protected:
    void OnTabChanged() override { ++changes; }
};

class NullScreen : public UIViewControllerOf<UIView> {};

class TabViewControllerTest : public UITest {
protected:
    // Walks the root into focus first, as the tabs are shown as its child. The default index 1 is
    // Second, which differs from the first tab, so the tests can tell the default from the
    // fallback for an index outside the list.
    TabViewControllerTest() {
        root.SetupInstance(screenManager, nullptr);
        root.BeforeTransitionIn();
        root.TransitionInComplete();
        tabs._viewObject = dynamic_cast<RecordingTabView*>(Template("Views/Tabs"));
        tabs._defaultTabIndex = 1;
        tabs._tabControllers = {&first, &second, &third};
    }
    void Show() {
        root.AddChildAndLoadViews(tabs, rootObject->transform());
        tabs.BeforeTransitionIn();
        tabs.TransitionInComplete();
    }
    // Undoes Show in reverse. The tabs must be a child of the root, since the owner that is looked
    // up is dereferenced at once. Releasing deferred views at the end lets the next Show start
    // with none waiting.
    void Close() {
        tabs.BeforeTransitionOut();
        tabs.TransitionOutComplete();
        root.RemoveChild(*root.ChildOwner(tabs));
        cache->ReleaseDeferredViews();
    }
    // Null unless exactly one child exists, so a comparison with a tab also fails when an old tab
    // was left behind.
    UIViewController* ShownTab() const { return tabs.Children().Count() == 1 ? tabs.Children()[0].Peek() : nullptr; }

    // Declaration order matters for teardown: members are destroyed in reverse, so the tabs, which
    // hold pointers to the three screens, go before the screens, and the root goes last.
    NullScreen root;
    TabScreen first{"First"}, second{"Second"}, third{"Third"};
    Tabs tabs;
};

TEST_F(TabViewControllerTest, InitialTabIsShownOnceThenTheDefault) {
    tabs.InitialTabIndex = 2;
    Show();
    EXPECT_EQ(ShownTab(), &third);
    EXPECT_EQ(tabs.CurrentTabIndex(), 2);
    EXPECT_EQ(third.State(), ViewState::HasFocus);
    EXPECT_THAT(tabs.View()->selected, ElementsAre(2));
    Close();
    EXPECT_EQ(tabs.InitialTabIndex, 1);

    Show();
    EXPECT_EQ(ShownTab(), &second);
    Close();

    tabs.InitialTabIndex = 7;  // outside the list: the first tab
    Show();
    EXPECT_EQ(ShownTab(), &first);
    EXPECT_EQ(tabs.TabCount(), 3);
}

TEST_F(TabViewControllerTest, APressQueuesOneReplaceChildAndIgnoresPressesWhileItRuns) {
    Show();  // the default tab: Second
    RecordingTabView* view = tabs.View();
    ASSERT_NE(view, nullptr);

    view->Buttons()[1]->onClick.Invoke();  // the current tab
    EXPECT_FALSE(tabs.PendingTransition().has_value());

    view->Buttons()[0]->onClick.Invoke();
    ASSERT_TRUE(tabs.PendingTransition().has_value());
    const UITransitionProperties& request = *tabs.PendingTransition();
    EXPECT_EQ(request.TransitionType, UITransitionType::ReplaceChild);
    EXPECT_EQ(request.FromController, &second);
    EXPECT_EQ(request.ToController, &first);
    // The index and the view's selection change at the press, before the requested transition has
    // run. The 1 in the selection list below comes from showing the default tab, the 0 from this
    // press.
    EXPECT_EQ(tabs.CurrentTabIndex(), 0);
    EXPECT_EQ(tabs.changes, 1);
    EXPECT_THAT(view->selected, ElementsAre(1, 0));

    // The new tab has not arrived yet: a further press is refused and the
    // queued request is untouched.
    view->Buttons()[2]->onClick.Invoke();
    EXPECT_THAT(Warnings(), ElementsAre("Cannot transition as current tab is not in focus."));
    EXPECT_EQ(tabs.PendingTransition()->ToController, &first);
    EXPECT_EQ(tabs.CurrentTabIndex(), 0);

    // Before transitioning out the handler is taken away again.
    tabs.BeforeTransitionOut();
    EXPECT_FALSE(static_cast<bool>(view->TabButtonHandler));
}

// --- editor data ---

using UIControllerAssetTest = UITest;

TEST_F(UIControllerAssetTest, ControllersAreAuthoredAsDataAssets) {
    auto notice = assetSystem->LoadAssetAsync<TimedOverlayController>("Controllers/Notice");
    TimedOverlayController* overlay = notice.WaitForCompletion();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->name(), "Notice");
    EXPECT_EQ(overlay->_showDuration, 3.5f);
    EXPECT_EQ(overlay->LoadOption(), UIViewCache::UIViewLoadOption::DestroyOnRelease);
    ASSERT_TRUE(overlay->_viewObject);
    EXPECT_EQ(overlay->_viewObject->UniqueId(), "Views/Popup");

    auto options = assetSystem->LoadAssetAsync<TabViewController>("Controllers/Options");
    TabViewController* tabs = options.WaitForCompletion();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->BackHandler(), BackHandlerType::Transition);
    EXPECT_EQ(tabs->DefaultTabIndex(), 2);
    EXPECT_EQ(tabs->LoadOption(), UIViewCache::UIViewLoadOption::Scene);
    EXPECT_EQ(tabs->_addressableViewObject.UniqueId(), "Views/Tabs");
    EXPECT_EQ(tabs->BackTransition().TransitionType, UITransitionType::Back);

    // Shown through the cache by its reference, which takes precedence over the template.
    UIView* view = detail::InstanceViewFromCache(screenManager, tabs->LoadOption(), tabs->_addressableViewObject,
                                                 tabs->_viewObject.Get(), rootObject->transform());
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(cache->HasTemplateHandle("Views/Tabs"));
    notice.Release();
    options.Release();
}

// The controllers of one menu: a tab controller with two tabs and a back
// request naming a transition template, and a scene switch whose post-load
// request names the tab controller.
struct Menu {
    // Plain pointers that own nothing: the loaded asset or the test's locals must keep the
    // controllers alive while Run uses them.
    TabViewController* settings;
    UIViewController* audio;
    UIViewController* video;
    SwitchSceneController* loading;
    const UITransitionController* fade;
};

class UIControllerFileTest : public UITest {
protected:
    UIControllerFileTest() {
        // The scene switch replaces the scene, and the views hang under this object, so it must
        // outlive the change.
        engine::Object::DontDestroyOnLoad(rootObject);
        // Asset files name this type, so it has to be registered before they are loaded.
        engine::TypeRegistry::Register<AuthoredScreen>();
        RegisterTransitionControllers();
        root.SetupInstance(screenManager, nullptr);
        root.BeforeTransitionIn();
        root.TransitionInComplete();
    }

    // Flattens a request into one line so that two runs can be compared as text. A missing request
    // gives none and a missing transition controller gives default; for example, a back request
    // reads Type: Back via SlowFade not blocking tag ''.
    static std::string Describe(const std::optional<UITransitionProperties>& request) {
        if (!request) {
            return "none";
        }
        return request->ToString() + " via " +
               (request->TransitionController ? request->TransitionController->name() : "default") +
               (request->Block ? " blocking" : " not blocking") + " tag '" + request->FocusTag + "'";
    }

    // Shows the tabs, asks for back, presses the second tab, then runs the
    // scene switch until its post-load request is queued; what was seen.
    std::vector<std::string> Run(const Menu& menu) {
        std::vector<std::string> seen;
        auto show = [&](UIViewController& controller) {
            root.AddChildAndLoadViews(controller, rootObject->transform());
            controller.BeforeTransitionIn();
            controller.TransitionInComplete();
        };
        show(*menu.settings);
        const UIViewController* shown = menu.settings->Children()[0].Peek();
        seen.push_back("shown " + (shown != nullptr ? shown->name() : std::string("nothing")));
        menu.settings->TransitionBack();
        seen.push_back("back: " + Describe(menu.settings->PendingTransition()));
        // The back request was only queued. It is cleared so that the next line describes the
        // request made by the button press.
        menu.settings->ClearTransitions();
        auto* view = dynamic_cast<RecordingTabView*>(menu.settings->View());
        if (view == nullptr || view->Buttons().size() < 2) {
            ADD_FAILURE() << "no tab view with buttons";
            return seen;
        }
        view->Buttons()[1]->onClick.Invoke();
        seen.push_back("tab: " + Describe(menu.settings->PendingTransition()));
        EXPECT_EQ(menu.settings->PendingTransition()->ToController, menu.video);
        menu.settings->ClearTransitions();
        menu.settings->BeforeTransitionOut();
        menu.settings->TransitionOutComplete();
        root.RemoveChild(*root.ChildOwner(*menu.settings));

        // Counted after the tabs are gone and before the loading screen is shown, so the final
        // line covers the whole switch.
        const int globalViews = cache->CachedViewCount("Global");
        show(*menu.loading);
        // Stops when the request appears, or after 30 frames so that a stalled load still ends and
        // reports none. A line is added per frame, so the expected list also fixes the number of
        // frames at four.
        for (int frame = 0; frame < 30 && !menu.loading->PendingTransition(); ++frame) {
            engine.RunFrame(0.02f, 0.02, 0);
            root.Update();
            // The enum's number goes into the text, so renumbering the loading states would change
            // the expected lines.
            seen.push_back("state " + std::to_string(static_cast<int>(menu.loading->LoadingState())));
        }
        seen.push_back("post-load: " + Describe(menu.loading->PendingTransition()));
        if (menu.loading->PendingTransition()) {
            EXPECT_EQ(menu.loading->PendingTransition()->ToController, menu.settings);
        }
        // The preloaded view of the second tab joins the cached views.
        seen.push_back("global views " + std::to_string(globalViews) + " -> " +
                       std::to_string(cache->CachedViewCount("Global")));
        return seen;
    }

    NullScreen root;
};

// What both forms of the menu show, step by step.
const std::vector<std::string> kMenuRun = {
    "shown Audio",
    "back: Type: Back via SlowFade not blocking tag ''",
    "tab: Type: ReplaceChild - To: Video - From: Audio via SlowFade blocking tag ''",
    "state 2",
    "state 4",  // the preload ends within its first frame
    "state 7",
    "state 7",
    "post-load: Type: ReplaceSelf - To: Settings via SlowFade blocking tag 'loaded'",
    "global views 2 -> 3",
};

// Loads a single controller file and reaches the rest by reference: the post-load request leads to
// the settings, the settings to both tabs and the transition. The count is asserted before tabs 0
// and 1 are read.
TEST_F(UIControllerFileTest, ControllerFilesNameTheirRequestsAndLists) {
    auto handle = assetSystem->LoadAssetAsync<SwitchSceneController>("Controllers/Authored/Loading");
    SwitchSceneController* loading = handle.WaitForCompletion();
    ASSERT_NE(loading, nullptr) << ::testing::PrintToString(Errors());
    auto* settings = dynamic_cast<TabViewController*>(loading->_postLoadTransition.ToController.Get());
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->TabCount(), 2);
    const Menu menu{settings, settings->TabControllers()[0].Get(), settings->TabControllers()[1].Get(), loading,
                    settings->_tabTransitionController.Get()};
    ASSERT_NE(menu.fade, nullptr);
    EXPECT_EQ(menu.fade->name(), "SlowFade");
    ASSERT_EQ(loading->_preloadControllers.size(), 1u);
    // Compares addresses: the preload list and the tab list must refer to one object, not to two
    // copies.
    EXPECT_EQ(loading->_preloadControllers[0], menu.video);
    EXPECT_EQ(Run(menu), kMenuRun);
    EXPECT_TRUE(Errors().empty());
    handle.Release();
}

TEST_F(UIControllerFileTest, TheSameControllersMadeInCodeBehaveTheSame) {
    auto fadeHandle = assetSystem->LoadAssetAsync<UITransitionController>("Transitions/SlowFade");
    const UITransitionController* fade = fadeHandle.WaitForCompletion();
    ASSERT_NE(fade, nullptr);
    AuthoredScreen audio, video;
    audio.SetName("Audio");
    video.SetName("Video");
    audio._viewObject = Template("Views/Screen");
    video._viewObject = Template("Views/Popup");
    audio._loadOption = video._loadOption = UIViewCache::UIViewLoadOption::Global;
    TabViewController tabs;
    tabs.SetName("Settings");
    tabs._viewObject = dynamic_cast<UITabView*>(Template("Views/Tabs"));
    tabs._loadOption = UIViewCache::UIViewLoadOption::Global;
    tabs._tabControllers = {&audio, &video};
    tabs._tabTransitionController = fade;
    tabs.SetBackHandler(BackHandlerType::Transition);
    tabs.BackTransition() = UITransitionProperties::Back(fade);
    // Must follow the assignment above, which replaces the whole request including Block. The
    // expected run has a back request that does not block, while the tab and post-load requests
    // do.
    tabs.BackTransition().Block = false;
    SwitchSceneController loading;
    loading.SetName("Loading");
    loading._viewObject = Template("Views/Screen");
    loading._loadOption = UIViewCache::UIViewLoadOption::Global;
    loading._preloadControllers = {&video};
    loading._postLoadTransition.TransitionType = UITransitionType::ReplaceSelf;
    loading._postLoadTransition.ToController = &tabs;
    loading._postLoadTransition.FocusTag = "loaded";
    loading._postLoadTransition.TransitionController = fade;
    EXPECT_EQ(Run(Menu{&tabs, &audio, &video, &loading, fade}), kMenuRun);
    EXPECT_TRUE(Errors().empty());
    fadeHandle.Release();
}

}  // namespace
}  // namespace kiln::test
