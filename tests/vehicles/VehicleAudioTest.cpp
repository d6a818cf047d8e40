/*
 * Checks two components that watch the car: one turns impacts, boost and motion into sound events
 * and parameters, the other turns the car's state into animator values and a colour. The sound
 * engine is global and records what is posted, so the audio tests clear its records just before
 * the step they check. The telemetry tests set the controller's state, run a frame update and read
 * the animator back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/SpeedUnit.h"
#include "engine/animation/Animator.h"
#include "engine/audio/SoundEngine.h"
#include "physics/CollisionManifold.h"
#include "tests/vehicles/CarFixture.h"
#include "vehicles/VehicleAudio.h"
#include "vehicles/VehicleTelemetryDisplay.h"

namespace kiln {
namespace {

using engine::SoundEngine;

class VehicleAudioTest : public test::CarFixture {
protected:
    // The sound engine outlives a single test, so it is reset here as well as in the destructor;
    // otherwise records could leak from one test into the next.
    VehicleAudioTest() {
        SoundEngine::Reset();
        SoundEngine::Initialize();
        audio = car->AddComponent<VehicleAudio>();
        audio->_engineEventName = "Play_Engine_muscle";
        audio->OnVehicleLoaded(*controller);
    }
    ~VehicleAudioTest() override { SoundEngine::Reset(); }

    std::vector<std::string> Events() { return SoundEngine::PostedEventNames(engine::SoundObjectOf(car)); }
    // Calls the audio component directly, so the controller does not learn of the impact. The
    // speed is converted because CollisionInfo carries metres per second.
    void Impact(PhysicsObjectTypes type, float speedKPH) {
        audio->OnCollisionStart(CollisionInfo(type, SpeedUnit::KPHtoMPS(speedKPH), nullptr, nullptr));
    }

    VehicleAudio* audio = nullptr;
};

TEST_F(VehicleAudioTest, ImpactLevelsFollowTheTopSpeedWithACooldown) {
    // The fixture's top speed is 200 km/h.
    struct Case {
        float kph;
        const char* sound;
    };
    // Against 200 km/h these are 60, 30 and 10 percent, one for each loudness.
    for (const Case& c : {Case{120.0f, "Play_Impact_Heavy"}, Case{60.0f, "Play_Impact_Medium"},
                          Case{20.0f, "Play_Impact_Light"}}) {
        SoundEngine::ClearRecords();
        audio->Stop();  // cooldown ready
        // Stop posts an event of its own, which would otherwise show up in the comparison below.
        SoundEngine::ClearRecords();
        Impact(PhysicsObjectTypes::Wall, c.kph);
        Impact(PhysicsObjectTypes::Wall, c.kph);  // within 0.35 s: silent
        EXPECT_EQ(Events(), std::vector<std::string>{c.sound}) << c.kph;
    }
    // The cooldown runs down with frames.
    for (int frame = 0; frame < 18; ++frame) {
        // 18 frames of 0.02 s make 0.36 s, just past the 0.35 s cooldown; 17 would make 0.34 s and
        // leave the next impact silent.
        Frame(0.02f);
        audio->FrameUpdate();
    }
    SoundEngine::ClearRecords();
    Impact(PhysicsObjectTypes::Wall, 120.0f);
    EXPECT_EQ(Events(), std::vector<std::string>{"Play_Impact_Heavy"});
}

TEST_F(VehicleAudioTest, BumpStopsSoundOnlyOnLandings) {
    controller->PreTransformUpdateFixedUpdate();
    controller->PostTransformUpdateFixedUpdate();
    controller->PreTransformUpdateFixedUpdate();  // grounded for one step: 0.008 s
    audio->Stop();
    SoundEngine::ClearRecords();
    Impact(PhysicsObjectTypes::BumpStop, 60.0f);
    EXPECT_EQ(Events(), std::vector<std::string>{"Play_Impact_Medium"});
    for (int step = 0; step < 20; ++step) controller->PreTransformUpdateFixedUpdate();  // grounded for longer
    // Stop makes the cooldown ready again, so the silence checked below comes from the longer time
    // on the ground and not from the previous impact.
    audio->Stop();
    SoundEngine::ClearRecords();
    Impact(PhysicsObjectTypes::BumpStop, 60.0f);
    EXPECT_TRUE(Events().empty());
}

TEST_F(VehicleAudioTest, LoopsFollowBoostAndDriftAndParametersAreSetEveryFrame) {
    audio->Resume();
    EXPECT_EQ(Events(), (std::vector<std::string>{"Play_Engine_muscle", "Play_Wind"}));
    SoundEngine::ClearRecords();
    controller->PreTransformUpdateFixedUpdate();
    controller->PostTransformUpdateFixedUpdate();
    ASSERT_TRUE(controller->StartBoost(30.0f, 1.0f));
    controller->PreTransformUpdateFixedUpdate();
    controller->ThrottlePosition = 0.5f;
    audio->FrameUpdate();
    // The second update shows that the boost loop is started when the boost begins, not again on
    // later frames.
    audio->FrameUpdate();
    EXPECT_EQ(Events(), std::vector<std::string>{"Play_Nitro"});
    // Throttle is published as a percentage: 0.5 becomes 50.
    EXPECT_EQ(SoundEngine::GetRTPCValue("Throttle", car), 50.0f);
    EXPECT_EQ(SoundEngine::GetRTPCValue("Gear", car), 1.0f);
    EXPECT_TRUE(SoundEngine::GetRTPCValue("RPM", car).has_value());
    EXPECT_TRUE(SoundEngine::GetRTPCValue("Speed", car).has_value());

    audio->Stop();
    EXPECT_EQ(Events().back(), "Reset_Car");
    // A switched-off component posts nothing.
    SoundEngine::ClearRecords();
    audio->SetEnabled(false);
    audio->Resume();
    Impact(PhysicsObjectTypes::Wall, 150.0f);
    audio->FrameUpdate();
    EXPECT_TRUE(Events().empty());
}

class TelemetryTest : public test::CarFixture {
protected:
    TelemetryTest() {
        telemetry = car->AddComponent<VehicleTelemetryDisplay>();
        // A straight line from 0 at no deceleration to 1 at 10. The result is the time at which
        // the colour curves are read: a deceleration of 5 gives 0.5, so red is 0.5, while green
        // and blue have a single key and stay at 1 and 0.25.
        telemetry->_animatorTimeLookup =
            engine::AnimationCurve({engine::Keyframe(0.0f, 0.0f, 0.1f, 0.1f), engine::Keyframe(10.0f, 1.0f, 0.1f, 0.1f)});
        telemetry->_curveR = engine::AnimationCurve({engine::Keyframe(0.0f, 0.0f, 1.0f, 1.0f), engine::Keyframe(1.0f, 1.0f, 1.0f, 1.0f)});
        telemetry->_curveG = engine::AnimationCurve({engine::Keyframe(0.0f, 1.0f)});
        telemetry->_curveB = engine::AnimationCurve({engine::Keyframe(0.0f, 0.25f)});
        animator = car->AddComponent<engine::Animator>();
        animator->AddParameter("CarState", engine::AnimatorParameterType::Int);
        animator->AddParameter("SpeedLoss", engine::AnimatorParameterType::Float);
        telemetry->AcceleratorAnimators = {animator};
        telemetry->OnVehicleLoaded(*controller);
    }
    VehicleTelemetryDisplay* telemetry = nullptr;
    engine::Animator* animator = nullptr;
};

TEST_F(TelemetryTest, StateWallBeatsBrakeBeatsDriftAndColourFollowsTheCurves) {
    controller->PreTransformUpdateFixedUpdate();
    controller->PostTransformUpdateFixedUpdate();
    controller->SetTimeSinceWallCollision(0.5f);
    controller->BrakePosition = 1.0f;
    for (int step = 0; step < 60; ++step) controller->PreTransformUpdateFixedUpdate();  // brake engaged
    // Set again because sixty steps have run since the first time. At 0.5 s the wall still
    // outranks the brake; at 1 s it no longer does.
    controller->SetTimeSinceWallCollision(0.5f);
    Frame(0.02f);
    telemetry->FrameUpdate();
    EXPECT_EQ(animator->GetInteger("CarState"), 3);  // Collided
    controller->SetTimeSinceWallCollision(1.0f);
    telemetry->FrameUpdate();
    EXPECT_EQ(animator->GetInteger("CarState"), controller->Braking() ? 2 : 0);
    ASSERT_TRUE(controller->Braking());

    controller->SetSteeringDeceleration(10.0f);
    controller->BrakePosition = 0.0f;
    // 1.2 s of frames give the animator value time to settle; a deceleration of 10 maps to 1.
    for (int frame = 0; frame < 60; ++frame) {
        Frame(0.02f);
        telemetry->FrameUpdate();
    }
    EXPECT_NEAR(animator->GetFloat("SpeedLoss"), 1.0f, 0.02f);

    const engine::Color colour = telemetry->GetColorForDeceleration(5.0f);
    EXPECT_NEAR(colour.r, 0.5f, 1e-3f);
    EXPECT_EQ(colour.g, 1.0f);
    EXPECT_EQ(colour.b, 0.25f);
    EXPECT_EQ(colour.a, 1.0f);

    telemetry->SetPreviewState();
    EXPECT_EQ(animator->GetInteger("CarState"), 4);
    // A fresh wall hit would give state 3 outside the preview, so staying at 4 proves that the
    // frame update left the animator alone.
    controller->SetTimeSinceWallCollision(0.0f);
    telemetry->FrameUpdate();  // nothing in preview
    EXPECT_EQ(animator->GetInteger("CarState"), 4);
}

}  // namespace
}  // namespace kiln
