#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/ui/Selectable.h"
#include "ui/controllers/UIViewController.h"
#include "ui/transitions/UITransitionProperties.h"
#include "ui/views/UIAnimatedView.h"

namespace kiln {

class LocalisationData;

class TrainingCenterView : public UIAnimatedView {
    KILN_REFLECT(TrainingCenterView)

public:
    TrainingCenterView() = default;
    TrainingCenterView(const TrainingCenterView& other)
        : UIAnimatedView(other), CloseButton(other.CloseButton), _buttons(other._buttons) {}
    ~TrainingCenterView() override;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TrainingCenterView>(*this); }

    // May be absent: then only back navigation leaves the screen.
    engine::Ref<engine::Button> CloseButton;
    std::function<void(std::int32_t videoIndex)> OnVideoButton;
    // Button i stands for video i.
    std::vector<engine::Ref<engine::Button>> _buttons;

protected:
    void Awake() override;

private:
    void LinkButtons();
    std::vector<int> mButtonListeners;
};

// One button per training video; each opens its video dialog.
class TrainingCenterController : public UIViewControllerOf<TrainingCenterView> {
public:
    // Entry i opens the dialog of video i.
    std::vector<UITransitionProperties> _dialogTransitions;
    LocalisationData* Localisation = nullptr;

    void ShowVideo(std::int32_t videoIndex);
    void OnClosePressed() { TransitionBack(); }

protected:
    void OnBeforeTransitionIn() override;
    void OnTransitionInComplete() override;
    void OnBeforeTransitionOut() override;

private:
    int mCloseListener = 0;
};

// A screen slot that shows only its view.
class NoneController : public UIViewControllerOf<UIView> {};

// The transition record whose target is the training centre.
using TrainingCenterTransition = UITransitionPropertiesOf<UIViewController, TrainingCenterController>;

}  // namespace kiln
