/*
 * Simulates one wheel and poses its visible parts. UpdateWheel syncs the orientation, probes the
 * ground, turns the overlap into a spring length, and turns spring and damper forces into the tyre
 * load that UpdateForces later pushes into the car's body. The order matters, as each stage reads
 * fields the one before has written. Orientation, turn and ground frame are cached and reused only
 * when their inputs match bit for bit. Camber worked out in one step enters the orientation at the
 * next sync.
 */
#include "vehicles/WheelController.h"

#include <cmath>
#include <cstring>

#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Physics.h"

namespace kiln {

using engine::AnimationCurve;
using engine::GameObject;
using engine::Keyframe;
using engine::Mathf;
using engine::Quaternion;
using engine::Vector3;

namespace {

// Fills only an empty curve, so keys set by a template are kept.
void DefaultKeys(AnimationCurve& curve, Keyframe first, Keyframe last) {
    if (curve.length() == 0) curve.SetKeys({first, last});
}

// The turn's n * sin(half), cos(half) about the unit axis n, from the half
// angle's sine and cosine: the y and w of the same turn about +y, whose unit
// axis is exact, so the bits are those of Quaternion::AngleAxis.
Quaternion TurnFromAboutUp(Quaternion aboutUp, Vector3 axis) {
    const Vector3 n = axis.Normalized();
    const float s = aboutUp.y;
    return {n.x * s, n.y * s, n.z * s, aboutUp.w};
}

// The 90 degree turn about up is worked out once and then re-aimed at each axis, which saves the
// trigonometry on every new ground frame.
Quaternion QuarterTurn(Vector3 axis) {
    static const Quaternion kAboutUp = Quaternion::AngleAxis(90.0f, Vector3::Up());
    return TurnFromAboutUp(kAboutUp, axis);
}

}  // namespace

// Left gives -1 and Right 1, which mirrors offsets and camber. Center gives 0, so both vanish from
// whatever is multiplied by it.
float WheelController::SideSign() const { return static_cast<float>(static_cast<int>(vehicleSide)); }

// The order counts: Initialize needs trans, and it settles the side and the parent that the rim
// placement and the body lookup below depend on.
void WheelController::Awake() {
    trans = transform();
    Initialize();
    if (wheel.visual) SyncVisualState();
    if (wheel.nonRotating && wheel.visual) {
        // Kept in the transform's own directions, so PoseVisuals can turn it back to world space
        // however the car is facing.
        wheel.nonRotatingPostionOffset = trans->InverseTransformDirection(
            wheel.nonRotating->transform()->position() - wheel.visual->transform()->position());
    }

    // Mass times radius squared, as for a thin ring: 25 kg at 0.4 m gives 4 kg m².
    wheel.inertia = wheel.mass * wheel.tireRadius * wheel.tireRadius;
    GameObject* rim = GameObject::Create("RimCollider");
    rim->transform()->SetParent(trans.Get());
    rim->transform()->SetPosition(trans->position() + trans->right() * (wheel.rimOffset * SideSign()));
    rim->SetLayer(kIgnoreRaycastLayer);
    wheel.rim = rim;
    // The rim mesh collider serves only the engine's own collision, which this game does not use.
    if (useRimCollider && wheel.visual) wheel.rimCollider = rim->transform();

    if (parent) parentRigidbody = parent->GetComponent<engine::Rigidbody>();
    spring.length = spring.maxLength / 2.0f;
    gravity = engine::Physics::gravity();
}

void WheelController::Initialize() {
    if (!parent) {
        // The search starts at the wheel itself and stops at the nearest ancestor with a
        // rigidbody. A parent that is already set is kept.
        for (engine::Transform* t = trans.Get(); t != nullptr; t = t->parent()) {
            if (t->gameObject()->GetComponent<engine::Rigidbody>() != nullptr) {
                parent = t->gameObject();
                break;
            }
        }
    }
    DefaultKeys(spring.forceCurve, Keyframe(0.0f, 0.0f), Keyframe(1.0f, 1.0f));
    DefaultKeys(damper.dampingCurve, Keyframe(0.0f, 0.0f), Keyframe(100.0f, 400.0f));
    DefaultKeys(wheel.camberCurve, Keyframe(0.0f, 0.0f), Keyframe(1.0f, 0.0f));
    if (vehicleSide == Side::Auto && parent) {
        // The side comes from the wheel's x in the parent's space; exactly 0 counts as Right.
        const Vector3 local = parent->transform()->InverseTransformPoint(trans->position());
        vehicleSide = local.x < 0.0f ? Side::Left : Side::Right;
    }
    // Awake clears the callback through here, so it has to be installed afterwards. Until then
    // HitUpdate reports no ground.
    RaycastCallback = nullptr;
}

void WheelController::SetVisual(GameObject* visual) {
    wheel.visual = visual;
    SyncVisualState();
}

// Seeds the wheel's pose from the visual. The axes are replaced at the next SyncToTransform, and
// with no visual the old values stay.
void WheelController::SyncVisualState() {
    if (!wheel.visual) return;
    visualTrans = wheel.visual->transform();
    wheel.worldPosition = visualTrans->position();
    wheel.up = visualTrans->up();
    wheel.forward = visualTrans->forward();
    wheel.right = visualTrans->right();
}

Quaternion WheelController::AngleAxis(RepeatedAngle& memo, float angle, Vector3 axis) {
    // Three equal angles in a row show the scheme: the first takes the plain turn, the second
    // works out and stores sine and cosine, the third only scales the axis. The bitwise test
    // treats 0 and -0 as different angles.
    const bool repeated = memo.Seen && std::memcmp(&memo.Angle, &angle, sizeof(float)) == 0;
    if (!repeated) {
        // A changing angle pays for no more than the plain turn.
        memo.Seen = true;
        // Drops the stored sine and cosine, which belong to the previous angle.
        memo.Known = false;
        memo.Angle = angle;
        return Quaternion::AngleAxis(angle, axis);
    }
    if (!memo.Known) {
        const Quaternion aboutUp = Quaternion::AngleAxis(angle, Vector3::Up());
        memo.Sin = aboutUp.y;
        memo.Cos = aboutUp.w;
        memo.Known = true;
    }
    return TurnFromAboutUp(Quaternion(0.0f, memo.Sin, 0.0f, memo.Cos), axis);
}

void WheelController::SyncToTransform() {
    transformPosition = trans->position();
    transformRotation = trans->rotation();
    const float side = SideSign();
    SyncedOrientation& synced = mSynced;
    // Bitwise, so that -0 against 0 or a NaN angle is worked out afresh. The
    // steer and camber turns are kept apart: a steered wheel re-synced under
    // the same rotation keeps its camber turn.
    const bool sameRotation =
        synced.Valid && std::memcmp(&synced.Rotation, &transformRotation, sizeof(engine::Quaternion)) == 0;
    // Both turns use axes of the transform, so a changed rotation makes them stale even when the
    // angles are equal.
    const bool sameSteer = sameRotation && std::memcmp(&synced.SteerAngle, &wheel.steerAngle, sizeof(float)) == 0;
    const bool sameCamber = sameRotation &&
                            std::memcmp(&synced.CamberAngle, &wheel.camberAngle, sizeof(float)) == 0 &&
                            std::memcmp(&synced.Side, &side, sizeof(float)) == 0;
    if (!sameRotation) {
        synced.Rotation = transformRotation;
        // forward(), right() and up() of the transform: its rotation times the axes.
        synced.Forward = transformRotation * Vector3::Forward();
        synced.Right = transformRotation * Vector3::Right();
        synced.Up = transformRotation * Vector3::Up();
    }
    if (!sameSteer) {
        synced.SteerAngle = wheel.steerAngle;
        synced.Steer = AngleAxis(mSteerAngle, wheel.steerAngle, synced.Up);
    }
    if (!sameCamber) {
        synced.CamberAngle = wheel.camberAngle;
        synced.Side = side;
        // The sign mirrors the lean: a camber of 2 degrees turns a left wheel by +2 and a right
        // wheel by -2 about forward.
        synced.Camber = AngleAxis(mCamberAngle, wheel.camberAngle * -side, synced.Forward);
    }
    if (!sameSteer || !sameCamber) {
        // Camber is applied first and steer second, so the lean is carried round with the steered
        // wheel.
        synced.Total = synced.Steer * synced.Camber;
        synced.WheelUp = synced.Total * synced.Up;
        synced.WheelForward = synced.Total * synced.Forward;
        synced.WheelRight = synced.Total * synced.Right;
        // Points towards the car's middle: along right for a left wheel, against it for a right
        // wheel.
        synced.WheelInside = synced.WheelRight * -side;
        synced.Valid = true;
    }
    // Copied out even when nothing was recomputed, because these fields are public and
    // SyncVisualState also overwrites the wheel axes.
    transformForward = synced.Forward;
    transformRight = synced.Right;
    transformUp = synced.Up;
    steerQuaternion = synced.Steer;
    camberQuaternion = synced.Camber;
    totalRotation = synced.Total;
    wheel.up = synced.WheelUp;
    wheel.forward = synced.WheelForward;
    wheel.right = synced.WheelRight;
    wheel.inside = synced.WheelInside;
}

// Needs a current SyncToTransform for position and axes. On a miss wheelHit keeps the data of the
// last hit, so hasHit must be checked before it is used as ground contact.
void WheelController::HitUpdate() {
    wheelDown = -wheel.up;
    offsetPrecalc = transformPosition - wheel.inside * wheel.rimOffset;
    hasHit = false;
    if (!RaycastCallback) return;

    // The probe reaches one radius past full extension. With the defaults it is 0.7 m long; a hit
    // at 0.6 m overlaps by 0.1 m and leaves a spring length of 0.2 m.
    const float length = spring.maxLength + wheel.tireRadius;
    RaycastResult result;
    if (!RaycastCallback(offsetPrecalc, wheelDown, length, result)) return;

    hasHit = true;
    wheelHit.result = result;
    wheelHit.overlapDistance = length - result.Distance;
    wheelHit.point = result.Point;
    wheelHit.normal = result.Normal;
    wheelHit.wheelCenter = wheelHit.point + wheel.up * wheel.tireRadius;
    // The ground frame depends on the hit normal and the wheel's right alone:
    // a repeated probe under the same two takes it from the last one.
    HitFrame& frame = mHitFrame;
    if (!frame.Valid || std::memcmp(&frame.Normal, &wheelHit.normal, sizeof(Vector3)) != 0 ||
        std::memcmp(&frame.Right, &wheel.right, sizeof(Vector3)) != 0) {
        frame.Normal = wheelHit.normal;
        frame.Right = wheel.right;
        // On flat ground the cross product gives the wheel's forward, and a quarter turn about the
        // normal gives its right.
        frame.Forward = Vector3::Cross(wheelHit.normal, -wheel.right).Normalized();
        frame.Sideways = QuarterTurn(wheelHit.normal) * frame.Forward;
        frame.Valid = true;
    }
    wheelHit.forwardDir = frame.Forward;
    wheelHit.sidewaysDir = frame.Sideways;
}

float WheelController::CalculateSuspensionLength() const { return spring.maxLength - wheelHit.overlapDistance; }

void WheelController::UpdateWheel() {
    // Must be saved before HitUpdate overwrites hasHit.
    prevHasHit = hasHit;
    SyncToTransform();
    // While the body sleeps, the hit, the spring and the pose stay as the last full step left
    // them; only the orientation is refreshed.
    if (parentRigidbody && parentRigidbody->IsSleeping()) return;
    const float dt = engine::Time::fixedDeltaTime();
    HitUpdate();
    SuspensionUpdate(dt);
    WheelUpdate(dt);
    FrictionUpdate();
}

Vector3 WheelController::SpringTargetPoint() const {
    return wheelHit.wheelCenter - wheel.right * (wheel.rimOffset * SideSign());
}

Vector3 WheelController::WheelWorldPosition() const {
    // Goes down from the mount by the spring length, then outward by the rim offset, as inside
    // points inward.
    return transformPosition - transformUp * spring.length - wheel.inside * wheel.rimOffset;
}

void WheelController::SuspensionUpdate(float dt) {
    // A dot product of 0.1 is a slope of about 84 degrees from the car's up; anything steeper
    // can't carry the spring.
    if (hasHit && Vector3::Dot(wheelHit.normal, transformUp) > 0.1f) {
        spring.bottomedOut = false;
        spring.overExtended = false;
        spring.targetPoint = SpringTargetPoint();
        spring.length = CalculateSuspensionLength();
        if (spring.length < 0.0f) {
            spring.length = 0.0f;
            spring.bottomedOut = true;
        } else if (spring.length > spring.maxLength) {
            spring.length = spring.maxLength;
            spring.overExtended = true;
            // Ground beyond the spring's reach is no support, so the later stages see the wheel as
            // airborne.
            hasHit = false;
        }
    } else {
        // No ground, or ground too steep to stand on: the spring relaxes; a
        // steep hit still counts as grounded.
        spring.length = Mathf::Lerp(spring.length, spring.maxLength, 8.0f * dt);
    }

    // Negative while the spring is being compressed, positive while it extends.
    spring.velocity = (spring.length - spring.prevLength) / dt;
    spring.compressionPercent = (spring.maxLength - spring.length) / spring.maxLength;
    spring.force = spring.maxForce * spring.forceCurve.Evaluate(spring.compressionPercent) * spring.maxForceMultiplier;

    const bool shrank = spring.length < spring.prevLength;
    const bool grew = spring.length > spring.prevLength;
    damper.maxForce = shrank ? damper.unitBumpForce : damper.unitReboundForce;
    const float damping = damper.dampingCurve.Evaluate(Mathf::Abs(spring.velocity));
    // Compression adds to the load and extension takes from it. For a curve value of 2 the
    // defaults give 1600 N one way and -2000 N the other.
    damper.force = grew ? -damper.unitReboundForce * damping : damper.unitBumpForce * damping;

    // Stored last, since the velocity and the direction tests above compare against the previous
    // step's length.
    spring.prevLength = spring.length;
}

void WheelController::Spin(float dt) {
    // Assumes rolling without slip: 20 m/s forward on a 0.4 m tyre is 50 rad/s, or about 57
    // degrees in 0.02 s.
    wheel.angularVelocity = trans->InverseTransformDirection(wheel.velocity).z / wheel.tireRadius;
    // The remainder stops the angle from growing without limit and losing float precision. It
    // keeps its sign, so a reversing wheel counts down through negative angles.
    wheel.rotationAngle = std::fmod(wheel.rotationAngle, 360.0f) + wheel.angularVelocity * Mathf::Rad2Deg * dt;
}

void WheelController::WheelUpdate(float dt) {
    wheel.prevWorldPosition = wheel.worldPosition;
    wheel.worldPosition = WheelWorldPosition();

    wheel.prevVelocity = wheel.velocity;
    wheel.velocity = parentRigidbody ? parentRigidbody->GetPointVelocity(wheel.worldPosition) : Vector3::Zero();
    wheel.acceleration = (wheel.velocity - wheel.prevVelocity) / dt;

    wheel.camberAngle = wheel.camberCurve.Evaluate(spring.length / spring.maxLength);

    // The floor stops the tyre from pulling the car down: a spring force of 1000 N with a rebound
    // of -2000 N gives 0, not -1000.
    wheel.tireLoad = Mathf::Max(0.0f, spring.force + damper.force);
    wheelHit.force = hasHit ? wheel.tireLoad : 0.0f;

    Spin(dt);
    // Read from right to left: the transform's rotation, the spin about its right axis, then
    // camber and steer.
    wheel.worldRotation = totalRotation * Quaternion::AngleAxis(wheel.rotationAngle, transformRight) * transformRotation;
    PoseVisuals(true);
}

// Expects worldPosition and worldRotation to be set already. The non-rotating part and the rim get
// steer and camber but no spin.
void WheelController::PoseVisuals(bool moveRim) {
    // steerQuaternion * camberQuaternion is totalRotation, which the last sync made of the same two.
    const Quaternion unspun = totalRotation * transformRotation;
    if (wheel.visual) {
        engine::Transform* visual = wheel.visual->transform();
        visual->SetRotation(wheel.worldRotation);
        visual->SetPosition(wheel.worldPosition);
    }
    if (wheel.nonRotating) {
        engine::Transform* nonRotating = wheel.nonRotating->transform();
        nonRotating->SetRotation(unspun);
        nonRotating->SetPosition(wheel.worldPosition +
                                 trans->TransformDirection(totalRotation * wheel.nonRotatingPostionOffset));
    }
    if (moveRim && useRimCollider && wheel.rim) {
        engine::Transform* rim = wheel.rim->transform();
        rim->SetPosition(wheel.worldPosition);
        rim->SetRotation(unspun);
    }
}

// Only measures the sideways speed at the contact point. Slip and force are held at 0, so the
// sideways term in UpdateForces adds nothing.
void WheelController::FrictionUpdate() {
    sFriction.speed = hasHit && parentRigidbody
                          ? Vector3::Dot(parentRigidbody->GetPointVelocity(wheelHit.point), wheelHit.sidewaysDir)
                          : 0.0f;
    sFriction.slip = 0.0f;
    sFriction.force = 0.0f;
}

void WheelController::UpdateForces() {
    if (!hasHit) return;
    totalForce = wheel.up * wheelHit.force - wheelHit.sidewaysDir * sFriction.force;
    // Weighted three to one towards the contact point: with the contact at height 0 and the target
    // point at 0.4 m, the force acts at 0.1 m.
    forcePoint = (3.0f * wheelHit.point + spring.targetPoint) / 4.0f;
    if (parentRigidbody) parentRigidbody->AddForceAtPosition(totalForce, forcePoint);
}

// Poses the wheel from the hit and axes already stored; it neither probes nor syncs, so the caller
// has to do that first.
void WheelController::VisualOnlyUpdate(bool wheelUpdateFollows) {
    const float dt = engine::Time::fixedDeltaTime();
    spring.targetPoint = SpringTargetPoint();
    spring.length = Mathf::Clamp(CalculateSuspensionLength(), 0.0f, spring.maxLength);

    wheel.camberAngle = wheel.camberCurve.Evaluate(spring.length / spring.maxLength);
    wheel.worldPosition = WheelWorldPosition();

    // Velocity comes from how far the wheel moved since the last call, not from the rigidbody, so
    // the previous position may be replaced only after this.
    wheel.velocity = (wheel.worldPosition - wheel.prevWorldPosition) / dt;
    Spin(dt);
    wheel.prevWorldPosition = wheel.worldPosition;
    // Spring length, position and spin angle are already updated at this point; only the rotation
    // and the visual transforms are skipped.
    if (wheelUpdateFollows) return;
    // The steer turn about the transform's up is the one the last sync made of the same two, if they still hold.
    const SyncedOrientation& synced = mSynced;
    const bool syncedSteer = synced.Valid &&
                             std::memcmp(&synced.SteerAngle, &wheel.steerAngle, sizeof(float)) == 0 &&
                             std::memcmp(&synced.Up, &transformUp, sizeof(Vector3)) == 0;
    const Quaternion steer = syncedSteer ? synced.Steer : Quaternion::AngleAxis(wheel.steerAngle, transformUp);
    wheel.worldRotation = steer * Quaternion::AngleAxis(wheel.rotationAngle, transformRight) * transformRotation;
    // The rim object is left where it is.
    PoseVisuals(false);
}

}  // namespace kiln
