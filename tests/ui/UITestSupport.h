#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/controllers/IUIScreenManager.h"
#include "ui/controllers/UIOverlayController.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UITabView.h"
#include "ui/views/UIView.h"
#include "ui/views/UIViewCache.h"

namespace kiln::test {

// A view component that counts how it is switched.
class TestViewComponent : public UIViewComponent, public IUIPreloadViewComponent {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TestViewComponent>(*this); }
    void Load() override { ++loads; }
    int loads = 0;
};

// A tab view that remembers which tab it was told to show.
class RecordingTabView : public UITabView {
    KILN_REFLECT(RecordingTabView)

public:
    RecordingTabView() = default;
    RecordingTabView(const RecordingTabView& other) : UITabView(other) {}
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RecordingTabView>(*this); }
    void SetTabSelected(int index) override { selected.push_back(index); }
    std::vector<int> selected;
};

void RegisterUITestTypes();

// The part of the screen manager controllers use.
class FakeUIScreenManager : public IUIScreenManager {
public:
    KilnApplication* Application() const override { return nullptr; }
    UIViewCache* GetUIViewCache() const override { return cache; }
    engine::Transform* RootViewTransform() const override { return root; }
    void ShowOverlay(UIOverlayController& controller, const UIOverlayTransitionController*) override {
        shown.push_back(&controller);
    }
    void HideOverlay(UIOverlayController& controller, const UIOverlayTransitionController*) override {
        hidden.push_back(&controller);
    }

    UIViewCache* cache = nullptr;
    engine::Transform* root = nullptr;
    std::vector<UIOverlayController*> shown;
    std::vector<UIOverlayController*> hidden;
};

// A running engine and asset system over tests/fixtures/ui, a root canvas
// object with a view cache, and the log lines written meanwhile.
class UITest : public AssetTest {
protected:
    UITest();

    // A template loaded by address; held until the test ends.
    UIView* Template(const std::string& address);
    std::vector<std::string> Lines(engine::LogType type) const;
    std::vector<std::string> Warnings() const { return Lines(engine::LogType::Warning); }
    std::vector<std::string> Errors() const { return Lines(engine::LogType::Error); }

    engine::GameObject* rootObject = nullptr;
    UIViewCache* cache = nullptr;
    FakeUIScreenManager screenManager;
    std::vector<engine::AssetHandle<UIView>> templates;
};

}  // namespace kiln::test
