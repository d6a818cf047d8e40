#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/scene/Object.h"
#include "ui/views/UIAnimatedView.h"

namespace engine {
class Button;
}

namespace kiln {

class LocalisedText;
class PlayablesController;

// What the login screen shows: its four buttons, the error text and the
// animation segment of its state. The message is an already localised text.
// Buttons other than Retry may be absent from a view: such a button is never
// shown. The state is kept as a record too, so a screen without its view yet
// (and the run's report) can read what it shows.
class LoginView : public UIAnimatedView {
    KILN_REFLECT(LoginView)

public:
    static constexpr std::string_view IdleAnimation = "State_Login";
    static constexpr std::string_view ConnectingAnimation = "State_Connecting";
    static constexpr std::string_view ConnectedAnimation = "State_Connected";

    // One of the four states.
    struct State {
        bool Retry = false;
        bool NewGame = false;
        bool Device = false;
        bool PlayFab = false;
        bool ErrorShown = false;
        std::string ErrorText;
        std::string Segment;

        static State Login(bool isNewGame, const std::string& message);
        static State Connecting();
        static State RetryWith(const std::string& message);
        static State Connected();
        // Whether any button waits for the player.
        bool AwaitsInput() const { return Retry || NewGame || Device || PlayFab; }
    };

    LoginView() = default;
    LoginView(const LoginView& other) = default;
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<LoginView>(*this); }

    engine::Ref<engine::Button> RetryButton;
    engine::Ref<engine::Button> NewGameButton;
    engine::Ref<engine::Button> DeviceButton;
    engine::Ref<engine::Button> PlayFabButton;
    engine::Ref<LocalisedText> _errorText;
    engine::Ref<kiln::PlayablesController> _connectivityPlayablesController;

    void ShowLoginState(bool isNewGame, const std::string& message) { Show(State::Login(isNewGame, message)); }
    void ShowConnectingState() { Show(State::Connecting()); }
    void ShowRetryState(const std::string& message) { Show(State::RetryWith(message)); }
    void ShowConnectedState() { Show(State::Connected()); }

    // Shows the state on the view's objects; a button the view lacks stays
    // absent, and the record says so.
    void Show(const State& state);
    const State& Shown() const { return mShown; }

private:
    State mShown;
};

}  // namespace kiln
