/*
 * Checks how animation tracks write a clip's translation, rotation and tint into the fields of
 * shine, gradient and effect components. A test adds the component to one shared element and gives
 * it starting values, then has a track build a mixer bound to that element. Hand-built frames with
 * a single input go into the mixer, and the component's fields are read back. Starting values come
 * before the mixer, because clip values are added to them and the end of the graph restores them.
 */
#include <gtest/gtest.h>

#include "engine/animation/SequenceDirector.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "ui/animation/UIEffectAnimationTracks.h"

#include <memory>

namespace kiln {
namespace {

class UIEffectAnimationTracksTest : public ::testing::Test {
protected:
    UIEffectAnimationTracksTest() { element = engine::GameObject::Create<engine::RectTransform>("Badge"); }

    // The element is bound before the mixer is made, since the director is the only link from the
    // track to its target. Ownership of the mixer passes to the caller. The cast is static, so a
    // track whose mixer is not a UIAnimationMixerBehaviour would go unnoticed here.
    std::unique_ptr<UIAnimationMixerBehaviour> Mixer(UIAnimationTrackBase& track) {
        engine::GameObject* directorObject = engine::GameObject::Create("Director");
        auto* director = directorObject->AddComponent<engine::SequenceDirector>();
        director->SetGenericBinding(&track, element);
        engine::PlayableGraph graph(*director);
        auto made = track.CreateTrackMixer(graph, directorObject, 1);
        return std::unique_ptr<UIAnimationMixerBehaviour>(static_cast<UIAnimationMixerBehaviour*>(made.release()));
    }
    // One inline clip at weight 1 with a reference size of 1 x 1 (translations pass unchanged).
    void Apply(UIAnimationMixerBehaviour& mixer, UIAnimationBehaviour& clip) {
        clip.ReferenceSize = {1.0f, 1.0f};
        clip.Duration = 1.0;
        engine::FrameData frame;
        engine::MixerInput input;
        input.behaviour = &clip;
        input.weight = 1.0f;
        frame.inputs.push_back(input);
        mixer.ProcessFrame(frame, element);
    }

    // Declared before the engine, so it is built first and destroyed last and spans the engine's
    // whole lifetime.
    engine::LogCapture capture;
    engine::Engine engine;
    engine::GameObject* element = nullptr;
};

TEST_F(UIEffectAnimationTracksTest, ShineWrapsPositionAndClampsItsColourParameters) {
    auto* shiny = element->AddComponent<engine::UIShiny>();
    shiny->effectFactor = 0.2f;
    shiny->width = 0.3f;
    UIShinyAnimationTrack track;
    auto mixer = Mixer(track);

    UIAnimationBehaviour move;
    move.Channels = UIAnimationChannel::Translation;
    move._translation = {1.1f, 0.0f};  // + default 0.2 = 1.3
    Apply(*mixer, move);
    EXPECT_NEAR(shiny->effectFactor, 0.3f, 1e-5f);
    // Added to the starting 0.2 again, not to the 0.3 the last frame left, which would give 1.1
    // and wrap to 0.1.
    move._translation = {0.8f, 0.0f};  // exactly 1.0 stays
    Apply(*mixer, move);
    EXPECT_NEAR(shiny->effectFactor, 1.0f, 1e-5f);

    UIAnimationBehaviour colour;
    colour.Channels = UIAnimationChannel::Color;
    colour.ColorChannels = UIAnimationColorTintChannel::All;
    colour._tint = {0.0f, 2.0f, 0.5f, 1.0f};
    Apply(*mixer, colour);
    EXPECT_FLOAT_EQ(shiny->softness, 0.01f);
    EXPECT_FLOAT_EQ(shiny->brightness, 1.0f);
    EXPECT_FLOAT_EQ(shiny->gloss, 0.5f);
}

TEST_F(UIEffectAnimationTracksTest, GradientWrapsAndTheGraphEndRestoresIt) {
    auto* gradient = element->AddComponent<engine::UIGradient>();
    gradient->direction = engine::UIGradient::Direction::Diagonal;
    gradient->color2 = engine::Color::Blue();
    gradient->rotation = 20.0f;
    UIGradientAnimationTrack track;
    track._gradientColorChannel = UIGradientColorChannel::Two;
    auto mixer = Mixer(track);

    UIAnimationBehaviour clip;
    clip.Channels = UIAnimationChannel::Translation | UIAnimationChannel::Rotation | UIAnimationChannel::Color;
    clip.ColorChannels = UIAnimationColorTintChannel::All;
    // x wraps over a span of 2, so 1.5 - 2 = -0.5, while y is in range and stays. The rotation
    // below wraps the same way over 360: 200 - 360 = -160.
    clip._translation = {1.5f, -0.5f};
    clip._rotation = 180.0f;  // + 20 = 200
    clip._tint = engine::Color::Red();
    Apply(*mixer, clip);
    EXPECT_NEAR(gradient->offset2.x, -0.5f, 1e-5f);
    EXPECT_NEAR(gradient->offset2.y, -0.5f, 1e-5f);
    EXPECT_NEAR(gradient->rotation, -160.0f, 1e-4f);
    EXPECT_EQ(gradient->color2, engine::Color::Red());

    mixer->OnPlayableDestroy();
    EXPECT_EQ(gradient->color2, engine::Color::Blue());
    EXPECT_FLOAT_EQ(gradient->rotation, 20.0f);
    EXPECT_EQ(gradient->offset2, engine::Vector2(0.0f, 0.0f));
}

TEST_F(UIEffectAnimationTracksTest, EffectTrackWithoutItsComponentAnimatesNothing) {
    UIEffectAnimationTrack track;
    auto mixer = Mixer(track);
    EXPECT_EQ(mixer->ColorBinding, nullptr);
    UIAnimationBehaviour clip;
    clip.Channels = UIAnimationChannel::Color;
    Apply(*mixer, clip);
    EXPECT_TRUE(capture.Lines().empty());

    auto* effect = element->AddComponent<engine::UIEffect>();
    // A new track and mixer, because the first mixer was made before the component existed and
    // holds no colour binding.
    UIEffectAnimationTrack bound;
    auto effectMixer = Mixer(bound);
    clip.ColorChannels = UIAnimationColorTintChannel::RGB;
    clip._tint = {0.25f, 0.5f, 0.75f, 1.0f};
    Apply(*effectMixer, clip);
    EXPECT_FLOAT_EQ(effect->effectFactor, 0.25f);
    EXPECT_FLOAT_EQ(effect->colorFactor, 0.5f);
    EXPECT_FLOAT_EQ(effect->blurFactor, 0.75f);
}

}  // namespace
}  // namespace kiln
