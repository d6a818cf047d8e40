#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/loop/FrameTimingManager.h"
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"

namespace kiln {

// A text showing the current frame rate (and the time scale when it is not
// 1), coloured by the warning and error thresholds, and optionally the CPU
// and GPU frame times. Acts only where a scene places it.
class FPSLabel : public engine::Component {
public:
    // Shared by every label; nothing in the game sets it.
    static inline bool ShowFrameTimings = false;

    static constexpr std::string_view FPSString = "{0}fps";
    static constexpr std::string_view FPSTimeScaleString = "{0}fps (x{1:1})";
    static constexpr std::string_view TimingString = "c: {0:1}ms, g: {1:1}ms";

    int _fpsWarn = 25;
    int _fpsError = 20;
    engine::Ref<engine::Text> _fpsText;
    engine::Ref<engine::Text> _timingText;  // may be absent

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<FPSLabel>(*this); }

    // The label's formats give a bare decimal count after the colon ("{1:1}"
    // is one decimal); the text system spells that "F1". Other specifiers
    // are left as they are.
    static std::string WithFixedDecimals(std::string_view format);

protected:
    void Update() override;

private:
    std::array<engine::FrameTiming, 1> mFrameTimings{};
};

}  // namespace kiln
