/*
 * Checks that the root vehicle component passes each call to the right parts in a fixed order, and
 * that the manager does the same for its list of cars. Recording parts replace the real ones and
 * append a line to one shared log, which is then compared as a whole, so a missing, extra or
 * misplaced call fails. The controller is the fixture's own and writes nothing; its turn is read
 * from its wall timer, which some parts note as wall=0 or wall=1. The log must be cleared before
 * each call under test.
 */
#include "vehicles/Vehicle.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "physics/ArgumentOutOfRangeError.h"
#include "tests/vehicles/CarFixture.h"
#include "vehicles/VehicleManager.h"

namespace kiln {
namespace {

using engine::GameObject;
using Log = std::vector<std::string>;

// Parts that write "<part>.<hook>" to a shared log.
struct RecordingBehaviour : RaceBehaviourBase {
    // A clone copies the raw pointers too, so it would write to the same log and read the same
    // controller. Neither pointer is owned.
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RecordingBehaviour>(*this); }
    Log* log = nullptr;
    VehicleController* controller = nullptr;
    void OnVehicleLoaded(Vehicle&) override { log->push_back("behaviour.OnVehicleLoaded"); }
    void OnRaceLoaded(std::span<BoxShape* const>) override { log->push_back("behaviour.OnRaceLoaded"); }
    void OnRaceReset() override { log->push_back("behaviour.OnRaceReset"); }
    void Reset() override { log->push_back("behaviour.Reset"); }
    void PreTransformUpdateFixedUpdate() override {
        // The timer is read at the moment of the call, which turns the controller's silent work
        // into something visible in the log: 1 when time has passed since a wall contact, 0 when
        // the timer stands at zero.
        log->push_back("behaviour.Pre wall=" + std::to_string(controller->TimeSinceWallCollision() > 0.0f));
    }
    void PostTransformUpdateFixedUpdate() override { log->push_back("behaviour.Post"); }
    void FrameUpdate() override { log->push_back("behaviour.Frame"); }
    void OnCollisionStart(const CollisionInfo&) override {
        log->push_back("behaviour.CollisionStart wall=" + std::to_string(controller->TimeSinceWallCollision() > 0.0f));
    }
    void OnTriggerEnter(CollisionShape&) override { log->push_back("behaviour.Trigger"); }
};

// Only the fixed-step and colliding hooks note the wall timer here, as those are the places where
// the effects' turn relative to the controller is tested.
struct RecordingEffects : VehicleEffects {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RecordingEffects>(*this); }
    Log* log = nullptr;
    VehicleController* controller = nullptr;
    void OnVehicleLoaded(VehicleController&, VehicleVisuals&) override { log->push_back("effects.OnVehicleLoaded"); }
    void OnRaceLoaded(Skidmarks*) override { log->push_back("effects.OnRaceLoaded"); }
    void OnPause(bool paused) override { log->push_back(paused ? "effects.Pause" : "effects.Resume"); }
    void Reset() override { log->push_back("effects.Reset"); }
    void PreTransformUpdateFixedUpdate() override {
        log->push_back("effects.Pre wall=" + std::to_string(controller->TimeSinceWallCollision() > 0.0f));
    }
    void PostTransformUpdateFixedUpdate() override { log->push_back("effects.Post"); }
    void FrameUpdate() override { log->push_back("effects.Frame"); }
    void OnCollisionStart(const CollisionInfo&) override { log->push_back("effects.CollisionStart"); }
    void OnColliding(const CollisionInfo&) override {
        log->push_back("effects.Colliding wall=" + std::to_string(controller->TimeSinceWallCollision() > 0.0f));
    }
    void OnTriggering(CollisionShape&) override { log->push_back("effects.Triggering"); }
};

// The overrides do not call the base class, so the log proves only that a call arrived. Any wheel
// model found attached in the tests below was therefore put there by the vehicle and its
// controller, not by these visuals.
struct RecordingVisuals : VehicleVisuals {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RecordingVisuals>(*this); }
    Log* log = nullptr;
    void OnVehicleLoaded(VehicleController&) override { log->push_back("visuals.OnVehicleLoaded"); }
    void SetWheelVisuals(int index, WheelVisuals*) override {
        log->push_back("visuals.SetWheelVisuals " + std::to_string(index));
    }
    void FrameUpdate() override { log->push_back("visuals.Frame"); }
};

