#pragma once

#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "race/controls/IInputBinding.h"

namespace kiln {

// One on-screen button of the race HUD. Only its pressed state is kept here;
// the touch tests and state animations come with the HUD.
class TouchButton : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<TouchButton>(*this); }

    bool Pressed = false;
};

// The HUD's buttons as an input source: left wins over right, and with
// auto-accelerate the throttle is always full.
class TouchButtonsInputBinding : public engine::Component, public IInputBinding {
public:
    std::unique_ptr<engine::Component> Clone() const override {
        return std::make_unique<TouchButtonsInputBinding>(*this);
    }

    bool _autoAccelerate = true;
    engine::Ref<TouchButton> _restartButton;
    engine::Ref<TouchButton> _brakeButton;
    engine::Ref<TouchButton> _acceleratorButton;
    engine::Ref<TouchButton> _steerLeftButton;
    engine::Ref<TouchButton> _steerRightButton;

    bool AutoAccelerate() const override { return _autoAccelerate; }
    float Steering() const override;
    float Throttle() const override;
    float Brake() const override;
    bool Restart() const override;

private:
    static bool IsPressed(const engine::Ref<TouchButton>& button) { return button && button->Pressed; }
};

}  // namespace kiln
