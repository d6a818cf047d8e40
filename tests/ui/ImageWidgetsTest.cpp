/*
 * Checks the widgets that show, size and animate images, and the component that drives particle
 * systems. The loading widget hides its thumbnail until a texture arrives, then waits for the
 * layout before sizing it and playing its transition. The cycler sits on top and feeds that widget
 * one texture after another, changing the picture when a timeline event tells it to. The spinner
 * and particle tests are about which clock a component follows.
 */
#include <gtest/gtest.h>

#include "engine/rendering/ParticleSystem.h"

#include "engine/animation/Sequence.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "ui/widgets/ImageWidgets.h"

#include <memory>

namespace kiln {
namespace {

std::shared_ptr<const engine::Texture> Texture(const char* name, int width, int height) {
    return std::make_shared<engine::Texture>(engine::Texture{name, width, height});
}

class ImageWidgetsTest : public ::testing::Test {
protected:
    // All on one object, with no parent. The clips last 0.1 s, so a single default frame is enough
    // to play one through.
    ImageWidgetsTest() {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("Thumbnail");
        thumbRect = static_cast<engine::RectTransform*>(object->transform());
        thumbRect->SetSizeDelta({100.0f, 100.0f});
        thumbnail = object->AddComponent<engine::RawImage>();
        animation = object->AddComponent<PlayablesController>();
        for (const char* name : {"State_Idle", "State_Loading", "Transition_LoadingToIdle", "Transition_Out"}) {
            auto sequence = std::make_shared<engine::SequenceAsset>();
            sequence->SetDuration(0.1);
            animation->_playables.push_back({name, engine::DirectorWrapMode::Hold, sequence});
        }
        animation->Load();
        widget = object->AddComponent<ImageLoadingWidget>();
        widget->_thumbnail = thumbnail;
        widget->_playablesController = animation;
    }
    void Frame(float dt = 0.1f) { engine.RunFrame(dt, dt, 0); }

