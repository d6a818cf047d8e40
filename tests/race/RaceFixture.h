#pragma once

// A small race built in code: a straight flat road 12 m wide along +z with a
// navigation spline, one start-grid slot at the origin, checkpoint and
// finish-line trigger boxes across the road, a reset volume, the reference car
// with the player's race rules, and a race root whose ghost recorder and
// camera manager write what they are called with into a shared log.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "physics/BoxShape.h"
#include "physics/BvhTriangleMeshShape.h"
#include "race/RaceBehaviour.h"
#include "race/RaceComponents.h"
#include "race/RaceManager.h"
#include "race/cameras/CameraManager.h"
#include "race/controls/ControlScheme.h"
#include "race/ghosts/GhostRecorder.h"
#include "tests/vehicles/ReferenceCar.h"
#include "tracks/Track.h"

namespace kiln::test {

using CallLog = std::vector<std::string>;

const char* StageName(RaceManager::RaceStage stage);

// The real recorder, with every call the race root makes written to the log.
struct SpyGhostRecorder : GhostRecorder {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SpyGhostRecorder>(*this); }
    void PreTransformUpdateFixedUpdateStart(RaceManager::RaceStage stage) override {
        if (Log) Log->push_back(std::string("ghost.start ") + StageName(stage));
        GhostRecorder::PreTransformUpdateFixedUpdateStart(stage);
    }
    void PreTransformUpdateFixedUpdateEnd(RaceManager::RaceStage stage) override {
        if (Log) Log->push_back("ghost.end");
        GhostRecorder::PreTransformUpdateFixedUpdateEnd(stage);
    }
    void PostTransformUpdateFixedUpdate(RaceManager::RaceStage stage) override {
        if (Log) Log->push_back("ghost.post");
        GhostRecorder::PostTransformUpdateFixedUpdate(stage);
    }
    void OnResetRace() override {
        if (Log) Log->push_back("ghost.reset");
        GhostRecorder::OnResetRace();
    }
    void OnStartRace() override {
        if (Log) Log->push_back("ghost.start-race");
        GhostRecorder::OnStartRace();
    }
    void OnRaceFinished() override {
        if (Log) Log->push_back("ghost.finished");
        GhostRecorder::OnRaceFinished();
    }
    CallLog* Log = nullptr;
};

struct SpyCameraManager : CameraManager {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SpyCameraManager>(*this); }
    void PreTransformUpdateFixedUpdate() override { if (Log) Log->push_back("camera.pre"); }
    void PostTransformUpdateFixedUpdate() override { if (Log) Log->push_back("camera.post"); }
    void OnResetRace() override { if (Log) Log->push_back("camera.reset"); }
    void OnStartRace() override { if (Log) Log->push_back("camera.start-race"); }
    void OnRaceFinished() override { if (Log) Log->push_back("camera.finished"); }
    CallLog* Log = nullptr;
};

struct SpyRules : HumanRaceBehaviour {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SpyRules>(*this); }
    void PreTransformUpdateFixedUpdate() override {
        if (Log) Log->push_back("rules.pre");
        HumanRaceBehaviour::PreTransformUpdateFixedUpdate();
    }
    void PostTransformUpdateFixedUpdate() override {
        if (Log) Log->push_back("rules.post");
        HumanRaceBehaviour::PostTransformUpdateFixedUpdate();
    }
    void OnTriggerEnter(CollisionShape& trigger) override {
        if (Log) Log->push_back("trigger " + trigger.gameObject()->tag());
        HumanRaceBehaviour::OnTriggerEnter(trigger);
    }
    CallLog* Log = nullptr;
};

struct SpyEffects : VehicleEffects {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<SpyEffects>(*this); }
    void PreTransformUpdateFixedUpdate() override { if (Log) Log->push_back("effects.pre"); }
    void PostTransformUpdateFixedUpdate() override { if (Log) Log->push_back("effects.post"); }
    CallLog* Log = nullptr;
};

// An input source the test sets by hand.
struct ManualBinding : IInputBinding {
    float S = 0.0f, T = 0.0f, B = 0.0f;
    bool AutoAccelerate() const override { return false; }
    float Steering() const override { return S; }
    float Throttle() const override { return T; }
    float Brake() const override { return B; }
    bool Restart() const override { return false; }
};

class RaceFixture {
public:
    // Checkpoints at these distances along the road, then the finish line.
    explicit RaceFixture(std::vector<float> checkpointZ = {40.0f, 80.0f}, float finishZ = 120.0f);
    ~RaceFixture();

    // Hands the race to the root (as the loader does) and resets it.
    void Load();
    // Before Load: one more ghost car (the reference car in ghost mode, with
    // race rules but no controls), placed beside the road.
    Vehicle* AddGhostCar();
    GhostRecorder& Recorder() const { return *race->GhostRecorder; }
    // One rendered frame of dt seconds.
    void Frame(float dt);
    void FullThrottle() { binding.T = 1.0f; }

    engine::Engine engine;
    CallLog log;
    std::shared_ptr<RaceConfig> config;
    std::unique_ptr<RaceBehaviourSettings> ruleSettings;
    std::unique_ptr<ControlSchemeCommonSettings> schemeSettings;
    Track* track = nullptr;
    std::vector<BoxShape*> checkpoints;
    BoxShape* finish = nullptr;
    engine::GameObject* car = nullptr;
    Vehicle* vehicle = nullptr;
    SpyRules* rules = nullptr;
    SpyEffects* effects = nullptr;
    ControlScheme* scheme = nullptr;
    ManualBinding binding;
    RaceComponents* race = nullptr;
    RaceManager* manager = nullptr;
    std::vector<Vehicle*> ghostCars;
};

}  // namespace kiln::test
