/*
 * Shows the player's ghost settings and writes changes back to the menu state. Before the dialog
 * appears the controller fills the view through Setup; its own handlers are connected once the
 * transition in is complete and removed before the transition out. Each handler changes the menu
 * state at once and marks it dirty, and the state is serialized after the dialog has gone. The
 * offset slider has two listeners: the view's, which refreshes the text and warning, and the
 * controller's, which stores the milliseconds.
 */
#include "race/ui/GhostOptionsDialog.h"

#include "core/app/KilnApplication.h"
#include "core/session/PlayFabPlayerSession.h"
#include "data/MenuState.h"
#include "engine/math/Mathf.h"
#include "ui/dialogs/GenericDialogs.h"

namespace kiln {

KILN_FIELD_TABLE(GhostOptionsDialogView, UIAnimatedView, KILN_FIELD(CloseButton), KILN_FIELD(GhostVisibilityToggle),
                 KILN_FIELD(GhostPersonalBestToggle), KILN_FIELD(GhostBrakingVisibilityToggle),
                 KILN_FIELD(GhostRacingLineVisibilityToggle), KILN_FIELD(GhostOffsetSlider),
                 KILN_FIELD(_offsetWarningPanel), KILN_FIELD(_ghostOffsetValueText))
KILN_FIELD_TABLE(GhostOptionsDialogController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption), KILN_FIELD(_showWarningOnChange))

// ---------------------------------------------------------------------------
// The view

void GhostOptionsDialogView::Awake() {
    UIAnimatedView::Awake();
    // This listener stays from Awake to OnDestroy, unlike the controller's, which is there only
    // while the dialog is shown.
    if (engine::Slider* slider = GhostOffsetSlider.Get()) {
        mSliderListener = slider->onValueChanged.AddListener([this](float value) { OnGhostOffsetChanged(value); });
    }
}

void GhostOptionsDialogView::OnDestroy() {
    if (engine::Slider* slider = GhostOffsetSlider.Get(); slider != nullptr && mSliderListener != 0) {
        slider->onValueChanged.RemoveListener(mSliderListener);
    }
    UIAnimatedView::OnDestroy();
}

void GhostOptionsDialogView::Setup(bool visible, bool personalBest, bool brakingMarkers, bool racingLine,
                                   std::int32_t offsetMillis, bool showWarningOnChange) {
    // Must be stored before OnGhostOffsetChanged runs below, since that method reads it.
    mShowWarningOnChange = showWarningOnChange;
    if (AnimatedToggle* toggle = GhostVisibilityToggle.Get()) toggle->SetInitialState(visible);
    if (AnimatedToggle* toggle = GhostPersonalBestToggle.Get()) toggle->SetInitialState(personalBest);
    if (AnimatedToggle* toggle = GhostBrakingVisibilityToggle.Get()) toggle->SetInitialState(brakingMarkers);
    if (AnimatedToggle* toggle = GhostRacingLineVisibilityToggle.Get()) toggle->SetInitialState(racingLine);
    float value = 0.0f;
    if (engine::Slider* slider = GhostOffsetSlider.Get()) {
        // The inverse of OffsetMillisForSlider: 250 ms gives 0.25 on a slider with a maximum of 1,
        // and 2.5 on one with a maximum of 10.
        value = static_cast<float>(offsetMillis) * slider->maxValue() / 1000.0f;
        // Filling the slider is not a player's change, so no listener is told; the text is
        // refreshed by the direct call below instead.
        slider->SetValueWithoutNotify(value);
        // Read back so that the text shows the value the slider actually holds.
        value = slider->value();
    }
    OnGhostOffsetChanged(value);
    // Has to follow the refresh above, which shows the panel when warnings are on. The dialog so
    // opens without the warning, and the first change of the slider brings it up.
    if (engine::GameObject* panel = _offsetWarningPanel.Get()) panel->SetActive(false);
}

void GhostOptionsDialogView::OnGhostOffsetChanged(float value) {
    const engine::Slider* slider = GhostOffsetSlider.Get();
    const float maximum = slider != nullptr ? slider->maxValue() : 1.0f;
    // Hundredths of a second, halves to even.
    const float hundredths = engine::Mathf::RoundToEven(1000.0f / maximum * value * 0.1f);
    if (LocalisedText* text = _ghostOffsetValueText.Get()) text->SetParameter(hundredths * 0.01f, 0);
    // Once shown, the panel stays up through further changes until Setup hides it again.
    if (engine::GameObject* panel = _offsetWarningPanel.Get(); panel != nullptr && mShowWarningOnChange) {
        panel->SetActive(true);
    }
}

// ---------------------------------------------------------------------------
// The controller

std::int32_t GhostOptionsDialogController::OffsetMillisForSlider(float value, float sliderMaximum) {
    // The cast drops the fraction, while the view's text rounds: with a maximum of 1, a value of
    // 0.2567 is stored as 256 ms and displayed as 0.26.
    return static_cast<std::int32_t>(1000.0f / sliderMaximum * value);
}

