#pragma once

#include <cstdint>
#include <memory>

#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "ui/controllers/UIViewController.h"
#include "ui/views/UIAnimatedView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

class LocalisationData;
class MenuState;

// The ghost settings dialog's view: four toggles and the start-offset slider,
// whose full travel stands for 1000 ms.
class GhostOptionsDialogView : public UIAnimatedView {
    KILN_REFLECT(GhostOptionsDialogView)

public:
    GhostOptionsDialogView() = default;
    GhostOptionsDialogView(const GhostOptionsDialogView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<GhostOptionsDialogView>(*this);
    }

    engine::Ref<engine::Button> CloseButton;
    engine::Ref<AnimatedToggle> GhostVisibilityToggle;
    engine::Ref<AnimatedToggle> GhostPersonalBestToggle;
    engine::Ref<AnimatedToggle> GhostBrakingVisibilityToggle;
    engine::Ref<AnimatedToggle> GhostRacingLineVisibilityToggle;
    engine::Ref<engine::Slider> GhostOffsetSlider;
    engine::Ref<engine::GameObject> _offsetWarningPanel;
    engine::Ref<LocalisedText> _ghostOffsetValueText;

    void Setup(bool visible, bool personalBest, bool brakingMarkers, bool racingLine, std::int32_t offsetMillis,
               bool showWarningOnChange);
    // The offset text (seconds with two decimals); the warning when asked for.
    virtual void OnGhostOffsetChanged(float value);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    bool mShowWarningOnChange = false;
    int mSliderListener = 0;
};

// Edits the ghost settings of the player's menu state; saves it on the way
// out only when something changed.
class GhostOptionsDialogController : public UIViewControllerOf<GhostOptionsDialogView, UIViewController> {
    KILN_REFLECT(GhostOptionsDialogController)

public:
    GhostOptionsDialogController() = default;

    bool _showWarningOnChange = false;
    // The menu state edited; none: the signed-in player's.
    MenuState* MenuStateSource = nullptr;
    // The texts' language; none: the application's.
    LocalisationData* Localisation = nullptr;

    static std::int32_t OffsetMillisForSlider(float value, float sliderMaximum);

    // The view's handlers, connected while the dialog is shown.
    void OnVisibilityToggled(bool on);
    void OnPersonalBestToggled(bool on);
    void OnBrakingMarkersToggled(bool on);
    void OnRacingLineToggled(bool on);
    void OnOffsetChanged(float value);
    void OnClose();
    bool MenuStateDirty() const { return mMenuStateDirty; }

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;

private:
    GhostOptionsDialogView* DialogView() const;
    MenuState* Menu() const;
    void Connect(bool connect);

    bool mMenuStateDirty = false;
    int mSliderListener = 0;
    int mCloseListener = 0;
};

}  // namespace kiln
