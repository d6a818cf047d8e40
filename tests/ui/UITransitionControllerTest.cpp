/*
 * Runs transition requests on the screens A to D of a ScreenHarness and checks the hooks fired,
 * the hierarchy and the screen states. The table from Rows() runs under snap, fade and animated
 * templates, which must all leave the same result; the other tests take up timing, errors, pooling
 * and nested views. The harness works with clones of the fixture's templates, so template fields
 * are set before the first request that uses them. Queue carries a request through to its end,
 * while Transition on a screen leaves the updates to the test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/Canvas.h"
#include "tests/ui/ScreenTestSupport.h"
#include "ui/transitions/RegisterTransitionControllers.h"

namespace kiln::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Type = UITransitionType;

// Leaves TransitionController unset. Rows that must run under a given kind assign it afterwards,
// and a null FromController means that the screen the request is queued on is the one that acts.
UITransitionProperties Request(Type type, UIViewController* from, UIViewController* to, std::string focusTag = {}) {
    UITransitionProperties request;
    request.TransitionType = type;
    request.FromController = from;
    request.ToController = to;
    request.FocusTag = std::move(focusTag);
    return request;
}

// The three kinds every row runs under.
enum class Kind { Snap, Fade, Animated };
const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Snap: return "snap";
        case Kind::Fade: return "fade";
        case Kind::Animated: return "animated";
    }
    // Reached only by a value outside the enumerators; it keeps the function returning a string on
    // all paths.
    return "?";
}

class UITransitionControllerTest : public UITest {
protected:
    // The fades are cut to 0.1 s, about three updates at 1/30 s each, so the table stays quick.
    // Tests that measure a fade set their own lengths.
    UITransitionControllerTest() {
        snap = std::make_unique<SnapTransitionController>();
        fade = std::make_unique<CanvasAlphaTransitionController>();
        fade->_fadeInLength = 0.1f;
        fade->_fadeOutLength = 0.1f;
        animated = std::make_unique<AnimatedTransitionController>();
    }

    // Hides UITest::Template, which loads a view by address, so a test in this fixture would have
    // to qualify that name to call it. The reference points into the fixture and must not outlive
    // it.
    const UITransitionController& Template(Kind kind) const {
        switch (kind) {
            case Kind::Snap: return *snap;
            case Kind::Fade: return *fade;
            case Kind::Animated: return *animated;
        }
        return *snap;
    }

    std::vector<std::string> Exceptions() const { return Lines(engine::LogType::Exception); }

    ViewTemplates views;
    // The three templates are shared by all harnesses of one test. A clone keeps the settings it
    // was made with, so changing a field after the first use does not reach a clone already in the
    // pool.
    std::unique_ptr<SnapTransitionController> snap;
    std::unique_ptr<CanvasAlphaTransitionController> fade;
    std::unique_ptr<AnimatedTransitionController> animated;
};

// One request type and case: the hierarchy before (built by requests), the
// request, and what every kind must leave behind.
struct Row {
    const char* label;
    // Brings the hierarchy to the starting point of the row. Its hooks are not compared, because
    // the journal is cleared after it has run.
    std::function<void(ScreenHarness&, const UITransitionController*)> setUp;
    std::function<void(ScreenHarness&, const UITransitionController*)> act;
    // The complete list in firing order; an empty list demands that no hook fires at all.
    std::vector<std::string> hooks;
    // Braces enclose a root and square brackets a stack, bottom first. "{[A[B,C]]}" is root A with
    // C pushed above B in its child stack, and "{[A]} {[C]}" is two separate roots.
    std::string tree;
    // Names all four screens, so a side effect on a screen outside the request shows up as well.
    std::string states;
    // The screen that holds the focus afterwards.
    std::string focused;
};

// Expects A alone with the focus and leaves "{[A[B]]}" with both holding it: a child does not take
// the focus from its parent.
void AddB(ScreenHarness& h, const UITransitionController* t) {
    h.Queue("A", UITransitionProperties::AddChild(t, &h.Screen("B"), nullptr));
}
// Leaves "{[A[B,C]]}". B stays in the stack as LostFocus, which gives Back and Pop something to
// return to.
void StackBC(ScreenHarness& h, const UITransitionController* t) {
    AddB(h, t);
    h.Queue("A", UITransitionProperties::PushToChild(t, &h.Screen("C"), &h.Screen("B"), "", nullptr));
}
// Leaves "{[A]} {[C]}" with A as LostFocus. The tag given here is the one A receives when C goes
// away again.
void RootC(ScreenHarness& h, const UITransitionController* t) {
    h.Queue("A", UITransitionProperties::PushRoot(t, &h.Screen("C"), "Tag", nullptr));
}

const std::vector<std::string> kBOut = {"B.OnBeforeTransitionOut", "B.OnTransitionOutComplete"};
// The push in StackBC has an empty tag, and B is then told "C" when it regains the focus. After
// RootC, which passes "Tag", A is told "Tag" instead.
const std::vector<std::string> kCOutBBack = {"C.OnBeforeTransitionOut", "C.OnTransitionOutComplete",
                                             "B.OnBeforeFocusRegained", "B.OnFocusRegained(C)"};
const std::vector<std::string> kCOutABack = {"C.OnBeforeTransitionOut", "C.OnTransitionOutComplete",
                                             "A.OnBeforeFocusRegained", "A.OnFocusRegained(Tag)"};
// The leaving side completes before the arriving side begins. This order must hold for all three
// kinds, however long their phases last.
const std::vector<std::string> kBOutCIn = {"B.OnBeforeTransitionOut", "B.OnTransitionOutComplete",
                                           "C.OnBeforeTransitionIn", "C.OnTransitionInComplete"};
// B loses the focus but is not removed, so there are focus hooks here and no transition-out hooks.
// The empty parentheses are the empty tag of the push.
const std::vector<std::string> kBDefocusCIn = {"B.OnBeforeFocusLost", "B.OnFocusLost()", "C.OnBeforeTransitionIn",
                                               "C.OnTransitionInComplete"};

// Most operations appear twice, once asked of the parent A and once of the child itself, with
// equal expectations. That pins down that both routes end in the same place.
std::vector<Row> Rows() {
    auto none = [](ScreenHarness&, const UITransitionController*) {};
    return {
        {"AddChild", none,
         [](ScreenHarness& h, auto t) { h.Queue("A", UITransitionProperties::AddChild(t, &h.Screen("B"), nullptr)); },
         {"B.OnBeforeTransitionIn", "B.OnTransitionInComplete"}, "{[A[B]]}",
         "A:HasFocus B:HasFocus C:Orphaned D:Orphaned", "B"},
        {"RemoveChild", AddB,
         [](ScreenHarness& h, auto t) { h.Queue("A", UITransitionProperties::RemoveChild(t, &h.Screen("B"))); }, kBOut,
         "{[A]}", "A:HasFocus B:Orphaned C:Orphaned D:Orphaned", "A"},
        {"ReplaceChild", AddB,
         [](ScreenHarness& h, auto t) {
             h.Queue("A", UITransitionProperties::ReplaceChild(t, &h.Screen("B"), &h.Screen("C"), nullptr));
         },
         kBOutCIn, "{[A[C]]}", "A:HasFocus B:Orphaned C:HasFocus D:Orphaned", "C"},
        {"ReplaceSelf", AddB,
         [](ScreenHarness& h, auto t) {
             // The static builders are not used for the self forms, so the controller is assigned
             // by hand. Queued on B, the request makes B the leaving screen and puts C in its
             // place under A.
             UITransitionProperties request = Request(Type::ReplaceSelf, nullptr, &h.Screen("C"));
             request.TransitionController = t;
             h.Queue("B", request);
         },
         kBOutCIn, "{[A[C]]}", "A:HasFocus B:Orphaned C:HasFocus D:Orphaned", "C"},
        {"RemoveSelf under a screen", AddB,
         [](ScreenHarness& h, auto t) {
             UITransitionProperties request = Request(Type::RemoveSelf, nullptr, nullptr);
             request.TransitionController = t;
             h.Queue("B", request);
         },
         kBOut, "{[A]}", "A:HasFocus B:Orphaned C:Orphaned D:Orphaned", "A"},
        {"PushRoot", none,
         [](ScreenHarness& h, auto t) {
             // A is covered rather than removed: it keeps its own root and hears "stolen" as the
             // reason. Its "Tag" is used only on the way back, in the rows that start from RootC.
             h.Queue("A", UITransitionProperties::PushRoot(t, &h.Screen("C"), "Tag", nullptr));
         },
         {"A.OnBeforeFocusLost", "A.OnFocusLost(stolen)", "C.OnBeforeTransitionIn", "C.OnTransitionInComplete"},
         "{[A]} {[C]}", "A:LostFocus B:Orphaned C:HasFocus D:Orphaned", "C"},
        {"RemoveSelf under a root", RootC,
         [](ScreenHarness& h, auto t) {
             // With C gone its whole root disappears, so the focus goes back to A in the root
             // below, with the same hooks as Back gives.
             UITransitionProperties request = Request(Type::RemoveSelf, nullptr, nullptr);
             request.TransitionController = t;
             h.Queue("C", request);
         },
         kCOutABack, "{[A]}", "A:HasFocus B:Orphaned C:Orphaned D:Orphaned", "A"},
        {"Back alone under a root", RootC,
         [](ScreenHarness& h, auto t) { h.Queue("C", UITransitionProperties::Back(t)); }, kCOutABack, "{[A]}",
         "A:HasFocus B:Orphaned C:Orphaned D:Orphaned", "A"},
        {"Back with two in the stack", StackBC,
         [](ScreenHarness& h, auto t) { h.Queue("C", UITransitionProperties::Back(t)); }, kCOutBBack, "{[A[B]]}",
         "A:HasFocus B:HasFocus C:Orphaned D:Orphaned", "B"},
        {"Push from a child", AddB,
         [](ScreenHarness& h, auto t) {
             // The last screen passed is the one covered, the first the one arriving. B therefore
             // turns to LostFocus and C goes on top of it in A's stack.
             h.Queue("A", UITransitionProperties::PushToChild(t, &h.Screen("C"), &h.Screen("B"), "", nullptr));
         },
         kBDefocusCIn, "{[A[B,C]]}", "A:HasFocus B:LostFocus C:HasFocus D:Orphaned", "C"},
        {"Push from itself", AddB,
         [](ScreenHarness& h, auto t) {
             UITransitionProperties request = Request(Type::Push, nullptr, &h.Screen("C"));
             request.TransitionController = t;
             h.Queue("B", request);
         },
         kBDefocusCIn, "{[A[B,C]]}", "A:HasFocus B:LostFocus C:HasFocus D:Orphaned", "C"},
        {"Pop a child", StackBC,
         [](ScreenHarness& h, auto t) { h.Queue("A", UITransitionProperties::PopFromChild(t, &h.Screen("C"))); },
         kCOutBBack, "{[A[B]]}", "A:HasFocus B:HasFocus C:Orphaned D:Orphaned", "B"},
        {"Pop itself", StackBC,
         [](ScreenHarness& h, auto t) {
             UITransitionProperties request = Request(Type::Pop, nullptr, nullptr);
             request.TransitionController = t;
             h.Queue("C", request);
         },
         kCOutBBack, "{[A[B]]}", "A:HasFocus B:HasFocus C:Orphaned D:Orphaned", "B"},
        {"Pop and replace", StackBC,
         [](ScreenHarness& h, auto t) {
             // D takes C's place on top of B. B stays LostFocus throughout and fires no hooks,
             // since the focus passes from C straight to D without returning to B in between.
             h.Queue("A", UITransitionProperties::PopReplaceChild(t, &h.Screen("D"), &h.Screen("C")));
         },
         {"C.OnBeforeTransitionOut", "C.OnTransitionOutComplete", "D.OnBeforeTransitionIn",
          "D.OnTransitionInComplete"},
         "{[A[B,D]]}", "A:HasFocus B:LostFocus C:Orphaned D:HasFocus", "D"},
        {"Pop on a stack of one", AddB,
         [](ScreenHarness& h, auto t) {
             // B is the only entry in A's child stack, so there is nothing to return to: no hooks
             // fire and nothing moves. The exception this logs is checked in a test of its own.
             UITransitionProperties request = Request(Type::Pop, nullptr, nullptr);
             request.TransitionController = t;
             h.Queue("B", request);
         },
         {}, "{[A[B]]}", "A:HasFocus B:HasFocus C:Orphaned D:Orphaned", "B"},
    };
}

TEST_F(UITransitionControllerTest, EveryRequestTypeUnderEveryKind) {
    for (Kind kind : {Kind::Snap, Kind::Fade, Kind::Animated}) {
        for (const Row& row : Rows()) {
            // Names the kind and the row in each failure message, since the same expectations run
            // many times from one place.
            SCOPED_TRACE(std::string(KindName(kind)) + ": " + row.label);
            const UITransitionController* t = &Template(kind);
            // A fresh harness per row keeps one row's screens, journal and pool away from the
            // next. The last argument asks for animated views, which the clip checks below depend
            // on.
            ScreenHarness h(engine, views, *t, kind == Kind::Animated);
            h.Initialize();
            h.RunUntilIdle();
            // A failure here returns from the whole test, so the remaining rows and kinds do not
            // run.
            ASSERT_EQ(h.States(), "A:HasFocus B:Orphaned C:Orphaned D:Orphaned");
            row.setUp(h, t);
            // Drops what start-up and setUp recorded, so that the comparison covers just the
            // request under test.
            h.journal.clear();
            capture.Clear();

            row.act(h, t);

            EXPECT_EQ(h.journal, row.hooks);
            EXPECT_EQ(h.Tree(), row.tree);
            EXPECT_EQ(h.States(), row.states);
            // Both counts must be zero: a request that stays active or pending would hold up later
            // ones even though the tree already looks right.
            EXPECT_EQ(h.manager->ActiveTransitionCount(), 0);
            EXPECT_EQ(h.manager->PendingTransitionCount(), 0);

            // Focus hand-over: the focused screen's view is shown and takes
            // input; a screen that lost focus keeps its view but takes none.
            UIView* focusedView = h.Screen(row.focused).View();
            // Guards the dereferences that follow; a missing view would otherwise crash the run
            // instead of failing the row.
            ASSERT_NE(focusedView, nullptr);
            EXPECT_TRUE(focusedView->Interactable());
            EXPECT_FLOAT_EQ(focusedView->CanvasGroup()->alpha, 1.0f);
            for (const auto& screen : h.screens) {
                if (screen->LostFocus()) {
                    ASSERT_NE(screen->View(), nullptr);
                    EXPECT_FALSE(screen->View()->Interactable()) << screen->name();
                }
                if (screen->Orphaned()) {
                    EXPECT_EQ(screen->View(), nullptr) << screen->name();
                }
            }
            if (kind == Kind::Animated) {
                // Every view ends in the segment of its controller's state; a
                // pushed root animates the screens of the root it covers.
                for (const auto& screen : h.screens) {
                    if (screen->View() != nullptr) {
                        // A cast to a reference throws std::bad_cast if the view is not an
                        // animated one, so the wrong kind of view cannot pass unnoticed.
                        auto* player = dynamic_cast<IUIAnimatedView&>(*screen->View()).PlayablesController();
                        // Clips carry the names of the states. After PushRoot, for example, A's
                        // player must be on "LostFocus" and C's on "HasFocus".
                        EXPECT_EQ(player->ActiveClipName(), ToString(screen->State())) << screen->name();
                    }
                }
            }
        }
    }
}

TEST_F(UITransitionControllerTest, APopOnAStackOfOneCompletesWithAnErrorAndTheUIGoesOn) {
    ScreenHarness h(engine, views, *snap, false);
    h.Initialize();
    h.RunUntilIdle();
    AddB(h, snap.get());
    capture.Clear();

    UITransitionProperties pop = Request(Type::Pop, nullptr, nullptr);
    h.Queue("B", pop);
    // Must stop the test if it fails, because the next line reads the first entry.
    ASSERT_EQ(Exceptions().size(), 1u);
    EXPECT_THAT(Exceptions()[0], HasSubstr("less than 2 elements"));
    EXPECT_EQ(h.manager->ActiveTransitionCount(), 0);

    // Not frozen: the next request runs.
    h.Queue("A", UITransitionProperties::ReplaceChild(snap.get(), &h.Screen("B"), &h.Screen("C"), nullptr));
    EXPECT_EQ(h.Tree(), "{[A[C]]}");
}

TEST_F(UITransitionControllerTest, SnapDelaysCountUpOnTheLeavingSideAndDownOnTheArrivingSide) {
    // Set before the harness is built, as the clone used at start-up would otherwise keep the old
    // delay.
    snap->_frameDelay = 3;
    ScreenHarness h(engine, views, *snap, false);
    h.Initialize();
    h.RunUntilIdle();
    AddB(h, snap.get());

    // Filed without running, so that each single update can be looked at.
    h.Screen("A").Transition(UITransitionProperties::PushToChild(snap.get(), &h.Screen("C"), &h.Screen("B"), "", nullptr));
    std::vector<std::string> states;
    // With a delay of 3, B is still losing focus on updates 1 and 2 and done on update 3. C starts
    // arriving in that same update and has the focus on update 5, so the push takes five updates
    // and not six.
    for (int update = 1; update <= 5; ++update) {
        h.Step();
        states.push_back(ToString(h.Screen("B").State()) + "/" + ToString(h.Screen("C").State()));
    }
    EXPECT_THAT(states, ElementsAre("TransitioningLosingFocus/Orphaned", "TransitioningLosingFocus/Orphaned",
                                    "LostFocus/TransitioningIn", "LostFocus/TransitioningIn", "LostFocus/HasFocus"));

    // An AddChild has no leaving side: done on its first update.
    h.Screen("A").Transition(UITransitionProperties::AddChild(snap.get(), &h.Screen("D"), nullptr));
    // One update is enough although the delay is still 3, because the arriving side has no count
    // from a leaving side to work off.
    h.Step();
    EXPECT_EQ(h.Screen("D").State(), ViewState::HasFocus);
}

TEST_F(UITransitionControllerTest, StartErrorsAreLoggedAndDropTheRequest) {
    ScreenHarness h(engine, views, *snap, false);
    h.Initialize();
    h.RunUntilIdle();
    AddB(h, snap.get());
    capture.Clear();

    // B is already in.
    h.Queue("A", UITransitionProperties::AddChild(snap.get(), &h.Screen("B"), nullptr));
    ASSERT_EQ(Exceptions().size(), 1u);
    // The message also carries the request's properties, so the type and the target screen can be
    // read from the log.
    EXPECT_THAT(Exceptions()[0], HasSubstr("Attempting to start an in transition on a view controller already "
                                           "transitioned in. \n Properties: Type: AddChild - To: B"));
    EXPECT_EQ(h.Tree(), "{[A[B]]}");

    // An invalid request never starts.
    capture.Clear();
    // A push with no screen to bring in is refused before any state changes, so the states below
    // are those left by the earlier steps.
    h.Queue("A", Request(Type::Push, nullptr, nullptr));
    ASSERT_EQ(Exceptions().size(), 1u);
    EXPECT_THAT(Exceptions()[0], HasSubstr("Improper Push Transition"));
    EXPECT_EQ(h.States(), "A:HasFocus B:HasFocus C:Orphaned D:Orphaned");
}

TEST_F(UITransitionControllerTest, APushWhoseOutControllerIsStillArrivingIsDroppedSilently) {
    snap->_frameDelay = 3;
    ScreenHarness h(engine, views, *snap, false);
    h.Initialize();
    h.RunUntilIdle();
    // The fade takes several updates, which leaves B in the middle of arriving after the single
    // step below. A snap could not be relied on to stay there.
    h.Screen("A").Transition(UITransitionProperties::AddChild(fade.get(), &h.Screen("B"), nullptr));
    h.Step();
    ASSERT_EQ(h.Screen("B").State(), ViewState::TransitioningIn);
    capture.Clear();
    // B would have to give up the focus it does not have yet. Unlike the errors in the previous
    // test, this drops the request without a log line, and B's own fade still runs to its end.
    h.Screen("A").Transition(UITransitionProperties::PushToChild(snap.get(), &h.Screen("C"), &h.Screen("B"), "", nullptr));
    h.RunUntilIdle();
    EXPECT_EQ(h.Tree(), "{[A[B]]}");
    EXPECT_TRUE(Exceptions().empty());
    EXPECT_EQ(h.Screen("C").State(), ViewState::Orphaned);
}

TEST_F(UITransitionControllerTest, ClonesArePooledByTemplateAndKeepTheTemplateSettings) {
    snap->_frameDelay = 2;
    ScreenHarness h(engine, views, *snap, false);
    h.Initialize();
    h.RunUntilIdle();
    // Start-up has already brought A in with the snap template, so one clone exists before the
    // test makes its first request.
    const int pooled = h.manager->PooledTransitionCount();
    EXPECT_EQ(pooled, 1);
    AddB(h, snap.get());
    h.Queue("A", UITransitionProperties::RemoveChild(snap.get(), &h.Screen("B")));
    // Add and remove run one after the other, each returning the clone before the next needs it. A
    // count of 2 would mean that the template was cloned again.
    EXPECT_EQ(h.manager->PooledTransitionCount(), 1);  // the same clone, reused
    EXPECT_EQ(snap->_frameDelay, 2);
}

// ---- fades ----

TEST_F(UITransitionControllerTest, AFadeEndsExactlyOnItsEndValueAfterItsLengthInUnscaledTime) {
    fade->_fadeInLength = 1.0f;
    // An end value other than 1 shows that the fade stops at its target and not at full opacity.
    fade->_targetAlpha = 0.75f;
    ScreenHarness h(engine, views, *snap, false);
    h.Initialize();
    h.RunUntilIdle();
    // With game time stopped, a fade that used scaled time would never advance and the loop below
    // would run to its limit.
    engine::Time::SetTimeScale(0.0f);
    h.Screen("A").Transition(UITransitionProperties::AddChild(fade.get(), &h.Screen("B"), nullptr));
    int updates = 0;
    float previous = -1.0f;
    bool rising = true;
    // The limit of 100 turns a fade that never ends into a failed expectation instead of a hang.
    while (h.Screen("B").State() != ViewState::HasFocus && updates < 100) {
        h.Step();
        ++updates;
        const float alpha = h.Screen("B").View()->CanvasGroup()->alpha;
        rising = rising && alpha >= previous;
        previous = alpha;
    }
    // The scale is global, so it is restored before the checks and must be restored on any path
    // added between these two calls.
    engine::Time::SetTimeScale(1.0f);
    // 1 s at 1/30 s a frame is 30 updates, with one either way for the starting update and
    // rounding.
    EXPECT_NEAR(updates, 30, 1);
    EXPECT_TRUE(rising);
    // Compared exactly on purpose: the last update has to write the target itself, as a sum of
    // small steps could end slightly beside it.
    EXPECT_EQ(h.Screen("B").View()->CanvasGroup()->alpha, 0.75f);
}

TEST_F(UITransitionControllerTest, WithoutWaitingTheInPhaseWaitsForTheLeavingFade) {
    fade->_waitForOutTransition = false;
    fade->_fadeOutLength = 0.5f;
    fade->_fadeInLength = 0.1f;
    ScreenHarness h(engine, views, *snap, false);
    h.Initialize();
    h.RunUntilIdle();
    AddB(h, snap.get());
    // Fetched now because B gives up its view once it is orphaned, while the fade on that view is
    // still running.
    UIView* bView = h.Screen("B").View();
    h.Screen("A").Transition(UITransitionProperties::ReplaceChild(fade.get(), &h.Screen("B"), &h.Screen("C"), nullptr));
    h.Step();
    // The out phase ended at once and C is arriving while B still fades.
    EXPECT_EQ(h.Screen("B").State(), ViewState::Orphaned);
    EXPECT_EQ(h.Screen("C").State(), ViewState::TransitioningIn);
    // Seven updates in all, about 0.23 s: past C's 0.1 s and well short of B's 0.5 s.
    for (int update = 0; update < 6; ++update) {
        h.Step();
    }
    EXPECT_EQ(h.Screen("C").State(), ViewState::TransitioningIn);  // C's 0.1 s is over, B's 0.5 s is not
    EXPECT_GT(bView->CanvasGroup()->alpha, 0.0f);
    h.RunUntilIdle();
    EXPECT_EQ(h.Screen("C").State(), ViewState::HasFocus);
}

TEST_F(UITransitionControllerTest, AFadedPushRootLeavesTheSharedCanvasVisible) {
    ScreenHarness h(engine, views, *snap, false);
    h.Initialize();
    h.RunUntilIdle();
    h.Queue("A", UITransitionProperties::PushRoot(fade.get(), &h.Screen("C"), "Tag", nullptr));
    EXPECT_EQ(h.Tree(), "{[A]} {[C]}");
    // The root view is not part of C alone, so a fade of C must not leave it dimmed. The line
    // below then checks C's resulting alpha, not just its own group.
    EXPECT_FLOAT_EQ(h.manager->RootView()->CanvasGroup()->alpha, 1.0f);
    EXPECT_FLOAT_EQ(engine::CanvasGroup::EffectiveAlpha(*h.Screen("C").View()->gameObject()), 1.0f);
}

// ---- animations ----

TEST_F(UITransitionControllerTest, ALoopingWholeSequenceOutAnimationEndsOnTheFirstUpdate) {
    ScreenHarness h(engine, views, *snap, true);
    // B's "TransitioningOut" is a sequence without segment markers, played
    // whole and looping: it never finishes.
    auto loop = std::make_shared<engine::SequenceAsset>();
    loop->SetDuration(5.0);
    auto* player = h.Screen("B")._viewObject.Get()->gameObject()->GetComponent<PlayablesController>();
    // Placed at the front so that it comes ahead of the entries the player already has. This is
    // done before Initialize, while B has not yet been brought in.
    player->_playables.insert(player->_playables.begin(), {"TransitioningOut", engine::DirectorWrapMode::Loop, loop});
    h.Initialize();
    h.RunUntilIdle();
    AddB(h, snap.get());

    h.Screen("A").Transition(UITransitionProperties::RemoveChild(animated.get(), &h.Screen("B")));
    // One update has to be enough: a phase that waited for this clip to finish would wait forever.
    h.Step();
    EXPECT_EQ(h.Screen("B").State(), ViewState::Orphaned);
    EXPECT_EQ(h.manager->ActiveTransitionCount(), 0);
}

TEST_F(UITransitionControllerTest, AnAnimatedPhaseWaitsForItsSegment) {
    ScreenHarness h(engine, views, *snap, true);
    h.Initialize();
    h.RunUntilIdle();
    h.Screen("A").Transition(UITransitionProperties::AddChild(animated.get(), &h.Screen("B"), nullptr));
    // The returned number of updates is the measured length of the transition.
    const int steps = h.RunUntilIdle();
    // 0.1 s of segment at 1/30 s a frame.
    EXPECT_GE(steps, 3);
    // Three updates are needed for the segment itself; the other two leave room for starting and
    // finishing.
    EXPECT_LE(steps, 5);
    auto* player = dynamic_cast<IUIAnimatedView&>(*h.Screen("B").View()).PlayablesController();
    EXPECT_EQ(player->ActiveClipName(), "HasFocus");
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

TEST_F(UITransitionControllerTest, TemplatesAreDataAssetsWhoseClonesKeepTheirSettings) {
    // Comes before the load, because the asset's concrete type has to be known by then.
    RegisterTransitionControllers();
    engine::AssetHandle<engine::DataAsset> handle = assetSystem->LoadAssetAsync<engine::DataAsset>("Transitions/SlowFade");
    auto* loaded = dynamic_cast<CanvasAlphaTransitionController*>(handle.WaitForCompletion());
    // The pointer is null both when the load fails and when the asset is of another type, so this
    // covers the two cases.
    ASSERT_NE(loaded, nullptr);
    std::unique_ptr<UITransitionController> clone = UITransitionController::Instantiate(*loaded);
    auto& fadeClone = dynamic_cast<CanvasAlphaTransitionController&>(*clone);
    // The clone remembers which template it came from, which is what lets clones be matched to a
    // template in the pool.
    EXPECT_EQ(clone->ParentInstanceId(), loaded->GetInstanceID());
    EXPECT_FALSE(fadeClone._waitForOutTransition);
    // The two lengths and the alpha all differ, so fields swapped or left at a shared default
    // would be noticed.
    EXPECT_EQ(fadeClone._fadeInLength, 0.5f);
    EXPECT_EQ(fadeClone._fadeOutLength, 0.25f);
    EXPECT_EQ(fadeClone._targetAlpha, 0.8f);
    EXPECT_EQ(clone->State(), UITransitionController::TransitionState::Complete);
    engine::Object::DestroyImmediate(clone.get());
    // Released last, since loaded is read up to here and is held by this handle.
    handle.Release();
}

}  // namespace
}  // namespace kiln::test

namespace kiln::test {
namespace {

TEST_F(UITransitionControllerTest, NestedViewsGetOnlyTheEndSegmentUnlessChildrenAnimate) {
    ScreenHarness h(engine, views, *snap, true);
    // Replaces B's view object before Initialize, so B comes in with a view that has another one
    // nested in it.
    h.Screen("B")._viewObject = views.Make("NestedB", true, true);
    h.Initialize();
    h.RunUntilIdle();
    auto playerOf = [](UIView* view) { return dynamic_cast<IUIAnimatedView&>(*view).PlayablesController(); };

    h.Screen("A").Transition(UITransitionProperties::AddChild(animated.get(), &h.Screen("B"), nullptr));
    // One update is enough for B to have its view, which the next lines read.
    h.Step();
    UIView* own = h.Screen("B").View();
    UIView* nested = own->Children().at(0).Get();
    ASSERT_NE(nested, nullptr);
    // The nested view is switched off by its parent's load; a screen shows it.
    nested->Enable();
    h.RunUntilIdle();

    // Leaving: the nested view is finished only after the own view's segment.
    h.Screen("A").Transition(UITransitionProperties::RemoveChild(animated.get(), &h.Screen("B")));
    h.Step();
    EXPECT_EQ(playerOf(own)->ActiveClipName(), "TransitioningOut");
    // The nested player must show neither the leaving clip nor the end clip yet: it does not play
    // along, and it is not finished early either.
    EXPECT_NE(playerOf(nested)->ActiveClipName(), "TransitioningOut");
    EXPECT_NE(playerOf(nested)->ActiveClipName(), "Orphaned");
    h.RunUntilIdle();
    // Both pointers were taken before B was removed. They are still read here and after B is added
    // again below, so the test relies on the view being kept and reused.
    EXPECT_EQ(playerOf(own)->ActiveClipName(), "Orphaned");
    EXPECT_EQ(playerOf(nested)->ActiveClipName(), "Orphaned");

    // With children animating (another template: clones keep the settings
    // they were made with), the nested view plays along.
    AnimatedTransitionController withChildren;
    withChildren._animateChildren = true;
    h.Screen("A").Transition(UITransitionProperties::AddChild(&withChildren, &h.Screen("B"), nullptr));
    h.Step();
    // Needed a second time, as adding B again switches the nested view off once more.
    nested->Enable();
    h.RunUntilIdle();
    h.Screen("A").Transition(UITransitionProperties::RemoveChild(&withChildren, &h.Screen("B")));
    h.Step();
    // Here the nested view is in the leaving clip after the first update, where the run above
    // still had it waiting for its parent.
    EXPECT_EQ(playerOf(nested)->ActiveClipName(), "TransitioningOut");
    h.RunUntilIdle();
    EXPECT_EQ(playerOf(nested)->ActiveClipName(), "Orphaned");
}

}  // namespace
}  // namespace kiln::test
