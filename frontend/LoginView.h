#pragma once

#include <string>
#include <string_view>

namespace kiln {

// What the login screen shows: its four buttons, the error text and the
// animation segment of its state. The message is an already localised text.
// Buttons other than Retry may be absent from a view (Has... false): such a
// button is never shown.
class LoginView {
public:
    static constexpr std::string_view IdleAnimation = "State_Login";
    static constexpr std::string_view ConnectingAnimation = "State_Connecting";
    static constexpr std::string_view ConnectedAnimation = "State_Connected";

    bool HasNewGameButton = true;
    bool HasDeviceButton = true;
    bool HasPlayFabButton = true;

    void ShowLoginState(bool isNewGame, const std::string& message);
    void ShowConnectingState();
    void ShowRetryState(const std::string& message);
    void ShowConnectedState();

    bool RetryShown() const { return mRetry; }
    bool NewGameShown() const { return mNewGame; }
    bool DeviceShown() const { return mDevice; }
    bool PlayFabShown() const { return mPlayFab; }
    bool ErrorShown() const { return mErrorShown; }
    const std::string& ErrorText() const { return mErrorText; }
    const std::string& Segment() const { return mSegment; }
    // Whether any button waits for the player.
    bool AwaitsInput() const { return mRetry || mNewGame || mDevice || mPlayFab; }

private:
    void Set(bool retry, bool newGame, bool device, bool playFab, bool errorShown, std::string errorText,
             std::string_view segment);

    bool mRetry = false;
    bool mNewGame = false;
    bool mDevice = false;
    bool mPlayFab = false;
    bool mErrorShown = false;
    std::string mErrorText;
    std::string mSegment;
};

}  // namespace kiln
