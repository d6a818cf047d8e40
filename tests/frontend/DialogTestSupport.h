#pragma once

// A screen manager with one opener screen, driven frame by frame, for the
// dialog tests: the opener pushes a dialog and records the focus tags it
// gets back; views are made in code with named buttons and texts.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/app/KilnApplication.h"
#include "data/LocalisationData.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Selectable.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/controllers/UIViewController.h"
#include "ui/screens/UIScreenManager.h"
#include "ui/transitions/SnapTransitionController.h"
#include "ui/views/UICanvasView.h"
#include "ui/views/UIView.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln::test {

class OpenerScreen : public UIViewControllerOf<UIView> {
    KILN_REFLECT(OpenerScreen)

public:
    OpenerScreen();
    using UIViewController::Transition;
    std::vector<std::string> regainedTags;

protected:
    void OnFocusRegained(const std::string& focusTag) override { regainedTags.push_back(focusTag); }
};

class DialogTest : public AssetTest {
protected:
    DialogTest();
    ~DialogTest() override;

    // An inactive template object under the templates root; copies start active.
    engine::GameObject* TemplateObject(const std::string& objectName);
    // A child of `parent` with a component T.
    template <typename T>
    T* Child(engine::GameObject* parent, const std::string& childName) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(childName);
        object->transform()->SetParent(parent->transform());
        return object->AddComponent<T>();
    }
    // A view template of type T with the unique id `uniqueId`.
    template <typename T>
    T* MakeView(const std::string& uniqueId) {
        engine::GameObject* object = TemplateObject(uniqueId);
        T* view = object->AddComponent<T>();
        view->SetUniqueId(uniqueId);
        return view;
    }

    // Readies a controller asset made in code with its view template.
    template <typename TController, typename TView>
    void Prepare(TController& controller, TView* viewTemplate) {
        controller._viewObject = viewTemplate;
        controller._loadOption = UIViewCache::UIViewLoadOption::Global;
        controller.SetName(viewTemplate->name());
        engine::detail::EnableDataAsset(controller);
    }

    // A controller that outlives the screen manager's shutdown.
    template <typename T>
    T& Own() {
        auto controller = std::make_unique<T>();
        T& made = *controller;
        owned.push_back(std::move(controller));
        return made;
    }

    void Step();
    void RunUntilIdle(int limit = 300);
    // The opener pushes `dialog` with the focus tag and the run settles.
    void Open(UIViewController& dialog, const std::string& focusTag = "dialog");
    void Open(const UITransitionProperties& request);
    // The opener's push of a dialog over itself on its stack.
    static UITransitionProperties PushRequest(UIViewController& dialog, const std::string& focusTag);
    void Back();
    // The instanced view's button or text by object name.
    engine::Button* Button(UIViewController& controller, const std::string& objectName) const;
    LocalisedText* Text(UIView* view, const std::string& objectName) const;
    void Click(UIViewController& controller, const std::string& objectName);
    std::string Shown(UIView* view, const std::string& objectName) const;

    std::vector<std::unique_ptr<UIController>> owned;
    engine::GameObject* templatesRoot = nullptr;
    engine::GameObject* applicationObject = nullptr;
    KilnApplication* application = nullptr;
    engine::GameObject* viewRoot = nullptr;
    UICanvasView* canvas = nullptr;
    SnapTransitionController snap;
    SnapOverlayTransitionController overlaySnap;
    LocalisationData localisation;
    std::unique_ptr<UIScreenManager> manager;
    std::unique_ptr<OpenerScreen> opener;
};

}  // namespace kiln::test