struct RecordingAudio : VehicleAudio {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RecordingAudio>(*this); }
    Log* log = nullptr;
    void Resume() override { log->push_back("audio.Resume"); }
    void Stop() override { log->push_back("audio.Stop"); }
    void FrameUpdate() override { log->push_back("audio.Frame"); }
    void OnCollisionStart(const CollisionInfo&) override { log->push_back("audio.CollisionStart"); }
};

struct RecordingTelemetry : VehicleTelemetryDisplay {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<RecordingTelemetry>(*this); }
    Log* log = nullptr;
    void FrameUpdate() override { log->push_back("telemetry.Frame"); }
};

// A trigger shape the root only passes on.
struct Trigger : BoxShape {
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Trigger>(*this); }
};

class VehicleTest : public test::CarFixture {
protected:
    // Only the controller is connected. The other parts stay unset so that each test can choose
    // between a full car and one with parts missing.
    VehicleTest() {
        vehicle = car->AddComponent<Vehicle>();
        vehicle->_controller = controller;
    }

    // The log and controller pointers must be set before the vehicle is first called, because the
    // hooks use them without a null check. The effects are not assigned to the vehicle itself but
    // hang off the visuals.
    void AddAllParts() {
        auto* behaviour = car->AddComponent<RecordingBehaviour>();
        behaviour->log = &calls;
        behaviour->controller = controller;
        vehicle->_behaviour = behaviour;
        auto* effects = car->AddComponent<RecordingEffects>();
        effects->log = &calls;
        effects->controller = controller;
        AddVisuals(effects);
        auto* audio = car->AddComponent<RecordingAudio>();
        audio->log = &calls;
        vehicle->_audio = audio;
        auto* telemetry = car->AddComponent<RecordingTelemetry>();
        telemetry->log = &calls;
        vehicle->_telemetryDisplay = telemetry;
    }

    // Passing null for the effects gives visuals that have none, a combination the vehicle has to
    // cope with.
    void AddVisuals(VehicleEffects* effects) {
        auto* visuals = car->AddComponent<RecordingVisuals>();
        visuals->log = &calls;
        visuals->Effects = effects;
        vehicle->_visuals = visuals;
    }

    Vehicle* vehicle = nullptr;
    Log calls;
};

// One row of the fan-out table: the call to make on the vehicle and the complete log it should
// leave. An empty log means that no recording part may hear of the call.
struct FanOutCase {
    const char* name;
    std::function<void(Vehicle&)> call;
    Log expected;
};

