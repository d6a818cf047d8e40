/*
 * Follows a scene switch frame by frame and compares its state, progress and scene count with
 * expected steps. The fixture brings a root controller to its shown state; Show then attaches a
 * configured loader beneath it and completes its transition in. Each Run plays one engine frame,
 * updates the root and records where the switch stands. Several tests go one frame past Complete,
 * because the follow-up transition is requested only then.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/Scene.h"
#include "engine/ui/Input.h"
#include "tests/ui/UITestSupport.h"
#include "ui/controllers/SwitchSceneControllers.h"

namespace kiln::test {
namespace {

using ::testing::ElementsAre;
using State = SceneLoadingState;

class NullScreen : public UIViewControllerOf<UIView> {
public:
    explicit NullScreen(const std::string& controllerName) { SetName(controllerName); }
};

// Wraps either kind of switch controller, so the tests can name it and decide when its finalising
// step may end.
template <typename TBase>
class Loader : public TBase {
public:
    // The base depends on the template parameter, so the inherited SetName is found only through
    // this.
    Loader() { this->SetName("Loader"); }
    bool finalised = true;

protected:
    // While the flag is false the switch stays in Finalising, however many frames run.
    bool Finalised() override { return finalised; }
};

struct Step {
    State state;
    float progress;
    int scenes;
    friend bool operator==(const Step&, const Step&) = default;
};

// GoogleTest finds this overload by argument lookup and uses it in failure messages. The state
// appears as the number of its enumerator.
void PrintTo(const Step& step, std::ostream* out) {
    *out << "{" << static_cast<int>(step.state) << ", " << step.progress << ", " << step.scenes << "}";
}

class SwitchSceneControllerTest : public UITest {
protected:
    SwitchSceneControllerTest() {
        engine::Object::DontDestroyOnLoad(rootObject);  // the UI survives scene loads
        root.SetupInstance(screenManager, nullptr);
        // The root finishes its own transition in before a test gives it a child.
        root.BeforeTransitionIn();
        root.TransitionInComplete();
        screen = Template("Views/Screen");
        next._viewObject = Template("Views/Popup");
    }

    template <typename T>
    void Show(T& loader) {
        // The loader's remaining fields, such as its scenes and preload list, must be set before
        // Show is called: when it returns, the switch is already in Loading.
        loader._viewObject = screen;
        loader._loadOption = UIViewCache::UIViewLoadOption::Global;
        // This request is what the tests look for once the switch is complete.
        loader._postLoadTransition = UITransitionProperties::Back(nullptr);
        root.AddChildAndLoadViews(loader, rootObject->transform());
        loader.BeforeTransitionIn();
        loader.TransitionInComplete();
    }

    // One frame as the screen manager runs it; records the switch's state.
    template <typename T>
    Step Run(T& loader) {
        // The engine frame comes before the update, so work that finishes during the frame is seen
        // by the controller in the same step.
        engine.RunFrame(0.02f, 0.02, 0);
        root.Update();
        return Step{loader.LoadingState(), loader.Progress(), engine::SceneManager::sceneCount()};
    }

    template <typename T>
    std::vector<Step> RunUntilComplete(T& loader, int limit = 30) {
        std::vector<Step> steps;
        // The limit turns a stuck switch into a failed comparison instead of an endless loop. When
        // the switch does finish, the last recorded step is the one that reached Complete.
        while (loader.LoadingState() != State::Complete && static_cast<int>(steps.size()) < limit) {
            steps.push_back(Run(loader));
        }
        return steps;
    }

    NullScreen root{"Root"};
    NullScreen next{"Next"};
    UIView* screen = nullptr;
};

TEST_F(SwitchSceneControllerTest, WithoutScenesTheSwitchPassesLoadingAndActivatingInTwoFrames) {
    Loader<SwitchSceneController> loader;
    Show(loader);
    EXPECT_EQ(loader.LoadingState(), State::Loading);
    // With nothing to load, progress stays at 0 while activating, then goes to 0.9 and 1. The
    // scene count of 1 is the starting scene, which is kept.
    EXPECT_EQ(Run(loader), (Step{State::Activating, 0.0f, 1}));
    EXPECT_EQ(Run(loader), (Step{State::Finalising, 0.9f, 1}));
    EXPECT_EQ(Run(loader), (Step{State::Complete, 1.0f, 1}));
    EXPECT_FALSE(loader.PendingTransition().has_value());
    // Reaching Complete does not itself queue the transition; the next update does.
    Run(loader);
    ASSERT_TRUE(loader.PendingTransition().has_value());
    EXPECT_EQ(loader.PendingTransition()->TransitionType, UITransitionType::Back);
}

TEST_F(SwitchSceneControllerTest, ByNameTheHeldScenesActivateOneAfterAnother) {
    Loader<SwitchSceneController> loader;
    loader._scene = SceneField("Menu");
    loader._additiveScenes = {SceneField(""), SceneField("Extra"), SceneField("Extra2")};
    Show(loader);
    const std::vector<Step> steps = RunUntilComplete(loader);
    // The loads hold at 0.9 after one frame (the mean over 0.8, clamped, is
    // then 1); the main scene replaces "Main", then the held scenes go live
    // one per frame; 0.9 once all are active.
    EXPECT_THAT(steps, ElementsAre(Step{State::Activating, 1.0f, 1}, Step{State::Activating, 1.0f, 1},
                                   Step{State::Activating, 1.0f, 2}, Step{State::Finalising, 0.9f, 3},
                                   Step{State::Complete, 1.0f, 3}));
    EXPECT_EQ(cache->CurrentScene, "Menu");
    // Slot 0 now belongs to the new main scene, so the final count of 3 is "Menu" and the two
    // extra scenes, without "Main".
    EXPECT_EQ(engine::SceneManager::GetSceneAt(0).name(), "Menu");
}

TEST_F(SwitchSceneControllerTest, ByReferenceEveryActivationStartsTogether) {
    Loader<SwitchAddressableSceneController> loader;
    loader._scene = engine::AssetReference("Scenes/Menu");
    loader._additiveScenes = {engine::AssetReference("Scenes/Extra"), engine::AssetReference("Scenes/Extra2")};
    Show(loader);
    const std::vector<Step> steps = RunUntilComplete(loader);
    // Needed before the indexing further down: with fewer than two steps, size() - 2 would wrap
    // round to a huge index.
    ASSERT_GE(steps.size(), 3u);
    // The three scenes go live in one frame.
    int before = 0;
    // The number of loading frames is left open here. What is checked is that the count is still 1
    // in each activating step and already 3 in the finalising one, so no step shows 2 scenes.
    for (const Step& step : steps) {
        if (step.state == State::Activating) {
            EXPECT_EQ(step.scenes, 1);
            ++before;
        }
    }
    // Without this, the loop above would pass even if no activating step had been recorded.
    EXPECT_GE(before, 1);
    EXPECT_EQ(steps[steps.size() - 2], (Step{State::Finalising, 0.9f, 3}));
    EXPECT_EQ(cache->CurrentScene, "Menu");
}

TEST_F(SwitchSceneControllerTest, FinalisedHoldsTheSwitchAndInputIsAwaitedWhenAsked) {
    Loader<SwitchSceneController> loader;
    loader.finalised = false;
    loader._requireInput = true;
    Show(loader);
    // The first test reaches Finalising on its second frame and leaves it on the third, so after
    // six frames only the flag is still holding the switch.
    for (int i = 0; i < 6; ++i) {
        Run(loader);
    }
    EXPECT_EQ(Run(loader), (Step{State::Finalising, 0.9f, 1}));
    loader.finalised = true;
    // Progress is already 1 while a key is awaited, so full progress alone does not mean Complete.
    EXPECT_EQ(Run(loader), (Step{State::WaitingForInput, 1.0f, 1}));
    EXPECT_EQ(Run(loader).state, State::WaitingForInput);
    // The key is pressed between frames and picked up by the next Run.
    engine::Input::PressKey(engine::KeyCode::Space);
    EXPECT_EQ(Run(loader).state, State::Complete);
    EXPECT_FALSE(loader.PendingTransition().has_value());
    Run(loader);
    EXPECT_TRUE(loader.PendingTransition().has_value());
}

TEST_F(SwitchSceneControllerTest, PostLoadRequestIsQueuedOnce) {
    Loader<SwitchSceneController> loader;
    Show(loader);
    RunUntilComplete(loader);
    struct Counting : ITransitioner {
        // Counts the transitions started; the request itself is ignored.
        void BeginTransition(IUIViewControllerHeirarchyModifier*, const UITransitionProperties&) override { ++begun; }
        int begun = 0;
    } transitioner;
    // One frame is enough to queue the request. The other three, each followed by
    // ProcessTransition, would raise the count to 2 or more if it were queued again.
    for (int i = 0; i < 4; ++i) {
        Run(loader);
        root.ProcessTransition(transitioner);
    }
    EXPECT_EQ(transitioner.begun, 1);
}

TEST_F(SwitchSceneControllerTest, PreloadsConfiguredViewsAndClearsStaleSceneViews) {
    // Cached for the scene that is current now, so it is filed under "Scene_Main" and is out of
    // date once "Menu" has replaced that scene.
    UIView* stale = cache->GetReference(UIViewCache::UIViewLoadOption::Scene, *Template("Views/Nested"),
                                        rootObject->transform());
    // The handle can still be tested after the view has been destroyed, which the raw pointer
    // cannot.
    const engine::Ref<UIView> staleHandle(stale);
    Loader<SwitchSceneController> loader;
    loader._scene = SceneField("Menu");
    NullScreen byReference("ByReference");
    byReference._addressableViewObject = ComponentReferenceUIView("Views/Nested");
    // The null entry is reported as an error but does not stop the two after it: one with a direct
    // template, one that loads its template by reference.
    loader._preloadControllers = {nullptr, &next, &byReference};
    loader._clearSceneViewCache = true;
    Show(loader);
    std::vector<State> states;
    for (const Step& step : RunUntilComplete(loader)) {
        // Repeats are folded together, so the check is on the order of the states and not on how
        // many frames each one lasts.
        if (states.empty() || states.back() != step.state) {
            states.push_back(step.state);
        }
    }
    // The template loaded by reference arrives on a later frame; the preload
    // ends among the frame's routines and the same frame's update finalises.
    EXPECT_THAT(states, ElementsAre(State::Activating, State::Preloading, State::ClearingCache, State::Complete));
    EXPECT_THAT(Errors(), ElementsAre("Invalid preload controller specified."));
    // Preloaded views are filed under the new scene's key. They are loaded but left disabled.
    UIView* preloaded = cache->FindCachedView("Scene_Menu", "Views/Popup");
    ASSERT_NE(preloaded, nullptr);
    EXPECT_TRUE(preloaded->IsLoaded());
    EXPECT_FALSE(preloaded->enabled());
    UIView* nested = cache->FindCachedView("Scene_Menu", "Views/Nested");
    ASSERT_NE(nested, nullptr);
    EXPECT_TRUE(nested->IsLoaded());
    EXPECT_FALSE(staleHandle);
    // The old and the new view come from the same "Views/Nested" template, yet only the one held
    // for the previous scene is cleared.
    EXPECT_EQ(cache->CachedViewCount("Scene_Main"), 0);
}

}  // namespace
}  // namespace kiln::test
