/*
 * Simulates one car in two halves per physics step. The first half refreshes the cached contact
 * state, then turns steering, throttle and brake into velocity changes, impulses and forces on the
 * rigidbody. The second updates the drift state and the wheels, refreshes the cache again and
 * measures the acceleration. The force methods read the track axes, tyre load and surface that
 * RefreshCachedState leaves behind, so it must run before them. In Ghost mode no forces are
 * applied: MoveTo places the car, and the body's velocity is derived from the distance covered.
 * Awake must come first, because it builds the wheel lists.
 */
#include "vehicles/VehicleController.h"

#include "core/math/RigidbodyExtensionsMethods.h"
#include "core/math/SpeedUnit.h"
#include "engine/debug/Debug.h"
#include "engine/loop/Time.h"
#include "engine/text/CultureInfo.h"
#include "engine/text/Format.h"
#include "engine/ui/Screen.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Physics.h"

namespace kiln {

using engine::Mathf;
using engine::Quaternion;
using engine::Vector3;

namespace {

// The step code here uses thirteen different telemetry keys, so the list fits in this capacity and
// does not allocate while driving.
constexpr std::size_t kTelemetryCapacity = 16;

}  // namespace

void VehicleController::Awake() {
    mTelemetry.reserve(kTelemetryCapacity);
    if (_rigidbody) {
        if (CenterOfMass) {
            // The marker's world position is converted because the rigidbody takes its centre of
            // mass in local space.
            _rigidbody->SetCenterOfMass(_rigidbody->transform()->InverseTransformPoint(CenterOfMass->position()));
        }
        // Lines the inertia axes up with the body's own axes, so that the three values set below
        // belong to its x, y and z.
        _rigidbody->SetInertiaTensorRotation(Quaternion::Identity());
        if (_chassisCollider) {
            const Vector3 s = _chassisCollider->ChassisSize;
            // The inertia of a solid box: mass / 12 times the sum of the squares of the two other
            // sides. A car of mass 1200 measuring 2 x 1 x 4 has k = 100 and the tensor (1700,
            // 2000, 500), so it rolls about z most easily.
            const float k = _rigidbody->mass() / 12.0f;
            _rigidbody->SetInertiaTensor(
                {k * (s.y * s.y + s.z * s.z), k * (s.x * s.x + s.z * s.z), k * (s.x * s.x + s.y * s.y)});
        }
    }

    // Cleared first, so that a second Awake does not append the wheels twice.
    mWheels.clear();
    mWheels.reserve(_axles.size() * 2);
    for (const Axle& axle : _axles) {
        // Both sides are pushed even when a reference is empty, which fixes the order: axle i has
        // its left wheel at index 2i and its right one at 2i + 1. Loops over mWheels may therefore
        // meet empty entries.
        mWheels.push_back(axle.LeftWheel);
        mWheels.push_back(axle.RightWheel);
        if (axle.Power && axle.LeftWheel && axle.RightWheel) {
            // If several powered axles have both wheels, the last one sets the radius.
            mWheelRadius = (axle.LeftWheel->radius() + axle.RightWheel->radius()) / 2.0f;
        }
    }
    mPhysicsWheels.clear();
    mPhysicsAxles.clear();
    for (const auto& wheel : mWheels) {
        // The controller works out sideways grip for the whole car in ApplyTyreForces and
        // ApplyDriftForces; wheels adding their own would count it twice.
        if (wheel) wheel->LateralFrictionForcesEnabled = false;
        mPhysicsWheels.push_back(wheel.Get());
    }
    for (const Axle& axle : _axles) mPhysicsAxles.push_back({axle.LeftWheel.Get(), axle.RightWheel.Get()});
    mSurfaceCounts.fill(0);
}

float VehicleController::Mass() const { return _rigidbody->mass(); }

Vector3 VehicleController::CarUp() const { return transform().up(); }

Vector3 VehicleController::Velocity() const { return _rigidbody->velocity(); }

// Gives the speed as 0..1 of the top speed, with reversing counted as positive. At a top speed of
// 180 km/h, which is 50 m/s, an mSpeed of -25 gives 0.5. The negated test also turns a NaN top
// speed into 0.
float VehicleController::NormalizedSpeed() const {
    // A power train without a speed curve has no top speed; read it as standing still.
    const float top = SpeedUnit::KPHtoMPS(PowerTrain.MaximumSpeed());
    if (!(top > 0.0f)) return 0.0f;
    return Mathf::Clamp01(Mathf::Abs(mSpeed) / top);
}

// Null means that no surface is known yet or that SurfaceModifiers has no entry for it. The force
// methods then apply no surface scaling.
const VehicleController::SurfaceModifier* VehicleController::ActiveSurfaceModifier() const {
    if (!mPrimarySurfaceType) return nullptr;
    const auto index = static_cast<std::size_t>(*mPrimarySurfaceType);
    return index < SurfaceModifiers.size() ? &SurfaceModifiers[index] : nullptr;
}

// On an auto-drift surface the brake counts at once. Elsewhere it must have been held for
// TimeToEngageBrake, so that a short tap can start a drift without slowing the car.
bool VehicleController::Braking() const {
    const SurfaceModifier* modifier = ActiveSurfaceModifier();
    if (modifier != nullptr && modifier->AutoDrift) return BrakePosition > 0.0f;
    return mBrakeTimer >= TimeToEngageBrake;
}

// Looks the key up by its text. A value that has not been set yet gives nullopt, not 0.
std::optional<float> VehicleController::Telemetry(std::string_view key) const {
    for (const auto& [name, value] : mTelemetry) {
        if (name == key) return value;
    }
    return std::nullopt;
}

void VehicleController::SetTelemetry(std::string_view key, float value) {
    // Callers pass the same literal every step: its address finds the entry
    // without comparing the text.
    for (auto& entry : mTelemetry) {
        if (entry.first.data() == key.data() && entry.first.size() == key.size()) {
            entry.second = value;
            return;
        }
    }
    // Reached when the key is new, or when the same text sits at another address. The comparison
    // by text keeps one entry per name in both cases.
    for (auto& entry : mTelemetry) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    mTelemetry.emplace_back(key, value);
}

void VehicleController::OnRaceLoaded(engine::Spline* navigationSpline) {
    // Without a projector there is nothing to prepare. A null spline is still passed on, and
    // UpdateTrackOffset then reports zero offsets.
    if (!Spline) return;
    Spline->SetSpline(navigationSpline);
    Spline->CalculateProjection();
}

// ---------------------------------------------------------------------------
// Step halves

void VehicleController::PreTransformUpdateFixedUpdate() {
    // First half of the step. It records where the car starts and advances the timers in both
    // modes, but applies forces in Physics mode alone. The start position and speed must be stored
    // before anything moves the car, because the second half measures against them.
    const float dt = engine::Time::fixedDeltaTime();
    if (Spline) Spline->CalculateProjection();
    mFrameStartPosition = transform().position();
    mFrameStartSpeed = mSpeed;
    // Set every step, so a change of simulation mode takes effect here. A kinematic body is placed
    // by its transform and does not respond to forces.
    _rigidbody->SetIsKinematic(_simulationMode == SimulationModes::Ghost);

    if (IsGrounded()) {
        mTimeInAir = 0.0f;
        mTimeGrounded += dt;
    } else {
        mTimeInAir += dt;
        mTimeGrounded = 0.0f;
    }
    // Counts how long the brake has been held, and letting go clears it at once. With steps of
    // 0.02 s and TimeToEngageBrake at 0.1, Braking() turns true after about five steps.
    mBrakeTimer = BrakePosition > 0.0f ? mBrakeTimer + dt : 0.0f;
    mTimeSinceWallCollision += dt;

    if (_simulationMode == SimulationModes::Ghost) {
        // The ghost's engine follows the speed it was given by MoveTo instead of producing it.
        PowerTrain.SyncToSpeed(mSpeed, 1.0f, dt);
        return;
    }

    // Must precede the forces, which work on the contacts, axes and speed cached here. Gravity
    // comes after it, so this step's fall is not yet part of mSpeed.
    RefreshCachedState();
    if (DoApplyGravity) ApplyGravity(dt);
    // Runs before ApplyEngineForce and ApplyBoosts, which read the acceleration and gear from the
    // power train.
    PowerTrain.Simulate(mSpeed, ThrottlePosition, mDrifting, dt);
    SetTelemetry("NormalisedRPM", PowerTrain.NormalisedRPM());
    if (DoApplyEngineForce) ApplyEngineForce();
    ApplyBraking(dt);
    ApplyDriftForces();
    ApplyDrag();
    if (DoApplyTyreForces) ApplyTyreForces(dt);
    ApplyBoosts(dt);
    ApplyAirControl(dt);
    if (DoApplyDownforce) ApplyDownforce(dt);
    if (DoVelocityDamping) ApplyVelocityDamping(dt);
}

// Second half of the step, after the car has moved. Drift state is settled before UpdateWheels
// because the steer angle depends on mDrifting, and the wheels are updated before the cache is
// refreshed so that it holds the new contacts and loads.
void VehicleController::PostTransformUpdateFixedUpdate() {
    const float dt = engine::Time::fixedDeltaTime();
    if (_simulationMode == SimulationModes::Ghost) {
        // A kinematic ghost has no velocity of its own making, so it is taken from the distance
        // moved since the first half: 0.5 m in 0.02 s is 25 m/s.
        _rigidbody->SetVelocity((transform().position() - mFrameStartPosition) / dt);
        // UpdateWheels below poses every wheel afresh.
        for (const auto& wheel : mWheels) {
            wheel->SyncToTransform();
            wheel->HitUpdate();
            wheel->VisualOnlyUpdate(true);
        }
    } else if (DrivingModel == DrivingModels::TriggeredDrift) {
        // Transforms are always in sync with the bodies here.
        UpdateDriftState();
    }
    UpdateWheels();
    RefreshCachedState();
    // Needs the refreshed mSpeed. Going from 20 to 20.2 m/s in 0.02 s gives 10 m/s².
    mAcceleration = (mSpeed - mFrameStartSpeed) / dt;
    SetTelemetry("Acceleration", mAcceleration);
}

// ---------------------------------------------------------------------------
// Cached state

void VehicleController::RefreshCachedState() {
    // Rebuilds from the wheels and the body what the force methods read: grounded counts, track
    // axes, drift angle, surface, signed speed, tyre load and track offset. The counts must be
    // complete before the axes, which divide by them.
    mGroundedWheelCount = 0;
    mGroundedPoweredWheelCount = 0;
    Vector3 normalSum = Vector3::Zero();
    for (const Axle& axle : _axles) {
        for (const auto* wheel : {axle.LeftWheel.Get(), axle.RightWheel.Get()}) {
            if (wheel == nullptr || !wheel->isGrounded()) continue;
            ++mGroundedWheelCount;
            if (axle.Power) ++mGroundedPoweredWheelCount;
            normalSum += wheel->wheelHit.normal;
        }
    }

    const Vector3 velocity = _rigidbody->velocity();
    const Vector3 forward = transform().forward();
    if (mGroundedWheelCount > 0) {
        // The mean, not renormalised.
        const Vector3 normal = normalSum / static_cast<float>(mGroundedWheelCount);
        // When the wheels stand on different slopes the mean is shorter than one, and the right
        // and forward axes built from it shrink with it. Swapping the operands of either cross
        // product would flip that axis.
        mTrackNormal = normal;
        mTrackRight = Vector3::Cross(normal, forward);
        mTrackForward = Vector3::Cross(*mTrackRight, normal);
        // Removes the part of the velocity along the normal, leaving the motion along the track
        // surface.
        mTrackVelocity = velocity - normal * Vector3::Dot(normal, velocity);
        mTrackVelocityDirection = mTrackVelocity->Normalized();
        // Clamped because rounding can push the product of two unit vectors slightly past 1, for
        // which Acos has no result.
        const float cosine = Mathf::Clamp(Vector3::Dot(velocity.Normalized(), forward), -1.0f, 1.0f);
        // The size is the angle between heading and travel, and the cross product supplies the
        // sign. Facing +z on flat ground while moving halfway between +z and +x gives -45: the
        // nose points to the left of the travel.
        mDriftAngle = Mathf::Acos(cosine) * Mathf::Rad2Deg *
                      Mathf::Sign(Vector3::Dot(CarUp(), Vector3::Cross(*mTrackVelocityDirection, forward)));
    } else {
        // In the air there is no track frame. Readers of these optionals fall back to zero vectors
        // or, in the damping, to the car's own up axis.
        mTrackForward.reset();
        mTrackNormal.reset();
        mTrackRight.reset();
        mDriftAngle = 0.0f;
    }
    SetTelemetry("DriftAngle", mDriftAngle);

    mSurfaceCounts.fill(0);
    if (mGroundedWheelCount == 0) {
        mPrimarySurfaceType = SurfaceTypes::Asphalt;
    } else {
        for (const auto& wheel : mWheels) {
            if (!wheel || !wheel->isGrounded()) continue;
            const ICollisionShape* shape = wheel->wheelHit.result.Shape;
            // A hit without a shape counts as asphalt, the default surface.
            const auto surface = static_cast<std::size_t>(shape ? shape->SurfaceType() : SurfaceTypes::Asphalt);
            // A surface value beyond the array is ignored, so it gets no vote.
            if (surface < mSurfaceCounts.size()) ++mSurfaceCounts[surface];
        }
        std::size_t best = 0;
        for (std::size_t i = 1; i < mSurfaceCounts.size(); ++i) {
            // The strict comparison lets the lower index win a tie: two wheels on surface 0 and
            // two on surface 1 select 0.
            if (mSurfaceCounts[i] > mSurfaceCounts[best]) best = i;
        }
        mPrimarySurfaceType = static_cast<SurfaceTypes>(best);
    }

    // A ghost keeps the speed that MoveTo gave it. In Physics mode the value is the full length of
    // the velocity, sideways and vertical motion included, with a minus sign when the car moves
    // against its heading.
    if (_simulationMode == SimulationModes::Physics) {
        mSpeed = Mathf::Sign(Vector3::Dot(forward, velocity)) * velocity.Magnitude();
    }

    float load = 0.0f;
    for (const auto& wheel : mWheels) {
        if (wheel && wheel->isGrounded()) load += wheel->wheel.tireLoad;
    }
    // The share of the car's weight that the grounded tyres carry, capped at 1. At mass 1000 and
    // gravity 9.81 the weight is 9810, so a load of 4905 gives 0.5. Engine, braking and grip scale
    // with it, so a light or half-lifted car has less of each.
    mClampedNormalisedTotalTireLoad = load > 0.0f ? Mathf::Min(1.0f, load / (Mass() * mGravity.Magnitude())) : 0.0f;
    SetTelemetry("ClampedNormalisedTotalTireLoad", mClampedNormalisedTotalTireLoad);

    UpdateTrackOffset();
}

// Measures where the car stands relative to the track's centre line, then moves the projector.
// mNormalizedTrackOffset is 0 in the middle and 1 or -1 at the edges, positive to the right.
void VehicleController::UpdateTrackOffset() {
    // Without a navigation spline (or with a zero width) there is no track to
    // be off: the offsets stay 0 rather than becoming NaN, and the projector stays put.
    if (!Spline || Spline->spline() == nullptr || !(Spline->result().size > 0.0f)) {
        mNormalizedTrackOffset = 0.0f;
        mTrackOffset = Vector3::Zero();
        return;
    }
    const engine::SplineSample& sample = Spline->result();
    const Vector3 position = transform().position();
    const float halfWidth = sample.size / 2.0f;
    const float lateral = Vector3::Dot(position - sample.position, sample.right);
    // On a track 12 wide the half width is 6, so a car 3 to the right of the centre gives 0.5.
    mNormalizedTrackOffset = lateral / halfWidth;
    // The point level with the car across the track. Measuring the other two components from it
    // leaves only height above the track and distance along it.
    const Vector3 q = sample.position + sample.right * lateral;
    mTrackOffset = {lateral, Vector3::Dot(position - q, sample.normal), Vector3::Dot(position - q, sample.direction)};

    // The margin of 0.05 past the edge tolerates a car slightly off the track. Farther out the
    // projector is placed at the car itself.
    if (Mathf::Abs(mNormalizedTrackOffset) > 1.05f) {
        Spline->transform()->SetPosition(position);
    } else {
        // Shifts the projector from the car back towards the centre line, by at most half the
        // width. In the example above it sits 3 to the left of the car.
        Spline->transform()->SetPosition(position - sample.right * (Mathf::Clamp(mNormalizedTrackOffset, -1.0f, 1.0f) * halfWidth));
    }
    if (DrawSplineSamples) engine::Debug::DrawLine(q, q + sample.normal * 5.0f, engine::Color(0.0f, 1.0f, 1.0f, 1.0f));
}

// ---------------------------------------------------------------------------
// Forces of the first half

void VehicleController::ApplyGravity(float dt) {
    // Takes only the vertical part of the engine's gravity. It is written straight into the
    // velocity, about 0.196 m/s downwards per step of 0.02 s at 9.81.
    const Vector3 acceleration(0.0f, engine::Physics::gravity().y, 0.0f);
    _rigidbody->SetVelocity(_rigidbody->velocity() + acceleration * dt);
    for (const auto& wheel : mWheels) {
        if (wheel) wheel->gravity = acceleration;
    }
    // Kept for later: the tyre load share and the downforce limit both read its length.
    mGravity = acceleration;
    if (DrawGravity) {
        const Vector3 position = transform().position();
        engine::Debug::DrawLine(position, position + acceleration * 0.1f, engine::Color::Blue());
    }
}

// Shares one total over the powered wheels that touch the ground. With four powered wheels and two
// of them grounded, each of the two gets half. The early return also protects the division from a
// count of zero.
void VehicleController::ApplyEngineForce() {
    if (!IsGrounded() || mGroundedPoweredWheelCount == 0) return;
    const SurfaceModifier* modifier = ActiveSurfaceModifier();
    const float scale = modifier != nullptr ? modifier->AccelerationScale : 1.0f;
    const float total = scale * mClampedNormalisedTotalTireLoad * ThrottlePosition * PowerTrain.Acceleration() * Mass();
    const float each = total / static_cast<float>(mGroundedPoweredWheelCount);
    for (const Axle& axle : _axles) {
        if (!axle.Power) continue;
        for (auto* wheel : {axle.LeftWheel.Get(), axle.RightWheel.Get()}) {
            if (wheel == nullptr || !wheel->isGrounded()) continue;
            // Pushing at the contact point rather than at the centre of mass lets the drive also
            // pitch and turn the body.
            RigidbodyExtensionsMethods::AddImpulseAtPositionInstantly(*_rigidbody, wheel->wheelHit.forwardDir * each,
                                                                      wheel->wheelHit.point);
        }
    }
}

void VehicleController::ApplyBraking(float dt) {
    if (!IsGrounded() || !Braking()) return;
    const SurfaceModifier* modifier = ActiveSurfaceModifier();
    const float mass = Mass();
    const Vector3 trackVelocity = mTrackVelocity.value_or(Vector3::Zero());
    // The first term is the force that would stop the car within this step, so strong brakes
    // cannot push it backwards at low speed. At mass 1000, 0.1 m/s and steps of 0.02 s it is 5000.
    // The surface and load scales are applied after this limit.
    float magnitude = Mathf::Min(mass * trackVelocity.Magnitude() / dt, BrakeTorque * BrakePosition * mass);
    if (modifier != nullptr) magnitude *= modifier->BrakingScale;
    _rigidbody->AddForce(-magnitude * mClampedNormalisedTotalTireLoad *
                        mTrackVelocityDirection.value_or(Vector3::Zero()));
}

// In the air the airborne coefficient applies whatever the throttle does. On the ground drag acts
// only while the throttle is exactly 0, so it does not work against the engine.
void VehicleController::ApplyDrag() {
    float coefficient = 0.0f;
    if (!IsGrounded()) {
        coefficient = AirborneDragCoefficient;
    } else if (ThrottlePosition == 0.0f) {
        coefficient = CarDragCoefficient;
    } else {
        return;
    }
    _rigidbody->AddForce(-coefficient * mSpeed * _rigidbody->velocity().Normalized());
}

void VehicleController::ApplyTyreForces(float dt) {
    // Handles the grounded car outside a drift in three stages: yaw from steering, sideways grip,
    // then speed lost to steering. The wheels' own forces follow in every state.
    const float decay = SteeringDelecerationDecayRate * dt;
    if (!IsGrounded() || mDrifting) {
        mSteeringDeceleration = 0.0f;
        mNormalisedGripLoss = 0.0f;
        // The remembered steering angle keeps fading in the air and during a drift, so an old turn
        // does not slow the car at full strength on its return to grip.
        mSteeringAngleForSpeedLoss = Mathf::Max(0.0f, mSteeringAngleForSpeedLoss - decay);
    } else {
        const float mass = Mass();
        const Vector3 up = CarUp();
        const float normalizedSpeed = NormalizedSpeed();

        // Yaw.
        const float allowed = MaxSteeringYawSpeed * SteeringYawSpeedForSpeedCurve.Evaluate(normalizedSpeed);
        if (!MaintainAngularMomentum) {
            // Without momentum the yaw rate is set outright: the old part along the up axis is
            // removed and the target added, leaving pitch and roll as they were. An allowed rate
            // of 2 with half steering gives 1. In reverse the sign flips, so that the car follows
            // its wheels.
            float target = allowed * SteeringAngle;
            if (mSpeed < 0.0f) target = -target;
            const Vector3 w = _rigidbody->angularVelocity();
            _rigidbody->SetAngularVelocity(w - up * Vector3::Dot(up, w) + up * target);
        } else if (SteeringAngle != 0.0f) {
            const float yaw = Vector3::Dot(up, _rigidbody->angularVelocity());
            // An allowed rate of 0 is read as already at the limit, which avoids dividing by zero.
            const float ratio = allowed != 0.0f ? Mathf::Abs(yaw) / Mathf::Abs(allowed) : 1.0f;
            const float torque = MaxSteeringTorque * Mathf::Sign(SteeringAngle) *
                                 SteeringTorqueScaleForSteeringCurve.Evaluate(ratio) * mass;
            RigidbodyExtensionsMethods::AddTorqueInstantly(*_rigidbody, up * torque);
            if (Mathf::Abs(yaw) > allowed) {
                // Adds only the difference from the limit, so the yaw rate ends exactly on it and
                // the other two axes stay untouched.
                _rigidbody->SetAngularVelocity(_rigidbody->angularVelocity() + up * (Mathf::Sign(yaw) * allowed - yaw));
            }
        }

        // Lateral grip.
        const Vector3 right = mTrackRight.value_or(Vector3::Zero());
        const Vector3 direction = mTrackVelocityDirection.value_or(Vector3::Zero());
        const float momentum = Vector3::Dot(_rigidbody->velocity(), right) * mass;
        const float limit = MaxGripImpulse * mClampedNormalisedTotalTireLoad;
        mNormalisedGripLoss = limit != 0.0f ? Mathf::Abs(momentum) / limit : 0.0f;
        // Cancels the sideways momentum as far as the limit permits. At mass 1000 and 2 m/s
        // sideways the momentum is 2000; with a limit of 1500 the impulse is -1500, which leaves
        // 0.5 m/s of slide and a grip loss of about 1.33.
        const float gripMagnitude = Mathf::Sign(-momentum) * Mathf::Min(limit, Mathf::Abs(momentum));
        Vector3 grip = right * gripMagnitude;
        // Grip acts across the car, not across its travel, so in a slide part of it points against
        // the motion. The curve says how much of that part to remove: 1 takes it out, 0 leaves it
        // in.
        grip -= direction * (DriftAngleSpeedLossScale.Evaluate(Mathf::Abs(mDriftAngle)) * Vector3::Dot(grip, direction));
        const SurfaceModifier* modifier = ActiveSurfaceModifier();
        if (modifier != nullptr) grip *= modifier->SteeringGripScale;
        const float comHeight = CenterOfMass ? CenterOfMass->localPosition().y : 0.0f;
        // The height at which grip acts decides how far the body leans. At a SteeringRollDamping
        // of 1 it acts at the centre of mass and causes no roll; at 0 it acts lower by the full
        // local height of the marker.
        const Vector3 point = _rigidbody->worldCenterOfMass() - up * ((1.0f - SteeringRollDamping) * comHeight);
        RigidbodyExtensionsMethods::AddImpulseAtPositionInstantly(*_rigidbody, grip, point);

        // Steering speed loss.
        const float steering = Mathf::Abs(SteeringAngle);
        // Rises at once with the steering but falls gradually, so straightening the wheel does not
        // end the speed loss at once. With a decay rate of 2 and steps of 0.02 s it drops by 0.04
        // per step, so 0.8 takes 20 steps to fade.
        mSteeringAngleForSpeedLoss = steering > mSteeringAngleForSpeedLoss
                                         ? steering
                                         : Mathf::Max(0.0f, mSteeringAngleForSpeedLoss - decay);
        const float deceleration = MaxSteeringDeceleration * SteeringDecelerationScaleForSpeed.Evaluate(normalizedSpeed) *
                                   SteeringDecelerationScaleForSteeringAngle.Evaluate(mSteeringAngleForSpeedLoss) *
                                   SteeringDecelerationScaleForGripLoss.Evaluate(mNormalisedGripLoss);
        _rigidbody->SetVelocity(_rigidbody->velocity() - direction * (deceleration * dt));
        mSteeringDeceleration = deceleration;
        SetTelemetry("Grip Impulse", gripMagnitude);
        SetTelemetry("NormalisedGripLoss", mNormalisedGripLoss);
    }

    // Outside the branches above, because the wheels work out their forces in the air and in a
    // drift as well. Their sideways part was switched off in Awake.
    for (const Axle& axle : _axles) {
        if (axle.LeftWheel) axle.LeftWheel->UpdateForces();
        if (axle.RightWheel) axle.RightWheel->UpdateForces();
    }
}

void VehicleController::ApplyBoosts(float dt) {
    mBoosting = false;
    // A boost pushes only on the ground in a forward gear, but its time runs on regardless, so a
    // boost taken in the air is partly used up. mBoosting is set for any active boost, whether it
    // pushes or not.
    const bool push = IsGrounded() && PowerTrain.CurrentGear() > 0;
    for (BoostTracker::Entry& boost : mBoosts.Boosts) {
        if (!boost.Active()) continue;
        mBoosting = true;
        if (push) {
            // Added once per active boost, so overlapping boosts stack.
            _rigidbody->SetVelocity(_rigidbody->velocity() +
                                   mTrackForward.value_or(Vector3::Zero()) * (boost.AccelerationMPS * dt));
        }
        boost.Update(dt);
    }
}

// Braking fully in the air steadies the car by fading out its rotation. The control goes from Idle
// to Active to Disabled, and only landing, a snap or ClearInputs makes it Idle again, so it works
// once per jump.
void VehicleController::ApplyAirControl(float dt) {
    if (IsGrounded()) {
        mAirControlState = AirControlStates::Idle;
        return;
    }
    if (mAirControlState == AirControlStates::Idle && BrakePosition == 1.0f) {
        mAirControlState = AirControlStates::Active;
        // The spin at the start is stored because each later step scales this value, not the
        // current one, which gives an even fade.
        mAirControlAngularVelocity = _rigidbody->angularVelocity();
        mAirControlTimer = AirControlDuration;
    }
    if (mAirControlState != AirControlStates::Active) return;
    mAirControlTimer -= dt;
    if (mAirControlTimer < 0.0f) {
        _rigidbody->SetAngularVelocity(Vector3::Zero());
        mAirControlState = AirControlStates::Disabled;
        return;
    }
    // A zero duration ends the control in its first step, above.
    _rigidbody->SetAngularVelocity(mAirControlAngularVelocity * (mAirControlTimer / AirControlDuration));
}

void VehicleController::ApplyDownforce(float dt) {
    float magnitude = 0.0f;
    if (!mWheels.empty() && mGroundedWheelCount == WheelCount()) {
        const Vector3 normal = mTrackNormal.value_or(Vector3::Zero());
        const float normalSpeed = Vector3::Dot(normal, _rigidbody->velocity());
        const float g = mGravity.Magnitude();
        // Above the limit -g * dt the bracket below is positive. It caps the impulse at what the
        // car's motion along the normal allows: with g at 9.81, dt at 0.02 and a normal speed of
        // -0.1, the cap is about 0.096 times the mass. Downforce needs all wheels on the ground.
        if (normalSpeed > -g * dt) {
            magnitude = Mathf::Min(DownforceCurve.Evaluate(NormalizedSpeed()) * Downforce,
                                   (normalSpeed + g * dt) * Mass());
            _rigidbody->AddForce(-magnitude * normal, engine::ForceMode::Impulse);
        }
    }
    SetTelemetry("Downforce", magnitude);
}

// In the air each body axis is damped on its own, and only above its threshold, so slow rotation
// is left alone. On the ground only the turn about the track normal is damped.
void VehicleController::ApplyVelocityDamping(float dt) {
    if (!IsGrounded()) {
        const engine::Transform* car = &transform();
        const Vector3 axes[3] = {car->right(), car->up(), car->forward()};
        const float thresholds[3] = {MinAirbornePitchVelocityDampingSpeed, MinAirborneYawVelocityDampingSpeed,
                                     MinAirborneRollVelocityDampingSpeed};
        const float rates[3] = {AirbornePitchVelocityDamping, AirborneYawVelocityDamping, AirborneRollVelocityDamping};
        for (int i = 0; i < 3; ++i) {
            // Read again for each axis, since the previous pass may have changed it.
            const Vector3 w = _rigidbody->angularVelocity();
            const float along = Vector3::Dot(w, axes[i]);
            if (Mathf::Abs(along) > thresholds[i]) {
                // The clamp keeps one step from removing more than the whole rotation. A rate of 5
                // with steps of 0.02 s takes away a tenth.
                _rigidbody->SetAngularVelocity(w - axes[i] * (along * Mathf::Clamp01(dt * rates[i])));
            }
        }
        return;
    }

    const Vector3 axis = mTrackNormal.value_or(CarUp());
    const float w = Vector3::Dot(axis, _rigidbody->angularVelocity());
    float change = 0.0f;
    if (AngularVelocityDampingMode == AngularVelocityDampingModes::Proportional) {
        float rate = YawPitchVelocityDamping;
        if (mDrifting) {
            rate = DriftYawPitchVelocityDamping;
            if (Mathf::Abs(SteeringAngle) < 0.01f) {
                // With the steering near the centre, a drift gets extra damping that depends on
                // its angle.
                rate += AdditionalDriftNoSteeringVelocityDamping.Evaluate(Mathf::Abs(mDriftAngle));
            }
        }
        change = -w * Mathf::Clamp01(rate * dt);
        // Limits how much of the yaw rate one step may remove in a drift, so that strong damping
        // cannot stop the turn abruptly.
        if (mDrifting) change = Mathf::Clamp(change, -MaxFrameDriftDampingVelocity, MaxFrameDriftDampingVelocity);
    } else {
        const float rate = mDrifting ? DriftYawPitchVelocityDamping : YawPitchVelocityDamping;
        // Takes off a fixed amount per step, whatever the yaw rate, and no more than is left. At a
        // rate of 1 and steps of 0.02 s, a yaw rate of 0.01 ends at 0 instead of swinging to
        // -0.01.
        change = -Mathf::Sign(w) * Mathf::Min(Mathf::Clamp01(rate * dt), Mathf::Abs(w));
        if (change == 0.0f) return;
    }
    _rigidbody->SetAngularVelocity(_rigidbody->angularVelocity() + axis * change);
}

// ---------------------------------------------------------------------------
// Triggered drift

void VehicleController::StartDrift() {
    // Begins a drift with no direction; steering during the start window chooses it. Calling this
    // again restarts the window and clears the direction.
    mDrifting = true;
    mDriftDirection = 0;
    mDriftStartWindow = IsGrounded() ? DriftStartWindow : AirboneDriftStartWindow;
}

void VehicleController::EndDrift() {
    mDrifting = false;
    mDriftEndWindow = 0.0f;
    mDriftDirection = 0;
}

// Decides once per step whether a drift starts, goes on or ends. It runs in Physics mode with the
// TriggeredDrift model, after the body has moved and before the cache is refreshed, so it works
// with the drift angle and speed left by the first half.
void VehicleController::UpdateDriftState() {
    const float dt = engine::Time::fixedDeltaTime();
    const SurfaceModifier* modifier = ActiveSurfaceModifier();
    const bool autoDrift = modifier != nullptr && modifier->AutoDrift;
    const int gear = PowerTrain.CurrentGear();

    if (gear >= 1 && mSpeed >= SpeedUnit::KPHtoMPS(DriftStartMinSpeedKPH) &&
        ((autoDrift && !mDrifting) || BrakePosition > 0.0f)) {
        // The brake condition does not look at mDrifting, so holding the brake restarts the window
        // every step and the ending rules wait until it is released. An auto-drift surface starts
        // a drift only when none is running.
        StartDrift();
    }
    if (!mDrifting) return;

    if (autoDrift) {
        // Remembers that the drift was on an auto-drift surface, so that the first step off it can
        // be recognised below.
        mAutoDriftEnd = true;
    } else if (mAutoDriftEnd) {
        // Just left an auto-drift surface.
        if (mDriftStartWindow < 0.0f) {
            // The start window ran out on the surface, so the drift ends with it. With time left,
            // the drift carries on under the ordinary rules instead.
            EndDrift();
        } else {
            mAutoDriftEnd = false;
        }
    }

    if (mDriftStartWindow > 0.0f) {
        SetTelemetry("DriftDirection", static_cast<float>(mDriftDirection));
        if (mDriftDirection == 0 && Mathf::Abs(SteeringAngle) > 0.1f) {
            // The first steering beyond 0.1 fixes the direction as 1 or -1 for the rest of this
            // drift.
            mDriftDirection = static_cast<int>(Mathf::Sign(SteeringAngle));
        }
        mDriftStartWindow -= dt;
    }

    // While the surface itself causes the drift, none of the ending rules below apply.
    if (autoDrift) return;

    const bool steeringInto = mDriftDirection != 0 && Mathf::Abs(SteeringAngle) > 0.05f &&
                              static_cast<int>(Mathf::Sign(SteeringAngle)) == mDriftDirection;
    const bool holdingAngle = IsGrounded() && Mathf::Abs(mDriftAngle) >= DriftEndAngleDegrees && gear > 1;
    // Either steering into the drift or keeping a large enough angle holds the end timer at 0.
    // When neither is true it grows, and past DriftEndWindow the drift ends, so a brief correction
    // does not end it.
    mDriftEndWindow = steeringInto || holdingAngle ? 0.0f : mDriftEndWindow + dt;

    // After the start window, a drift also ends if no direction was ever chosen, or if the car has
    // swung over to the other side of its travel.
    if (mDriftStartWindow < 0.0f &&
        (mDriftEndWindow > DriftEndWindow || mDriftDirection == 0 ||
         mDriftDirection != static_cast<int>(Mathf::Sign(mDriftAngle)))) {
        EndDrift();
    }
    // Applies during the start window too: a car that is too slow cannot keep drifting.
    if (mSpeed < SpeedUnit::KPHtoMPS(ForceDriftEndSpeedKPH)) EndDrift();
}

void VehicleController::ApplyDriftForces() {
    const float dt = engine::Time::fixedDeltaTime();
    SetTelemetry("Drifting", mDrifting ? 1.0f : 0.0f);
    if (!mDrifting || !IsGrounded()) {
        mDriftSteeringDeceleration = 0.0f;
        // Holds until RefreshCachedState measures the angle again in the second half. The
        // telemetry entry written earlier is not affected.
        mDriftAngle = 0.0f;
        return;
    }

    const float mass = Mass();
    const Vector3 up = CarUp();
    // The drift forces act on this point, so DriftBodyRollTorqueScale sets how far they lean the
    // body; at 0 they act on the centre of mass itself.
    const Vector3 point = _rigidbody->worldCenterOfMass() - up * (_rigidbody->centerOfMass().y * DriftBodyRollTorqueScale);
    const Vector3 right = mTrackRight.value_or(Vector3::Zero());
    const Vector3 normal = mTrackNormal.value_or(Vector3::Zero());
    const Vector3 direction = mTrackVelocityDirection.value_or(Vector3::Zero());
    const float absAngle = Mathf::Abs(mDriftAngle);
    const float load = mClampedNormalisedTotalTireLoad;

    // Grip across the direction of travel: it bends the path without slowing it.
    const float sideways = Vector3::Dot(right, _rigidbody->velocity());
    float grip = -Mathf::Sign(sideways) * DriftFrictionCoefficientCurveScale *
                 DriftFrictionCoefficientCurve.Evaluate(Mathf::Abs(sideways)) *
                 DriftFrictionScaleForDriftAngleCurve.Evaluate(absAngle) * mass;
    // The surface changes the grip itself, so the speed loss further down, which reads grip,
    // changes with it.
    if (const SurfaceModifier* modifier = ActiveSurfaceModifier()) {
        grip *= modifier->DriftGripScale;
        if (Braking()) grip *= modifier->BrakingDriftGripScale;
    }
    // The cross product of the normal and the direction of travel lies at right angles to the
    // travel.
    _rigidbody->AddForceAtPosition(Vector3::Cross(normal, direction) * (grip * load), point);

    // Speed loss along the direction of travel.
    const float factor = AdvancedDriftAngleBrackingForceScaleCurve.IsValid()
                             ? AdvancedDriftAngleBrackingForceScaleCurve.CalculateSpeedLoss(mDriftAngle, NormalizedSpeed())
                             : DriftAngleBrakingForceScaleCurve.Evaluate(absAngle) *
                                   DriftBrakingScaleForSpeedCurve.Evaluate(Mathf::Abs(NormalizedSpeed()));
    // The clamped term is how far the grip opposes the travel. As grip includes the mass, it soon
    // reaches 1 and works largely as a gate: grip that does not oppose the travel costs no speed.
    const float k = factor * DriftBrakingForceCurveScale * Mathf::Clamp01(-Vector3::Dot(direction, right * grip));
    const Vector3 deceleration = -k * direction;
    _rigidbody->AddForceAtPosition(deceleration * (mass * load), point);
    mDriftSteeringDeceleration = deceleration.Magnitude();

    if (ApplyDriftSteeringSpeedLoss) {
        const float loss = DriftSteeringSpeedLossScale *
                           DriftSteeringAngleToSpeedLossCurve.Evaluate(Mathf::Abs(SteeringAngle)) *
                           DriftAngleToSpeedLossScaleCurve.Evaluate(absAngle);
        // An extra loss written straight into the velocity, on top of the braking force above. It
        // also replaces the deceleration reported by that force.
        _rigidbody->SetVelocity(_rigidbody->velocity() - direction * (loss * dt));
        mDriftSteeringDeceleration = loss;
    }
    SetTelemetry("Sideways Speed", sideways);
    SetTelemetry("Drift Grip Force", grip);
    SetTelemetry("Drift Braking Force", load * (deceleration * mass).Magnitude());

    // Steering torque; steering against the drift reads the curve at 0 and is scaled.
    float steer = SteeringAngle;
    // With this option any steering counts as full: 0.3 becomes 1, and the curve alone shapes the
    // torque.
    if (ApplyDriftSteeringSpeedLoss && SteeringAngle != 0.0f) steer = Mathf::Sign(SteeringAngle);
    const bool counterSteering = Mathf::Sign(SteeringAngle) != Mathf::Sign(mDriftAngle);
    float torque = steer * AdditionalSteeringTorqueCurve.Evaluate(counterSteering ? 0.0f : absAngle) * mass;
    if (PowerTrain.CurrentGear() == 0) torque = -torque;
    if (counterSteering) torque *= DriftCounterSteerTorqueScale;
    // In gear 0 the torque has been reversed, and counter-steering has been scaled on its own, so
    // the return from a drift can be tuned apart from its build-up.
    RigidbodyExtensionsMethods::AddTorqueInstantly(*_rigidbody, up * torque);
    SetTelemetry("Drift Steering Torque", torque);

    // Yaw-rate limit.
    const float maxYaw = MaxYawSpeedForDriftAngleCurve.Evaluate(absAngle);
    const float yaw = Vector3::Dot(up, _rigidbody->angularVelocity());
    if (Mathf::Abs(yaw) > maxYaw) {
        // Adds just the excess with its sign turned: a yaw rate of -3 with a limit of 2 is changed
        // by +1 to -2.
        _rigidbody->SetAngularVelocity(_rigidbody->angularVelocity() + up * (Mathf::Sign(yaw) * maxYaw - yaw));
    }
}

// ---------------------------------------------------------------------------
// Wheels, placement, collisions, inputs

void VehicleController::UpdateWheels() {
    // Sets the steer angles first and updates the wheels afterwards, so that they are posed with
    // the new angle. The permitted angle comes from a curve over speed. In a drift with no ground
    // contact the wheels point straight ahead.
    const float maxSteer = SteeringAngleCurve.Evaluate(NormalizedSpeed());
    for (const Axle& axle : _axles) {
        if (!axle.Steer) continue;
        float angle = 0.0f;
        if (!mDrifting) {
            angle = maxSteer * SteeringAngle;
        } else if (IsGrounded()) {
            // The front wheels point along the slide.
            angle = Mathf::Clamp(Vector3::SignedAngle(mTrackForward.value_or(Vector3::Zero()),
                                                      mTrackVelocityDirection.value_or(Vector3::Zero()),
                                                      mTrackNormal.value_or(Vector3::Zero())),
                                 -maxSteer, maxSteer);
        }
        if (axle.LeftWheel) axle.LeftWheel->SetSteerAngle(angle);
        if (axle.RightWheel) axle.RightWheel->SetSteerAngle(angle);
    }
    for (const Axle& axle : _axles) {
        if (axle.LeftWheel) axle.LeftWheel->UpdateWheel();
        if (axle.RightWheel) axle.RightWheel->UpdateWheel();
    }
}

// Places the car without touching the body's velocity or the wheels. Flags passed as nullopt keep
// their present value, and braking becomes a full or a released brake.
void VehicleController::MoveTo(Vector3 position, Quaternion rotation, float speed, std::optional<bool> drifting,
                               std::optional<bool> braking, std::optional<bool> boosting) {
    transform().SetPosition(position);
    transform().SetRotation(rotation);
    mFrameStartSpeed = mSpeed;
    mSpeed = speed;
    mAcceleration = 0.0f;
    if (drifting) mDrifting = *drifting;
    if (braking) BrakePosition = *braking ? 1.0f : 0.0f;
    if (boosting) mBoosting = *boosting;
}

// Puts the car somewhere at once and drops its motion, timers and air control. With resetState the
// power train and wheels are also returned to rest, as for a restart. The order matters: the pose
// is set first, the wheels then probe the ground there, and the cache is rebuilt from those
// contacts.
void VehicleController::SnapTo(Vector3 position, Quaternion rotation, float speed, std::optional<bool> drifting,
                               std::optional<bool> braking, std::optional<bool> boosting, bool resetState) {
    if (resetState) {
        PowerTrain.Reset();
        // The wheels forget how they were steered, leaned and spinning, so that
        // the probes below run as on a car that never moved.
        for (const auto& wheel : mWheels) {
            wheel->wheel.steerAngle = 0.0f;
            wheel->wheel.camberAngle = 0.0f;
            wheel->wheel.angularVelocity = 0.0f;
        }
    }
    // Keeps the jump from being read as distance travelled if the second half of a ghost's step
    // follows.
    mFrameStartPosition = position;
    _rigidbody->SetVelocity(Vector3::Zero());
    _rigidbody->SetAngularVelocity(Vector3::Zero());
    mTimeInAir = 0.0f;
    mTimeGrounded = 0.0f;
    mAirControlState = AirControlStates::Idle;
    mSteeringAngleForSpeedLoss = 0.0f;
    // Reads as never having hit a wall.
    mTimeSinceWallCollision = Mathf::Infinity;
    mFrameStartSpeed = mSpeed;
    MoveTo(position, rotation, speed, drifting, braking, boosting);
    for (const auto& wheel : mWheels) {
        wheel->SyncToTransform();
        wheel->HitUpdate();
        wheel->VisualOnlyUpdate();
        if (resetState) {
            // At rest where it now stands: no spring travel, wheel speed or
            // contact carried over from before the snap, which would otherwise
            // push the first step of a restarted race differently from the first.
            WheelController& w = *wheel;
            // The probe has just set a new length. Making the previous one equal to it means no
            // spring movement is seen between them.
            w.spring.prevLength = w.spring.length;
            w.spring.velocity = 0.0f;
            w.wheel.velocity = w.wheel.prevVelocity = w.wheel.acceleration = Vector3::Zero();
            w.wheel.angularVelocity = 0.0f;
            w.prevHasHit = w.hasHit;
            w._bumpStop = BumpStop{};
            w.sFriction.slip = w.sFriction.speed = w.sFriction.force = w.sFriction.maxForce = 0.0f;
        }
    }
    RefreshCachedState();
    UpdateWheels();
}

void VehicleController::ApplyWallPenalty(Vector3 normal) {
    // Takes speed from a car that scrapes along a wall. The lookup is read with the speed at which
    // the car moves into the wall, so moving along it or away from it reads the entry for 0.
    const Vector3 velocity = _rigidbody->velocity();
    const float approach = Mathf::Max(0.0f, -Vector3::Dot(normal, velocity));
    const float penaltyKPH = WallCollisionPenaltyLookupKPH.Evaluate(SpeedUnit::MPStoKPH(approach));
    if (!(penaltyKPH > 0.0f) || velocity == Vector3::Zero()) return;
    const float c = Vector3::Dot(normal, velocity.Normalized());
    const Vector3 u = velocity - normal * c;
    if (u == Vector3::Zero()) return;
    // The glancing speed in m/s is compared with the km/h penalty as a plain number, as the
    // authored lookups are tuned against; the loss is then taken as km/h.
    const float loss = SpeedUnit::KPHtoMPS((1.0f - Mathf::Abs(c)) * Mathf::Min(u.Magnitude(), penaltyKPH));
    _rigidbody->SetVelocity(velocity - u.Normalized() * loss);
}

void VehicleController::OnCollisionStart(const CollisionInfo& collisionInfo) {
    if (collisionInfo.PhysicsObjectType == PhysicsObjectTypes::Wall) {
        mTimeSinceWallCollision = 0.0f;
        EndDrift();
        // A collision without contact data still ends the drift but costs no speed. Only the first
        // contact is used, so touching the wall at several points is charged once.
        if (collisionInfo.CollisionManifold != nullptr && collisionInfo.CollisionManifold->ContactCount() > 0) {
            ApplyWallPenalty(collisionInfo.CollisionManifold->GetContact(0).Normal);
        }
    }
    // Any collision start, not just with a wall, ends the fading of the spin, which would
    // otherwise overwrite the rotation caused by the hit.
    if (mAirControlState == AirControlStates::Active) mAirControlState = AirControlStates::Disabled;
}

void VehicleController::OnColliding(const CollisionInfo& collisionInfo) {
    if (collisionInfo.PhysicsObjectType == PhysicsObjectTypes::Wall) mTimeSinceWallCollision = 0.0f;
}

// Releases the controls and drops drift, boosts and air control, while the car keeps its motion.
// mBrakeTimer needs no reset here, since the next step clears it once the brake is at 0.
void VehicleController::ClearInputs() {
    SteeringAngle = 0.0f;
    ThrottlePosition = 0.0f;
    BrakePosition = 0.0f;
    mDrifting = false;
    mBoosting = false;
    mSteeringAngleForSpeedLoss = 0.0f;
    mDriftStartWindow = 0.0f;
    mDriftEndWindow = 0.0f;
    mAutoDriftEnd = false;
    mBoosts.Reset();
    mAirControlState = AirControlStates::Idle;
}

void VehicleController::SnapBrakeOn() {
    BrakePosition = 1.0f;
    // Fills the timer so that Braking() is true at once, without the usual holding time.
    mBrakeTimer = TimeToEngageBrake;
}

bool VehicleController::StartBoost(float velocityChangeKPH, float length) {
    // A ghost runs no boost timers; its boost flag comes from MoveTo. In Physics mode the tracker
    // decides, and false means no boost was started.
    if (_simulationMode == SimulationModes::Ghost) return false;
    return mBoosts.TryStartBoost(velocityChangeKPH, length);
}

// ---------------------------------------------------------------------------
// Debug overlay

void VehicleController::OnGUI() {
    if (!ShowTelemetry) return;
    // The invariant culture keeps the decimal point the same on every system.
    const engine::CultureInfo& culture = engine::CultureInfo::InvariantCulture();
    const auto number = [&](float value) { return engine::Format(culture, "{0:0.00}", value); };
    engine::ImmediateGui::BeginArea(engine::Rect(20.0f, 50.0f, engine::Screen::width() * 0.75f,
                                                 engine::Screen::height() * 0.75f));
    engine::ImmediateGui::Label("Speed: " + engine::Format(culture, "{0:0.00}", SpeedUnit::MPStoKPH(mSpeed)) + " kp/h");
    engine::ImmediateGui::Label("Steering: " + number(SteeringAngle));
    engine::ImmediateGui::Label("SteeringAngle: " + number(SteeringAngleCurve.Evaluate(NormalizedSpeed()) * SteeringAngle));
    engine::ImmediateGui::Label("Throttle: " + number(ThrottlePosition));
    engine::ImmediateGui::Label("Brake: " + number(BrakePosition));
    engine::ImmediateGui::Label("Gravity: (" + number(mGravity.x) + ", " + number(mGravity.y) + ", " + number(mGravity.z) + ")");
    engine::ImmediateGui::Label("TrackOffset: " + number(mNormalizedTrackOffset));
    for (std::size_t axle = 0; axle < _axles.size(); ++axle) {
        for (const WheelController* wheel : {_axles[axle].LeftWheel.Get(), _axles[axle].RightWheel.Get()}) {
            if (wheel == nullptr) continue;
            // The name is the axle number and the side, such as 0L or 1R.
            const std::string name = std::to_string(axle) + (wheel == _axles[axle].LeftWheel.Get() ? "L" : "R");
            const float lengthRatio = wheel->spring.maxLength > 0.0f ? wheel->spring.length / wheel->spring.maxLength : 0.0f;
            const ICollisionShape* shape = wheel->isGrounded() ? wheel->wheelHit.result.Shape : nullptr;
            static const char* const kSurfaces[] = {"Asphalt", "Grass", "Sand", "Dirt"};
            // -1 stands for no contact or a hit without a shape. That and any value outside the
            // four names print as None.
            const int surface = shape != nullptr ? static_cast<int>(shape->SurfaceType()) : -1;
            engine::ImmediateGui::Label(
                engine::Format(culture, "{0,-5}: {1,-10:0.00}, {2,-10:0.00}, {3,-10:0.00}, {4,-10:0.00}",
                               std::string_view(name), lengthRatio, wheel->wheelHit.force, wheel->spring.force,
                               wheel->damper.force) +
                " Surface:" + (surface >= 0 && surface < 4 ? kSurfaces[surface] : "None"));
        }
    }
    engine::ImmediateGui::Label("Gear: " + std::to_string(PowerTrain.CurrentGear()));
    // Lists the telemetry in the order in which the keys were first set.
    for (const auto& [key, value] : mTelemetry) engine::ImmediateGui::Label(std::string(key) + ": " + number(value));
    engine::ImmediateGui::EndArea();
}

}  // namespace kiln
