#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/LocalisationData.h"
#include "engine/fields/FieldTable.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/widgets/Buttons.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

// A left/right picker over a list of labels (string ids). The label swaps to
// the new option at the "Update" event inside the step's animation, so the
// old text stays while it slides out. It localises its own labels on every
// localisation pass.
class OptionsWidget : public engine::Component, public ILocalisationComponent, public engine::Reflected {
    KILN_REFLECT(OptionsWidget)

public:
    struct LocalisationOption {
        std::string StringId;
        std::string LocalisedText;
    };

    OptionsWidget() = default;
    // Handlers are the copy's own: they are made when it wakes.
    OptionsWidget(const OptionsWidget& other);
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<OptionsWidget>(*this); }

    std::function<void(int)> OnOptionChanged;
    bool _allowWrapAround = false;
    engine::Ref<PlayablesController> _playablesController;
    engine::Ref<LocalisedText> _label;
    engine::Ref<PlayablesButton> _previousButton;
    engine::Ref<PlayablesButton> _nextButton;

    std::string BackButtonAnimation = "Transition_Back";
    std::string ForwardButtonAnimation = "Transition_Forward";
    std::string TextUpdateAnimationName = "Update";

    void Setup(std::vector<std::string> stringIds, int initialIndex);
    // Shows `index` without raising OnOptionChanged.
    void CycleToIndex(int index);
    void CycleForward();
    void CycleBackward();

    int Index() const { return mIndex; }
    int Count() const { return static_cast<int>(mOptions.size()); }
    const std::vector<LocalisationOption>& Options() const { return mOptions; }

    // Always false, so every pass over its hierarchy localises it again.
    bool IsLocalised() const override { return mIsLocalised; }
    void Localise(LocalisationData& localisationData) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Cycle(int direction);
    void ShowOption(int index);
    // Plays the step's segment; without one the label changes at once.
    void PlayStep(const std::string& segment);
    void OnTimelineEvent(const TimelineEventMarker& marker);
    void Listen(bool listen);

    std::vector<LocalisationOption> mOptions;
    int mIndex = 0;
    bool mIsLocalised = false;
    bool mListening = false;
    int mPreviousListener = 0;
    int mNextListener = 0;
};

}  // namespace kiln
