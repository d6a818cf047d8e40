/*
 * Records a scripted drive into a Ghost, passes it through bytes and replays it onto the same car,
 * then checks blending, limits and allocation on a small hand-built lap. Recording reads the
 * fixture's controller and replaying writes to it through a Vehicle that points at it, so the
 * controller's state is both the input and the result. The scripted lap goes through Apply,
 * RecordFrame, Serialize, Deserialize and ReplayFrame in that order, and is compared with
 * tolerances as wide as one storage step. The hand-built lap skips recording and packing, so its
 * blended values can be worked out exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/io/BinaryReader.h"
#include "engine/io/BinaryWriter.h"
#include "engine/math/Quaternion.h"
#include "physics/ArgumentOutOfRangeError.h"
#include "race/ghosts/Ghost.h"
#include "tests/support/AllocationCounter.h"
#include "tests/vehicles/CarFixture.h"
#include "vehicles/Vehicle.h"

namespace kiln {
namespace {

using engine::Quaternion;
using engine::Vector3;

// What a step of the script puts on the car before it is recorded.
struct Step {
    Vector3 position;
    Quaternion rotation;
    float speed;
    bool drifting;
    bool boosting;
    float deceleration;
    float throttle;
    float brake;
    float steering;
};

// The flags repeat every 7 and every 5 steps, so 40 steps cover their four combinations; step 12,
// for example, both drifts and boosts. The other values are chosen to leave the easy range: speed
// runs from -20 to about 33.4, yaw from -170 to 181 degrees, deceleration exceeds 60 from step 32
// to 36, and steering starts at 1.2, beyond full lock.
std::vector<Step> Script() {
    std::vector<Step> steps;
    for (int i = 0; i < 40; ++i) {
        const float t = static_cast<float>(i);
        steps.push_back({Vector3(0.5f * t, 0.01f * t, 3.0f * t),
                         Quaternion::Euler(Vector3(2.0f * t, 9.0f * t - 170.0f, -t)),
                         -20.0f + 1.37f * t,
                         i % 7 >= 4,
                         i % 5 == 2,
                         std::fmod(1.9f * t, 70.0f),
                         std::sin(t * 0.3f),
                         i % 3 == 0 ? 0.0f : 0.3f * static_cast<float>(i % 4),
                         std::cos(t * 0.2f) * 1.2f});
    }
    return steps;
}

class GhostReplayTest : public test::CarFixture {
protected:
    GhostReplayTest() {
        vehicle = car->AddComponent<Vehicle>();
        // Replay takes a Vehicle while recording takes a controller. Both must reach the same car,
        // or the checks would read a car that the replay never moved.
        vehicle->_controller = controller;
    }

    void Apply(const Step& step) {
        controller->MoveTo(step.position, step.rotation, step.speed, step.drifting, std::nullopt, step.boosting);
        controller->SetDriftSteeringDeceleration(step.drifting ? step.deceleration : 0.0f);
        // The 99 is a decoy. A frame keeps one deceleration, the one that matches its drifting
        // flag, so the other must come back as 0. Step 4 drifts at 7.6 and is expected to replay
        // as 7.6 for the drift and 0 for the steering, with no trace of the 99.
        controller->SetSteeringDeceleration(step.drifting ? 99.0f : step.deceleration);
        controller->ThrottlePosition = step.throttle;
        controller->BrakePosition = step.brake;
        controller->SteeringAngle = step.steering;
    }

    // The same orientation: q and -q are one rotation.
    static void ExpectSameOrientation(Quaternion actual, Quaternion expected) {
        // The dot product is the cosine of half the angle between the two, so 1e-6 allows roughly
        // 0.16 degrees.
        EXPECT_NEAR(std::fabs(Quaternion::Dot(actual, expected)), 1.0f, 1e-6f);
    }

    Vehicle* vehicle = nullptr;
};

TEST_F(GhostReplayTest, ARecordedLapReplaysThroughTheFileWithinItsPacking) {
    const std::vector<Step> script = Script();
    Ghost recorded(static_cast<int>(script.size()));
    // Read once before the script runs, because every recorded frame is expected to carry this
    // same value.
    const bool grounded = controller->IsGrounded();
    for (const Step& step : script) {
        Apply(step);
        recorded.RecordFrame(*controller);
    }
    ASSERT_EQ(recorded.Length(), static_cast<int>(script.size()));

    engine::BinaryWriter writer;
    recorded.Serialize(writer);
    engine::BinaryReader reader(writer.Bytes());
    Ghost read;
    read.Deserialize(reader);
    ASSERT_EQ(read.Length(), recorded.Length());

    for (int i = 0; i < read.Length(); ++i) {
        const Step& step = script[static_cast<std::size_t>(i)];
        EXPECT_EQ(read.Frames[static_cast<std::size_t>(i)].Grounded(), grounded);
        // A remainder of 0 gives the stored frame without blending, and false asks for the pose as
        // well as the inputs.
        read.ReplayFrame(i, 0.0f, *vehicle, false);
        SCOPED_TRACE(i);
        // Positions are compared exactly, so packing them with any loss would fail here, unlike
        // the values below.
        EXPECT_EQ(controller->transform().position(), step.position);
        ExpectSameOrientation(controller->transform().rotation(), step.rotation);
        // A snap clears the car's motion, and its speed with it.
        if (i > 0) {
            // One step of a range 1000 wide cut into 65535 parts, about 0.015.
            EXPECT_NEAR(controller->Speed(), step.speed, 1000.0f / 65535.0f);
        }
        EXPECT_EQ(controller->Drifting(), step.drifting);
        EXPECT_EQ(controller->Boosting(), step.boosting);
        // Decelerations beyond 60 are stored as 60.
        const float deceleration = std::fmin(step.deceleration, 60.0f);
        // One step of 0 to 60 cut into 255 parts, about 0.24.
        EXPECT_NEAR(controller->DriftSteeringDeceleration(), step.drifting ? deceleration : 0.0f, 60.0f / 255.0f);
        EXPECT_NEAR(controller->SteeringDeceleration(), step.drifting ? 0.0f : deceleration, 60.0f / 255.0f);
        // Inputs come back truncated to 1/127, and clamped to -1..1.
        EXPECT_NEAR(controller->ThrottlePosition, step.throttle, 1.0f / 127.0f);
        EXPECT_NEAR(controller->BrakePosition, step.brake, 1.0f / 127.0f);
        EXPECT_NEAR(controller->SteeringAngle, std::fmax(-1.0f, std::fmin(1.0f, step.steering)), 1.0f / 127.0f);
    }
}

// Three frames along +z, 10 m apart, speeds 10, 20, 30, throttle 0, 1, 0.
class GhostInterpolationTest : public GhostReplayTest {
protected:
    GhostInterpolationTest() {
        for (int i = 0; i < 3; ++i) {
            GhostFrame frame;
            frame.Position = Vector3(0.0f, 0.0f, 10.0f * static_cast<float>(i));
            frame.Rotation = Quaternion::Identity();
            frame.Speed = 10.0f * static_cast<float>(i + 1);
            // The same in all three frames, so the drifting flag alone decides whether the 6 comes
            // back as the drift or the steering deceleration.
            frame.Deceleration = 6.0f;
            // Stored inputs are whole numbers in which 127 reads back as 1.0.
            frame.Throttle = i == 1 ? 127 : 0;
            frame.Brake = i == 2 ? 127 : 0;
            frame.SetDrifting(i == 1);
            ghost.Frames.push_back(frame);
        }
    }

    Ghost ghost;
};

TEST_F(GhostInterpolationTest, BetweenFramesThePoseAndInputsAreBlendedWithTheRemainderClamped) {
    // A quarter of the way from frame 1 to frame 2: z is 10 + 0.25 * 10 = 12.5, speed 20 + 0.25 *
    // 10 = 22.5, throttle falls from 1 to 0.75 and brake rises from 0 to 0.25.
    ghost.ReplayFrame(1, 0.25f, *vehicle, false);
    EXPECT_EQ(controller->transform().position(), Vector3(0.0f, 0.0f, 12.5f));
    EXPECT_FLOAT_EQ(controller->Speed(), 22.5f);
    EXPECT_FLOAT_EQ(controller->ThrottlePosition, 0.75f);
    EXPECT_FLOAT_EQ(controller->BrakePosition, 0.25f);
    // The flags and decelerations are those of the frame itself.
    EXPECT_TRUE(controller->Drifting());
    EXPECT_EQ(controller->DriftSteeringDeceleration(), 6.0f);
    EXPECT_EQ(controller->SteeringDeceleration(), 0.0f);

    // A remainder of 3 counts as 1 and lands on frame 2 at z = 20; carried on in a straight line
    // it would have reached 40.
    ghost.ReplayFrame(1, 3.0f, *vehicle, false);
    EXPECT_EQ(controller->transform().position(), Vector3(0.0f, 0.0f, 20.0f));
    EXPECT_FLOAT_EQ(controller->ThrottlePosition, 0.0f);

    // The last frame has no next one: the remainder is ignored.
    ghost.ReplayFrame(2, 0.5f, *vehicle, false);
    EXPECT_EQ(controller->transform().position(), Vector3(0.0f, 0.0f, 20.0f));
    EXPECT_FLOAT_EQ(controller->Speed(), 30.0f);
    EXPECT_FALSE(controller->Drifting());
    EXPECT_EQ(controller->SteeringDeceleration(), 6.0f);
    EXPECT_EQ(controller->DriftSteeringDeceleration(), 0.0f);
}

TEST_F(GhostInterpolationTest, InputOnlyLeavesThePoseExceptOnTheFirstFrame) {
    // Parks the car at z = 20 first. If the next call wrote a pose, the car would be seen at 15.
    ghost.ReplayFrame(2, 0.0f, *vehicle, false);
    ghost.ReplayFrame(1, 0.5f, *vehicle, true);
    EXPECT_EQ(controller->transform().position(), Vector3(0.0f, 0.0f, 20.0f));
    EXPECT_FLOAT_EQ(controller->ThrottlePosition, 0.5f);
    EXPECT_EQ(controller->DriftSteeringDeceleration(), 6.0f);

    // Frame 0 places the car even when inputs alone are asked for, and its remainder is ignored:
    // blending would have given z = 5 and throttle 0.5 instead of 0 and 0.
    ghost.ReplayFrame(0, 0.5f, *vehicle, true);
    EXPECT_EQ(controller->transform().position(), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(controller->ThrottlePosition, 0.0f);
}

TEST_F(GhostInterpolationTest, AFrameOutsideTheLapIsRefusedAndTheCarUntouched) {
    // Gives the car a known pose at z = 10, so that a refused call which had already written
    // something would show.
    ghost.ReplayFrame(1, 0.0f, *vehicle, false);
    // The nearest indices outside a lap of three frames, one on either side.
    for (int index : {-1, 3}) {
        EXPECT_THROW(ghost.ReplayFrame(index, 0.0f, *vehicle, false), ArgumentOutOfRangeError) << index;
    }
    EXPECT_EQ(controller->transform().position(), Vector3(0.0f, 0.0f, 10.0f));
}

TEST_F(GhostInterpolationTest, RecordingIntoReservedRoomAndReplayingAllocateNothing) {
    Ghost recording(10);
    // Counting starts after the constructor has reserved its room, so that allocation is left out.
    // The ten recordings exactly fill the room; one more could make the frames grow.
    test::AllocationCounter counter;
    for (int i = 0; i < 10; ++i) recording.RecordFrame(*controller);
    ghost.ReplayFrame(1, 0.5f, *vehicle, false);
    ghost.ReplayFrame(2, 0.0f, *vehicle, true);
    EXPECT_EQ(counter.Count(), 0u);
}

}  // namespace
}  // namespace kiln
