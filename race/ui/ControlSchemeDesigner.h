#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/MenuState.h"
#include "engine/math/Rect.h"
#include "engine/scene/Object.h"
#include "engine/scene/RectTransform.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LayoutWidgets.h"
#include "ui/widgets/OptionsWidget.h"

namespace kiln {

// The screen where the player places the touch buttons: authored layout
// presets plus one custom layout, four draggable rectangles and an
// accelerator toggle; overlapping rectangles lock Apply.
class ControlSchemeDesignerView : public UIAnimatedView {
    KILN_REFLECT(ControlSchemeDesignerView)

public:
    struct ControlSchemePreset {
        std::string StringId;
        bool ShowAccelerator = false;
        engine::Ref<engine::RectTransform> Left, Right, Brake, Accelerator;
    };

    ControlSchemeDesignerView() = default;
    ControlSchemeDesignerView(const ControlSchemeDesignerView& other);
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<ControlSchemeDesignerView>(*this);
    }

    engine::Ref<PlayablesButton> ApplyButton, CancelButton;
    engine::Ref<engine::RectTransform> _leftContainer, _rightContainer, _brakeContainer, _acceleratorContainer;
    engine::Ref<AnimatedToggle> _acceleratorToggle;
    engine::Ref<OptionsWidget> _optionsWidget;
    std::vector<ControlSchemePreset> _presets;
    ControlSchemePreset _customControlScheme;
    std::string DefaultButtonState = "Default";
    std::string LockedButtonState = "Locked";
    std::string AlertButtonState = "Alert";

    bool HasError() const { return mHasError; }
    int CustomIndex() const { return static_cast<int>(_presets.size()); }
    int PresetIndex() const { return _optionsWidget ? _optionsWidget->Index() : CustomIndex(); }
    bool EditingCustom() const { return PresetIndex() >= CustomIndex(); }

    void Setup(const std::optional<UserTouchInputControlScheme>& userControlScheme, int activeControlSchemeIndex);
    UserTouchInputControlScheme GenerateControlScheme();
    void ApplyPreset();
    // Screen rectangles, all four values rounded down; touching is not overlapping.
    static bool Overlaps(const engine::RectTransform& a, const engine::RectTransform& b);
    static engine::Rect FlooredScreenRect(const engine::RectTransform& rect);
    // The per-frame checks; the engine calls it through Update.
    void Refresh();

protected:
    void Awake() override;
    void Update() override { Refresh(); }

private:
    static void SetAnchorAndPivot(engine::RectTransform& rect);
    static void CopyRect(const engine::RectTransform& source, engine::RectTransform& container);
    static void SetButtonState(PlayablesButton* button, const std::string& state);

    struct Container {
        engine::Ref<engine::RectTransform> Rect;
        engine::Ref<PlayablesButton> Button;
        engine::Ref<DraggablePanel> Panel;
    };
    std::array<Container, 4> mContainers;
    std::vector<std::string> mControlStringIds;
    bool mHasError = false;
};

KILN_DECLARE_VALUE_RECORD(ControlSchemeDesignerView::ControlSchemePreset)

// Opens the designer over the player's menu state and stores the layout on Apply.
class ControlSchemeDesignerController : public UIViewControllerOf<ControlSchemeDesignerView> {
    KILN_REFLECT(ControlSchemeDesignerController)

public:
    UITransitionProperties _dialogueTransition;
    bool ShowTutorial = false;
    MenuState* Menu = nullptr;
    // The texts' language; none: the application's.
    LocalisationData* Localisation = nullptr;
    // Where the tutorial dialogue and the way back go; by default the
    // controller's own Transition and TransitionBack.
    std::function<void(const UITransitionProperties&)> TakeTransition;
    std::function<void()> GoBack;

    void Prepare(ControlSchemeDesignerView* view);
    void Attach(ControlSchemeDesignerView* view);
    void Detach(ControlSchemeDesignerView* view);
    void Apply(ControlSchemeDesignerView* view);
    void Cancel();

protected:
    void OnBeforeTransitionIn() override { Prepare(View()); }
    void OnTransitionInComplete() override { Attach(View()); }
    void OnBeforeTransitionOut() override { Detach(View()); }
    void OnTransitionOutComplete() override { ShowTutorial = false; }

private:
    void Back();
    int mApplyListener = -1;
    int mCancelListener = -1;
};

}  // namespace kiln
