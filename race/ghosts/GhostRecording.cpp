/*
 * Captures a car's state into ghost frames and plays those frames back onto a car. Recording
 * appends one frame per call, so a frame's index is its place in the lap. Replay takes an index
 * and a fraction towards the following frame, poses the vehicle, then passes the same pair to the
 * input replay, which sets the controller's pedals, steering and decelerations. Both replay
 * methods check the index before they touch the frames.
 */
#include "race/ghosts/Ghost.h"

#include "engine/math/Mathf.h"
#include "physics/ArgumentOutOfRangeError.h"
#include "vehicles/Vehicle.h"
#include "vehicles/VehicleController.h"

// Recording from and replaying onto a car, apart from the file format so the
// format builds without the vehicles.
namespace kiln {

void Ghost::RecordFrame(const VehicleController& controller) {
    GhostFrame& frame = Frames.emplace_back();
    frame.Position = controller.transform().position();
    frame.Rotation = controller.transform().rotation();
    frame.Speed = controller.Speed();
    // One field holds whichever deceleration applies, so the drifting flag stored with it decides
    // which of the two controller values a replay restores.
    frame.Deceleration =
        controller.Drifting() ? controller.DriftSteeringDeceleration() : controller.SteeringDeceleration();
    frame.SetDrifting(controller.Drifting());
    frame.SetGrounded(controller.IsGrounded());
    frame.SetBoosting(controller.Boosting());
    frame.Throttle = ToSByte(controller.ThrottlePosition);
    frame.Brake = ToSByte(controller.BrakePosition);
    frame.SteeringAngle = ToSByte(controller.SteeringAngle);
}

namespace {

void CheckFrameIndex(int frameIndex, int length) {
    if (frameIndex < 0 || frameIndex >= length) {
        throw ArgumentOutOfRangeError("frameIndex", frameIndex,
                                      "Ghost frame " + std::to_string(frameIndex) + " is outside the " +
                                          std::to_string(length) + " recorded frames.");
    }
}

}  // namespace

void Ghost::ReplayFrame(int frameIndex, float frameRemainder, Vehicle& vehicle, bool inputOnly) const {
    CheckFrameIndex(frameIndex, Length());
    const GhostFrame& f = Frames[static_cast<std::size_t>(frameIndex)];
    const bool braking = f.Brake > 0;
    // Frame 0 snaps the car into place whatever the remainder, and even when inputOnly is set, so
    // an input-only replay still starts from the recorded pose.
    if (frameIndex == 0) {
        vehicle.SnapTo(f.Position, f.Rotation, f.Speed, f.Drifting(), braking, f.Boosting(), false);
    } else if (frameRemainder > 0.0f && frameIndex + 1 < Length()) {
        // With index 4 and remainder 0.25 the car stands a quarter of the way from frame 4 to
        // frame 5. The flags cannot be blended and come from frame 4.
        const GhostFrame& next = Frames[static_cast<std::size_t>(frameIndex) + 1];
        if (!inputOnly) {
            vehicle.MoveTo(engine::Vector3::Lerp(f.Position, next.Position, frameRemainder),
                           engine::Quaternion::Lerp(f.Rotation, next.Rotation, frameRemainder),
                           engine::Mathf::Lerp(f.Speed, next.Speed, frameRemainder), f.Drifting(), braking,
                           f.Boosting());
        }
    } else if (!inputOnly) {
        // Reached with a zero remainder or on the last frame, which has no successor to blend
        // with.
        vehicle.MoveTo(f.Position, f.Rotation, f.Speed, f.Drifting(), braking, f.Boosting());
    }
    ReplayInputs(frameIndex, frameRemainder, vehicle.Controller());
}

void Ghost::ReplayInputs(int frameIndex, float frameRemainder, VehicleController& controller) const {
    CheckFrameIndex(frameIndex, Length());
    const GhostFrame& f = Frames[static_cast<std::size_t>(frameIndex)];
    float throttle = FromSByte(f.Throttle);
    float brake = FromSByte(f.Brake);
    float steering = FromSByte(f.SteeringAngle);
    // Frame 0 keeps its inputs unblended, to match the snap in ReplayFrame.
    if (frameIndex > 0 && frameRemainder > 0.0f && frameIndex + 1 < Length()) {
        const GhostFrame& next = Frames[static_cast<std::size_t>(frameIndex) + 1];
        throttle = engine::Mathf::Lerp(throttle, FromSByte(next.Throttle), frameRemainder);
        brake = engine::Mathf::Lerp(brake, FromSByte(next.Brake), frameRemainder);
        steering = engine::Mathf::Lerp(steering, FromSByte(next.SteeringAngle), frameRemainder);
    }
    controller.ThrottlePosition = throttle;
    controller.BrakePosition = brake;
    controller.SteeringAngle = steering;
    // The recorded value goes to one setter and zero to the other, so nothing is left over from an
    // earlier frame when drifting starts or ends.
    controller.SetDriftSteeringDeceleration(f.Drifting() ? f.Deceleration : 0.0f);
    controller.SetSteeringDeceleration(f.Drifting() ? 0.0f : f.Deceleration);
}

}  // namespace kiln
