#pragma once

// A screen manager over a root canvas with journal-keeping screens, driven
// frame by frame, for the transition and screen-manager tests.

#include <memory>
#include <string>
#include <vector>

#include "core/app/KilnApplication.h"
#include "engine/animation/Sequence.h"
#include "tests/ui/UITestSupport.h"
#include "ui/screens/UIScreenManager.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/transitions/AnimatedTransitionController.h"
#include "ui/transitions/CanvasAlphaTransitionController.h"
#include "ui/transitions/SnapTransitionController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/views/UICanvasView.h"

namespace kiln::test {

using Journal = std::vector<std::string>;

// Writes "<name>.<hook>" into a journal for every screen hook.
class JournalController : public UIViewControllerOf<UIView> {
    KILN_REFLECT(JournalController)

public:
    JournalController() = default;
    JournalController(const std::string& controllerName, Journal& journal) : mJournal(&journal) {
        SetName(controllerName);
        _loadOption = UIViewCache::UIViewLoadOption::Global;
    }
    using UIViewController::Transition;

    BackHandlerType backHandler = BackHandlerType::None;

protected:
    void OnBeforeTransitionIn() override { Record("OnBeforeTransitionIn"); }
    void OnTransitionInComplete() override { Record("OnTransitionInComplete"); }
    void OnBeforeFocusLost() override { Record("OnBeforeFocusLost"); }
    void OnFocusLost(bool wasStolen) override { Record(std::string("OnFocusLost(") + (wasStolen ? "stolen" : "") + ")"); }
    void OnWontRegainFocus() override { Record("OnWontRegainFocus"); }
    void OnBeforeFocusRegained() override { Record("OnBeforeFocusRegained"); }
    void OnFocusRegained(const std::string& focusTag) override { Record("OnFocusRegained(" + focusTag + ")"); }
    void OnBeforeTransitionOut() override { Record("OnBeforeTransitionOut"); }
    void OnTransitionOutComplete() override { Record("OnTransitionOutComplete"); }
    void HandleTransitionBack() override { Record("HandleTransitionBack"); }

private:
    void Record(const std::string& hook) {
        if (mJournal != nullptr) {
            mJournal->push_back(name() + "." + hook);
        }
    }
    Journal* mJournal = nullptr;
};

// The seven controller states as 0.1 s segments of one sequence, each held
// at its end, so every animated phase takes a few frames.
std::shared_ptr<engine::SequenceAsset> StateSequence();

// Screen and overlay view templates made in code (live but inactive, so that
// copies start active), and the root canvas template.
class ViewTemplates {
public:
    ViewTemplates();
    // A plain view, or one with a player holding StateSequence(); with
    // `nested`, an animated child view named uniqueId + "/Nested".
    UIView* Make(const std::string& uniqueId, bool animated, bool nested = false);
    UICanvasView* canvas = nullptr;

private:
    engine::GameObject* mRoot = nullptr;
};

// Frame time of every step: 1/30 s.
inline constexpr float StepTime = 1.0f / 30.0f;

// One screen manager with its own canvas, the application object it reports,
// and screens A to D with views of their own.
class ScreenHarness {
public:
    ScreenHarness(engine::Engine& engine, ViewTemplates& templates, const UITransitionController& defaultTransition,
                  bool animatedViews, std::vector<std::string> screens = {"A", "B", "C", "D"});
    ~ScreenHarness();

    JournalController& Screen(const std::string& screenName);
    // Initializes the manager with screen A (or none) as the launch screen.
    void Initialize(bool withLaunchScreen = true);
    // One frame, then the manager's per-frame update.
    void Step(float frameTime = StepTime);
    // Steps until no transition is pending or running; the number of steps.
    int RunUntilIdle(int limit = 300);
    // Queues the request on `screen` and runs until idle.
    int Queue(const std::string& screenName, const UITransitionProperties& request);

    // "{[A[B,C]]} {[D]}": each root's child stacks, bottom first.
    std::string Tree() const;
    // "A:HasFocus B:LostFocus ..." over every screen.
    std::string States() const;

    engine::Engine& engine;
    Journal journal;
    std::unique_ptr<UIScreenManager> manager;
    engine::GameObject* applicationObject = nullptr;
    KilnApplication* application = nullptr;
    engine::GameObject* viewRoot = nullptr;
    std::vector<std::unique_ptr<JournalController>> screens;

private:
    std::string Describe(const UIViewController& controller) const;
};

}  // namespace kiln::test
