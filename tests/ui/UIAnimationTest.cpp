/*
 * Feeds weighted clips to the animation mixers and checks what reaches the element's transform,
 * colour and alpha. Mixer binds the shared track to the element, Inline makes a clip for chosen
 * channels, and Frame packs clips and weights into the data that ProcessFrame takes, so blending
 * is tested without any time passing. Starting values are set before the mixer is made, because
 * they become the defaults that clips blend against and that return at the end. One test goes
 * through a real director instead, to cover playing and stopping.
 */
#include <gtest/gtest.h>

#include "engine/animation/SequenceDirector.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "ui/animation/UIAnimation.h"

#include <cmath>
#include <memory>

namespace kiln {
namespace {

class UIAnimationTest : public ::testing::Test {
protected:
    UIAnimationTest() {
        element = engine::GameObject::Create<engine::RectTransform>("Panel");
        rect = static_cast<engine::RectTransform*>(element->transform());
        // The same size as the reference size in Inline, so a clip with a size factor of 1 leaves
        // the element as it is unless a test changes one of them.
        rect->SetSizeDelta({200.0f, 100.0f});
        image = element->AddComponent<engine::Image>();
        group = element->AddComponent<engine::CanvasGroup>();
    }

    // A mixer bound to the element through a track, as a director would make it.
    std::unique_ptr<UIAnimationMixerBehaviour> Mixer() {
        engine::GameObject* directorObject = engine::GameObject::Create("Director");
        auto* director = directorObject->AddComponent<engine::SequenceDirector>();
        // The binding must be in place before the mixer is created, since creation looks up the
        // element and captures its defaults. The graph ends with this function; the mixer outlives
        // it.
        director->SetGenericBinding(&track, element);
        engine::PlayableGraph graph(*director);
        auto made = track.CreateTrackMixer(graph, directorObject, 2);
        // A unique_ptr to the base cannot be turned into one to the derived type directly, so
        // ownership is released and taken up again around the cast.
        return std::unique_ptr<UIAnimationMixerBehaviour>(static_cast<UIAnimationMixerBehaviour*>(made.release()));
    }
    static std::unique_ptr<UIAnimationBehaviour> Inline(UIAnimationChannel channels,
                                                        UIAnimationColorTintChannel tint = UIAnimationColorTintChannel::None) {
        auto behaviour = std::make_unique<UIAnimationBehaviour>();
        // Only the channels named here take part. Fields that a test leaves alone keep the values
        // they were constructed with.
        behaviour->Channels = channels;
        behaviour->ColorChannels = tint;
        behaviour->Duration = 1.0;
        behaviour->ReferenceSize = {200.0f, 100.0f};
        return behaviour;
    }
    static engine::FrameData Frame(std::initializer_list<std::pair<engine::PlayableBehaviour*, float>> inputs) {
        engine::FrameData frame;
        for (const auto& [behaviour, weight] : inputs) {
            engine::MixerInput input;
            // The frame stores plain pointers, so the behaviours must stay alive until the mixer
            // has processed it.
            input.behaviour = behaviour;
            input.weight = weight;
            // Each input is placed halfway through the one-second clips that Inline makes.
            input.localTime = 0.5;
            frame.inputs.push_back(input);
        }
        return frame;
    }

