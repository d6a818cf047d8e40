/*
 * Keeps the look of each login state as one fixed record and applies a record to the view's
 * objects. A caller picks a state by its factory and passes the record to Show, which copies it,
 * corrects the copy for buttons the view lacks and leaves it readable through Shown().
 */
#include "frontend/LoginView.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Selectable.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/widgets/LocalisedText.h"

namespace kiln {

KILN_FIELD_TABLE(LoginView, UIAnimatedView, KILN_FIELD(RetryButton), KILN_FIELD(NewGameButton),
                 KILN_FIELD(DeviceButton), KILN_FIELD(PlayFabButton), KILN_FIELD(_errorText),
                 KILN_FIELD(_connectivityPlayablesController))

LoginView::State LoginView::State::Login(bool isNewGame, const std::string& message) {
    // The values fill State by position, so they must keep its declaration order. Login(true, m)
    // offers NewGame and PlayFab, Login(false, m) offers Device and PlayFab.
    return State{false, isNewGame, !isNewGame, true, true, message, std::string(IdleAnimation)};
}

LoginView::State LoginView::State::Connecting() {
    return State{false, false, false, false, false, {}, std::string(ConnectingAnimation)};
}

LoginView::State LoginView::State::RetryWith(const std::string& message) {
    return State{true, false, false, false, true, message, std::string(IdleAnimation)};
}

LoginView::State LoginView::State::Connected() {
    return State{false, false, false, false, false, {}, std::string(ConnectedAnimation)};
}

void LoginView::Show(const State& state) {
    mShown = state;
    // The flag comes in by reference so that a missing button clears it in mShown, which
    // AwaitsInput() then reads correctly.
    const auto show = [](engine::Button* button, bool& shown) {
        if (button == nullptr) {
            shown = false;
            return;
        }
        button->gameObject()->SetActive(shown);
    };
    show(RetryButton.Get(), mShown.Retry);
    show(NewGameButton.Get(), mShown.NewGame);
    show(DeviceButton.Get(), mShown.Device);
    show(PlayFabButton.Get(), mShown.PlayFab);
    if (LocalisedText* text = _errorText.Get()) {
        text->gameObject()->SetActive(mShown.ErrorShown);
        text->SetLocalisedText(mShown.ErrorText);
    }
    if (kiln::PlayablesController* playables = _connectivityPlayablesController.Get()) playables->Play(mShown.Segment);
}

}  // namespace kiln
