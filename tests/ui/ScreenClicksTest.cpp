/*
 * Drives a stack of screens through simulated clicks and checks which screen holds focus after
 * each one. A click enters through the input module or the screen driver, reaches a button, and
 * runs the action that the focused screen attached when its transition in completed; that action
 * asks for a push, pop or back. Transitions need further engine steps, so each click that changes
 * screens is followed by a run until idle before any state is read. The first test clicks at
 * screen points, the second presses buttons by name.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Selectable.h"
#include "tests/ui/ScreenTestSupport.h"
#include "ui/screens/ScreenDriver.h"

namespace kiln::test {
namespace {

// A screen that binds its view's buttons by name while it is in.
class ButtonScreen : public UIViewControllerOf<UIView> {
    KILN_REFLECT(ButtonScreen)

public:
    ButtonScreen() = default;
    explicit ButtonScreen(const std::string& screenName) { SetName(screenName); }

    // Button name -> what a click does.
    std::map<std::string, std::function<void(ButtonScreen&)>> actions;
    using UIViewController::Transition;

protected:
    // Attaches one listener per entry in actions, so the map must be filled before the screen
    // comes in, and each name must exist in the view. A missing button is a fatal failure that
    // leaves this function at once, with the remaining actions unattached.
    void OnTransitionInComplete() override {
        for (auto& [buttonName, action] : actions) {
            engine::Button* button = FindButton(buttonName);
            ASSERT_NE(button, nullptr) << buttonName;
            // A plain copy, because C++17 lambdas cannot capture a structured binding. The
            // listener also keeps its own action, whatever later happens to the map.
            auto run = action;
            mListeners.push_back({button, button->onClick.AddListener([this, run] { run(*this); })});
        }
    }
    // Undoes the attaching step. The listeners capture this screen, and without the removal a
    // cached view that returns would run an action twice on one click.
    void OnBeforeTransitionOut() override {
        for (auto& [button, id] : mListeners) {
            // The reference is tested first because the button may be gone by the time the screen
            // leaves.
            if (button) {
                button->onClick.RemoveListener(id);
            }
        }
        mListeners.clear();
    }

private:
    // Returns the first button with that name in the view's hierarchy, or null when there is none.
    engine::Button* FindButton(const std::string& buttonName) const {
        for (engine::Button* button : View()->gameObject()->GetComponentsInChildren<engine::Button>(true)) {
            if (button->gameObject()->name() == buttonName) {
                return button;
            }
        }
        return nullptr;
    }
    // Each attached button with the listener id needed to detach exactly that listener.
    std::vector<std::pair<engine::Ref<engine::Button>, int>> mListeners;
};

KILN_FIELD_TABLE(ButtonScreen, UIViewController)

class ScreenClicksTest : public UITest {
protected:
    ScreenClicksTest() {
        // The registry is static and outlives a single fixture, so a later test may find the type
        // already registered.
        if (!engine::ComponentRegistry::IsRegistered("Image")) {
            engine::ComponentRegistry::Register<engine::Image>("Image");
        }
        // Screen and input state is static too. It is reset before the resolution is set, and
        // again in the destructor, so nothing carries over between tests.
        engine::Screen::Reset();
        engine::Screen::SetResolution(1000, 2000);
        engine::Input::Reset();
        module = engine::GameObject::Create("EventSystem")->AddComponent<engine::InputModule>();
    }
    ~ScreenClicksTest() override {
        engine::Screen::Reset();
        engine::Input::Reset();
    }

    // Builds a screen whose view template path comes from its name: "Home" uses "Screens/Home".
    // The fields are filled in before the asset is enabled. The caller owns the result and must
    // keep it alive while the manager runs, because the manager and the actions hold plain
    // pointers to it.
    std::unique_ptr<ButtonScreen> MakeScreen(const std::string& screenName) {
        auto screen = std::make_unique<ButtonScreen>(screenName);
        screen->_viewObject = UITest::Template("Screens/" + screenName);
        screen->_loadOption = UIViewCache::UIViewLoadOption::Global;
        engine::detail::EnableDataAsset(*screen);
        return screen;
    }

    engine::InputModule* module = nullptr;
    // Templates and transition controller are fixture members, so they outlive the harness that
    // each test creates locally.
    ViewTemplates views;
    SnapTransitionController snap;
};

// Screen points of the buttons (the screen is 1000 × 2000, buttons are
// placed from the centre).
constexpr engine::Vector2 kNext{500.0f, 1000.0f};
// Back and Close lie 400 to either side of the centre: 1000 - 400 = 600 and 1000 + 400 = 1400.
constexpr engine::Vector2 kBack{500.0f, 600.0f};
constexpr engine::Vector2 kClose{500.0f, 1400.0f};

TEST_F(ScreenClicksTest, ThreeScreensDrivenByClicks) {
    std::unique_ptr<ButtonScreen> home = MakeScreen("Home");
    std::unique_ptr<ButtonScreen> garage = MakeScreen("Garage");
    std::unique_ptr<ButtonScreen> store = MakeScreen("Store");
    // The actions capture plain pointers, while ownership stays with the local variables above.
    ButtonScreen* garageScreen = garage.get();
    ButtonScreen* storeScreen = store.get();
    home->actions["Next"] = [garageScreen](ButtonScreen& self) {
        UITransitionProperties push;
        push.TransitionType = UITransitionType::Push;
        push.ToController = garageScreen;
        self.Transition(push);
    };
    garage->actions["Next"] = [storeScreen](ButtonScreen& self) {
        UITransitionProperties push;
        push.TransitionType = UITransitionType::Push;
        push.ToController = storeScreen;
        self.Transition(push);
    };
    garage->actions["Back"] = [](ButtonScreen& self) { self.Transition(UITransitionProperties::Back(nullptr)); };
    // The pop names no target: it removes the screen that asks, and the one beneath regains focus.
    store->actions["Close"] = [](ButtonScreen& self) {
        UITransitionProperties pop;
        pop.TransitionType = UITransitionType::Pop;
        self.Transition(pop);
    };

    // Created after the screens, so it is destroyed before them and its manager never outlives a
    // screen it points to.
    ScreenHarness h(engine, views, snap, false, {});
    h.manager->_launchControllers = {home.get()};
    h.manager->Initialize(*h.application, h.viewRoot->transform(), std::nullopt);
    h.RunUntilIdle();
    // Fatal, because every later click depends on Home being in focus with its listeners attached.
    ASSERT_EQ(home->State(), ViewState::HasFocus);

    // Clicks, lets the resulting transition finish, and returns whether the module dispatched the
    // click to something.
    auto click = [&](engine::Vector2 point) {
        const bool dispatched = module->Click(point);
        h.RunUntilIdle();
        return dispatched;
    };

    EXPECT_TRUE(click(kNext));
    // A covered screen is LostFocus and stays in the stack. One that has been popped, as Store is
    // further down, becomes Orphaned.
    EXPECT_EQ(home->State(), ViewState::LostFocus);
    EXPECT_EQ(garage->State(), ViewState::HasFocus);

    // Garage's own Next sits where Home's is: the top screen takes the click.
    EXPECT_TRUE(click(kNext));
    EXPECT_EQ(garage->State(), ViewState::LostFocus);
    EXPECT_EQ(store->State(), ViewState::HasFocus);

    // A button of a covered screen does nothing.
    click(kBack);
    // The point is where Garage's Back lies. Had the click gone through, Store would no longer be
    // in focus; the dispatch result is left unchecked.
    EXPECT_EQ(store->State(), ViewState::HasFocus);

    EXPECT_TRUE(click(kClose));
    EXPECT_EQ(store->State(), ViewState::Orphaned);
    EXPECT_EQ(garage->State(), ViewState::HasFocus);

    EXPECT_TRUE(click(kBack));
    EXPECT_EQ(garage->State(), ViewState::Orphaned);
    EXPECT_EQ(home->State(), ViewState::HasFocus);
    // After two pushes and two removals only the launch screen is left in the tree.
    EXPECT_EQ(h.Tree(), "{[Home]}");

    // And round again: the cached views come back and bind again.
    EXPECT_TRUE(click(kNext));
    EXPECT_EQ(garage->State(), ViewState::HasFocus);
    // Shut down while the screens still exist.
    h.manager->Shutdown();
}

TEST_F(ScreenClicksTest, DriverNamesTheFocusedScreenAndPressesItsButtonsByName) {
    std::unique_ptr<ButtonScreen> home = MakeScreen("Home");
    std::unique_ptr<ButtonScreen> garage = MakeScreen("Garage");
    ButtonScreen* garageScreen = garage.get();
    home->actions["Next"] = [garageScreen](ButtonScreen& self) {
        UITransitionProperties push;
        push.TransitionType = UITransitionType::Push;
        push.ToController = garageScreen;
        self.Transition(push);
    };
    garage->actions["Back"] = [](ButtonScreen& self) { self.Transition(UITransitionProperties::Back(nullptr)); };

    ScreenHarness h(engine, views, snap, false, {});
    h.manager->_launchControllers = {home.get()};
    h.manager->Initialize(*h.application, h.viewRoot->transform(), std::nullopt);
    ScreenDriver driver(*h.manager, *module);
    // Initialize only starts the launch transition. Until the engine has run, no screen has focus
    // and the name is empty.
    EXPECT_EQ(driver.FocusedScreenName(), "");
    h.RunUntilIdle();
    ASSERT_EQ(driver.FocusedScreenName(), "Home");
    const std::vector<std::string> homeButtons = driver.Buttons();
    EXPECT_NE(std::find(homeButtons.begin(), homeButtons.end(), "Next"), homeButtons.end());

    // An unknown name is reported by the return value, and Home keeps its focus for the next
    // press.
    EXPECT_FALSE(driver.Press("NoSuchButton"));
    ASSERT_TRUE(driver.Press("Next"));
    // Press only triggers the click; the transition it starts still has to be run to its end.
    h.RunUntilIdle();
    ASSERT_EQ(driver.FocusedScreenName(), "Garage");
    // The covered Home's Next is not offered a second time.
    EXPECT_EQ(driver.Buttons(), (std::vector<std::string>{"Next", "Back"}));

    // A button that cannot be pressed is neither offered nor pressed.
    engine::Button* back = nullptr;
    for (engine::Button* button : garage->View()->gameObject()->GetComponentsInChildren<engine::Button>()) {
        if (button->gameObject()->name() == "Back") back = button;
    }
    ASSERT_NE(back, nullptr);
    // The listener stays attached, so the refused press below can come only from this flag.
    // Setting it back makes the same press succeed.
    back->SetInteractable(false);
    const std::vector<std::string> offered = driver.Buttons();
    EXPECT_EQ(std::find(offered.begin(), offered.end(), "Back"), offered.end());
    EXPECT_FALSE(driver.Press("Back"));
    back->SetInteractable(true);
    ASSERT_TRUE(driver.Press("Back"));
    h.RunUntilIdle();
    EXPECT_EQ(driver.FocusedScreenName(), "Home");
    h.manager->Shutdown();
}

}  // namespace
}  // namespace kiln::test
