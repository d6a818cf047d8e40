/*
 * Tests the controller tree: its lifecycle hooks, transition requests, back handling, events and
 * updates. Each controller holds an ordered list of stacks, and drivers such as BeforeTransitionIn
 * set the state and run the matching hook through those stacks. Controllers that log each hook
 * into one shared list make the order across the tree comparable. The fixture supplies a root that
 * already has focus; a test adds controllers under it, drives their phases by hand, and lets a
 * transitioner that only records show which requests would begin.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/ui/UITestSupport.h"

namespace kiln::test {
namespace {

using ::testing::ElementsAre;

// Writes "<name>.<hook>" into a shared log for every hook.
class Recorder : public UIViewControllerOf<UIView> {
public:
    // Keeps a pointer to the log, so the log must outlive the controller. Controllers sharing one
    // log give a single sequence across the tree.
    Recorder(const std::string& controllerName, std::vector<std::string>& log) : mLog(&log) { SetName(controllerName); }

    std::vector<Recorder*> subControllers;  // each in a stack of its own
    // Lets a test inject behaviour, such as an exception, into the first-time hook. It runs after
    // the hook is logged; when empty it is skipped.
    std::function<void()> onFirstTime;
    bool canTransitionBack = true;
    bool throwInCanTransitionBack = false;

    using UIViewController::TransitionBack;

protected:
    // Adds the same children again on each call. They get no explicit view parent, in which case
    // their views go under this controller's own view.
    void AddSubControllers(IUISubControllerHeirarchyModifier& heirarchy) override {
        Record("AddSubControllers");
        for (Recorder* child : subControllers) {
            heirarchy.AddChildAndLoadViews(*child, nullptr);
        }
    }
    // Does not log its call, so the back tests see only the handler that was finally reached.
    bool CanTransitionBack() override {
        if (throwInCanTransitionBack) {
            throw std::runtime_error("back refused");
        }
        return canTransitionBack;
    }
    void HandleTransitionBack() override { Record("HandleTransitionBack"); }
    void OnFirstTimeAddedToHeirarchy() override {
        Record("OnFirstTimeAddedToHeirarchy");
        if (onFirstTime) {
            onFirstTime();
        }
    }
    void OnBeforeTransitionIn() override { Record("OnBeforeTransitionIn"); }
    void OnTransitionInComplete() override { Record("OnTransitionInComplete"); }
    void OnBeforeFocusLost() override { Record("OnBeforeFocusLost"); }
    // Gives "P.OnFocusLost(stolen)" for a stolen focus and "P.OnFocusLost()" otherwise.
    void OnFocusLost(bool wasStolen) override { Record(std::string("OnFocusLost(") + (wasStolen ? "stolen" : "") + ")"); }
    void OnWontRegainFocus() override { Record("OnWontRegainFocus"); }
    void OnBeforeFocusRegained() override { Record("OnBeforeFocusRegained"); }
    void OnFocusRegained(const std::string& focusTag) override { Record("OnFocusRegained(" + focusTag + ")"); }
    void OnBeforeTransitionOut() override { Record("OnBeforeTransitionOut"); }
    void OnTransitionOutComplete() override { Record("OnTransitionOutComplete"); }
    void OnUpdate() override { Record("OnUpdate"); }

private:
    void Record(const std::string& hook) { mLog->push_back(name() + "." + hook); }
    std::vector<std::string>* mLog;
};

struct Event1 : UIEvent {};
// Derives from Event1 to show that handlers are looked up by exact type, not by base class.
struct Event2 : Event1 {};

// Holds text instead of pointers, so a record stays readable whatever later happens to the
// controller or the request.
struct Begun {
    std::string acting;
    std::string request;
};

// Notes each request and carries none out. States and stacks stay as they were, which lets a test
// process several requests against the same tree.
class RecordingTransitioner : public ITransitioner {
public:
    void BeginTransition(IUIViewControllerHeirarchyModifier* acting, const UITransitionProperties& properties) override {
        begun.push_back({acting != nullptr ? acting->Self().name() : "", properties.ToString()});
    }
    std::vector<Begun> begun;
};

class UIViewControllerTest : public UITest {
protected:
    UIViewControllerTest() {
        // Without a parent, this controller becomes the top of the tree. It is brought to focus
        // because updates, events and requests depend on the state of the controllers they pass
        // through.
        root.SetupInstance(screenManager, nullptr);
        root.BeforeTransitionIn();
        root.TransitionInComplete();
        screenTemplate = Template("Views/Screen");
        // Removes the root's own hooks, so that tests can compare the whole log.
        log.clear();
    }

    // Adds `controller` under the root and brings it (and its children) to focus.
    void Show(Recorder& controller) {
        // Adding only builds the tree and loads views. The two phases have to be driven
        // separately, in this order, to reach HasFocus.
        root.AddChildAndLoadViews(controller, rootObject->transform());
        controller.BeforeTransitionIn();
        controller.TransitionInComplete();
    }

    std::vector<std::string> log;
    // Declared after the log, because members are destroyed in reverse order and the root points
    // at it.
    Recorder root{"Root", log};
    UIView* screenTemplate = nullptr;
};

TEST_F(UIViewControllerTest, DriversSetTheStateAndRunHooksInTheirOrder) {
    Recorder parent("P", log), c1("C1", log), c2("C2", log), c3("C3", log);
    parent.subControllers = {&c1, &c2};
    root.AddChildAndLoadViews(parent, nullptr);
    // Leaves two stacks: C3 over C1, and C2 alone. C1 is the covered controller that tells hooks
    // for whole stacks from hooks for stack tops.
    parent.GetHeirarchyModifier().PushToChildAndLoadViews(c1, c3, nullptr);  // C3 on top of C1
    ASSERT_EQ(parent.Children().Count(), 2);
    EXPECT_EQ(parent.Children()[0].Peek(), &c3);
    EXPECT_TRUE(parent.Children()[0].Contains(c1));

    struct Row {
        std::function<void()> drive;
        ViewState parentState;
        std::vector<std::string> hooks;
    };
    // The rows form one continuous run: each starts from the state the previous one left, so they
    // can't be reordered. Transition and won't-regain hooks reach whole stacks, top first, as in
    // C3, C1, C2. Focus hooks reach only the tops, C3 and C2. Going in or regaining focus runs the
    // parent before its children; losing focus or going out runs it last. The "tag" passed to
    // FocusLost is remembered and handed to every OnFocusRegained.
    const std::vector<Row> rows = {
        {[&] { parent.BeforeTransitionIn(); }, ViewState::TransitioningIn,
         {"P.OnBeforeTransitionIn", "C3.OnBeforeTransitionIn", "C1.OnBeforeTransitionIn", "C2.OnBeforeTransitionIn"}},
        {[&] { parent.TransitionInComplete(); }, ViewState::HasFocus,
         {"P.OnTransitionInComplete", "C3.OnTransitionInComplete", "C1.OnTransitionInComplete",
          "C2.OnTransitionInComplete"}},
        {[&] { parent.BeforeFocusLost(); }, ViewState::TransitioningLosingFocus,
         {"C3.OnBeforeFocusLost", "C2.OnBeforeFocusLost", "P.OnBeforeFocusLost"}},
        {[&] { parent.FocusLost(true, "tag"); }, ViewState::LostFocus,
         {"C3.OnFocusLost(stolen)", "C2.OnFocusLost(stolen)", "P.OnFocusLost(stolen)"}},
        {[&] { parent.BeforeFocusRegained(); }, ViewState::TransitioningRegainingFocus,
         {"P.OnBeforeFocusRegained", "C3.OnBeforeFocusRegained", "C2.OnBeforeFocusRegained"}},
        {[&] { parent.FocusRegained(); }, ViewState::HasFocus,
         {"P.OnFocusRegained(tag)", "C3.OnFocusRegained(tag)", "C2.OnFocusRegained(tag)"}},
        {[&] { parent.WontRegainFocus(); }, ViewState::HasFocus,
         {"P.OnWontRegainFocus", "C3.OnWontRegainFocus", "C1.OnWontRegainFocus", "C2.OnWontRegainFocus"}},
        {[&] {
             // Puts C1 alone out of focus, then clears the log so that only the out-phase is
             // compared. A controller that leaves while out of focus is first told it won't regain
             // it, so C1 gets OnWontRegainFocus, and C3 and C2 do not.
             c1.BeforeFocusLost();
             c1.FocusLost(false, "");
             log.clear();
             parent.BeforeTransitionOut();
         },
         ViewState::TransitioningOut,
         {"C3.OnBeforeTransitionOut", "C1.OnWontRegainFocus", "C1.OnBeforeTransitionOut", "C2.OnBeforeTransitionOut",
          "P.OnBeforeTransitionOut"}},
        {[&] { parent.TransitionOutComplete(); }, ViewState::Orphaned,
         {"C3.OnTransitionOutComplete", "C1.OnTransitionOutComplete", "C2.OnTransitionOutComplete",
          "P.OnTransitionOutComplete"}},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        log.clear();
        rows[i].drive();
        EXPECT_EQ(parent.State(), rows[i].parentState) << "row " << i;
        EXPECT_EQ(log, rows[i].hooks) << "row " << i;
    }
    EXPECT_EQ(c3.State(), ViewState::Orphaned);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(UIViewControllerTest, AWideFanOutIsWalkedWholeAndInOrder) {
    // More children than the walk copies inline.
    Recorder parent("P", log);
    // The parent keeps raw pointers to the children; owning each one separately keeps those
    // addresses valid while the vector grows.
    std::vector<std::unique_ptr<Recorder>> children;
    std::vector<std::string> expected = {"P.OnBeforeTransitionIn"};
    for (int i = 0; i < 20; ++i) {
        children.push_back(std::make_unique<Recorder>("C" + std::to_string(i), log));
        parent.subControllers.push_back(children.back().get());
        expected.push_back("C" + std::to_string(i) + ".OnBeforeTransitionIn");
    }
    root.AddChildAndLoadViews(parent, nullptr);
    log.clear();
    parent.BeforeTransitionIn();
    EXPECT_EQ(log, expected);
    // The last child is the one that a walk cut short would miss.
    EXPECT_EQ(children.back()->State(), ViewState::TransitioningIn);
}

TEST_F(UIViewControllerTest, FirstTimeHookRunsOnceAndSubControllersOnEveryAdd) {
    Recorder parent("P", log), child("C", log);
    parent.subControllers = {&child};
    parent._viewObject = screenTemplate;
    child._viewObject = screenTemplate;
    child._loadOption = UIViewCache::UIViewLoadOption::DestroyOnRelease;  // a second instance of one template
    for (int pass = 0; pass < 2; ++pass) {
        log.clear();
        // The second pass adds the same objects again after they were removed: the first-time hook
        // must stay silent, while sub controllers are added anew.
        Show(parent);
        EXPECT_EQ(parent.Parent(), &root);
        EXPECT_EQ(child.Parent(), &parent);
        EXPECT_EQ(parent.ScreenManager(), &screenManager);
        ASSERT_NE(parent.View(), nullptr);
        // A permanent child's view goes under its parent's view.
        ASSERT_NE(child.View(), nullptr);
        EXPECT_EQ(child.View()->transform()->parent(), parent.View()->transform());
        if (pass == 0) {
            // A controller finishes its own setup hooks before its child starts, whereas each
            // transition phase runs through both before the next phase begins.
            EXPECT_THAT(log, ElementsAre("P.OnFirstTimeAddedToHeirarchy", "P.AddSubControllers",
                                         "C.OnFirstTimeAddedToHeirarchy", "C.AddSubControllers",
                                         "P.OnBeforeTransitionIn", "C.OnBeforeTransitionIn", "P.OnTransitionInComplete",
                                         "C.OnTransitionInComplete"));
        } else {
            EXPECT_THAT(log, ElementsAre("P.AddSubControllers", "C.AddSubControllers", "P.OnBeforeTransitionIn",
                                         "C.OnBeforeTransitionIn", "P.OnTransitionInComplete",
                                         "C.OnTransitionInComplete"));
        }
        // The out-phase has to finish before the removal, since removing a controller that is not
        // Orphaned logs an error and this test ends by expecting none.
        parent.BeforeTransitionOut();
        parent.TransitionOutComplete();
        root.RemoveChild(*root.ChildOwner(parent));
        EXPECT_EQ(parent.Parent(), nullptr);
        EXPECT_EQ(parent.View(), nullptr);
        // Removing the parent also detaches its child, although only the parent's stack was named.
        EXPECT_EQ(child.Parent(), nullptr);
        EXPECT_EQ(root.Children().Count(), 0);
        // Both views wait for the end of the out-phase, then are parked.
        EXPECT_EQ(cache->DeferredReleaseCount(), 2);
        // Flushes the queue, so the second pass again counts 2 and not 4.
        cache->ReleaseDeferredViews();
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(UIViewControllerTest, HookExceptionsAreLoggedAndTheDriverGoesOn) {
    Recorder parent("P", log), child("C", log);
    parent.subControllers = {&child};
    parent.onFirstTime = [] { throw std::runtime_error("first time failed"); };
    Show(parent);
    EXPECT_EQ(capture.Count(engine::LogType::Exception), 1);
    // The throwing hook cuts off neither the rest of the setup nor the children: both still reach
    // focus.
    EXPECT_EQ(parent.State(), ViewState::HasFocus);
    EXPECT_EQ(child.State(), ViewState::HasFocus);
    // The first-time hook is done even though it threw.
    root.RemoveChild(*root.ChildOwner(parent));
    parent.onFirstTime = nullptr;
    log.clear();
    Show(parent);
    // Had the failed hook been tried again, OnFirstTimeAddedToHeirarchy would be the first entry.
    EXPECT_EQ(log.front(), "P.AddSubControllers");
}

TEST_F(UIViewControllerTest, RemovingAControllerThatIsNotOrphanedIsLoggedAndProceeds) {
    Recorder screen("S", log);
    Show(screen);
    // Skips the out-phase on purpose. The state is reported, but the controller is detached and
    // its stack removed all the same.
    root.RemoveChild(*root.ChildOwner(screen));
    EXPECT_THAT(Errors(), ElementsAre("Removed controller S whilst in state HasFocus."));
    EXPECT_EQ(screen.Parent(), nullptr);
    EXPECT_EQ(root.Children().Count(), 0);
}

TEST_F(UIViewControllerTest, ModifierErrorsLeaveTheHierarchyAloneExceptTheSmallPop) {
    Recorder a("A", log), b("B", log), stranger("X", log);
    Show(a);
    HeirarchyModifier& modifier = root.GetHeirarchyModifier();
    // A controller outside the tree has no owning stack. Both the push onto it and the pop from it
    // are therefore refused with an error, and B is never adopted.
    EXPECT_EQ(modifier.ChildOwner(stranger), nullptr);
    modifier.PushToChildAndLoadViews(stranger, b, nullptr);
    modifier.PopFromChild(stranger);
    EXPECT_THAT(Errors(), ElementsAre("Recorder does not contain a stack with child X", "Recorder does not contain a stack with child X"));
    EXPECT_EQ(b.Parent(), nullptr);

    // Taken out first, so that the pop is not also a removal in the wrong state.
    a.BeforeTransitionOut();
    a.TransitionOutComplete();
    modifier.PopFromChild(a);
    EXPECT_EQ(Errors().back(),
              "Parent Recorder is popping from a child stack A with less than 2 elements, this is unlikely desired.");
    EXPECT_EQ(a.Parent(), nullptr);
    // The pop goes ahead despite the error but leaves the emptied stack in place, unlike
    // RemoveChild, which takes the stack away. Index 0 is thus still valid and index 1 throws.
    EXPECT_EQ(root.Children()[0].Count(), 0);
    EXPECT_THROW(root.Children()[1], std::out_of_range);
}

TEST_F(UIViewControllerTest, OneRequestIsPendingAndItIsACopy) {
    Recorder screen("S", log), other("O", log);
    UITransitionProperties shared = UITransitionProperties::PushToChild(nullptr, &other, nullptr, "first", nullptr);
    // An orphaned controller refuses the request with a warning and queues nothing, which is why
    // the same request can be queued after Show().
    screen.Transition(shared);  // orphaned
    EXPECT_THAT(Warnings(), ElementsAre("Controller S attempted to queue transition (Type: Push - To: O) from an invalid "
                                        "state (Orphaned)."));
    Show(screen);
    screen.Transition(shared);
    // The first request wins: a second one is dropped with a warning rather than replacing it.
    screen.Transition(UITransitionProperties::Back(nullptr));
    EXPECT_EQ(Warnings().back(), "Controller S attempted to queue transition (Type: Back) with an existing pending "
                                 "transition (Type: Push - To: O).");
    // The owner rewrites its shared record; the queued request keeps its values.
    shared.FocusTag = "second";
    shared.ToController = nullptr;
    ASSERT_TRUE(screen.PendingTransition().has_value());
    EXPECT_EQ(screen.PendingTransition()->FocusTag, "first");
    EXPECT_EQ(screen.PendingTransition()->ToController, &other);

    RecordingTransitioner transitioner;
    // Processing starts at the root, reaches the request on S, and clears it once it has begun.
    root.ProcessTransition(transitioner);
    ASSERT_EQ(transitioner.begun.size(), 1u);
    EXPECT_EQ(transitioner.begun[0].acting, "S");
    EXPECT_EQ(transitioner.begun[0].request, "Type: Push - To: O");
    EXPECT_FALSE(screen.PendingTransition().has_value());
}

TEST_F(UIViewControllerTest, RequestsWaitForFocusAndAreClearedByAffectingParents) {
    Recorder parent("P", log), a("A", log), b("B", log), target("T", log);
    parent.subControllers = {&a, &b};
    Show(parent);
    RecordingTransitioner transitioner;

    // Waiting while out of focus, begun once focus is back.
    a.BeforeFocusLost();
    a.FocusLost(false, "");
    a.Transition(UITransitionProperties::Back(nullptr));
    root.ProcessTransition(transitioner);
    EXPECT_TRUE(transitioner.begun.empty());
    a.BeforeFocusRegained();
    a.FocusRegained();
    root.ProcessTransition(transitioner);
    ASSERT_EQ(transitioner.begun.size(), 1u);
    EXPECT_EQ(transitioner.begun[0].acting, "A");

    struct Row {
        UITransitionProperties parentRequest;
        bool childrenRun;
    };
    // Adding a child disturbs nobody, so P, A and B all begin. A push over A also clears the
    // request of B, which is not named in it. Removing B clears only B's own request.
    const std::vector<Row> rows = {
        {UITransitionProperties::AddChild(nullptr, &target, nullptr), true},
        {UITransitionProperties::PushToChild(nullptr, &target, &a, "", nullptr), false},
        {UITransitionProperties::RemoveChild(nullptr, &b), false},  // only B is affected
    };
    // Each row queues its requests afresh. This works because every earlier one was either begun
    // or cleared, so none is still pending.
    for (const Row& row : rows) {
        transitioner.begun.clear();
        capture.Clear();
        parent.Transition(row.parentRequest);
        a.Transition(UITransitionProperties::Back(nullptr));
        b.Transition(UITransitionProperties::Back(nullptr));
        root.ProcessTransition(transitioner);
        std::vector<std::string> acting;
        for (const Begun& begun : transitioner.begun) {
            acting.push_back(begun.acting);
        }
        if (row.childrenRun) {
            EXPECT_THAT(acting, ElementsAre("P", "A", "B"));
            EXPECT_TRUE(Warnings().empty());
        } else if (row.parentRequest.TransitionType == UITransitionType::RemoveChild) {
            EXPECT_THAT(acting, ElementsAre("P", "A"));
            EXPECT_THAT(Warnings(), ElementsAre("Controller B transition was cleared before execution."));
        } else {
            // The parent's request is taken first, and the children's are then dropped, each with
            // its own warning.
            EXPECT_THAT(acting, ElementsAre("P"));
            EXPECT_THAT(Warnings(), ElementsAre("Controller A transition was cleared before execution.",
                                                "Controller B transition was cleared before execution."));
        }
    }

    // A controller that transitions out drops its request.
    capture.Clear();
    a.Transition(UITransitionProperties::Back(nullptr));
    // Here the controller's own exit invalidates the request, without any request from the parent.
    a.BeforeTransitionOut();
    transitioner.begun.clear();
    root.ProcessTransition(transitioner);
    EXPECT_TRUE(transitioner.begun.empty());
    EXPECT_THAT(Warnings(), ElementsAre("Controller A transition was cleared before execution."));
}

TEST_F(UIViewControllerTest, BackKeyGoesToTheLastStackFirstAndIsSwallowedWhenNotInteractable) {
    Recorder parent("P", log), a("A", log), b("B", log);
    parent.subControllers = {&a, &b};
    // The parent needs a view of its own, because interactability is switched on that view further
    // down.
    parent._viewObject = screenTemplate;
    a.SetBackHandler(BackHandlerType::Code);
    b.SetBackHandler(BackHandlerType::Code);
    Show(parent);

    // Stacks are asked from last to first, so B handles the key and A never hears of it.
    EXPECT_TRUE(parent.TransitionBack());
    EXPECT_THAT(log, ::testing::Contains("B.HandleTransitionBack"));
    EXPECT_THAT(log, ::testing::Not(::testing::Contains("A.HandleTransitionBack")));

    // B declines: the key reaches A's stack.
    log.clear();
    b.canTransitionBack = false;
    b.SetBackHandler(BackHandlerType::None);
    b.canTransitionBack = true;
    EXPECT_TRUE(parent.TransitionBack());
    EXPECT_THAT(log, ElementsAre("A.HandleTransitionBack"));

    // Nobody handles it.
    a.SetBackHandler(BackHandlerType::None);
    // False tells the caller that the key was not consumed.
    EXPECT_FALSE(parent.TransitionBack());

    // Transition: the back request is queued.
    parent.SetBackHandler(BackHandlerType::Transition);
    // Counts as handled as soon as the request is queued; nothing has begun yet.
    EXPECT_TRUE(parent.TransitionBack());
    ASSERT_TRUE(parent.PendingTransition().has_value());
    EXPECT_EQ(parent.PendingTransition()->TransitionType, UITransitionType::Back);

    // An input block swallows the key; so does a refusal, or one that throws.
    b.SetBackHandler(BackHandlerType::Code);
    parent.SetBackHandler(BackHandlerType::None);
    log.clear();
    parent.View()->SetInteractable(false);
    // Returns true although no handler ran: a blocked parent consumes the key before B is asked,
    // which the empty log confirms.
    EXPECT_TRUE(parent.TransitionBack());
    parent.View()->SetInteractable(true);
    parent.canTransitionBack = false;
    // A refusal by the parent has the same effect, so B's handler stays out of the log here too.
    EXPECT_TRUE(parent.TransitionBack());
    parent.canTransitionBack = true;
    EXPECT_TRUE(log.empty());
    // A CanTransitionBack that throws is logged and counts as allowing it.
    parent.throwInCanTransitionBack = true;
    EXPECT_TRUE(parent.TransitionBack());
    EXPECT_THAT(log, ElementsAre("B.HandleTransitionBack"));
    EXPECT_EQ(capture.Count(engine::LogType::Exception), 1);
}

TEST_F(UIViewControllerTest, EventsGoToTheFirstFocusedAncestorWithAnExactHandler) {
    Recorder grand("G", log), parent("P", log), child("C", log);
    grand.subControllers = {&parent};
    parent.subControllers = {&child};
    Show(grand);
    std::vector<std::string> handled;
    // Handlers overlap on purpose: all three controllers take Event1, but only G takes Event2. The
    // text logged therefore shows who received an event.
    grand.AddEventHandler<Event1>([&](const Event1&) { handled.push_back("G:Event1"); });
    grand.AddEventHandler<Event2>([&](const Event2&) { handled.push_back("G:Event2"); });
    parent.AddEventHandler<Event1>([&](const Event1&) { handled.push_back("P:Event1"); });
    child.AddEventHandler<Event1>([&](const Event1&) { handled.push_back("C:Event1"); });

    // The search starts at the parent, so the child's own Event1 handler is not called for an
    // event it posts itself.
    child.PostEvent(Event1{});
    child.PostEvent(Event2{});  // P's handler for the base type does not catch it
    EXPECT_THAT(handled, ElementsAre("P:Event1", "G:Event2"));

    handled.clear();
    // An ancestor without focus is passed over although its handler is still registered, and the
    // event moves on to G.
    parent.BeforeFocusLost();
    parent.FocusLost(false, "");
    child.PostEvent(Event1{});
    EXPECT_THAT(handled, ElementsAre("G:Event1"));

    // One handler per event type: a second registration throws. Removing one that is already gone
    // only warns.
    EXPECT_THROW(grand.AddEventHandler<Event1>([](const Event1&) {}), std::invalid_argument);
    grand.RemoveEventHandler<Event1>();
    grand.RemoveEventHandler<Event1>();
    EXPECT_THAT(Warnings(), ElementsAre("Controller G does not contain event of type Event1"));

    handled.clear();
    // G no longer has a handler for Event1, and P still has one but is out of focus.
    child.PostEvent(Event1{});  // nobody handles it: ends at the root silently
    EXPECT_TRUE(handled.empty());
    Recorder lonely("L", log);
    // Without a parent the search cannot even start, and that does get a warning.
    lonely.PostEvent(Event1{});
    EXPECT_EQ(Warnings().back(), "Controller L posted event Event1 without a parent.");
}

TEST_F(UIViewControllerTest, UpdateRunsOnFocusedControllersAndTheTopOfEachStack) {
    Recorder parent("P", log), a("A", log), b("B", log), cover("Cover", log);
    parent.subControllers = {&a, &b};
    Show(parent);
    // Covers A without taking focus from it, so A's absence below comes from its place in the
    // stack and not from its state.
    parent.GetHeirarchyModifier().PushToChildAndLoadViews(a, cover, nullptr);
    cover.BeforeTransitionIn();
    cover.TransitionInComplete();
    log.clear();
    root.Update();
    // The root logs under the name Recorder here, not the "Root" it was constructed with. Cover
    // updates in place of A, followed by B from the second stack.
    EXPECT_THAT(log, ElementsAre("Recorder.OnUpdate", "P.OnUpdate", "Cover.OnUpdate", "B.OnUpdate"));
    log.clear();
    // Starting to lose focus is already enough: the parent and everything below it stop updating
    // before FocusLost is called.
    parent.BeforeFocusLost();
    log.clear();
    root.Update();
    EXPECT_THAT(log, ElementsAre("Recorder.OnUpdate"));
}

}  // namespace
}  // namespace kiln::test