// Null when there is no view or it is of another type, so callers check the result.
GhostOptionsDialogView* GhostOptionsDialogController::DialogView() const {
    return dynamic_cast<GhostOptionsDialogView*>(View());
}

// An explicitly set source wins over the session's state. The lookup is repeated on each call and
// gives null without an application or a player session.
MenuState* GhostOptionsDialogController::Menu() const {
    if (MenuStateSource != nullptr) return MenuStateSource;
    KilnApplication* application = Application();
    if (application == nullptr || !application->PlayerSession()) return nullptr;
    return application->PlayerSession()->GetSerializable<MenuState>();
}

void GhostOptionsDialogController::OnBeforeTransitionIn() {
    // A controller can be shown more than once, so changes from an earlier showing must not cause
    // a save in this one.
    mMenuStateDirty = false;
    GhostOptionsDialogView* view = DialogView();
    const MenuState* menu = Menu();
    if (view != nullptr && menu != nullptr) {
        view->Setup(menu->GhostVisibilityOn, menu->GhostPersonalBest, menu->GhostBrakingVisibilityOn,
                    menu->GhostRacingLineVisibilityOn, menu->GhostPlaybackOffsetMillis, _showWarningOnChange);
    }
    LocaliseView(view, Localisation, Application());
}

// Adds or removes the controller's handlers on the view's controls. Toggles have a single handler
// slot, which is assigned or emptied; the slider and the button keep listener lists, so their ids
// are held for removal.
void GhostOptionsDialogController::Connect(bool connect) {
    GhostOptionsDialogView* view = DialogView();
    if (view == nullptr) return;
    auto wire = [connect](AnimatedToggle* toggle, std::function<void(bool)> handler) {
        if (toggle != nullptr) toggle->OnToggled = connect ? std::move(handler) : nullptr;
    };
    wire(view->GhostVisibilityToggle.Get(), [this](bool on) { OnVisibilityToggled(on); });
    wire(view->GhostPersonalBestToggle.Get(), [this](bool on) { OnPersonalBestToggled(on); });
    wire(view->GhostBrakingVisibilityToggle.Get(), [this](bool on) { OnBrakingMarkersToggled(on); });
    wire(view->GhostRacingLineVisibilityToggle.Get(), [this](bool on) { OnRacingLineToggled(on); });
    if (engine::Slider* slider = view->GhostOffsetSlider.Get()) {
        if (connect) {
            mSliderListener = slider->onValueChanged.AddListener([this](float value) { OnOffsetChanged(value); });
        } else if (mSliderListener != 0) {
            // Removes the controller's listener by its id, leaving the view's own in place.
            slider->onValueChanged.RemoveListener(mSliderListener);
            mSliderListener = 0;
        }
    }
    if (engine::Button* close = view->CloseButton.Get()) {
        if (connect) {
            mCloseListener = close->onClick.AddListener([this] { OnClose(); });
        } else if (mCloseListener != 0) {
            close->onClick.RemoveListener(mCloseListener);
            mCloseListener = 0;
        }
    }
}

// Setup has already run by now, so filling in the stored values cannot mark the menu state dirty.
void GhostOptionsDialogController::OnTransitionInComplete() { Connect(true); }
void GhostOptionsDialogController::OnBeforeTransitionOut() { Connect(false); }

void GhostOptionsDialogController::OnTransitionOutComplete() {
    MenuState* menu = Menu();
    // However many settings were changed, they are saved in one go here; a visit without changes
    // writes nothing.
    if (mMenuStateDirty && menu != nullptr) menu->Serialize();
}

void GhostOptionsDialogController::OnVisibilityToggled(bool on) {
    if (MenuState* menu = Menu()) menu->GhostVisibilityOn = on;
    mMenuStateDirty = true;
}

void GhostOptionsDialogController::OnPersonalBestToggled(bool on) {
    if (MenuState* menu = Menu()) menu->GhostPersonalBest = on;
    mMenuStateDirty = true;
}

void GhostOptionsDialogController::OnBrakingMarkersToggled(bool on) {
    if (MenuState* menu = Menu()) menu->GhostBrakingVisibilityOn = on;
    mMenuStateDirty = true;
}

void GhostOptionsDialogController::OnRacingLineToggled(bool on) {
    if (MenuState* menu = Menu()) menu->GhostRacingLineVisibilityOn = on;
    mMenuStateDirty = true;
}

void GhostOptionsDialogController::OnOffsetChanged(float value) {
    const GhostOptionsDialogView* view = DialogView();
    const engine::Slider* slider = view != nullptr ? view->GhostOffsetSlider.Get() : nullptr;
    // Without the slider its maximum is unknown and the value cannot be converted, so nothing is
    // stored or marked dirty.
    if (slider == nullptr) return;
    if (MenuState* menu = Menu()) menu->GhostPlaybackOffsetMillis = OffsetMillisForSlider(value, slider->maxValue());
    mMenuStateDirty = true;
}

// Nothing needs committing here, because the handlers have already written their changes to the
// menu state.
void GhostOptionsDialogController::OnClose() { TransitionBack(); }

}  // namespace kiln
