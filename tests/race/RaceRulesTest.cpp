/*
 * Checks the rules that HumanRaceBehaviour applies to a car: track limits, checkpoints and finish,
 * boosts, drift zones, collisions, pedals and respawning. The fixture attaches the behaviour to a
 * reference car, and the tests then act on it directly. Trigger volumes and collisions are handed
 * to its handlers by hand, while the track limits and the respawn start from a car placed with
 * SnapTo and stepped so that its spline position is current. Results are read from the behaviour's
 * counters and events, or from the vehicle controller it drives.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/log/LogCapture.h"
#include "physics/BoxShape.h"
#include "race/CheckpointTracker.h"
#include "race/RaceBehaviour.h"
#include "tests/vehicles/ReferenceCar.h"

namespace kiln {
namespace {

using test::DriveRig;

// The reference car on the flat test road (a straight spline 12 m wide along
// +z) with the player's race rules in place of the test script.
class RaceRulesTest : public ::testing::Test {
protected:
    // The behaviour gets its settings and control scheme before it is attached and told that the
    // vehicle is loaded. The car is then snapped to the origin, so each test starts at rest in the
    // middle of the road, facing along the spline.
    RaceRulesTest() : rig(test::BuildReferenceCar()) {
        settings = std::make_unique<RaceBehaviourSettings>();
        behaviour = rig.Car->AddComponent<HumanRaceBehaviour>();
        behaviour->RaceBehaviourSettings = settings.get();
        scheme = rig.Car->AddComponent<ControlScheme>();
        behaviour->ControlScheme = scheme;
        rig.vehicle->SetBehaviour(behaviour);
        behaviour->OnVehicleLoaded(*rig.vehicle);
        rig.vehicle->SnapTo(engine::Vector3::Zero(), engine::Quaternion::Identity(), 0.0f, false, false, false, true);
    }

    // Makes a trigger box with the given tag. The object's name is the tag plus "Volume", which
    // lets a test tell the two apart. The box is never placed on the road; tests pass it straight
    // to OnTriggerEnter.
    BoxShape* Trigger(const std::string& tag) {
        engine::GameObject* object = engine::GameObject::Create(tag + "Volume");
        object->SetTag(tag);
        auto* box = object->AddComponent<BoxShape>();
        box->Trigger = true;
        return box;
    }

    // Members are built in this order and destroyed in reverse, so the engine exists before the
    // rig creates its car and outlives it.
    engine::Engine engine;
    DriveRig rig;
    std::unique_ptr<RaceBehaviourSettings> settings;
    HumanRaceBehaviour* behaviour = nullptr;
    ControlScheme* scheme = nullptr;
};

TEST_F(RaceRulesTest, OffTheTrackSidewaysRunsOutAfter181StepsAndComesBackAtOnce) {
    settings->AllowedOffTrack = false;
    // Half of the 12 m road is 6 m, so 7.2 m sideways is a normalized offset of 7.2 / 6 = 1.2,
    // past the edge at 1.
    rig.vehicle->SnapTo({7.2f, 0.0f, 0.0f}, engine::Quaternion::Identity(), 0.0f, false, true, false, true);
    int offSteps = 0;
    // The loop ends when the allowance is used up; 400 steps is only a cap for the case where it
    // never runs down.
    for (int i = 0; i < 400 && behaviour->OffTrackTimeRemaining() > 0.0f; ++i) {
        rig.Step();
        if (behaviour->IsOffTrack) ++offSteps;
    }
    EXPECT_NEAR(rig.controller->NormalizedTrackOffset(), 1.2f, 0.01f);
    EXPECT_EQ(offSteps, 181);
    // Back on the road, the full 1.5 s has to be there again after two steps, so the allowance is
    // restored in one go and does not refill gradually.
    rig.vehicle->SnapTo(engine::Vector3::Zero(), engine::Quaternion::Identity(), 0.0f, false, true, false, true);
    rig.Step();
    rig.Step();
    EXPECT_FALSE(behaviour->IsOffTrack);
    EXPECT_EQ(behaviour->OffTrackTimeRemaining(), 1.5f);
}

TEST_F(RaceRulesTest, LeavingTheResetVolumeIsOffTrackAtOnceEvenWhenOffTrackIsAllowed) {
    behaviour->TrackBounds = engine::Bounds({0.0f, 0.0f, 0.0f}, {100.0f, 100.0f, 100.0f});
    rig.Step();
    EXPECT_FALSE(behaviour->IsOffTrack);
    // AllowedOffTrack is left at its default here. A single step has to take the remaining time to
    // zero or below, with no countdown from 1.5 s as in the sideways case.
    rig.vehicle->SnapTo({49.5f, 0.0f, 0.0f}, engine::Quaternion::Identity(), 0.0f, false, true, false, true);
    rig.Step();
    EXPECT_TRUE(behaviour->IsOffTrack);
    EXPECT_LE(behaviour->OffTrackTimeRemaining(), 0.0f);
}

TEST_F(RaceRulesTest, CheckpointsCountOnceInAnyOrderAndTheFinishNeedsAllOfThem) {
    std::vector<BoxShape*> checkpoints = {Trigger("Checkpoint"), Trigger("Checkpoint"), Trigger("Checkpoint")};
    BoxShape* finish = Trigger("FinishLine");
    behaviour->OnRaceLoaded(checkpoints);
    int crossed = 0, finished = 0, missed = 0;
    behaviour->OnCheckpointCrossed.Subscribe([&](RaceBehaviour&) { ++crossed; });
    behaviour->OnFinished.Subscribe([&](RaceBehaviour&) { ++finished; });
    behaviour->OnFinishMissedCheckpoints.Subscribe([&](RaceBehaviour&) { ++missed; });

    // Entering the same box twice counts as one crossing. The finish then comes with 1 of 3
    // checkpoints crossed, so it reports a miss and leaves the race running; the same finish line
    // is accepted later, once the other two are crossed.
    behaviour->OnTriggerEnter(*checkpoints[2]);
    behaviour->OnTriggerEnter(*checkpoints[2]);
    behaviour->OnTriggerEnter(*finish);
    EXPECT_EQ(crossed, 1);
    EXPECT_EQ(missed, 1);
    EXPECT_EQ(finished, 0);
    behaviour->OnTriggerEnter(*checkpoints[1]);
    behaviour->OnTriggerEnter(*checkpoints[0]);
    behaviour->OnTriggerEnter(*finish);
    EXPECT_EQ(crossed, 3);
    EXPECT_EQ(finished, 1);

    // A checkpoint that is not registered, or not a box, counts for nothing.
    BoxShape* stranger = Trigger("Checkpoint");
    // The reset drops the three crossings made above, so the zero below shows that the
    // unregistered box added nothing.
    behaviour->OnRaceReset();
    behaviour->OnTriggerEnter(*stranger);
    EXPECT_EQ(behaviour->CheckpointTracker.CheckpointsCrossedCount, 0);
}

TEST(CheckpointTracker, ATrackWithoutCheckpointsFinishesAtOnceAndDuplicatesCountOnce) {
    engine::Engine engine;
    CheckpointTracker tracker;
    // With nothing registered, zero of zero counts as all crossed. The later registration replaces
    // this empty set, so the tracker is unfinished again until the box is crossed.
    tracker.RegisterCheckpoints({});
    EXPECT_TRUE(tracker.HasCrossedAllCheckpoints());
    auto* box = engine::GameObject::Create("Checkpoint")->AddComponent<BoxShape>();
    std::vector<BoxShape*> twice = {box, box};
    tracker.RegisterCheckpoints(twice);
    EXPECT_EQ(tracker.CheckpointCount(), 1);
    EXPECT_FALSE(tracker.HasCrossedAllCheckpoints());
    // The return value tells a new crossing from a repeat: true the first time, false after that.
    EXPECT_TRUE(tracker.OnCheckpointCrossed(box));
    EXPECT_FALSE(tracker.OnCheckpointCrossed(box));
    EXPECT_TRUE(tracker.HasCrossedAllCheckpoints());
}

TEST_F(RaceRulesTest, BoostTriggersStartTheirBoostsAndRaceEventsNameTheirObject) {
    struct Case {
        const char* Tag;
        bool Boosts;
    };
    for (const Case c : {Case{"SpeedBoost", true}, Case{"SpeedBoostLow", true}, Case{"SpeedBoostMed", true},
                         Case{"SpeedBoostHigh", true}, Case{"SpeedBoostCharged", false}}) {
        auto active = [this] {
            int count = 0;
            for (const auto& boost : rig.controller->Boosts().Boosts) count += boost.Active() ? 1 : 0;
            return count;
        };
        // No step runs between the cases, so boosts started by earlier tags may still be active.
        // Comparing the count before and after isolates what this one tag did.
        const int before = active();
        behaviour->OnTriggerEnter(*Trigger(c.Tag));
        EXPECT_EQ(active() - before, c.Boosts ? 1 : 0) << c.Tag;
    }
    std::string named;
    behaviour->OnRaceEventTrigger.Subscribe([&](const std::string& name) { named = name; });
    // Subscribers receive the name of the object and not its tag, hence "RaceEventVolume" for a
    // trigger tagged "RaceEvent".
    behaviour->OnTriggerEnter(*Trigger("RaceEvent"));
    EXPECT_EQ(named, "RaceEventVolume");
}

TEST_F(RaceRulesTest, ADriftZoneEnteredWithoutDriftingFailsAsStartedLateOnce) {
    behaviour->EnableInput();
    // The car is standing still and so cannot be drifting when it enters the zone, which fails the
    // zone at once.
    behaviour->OnTriggerEnter(*Trigger("DriftZoneStart"));
    EXPECT_EQ(behaviour->FailedDriftZonesStartedLate, 1);
    behaviour->FrameUpdate();
    // A wall hit and the end of the zone would each be a reason to fail an open zone. This one has
    // already failed, so neither adds a second failure, but the hit still counts as a collision
    // and its speed of 5 is kept.
    behaviour->OnCollisionStart(CollisionInfo(PhysicsObjectTypes::Wall, 5.0f, nullptr, nullptr));
    behaviour->OnTriggerEnter(*Trigger("DriftZoneEnd"));
    EXPECT_EQ(behaviour->FailedDriftZonesStoppedEarly, 0);
    EXPECT_EQ(behaviour->FailedDriftZonesCollision, 0);
    EXPECT_EQ(behaviour->DriftZones, 0);
    EXPECT_EQ(behaviour->NumCollisions, 1);
    EXPECT_EQ(behaviour->LastCollisionSpeed, 5.0f);
    // Ground and bump-stop contacts do not count.
    behaviour->OnCollisionStart(CollisionInfo(PhysicsObjectTypes::Ground, 9.0f, nullptr, nullptr));
    behaviour->OnCollisionStart(CollisionInfo(PhysicsObjectTypes::BumpStop, 9.0f, nullptr, nullptr));
    EXPECT_EQ(behaviour->NumCollisions, 1);
}

TEST_F(RaceRulesTest, BrakeAtStandstillEngagesReverseAndThrottleEngagesFirstGear) {
    behaviour->EnableInput();
    scheme->Brake = 1.0f;
    scheme->Throttle = 0.0f;
    behaviour->ApplyInputs();
    // Gear 0 is reverse and gear 1 is the first forward gear.
    EXPECT_EQ(rig.controller->PowerTrain.CurrentGear(), 0);
    // In reverse the pedals swap.
    EXPECT_EQ(rig.controller->ThrottlePosition, 1.0f);
    EXPECT_EQ(rig.controller->BrakePosition, 0.0f);
    scheme->Brake = 0.0f;
    scheme->Throttle = 1.0f;
    // The car has not been stepped in between, so it is still at a standstill and may go straight
    // from reverse into first. In a forward gear the throttle input reaches the throttle
    // unswapped.
    behaviour->ApplyInputs();
    EXPECT_EQ(rig.controller->PowerTrain.CurrentGear(), 1);
    EXPECT_EQ(rig.controller->ThrottlePosition, 1.0f);
}

TEST_F(RaceRulesTest, DisablingInputClearsTheInputsAndCanSnapTheBrakeOn) {
    behaviour->EnableInput();
    scheme->Throttle = 1.0f;
    behaviour->ApplyInputs();
    // The control scheme still holds full throttle at this point, so the zero below comes from
    // clearing the controller's own inputs. The argument asks for the brake to be applied as well.
    behaviour->DisableInput(true);
    EXPECT_FALSE(behaviour->InputEnabled());
    EXPECT_EQ(rig.controller->ThrottlePosition, 0.0f);
    EXPECT_TRUE(rig.controller->Braking());
}

}  // namespace
}  // namespace kiln

namespace kiln {
namespace {

TEST_F(RaceRulesTest, RespawnSkipsObstaclesAndSnapsOntoTheSplineFurtherOnKeepingTheOffset) {
    // The car starts 3 m off the centre line and turned 90 degrees, facing across the road, so
    // both the kept offset and the corrected heading can be seen afterwards.
    rig.vehicle->SnapTo({3.0f, 0.0f, 100.0f}, engine::Quaternion::Euler(0.0f, 90.0f, 0.0f), 0.0f, false, false, false,
                        true);
    rig.Step();
    int rays = 0;
    // Stands in for the physics ray. Each call reports a hit 10 m along the ray; the first lands
    // on an obstacle and is refused, the second lands on the track and is accepted.
    behaviour->Raycast = [&rays](engine::Vector3 origin, engine::Vector3 direction, float, engine::Vector3& point,
                                 std::string& layer) {
        point = origin + direction * 10.0f;
        layer = ++rays == 1 ? "Obstacles" : "Track";
        return true;
    };
    // Read before Respawn moves the car, as the expected distance is measured from here. A start
    // at z = 100 gives 100 + 25 + 10 = 135.
    const float from = static_cast<float>(rig.controller->Spline->result().position.z);
    engine::LogCapture capture;
    behaviour->Respawn();
    EXPECT_EQ(rays, 2);
    EXPECT_TRUE(capture.Contains(engine::LogType::Info, "Retry respawn."));
    EXPECT_TRUE(capture.Contains(engine::LogType::Info, "Succesful respawn."));
    const engine::Vector3 at = rig.Car->transform()->position();
    EXPECT_NEAR(at.z, from + 35.0f, 0.01f);  // 25 m ahead, then 10 m more
    EXPECT_NEAR(at.x, 3.0f, 0.01f);
    // Facing across the road, the forward vector had a z of about 0; a z of 1 means the car now
    // points along the spline.
    const engine::Vector3 forward = rig.Car->transform()->rotation() * engine::Vector3::Forward();
    EXPECT_NEAR(forward.z, 1.0f, 1e-4f);
}

TEST_F(RaceRulesTest, RespawnThatFindsNoTrackLeavesTheCarWhereItIs) {
    rig.vehicle->SnapTo({0.0f, 0.0f, 50.0f}, engine::Quaternion::Identity(), 0.0f, false, false, false, true);
    rig.Step();
    const engine::Vector3 before = rig.Car->transform()->position();
    int rays = 0;
    // A ray that returns false has hit nothing. Respawn gives up after five such tries, and the
    // position must then be exactly what it was.
    behaviour->Raycast = [&rays](engine::Vector3, engine::Vector3, float, engine::Vector3&, std::string&) {
        ++rays;
        return false;
    };
    behaviour->Respawn();
    EXPECT_EQ(rays, 5);
    EXPECT_EQ(rig.Car->transform()->position(), before);
}

}  // namespace
}  // namespace kiln
