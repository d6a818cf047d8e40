// Every button of every authored view takes a tap at its centre: on a
// 1080 x 1920 screen the topmost graphic under the button's centre belongs to
// the button (its own image, or a child whose click goes up to it). A text
// laid over a button, a view root that does not fill its parent, or a
// button with nothing to hit leaves a player with a button that cannot be
// pressed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app/Bootstrapper.h"
#include "core/app/KilnApplication.h"
#include "engine/assets/AssetSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Screen.h"
#include "engine/ui/Selectable.h"
#include "frontend/StartupScreens.h"
#include "frontend/SyncScreens.h"
#include "frontend/dialogs/AccountDialogs.h"
#include "frontend/menu/screens/MenuScreenRegistration.h"
#include "screens/MenuScreens.h"
#include "screens/postrace/PostRaceRoot.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UICanvasView.h"
#include "ui/views/UIView.h"
#include "ui/widgets/WidgetTypes.h"

namespace kiln::test {
namespace {

class AuthoredButtonsTest : public AssetTest {
protected:
    // The types are registered in the constructor so that they are known before the test body
    // creates the first view from its template.
    AuthoredButtonsTest() : AssetTest(KILN_CONTENT_DIR) {
        RegisterApplicationComponents();
        RegisterUIViewComponents();
        RegisterPlayablesComponents();
        RegisterDialogControllerTypes();
        RegisterSyncScreenTypes();
        RegisterStartupViewTypes();
        RegisterMenuScreenTypes();
        RegisterDeliveredMenuScreenTypes();
        RegisterPostRaceTypes();
    }
};

// Builds a path from the root down for failure messages. It walks up the parents and puts each
// name in front: Button, then View/Button, then Canvas/View/Button. The slash is left out for the
// first name, so the path does not end in one.
std::string PathOf(const engine::GameObject* object) {
    std::string path;
    for (const engine::Transform* at = object->transform(); at != nullptr; at = at->parent()) {
        path = at->gameObject()->name() + (path.empty() ? "" : "/") + path;
    }
    return path;
}

TEST_F(AuthoredButtonsTest, EveryButtonOfEveryAuthoredViewTakesATapAtItsCentre) {
    engine::Screen::SetResolution(1080, 1920);
    engine::GameObject* canvasObject = engine::GameObject::Create<engine::RectTransform>("Canvas");
    canvasObject->AddComponent<UICanvasView>();
    canvasObject->AddComponent<engine::GraphicRaycaster>();

    const std::filesystem::path content(KILN_CONTENT_DIR);
    std::vector<std::string> addresses;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(content / "UI")) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".template.json")) continue;
        const std::string relative = std::filesystem::relative(entry.path(), content).generic_string();
        // Cuts the suffix to get the address, so UI/Home.template.json becomes UI/Home. The
        // generic form above uses forward slashes on every platform.
        addresses.push_back(relative.substr(0, relative.size() - std::string(".template.json").size()));
    }
    // A directory iterator gives no fixed order. Sorting makes the views load, and failures
    // appear, in the same order on each run.
    std::sort(addresses.begin(), addresses.end());
    // Without this lower bound an empty content folder would let the loop below pass with nothing
    // checked.
    ASSERT_GT(addresses.size(), 20u);

    int buttons = 0;
    for (const std::string& address : addresses) {
        engine::AssetHandle<engine::GameObject> handle = assetSystem->InstantiateAsync(address, canvasObject->transform());
        handle.WaitForCompletion();
        engine::GameObject* view = handle.Result();
        ASSERT_NE(view, nullptr) << address;
        for (engine::Button* button : view->GetComponentsInChildren<engine::Button>()) {
            // A button that is hidden or disabled when the view loads is not expected to take a
            // tap, and it is not counted either.
            if (!button->isActiveAndEnabled() || !button->IsInteractable()) continue;
            auto* rect = dynamic_cast<engine::RectTransform*>(button->transform());
            ASSERT_NE(rect, nullptr) << PathOf(button->gameObject());
            std::array<engine::Vector3, 4> corners{};
            rect->GetWorldCorners(corners);
            // Corners 0 and 2 are diagonal opposites, so their average is the centre even if the
            // rectangle is rotated. Corners at (100, 200) and (300, 260) give (200, 230).
            const engine::Vector2 centre{(corners[0].x + corners[2].x) / 2.0f, (corners[0].y + corners[2].y) / 2.0f};
            const std::vector<engine::Graphic*> hits = engine::EventSystem::RaycastAll(centre);
            // The front hit is the topmost graphic. Its click handler is looked up rather than the
            // graphic itself, so a label inside the button counts as the button. With no hits the
            // handler is null and the comparison below fails.
            engine::GameObject* handler =
                hits.empty() ? nullptr
                             : engine::EventSystem::GetEventHandler<engine::IPointerClickHandler>(hits.front()->gameObject());
            EXPECT_EQ(handler, button->gameObject())
                << address << ": " << PathOf(button->gameObject()) << " at (" << centre.x << ", " << centre.y
                << ") is covered by " << (hits.empty() ? std::string("nothing") : PathOf(hits.front()->gameObject()));
            ++buttons;
        }
        // The view has to go at once. If it stayed under the canvas, its graphics could cover the
        // buttons of the next view.
        engine::Object::DestroyImmediate(view);
    }
    // Guards against views that load but hold hardly any usable buttons, which would leave little
    // tested.
    EXPECT_GT(buttons, 50);
}

}  // namespace
}  // namespace kiln::test
