#include <gtest/gtest.h>

#include <cstddef>

#include "bench/FrameScenes.h"
#include "engine/loop/Engine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "tests/support/AllocationCounter.h"

namespace kiln::test {
namespace {

using reference::IdleMenuScene;
using reference::ReferenceCarRoadScene;

template <typename Scene>
std::size_t AllocationsOver(Scene& scene, int frames) {
    // A few frames first: lists grow to their working size once.
    for (int frame = 0; frame < 10; ++frame) {
        scene.Frame();
    }
    AllocationCounter counter;
    for (int frame = 0; frame < frames; ++frame) {
        scene.Frame();
    }
    return counter.Count();
}

TEST(FrameAllocationTest, AnIdleMenuFrameAllocatesNothing) {
    engine::Engine engine;
    IdleMenuScene scene;
    EXPECT_EQ(AllocationsOver(scene, 1000), 0u);
}

TEST(FrameAllocationTest, TheReferenceCarOnTheRoadAllocatesNothingPerFrame) {
    engine::Engine engine;
    ReferenceCarRoadScene scene(KILN_CONTENT_DIR);
    EXPECT_EQ(AllocationsOver(scene, 1000), 0u);
    EXPECT_EQ(scene.Steps(), 1010 * 4);
    EXPECT_GT(scene.SpeedKmh(), 50.0f);
}

// A hook that runs a stage of its own (here a pause sent from an update)
// must leave the outer walk's list intact: every component still gets its update.
class PausingOnUpdate : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<PausingOnUpdate>(*this); }
    void Update() override {
        ++updates;
        if (pauseFromUpdate) {
            engine::Engine::Current().SendApplicationPause(true);
        }
    }
    void OnApplicationPause(bool) override { ++pauses; }
    bool pauseFromUpdate = false;
    int updates = 0;
    int pauses = 0;
};

TEST(FrameAllocationTest, AStageStartedFromAHookKeepsTheOuterStageWhole) {
    engine::Engine engine;
    std::vector<PausingOnUpdate*> components;
    for (int i = 0; i < 4; ++i) {
        components.push_back(engine::GameObject::Create("Object")->AddComponent<PausingOnUpdate>());
    }
    components[0]->pauseFromUpdate = true;
    engine.RunFrame(0.1f, 0.1, 0);
    engine.RunFrame(0.1f, 0.1, 0);
    for (const PausingOnUpdate* component : components) {
        EXPECT_EQ(component->updates, 2);
        EXPECT_EQ(component->pauses, 2);
    }
}

}  // namespace
}  // namespace kiln::test
