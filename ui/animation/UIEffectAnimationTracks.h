/*
 * Pairs three image-effect components with bindings that animate them and tracks that create those
 * bindings. A track's Bind makes the binding and stores it in the mixer's slots, where it is
 * reached through the channel interfaces it implements. The Default methods return values copied
 * at construction, the Target methods write to the component, and Reset restores the copies.
 */
#pragma once

#include "engine/ui/ImageEffects.h"
#include "ui/animation/UIAnimation.h"

namespace kiln {

// Tracks that send the UI animation channels to image-effect parameters.
// Colour, rotation and translation are reinterpreted; other channels have no binding.

enum class UIGradientColorChannel { One = 0, Two = 1, Three = 2, Four = 3 };

class UIEffectTrackBinding : public TrackComponentBinding<engine::UIEffect>, public IColorChannelBinding {
public:
    // The effect must not be null: the constructor reads its factors at once.
    explicit UIEffectTrackBinding(engine::UIEffect* effect);
    engine::Color DefaultColor() const override { return mDefaultColor; }
    void TargetColor(engine::Color value) override;
    void Reset() override;

private:
    // Starting effectFactor, colorFactor and blurFactor in r, g and b; alpha is a fixed 1.
    engine::Color mDefaultColor;
};

class UIGradientTrackBinding : public TrackComponentBinding<engine::UIGradient>,
                               public IColorChannelBinding,
                               public IRotationChannelBinding,
                               public ITranslationChannelBinding {
public:
    // Needs a non-null gradient, whose direction decides how the default position is laid out.
    UIGradientTrackBinding(engine::UIGradient* gradient, UIGradientColorChannel channel);
    engine::Color DefaultColor() const override { return mDefaultColor; }
    float DefaultEulerAngles() const override { return mDefaultEulerAngles; }
    engine::Vector2 DefaultPosition() const override { return mDefaultPosition; }
    void TargetColor(engine::Color value) override;
    void TargetEulerAngles(float value) override;
    void TargetPosition(engine::Vector2 value) override;
    void Reset() override;

    // Picks the colour that is saved, animated and restored; changing it after construction would
    // make Reset write the saved colour into a different field.
    UIGradientColorChannel GradientColorChannel;

private:
    engine::Color& Selected(engine::UIGradient& gradient) const;

    engine::Color mDefaultColor;
    float mDefaultEulerAngles = 0.0f;
    engine::Vector2 mDefaultPosition;
};

class UIShinyTrackBinding : public TrackComponentBinding<engine::UIShiny>,
                            public IColorChannelBinding,
                            public IRotationChannelBinding,
                            public ITranslationChannelBinding {
public:
    explicit UIShinyTrackBinding(engine::UIShiny* shiny);
    engine::Color DefaultColor() const override { return mDefaultColor; }
    float DefaultEulerAngles() const override { return mDefaultEulerAngles; }
    engine::Vector2 DefaultPosition() const override { return mDefaultPosition; }
    void TargetColor(engine::Color value) override;
    void TargetEulerAngles(float value) override;
    void TargetPosition(engine::Vector2 value) override;
    void Reset() override;

private:
    // Starting softness, brightness and gloss in r, g and b; alpha is a fixed 1.
    engine::Color mDefaultColor;
    float mDefaultEulerAngles = 0.0f;
    // Starting effectFactor in x and width in y.
    engine::Vector2 mDefaultPosition;
};

class UIEffectAnimationTrack : public UIAnimationTrackBase {
public:
    void Bind(TrackMixerBinding& binding, engine::GameObject& object, engine::SequenceDirector& director) override;
};

class UIGradientAnimationTrack : public UIAnimationTrackBase {
public:
    // Copied into the binding by Bind, so a later change reaches only bindings made afterwards.
    UIGradientColorChannel _gradientColorChannel = UIGradientColorChannel::One;
    void Bind(TrackMixerBinding& binding, engine::GameObject& object, engine::SequenceDirector& director) override;
};

class UIShinyAnimationTrack : public UIAnimationTrackBase {
public:
    void Bind(TrackMixerBinding& binding, engine::GameObject& object, engine::SequenceDirector& director) override;
};

}  // namespace kiln
