/*
 * Builds a small running game for dialog tests: an application object, a canvas and a screen
 * manager whose launch screen is the opener. Views are made as templates under an inactive root
 * and handed to controllers by Prepare. Requests go through the opener, and the test then steps
 * engine and manager together until no transition is left. Lookups by object name let tests click
 * buttons and read texts in the view a controller currently shows.
 */
#include "tests/frontend/DialogTestSupport.h"

#include "engine/scene/RectTransform.h"
#include "engine/ui/Input.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/dialogs/GenericDialogs.h"

namespace kiln::test {

KILN_FIELD_TABLE(OpenerScreen, UIViewController)

OpenerScreen::OpenerScreen() { SetName("Opener"); }

DialogTest::DialogTest() : AssetTest(std::filesystem::path(KILN_CONTENT_DIR)) {
    RegisterUIViewComponents();
    RegisterUIControllerTypes();
    RegisterDialogTypes();
    // Input state is static, so it is cleared here and in the destructor to keep a press in one
    // test from reaching the next.
    engine::Input::Reset();
    templatesRoot = engine::GameObject::Create("Templates");
    // Everything parented below is inactive through this root, so the templates themselves don't
    // run.
    templatesRoot->SetActive(false);
    engine::GameObject* canvasObject = engine::GameObject::Create<engine::RectTransform>("Canvas");
    canvasObject->transform()->SetParent(templatesRoot->transform());
    canvas = canvasObject->AddComponent<UICanvasView>();
    canvas->SetUniqueId("Canvas");

    applicationObject = engine::GameObject::Create("Application");
    // Switched off before the component is added, so KilnApplication is never on an active object
    // here.
    applicationObject->SetActive(false);
    application = applicationObject->AddComponent<KilnApplication>();
    viewRoot = engine::GameObject::Create<engine::RectTransform>("ViewRoot");

    localisation.LocalisationStrings["CONFIRM_HEADER"] = "Sure?";
    localisation.LocalisationStrings["CONFIRM_BODY"] = "This cannot be undone.";
    localisation.LocalisationStrings["USER_REPORTS_REMAINING"] = "Reports left: {0}";
    localisation.LocalisationStrings["CONNECTION_ERROR"] = "No connection";

    opener = std::make_unique<OpenerScreen>();
    // The opener needs its view before Initialize, because the manager gets it as a launch
    // controller.
    Prepare(*opener, MakeView<UIView>("Opener"));
    manager = std::make_unique<UIScreenManager>();
    manager->_canvasPrefab = canvas;
    manager->_defaultTransition = &snap;
    manager->_defaultOverlayTransition = &overlaySnap;
    // The manager gets a plain pointer; the fixture keeps ownership and has to outlive the
    // manager's use of it.
    manager->_launchControllers = {opener.get()};
    manager->Initialize(*application, viewRoot->transform(), std::nullopt);
    // Lets the launch transition finish, so a test body starts with the opener in place.
    RunUntilIdle();
}

// The manager goes first, while the controllers, views and canvas it refers to still exist. Left
// to the members, the opener would be destroyed before the manager, since it is declared after it.
DialogTest::~DialogTest() {
    manager->Shutdown();
    manager.reset();
    engine::Object::DestroyImmediate(viewRoot);
    engine::Object::DestroyImmediate(applicationObject);
    engine::Object::DestroyImmediate(templatesRoot);
    engine::Input::Reset();
}

engine::GameObject* DialogTest::TemplateObject(const std::string& objectName) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(objectName);
    object->transform()->SetParent(templatesRoot->transform());
    return object;
}

// One frame at 30 per second. The engine runs first, so the manager's update sees that frame's
// input and animation.
void DialogTest::Step() {
    constexpr float frame = 1.0f / 30.0f;
    engine.RunFrame(frame, frame, 1);
    manager->Update();
}

// Always takes at least one step, so a request made just before gets a frame even if nothing is
// counted as pending yet. The default limit of 300 steps is ten seconds of game time, after which
// it returns whether or not all has settled.
void DialogTest::RunUntilIdle(int limit) {
    int steps = 0;
    do {
        Step();
        ++steps;
    } while ((manager->PendingTransitionCount() > 0 || manager->ActiveTransitionCount() > 0 ||
              manager->PendingTransitionEventCount() > 0) &&
             steps < limit);
}

void DialogTest::Open(UIViewController& dialog, const std::string& focusTag) {
    Open(PushRequest(dialog, focusTag));
}

UITransitionProperties DialogTest::PushRequest(UIViewController& dialog, const std::string& focusTag) {
    UITransitionProperties push;
    push.TransitionType = UITransitionType::Push;
    push.ToController = &dialog;
    push.FocusTag = focusTag;
    return push;
}

void DialogTest::Open(const UITransitionProperties& request) {
    opener->Transition(request);
    RunUntilIdle();
}

// The press lasts for exactly one step. If it were still set during the run to idle, later frames
// could take it as another press.
void DialogTest::Back() {
    engine::Input::PressBackButton();
    Step();
    engine::Input::Reset();
    RunUntilIdle();
}

// Gives the first button of that name, or null when the controller has no view or no button
// matches.
engine::Button* DialogTest::Button(UIViewController& controller, const std::string& objectName) const {
    UIView* view = controller.View();
    if (view == nullptr) return nullptr;
    for (engine::Button* button : view->gameObject()->GetComponentsInChildren<engine::Button>(true)) {
        if (button->gameObject()->name() == objectName) return button;
    }
    return nullptr;
}

LocalisedText* DialogTest::Text(UIView* view, const std::string& objectName) const {
    if (view == nullptr) return nullptr;
    for (LocalisedText* text : view->gameObject()->GetComponentsInChildren<LocalisedText>(true)) {
        if (text->gameObject()->name() == objectName) return text;
    }
    return nullptr;
}

void DialogTest::Click(UIViewController& controller, const std::string& objectName) {
    engine::Button* button = Button(controller, objectName);
    // A failed ASSERT leaves only this function, so the calling test goes on after it.
    ASSERT_NE(button, nullptr) << objectName;
    engine::PointerEventData data;
    // Calls the handler directly, without a hit test, so the button's position and anything drawn
    // over it play no part.
    button->OnPointerClick(data);
    RunUntilIdle();
}

std::string DialogTest::Shown(UIView* view, const std::string& objectName) const {
    const LocalisedText* text = Text(view, objectName);
    // A missing text yields a marker instead of a null access, so a comparison fails with a
    // readable value.
    return text != nullptr ? std::string(text->text()) : "<none>";
}

}  // namespace kiln::test
