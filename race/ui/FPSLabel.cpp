/*
 * Writes the frame rate of the latest frame into a text on each update, with no averaging, and
 * colours it by the thresholds. A time scale other than 1 selects a longer format. The optional
 * second text gets the CPU and GPU times while the shared switch is on, and is emptied otherwise.
 */
#include "race/ui/FPSLabel.h"

#include "engine/loop/Time.h"
#include "engine/math/Color.h"
#include "engine/math/Mathf.h"
#include "engine/text/CultureInfo.h"
#include "engine/text/Format.h"

namespace kiln {

// Copies the format character by character and inserts an F after a colon that stands inside a
// placeholder and before a digit: "{0}fps (x{1:1})" becomes "{0}fps (x{1:F1})".
std::string FPSLabel::WithFixedDecimals(std::string_view format) {
    std::string result;
    result.reserve(format.size() + 2);
    bool inPlaceholder = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        result += c;
        const bool doubled = i + 1 < format.size() && format[i + 1] == c;
        // A doubled brace outside a placeholder is copied as a pair, so "{{0:1}}" opens no
        // placeholder and stays unchanged.
        if ((c == '{' || c == '}') && !inPlaceholder && doubled) {
            result += format[++i];  // a literal brace
        } else if (c == '{') {
            inPlaceholder = true;
        } else if (c == '}') {
            inPlaceholder = false;
        } else if (c == ':' && inPlaceholder && i + 1 < format.size() && format[i + 1] >= '0' &&
                   format[i + 1] <= '9') {
            result += 'F';
        }
    }
    return result;
}

void FPSLabel::Update() {
    const float frameTime = engine::Time::unscaledDeltaTime();
    // A frame without a length has no rate to show.
    if (!(frameTime > 0.0f) || !_fpsText) {
        return;
    }
    static const std::string timeScaleFormat = WithFixedDecimals(FPSTimeScaleString);
    static const std::string timingFormat = WithFixedDecimals(TimingString);
    const engine::CultureInfo& culture = engine::CultureInfo::InvariantCulture();

    const int fps = engine::Mathf::RoundToInt(1.0f / frameTime);
    const float timeScale = engine::Time::timeScale();
    if (timeScale != 1.0f) {
        _fpsText->SetText(engine::Format(culture, timeScaleFormat, fps, timeScale));
    } else {
        _fpsText->SetText(engine::Format(culture, FPSString, fps));
    }

    // A stopped game is red whatever its frame rate.
    if (timeScale <= 0.0f) {
        _fpsText->SetColor(engine::Color::Red());
    } else if (fps > _fpsWarn) {
        _fpsText->SetColor(engine::Color::White());
    } else if (fps > _fpsError) {
        _fpsText->SetColor(engine::Color::Yellow());
    } else {
        _fpsText->SetColor(engine::Color::Red());
    }

    if (!_timingText) {
        return;
    }
    bool captured = false;
    if (ShowFrameTimings) {
        engine::FrameTimingManager::CaptureFrameTimings();
        captured = engine::FrameTimingManager::GetLatestTimings(mFrameTimings) > 0;
    }
    if (captured) {
        _timingText->SetText(
            engine::Format(culture, timingFormat, mFrameTimings[0].cpuFrameTime, mFrameTimings[0].gpuFrameTime));
    } else if (!_timingText->text().empty()) {
        _timingText->SetText("");
    }
}

}  // namespace kiln
