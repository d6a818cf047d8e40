#include "frontend/LoginView.h"

namespace kiln {

void LoginView::Set(bool retry, bool newGame, bool device, bool playFab, bool errorShown, std::string errorText,
                    std::string_view segment) {
    mRetry = retry;
    mNewGame = newGame && HasNewGameButton;
    mDevice = device && HasDeviceButton;
    mPlayFab = playFab && HasPlayFabButton;
    mErrorShown = errorShown;
    mErrorText = std::move(errorText);
    mSegment = std::string(segment);
}

void LoginView::ShowLoginState(bool isNewGame, const std::string& message) {
    Set(false, isNewGame, !isNewGame, true, true, message, IdleAnimation);
}

void LoginView::ShowConnectingState() { Set(false, false, false, false, false, {}, ConnectingAnimation); }

void LoginView::ShowRetryState(const std::string& message) {
    Set(true, false, false, false, true, message, IdleAnimation);
}

void LoginView::ShowConnectedState() { Set(false, false, false, false, false, {}, ConnectedAnimation); }

}  // namespace kiln
