/*
 * Builds a screen manager with its surroundings in code: inactive view templates, one controller
 * for each screen name, and text dumps of the resulting stacks and states. The templates must
 * exist first, because the harness constructor takes its canvas prefab and its screen views from
 * them. Initialize then hands the manager the application and the view root, and Step or
 * RunUntilIdle moves time on. Hook calls of all screens land in the harness's one journal, so
 * their order across screens can be compared.
 */
#include "tests/ui/ScreenTestSupport.h"

#include <stdexcept>

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace kiln::test {

KILN_FIELD_TABLE(JournalController, UIViewController)

std::shared_ptr<engine::SequenceAsset> StateSequence() {
    // The position in this list sets the time of a state: "HasFocus" is third and runs from 0.2 to
    // 0.3. Seven states of 0.1 fill the duration of 0.7, so a further state needs a longer
    // sequence.
    static const char* const states[] = {"Orphaned",         "TransitioningIn",
                                         "HasFocus",         "TransitioningLosingFocus",
                                         "LostFocus",        "TransitioningRegainingFocus",
                                         "TransitioningOut"};
    auto asset = std::make_shared<engine::SequenceAsset>();
    asset->SetDuration(0.7);
    asset->CreateMarkerTrack();
    double time = 0.0;
    for (const char* state : states) {
        auto& segment = asset->markerTrack()->AddMarker<TimelineSegmentMarker>(time);
        segment.Name = state;
        segment.WrapMode = engine::DirectorWrapMode::Hold;
        time += 0.1;
        // The time has already moved on, so the stop sits at the end of this segment, which is
        // also where the next one starts.
        asset->markerTrack()->AddMarker<StopCommandMarker>(time);
    }
    return asset;
}

ViewTemplates::ViewTemplates() {
    mRoot = engine::GameObject::Create("Templates");
    mRoot->SetActive(false);
    engine::GameObject* canvasObject = engine::GameObject::Create<engine::RectTransform>("Canvas");
    // Parented before the component is added, so the canvas component arrives on an object that is
    // already inactive through its parent while its own active flag stays on.
    canvasObject->transform()->SetParent(mRoot->transform());
    canvas = canvasObject->AddComponent<UICanvasView>();
    canvas->SetUniqueId("Canvas");
}

UIView* ViewTemplates::Make(const std::string& uniqueId, bool animated, bool nested) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(uniqueId);
    object->transform()->SetParent(mRoot->transform());
    if (nested) {
        // The inner call leaves nested at false, so the nesting is one level deep. The child is
        // animated even when the outer view is plain: "Menu" gets an animated "Menu/Nested".
        UIView* inner = Make(uniqueId + "/Nested", true);
        inner->transform()->SetParent(object->transform());
    }
    UIView* view = nullptr;
    if (animated) {
        view = object->AddComponent<UIAnimatedView>();
        auto* player = object->AddComponent<PlayablesController>();
        player->_playables.push_back({"States", engine::DirectorWrapMode::None, StateSequence()});
    } else {
        view = object->AddComponent<UIView>();
    }
    view->SetUniqueId(uniqueId);
    return view;
}

ScreenHarness::ScreenHarness(engine::Engine& engine, ViewTemplates& templates,
                             const UITransitionController& defaultTransition, bool animatedViews,
                             std::vector<std::string> screenNames)
    : engine(engine) {
    // The count runs on through the whole process, so harnesses that share one ViewTemplates get
    // distinct view ids: screen A's view is "A#1" in the first harness and "A#2" in the second.
    // Controller names stay without the suffix.
    static int made = 0;
    const std::string suffix = "#" + std::to_string(++made);
    applicationObject = engine::GameObject::Create("Application" + suffix);
    applicationObject->SetActive(false);
    application = applicationObject->AddComponent<KilnApplication>();
    viewRoot = engine::GameObject::Create<engine::RectTransform>("ViewRoot" + suffix);

    manager = std::make_unique<UIScreenManager>();
    manager->_canvasPrefab = templates.canvas;
    manager->_defaultTransition = &defaultTransition;
    for (const std::string& screenName : screenNames) {
        // The controller keeps the address of the journal. The journal is declared before the
        // screens in the class, so it is destroyed after them.
        auto screen = std::make_unique<JournalController>(screenName, journal);
        screen->_viewObject = templates.Make(screenName + suffix, animatedViews);
        engine::detail::EnableDataAsset(*screen);
        screens.push_back(std::move(screen));
    }
}

ScreenHarness::~ScreenHarness() {
    // Shutdown runs while the screens, the view root and the application object still exist. The
    // manager goes next, before the objects it was given, and the screens go last, as members.
    manager->Shutdown();
    manager.reset();
    engine::Object::DestroyImmediate(viewRoot);
    engine::Object::DestroyImmediate(applicationObject);
}

JournalController& ScreenHarness::Screen(const std::string& screenName) {
    for (auto& screen : screens) {
        if (screen->name() == screenName) {
            return *screen;
        }
    }
    // A misspelt name ends the test with an exception instead of handing back a null screen.
    throw std::invalid_argument("no screen " + screenName);
}

void ScreenHarness::Initialize(bool withLaunchScreen) {
    if (withLaunchScreen) {
        // The launch list has to be filled before the manager is initialized. This path needs a
        // screen named "A"; a harness built without one throws here.
        manager->_launchControllers.push_back(&Screen("A"));
    }
    manager->Initialize(*application, viewRoot->transform(), std::nullopt);
}

void ScreenHarness::Step(float frameTime) {
    engine.RunFrame(frameTime, frameTime, 1);
    manager->Update();
}

int ScreenHarness::RunUntilIdle(int limit) {
    int steps = 0;
    // The first step runs before anything is tested, so the result is at least 1 even when nothing
    // was queued. A transition that never ends gives back the limit itself, which for 300 steps of
    // 1/30 s is 10 s of simulated time.
    do {
        Step();
        ++steps;
    } while ((manager->PendingTransitionCount() > 0 || manager->ActiveTransitionCount() > 0 ||
              manager->PendingTransitionEventCount() > 0) &&
             steps < limit);
    return steps;
}

int ScreenHarness::Queue(const std::string& screenName, const UITransitionProperties& request) {
    Screen(screenName).Transition(request);
    return RunUntilIdle();
}

std::string ScreenHarness::Describe(const UIViewController& controller) const {
    std::string text = controller.name();
    const ReadOnlyStackCollection& stacks = controller.Children();
    for (int index = 0; index < stacks.Count(); ++index) {
        std::vector<std::string> names;
        for (UIViewController* child : stacks[index]) {
            // A stack is walked from the top down, so inserting at the front turns the order
            // round: C, then B, is written as [B,C].
            names.insert(names.begin(), Describe(*child));
        }
        // The brackets are written for an empty stack too, so it still shows up as [].
        text += "[";
        for (std::size_t each = 0; each < names.size(); ++each) {
            text += (each > 0 ? "," : "") + names[each];
        }
        text += "]";
    }
    return text;
}

std::string ScreenHarness::Tree() const {
    std::string text;
    for (const UIRootViewController* root : manager->RootControllers()) {
        std::string described = Describe(*root);
        // Describe begins with the controller's own name, so cutting that many characters leaves
        // just the stacks.
        described.erase(0, root->name().size());
        text += (text.empty() ? "{" : " {") + described + "}";
    }
    return text;
}

std::string ScreenHarness::States() const {
    std::string text;
    for (const auto& screen : screens) {
        text += (text.empty() ? "" : " ") + screen->name() + ":" + ToString(screen->State());
    }
    return text;
}

}  // namespace kiln::test
