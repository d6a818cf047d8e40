#pragma once

#include <string>

#include "SceneTestSupport.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Input.h"
#include "engine/ui/Screen.h"

namespace engine::test {

// A 1000 x 2000 screen with a root canvas (scale 1, with a raycaster) and an
// input module.
class UiTest : public SceneTest {
protected:
    UiTest() {
        Screen::Reset();
        Screen::SetResolution(1000, 2000);
        Input::Reset();
        rootObject = GameObject::Create<RectTransform>("Root");
        canvas = rootObject->AddComponent<Canvas>();
        raycaster = rootObject->AddComponent<GraphicRaycaster>();
        module = GameObject::Create("EventSystem")->AddComponent<InputModule>();
    }
    ~UiTest() override {
        Screen::Reset();
        Input::Reset();
    }

    // A rectangle of `size` centred at `center` (parent-local, anchors and
    // pivot in the middle).
    static GameObject* Element(GameObject* parent, const std::string& name, Vector2 center, Vector2 size) {
        GameObject* object = GameObject::Create<RectTransform>(name);
        object->transform()->SetParent(parent->transform(), false);
        auto* rect = static_cast<RectTransform*>(object->transform());
        rect->SetSizeDelta(size);
        rect->SetAnchoredPosition(center);
        return object;
    }
    static RectTransform* RectOf(GameObject* object) { return static_cast<RectTransform*>(object->transform()); }

    GameObject* rootObject = nullptr;
    Canvas* canvas = nullptr;
    GraphicRaycaster* raycaster = nullptr;
    InputModule* module = nullptr;
};

}  // namespace engine::test