    engine::LogCapture capture;
    engine::Engine engine;
    engine::GameObject* element = nullptr;
    engine::RectTransform* rect = nullptr;
    engine::Image* image = nullptr;
    engine::CanvasGroup* group = nullptr;
    // All mixers of one test are made from this track, so what the first one binds is there for
    // the next.
    UIAnimationTrack track;
};

TEST_F(UIAnimationTest, BlendsAgainstTheDefaultsCapturedAtBinding) {
    // Set before the mixer exists, so 10 degrees is the default that the rotation further down is
    // added to.
    rect->SetLocalEulerAngles({0.0f, 0.0f, 10.0f});
    auto mixer = Mixer();

    auto scale = Inline(UIAnimationChannel::Scale);
    scale->_scale = {1.2f, 1.2f};
    mixer->ProcessFrame(Frame({{scale.get(), 1.0f}}), element);
    // Scale clips have two components; the depth scale stays at 1.
    EXPECT_EQ(rect->localScale(), engine::Vector3(1.2f, 1.2f, 1.0f));

    auto transparent = Inline(UIAnimationChannel::CanvasAlpha);
    transparent->_canvasAlpha = 0.0f;
    // Its alpha is left at the initial value of 1, so the blend is 0 x 0.5 + 1 x 0.5 = 0.5.
    auto opaque = Inline(UIAnimationChannel::CanvasAlpha);
    mixer->ProcessFrame(Frame({{transparent.get(), 0.5f}, {opaque.get(), 0.5f}}), element);
    EXPECT_FLOAT_EQ(group->alpha, 0.5f);

    auto move = Inline(UIAnimationChannel::Translation);
    move->_translation = {0.5f, 0.0f};
    mixer->ProcessFrame(Frame({{move.get(), 1.0f}}), element);
    EXPECT_EQ(rect->anchoredPosition(), engine::Vector2(100.0f, 0.0f));  // half the 200 reference width

    auto turn = Inline(UIAnimationChannel::Rotation);
    // Rotation is added to the default and does not replace it: 10 + 5 = 15.
    turn->_rotation = 5.0f;
    mixer->ProcessFrame(Frame({{turn.get(), 1.0f}}), element);
    EXPECT_NEAR(rect->localEulerAngles().z, 15.0f, 1e-3f);

    auto widen = Inline(UIAnimationChannel::Size);
    widen->_size = {1.0f, 0.0f};
    // Differs from the element's own 200 by 100, so a width of 300 can only come from the clip:
    // factor 1 x 300.
    widen->ReferenceSize = {300.0f, 50.0f};
    mixer->ProcessFrame(Frame({{widen.get(), 1.0f}}), element);
    EXPECT_FLOAT_EQ(rect->rect().width, 300.0f);
    EXPECT_FLOAT_EQ(rect->rect().height, 100.0f);  // a size of 0 on an axis keeps its default

    // Channels seen once keep being written: with no clip, the defaults return.
    mixer->ProcessFrame(Frame({}), element);
    EXPECT_EQ(rect->localScale(), engine::Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(rect->anchoredPosition(), engine::Vector2(0.0f, 0.0f));

    // Two channels are moved off their defaults before the mixer is destroyed, which has to put
    // back both. The rotation returns to the captured 10 degrees and not to 0.
    mixer->ProcessFrame(Frame({{scale.get(), 1.0f}, {turn.get(), 1.0f}}), element);
    mixer->OnPlayableDestroy();
    EXPECT_EQ(rect->localScale(), engine::Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_NEAR(rect->localEulerAngles().z, 10.0f, 1e-3f);
    EXPECT_EQ(mixer->ActiveChannels(), UIAnimationChannel::None);
}

TEST_F(UIAnimationTest, ASecondMixerReusesTheDefaultsOfTheFirstBinding) {
    auto first = Mixer();
    auto scale = Inline(UIAnimationChannel::Scale);
    scale->_scale = {1.5f, 1.5f};
    first->ProcessFrame(Frame({{scale.get(), 1.0f}}), element);
    auto second = Mixer();  // the element is scaled now; its captured default is not
    ASSERT_NE(second->ScaleBinding, nullptr);
    // Had the second mixer captured the element as it is now, this would be 1.5, and a later reset
    // would leave the element enlarged.
    EXPECT_EQ(second->ScaleBinding->DefaultScale(), engine::Vector2(1.0f, 1.0f));
    // Both mixers hold the very same binding object, not two with equal values.
    EXPECT_EQ(second->ScaleBinding, first->ScaleBinding);
    EXPECT_TRUE(track.HasAnyChannelBinding(UIAnimationChannel::Scale));
}

TEST_F(UIAnimationTest, SizeChangesRebuildTheNamedLayoutRoot) {
    engine::GameObject* column = engine::GameObject::Create<engine::RectTransform>("Column");
    static_cast<engine::RectTransform*>(column->transform())->SetSizeDelta({200.0f, 400.0f});
    column->AddComponent<engine::VerticalLayoutGroup>();
    // The element goes into the column first, so its height decides where "Below" starts.
    element->transform()->SetParent(column->transform(), false);
    engine::GameObject* below = engine::GameObject::Create<engine::RectTransform>("Below");
    below->transform()->SetParent(column->transform(), false);
    static_cast<engine::RectTransform*>(below->transform())->SetSizeDelta({200.0f, 50.0f});

    track._rebuildLayoutOnSizeDeltaChange = true;
    engine::GameObject* directorObject = engine::GameObject::Create("Director");
    auto* director = directorObject->AddComponent<engine::SequenceDirector>();
    director->SetGenericBinding(&track, element);
    // The layout root is found through the director under this id, and is registered before the
    // mixer is created.
    director->SetReferenceValue(UIAnimationTrack::RebuildLayoutTargetId, column->transform());
    engine::PlayableGraph graph(*director);
    auto made = track.CreateTrackMixer(graph, directorObject, 1);

    auto taller = Inline(UIAnimationChannel::Size);
    // Both factors are 1, so the element takes the reference size: the width stays 200 and the
    // height grows from 100 to 150.
    taller->_size = {1.0f, 1.0f};
    taller->ReferenceSize = {200.0f, 150.0f};
    made->ProcessFrame(Frame({{taller.get(), 1.0f}}), element);
    // The position is that of the pivot, so the part of the height above the pivot is taken off
    // the top edge at -150. With a height of 50 and a centred pivot that would be -150 - 25 =
    // -175.
    const auto* belowRect = static_cast<engine::RectTransform*>(below->transform());
    // Laid out again at once: the second child now starts 150 down.
    EXPECT_FLOAT_EQ(belowRect->anchoredPosition().y, -150.0f - belowRect->rect().height * (1.0f - belowRect->pivot().y));
}

TEST_F(UIAnimationTest, ColourWeightTintsOnlyTheChosenParts) {
    image->SetColor({0.2f, 0.4f, 0.6f, 0.5f});
    auto mixer = Mixer();
    // Only red, green and blue are chosen. At a weight of 1 they are replaced completely, while
    // the image keeps its alpha of 0.5.
    auto red = Inline(UIAnimationChannel::ColorWeight, UIAnimationColorTintChannel::RGB);
    red->_colorWeight = 1.0f;
    red->_tint = engine::Color::Red();  // the clip's own tint takes part in the blend too
    red->TargetColor = engine::Color::Red();
    mixer->ProcessFrame(Frame({{red.get(), 1.0f}}), element);
    EXPECT_EQ(image->color(), engine::Color(1.0f, 0.0f, 0.0f, 0.5f));  // red, with its own alpha
}

TEST_F(UIAnimationTest, ReferenceClipsReadCurvesWithDefaultsForMissingOnes) {
    auto clip = std::make_shared<UIAnimationClip>();
    // The curves end at 2 s and at 1 s, and the clip lasts as long as the longer one. A curve for
    // x alone is enough to switch on the whole scale channel.
    clip->_curveBindings.push_back({"_scale.x", engine::AnimationCurve({{0.0f, 1.0f}, {2.0f, 3.0f}})});
    clip->_curveBindings.push_back({"_colorWeight", engine::AnimationCurve({{0.0f, 0.0f}, {1.0f, 1.0f}})});
    EXPECT_EQ(clip->Channels(), UIAnimationChannel::Scale | UIAnimationChannel::ColorWeight);
    EXPECT_EQ(clip->ColorChannels(), UIAnimationColorTintChannel::All);  // colour weight counts for both
    EXPECT_FLOAT_EQ(clip->Duration(), 2.0f);

    UIAnimationReferenceBehaviour behaviour;
    behaviour.SetUIAnimationClip(clip);
    // The first argument is the weight and the second the position within the clip, from 0 to 1.
    // At the end the curve reads 3, and 3 x 0.5 = 1.5.
    const engine::Vector2 scaled = behaviour.ProcessScale(0.5f, 1.0f);  // at 2 s
    EXPECT_FLOAT_EQ(scaled.x, 1.5f);
    EXPECT_FLOAT_EQ(scaled.y, 0.5f);  // no "_scale.y": 1 x weight

    UIAnimationReferenceTimelineClip empty;
    // Without a clip to measure, the duration falls back to a quarter of a second.
    EXPECT_DOUBLE_EQ(empty.duration(), 0.25);
}

TEST_F(UIAnimationTest, DirectorPlaysATrackAndItsEndResetsTheElement) {
    auto sequence = std::make_shared<engine::SequenceAsset>();
    sequence->SetDuration(2.0);
    auto& uiTrack = sequence->AddTrack<UIAnimationTrack>();
    auto clipAsset = std::make_shared<UIAnimationTimelineClip>();
    clipAsset->Channels = UIAnimationChannel::Scale;
    clipAsset->Template._scale = {2.0f, 2.0f};
    engine::SequenceClip clip;
    // The clip covers the first second of a two-second sequence, so the time of 0.5 set below
    // falls inside it.
    clip.start = 0.0;
    clip.duration = 1.0;
    clip.asset = clipAsset;
    uiTrack.AddClip(clip);

    auto* director = element->AddComponent<engine::SequenceDirector>();
    director->SetGenericBinding(&uiTrack, element);
    director->Play(sequence);
    director->SetTime(0.5);
    // Applies the new time at once, without running an engine frame.
    director->Evaluate();
    EXPECT_EQ(rect->localScale(), engine::Vector3(2.0f, 2.0f, 1.0f));
    EXPECT_EQ(clipAsset->ClipBoundObject.Get(), element);
    // The asset is told the length of its clip, 1 s, and not the 2 s of the sequence.
    EXPECT_DOUBLE_EQ(clipAsset->TimelineDuration, 1.0);
    // Stopping is enough to bring the default scale back; nothing is evaluated afterwards.
    director->Stop();
    EXPECT_EQ(rect->localScale(), engine::Vector3(1.0f, 1.0f, 1.0f));

    auto unbound = std::make_shared<engine::SequenceAsset>();
    unbound->SetDuration(1.0);
    auto& lonely = unbound->AddTrack<UIAnimationTrack>();
    lonely.name = "Fade";
    lonely.AddClip(clip);
    // No binding was set for this second track. Evaluating it gives a warning that names the track
    // and the object that carries the director.
    director->Play(unbound);
    director->Evaluate();
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "Fade has a null binding; \nat /Panel."));
}

TEST_F(UIAnimationTest, ComponentControllerEnablesWhileAClipIsActiveAndRestores) {
    engine::GameObject* other = engine::GameObject::Create("Glow");
    auto* target = other->AddComponent<engine::Image>();
    // Switched off before the mixer is made, so that being disabled is the state to return to.
    target->SetEnabled(false);
    ComponentControllerTrack controllerTrack;
    engine::GameObject* directorObject = engine::GameObject::Create("Director");
    auto* director = directorObject->AddComponent<engine::SequenceDirector>();
    director->SetGenericBinding(&controllerTrack, target);
    engine::PlayableGraph graph(*director);
    auto mixer = controllerTrack.CreateTrackMixer(graph, directorObject, 1);
    ComponentControllerBehaviour inside;
    mixer->ProcessFrame(Frame({{&inside, 1.0f}}), target);
    EXPECT_TRUE(target->enabled());
    // An input with a weight of 0 is present in the frame but does not count as active.
    mixer->ProcessFrame(Frame({{&inside, 0.0f}}), target);
    EXPECT_FALSE(target->enabled());
    // Enabled once more, so the check after the mixer's end shows a real change back.
    mixer->ProcessFrame(Frame({{&inside, 1.0f}}), target);
    mixer->OnPlayableDestroy();
    EXPECT_FALSE(target->enabled());  // back to what it was before
}

}  // namespace
}  // namespace kiln
