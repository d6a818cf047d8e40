#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/Enumerations.h"
#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "frontend/options/LanguageDialog.h"
#include "frontend/options/OptionsServices.h"
#include "race/ui/ControlSchemeDesigner.h"
#include "race/ui/GhostOptionsDialog.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/views/UIView.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LocalisedText.h"
#include "ui/widgets/OptionsWidget.h"

namespace kiln {

class ControlSchemeDesignerTransition : public UITransitionToProperties<ControlSchemeDesignerController> {
    KILN_REFLECT(ControlSchemeDesignerTransition)
};

class GhostOptionsTransition : public UITransitionToProperties<GhostOptionsDialogController> {
    KILN_REFLECT(GhostOptionsTransition)
};

// The gameplay settings panel: two volume sliders with their value texts,
// the unit toggle, the quality-tier picker and the buttons to the control
// layout, language and ghost settings (the last two may be absent).
class GameplayOptionsView : public UIView {
    KILN_REFLECT(GameplayOptionsView)

public:
    GameplayOptionsView() = default;
    GameplayOptionsView(const GameplayOptionsView& other);
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<GameplayOptionsView>(*this);
    }

    engine::Ref<engine::Button> ControlsButton;
    engine::Ref<engine::Button> LanguageButton;
    engine::Ref<engine::Button> GhostOptionsButton;
    engine::Ref<engine::Slider> SFXVolumeSlider;
    engine::Ref<engine::Slider> MusicVolumeSlider;
    engine::Ref<AnimatedToggle> UnitSystemToggle;
    engine::Ref<OptionsWidget> TiersWidget;
    engine::Ref<LocalisedText> _sfxVolumeValueText;
    engine::Ref<LocalisedText> _musicVolumeValueText;
    // The sliders' range, given to both when the view wakes (the device
    // settings keep volumes from 0 to 100).
    float _minimumVolume = 0.0f;
    float _maximumVolume = 100.0f;

    void Setup(float sfxVolume, float musicVolume, const std::vector<std::string>& tiersStringIds, int selectedTier,
               UnitSystem units);

    // The value texts follow their sliders.
    virtual void OnSFXVolumeChanged(float value);
    virtual void OnMusicVolumeChanged(float value);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    int mSFXListener = 0;
    int mMusicListener = 0;
};

// The panel's logic over any view derived from GameplayOptionsView. Volumes
// apply at once; the tier and the units apply once the panel has left, and
// the device settings are saved then when anything changed.
class GameplayOptionsControllerCore : public UIViewController {
public:
    ControlSchemeDesignerTransition _controlSchemeDesignerTransition;
    LanguageDialogTransition _setLanguageTransition;
    GhostOptionsTransition _ghostOptionsTransition;
    std::string TierStringIdTemplate = "QUALITY_LEVEL_SETTING_{0}";
    OptionsServices Services;

    const std::vector<std::string>& TierStringIds() const { return mTierStringIds; }
    int DesiredTierIndex() const { return mDesiredTierIndex; }
    bool ApplicationStateDirty() const { return mApplicationStateDirty; }

    void OnControlsPressed();
    void OnLanguagePressed();
    void OnGhostOptionsPressed();

    virtual void OnDidApplyTier() {}
    virtual void OnSFXVolumeChanged(float value);
    virtual void OnMusicVolumeChanged(float value);
    virtual void OnTierChanged(int tierIndex);
    virtual void OnUnitSystemChanged(bool toggled);

protected:
    GameplayOptionsControllerCore() = default;

    // The view as the panel's view type; null when it is of another type.
    GameplayOptionsView* OptionsView() const { return dynamic_cast<GameplayOptionsView*>(UIViewController::View()); }

    void OnFirstTimeAddedToHeirarchy() override;
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;
    void OnTransitionOutComplete() override;

private:
    void Listen(bool listen);

    std::vector<std::string> mTierStringIds;
    bool mApplicationStateDirty = false;
    bool mLocalisationChanged = false;
    int mDesiredTierIndex = 0;
    // The option shown on entry: only a choice that differs from it is applied.
    int mShownTierIndex = 0;
    int mSFXListener = 0;
    int mMusicListener = 0;
    int mControlsListener = 0;
    int mLanguageListener = 0;
    int mGhostOptionsListener = 0;
};

template <typename TView>
class GameplayOptionsControllerBase : public UIViewControllerOf<TView, GameplayOptionsControllerCore> {
protected:
    GameplayOptionsControllerBase() = default;
};

// The options screen's gameplay tab.
class GameplayOptionsController : public GameplayOptionsControllerBase<GameplayOptionsView> {
    KILN_REFLECT(GameplayOptionsController)

public:
    GameplayOptionsController() = default;
};

}  // namespace kiln
