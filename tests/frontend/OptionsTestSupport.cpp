/*
 * Builds a small scene, a screen manager and in-memory storage, then drives them frame by frame
 * for the options tests. The constructor wires the manager to a root canvas and snap transitions
 * but does not initialise it; Start does that, directly or through the first Open. Open, Close and
 * Click each make one request and then run frames until no transition or transition event is left,
 * so a test looks at settled screens. The screen and input state is shared by the whole process,
 * so it is reset both before and after a test.
 */
#include "tests/frontend/OptionsTestSupport.h"

#include <array>

#include "engine/assets/DataAsset.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Touchscreen.h"

namespace kiln::test {

KILN_FIELD_TABLE(HostScreen, UIViewController)

bool MemorySerializer::Serialize(Serializable& serializable) {
    // Counts go by the record's address, so two records with the same file name are counted apart.
    // The first save creates the entry at zero before adding one.
    ++mSaves[&serializable];
    return true;
}

bool MemorySerializer::Deserialize(Serializable& serializable) {
    if (auto* data = dynamic_cast<LocalisationData*>(&serializable)) {
        const auto found = languages.find(serializable.FileName());
        // A code with no entry in languages leaves the strings as they were, and the read still
        // reports success.
        if (found != languages.end()) data->LocalisationStrings = found->second;
    }
    return true;
}

int MemorySerializer::Saves(const Serializable& serializable) const {
    const auto found = mSaves.find(&serializable);
    return found != mSaves.end() ? found->second : 0;
}

OptionsTest::OptionsTest() {
    engine::Screen::Reset();
    engine::Screen::SetResolution(1000, 2000);
    engine::Input::Reset();
    input = engine::GameObject::Create("EventSystem")->AddComponent<engine::InputModule>();

    applicationObject = engine::GameObject::Create("Application");
    applicationObject->SetActive(false);
    application = applicationObject->AddComponent<KilnApplication>();
    viewRoot = engine::GameObject::Create<engine::RectTransform>("ViewRoot");

    templateRoot = engine::GameObject::Create("Templates");
    // Must exist before the first Rect or MakeView call, because both fall back to this root when
    // no parent is given. Its inactive state keeps the templates below it out of the active scene.
    templateRoot->SetActive(false);
    engine::GameObject* canvasObject = Rect("Canvas", nullptr, {0.0f, 0.0f});
    canvas = canvasObject->AddComponent<UICanvasView>();
    canvas->SetUniqueId("Canvas");

    snapOverlay = std::make_unique<SnapOverlayTransitionController>();
    manager = std::make_unique<UIScreenManager>();
    // The manager gets plain pointers to the canvas and both transitions; the fixture keeps
    // ownership, so they have to outlive it.
    manager->_canvasPrefab = canvas;
    manager->_defaultTransition = &snap;
    manager->_defaultOverlayTransition = snapOverlay.get();

    host._viewObject = MakeView<UIView>("Screens/Host");
    host._loadOption = UIViewCache::UIViewLoadOption::Global;
    engine::detail::EnableDataAsset(host);
    localisation.SetSerializer(serializer);
    deviceSettings.SetSerializer(serializer);
}

OptionsTest::~OptionsTest() {
    // TearDown has already called Shutdown once, so it has to bear a second call. The manager goes
    // before the objects its screens were built from.
    manager->Shutdown();
    manager.reset();
    engine::Object::DestroyImmediate(viewRoot);
    engine::Object::DestroyImmediate(applicationObject);
    engine::Object::DestroyImmediate(templateRoot);
    engine::Screen::Reset();
    engine::Input::Reset();
}

void OptionsTest::Start(UIViewController* launch) {
    if (launch != nullptr) manager->_launchControllers.push_back(launch);
    manager->Initialize(*application, viewRoot->transform(), std::nullopt);
    RunUntilIdle();
}

void OptionsTest::Open(UIViewController& screen) {
    // An empty launch list means that no first screen was given yet, so the host becomes it and
    // can carry the push.
    if (manager->_launchControllers.empty()) Start(&host);
    UITransitionProperties push;
    push.TransitionType = UITransitionType::Push;
    push.ToController = &screen;
    host.Transition(push);
    RunUntilIdle();
}

void OptionsTest::Close(UIViewController& screen) {
    screen.Transition(UITransitionProperties::Back(nullptr));
    RunUntilIdle();
}

void OptionsTest::Step(float frameTime) {
    engine.RunFrame(frameTime, frameTime, 1);
    manager->Update();
}

void OptionsTest::RunUntilIdle(int limit) {
    int steps = 0;
    // Runs at least one frame, so a request made just before is taken up before the counts are
    // read. At the default limit of 300 steps of 1/30 s it returns after ten simulated seconds,
    // idle or not.
    do {
        Step();
        ++steps;
    } while ((manager->PendingTransitionCount() > 0 || manager->ActiveTransitionCount() > 0 ||
              manager->PendingTransitionEventCount() > 0) &&
             steps < limit);
}

engine::GameObject* OptionsTest::Rect(const std::string& objectName, engine::Transform* parent, engine::Vector2 size,
                                      engine::Vector2 position) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(objectName);
    object->transform()->SetParent(parent != nullptr ? parent : templateRoot->transform(), false);
    auto* rect = static_cast<engine::RectTransform*>(object->transform());
    // One positive side is enough for a fixed, centred rectangle. With {0, 0} the object stretches
    // over its parent and position is not used.
    if (size.x > 0.0f || size.y > 0.0f) {
        rect->SetAnchorMin({0.5f, 0.5f});
        rect->SetAnchorMax({0.5f, 0.5f});
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition(position);
    } else {
        rect->SetAnchorMin({0.0f, 0.0f});
        rect->SetAnchorMax({1.0f, 1.0f});
        rect->SetSizeDelta({0.0f, 0.0f});
    }
    return object;
}

engine::Button* OptionsTest::AddButton(const std::string& objectName, engine::Transform* parent, engine::Vector2 size,
                                       engine::Vector2 position) {
    engine::GameObject* object = Rect(objectName, parent, size, position);
    object->AddComponent<engine::Image>();
    return object->AddComponent<engine::Button>();
}

bool OptionsTest::Click(const engine::Button& button) {
    std::array<engine::Vector3, 4> corners;
    static_cast<const engine::RectTransform*>(button.transform())->GetWorldCorners(corners);
    // Corners 0 and 2 lie on a diagonal, so their average is the centre: (100, 200) and (300, 260)
    // give (200, 230).
    const engine::Vector2 middle{(corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f};
    const bool dispatched = input->Click(middle);
    RunUntilIdle();
    return dispatched;
}

std::vector<std::string> OptionsTest::Lines(engine::LogType type) const {
    std::vector<std::string> lines;
    for (const engine::LogLine& line : capture.Lines()) {
        if (line.Type == type) lines.push_back(line.Message);
    }
    return lines;
}

}  // namespace kiln::test
