/*
 * Runs vehicle effects against a car and checks what they do to particle systems, skid-mark
 * strips, the tunnel lighting weight and the roll of the chassis. The first fixture wires
 * VehicleEffects by hand and feeds it made-up contacts, so a test chooses the contact point,
 * normal, speed and object type and reads the result back from the component. The second fixture
 * loads a catalogue car and lets the physics simulation produce the contacts, which a logging
 * behaviour records. Order matters in both: effects react to fixed steps and to frames separately,
 * so a test has to call the update whose outcome it wants to read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/math/SpeedUnit.h"
#include "engine/assets/AssetSystem.h"
#include "engine/debug/Debug.h"
#include "engine/loop/Time.h"
#include "engine/physics/Physics.h"
#include "physics/BoxShape.h"
#include "physics/BvhTriangleMeshShape.h"
#include "physics/CollisionManifold.h"
#include "physics/PhysicsSimulation.h"
#include "tests/vehicles/CarFixture.h"
#include "tests/vehicles/ReferenceCar.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleComponents.h"
#include "vehicles/VehicleEffects.h"
#include "vehicles/VehicleLoader.h"
#include "vehicles/VehicleVisuals.h"

namespace kiln {
namespace {

using engine::Vector3;
using Regions = VehicleEffects::CollisionRegions;

// Both tangents equal the slope, so the curve is a straight line through the origin and an
// expected value is a plain product: Line(0.1f) read at 50 gives 5. Inputs are meant to stay
// between the keys at 0 and 1000.
engine::AnimationCurve Line(float slope) {
    return engine::AnimationCurve({engine::Keyframe(0.0f, 0.0f, slope, slope), engine::Keyframe(1000.0f, 1000.0f * slope, slope, slope)});
}

// Effects on the fixture car with a collision effect collection, smoke on
// the rear axle and a skid-mark mesh.
class VehicleEffectsTest : public test::CarFixture {
protected:
    // Curves, collision effects and axles are filled in before OnVehicleLoaded runs, and the
    // skid-mark mesh is handed over last through OnRaceLoaded. Tests that change a curve or an
    // axle later rely on the component reading it again at its next update.
    VehicleEffectsTest() {
        effects = car->AddComponent<VehicleEffects>();
        visuals = car->AddComponent<VehicleVisuals>();
        visuals->Effects = effects;
        effects->ForceForSpeedCurve = Line(0.1f);
        auto* collection = engine::GameObject::Create("Collisions")->AddComponent<VehicleCollisionEffectCollection>();
        // Each effect object carries its own ParticleSystem, because Force and the tests fetch
        // that component from the effect's object. Without it those lookups would have nothing to
        // read.
        const auto effect = [&](const char* name) {
            engine::GameObject* object = engine::GameObject::Create(name);
            object->AddComponent<engine::ParticleSystem>();
            return engine::Ref<engine::GameObject>(object);
        };
        collection->collisonBottomOut = effect("BottomOut");
        collection->collisonFrontLeft = effect("FrontLeft");
        collection->collisonFrontRight = effect("FrontRight");
        collection->collisonLeft = effect("Left");
        collection->collisonRight = effect("Right");
        collection->grindLeft = effect("GrindLeft");
        collection->grindRight = effect("GrindRight");
        effects->SetCollisionEffects(collection);
        // Two entries, front axle at index 0 and rear at index 1. They must exist before the smoke
        // is assigned through index 1 below.
        effects->Axles.resize(2);
        smoke = engine::GameObject::Create("Smoke")->AddComponent<engine::ParticleSystem>();
        effects->Axles[1].LeftSmokeEffect.SmokeParticleSystem = smoke;
        effects->Axles[1].LeftSmokeEffect.EmissionRateForSpeedCurve = Line(1.0f);
        effects->OnVehicleLoaded(*controller, *visuals);
        marks = engine::GameObject::Create("Marks")->AddComponent<Skidmarks>();
        effects->OnRaceLoaded(marks);
    }

    // A contact at a point in the car's space.
    CollisionInfo Contact(PhysicsObjectTypes type, Vector3 localPoint, Vector3 normal) {
        // The info receives a pointer to the fixture's one manifold, so a second call replaces the
        // contact that an earlier info points at. Use an info before making the next one. The
        // point is converted to world space, while the normal is passed on as given.
        manifold.Clear();
        manifold.AddContact(kiln::Contact{car->transform()->TransformPoint(localPoint), normal, -0.01f});
        return CollisionInfo(type, 1.0f, &manifold, nullptr);
    }

    // Reads the sideways push from the particle system of the region's effect. The region must
    // have an effect; Unknown is not a valid argument here.
    float Force(Regions region) const {
        const auto* effect = effects->GetCollisionEffect(region);
        return effect->Effect()->GetComponent<engine::ParticleSystem>()->forceOverLifetimeX;
    }

    VehicleEffects* effects = nullptr;
    VehicleVisuals* visuals = nullptr;
    engine::ParticleSystem* smoke = nullptr;
    Skidmarks* marks = nullptr;
    CollisionManifold manifold{32};
};

TEST_F(VehicleEffectsTest, CollisionRegionsAndTheirPushBySideAndDirection) {
    struct Case {
        Vector3 point;
        Vector3 normal;
        // The sign reaches the force as well as the car's motion, so a reversing case needs its
        // expected force worked out with both flips.
        float speedKPH;  // along the nose; negative reversing
        Regions region;
        float force;
    };
    const Case cases[] = {
        {{0.0f, 0.2f, 0.0f}, Vector3::Up(), 50.0f, Regions::BottomOut, 5.0f},
        {{-0.5f, 0.6f, 1.0f}, Vector3::Right(), 50.0f, Regions::FrontLeft, 5.0f},
        {{0.5f, 0.6f, 1.0f}, Vector3::Left(), 50.0f, Regions::FrontRight, -5.0f},
        {{-0.9f, 0.6f, -1.0f}, Vector3::Right(), 50.0f, Regions::Left, 5.0f},
        // Rear right while reversing: negated twice.
        {{0.9f, 0.6f, -1.0f}, Vector3::Left(), -50.0f, Regions::Right, 5.0f},
    };
    // Made effects count as active until their first update stops them.
    effects->FrameUpdate();
    for (const Case& c : cases) {
        // The speed has to be set before the collision starts, since the force is taken from the
        // car's speed at that moment.
        Move(c.speedKPH);
        const CollisionInfo info = Contact(PhysicsObjectTypes::Wall, c.point, c.normal);
        EXPECT_EQ(effects->CollisionRegion(info), c.region);
        effects->OnCollisionStart(info);
        EXPECT_NEAR(Force(c.region), c.force, 1e-3f) << static_cast<int>(c.region);
        EXPECT_TRUE(effects->GetCollisionEffect(c.region)->IsActive());
    }
    // Without a manifold there is no contact point to place on the car, so the region is Unknown
    // rather than a guess at a side.
    EXPECT_EQ(effects->CollisionRegion(CollisionInfo(PhysicsObjectTypes::Wall, 1.0f, nullptr, nullptr)), Regions::Unknown);
}

// Contrasts the two kinds of wall effect: the spark belongs to the start of a collision and is not
// restarted while active, whereas the grind follows from OnColliding, which is called for the
// steps a contact lasts.
TEST_F(VehicleEffectsTest, AWallAtTheFrontLeftPlaysOnceAndGrindsEveryStep) {
    Move(40.0f);
    effects->Reset();  // everything stopped
    const CollisionInfo info = Contact(PhysicsObjectTypes::Wall, {-0.5f, 0.6f, 1.0f}, Vector3::Right());
    auto* sparks = effects->GetCollisionEffect(Regions::FrontLeft)->Effect()->GetComponent<engine::ParticleSystem>();
    // The same front-left contact drives two effects: the FrontLeft spark and the Left grind, as
    // grinding is looked up by side.
    auto* grind =
        effects->GetGrindEffect(VehicleEffects::GrindRegions::Left)->Effect()->GetComponent<engine::ParticleSystem>();
    effects->OnCollisionStart(info);
    effects->OnCollisionStart(info);  // still active: left alone
    EXPECT_EQ(sparks->playCount(), 1);
    for (int step = 0; step < 3; ++step) effects->OnColliding(info);
    EXPECT_TRUE(grind->isPlaying());
    // Read before any FrameUpdate has run, so no frame time has passed since the last OnColliding
    // call.
    EXPECT_NEAR(effects->GetGrindEffect(VehicleEffects::GrindRegions::Left)->Timeout, 0.75f, 1e-6f);
    // Below 10 km/h nothing grinds.
    effects->Reset();
    // The Reset before this stops the grind left from the 40 km/h steps; otherwise isPlaying could
    // still be true for that older reason. 9 sits just under the threshold of 10.
    Move(9.0f);
    effects->OnColliding(info);
    EXPECT_FALSE(grind->isPlaying());
    // The spark effect stops 5 s later, and then plays again.
    Move(40.0f);
    effects->OnCollisionStart(info);
    // 251 frames of 0.02 s make 5.02 s, just past the 5 s limit. With 250 the sum would land on
    // the limit itself, where float rounding could decide the result.
    for (int frame = 0; frame < 251; ++frame) {
        Frame(0.02f);
        effects->FrameUpdate();
    }
    EXPECT_FALSE(effects->GetCollisionEffect(Regions::FrontLeft)->IsActive());
    // Once the effect has gone inactive the same contact may start it again, which the early
    // second call above could not do.
    effects->OnCollisionStart(info);
    EXPECT_TRUE(effects->GetCollisionEffect(Regions::FrontLeft)->IsActive());
}

// Three sources feed the weight: the car's depth, a plain tunnel volume and a blend box. The steps
// are arranged so that each source would give a different answer from the one expected, which
// shows which of them decided.
TEST_F(VehicleEffectsTest, TunnelWeightFromDepthAndBlendBoxes) {
    effects->PreTransformUpdateFixedUpdate();
    // At the starting height, with no trigger touched, the weight is 0.
    EXPECT_EQ(effects->TunnelLightingWeight(), 0.0f);
    controller->SnapTo({0.0f, -17.0f, 0.0f}, engine::Quaternion::Identity(), 0.0f, std::nullopt, std::nullopt,
                       std::nullopt, true);
    effects->PreTransformUpdateFixedUpdate();
    // At a height of -17 depth alone is enough for full weight, with no volume involved yet.
    EXPECT_EQ(effects->TunnelLightingWeight(), 1.0f);

    engine::GameObject* boxObject = engine::GameObject::Create("Blend");
    // The tag tells the blend box apart from the plain volume below; both carry the same BoxShape
    // component.
    boxObject->SetTag("TunnelLightingBlendVolume");
    // The box is centred on the car's snapped position, the place where the test expects half
    // weight.
    boxObject->transform()->SetPosition({0.0f, -17.0f, 0.0f});
    boxObject->transform()->SetLocalScale({10.0f, 10.0f, 10.0f});
    auto* box = boxObject->AddComponent<BoxShape>();
    box->Trigger = true;
    engine::GameObject* volumeObject = engine::GameObject::Create("Volume");
    volumeObject->SetTag("TunnelLightingVolume");
    auto* volume = volumeObject->AddComponent<BoxShape>();
    // A volume then a blend box in one step: the blend box wins, and its weight stays.
    effects->OnTriggering(*volume);
    effects->OnTriggering(*box);
    // The repeated volume call checks that order does not matter within a step: a volume reported
    // after the blend box must not lift 0.5 back to 1.
    effects->OnTriggering(*volume);
    EXPECT_NEAR(effects->TunnelLightingWeight(), 0.5f, 1e-6f);
    // Depth alone gave 1 at this same position, so a weight still at 0.5 after the update shows
    // that the blend box also overrides depth.
    effects->PreTransformUpdateFixedUpdate();
    EXPECT_NEAR(effects->TunnelLightingWeight(), 0.5f, 1e-6f);
    effects->OnTriggering(*volume);
    // Back at height 0, where depth gives 0. The weight of 1 afterwards can therefore come only
    // from the volume reported just before, and the blend box of the earlier step no longer holds
    // it down.
    controller->SnapTo(Vector3::Zero(), engine::Quaternion::Identity(), 0.0f, std::nullopt, std::nullopt, std::nullopt,
                       true);
    effects->PreTransformUpdateFixedUpdate();
    EXPECT_EQ(effects->TunnelLightingWeight(), 1.0f);
}

// Compares how much particle time passes in four fixed steps and one frame. Full runs 4 steps of
// kDt and Half runs 2 steps of 2 * kDt, so both cover 4 * kDt. UpdateNormal adds nothing during
// the steps and moves on in the frame instead.
TEST_F(VehicleEffectsTest, TiersScheduleSmokeAndSkidsByStepOrFrame) {
    // One controller step, before and after the transforms, puts the car on the ground; the
    // assertion below stops the test if that did not happen.
    controller->PreTransformUpdateFixedUpdate();
    controller->PostTransformUpdateFixedUpdate();
    ASSERT_TRUE(controller->IsGrounded());
    struct Case {
        EffectUpdateTiers tier;
        int stepsSimulating;   // of 4 steps
        float stepTime;        // each
        int framesSimulating;  // of 1 frame
    };
    const Case cases[] = {
        {EffectUpdateTiers::UpdatePhysicsFull, 4, kDt, 0},
        {EffectUpdateTiers::UpdatePhysicsHalf, 2, 2 * kDt, 0},
        {EffectUpdateTiers::UpdateNormal, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The same tier is passed for both arguments, so the cases do not test mixed tiers.
        effects->SetUpdateTiers(c.tier, c.tier);
        // The smoke's clock keeps running from case to case, so each case measures from its own
        // starting value.
        const float before = smoke->simulatedTime();
        for (int step = 0; step < 4; ++step) effects->PreTransformUpdateFixedUpdate();
        EXPECT_NEAR(smoke->simulatedTime() - before, c.stepsSimulating * c.stepTime, 1e-6f) << static_cast<int>(c.tier);
        Frame(0.02f);
        effects->FrameUpdate();
        // Extra time beyond the step total means the frame simulated too. The comparison must be
        // false for the physics tiers, or their smoke would advance twice.
        EXPECT_EQ(smoke->simulatedTime() - before > c.stepsSimulating * c.stepTime + 1e-6f, c.framesSimulating == 1);
    }
    // Not drifting: the rate is 0.
    EXPECT_EQ(smoke->emissionRateMultiplier, 0.0f);
}

// A strip id of -1 means that the wheel has no open strip. The alpha curve alone switches marks on
// and off here, so the car need not actually drift.
TEST_F(VehicleEffectsTest, DriftingLaysMarksUnlessTheTierIsDisabled) {
    // Give the wheels visuals so marks can be placed.
    for (const auto& wheel : controller->WheelControllers()) {
        // Each wheel gets its own visual object before the first controller step.
        wheel->SetVisual(engine::GameObject::Create("Rim"));
    }
    controller->PreTransformUpdateFixedUpdate();
    controller->PostTransformUpdateFixedUpdate();
    effects->SkidMarkMode = VehicleEffects::SkidMarkModes::DriftAngle;
    effects->DriftAngleToSkidMarkAlpha = Line(0.0f);  // 0 intensity: strips end
    effects->FrameUpdate();
    EXPECT_EQ(effects->Axles[0].LeftSkidmarkId, -1);
    // A curve with a single key has the value 1 at any drift angle, so even this car, which is not
    // sliding, lays marks.
    effects->DriftAngleToSkidMarkAlpha = engine::AnimationCurve({engine::Keyframe(0.0f, 1.0f)});
    effects->FrameUpdate();
    // The four wheels take ids 0 to 3 in order, from front left to rear right.
    EXPECT_EQ(effects->Axles[0].LeftSkidmarkId, 0);
    EXPECT_EQ(effects->Axles[1].RightSkidmarkId, 3);
    effects->SetUpdateTiers(EffectUpdateTiers::Disabled, EffectUpdateTiers::Disabled);
    effects->FrameUpdate();
    EXPECT_EQ(effects->Axles[0].LeftSkidmarkId, -1);
    // Four strips were opened, so the ring stands at 4. Disabling the tier ended the strips and
    // reset the ids without moving the ring.
    EXPECT_EQ(marks->RingIndex(), 4);
}

// Covers three slots: index 5 lies outside the list and logs an error, index 1 has a null locator
// and is skipped, and index 0 takes the flame.
TEST_F(VehicleEffectsTest, NitroSlotsAndTheirErrors) {
    engine::LogCapture capture;
    effects->NitroEffectsLocators = {engine::GameObject::Create("NitroL"), nullptr};
    engine::GameObject* flame = engine::GameObject::Create("Flame");
    effects->SetNitroEffect(5, flame);
    // Asserted rather than expected, because the next line indexes the first log entry.
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].Message, "Tried to set nitro effect for invalid index 5");
    effects->SetNitroEffect(1, flame);  // no locator there: nothing
    EXPECT_EQ(effects->GetNitroEffect(1), nullptr);
    effects->SetNitroEffect(0, flame);
    EXPECT_EQ(flame->transform()->parent(), effects->NitroEffectsLocators[0]->transform());
    // Visibility is switched on the locator object, so a flame parented to it is hidden along with
    // it.
    effects->SetNitroEffectsVisible(false);
    EXPECT_FALSE(effects->NitroEffectsLocators[0]->activeSelf());
}

// Feeds solver impulses into the roll simulator and reads its angular velocity. Ground contacts
// count at once, while bump-stop contacts count only within a short window after the car has been
// in the air.
TEST_F(VehicleEffectsTest, ContactsKickTheRollAndBumpStopsOnlyAfterTimeInTheAir) {
    engine::GameObject* body = engine::GameObject::Create("Body");
    body->transform()->SetParent(car->transform(), false);
    effects->ChassisRollSimulator.ChassisTransform = body->transform();
    effects->ChassisRollSimulator.ImpulseScaleCurve = Line(1.0f);
    effects->ChassisRollSimulator.InertiaTensor = {100.0f, 100.0f, 100.0f};
    SequentialImpulseConstraintSolver::ValueCacheArray totals{};
    // Entry 0 belongs to the manifold's single contact.
    totals[0].TotalVelocityCorrectionImpulse = 500.0f;
    const auto info = [&](PhysicsObjectTypes type) {
        manifold.Clear();
        // The contact lies off the centre in both x and z, which gives the upward normal a lever
        // arm. A push through the centre would produce no turning and the test could not tell a
        // kick from none.
        manifold.AddContact(kiln::Contact{car->transform()->TransformPoint({0.8f, 0.0f, 1.0f}), Vector3::Up(), -0.01f});
        return CollisionInfo(type, 1.0f, &manifold, &totals);
    };
    // The car has not been in the air, so this contact must leave the body still. It comes before
    // the ground contact because that one sets the velocity moving.
    effects->OnCollisionStart(info(PhysicsObjectTypes::BumpStop));
    EXPECT_EQ(effects->ChassisRollSimulator.AngularVelocity(), Vector3::Zero());
    effects->OnCollisionStart(info(PhysicsObjectTypes::Ground));
    EXPECT_NE(effects->ChassisRollSimulator.AngularVelocity(), Vector3::Zero());
    // No solver totals: nothing.
    effects->Reset();
    // The manifold still holds the last contact, so the null totals are the reason that nothing
    // turns. The Reset before this cleared the velocity left by the ground contact.
    effects->OnColliding(CollisionInfo(PhysicsObjectTypes::Wall, 1.0f, &manifold, nullptr));
    EXPECT_EQ(effects->ChassisRollSimulator.AngularVelocity(), Vector3::Zero());

    // 0.25 s in the air opens the bump-stop roll for 0.1 s.
    ground.Distance = 100.0f;
    // The effects update runs between the controller's two halves, and the later loop keeps the
    // same order. 31 steps carry the air time past 0.25 s.
    for (int step = 0; step < 31; ++step) {
        controller->PreTransformUpdateFixedUpdate();
        effects->PreTransformUpdateFixedUpdate();
        controller->PostTransformUpdateFixedUpdate();
    }
    EXPECT_TRUE(effects->BumpStopChassisRollEnabled());
    // Back in reach of the ground, the remaining open time can be counted in steps.
    ground.Distance = 0.55f;
    int openSteps = 0;
    for (int step = 0; step < 30; ++step) {
        controller->PreTransformUpdateFixedUpdate();
        effects->PreTransformUpdateFixedUpdate();
        controller->PostTransformUpdateFixedUpdate();
        if (effects->BumpStopChassisRollEnabled()) ++openSteps;
    }
    // The window should last about 12 steps; the bounds leave one step either way for rounding and
    // for the step in which the wheels touch down.
    EXPECT_GE(openSteps, 11);
    EXPECT_LE(openSteps, 13);
    // The 30 steps have outlasted the window, so a bump-stop contact is ignored again, as it was
    // before the flight.
    effects->OnCollisionStart(info(PhysicsObjectTypes::BumpStop));
    EXPECT_EQ(effects->ChassisRollSimulator.AngularVelocity(), Vector3::Zero());
}

// The catalogue car on a flat mesh with a wall ahead, stepped as the race
// steps it: the contacts the collision engine reports rock the body.
class ChassisRollThroughTheStep : public ::testing::Test {
protected:
    // Records the type of each contact start and writes the wanted throttle to the controller
    // before the step moves the car. Controller stays null until the fixture sets it, hence the
    // check.
    struct ContactLog : RaceBehaviourBase {
        std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<ContactLog>(*this); }
        void OnCollisionStart(const CollisionInfo& info) override { Starts.push_back(info.PhysicsObjectType); }
        void PreTransformUpdateFixedUpdate() override {
            if (Controller) Controller->ThrottlePosition = Throttle;
        }
        std::vector<PhysicsObjectTypes> Starts;
        VehicleController* Controller = nullptr;
        float Throttle = 0.0f;
    };

    ChassisRollThroughTheStep() {
        RegisterVehicleComponents();
        engine::Time::SetFixedDeltaTime(test::kFixedStep);
        assets = std::make_unique<engine::AssetSystem>(KILN_CONTENT_DIR);
        auto handle = assets->InstantiateAsync("reference_muscle");
        // Blocks until the car exists, so the constructor can go on without running frames.
        car = handle.WaitForCompletion();
        vehicle = car->GetComponent<Vehicle>();
        vehicle->OnVehicleLoaded(ReadOnlyVehicleSetup("reference_muscle", "muscle", VehicleSetupData()));
        auto* mesh = engine::GameObject::Create("Road")->AddComponent<BvhTriangleMeshShape>();
        mesh->BVH = test::DriveRig::FlatRoadBVH();
        engine::GameObject* wallObject = engine::GameObject::Create("Wall");
        wallObject->transform()->SetPosition({0.0f, 1.5f, 40.0f});
        wallObject->transform()->SetLocalScale({30.0f, 3.0f, 1.0f});
        auto* wall = wallObject->AddComponent<BoxShape>();
        std::vector<CollisionShape*> shapes = {mesh, wall};
        // The shapes must exist and be placed before Initialise takes them, and the vehicle joins
        // afterwards.
        simulation.Initialise(shapes, {}, PhysicsSimulation::CollisionSystems::VennorCollision, {}, 1);
        simulation.AddVehicle(vehicle);
        // The simulation calls the vehicle through these two events, so a single Step runs both
        // halves of its update around the movement of the transforms.
        simulation.PreTransformUpdateEventHandlers.Subscribe([this] { vehicle->PreTransformUpdateFixedUpdate(); });
        simulation.PostTransformUpdateEventHandlers.Subscribe([this] { vehicle->PostTransformUpdateFixedUpdate(); });
        log = car->AddComponent<ContactLog>();
        log->Controller = &vehicle->Controller();
        vehicle->SetBehaviour(log);
        // May be null if the car has no chassis transform; the test asserts this before Run uses
        // it.
        body = vehicle->Effects()->ChassisRollSimulator.ChassisTransform.Get();
    }

    // The largest body tilt (degrees) over the steps.
    float Run(int steps) {
        float largest = 0.0f;
        for (int step = 0; step < steps; ++step) {
            simulation.Step();
            // Sampled after each step and kept as a maximum, because the body springs back and
            // could be level again by the last step.
            largest = std::max(largest, engine::Quaternion::Angle(engine::Quaternion::Identity(), body->localRotation()));
        }
        return largest;
    }

    void Snap(Vector3 position, float speedMPS) {
        vehicle->SnapTo(position, engine::Quaternion::Identity(), speedMPS, std::nullopt, std::nullopt, std::nullopt,
                        true);
        // Clears the log so that later checks see contacts from the new position onwards, not from
        // the run before.
        log->Starts.clear();
    }

    // Members are built in this order and destroyed in reverse, so the log capture and the engine
    // outlive the assets and the simulation.
    engine::LogCapture capture;
    engine::Engine engine;
    std::unique_ptr<engine::AssetSystem> assets;
    PhysicsSimulation simulation;
    engine::GameObject* car = nullptr;
    Vehicle* vehicle = nullptr;
    ContactLog* log = nullptr;
    engine::Transform* body = nullptr;
};

// Three runs share one car, each beginning with a Snap. The level run comes first and shows that
// the tilt in the other two is not simply present at rest.
TEST_F(ChassisRollThroughTheStep, FlatDrivingStaysLevelWhileWallsAndLandingsRockTheBody) {
    ASSERT_NE(body, nullptr);
    // Settled on its springs at rest: no chassis contact, no lean.
    Snap({0.0f, 0.0f, 0.0f}, 0.0f);
    EXPECT_LT(Run(240), 1e-3f);

    // A hard landing after a second in the air: ground and bump-stop contacts of the landing rock the body.
    Snap({0.0f, 4.0f, 0.0f}, 0.0f);
    // Under earth gravity a fall of 4 m takes about 0.9 s, well beyond the 0.25 s in the air that
    // the bump-stop roll needs.
    const float landing = Run(240);
    EXPECT_GT(landing, 0.05f);
    bool landed = false;
    // Any contact other than a wall counts as the landing. An empty log leaves the flag false, so
    // the check cannot pass without a contact.
    for (PhysicsObjectTypes type : log->Starts) landed = landed || type != PhysicsObjectTypes::Wall;
    EXPECT_TRUE(landed);

    // Into the wall at 60 km/h: a wall contact starts and the body leans.
    Snap({0.0f, 0.0f, 25.0f}, SpeedUnit::KPHtoMPS(60.0f));
    // Set after the Snap and then written again at each step by the log behaviour. The car starts
    // 15 m from the wall's centre, about 0.9 s at 60 km/h, which is 16.7 m/s.
    log->Throttle = 1.0f;
    const float wall = Run(240);
    bool hitWall = false;
    for (PhysicsObjectTypes type : log->Starts) hitWall = hitWall || type == PhysicsObjectTypes::Wall;
    EXPECT_TRUE(hitWall);
    EXPECT_GT(wall, 0.05f);
    std::printf("[ figures  ] largest body tilt: landing %.2f deg, wall %.2f deg\n", landing, wall);
}

}  // namespace
}  // namespace kiln