    engine::LogCapture capture;
    engine::Engine engine;
    engine::RectTransform* thumbRect = nullptr;
    engine::RawImage* thumbnail = nullptr;
    PlayablesController* animation = nullptr;
    ImageLoadingWidget* widget = nullptr;
};

// The texture is twice as wide as high, so fitting it into 100 by 100 gives 100 by 50.
TEST_F(ImageWidgetsTest, SizeToParentKeepsTheAspectAndSwapsForAQuarterTurn) {
    thumbnail->SetTexture(Texture("car", 200, 100));
    ImageUtils::SizeToParent(*thumbnail, 0.0f);
    EXPECT_EQ(thumbRect->sizeDelta(), engine::Vector2(100.0f, 50.0f));

    thumbRect->SetSizeDelta({100.0f, 50.0f});
    // After a quarter turn the 100 by 50 rectangle offers 50 by 100 along the image's own axes.
    // The width is limited to 50 and the aspect of 2 makes the height 25.
    thumbRect->SetLocalEulerAngles({0.0f, 0.0f, 90.0f});
    ImageUtils::SizeToParent(*thumbnail, 0.0f);
    EXPECT_EQ(thumbRect->sizeDelta(), engine::Vector2(50.0f, 25.0f));

    // With a height of zero the ratio can't be computed, so the size from the previous step has to
    // survive.
    thumbnail->SetTexture(Texture("broken", 0, 0));  // no aspect: left alone
    ImageUtils::SizeToParent(*thumbnail, 0.0f);
    EXPECT_EQ(thumbRect->sizeDelta(), engine::Vector2(50.0f, 25.0f));
}

TEST_F(ImageWidgetsTest, ALateTextureEndsTheLoadingStateAfterTheLayoutSettles) {
    // No texture means it is still loading: the loading clip plays and the thumbnail is hidden so
    // that no stale picture shows.
    widget->Setup(nullptr);
    EXPECT_TRUE(widget->IsLoading());
    EXPECT_EQ(animation->ActiveClipName(), "State_Loading");
    EXPECT_FALSE(thumbnail->enabled());

    auto texture = Texture("car", 200, 100);
    // Only hands over the texture; the change of state happens in later updates. Code that reads
    // IsLoading right after this call still sees true.
    widget->SetLoadingFinished(texture);
    Frame();  // first late update: still waiting for the layout
    EXPECT_TRUE(widget->IsLoading());
    Frame();
    EXPECT_FALSE(widget->IsLoading());
    EXPECT_EQ(animation->ActiveClipName(), "Transition_LoadingToIdle");
    EXPECT_EQ(thumbnail->texture(), texture);
    EXPECT_TRUE(thumbnail->enabled());
    // The thumbnail has also been fitted to the texture's aspect, which is why the widget had to
    // wait for a settled layout.
    EXPECT_EQ(thumbRect->sizeDelta(), engine::Vector2(100.0f, 50.0f));

    widget->Setup(texture);  // the texture already shown: nothing happens
    EXPECT_FALSE(widget->IsLoading());
    EXPECT_TRUE(thumbnail->enabled());
}

TEST_F(ImageWidgetsTest, CyclerShowsTexturesInOrderAndWrapsAround) {
    auto* cycler = thumbRect->gameObject()->AddComponent<ImageLoadingWidgetCycler>();
    cycler->_imageLoadingWidget = widget;
    cycler->_playablesController = animation;
    // Runs out within the third 0.1 s frame, so the loop below, limited to four, reaches the
    // transition with a frame to spare.
    cycler->_holdDuration = 0.25f;
    cycler->Setup();
    auto a = Texture("a", 10, 10);
    auto b = Texture("b", 10, 10);
    auto c = Texture("c", 10, 10);
    cycler->Add(nullptr);  // ignored
    cycler->Add(a);
    cycler->Add(b);
    cycler->Add(c);
    EXPECT_TRUE(cycler->IsCycling());
    EXPECT_EQ(cycler->CurrentState(), ImageLoadingWidgetCycler::State::Hold);

    TimelineEventMarker swap;
    // The test raises this event itself, because its bare clips carry no markers.
    swap.Name = "SwapImage";
    std::vector<std::string> shown;
    for (int cycle = 0; cycle < 3; ++cycle) {
        // The limit stops a cycler stuck in Hold from hanging the test; the assertion after the
        // loop then reports it.
        for (int i = 0; i < 4 && cycler->CurrentState() != ImageLoadingWidgetCycler::State::Transition; ++i) {
            Frame();
        }
        ASSERT_EQ(cycler->CurrentState(), ImageLoadingWidgetCycler::State::Transition);
        cycler->OnTimelineEvent(swap);
        // Gives the widget the two updates it needs to take a new texture, and the short
        // transition time to end.
        for (int i = 0; i < 3; ++i) {
            Frame();
        }
        shown.push_back(thumbnail->texture()->name);
    }
    // Texture a is on screen from the start, so the first swap brings b, and the third wraps round
    // to a.
    EXPECT_EQ(shown, (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(ImageWidgetsTest, SpinnerTurnsWhileTheGameIsPaused) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("Spinner");
    object->AddComponent<Spinner>();
    // A scale of zero stops scaled time, so any turning must come from unscaled time.
    engine::Time::SetTimeScale(0.0f);
    Frame(0.1f);
    // 20 degrees in 0.1 s is a default speed of 200 degrees per second.
    EXPECT_NEAR(object->transform()->localEulerAngles().z, 20.0f, 1e-3f);
    // The scale is static, so it is put back for later tests.
    engine::Time::SetTimeScale(1.0f);
}

// Each mode advances the listed systems and their children once, by its own
// time, and never restarts them.
TEST(ParticleUpdateTest, EachModeAdvancesTheSystemsWithTheirChildrenByItsOwnTime) {
    // Expected is the simulated time after one frame: the frame's 0.1 s for the normal and late
    // modes, but one fixed step of 0.02 s for the fixed mode.
    struct Case {
        ParticleUpdate::UpdateModes Mode;
        float Expected;
    };
    for (const Case& row : {Case{ParticleUpdate::UpdateModes::NormalUpdate, 0.1f},
                            Case{ParticleUpdate::UpdateModes::LateFrameUpdate, 0.1f},
                            Case{ParticleUpdate::UpdateModes::FixedStepUpdate, 0.02f}}) {
        SCOPED_TRACE(static_cast<int>(row.Mode));
        engine::LogCapture capture;
        // A new engine for each mode, so neither objects nor simulated time carry over between
        // rows.
        engine::Engine engine;
        engine::Time::SetFixedDeltaTime(0.02f);
        engine::GameObject* parent = engine::GameObject::Create("Smoke");
        auto* system = parent->AddComponent<engine::ParticleSystem>();
        engine::GameObject* child = engine::GameObject::Create("Sparks");
        child->transform()->SetParent(parent->transform(), false);
        // Not added to the list below; it advances only because simulating the parent includes its
        // children.
        auto* childSystem = child->AddComponent<engine::ParticleSystem>();
        system->Play();
        auto* update = engine::GameObject::Create("Updater")->AddComponent<ParticleUpdate>();
        update->ParticleSystems.push_back(system);
        update->ParticleSystems.push_back(nullptr);  // a lost reference is skipped
        update->UpdateMode = row.Mode;
        // The last argument asks for one fixed step. With more, the fixed mode would advance by
        // 0.02 s for each.
        engine.RunFrame(0.1f, 0.1, 1);
        EXPECT_FLOAT_EQ(system->simulatedTime(), row.Expected);
        // The same time as the parent, so the child was advanced exactly once.
        EXPECT_FLOAT_EQ(childSystem->simulatedTime(), row.Expected);
        // Still the single Play from the setup: simulating must neither restart nor stop the
        // system.
        EXPECT_EQ(system->playCount(), 1);
        EXPECT_TRUE(system->isPlaying());
    }
}

}  // namespace
}  // namespace kiln
