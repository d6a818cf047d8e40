/*
 * Shows the stored gameplay settings in a panel and carries the player's changes back to the sound
 * engine, the localisation, the performance tier and the saved settings. The controller builds the
 * tier labels once, fills the view before each entry and attaches its own handlers only while the
 * panel is fully in. Handlers record what changed in two flags and a wanted tier index, and the
 * code that runs after the panel has left reads these to decide what to apply and whether to save.
 * The view keeps separate slider listeners of its own, for as long as it lives, so its value texts
 * move without the controller.
 */
#include "frontend/options/GameplayOptions.h"

#include <algorithm>

#include "data/ApplicationState.h"
#include "data/Globals.h"
#include "data/LocalisationData.h"
#include "engine/audio/SoundEngine.h"
#include "engine/text/Format.h"
#include "ui/controllers/IUIScreenManager.h"
#include "vehicles/PerformanceSettings.h"

namespace kiln {

KILN_FIELD_TABLE(ControlSchemeDesignerTransition, UITransitionProperties)
KILN_FIELD_TABLE(GhostOptionsTransition, UITransitionProperties)
KILN_FIELD_TABLE(GameplayOptionsView, UIView, KILN_FIELD(ControlsButton), KILN_FIELD(LanguageButton),
                 KILN_FIELD(GhostOptionsButton), KILN_FIELD(SFXVolumeSlider), KILN_FIELD(MusicVolumeSlider),
                 KILN_FIELD(UnitSystemToggle), KILN_FIELD(TiersWidget), KILN_FIELD(_sfxVolumeValueText),
                 KILN_FIELD(_musicVolumeValueText), KILN_FIELD(_minimumVolume), KILN_FIELD(_maximumVolume))
KILN_FIELD_TABLE(GameplayOptionsController, UIViewController, KILN_FIELD(_viewObject),
                 KILN_FIELD(_addressableViewObject), KILN_FIELD(_loadOption),
                 KILN_FIELD(_controlSchemeDesignerTransition), KILN_FIELD(_setLanguageTransition),
                 KILN_FIELD(_ghostOptionsTransition), KILN_FIELD(TierStringIdTemplate))

namespace {

// A typed exit as a request: the typed target wins when one was set in code.
template <typename TTransition>
UITransitionProperties Request(const TTransition& typed) {
    // Copying into the base type drops whatever the transition type adds, so a target held there
    // has to be carried over by hand; a null one leaves the base's target in place.
    UITransitionProperties request = typed;
    if (typed.ToController != nullptr) request.ToController = typed.ToController;
    return request;
}

// Attaches or detaches one handler, with the id as the memory between the two calls. An id of 0
// means nothing is attached, so detaching twice, or before attaching, does nothing. Attach and
// detach calls must alternate, because a second attach overwrites the id needed to remove the
// first handler.
void Wire(engine::Button* button, bool listen, int& id, std::function<void()> action) {
    if (button == nullptr) return;
    if (listen) {
        id = button->onClick.AddListener(std::move(action));
    } else if (id != 0) {
        button->onClick.RemoveListener(id);
        id = 0;
    }
}

// The slider form keeps the same id rules as the button form; the handler also receives the new
// value.
void Wire(engine::Slider* slider, bool listen, int& id, std::function<void(float)> action) {
    if (slider == nullptr) return;
    if (listen) {
        id = slider->onValueChanged.AddListener(std::move(action));
    } else if (id != 0) {
        slider->onValueChanged.RemoveListener(id);
        id = 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The view

GameplayOptionsView::GameplayOptionsView(const GameplayOptionsView& other)
    : UIView(other),
      ControlsButton(other.ControlsButton),
      LanguageButton(other.LanguageButton),
      GhostOptionsButton(other.GhostOptionsButton),
      SFXVolumeSlider(other.SFXVolumeSlider),
      MusicVolumeSlider(other.MusicVolumeSlider),
      UnitSystemToggle(other.UnitSystemToggle),
      TiersWidget(other.TiersWidget),
      _sfxVolumeValueText(other._sfxVolumeValueText),
      _musicVolumeValueText(other._musicVolumeValueText),
      _minimumVolume(other._minimumVolume),
      _maximumVolume(other._maximumVolume) {}

void GameplayOptionsView::Awake() {
    UIView::Awake();
    // A reversed pair, such as a minimum of 100 with a maximum of 0, is not passed on, and the
    // sliders keep the range they already have.
    if (_minimumVolume <= _maximumVolume) {
        for (engine::Slider* slider : {SFXVolumeSlider.Get(), MusicVolumeSlider.Get()}) {
            if (slider != nullptr) slider->SetRange(_minimumVolume, _maximumVolume);
        }
    }
    // These ids belong to the view and are distinct from the controller's ids of the same names,
    // so one slider can carry both listeners and each owner removes only its own.
    Wire(SFXVolumeSlider.Get(), true, mSFXListener, [this](float value) { OnSFXVolumeChanged(value); });
    Wire(MusicVolumeSlider.Get(), true, mMusicListener, [this](float value) { OnMusicVolumeChanged(value); });
}

void GameplayOptionsView::OnDestroy() {
    Wire(SFXVolumeSlider.Get(), false, mSFXListener, nullptr);
    Wire(MusicVolumeSlider.Get(), false, mMusicListener, nullptr);
    UIView::OnDestroy();
}

void GameplayOptionsView::Setup(float sfxVolume, float musicVolume, const std::vector<std::string>& tiersStringIds,
                                int selectedTier, UnitSystem units) {
    if (engine::Slider* slider = SFXVolumeSlider.Get()) {
        // The value is set silently so that filling the panel does not count as a change by the
        // player. No listener runs, so the value text is updated by hand on the next line, from
        // the value the slider now holds rather than the one passed in.
        slider->SetValueWithoutNotify(sfxVolume);
        OnSFXVolumeChanged(slider->value());
    }
    if (engine::Slider* slider = MusicVolumeSlider.Get()) {
        slider->SetValueWithoutNotify(musicVolume);
        OnMusicVolumeChanged(slider->value());
    }
    if (OptionsWidget* tiers = TiersWidget.Get()) tiers->Setup(tiersStringIds, selectedTier);
    // Toggle on means imperial; OnUnitSystemChanged reads the toggle the same way, so the two must
    // be changed together.
    if (AnimatedToggle* toggle = UnitSystemToggle.Get()) toggle->SetInitialState(units == UnitSystem::Imperial);
}

void GameplayOptionsView::OnSFXVolumeChanged(float value) {
    if (LocalisedText* text = _sfxVolumeValueText.Get()) text->SetParameter(value, 0);
}

void GameplayOptionsView::OnMusicVolumeChanged(float value) {
    if (LocalisedText* text = _musicVolumeValueText.Get()) text->SetParameter(value, 0);
}

// ---------------------------------------------------------------------------
// The controller

void GameplayOptionsControllerCore::OnFirstTimeAddedToHeirarchy() {
    UIViewController::OnFirstTimeAddedToHeirarchy();
    const PerformanceSettings* tiers = Services.Tiers(Application());
    int count = 1;  // tier 0 is always offered
    if (tiers != nullptr) {
        // Counts the further tiers the device offers. With four tiers of which 1 and 2 are
        // available and 3 is not, the count goes from 1 to 3 and the labels are built for 0, 1 and
        // 2.
        for (std::int32_t i = 1; i < tiers->TierCount(); ++i) {
            if (tiers->DeviceTierIsAvailable(i)) ++count;
        }
    }
    mTierStringIds.clear();
    for (int k = 0; k < count; ++k) {
        // The result is a text id to look up, not text to show, so it is formatted without regard
        // to the player's culture. The default template gives QUALITY_LEVEL_SETTING_0 for the
        // first option.
        mTierStringIds.push_back(engine::Format(engine::CultureInfo::InvariantCulture(), TierStringIdTemplate, k));
    }
}

void GameplayOptionsControllerCore::OnBeforeTransitionIn() {
    mApplicationStateDirty = false;
    mLocalisationChanged = false;
    const PerformanceSettings* tiers = Services.Tiers(Application());
    // Without performance settings the first option is shown. The clamp below needs at least one
    // label, which OnFirstTimeAddedToHeirarchy guarantees by starting its count at 1, so that
    // method must have run first.
    const int current = tiers != nullptr ? tiers->CurrentTierIndex() : 0;
    // A tier that matches no entry (-1) shows the lowest option.
    mDesiredTierIndex = std::clamp(current, 0, static_cast<int>(mTierStringIds.size()) - 1);
    // Both indices start equal, which marks the tier as untouched. If tier 4 is in force and three
    // options exist, both become 2, and leaving without a choice keeps tier 4.
    mShownTierIndex = mDesiredTierIndex;
    GameplayOptionsView* view = OptionsView();
    const ApplicationState* settings = Services.Settings(Application());
    if (view == nullptr) return;
    if (settings != nullptr) {
        view->Setup(settings->SFXVolume, settings->MusicVolume, mTierStringIds, mDesiredTierIndex, settings->Units);
    }
    // Runs after Setup so that the texts it has just filled are part of the pass.
    if (Services.Localisation != nullptr) Services.Localisation->LocaliseTransformHeirarchy(*view->transform(), false);
}

// The controller listens from the end of the entry transition until just before the exit begins,
// so input during either animation changes no setting and opens no other screen.
void GameplayOptionsControllerCore::OnTransitionInComplete() { Listen(true); }
void GameplayOptionsControllerCore::OnBeforeTransitionOut() { Listen(false); }

void GameplayOptionsControllerCore::Listen(bool listen) {
    GameplayOptionsView* view = OptionsView();
    if (view == nullptr) return;
    Wire(view->SFXVolumeSlider.Get(), listen, mSFXListener, [this](float value) { OnSFXVolumeChanged(value); });
    Wire(view->MusicVolumeSlider.Get(), listen, mMusicListener, [this](float value) { OnMusicVolumeChanged(value); });
    Wire(view->ControlsButton.Get(), listen, mControlsListener, [this] { OnControlsPressed(); });
    Wire(view->LanguageButton.Get(), listen, mLanguageListener, [this] { OnLanguagePressed(); });
    Wire(view->GhostOptionsButton.Get(), listen, mGhostOptionsListener, [this] { OnGhostOptionsPressed(); });
    if (OptionsWidget* tiers = view->TiersWidget.Get()) {
        // The tier picker and the unit toggle hold a single callback instead of a listener list,
        // so attaching replaces the previous one and detaching clears it; no id is needed.
        tiers->OnOptionChanged = listen ? std::function<void(int)>([this](int index) { OnTierChanged(index); }) : nullptr;
    }
    if (AnimatedToggle* toggle = view->UnitSystemToggle.Get()) {
        toggle->OnToggled = listen ? std::function<void(bool)>([this](bool on) { OnUnitSystemChanged(on); }) : nullptr;
    }
}

void GameplayOptionsControllerCore::OnTransitionOutComplete() {
    ApplicationState* settings = Services.Settings(Application());
    LocalisationData* localisation = Services.Localisation;
    if (mLocalisationChanged && localisation != nullptr) {
        // The units must reach the localisation before the pass below, or the texts would be
        // rebuilt with the old ones.
        if (settings != nullptr && settings->HasSetPreferredUnits) localisation->SetUnits(settings->Units);
        // The pass starts at the root view, because texts outside this panel can show units too.
        if (ScreenManager() != nullptr && ScreenManager()->RootViewTransform() != nullptr) {
            localisation->LocaliseTransformHeirarchy(*ScreenManager()->RootViewTransform(), true);
        }
    }
    PerformanceSettings* tiers = Services.Tiers(Application());
    // Only a choice the player made is applied: a tier above the offered ones,
    // or one that matches no entry, is kept when the panel is merely opened.
    if (tiers != nullptr && mDesiredTierIndex != mShownTierIndex && mDesiredTierIndex != tiers->CurrentTierIndex()) {
        // The order matters: the tier is applied first, so that CurrentTier below yields the new
        // tier for the settings. An override of OnDidApplyTier runs in between and still finds the
        // old values in the settings.
        tiers->ApplyTier(mDesiredTierIndex);
        OnDidApplyTier();
        if (settings != nullptr) {
            settings->HasCustomTier = false;
            settings->DefaultPerformanceTierIndex = mDesiredTierIndex;
            settings->CustomPerformanceTier = tiers->CurrentTier();
        }
        mApplicationStateDirty = true;
    }
    // One save covers the whole visit, however many slider steps or toggles set the flag, and a
    // visit without changes writes nothing.
    if (mApplicationStateDirty && settings != nullptr) settings->Serialize();
}

void GameplayOptionsControllerCore::OnControlsPressed() { Transition(Request(_controlSchemeDesignerTransition)); }
void GameplayOptionsControllerCore::OnLanguagePressed() { Transition(Request(_setLanguageTransition)); }
void GameplayOptionsControllerCore::OnGhostOptionsPressed() { Transition(Request(_ghostOptionsTransition)); }

void GameplayOptionsControllerCore::OnSFXVolumeChanged(float value) {
    mApplicationStateDirty = true;
    // Each slider step is heard at once, while the settings object is only updated in memory until
    // the panel has left. Without settings the volume still changes but is not kept.
    engine::SoundEngine::SetRTPCValue(Globals::Volume_SFX, value);
    if (ApplicationState* settings = Services.Settings(Application())) settings->SFXVolume = value;
}

void GameplayOptionsControllerCore::OnMusicVolumeChanged(float value) {
    mApplicationStateDirty = true;
    engine::SoundEngine::SetRTPCValue(Globals::Volume_Music, value);
    if (ApplicationState* settings = Services.Settings(Application())) settings->MusicVolume = value;
}

// Only notes the wish. Going from option 1 to 2 and back to 1 ends equal to the shown index, so no
// tier is applied on leaving.
void GameplayOptionsControllerCore::OnTierChanged(int tierIndex) { mDesiredTierIndex = tierIndex; }

void GameplayOptionsControllerCore::OnUnitSystemChanged(bool toggled) {
    mApplicationStateDirty = true;
    mLocalisationChanged = true;
    if (ApplicationState* settings = Services.Settings(Application())) {
        // Marks the units as the player's own choice; OnTransitionOutComplete hands them to the
        // localisation only when this is set.
        settings->HasSetPreferredUnits = true;
        settings->Units = toggled ? UnitSystem::Imperial : UnitSystem::Metric;
    }
}

}  // namespace kiln