// The rows run in order on one vehicle and its state carries over, so the id checked at the end
// comes from the first row.
TEST_F(VehicleTest, EachCallReachesThePartsInItsFixedOrder) {
    AddAllParts();
    Trigger& trigger = *GameObject::Create("Trigger")->AddComponent<Trigger>();
    const auto wall = [](Vehicle& v) { v.OnColliding(CollisionInfo(PhysicsObjectTypes::Wall, 1.0f, nullptr, nullptr)); };
    const std::vector<FanOutCase> cases = {
        {"OnVehicleLoaded",
         [](Vehicle& v) { v.OnVehicleLoaded(ReadOnlyVehicleSetup(std::string("car_a"), std::string("class_a"), VehicleSetupData())); },
         {"behaviour.OnVehicleLoaded", "visuals.OnVehicleLoaded", "effects.OnVehicleLoaded"}},
        {"OnRaceLoaded", [](Vehicle& v) { v.OnRaceLoaded(nullptr, {}, nullptr); },
         {"behaviour.OnRaceLoaded", "effects.OnRaceLoaded"}},
        {"OnRaceReset", [](Vehicle& v) { v.OnRaceReset(); }, {"behaviour.OnRaceReset"}},
        {"Paused", [](Vehicle& v) { v.OnRacePaused(); }, {"effects.Pause", "audio.Stop"}},
        {"Resumed", [](Vehicle& v) { v.OnRaceResumed(); }, {"effects.Resume", "audio.Resume"}},
        {"Finished", [](Vehicle& v) { v.OnRaceFinished(); }, {"audio.Stop"}},
        {"SnapTo",
         [](Vehicle& v) {
             // Snapping resets the behaviour and the effects, whereas MoveTo in the next row moves
             // the car without touching either.
             v.SnapTo({}, engine::Quaternion::Identity(), 0.0f, std::nullopt, std::nullopt, std::nullopt, false);
         },
         {"behaviour.Reset", "effects.Reset"}},
        {"MoveTo",
         [](Vehicle& v) { v.MoveTo({}, engine::Quaternion::Identity(), 0.0f, std::nullopt, std::nullopt, std::nullopt); },
         {}},
        // The controller runs between behaviour and effects: its wall timer moves on from 0.
        {"Pre",
         [](Vehicle& v) {
             // Starting from 0 separates the possible orders. A controller that ran first would
             // give wall=1 twice, and one that ran last would give wall=0 twice.
             v.Controller().SetTimeSinceWallCollision(0.0f);
             v.PreTransformUpdateFixedUpdate();
         },
         {"behaviour.Pre wall=0", "effects.Pre wall=1"}},
        {"Post", [](Vehicle& v) { v.PostTransformUpdateFixedUpdate(); }, {"behaviour.Post", "effects.Post"}},
        {"Frame", [](Vehicle& v) { v.FrameUpdate(); },
         {"behaviour.Frame", "audio.Frame", "effects.Frame", "visuals.Frame", "telemetry.Frame"}},
        // The controller takes a wall contact first: the behaviour sees its timer at 0.
        {"CollisionStart",
         [](Vehicle& v) {
             // The timer starts above zero so that wall=0 can only mean the controller has already
             // handled the contact.
             v.Controller().SetTimeSinceWallCollision(5.0f);
             v.OnCollisionStart(CollisionInfo(PhysicsObjectTypes::Wall, 1.0f, nullptr, nullptr));
         },
         {"behaviour.CollisionStart wall=0", "effects.CollisionStart", "audio.CollisionStart"}},
        {"Colliding",
         [wall](Vehicle& v) {
             // A continuing wall contact has to bring the timer back to 0 as well, before the
             // effects are told. The behaviour and the audio do not hear of it.
             v.Controller().SetTimeSinceWallCollision(5.0f);
             wall(v);
         },
         {"effects.Colliding wall=0"}},
        {"CollisionEnd", [](Vehicle& v) { v.OnCollisionEnd(CollisionInfo()); }, {}},
        {"TriggerStart", [&trigger](Vehicle& v) { v.OnTriggerStart(trigger); }, {"behaviour.Trigger"}},
        {"EngineTrigger", [&trigger](Vehicle& v) { v.InternalOnTriggerEnter(trigger); }, {"behaviour.Trigger"}},
        {"Triggering", [&trigger](Vehicle& v) { v.OnTriggering(trigger); }, {"effects.Triggering"}},
        {"TriggerEnd", [&trigger](Vehicle& v) { v.OnTriggerEnd(trigger); }, {}},
    };
    // EXPECT keeps the loop going after a mismatch, so one run reports every failing row by name.
    for (const FanOutCase& c : cases) {
        calls.clear();
        c.call(*vehicle);
        EXPECT_EQ(calls, c.expected) << c.name;
    }
    // AddAllParts never sets these two fields, so the vehicle must have handed its controller over
    // itself.
    EXPECT_EQ(vehicle->Audio()->Controller.Get(), controller);
    EXPECT_EQ(vehicle->TelemetryDisplay()->Controller.Get(), controller);
    EXPECT_EQ(vehicle->VehicleId(), "car_a");
}

// A car with nothing but a controller must get through loading, stepping and pausing. The id is
// empty before loading and is stored even though no part receives the setup.
TEST_F(VehicleTest, MissingPartsAreSkipped) {
    EXPECT_EQ(vehicle->Effects(), nullptr);
    EXPECT_EQ(vehicle->VehicleId(), "");
    vehicle->OnVehicleLoaded(ReadOnlyVehicleSetup(std::string("car_b"), std::string("class_a"), VehicleSetupData()));
    vehicle->PreTransformUpdateFixedUpdate();
    vehicle->PostTransformUpdateFixedUpdate();
    vehicle->FrameUpdate();
    vehicle->OnRacePaused();
    EXPECT_EQ(vehicle->VehicleId(), "car_b");

    // Visuals without effects still update each frame.
    AddVisuals(nullptr);
    vehicle->FrameUpdate();
    EXPECT_EQ(calls, Log{"visuals.Frame"});
}

