#pragma once

// A screen manager over its own root canvas, an input module for clicks and
// view templates made in code, for the options area's screens and overlays.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app/KilnApplication.h"
#include "core/records/Serializer.h"
#include "data/ApplicationState.h"
#include "data/LocalisationData.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Selectable.h"
#include "ui/screens/UIScreenManager.h"
#include "ui/transitions/SnapTransitionController.h"
#include "ui/views/UICanvasView.h"

namespace kiln::test {

// Saves nothing but counts saves; a language record reads the texts given
// for its code.
class MemorySerializer : public Serializer {
public:
    bool Serialize(Serializable& serializable) override;
    bool Deserialize(Serializable& serializable) override;
    int Saves(const Serializable& serializable) const;

    std::map<std::string, engine::OrderedMap<std::string, std::string>> languages;

private:
    std::map<const Serializable*, int> mSaves;
};

// The screen the tests open the options screens from.
class HostScreen : public UIViewControllerOf<UIView> {
    KILN_REFLECT(HostScreen)
};

class OptionsTest : public ::testing::Test {
protected:
    static constexpr float StepTime = 1.0f / 30.0f;

    OptionsTest();
    ~OptionsTest() override;
    // Before the fixture's controllers go: the manager still holds them.
    void TearDown() override { manager->Shutdown(); }

    // Starts the manager with `launch` (or none) as the first screen and runs
    // until it is idle.
    void Start(UIViewController* launch = nullptr);
    void Step(float frameTime = StepTime);
    // Pushes `screen` over the host (started first when needed) and runs until idle.
    void Open(UIViewController& screen);
    // The screen's own back request, run until idle.
    void Close(UIViewController& screen);
    void RunUntilIdle(int limit = 300);

    // An object with a rectangle under `parent` (the template root when null).
    engine::GameObject* Rect(const std::string& objectName, engine::Transform* parent, engine::Vector2 size,
                             engine::Vector2 position = {});
    // A clickable button (image + button) of that size.
    engine::Button* AddButton(const std::string& objectName, engine::Transform* parent, engine::Vector2 size,
                              engine::Vector2 position = {});
    // A view template: an inactive object under the template root.
    template <typename TView>
    TView* MakeView(const std::string& uniqueId) {
        engine::GameObject* object = Rect(uniqueId, nullptr, {0.0f, 0.0f});
        auto* view = object->AddComponent<TView>();
        view->SetUniqueId(uniqueId);
        return view;
    }
    // Clicks the middle of the button through the input module.
    bool Click(const engine::Button& button);

    std::vector<std::string> Lines(engine::LogType type) const;

    engine::LogCapture capture;
    engine::Engine engine;
    engine::GameObject* applicationObject = nullptr;
    KilnApplication* application = nullptr;
    engine::GameObject* templateRoot = nullptr;
    engine::GameObject* viewRoot = nullptr;
    engine::InputModule* input = nullptr;
    UICanvasView* canvas = nullptr;
    HostScreen host;
    SnapTransitionController snap;
    std::unique_ptr<SnapOverlayTransitionController> snapOverlay;
    std::unique_ptr<UIScreenManager> manager;
    std::shared_ptr<MemorySerializer> serializer = std::make_shared<MemorySerializer>();
    LocalisationData localisation;
    ApplicationState deviceSettings;
};

}  // namespace kiln::test
