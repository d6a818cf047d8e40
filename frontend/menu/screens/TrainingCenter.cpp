/*
 * Runs a screen with one button per video: the view turns presses into a video index, and the
 * controller answers with the transition stored at that index. The view links its buttons once on
 * waking, while the controller attaches its callbacks after the transition in and detaches them
 * before the transition out.
 */
#include "frontend/menu/screens/TrainingCenter.h"

#include "core/log/Logger.h"
#include "data/LocalisationData.h"

namespace kiln {

TrainingCenterView::~TrainingCenterView() {
    // Both sizes bound the loop because the listener list stays empty until Awake has run.
    for (std::size_t index = 0; index < mButtonListeners.size() && index < _buttons.size(); ++index) {
        if (_buttons[index]) _buttons[index]->onClick.RemoveListener(mButtonListeners[index]);
    }
}

void TrainingCenterView::Awake() {
    UIAnimatedView::Awake();
    LinkButtons();
}

void TrainingCenterView::LinkButtons() {
    mButtonListeners.assign(_buttons.size(), 0);
    for (std::size_t index = 0; index < _buttons.size(); ++index) {
        if (!_buttons[index]) continue;
        const auto videoIndex = static_cast<std::int32_t>(index);
        // The handler is looked up at press time, so a press while none is set does nothing.
        mButtonListeners[index] = _buttons[index]->onClick.AddListener([this, videoIndex] {
            if (OnVideoButton) OnVideoButton(videoIndex);
        });
    }
}

void TrainingCenterController::ShowVideo(std::int32_t videoIndex) {
    // The sign test comes first, since -1 cast to an unsigned index would be huge; with three
    // transitions, 0 to 2 pass and 3 is logged.
    if (videoIndex >= 0 && videoIndex < static_cast<std::int32_t>(_dialogTransitions.size())) {
        Transition(_dialogTransitions[static_cast<std::size_t>(videoIndex)]);
    } else {
        Logger::LogError("No video transition for index {0}.", {std::to_string(videoIndex)});
    }
}

void TrainingCenterController::OnBeforeTransitionIn() {
    if (Localisation != nullptr && View() != nullptr) Localisation->LocaliseTransformHeirarchy(*View()->transform(), true);
}

void TrainingCenterController::OnTransitionInComplete() {
    TrainingCenterView* view = View();
    if (view == nullptr) return;
    if (view->CloseButton) mCloseListener = view->CloseButton->onClick.AddListener([this] { OnClosePressed(); });
    view->OnVideoButton = [this](std::int32_t videoIndex) { ShowVideo(videoIndex); };
}

void TrainingCenterController::OnBeforeTransitionOut() {
    TrainingCenterView* view = View();
    if (view == nullptr) return;
    if (view->CloseButton && mCloseListener != 0) view->CloseButton->onClick.RemoveListener(mCloseListener);
    mCloseListener = 0;
    view->OnVideoButton = nullptr;
}

}  // namespace kiln
