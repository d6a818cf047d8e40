/*
 * Runs a screen manager frame by frame through a harness and compares the resulting tree of
 * screens, their states and a journal of their hooks with what is expected. A typical test takes a
 * harness, sets its event or launch entries, initializes it and steps until idle; then it posts
 * events, queues transitions or presses the back key and steps again. The fixture supplies the
 * default transitions and puts global input and time state back between tests. Overlay tests read
 * priorities, states and canvas alpha instead of the tree.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/loop/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Input.h"
#include "tests/support/AllocationCounter.h"
#include "tests/ui/ScreenTestSupport.h"

namespace kiln::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

constexpr const char* kReauthenticate = "ApplicationReauthenticate";

class UIScreenManagerTest : public UITest {
protected:
    UIScreenManagerTest() {
        engine::Input::Reset();
        snapOverlay = std::make_unique<SnapOverlayTransitionController>();
    }
    ~UIScreenManagerTest() override {
        // Input and the time scale are global. Resetting them here also covers a test that ended
        // early at a failed assertion while time was stopped.
        engine::Input::Reset();
        engine::Time::SetTimeScale(1.0f);
    }

    // A harness whose manager knows the named events and the overlay default.
    std::unique_ptr<ScreenHarness> Harness(std::vector<std::string> screens = {"A", "B", "C", "D"}) {
        // The manager is returned uninitialized, so that a test can still set its launch and event
        // entries. The harness is given the fixture's templates and transitions, which outlive it
        // because harnesses are locals of the tests.
        auto h = std::make_unique<ScreenHarness>(engine, views, snap, false, std::move(screens));
        h->manager->_defaultOverlayTransition = snapOverlay.get();
        return h;
    }

    ViewTemplates views;
    SnapTransitionController snap;
    std::unique_ptr<SnapOverlayTransitionController> snapOverlay;
};

TEST_F(UIScreenManagerTest, TheApplicationShowsTheFirstScreenInFocusAfterOneFrame) {
    auto h = Harness();
    // A second manager, set up by hand and run by the application component. The harness only
    // lends its screens and journal here and is not initialized.
    auto manager = std::make_shared<UIScreenManager>();
    manager->_canvasPrefab = views.canvas;
    manager->_defaultTransition = &snap;
    manager->_launchControllers = {&h->Screen("A"), &h->Screen("B")};
    engine::GameObject* object = engine::GameObject::Create("Application");
    auto* application = object->AddComponent<KilnApplication>();
    application->_screenManager = manager;

    engine.RunFrame(StepTime, StepTime, 1);

    EXPECT_EQ(h->Screen("A").State(), ViewState::HasFocus);
    EXPECT_EQ(h->Screen("B").State(), ViewState::Orphaned);
    ASSERT_EQ(manager->RootControllers().size(), 1u);
    EXPECT_EQ(manager->RootControllers()[0]->name(), "UIRootViewController");
    EXPECT_EQ(h->journal, (Journal{"A.OnBeforeTransitionIn", "A.OnTransitionInComplete"}));
    // The root canvas hangs under the application object, with the view cache.
    ASSERT_NE(manager->RootView(), nullptr);
    EXPECT_EQ(manager->RootView()->transform()->parent(), object->transform());
    EXPECT_NE(manager->GetUIViewCache(), nullptr);
    EXPECT_EQ(manager->PooledRootCount(), 1);
    // Destroyed while the harness is still alive, since the running manager shows the harness's
    // screens.
    engine::Object::DestroyImmediate(object);
}

TEST_F(UIScreenManagerTest, TheLaunchScreenIsTheNamedEntryOrTheFirst) {
    struct Case {
        std::optional<std::string> name;
        std::string shown;
    };
    for (const Case& c : {Case{std::nullopt, "A"}, Case{"B", "B"}, Case{"Nobody", "A"}, Case{"", "A"}}) {
        SCOPED_TRACE(c.name.value_or("(none)"));
        // A new harness per case, so that no screen state carries over from the one before.
        auto h = Harness();
        h->manager->_launchControllers = {&h->Screen("A"), &h->Screen("B")};
        h->manager->Initialize(*h->application, h->viewRoot->transform(), c.name);
        h->RunUntilIdle();
        EXPECT_EQ(h->Screen(c.shown).State(), ViewState::HasFocus);
    }
    // No launch screen: one empty root.
    auto h = Harness();
    h->Initialize(false);
    h->RunUntilIdle();
    // A tree is written with braces around a root and brackets around children, so {[A[B,C]]} is
    // one root holding A with the children B and C, and {} is a root with none.
    EXPECT_EQ(h->Tree(), "{}");
}

TEST_F(UIScreenManagerTest, ANamedEventPushesItsScreenOnANewRootAndHandsTheFocusBack) {
    auto h = Harness();
    h->manager->_eventControllers = {{"Pause", &h->Screen("D"), nullptr}, {kReauthenticate, &h->Screen("C"), nullptr}};
    h->Initialize();
    h->RunUntilIdle();
    h->journal.clear();

    h->manager->PostCustomEvent(kReauthenticate);
    h->RunUntilIdle();
    EXPECT_EQ(h->Tree(), "{[A]} {[C]}");
    // The old screen has lost focus completely before the new one starts to come in.
    EXPECT_EQ(h->journal, (Journal{"A.OnBeforeFocusLost", "A.OnFocusLost(stolen)", "C.OnBeforeTransitionIn",
                                   "C.OnTransitionInComplete"}));

    // Removing the pushed root gives the event name back as the focus tag.
    h->journal.clear();
    // No RunUntilIdle follows, because Queue itself steps until the transition is done.
    h->Queue("C", UITransitionProperties::Back(nullptr));
    EXPECT_EQ(h->Tree(), "{[A]}");
    EXPECT_THAT(h->journal, IsSupersetOf({"A.OnFocusRegained(ApplicationReauthenticate)"}));

    // Application events are named events too; one without an entry does nothing.
    h->manager->HandleApplicationEvent(ApplicationEvent::Resume);
    // Resume has no entry in the table, so the tree stays as it was; Pause below matches the entry
    // of that name.
    h->RunUntilIdle();
    EXPECT_EQ(h->Tree(), "{[A]}");
    h->manager->HandleApplicationEvent(ApplicationEvent::Pause);
    h->RunUntilIdle();
    EXPECT_EQ(h->Tree(), "{[A]} {[D]}");
}

TEST_F(UIScreenManagerTest, AnEventDuringARunningPushRootDoesNotChangeIt) {
    SnapTransitionController slow;
    // The delay of three updates keeps the first push running long enough for the second event to
    // arrive in the middle of it.
    slow._frameDelay = 3;
    auto h = Harness();
    h->manager->_eventControllers = {{kReauthenticate, &h->Screen("C"), &slow}, {"Other", &h->Screen("D"), &slow}};
    h->Initialize();
    h->RunUntilIdle();

    h->manager->PostCustomEvent(kReauthenticate);
    h->Step();
    // Checked with a fatal assertion, because the test means nothing unless the first push is
    // already under way at this point.
    ASSERT_EQ(h->Screen("A").State(), ViewState::TransitioningLosingFocus);
    h->manager->PostCustomEvent("Other");  // rewrites the shared request
    h->RunUntilIdle();
    // The running transition kept its own request; the later event followed it.
    EXPECT_EQ(h->Tree(), "{[A]} {[C]} {[D]}");

    h->journal.clear();
    h->Queue("D", UITransitionProperties::Back(nullptr));
    h->Queue("C", UITransitionProperties::Back(nullptr));
    // Both roots hand back the tag of the event that pushed them: D was pushed by Other over C,
    // and C by the first event over A.
    EXPECT_THAT(h->journal, IsSupersetOf({"C.OnFocusRegained(Other)", "A.OnFocusRegained(ApplicationReauthenticate)"}));
}

TEST_F(UIScreenManagerTest, TwoEventsBeforeTheQueueDrainsPushOneRootWithTheLaterScreen) {
    auto h = Harness();
    h->manager->_eventControllers = {{kReauthenticate, &h->Screen("C"), nullptr}, {"Other", &h->Screen("D"), nullptr}};
    h->Initialize();
    h->RunUntilIdle();
    // No step separates the two events, so the shared request is still waiting when the second one
    // overwrites it, and C is never shown.
    h->manager->PostCustomEvent(kReauthenticate);
    h->manager->PostCustomEvent("Other");
    h->RunUntilIdle();
    EXPECT_EQ(h->Tree(), "{[A]} {[D]}");
}

TEST_F(UIScreenManagerTest, AnEventBeforeTheFirstRootIsRefused) {
    auto h = Harness();
    h->manager->_eventControllers = {{kReauthenticate, &h->Screen("C"), nullptr}};
    h->manager->PostCustomEvent(kReauthenticate);
    EXPECT_THAT(Warnings(), ElementsAre("Attempting to transition to event controller ApplicationReauthenticate "
                                        "before adding initial root."));
}

TEST_F(UIScreenManagerTest, TheBackKeyReachesTheTopScreen) {
    auto h = Harness();
    h->Initialize();
    h->RunUntilIdle();
    h->Queue("A", UITransitionProperties::AddChild(nullptr, &h->Screen("B"), nullptr));
    // A has B as a child and C is now pushed beside it, which leaves C on top, where the back key
    // is expected to arrive.
    h->Queue("B", UITransitionProperties::PushToChild(nullptr, &h->Screen("C"), nullptr, "", nullptr));
    ASSERT_EQ(h->Tree(), "{[A[B,C]]}");
    h->Screen("C").SetBackHandler(BackHandlerType::Transition);
    h->journal.clear();

    engine::Input::PressBackButton();
    h->RunUntilIdle();
    EXPECT_EQ(h->Tree(), "{[A[B]]}");
    EXPECT_EQ(h->Screen("B").State(), ViewState::HasFocus);

    // A screen handling the key in code; then no handler at all.
    h->Screen("B").SetBackHandler(BackHandlerType::Code);
    engine::Input::PressBackButton();
    h->Step();
    EXPECT_THAT(h->journal, IsSupersetOf({"B.HandleTransitionBack"}));
    h->Screen("B").SetBackHandler(BackHandlerType::None);
    // Drops earlier lines, so the list below holds the one warning from this key press.
    capture.Clear();
    engine::Input::PressBackButton();
    h->Step();
    EXPECT_THAT(Warnings(), ElementsAre("Attempted to TransitionBack but no child controllers handled the transition."));

    // Without application focus the key is not read.
    h->manager->HandleApplicationEvent(ApplicationEvent::FocusLost);
    capture.Clear();
    engine::Input::PressBackButton();
    h->Step();
    // The same key press gave a warning a moment ago with no handler set, so silence here means
    // that the key was not read.
    EXPECT_TRUE(Warnings().empty());
}

TEST_F(UIScreenManagerTest, AnIdleMenuAllocatesNothingFrameAfterFrame) {
    auto h = Harness();
    h->Initialize();
    h->RunUntilIdle();
    h->Queue("A", UITransitionProperties::AddChild(nullptr, &h->Screen("B"), nullptr));
    ASSERT_EQ(h->Tree(), "{[A[B]]}");
    ASSERT_EQ(h->Screen("B").State(), ViewState::HasFocus);

    // The whole frame: the engine's stages and the manager's update.
    std::size_t allocations = 0;
    for (int frame = 0; frame < 100; ++frame) {
        // Lives for one frame, so the count leaves out the setup above and the checks below.
        AllocationCounter counter;
        engine.RunFrame(StepTime, StepTime, 1);
        h->manager->Update();
        allocations += counter.Count();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(h->Tree(), "{[A[B]]}");
}

TEST_F(UIScreenManagerTest, FocusEventsSwitchInputAndTheRootCanvasOnce) {
    auto h = Harness();
    auto* module = engine::GameObject::Create("EventSystem")->AddComponent<engine::InputModule>();
    h->manager->_inputModule = module;
    h->Initialize();
    h->RunUntilIdle();
    engine::CanvasGroup* group = h->manager->RootView()->CanvasGroup();

    h->manager->HandleApplicationEvent(ApplicationEvent::FocusLost);
    EXPECT_FALSE(module->enabled());
    EXPECT_FALSE(group->interactable);
    EXPECT_FALSE(group->blocksRaycasts);
    // Resume switches the module on; a second FocusLost changes nothing.
    h->manager->HandleApplicationEvent(ApplicationEvent::Resume);
    // Handled again, this would switch the module off. It stays on, because focus was already lost
    // and the repeat is ignored.
    h->manager->HandleApplicationEvent(ApplicationEvent::FocusLost);
    EXPECT_TRUE(module->enabled());
    h->manager->HandleApplicationEvent(ApplicationEvent::FocusGained);
    EXPECT_TRUE(group->interactable);
    EXPECT_TRUE(group->blocksRaycasts);
    EXPECT_TRUE(h->manager->ApplicationHasFocus());
    h->manager->HandleApplicationEvent(ApplicationEvent::Pause);
    EXPECT_FALSE(module->enabled());
}

TEST_F(UIScreenManagerTest, OverlaysSortDownwardsFromTheStart) {
    // Made before the manager, which reaches them until it shuts down.
    std::vector<std::unique_ptr<PersistentOverlayController>> overlays;
    for (const char* overlayName : {"O1", "O2", "O3", "O4"}) {
        auto overlay = std::make_unique<PersistentOverlayController>();
        overlay->SetName(overlayName);
        overlay->_viewObject = views.Make(std::string(overlayName) + "View", false);
        engine::detail::EnableDataAsset(*overlay);
        overlays.push_back(std::move(overlay));
    }
    auto h = Harness();
    h->Initialize();
    h->RunUntilIdle();
    // Runs until idle between the overlays, so that one is in the list before the next takes its
    // priority from it: 99, then 98, then 97.
    for (int index = 0; index < 3; ++index) {
        h->manager->ShowOverlay(*overlays[static_cast<std::size_t>(index)]);
        h->RunUntilIdle();
    }
    EXPECT_EQ(overlays[0]->Priority(), 99);
    EXPECT_EQ(overlays[1]->Priority(), 98);
    EXPECT_EQ(overlays[2]->Priority(), 97);
    EXPECT_EQ(overlays[2]->View()->Canvas()->sortingOrder(), 97);
    EXPECT_EQ(overlays[0]->State(), UIOverlayController::ViewState::HasFocus);

    // Priorities are not renumbered: after hiding the middle one, the next
    // sorts below the last in the list.
    h->manager->HideOverlay(*overlays[1]);
    h->RunUntilIdle();
    EXPECT_EQ(overlays[1]->State(), UIOverlayController::ViewState::Hidden);
    h->manager->ShowOverlay(*overlays[3]);
    h->RunUntilIdle();
    // The list now holds 99 and 97. The new one takes 97 - 1 = 96, and the freed 98 is not used
    // again.
    EXPECT_EQ(overlays[3]->Priority(), 96);
    EXPECT_EQ(h->manager->OverlayControllers().size(), 3u);

    // Showing one that is shown is refused with an error.
    capture.Clear();
    h->manager->ShowOverlay(*overlays[0]);
    h->RunUntilIdle();
    // The refusal arrives as a logged exception line and is not thrown to the caller, so the test
    // can go on.
    EXPECT_THAT(Lines(engine::LogType::Exception),
                ElementsAre(::testing::HasSubstr("Attempting to start an in transition on an overlay controller O1 "
                                                 "already transitioned in.")));
    EXPECT_EQ(overlays[0]->Priority(), 99);
}

TEST_F(UIScreenManagerTest, ATimedOverlayHidesAfterTwoSecondsOfScaledTimeOnly) {
    auto overlay = std::make_unique<TimedOverlayController>();
    overlay->SetName("Notice");
    overlay->_viewObject = views.Make("NoticeView", false);
    engine::detail::EnableDataAsset(*overlay);
    auto h = Harness();
    h->Initialize();
    h->RunUntilIdle();

    h->manager->ShowOverlay(*overlay);
    h->Step(0.25f);
    // One step is enough, because the default overlay transition finishes within a single update.
    ASSERT_EQ(overlay->State(), UIOverlayController::ViewState::HasFocus);
    // Focus began in this frame; the time counts from the next update on.
    int frames = 0;
    while (overlay->State() == UIOverlayController::ViewState::HasFocus && frames < 100) {
        h->Step(0.25f);
        ++frames;
    }
    EXPECT_EQ(frames, 9);  // 8 × 0.25 s is exactly 2 s, which is not more than 2 s
    EXPECT_EQ(overlay->State(), UIOverlayController::ViewState::Hidden);

    engine::Time::SetTimeScale(0.0f);
    h->manager->ShowOverlay(*overlay);
    // 25 s of unscaled time. The overlay still reaches focus, as its transition does not depend on
    // scaled time, but its timer stands still.
    for (int frame = 0; frame < 100; ++frame) {
        h->Step(0.25f);
    }
    EXPECT_EQ(overlay->State(), UIOverlayController::ViewState::HasFocus);
    engine::Time::SetTimeScale(1.0f);
}

TEST_F(UIScreenManagerTest, ABlockingTransitionHoldsOlderOnesAndShutdownTwiceIsHarmless) {
    SnapTransitionController slow;
    slow._frameDelay = 4;
    auto h = Harness();
    h->Initialize();
    h->RunUntilIdle();
    h->Queue("A", UITransitionProperties::AddChild(nullptr, &h->Screen("B"), nullptr));
    h->Queue("A", UITransitionProperties::AddChild(nullptr, &h->Screen("C"), nullptr));

    // C's removal needs 4 updates; B's, started one frame later, blocks it.
    h->Screen("A").Transition(UITransitionProperties::RemoveChild(&slow, &h->Screen("C")));
    h->Step();
    h->Screen("A").Transition(UITransitionProperties::RemoveChild(&slow, &h->Screen("B")));
    std::vector<std::string> states;
    // Counting starts at 2 because the single step above was frame 1.
    for (int frame = 2; frame <= 7; ++frame) {
        h->Step();
        states.push_back(ToString(h->Screen("B").State()) + "/" + ToString(h->Screen("C").State()));
    }
    // B starts in frame 2 and uses its four updates in frames 2 to 5. C, which alone would have
    // ended in frame 4, is held meanwhile and ends in frame 7.
    EXPECT_THAT(states, ElementsAre("TransitioningOut/TransitioningOut", "TransitioningOut/TransitioningOut",
                                    "TransitioningOut/TransitioningOut", "Orphaned/TransitioningOut",
                                    "Orphaned/TransitioningOut", "Orphaned/Orphaned"));

    h->manager->Shutdown();
    EXPECT_EQ(h->manager->RootControllers().size(), 0u);
    EXPECT_EQ(h->Screen("A").State(), ViewState::Orphaned);
    // The second call finds no roots left and must change nothing.
    h->manager->Shutdown();
    EXPECT_EQ(h->manager->PooledTransitionCount(), 0);
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

TEST_F(UIScreenManagerTest, OverlayTransitionsWaitForTheOppositeChangeAndForTheirAnimation) {
    // These controllers are handed over by address, so they are declared before the harness and
    // outlive its manager.
    AnimatedOverlayTransitionController animatedOverlay;
    CanvasAlphaOverlayTransitionController fadeOverlay;
    fadeOverlay._fadeInLength = 0.1f;
    auto animatedNotice = std::make_unique<PersistentOverlayController>();
    animatedNotice->SetName("Animated");
    animatedNotice->_viewObject = views.Make("AnimatedNoticeView", true);
    engine::detail::EnableDataAsset(*animatedNotice);
    auto plainNotice = std::make_unique<PersistentOverlayController>();
    plainNotice->SetName("Plain");
    plainNotice->_viewObject = views.Make("PlainNoticeView", false);
    engine::detail::EnableDataAsset(*plainNotice);
    auto h = Harness();
    h->Initialize();
    h->RunUntilIdle();
    using OverlayState = UIOverlayController::ViewState;

    // A view that is not animated is shown in a single update.
    h->manager->ShowOverlay(*plainNotice, &animatedOverlay);
    h->Step();
    EXPECT_EQ(plainNotice->State(), OverlayState::HasFocus);

    // An animated one waits for its segment; a hide meanwhile waits for focus.
    h->manager->ShowOverlay(*animatedNotice, &animatedOverlay);
    h->Step();
    EXPECT_EQ(animatedNotice->State(), OverlayState::TransitioningIn);
    // Queued while the overlay is still coming in. The hide stays in the queue, counted as one
    // pending transition, until the overlay has focus, and then runs to the end.
    h->manager->HideOverlay(*animatedNotice, &animatedOverlay);
    h->Step();
    EXPECT_EQ(animatedNotice->State(), OverlayState::TransitioningIn);
    EXPECT_EQ(h->manager->PendingTransitionCount(), 1);
    h->RunUntilIdle();
    EXPECT_EQ(animatedNotice->State(), OverlayState::Hidden);
    EXPECT_EQ(h->manager->OverlayControllers().size(), 1u);

    // A fade in ends on the target alpha.
    h->manager->HideOverlay(*plainNotice);
    h->RunUntilIdle();
    // Hidden just before, since showing an overlay that is already shown is refused.
    h->manager->ShowOverlay(*plainNotice, &fadeOverlay);
    const int steps = h->RunUntilIdle();
    // At least three steps show that the fade was spread over several updates and did not jump to
    // its end.
    EXPECT_GE(steps, 3);
    EXPECT_EQ(plainNotice->State(), OverlayState::HasFocus);
    // Compared exactly, so the last step has to land on the target itself.
    EXPECT_EQ(plainNotice->View()->CanvasGroup()->alpha, 1.0f);
}

TEST_F(UIScreenManagerTest, AFadeThatDoesNotWaitLeavesNoPartlyFadedCanvasUnderANewRoot) {
    CanvasAlphaTransitionController fade;
    fade._waitForOutTransition = false;
    auto h = Harness();
    h->manager->_eventControllers = {{kReauthenticate, &h->Screen("C"), &fade}};
    h->Initialize();
    h->RunUntilIdle();
    h->manager->PostCustomEvent(kReauthenticate);
    h->RunUntilIdle();
    EXPECT_EQ(h->Tree(), "{[A]} {[C]}");
    // Both the root canvas and the new screen's own canvas are checked, as either one left below 1
    // would show the screen partly faded.
    EXPECT_FLOAT_EQ(h->manager->RootView()->CanvasGroup()->alpha, 1.0f);
    EXPECT_FLOAT_EQ(h->Screen("C").View()->CanvasGroup()->alpha, 1.0f);
}

}  // namespace
}  // namespace kiln::test