TEST_F(VehicleTest, SetWheelVisualAttachesTheModelOrRefusesAnIndexOutsideTheWheels) {
    AddVisuals(nullptr);
    GameObject* rims = GameObject::Create("Rims");
    auto* model = rims->AddComponent<WheelVisuals>();
    GameObject* hub = GameObject::Create("Hub");
    model->NonRotatingVisuals = hub;

    vehicle->SetWheelVisual(2, model);
    // The reference is kept to the end of the test, so the later checks see the same wheel after
    // the refused calls and after detaching.
    const WheelController& wheel = *controller->WheelControllers()[2];
    EXPECT_EQ(wheel.Visual(), rims);
    EXPECT_EQ(wheel.NonRotating(), hub);
    EXPECT_EQ(calls, Log{"visuals.SetWheelVisuals 2"});

    // These are the nearest indexes outside 0 to 3. The empty log shows that the index is checked
    // before the visuals are told, and the null model shows that a bad index is refused even when
    // nothing is to be attached.
    for (int index : {-1, 4}) {
        calls.clear();
        try {
            vehicle->SetWheelVisual(index, nullptr);
            ADD_FAILURE() << index;
        } catch (const ArgumentOutOfRangeError& error) {
            EXPECT_EQ(error.ParamName(), "wheelIndex");
        }
        EXPECT_TRUE(calls.empty());
    }
    // Wheel 2 still has its model, so the refused calls changed nothing on it.
    EXPECT_EQ(wheel.Visual(), rims);

    // With a valid index, null is allowed and detaches the model.
    vehicle->SetWheelVisual(2, nullptr);
    EXPECT_EQ(wheel.Visual(), nullptr);
}

TEST_F(VehicleTest, ManagerStepsOnlyActiveEnabledCarsButResetsEveryListedCar) {
    AddAllParts();
    VehicleManager manager;
    // The view is a reference taken while the list is empty, and it must follow later additions
    // and removals without being fetched again.
    const auto& view = manager.Vehicles();
    manager.AddVehicle(vehicle);
    // The list does not filter duplicates. The same car is held twice and therefore receives each
    // call twice, with both passes in one log.
    manager.AddVehicle(vehicle);
    EXPECT_EQ(view.size(), 2u);

    struct Case {
        const char* name;
        std::function<void()> call;
        Log whenEnabled;
    };
    // The second pass for a car starts only after the first is complete, as the Post row shows:
    // behaviour, effects, behaviour, effects.
    const std::vector<Case> cases = {
        {"Reset", [&] { manager.OnRaceReset(); }, {"behaviour.OnRaceReset", "behaviour.OnRaceReset"}},
        {"Paused", [&] { manager.OnRacePaused(); }, {"effects.Pause", "audio.Stop", "effects.Pause", "audio.Stop"}},
        {"Finished", [&] { manager.OnRaceFinished(); }, {"audio.Stop", "audio.Stop"}},
        {"Post", [&] { manager.PostTransformUpdateFixedUpdate(); },
         {"behaviour.Post", "effects.Post", "behaviour.Post", "effects.Post"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        c.call();
        EXPECT_EQ(calls, c.whenEnabled) << c.name;
    }

    // The same rows run again with the component disabled. The car stays listed, and a race reset
    // still reaches it twice while the other calls leave the log empty.
    vehicle->SetEnabled(false);
    for (const Case& c : cases) {
        calls.clear();
        c.call();
        const bool everyCar = std::string(c.name) == "Reset";
        EXPECT_EQ(calls, everyCar ? c.whenEnabled : Log{}) << c.name;
    }

    // Each removal takes out one entry, not every entry for that car, so a car added twice must be
    // removed twice.
    manager.RemoveVehicle(vehicle);
    EXPECT_EQ(view.size(), 1u);
    manager.RemoveVehicle(vehicle);
    EXPECT_TRUE(view.empty());
}

}  // namespace
}  // namespace kiln
