/*
 * Lets a UI animation drive image-effect components by giving the colour, rotation and translation
 * channels new meanings. Each track's Bind looks for its component on the animated object and, if
 * it is there, puts a binding into the mixer's channel slots. The binding copies the component's
 * values when constructed, writes channel values to it through the Target methods, and puts the
 * copies back in Reset. Target methods and Reset fetch the component anew at each call and do
 * nothing when it is gone, so a binding may outlive its component.
 */
#include "ui/animation/UIEffectAnimationTracks.h"

#include <algorithm>

#include "core/math/MathUtil.h"
#include "engine/scene/GameObject.h"

namespace kiln {
namespace {

// Range step for the gradient's rotation and offsets and for the shine's rotation and position;
// the shine's colour-driven values use std::clamp instead.
float Wrap(float value, float low, float high) { return MathUtil::ClampWrap(value, low, high); }

}  // namespace

// ---- Effect ----

UIEffectTrackBinding::UIEffectTrackBinding(engine::UIEffect* effect)
    : TrackComponentBinding(effect), mDefaultColor{effect->effectFactor, effect->colorFactor, effect->blurFactor, 1.0f} {}

// The colour carries three separate factors: {0.5, 1, 0.2} sets effectFactor to 0.5, colorFactor
// to 1 and blurFactor to 0.2. Alpha is ignored.
void UIEffectTrackBinding::TargetColor(engine::Color value) {
    if (engine::UIEffect* effect = Component.Get(); effect != nullptr) {
        effect->effectFactor = value.r;
        effect->colorFactor = value.g;
        effect->blurFactor = value.b;
    }
}

void UIEffectTrackBinding::Reset() {
    if (engine::UIEffect* effect = Component.Get(); effect != nullptr) {
        effect->effectFactor = mDefaultColor.r;
        effect->colorFactor = mDefaultColor.g;
        effect->blurFactor = mDefaultColor.b;
    }
}

// ---- Gradient ----

UIGradientTrackBinding::UIGradientTrackBinding(engine::UIGradient* gradient, UIGradientColorChannel channel)
    : TrackComponentBinding(gradient), GradientColorChannel(channel) {
    // Selected reads GradientColorChannel, which the initialiser list has already set, so the
    // default is the same colour that this binding will animate.
    mDefaultColor = Selected(*gradient);
    mDefaultEulerAngles = gradient->rotation;
    using Direction = engine::UIGradient::Direction;
    // The default goes on the axis that TargetPosition reads for the same direction. A vertical
    // gradient with offset 0.25 gives {0, 0.25}, a horizontal one {0.25, 0}; a diagonal one has a
    // two-axis offset and copies offset2.
    switch (gradient->direction) {
        case Direction::Vertical: mDefaultPosition = {0.0f, gradient->offset}; break;
        case Direction::Diagonal: mDefaultPosition = gradient->offset2; break;
        case Direction::Horizontal:
        case Direction::Angle: mDefaultPosition = {gradient->offset, 0.0f}; break;
        default: mDefaultPosition = {0.0f, 0.0f}; break;
    }
}

// Returns a reference into the component, so the constructor, TargetColor and Reset share one
// choice of field. One and any unlisted value fall to color1.
engine::Color& UIGradientTrackBinding::Selected(engine::UIGradient& gradient) const {
    switch (GradientColorChannel) {
        case UIGradientColorChannel::Two: return gradient.color2;
        case UIGradientColorChannel::Three: return gradient.color3;
        case UIGradientColorChannel::Four: return gradient.color4;
        default: return gradient.color1;
    }
}

void UIGradientTrackBinding::TargetColor(engine::Color value) {
    if (engine::UIGradient* gradient = Component.Get(); gradient != nullptr) {
        Selected(*gradient) = value;
    }
}

void UIGradientTrackBinding::TargetEulerAngles(float value) {
    if (engine::UIGradient* gradient = Component.Get(); gradient != nullptr) {
        gradient->rotation = Wrap(value, -180.0f, 180.0f);
    }
}

void UIGradientTrackBinding::TargetPosition(engine::Vector2 value) {
    engine::UIGradient* gradient = Component.Get();
    if (gradient == nullptr) {
        return;
    }
    using Direction = engine::UIGradient::Direction;
    // The direction is read at each call and decides which part of the position counts: with {0.3,
    // 0.7}, Horizontal and Angle use 0.3, Vertical uses 0.7 and Diagonal uses both.
    switch (gradient->direction) {
        case Direction::Horizontal:
        case Direction::Angle: gradient->offset = Wrap(value.x, -1.0f, 1.0f); break;
        case Direction::Vertical: gradient->offset = Wrap(value.y, -1.0f, 1.0f); break;
        case Direction::Diagonal: gradient->offset2 = {Wrap(value.x, -1.0f, 1.0f), Wrap(value.y, -1.0f, 1.0f)}; break;
        default: break;
    }
}

void UIGradientTrackBinding::Reset() {
    engine::UIGradient* gradient = Component.Get();
    if (gradient == nullptr) {
        return;
    }
    Selected(*gradient) = mDefaultColor;
    gradient->rotation = mDefaultEulerAngles;
    using Direction = engine::UIGradient::Direction;
    // Mirror of the switch in the constructor: the offset comes back from the axis it was saved
    // on, which relies on the direction being the one the binding was made with.
    switch (gradient->direction) {
        case Direction::Vertical: gradient->offset = mDefaultPosition.y; break;
        case Direction::Diagonal: gradient->offset2 = mDefaultPosition; break;
        case Direction::Horizontal:
        case Direction::Angle: gradient->offset = mDefaultPosition.x; break;
        default: break;
    }
}

// ---- Shine ----

UIShinyTrackBinding::UIShinyTrackBinding(engine::UIShiny* shiny)
    : TrackComponentBinding(shiny),
      mDefaultColor{shiny->softness, shiny->brightness, shiny->gloss, 1.0f},
      mDefaultEulerAngles(shiny->rotation),
      mDefaultPosition{shiny->effectFactor, shiny->width} {}

void UIShinyTrackBinding::TargetColor(engine::Color value) {
    if (engine::UIShiny* shiny = Component.Get(); shiny != nullptr) {
        // Softness has a floor of 0.01, so a red of 0 still gives 0.01, while brightness and gloss
        // may reach zero.
        shiny->softness = std::clamp(value.r, 0.01f, 1.0f);
        shiny->brightness = std::clamp(value.g, 0.0f, 1.0f);
        shiny->gloss = std::clamp(value.b, 0.0f, 1.0f);
    }
}

void UIShinyTrackBinding::TargetEulerAngles(float value) {
    if (engine::UIShiny* shiny = Component.Get(); shiny != nullptr) {
        shiny->rotation = Wrap(value, -180.0f, 180.0f);
    }
}

void UIShinyTrackBinding::TargetPosition(engine::Vector2 value) {
    if (engine::UIShiny* shiny = Component.Get(); shiny != nullptr) {
        // The two axes are unrelated settings here: x drives effectFactor and y drives width.
        shiny->effectFactor = Wrap(value.x, 0.0f, 1.0f);
        shiny->width = Wrap(value.y, 0.0f, 1.0f);
    }
}

void UIShinyTrackBinding::Reset() {
    if (engine::UIShiny* shiny = Component.Get(); shiny != nullptr) {
        // Saved values go back as they were read, without the limits of the Target methods, so a
        // starting value outside those limits is restored exactly.
        shiny->rotation = mDefaultEulerAngles;
        shiny->width = mDefaultPosition.y;
        shiny->effectFactor = mDefaultPosition.x;
        shiny->softness = mDefaultColor.r;
        shiny->brightness = mDefaultColor.g;
        shiny->gloss = mDefaultColor.b;
    }
}

// ---- Tracks ----

void UIEffectAnimationTrack::Bind(TrackMixerBinding& binding, engine::GameObject& object, engine::SequenceDirector&) {
    // Without the component the slot stays as it was, which is no error.
    if (auto* effect = object.GetComponent<engine::UIEffect>(); effect != nullptr) {
        binding.ColorBinding = std::make_shared<UIEffectTrackBinding>(effect);
    }
}

void UIGradientAnimationTrack::Bind(TrackMixerBinding& binding, engine::GameObject& object, engine::SequenceDirector&) {
    if (auto* gradient = object.GetComponent<engine::UIGradient>(); gradient != nullptr) {
        // One binding object fills all three slots, so the channels share one set of defaults, and
        // shared ownership keeps it alive until the last slot lets go.
        auto made = std::make_shared<UIGradientTrackBinding>(gradient, _gradientColorChannel);
        binding.ColorBinding = made;
        binding.RotationBinding = made;
        binding.TranslationBinding = made;
    }
}

void UIShinyAnimationTrack::Bind(TrackMixerBinding& binding, engine::GameObject& object, engine::SequenceDirector&) {
    if (auto* shiny = object.GetComponent<engine::UIShiny>(); shiny != nullptr) {
        auto made = std::make_shared<UIShinyTrackBinding>(shiny);
        binding.ColorBinding = made;
        binding.RotationBinding = made;
        binding.TranslationBinding = made;
    }
}

}  // namespace kiln
