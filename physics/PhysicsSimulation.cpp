/*
 * Runs the cars' physics in fixed steps taken from banked frame time. Each step applies magnetic
 * pulls, lets the engine move the bodies, reports triggers and then solves bump stops, ground and
 * wall contacts for each active car in turn. One constraint pool, one solver and one magnetic
 * calculator are shared by all cars, so their contents belong to the solve or car in progress.
 * Initialise must come before cars are added or removed, and the collision work runs only when it
 * chose that system.
 */
#include "physics/PhysicsSimulation.h"

#include "core/math/RigidbodyExtensionsMethods.h"
#include "core/math/SpeedUnit.h"
#include "engine/debug/Debug.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Transform.h"
#include "physics/ChassisShape.h"
#include "physics/CollisionShape.h"
#include "physics/IPhysicsVehicle.h"
#include "physics/MagneticField.h"
#include "physics/SimplePhysicsProp.h"

#include <limits>
#include <stdexcept>
#include <vector>

namespace kiln {

using engine::Vector3;
using SolverMode = SequentialImpulseConstraintSolver::SolverMode;

namespace {

// Taken from the solver's own limit, so the pool cannot hold more constraints than the solver
// accepts.
constexpr int ConstraintPoolSize = SequentialImpulseConstraintSolver::MaxConstraintCount;
// About the cosine of 45 degrees: a wheel's up axis and the ground normal must be closer than that
// for a bump stop to count.
constexpr float BumpStopMinimumUpDot = 0.707f;

int KindIndex(PhysicsObjectTypes kind) { return static_cast<int>(kind); }

}  // namespace

// ---- VehicleEntry ----

PhysicsSimulation::VehicleEntry::State::State(IPhysicsVehicle* vehicle)
    : Tracker(MaxContacts, MaxOverlappingTriggers), OverLappingTriggers(MaxOverlappingTriggers), Vehicle(vehicle) {}

// The state sits behind a shared pointer, so copies of an entry, such as the one kept in the
// vehicle list, act on the same state. That is also why the const methods can change it.
PhysicsSimulation::VehicleEntry::VehicleEntry(IPhysicsVehicle* vehicle) : mState(std::make_shared<State>(vehicle)) {}

// The lookup with at() throws for a kind outside the tracking array.
void PhysicsSimulation::VehicleEntry::SetColliding(PhysicsObjectTypes kind, bool colliding) const {
    mState->ContactTypeTracking.at(static_cast<std::size_t>(KindIndex(kind))) = colliding;
}

bool PhysicsSimulation::VehicleEntry::GetColliding(PhysicsObjectTypes kind) const {
    return mState->ContactTypeTracking.at(static_cast<std::size_t>(KindIndex(kind)));
}

// The flags run parallel to the list of the previous pass: flag i belongs to trigger i of that
// list, so they are cleared before each comparison.
void PhysicsSimulation::VehicleEntry::ClearOverlappingTriggersInContact() const {
    mState->OverlappingTriggersInContact.fill(false);
}

// Compares pointers, not contents. The index found is valid until SetOverlappingTriggers replaces
// the list.
bool PhysicsSimulation::VehicleEntry::TryGetOverlappingTriggerIndex(const CollisionShape* shape, int& index) const {
    const FixedSizeArray<CollisionShape*>& previous = mState->OverLappingTriggers;
    for (int i = 0; i < previous.Count; ++i) {
        if (previous[i] == shape) {
            index = i;
            return true;
        }
    }
    index = -1;
    return false;
}

void PhysicsSimulation::VehicleEntry::SetOverlappingTriggerInContact(int index) const {
    mState->OverlappingTriggersInContact.at(static_cast<std::size_t>(index)) = true;
}

bool PhysicsSimulation::VehicleEntry::GetOverlappingTriggerInContact(int index) const {
    return mState->OverlappingTriggersInContact.at(static_cast<std::size_t>(index));
}

CollisionShape* PhysicsSimulation::VehicleEntry::GetOverlappingTrigger(int index) const {
    return mState->OverLappingTriggers[index];
}

int PhysicsSimulation::VehicleEntry::GetOverlappingTriggerCount() const { return mState->OverLappingTriggers.Count; }

void PhysicsSimulation::VehicleEntry::SetOverlappingTriggers(const FixedSizeArray<CollisionShape*>& list) const {
    FixedSizeArray<CollisionShape*>& previous = mState->OverLappingTriggers;
    // Copies the pointers one by one, so the tracker's own list can be cleared afterwards without
    // losing what was seen.
    previous.Clear();
    for (CollisionShape* shape : list) {
        previous.Add(shape);
    }
}

// ---- PhysicsSimulation ----

PhysicsSimulation::PhysicsSimulation()
    : SequentialImpulseConstraintSolver(std::make_unique<kiln::SequentialImpulseConstraintSolver>()),
      mCollisionManager(std::make_unique<CollisionManager>()),
      mSimplePhysicsPropManager(std::make_unique<SimplePhysicsPropManager>()) {}

// With any system other than VennorCollision it stops after the vehicle list, before the pool is
// created.
void PhysicsSimulation::Initialise(std::span<CollisionShape* const> environmentCollision,
                                   std::span<MagneticField* const> magneticFields, CollisionSystems collisionSystem,
                                   std::span<SimplePhysicsProp* const> props, int maxVehicles) {
    mVehicles = std::make_unique<FixedSizeArray<VehicleEntry>>(maxVehicles);
    CollisionSystem = collisionSystem;
    if (collisionSystem != CollisionSystems::VennorCollision) {
        return;
    }
    mConstraintPool = std::make_unique<FixedSizeArray<Constraint>>(ConstraintPoolSize);
    // A span of derived pointers does not convert to a span of base pointers, so both lists are
    // copied with each pointer converted.
    const std::vector<ICollisionShape*> shapes(environmentCollision.begin(), environmentCollision.end());
    const std::vector<ICollisionShape*> fields(magneticFields.begin(), magneticFields.end());
    mCollisionManager->SetEnvironmentCollision(shapes, fields);
    // Keeps a raw pointer to the manager, which this object owns, so the manager must not be
    // replaced while the calculator is in use.
    mMagneticForceCalculator = std::make_unique<MagneticFieldForceCalculator>(mCollisionManager.get());
    mSimplePhysicsPropManager->RegisterProps(props);
    SequentialImpulseConstraintSolver->BiasFactor = 0.99f;
    SequentialImpulseConstraintSolver->VelocityConstraintIterationCount = 20;
}

void PhysicsSimulation::AddVehicle(IPhysicsVehicle* vehicle) {
    if (!mVehicles) {
        throw std::logic_error("PhysicsSimulation::AddVehicle before Initialise");
    }
    // A null car or a full list is ignored silently, so the caller gets no sign that the car was
    // not added.
    if (vehicle == nullptr || mVehicles->Full()) {
        return;
    }
    if (RunsOwnCollision()) {
        // The callback captures this object, which therefore has to outlive the wheels' use of it.
        const RaycastCallback raycast = [this](Vector3 origin, Vector3 direction, float distance,
                                               RaycastResult& result) {
            return Raycast(origin, direction, distance, result);
        };
        for (const PhysicsAxle& axle : vehicle->Controller().Axles()) {
            for (IPhysicsWheel* wheel : {axle.LeftWheel, axle.RightWheel}) {
                // An axle may lack a wheel on either side.
                if (wheel != nullptr) {
                    wheel->SetRaycastCallback(raycast);
                }
            }
        }
    }
    VehicleEntry entry(vehicle);
    SimplePhysicsPropManager* props = mSimplePhysicsPropManager.get();
    // The subscription is stored before the entry is copied into the list, because RemoveVehicle
    // needs it to unsubscribe.
    entry.PropSubscription = entry.OnTriggerStart().Subscribe(
        [props](IPhysicsVehicle& car, CollisionShape* trigger) { props->OnTriggerStart(car, trigger); });
    mVehicles->Add(entry);
}

void PhysicsSimulation::RemoveVehicle(IPhysicsVehicle* vehicle) {
    if (!mVehicles) {
        throw std::logic_error("PhysicsSimulation::RemoveVehicle before Initialise");
    }
    if (vehicle == nullptr) {
        return;
    }
    for (int i = mVehicles->Count - 1; i >= 0; --i) {
        const VehicleEntry& entry = (*mVehicles)[i];
        if (entry.Vehicle() == vehicle) {
            // Has to precede RemoveAt, since entry is a reference into the list.
            entry.OnTriggerStart().Unsubscribe(entry.PropSubscription);
            mVehicles->RemoveAt(i);
            return;
        }
    }
}

// Banks frame time and spends it in whole fixed steps. With a step of 0.02, a frame of 0.05 runs
// two and carries 0.01 over to the next frame. A negative argument means the engine's own frame
// time.
void PhysicsSimulation::FrameUpdate(float deltaTime) {
    if (deltaTime < 0.0f) {
        deltaTime = engine::Time::deltaTime();
    }
    mTimeToSimulate += deltaTime;
    int n = 1;
    // A step of zero (race time scale 0) would never use up the time: run none.
    while (engine::Time::fixedDeltaTime() > 0.0f && engine::Time::fixedDeltaTime() <= mTimeToSimulate) {
        mTimeToSimulate -= engine::Time::fixedDeltaTime();
        Step();
        // At the cap the remaining time is thrown away, which also ends the loop. With a cap of 5,
        // the fifth step is the last one in the frame, so a slow frame does not leave a backlog
        // for later ones.
        if (n >= mMaxFramesToSimulate) {
            mTimeToSimulate = 0.0f;
        }
        ++n;
    }
    // Runs once per frame, however many steps were taken, even none.
    const int count = VehicleCount();
    for (int i = 0; i < count; ++i) {
        IPhysicsVehicle* vehicle = (*mVehicles)[i].Vehicle();
        if (vehicle->isActiveAndEnabled()) {
            vehicle->FrameUpdate();
        }
    }
}

bool PhysicsSimulation::RunsOwnCollision() const {
    // The pool exists only when Initialise set up the own system.
    return CollisionSystem == CollisionSystems::VennorCollision && mConstraintPool != nullptr;
}

void PhysicsSimulation::Step() {
    // Rays repeated within the step are answered from memory (the track
    // stands still); the guard closes that on every way out.
    struct StepRays {
        explicit StepRays(CollisionManager& manager) : Manager(manager) { Manager.BeginStepRays(); }
        ~StepRays() { Manager.EndStepRays(); }
        CollisionManager& Manager;
    } stepRays(*mCollisionManager);
    PreTransformUpdateEventHandlers.Invoke();
    const bool own = RunsOwnCollision();
    // The pulls go in before the engine simulates, so this step already moves the cars with them.
    if (own) {
        ApplyMagneticFieldForces();
    }
    engine::Physics::Simulate(engine::Time::fixedDeltaTime());
    if (own) {
        // Triggers come first, because ResolveVehicleContacts clears the tracker. The events
        // therefore reflect the overlaps found by the detection of an earlier step.
        const int count = VehicleCount();
        for (int i = 0; i < count; ++i) {
            PerformTriggerPass((*mVehicles)[i]);
        }
        for (int i = 0; i < count; ++i) {
            const VehicleEntry& entry = (*mVehicles)[i];
            if (entry.Vehicle()->isActiveAndEnabled()) {
                ResolveVehicleContacts(entry);
            }
        }
        // Props are stepped after the contacts of all cars have been solved.
        StepProps();
    }
    PostTransformUpdateEventHandlers.Invoke();
}

bool PhysicsSimulation::Raycast(Vector3 origin, Vector3 direction, float distance, RaycastResult& result) {
    return mCollisionManager->Raycast(origin, direction, distance, result);
}

void PhysicsSimulation::OnRaceReset() {
    ResetSimplePhysicsProps();
    // Drops the banked time so that no remainder from before the reset is simulated after it.
    mTimeToSimulate = 0.0f;
}

void PhysicsSimulation::ResetSimplePhysicsProps() { mSimplePhysicsPropManager->Reset(); }

void PhysicsSimulation::ApplyMagneticFieldForces() {
    if (!mMagneticForceCalculator) {
        return;
    }
    const int count = VehicleCount();
    for (int i = 0; i < count; ++i) {
        IPhysicsVehicle& vehicle = *(*mVehicles)[i].Vehicle();
        if (!vehicle.isActiveAndEnabled()) {
            continue;
        }
        IPhysicsVehicleController& controller = vehicle.Controller();
        // The calculator is shared, so its results are read before the loop moves on to the next
        // car.
        mMagneticForceCalculator->Calculate(mCollisionManager->MagneticFieldBVH.get(), vehicle);
        // Set before the ghost test, so a ghost still learns that it is in a field although it
        // receives no force.
        controller.SetInMagneticField(mMagneticForceCalculator->InField);
        if (controller.SimulationMode() == SimulationModes::Ghost || !mMagneticForceCalculator->InField) {
            continue;
        }
        const VehiclePhysicsSettings& settings = controller.PhysicsSettings();
        engine::Rigidbody& body = controller.Rigidbody();
        const Vector3 position = vehicle.transform().position();
        const Vector3 acceleration = mMagneticForceCalculator->Acceleration;
        const Vector3 pull = acceleration.Normalized();
        const Vector3 g = controller.Gravity();
        const float gravity = g.Magnitude();
        // Gravity's part along the pull. With gravity 10 downwards it is 10 on a floor, 0 on a
        // vertical wall and -10 on a ceiling.
        const float a = Vector3::Dot(pull, g);
        // Without gravity there is nothing to cancel, and g / |g| would be NaN.
        if (settings.MagneticFieldGravityDamping > 0.0f && gravity > 0.0f) {
            const float k = engine::Mathf::Clamp01(settings.MagneticFieldGravityDamping);
            // Acts against gravity, most strongly where the pull is at right angles to it. With k
            // = 0.5 and gravity 10, a car on a vertical wall gets 5 upwards; on a floor or ceiling
            // |a| is 10 and the damping is 0.
            const Vector3 damping = -k * (gravity - engine::Mathf::Abs(a)) * (g / gravity);
            RigidbodyExtensionsMethods::AddAccelerationInstantly(body, damping);
            if (settings.DrawGravityDampForce) {
                engine::Debug::DrawLine(position, position + damping * 0.1f, engine::Color(0.0f, 1.0f, 1.0f, 1.0f));
            }
        }
        // Evens out gravity along the pull. With a field of 30 and gravity 10 this gives 30 on a
        // floor, 40 on a wall and 50 on a ceiling; adding gravity's own part a makes 40 towards
        // the road each time, before damping.
        const float magnitude = acceleration.Magnitude() + gravity - a;
        if (settings.DoApplyMagneticForce) {
            // The mass turns the acceleration into a force. It acts at the car's position, so it
            // can also turn the body when the centre of mass is elsewhere.
            RigidbodyExtensionsMethods::AddForceAtPositionInstantly(body, pull * magnitude * body.mass(), position);
        }
        if (settings.DrawMagneticForce) {
            engine::Debug::DrawLine(position, position + pull * magnitude * 0.1f, engine::Color::Red());
        }
    }
}

// Compares the triggers found now with those of the previous pass. If A and B were touched before
// and B and C are now, B is still triggering, C starts and A ends.
void PhysicsSimulation::PerformTriggerPass(const VehicleEntry& entry) {
    IPhysicsVehicle& vehicle = *entry.Vehicle();
    const FixedSizeArray<CollisionShape*>& current = entry.CollisionTracker().OverlappingTriggers;
    entry.ClearOverlappingTriggersInContact();
    for (CollisionShape* trigger : current) {
        int index = -1;
        if (entry.TryGetOverlappingTriggerIndex(trigger, index)) {
            entry.SetOverlappingTriggerInContact(index);
            vehicle.OnTriggering(*trigger);
        } else {
            vehicle.OnTriggerStart(*trigger);
            // The car hears of a new trigger first, then the subscribers, among them the prop
            // manager.
            entry.OnTriggerStart().Invoke(vehicle, trigger);
        }
    }
    const int previousCount = entry.GetOverlappingTriggerCount();
    for (int k = 0; k < previousCount; ++k) {
        if (!entry.GetOverlappingTriggerInContact(k)) {
            vehicle.OnTriggerEnd(*entry.GetOverlappingTrigger(k));
        }
    }
    // Comes last because the indices and flags above refer to the old list.
    entry.SetOverlappingTriggers(current);
}

// The order matters: each solve changes the body's velocity, and the next one starts from the
// result. Bump stops go first, then the chassis against ground and against walls.
void PhysicsSimulation::ResolveVehicleContacts(const VehicleEntry& entry) {
    // Cleared before the bump stops because they fill their own manifold in the same tracker.
    entry.CollisionTracker().Clear();
    if (ApplyBumpStopConstraints) {
        ResolveBumpStopConstraints(entry);
    }
    PerformChassisCollisionDetection(entry);
    ResolveGroundContacts(entry);
    ResolveWallContacts(entry);
}

void PhysicsSimulation::PerformChassisCollisionDetection(const VehicleEntry& entry) {
    IPhysicsVehicleController& controller = entry.Vehicle()->Controller();
    const ChassisShape* chassis = controller.ChassisCollider();
    // Without a hull the manifolds stay as cleared, so the later resolve calls find no contacts
    // and end those still marked as colliding.
    if (chassis == nullptr || chassis->ConvexHull() == nullptr) {
        return;
    }
    mCollisionManager->PerformChassisCollisionDetection(*chassis, SpeedUnit::FromMPS(controller.Speed()),
                                                        entry.CollisionTracker());
}

void PhysicsSimulation::ResolveGroundContacts(const VehicleEntry& entry) {
    const VehiclePhysicsSettings& settings = entry.Vehicle()->Controller().PhysicsSettings();
    ChassisShape::VertexTypes type = ChassisShape::VertexTypes::Bottom;
    // One friction value serves the whole ground manifold. The greatest vertex type among the
    // touching vertices picks it, so this depends on the order in which VertexTypes is declared.
    for (int vertex : entry.CollisionTracker().CollidingChassisVertices) {
        const ChassisShape::VertexTypes vertexType = ChassisShape::ClassifyVertex(vertex);
        if (vertexType > type) {
            type = vertexType;
        }
    }
    float friction = settings.ChassisBottomGroundFrictionCoefficient;
    if (type == ChassisShape::VertexTypes::Side) {
        friction = settings.ChassisSideGroundFrictionCoefficient;
    } else if (type == ChassisShape::VertexTypes::Roof) {
        friction = settings.RoofGroundFrictionCoefficient;
    }
    ResolveManifold(entry, PhysicsObjectTypes::Ground, entry.CollisionTracker().GroundManifold,
                    settings.GroundChassisRestitution, friction);
}

void PhysicsSimulation::ResolveWallContacts(const VehicleEntry& entry) {
    const VehiclePhysicsSettings& settings = entry.Vehicle()->Controller().PhysicsSettings();
    ResolveManifold(entry, PhysicsObjectTypes::Wall, entry.CollisionTracker().WallManifold,
                    settings.WallChassisRestitution, settings.WallFrictionCoefficient);
}

void PhysicsSimulation::Solve(IPhysicsVehicleController& controller, SolverMode mode) {
    FixedSizeArray<Constraint>& pool = *mConstraintPool;
    // The span covers the pool's whole capacity; the count passed after it says how many
    // constraints are filled.
    SequentialImpulseConstraintSolver->SolveSingleBody(
        controller.Rigidbody(), std::span<const Constraint>(pool.Items(), static_cast<std::size_t>(pool.MaxCount())),
        pool.Count, std::nullopt, mode);
}

// Solves one manifold in two rounds: first along the normals, with the contact events sent in
// between, then friction, which needs the impulses of the first round.
void PhysicsSimulation::ResolveManifold(const VehicleEntry& entry, PhysicsObjectTypes kind,
                                        const CollisionManifold& manifold, float restitution,
                                        float frictionCoefficient) {
    IPhysicsVehicle& vehicle = *entry.Vehicle();
    IPhysicsVehicleController& controller = vehicle.Controller();
    engine::Rigidbody& body = controller.Rigidbody();
    FixedSizeArray<Constraint>& pool = *mConstraintPool;

    pool.Clear();
    for (int i = 0; i < manifold.ContactCount(); ++i) {
        const Contact& contact = manifold.GetContact(i);
        // Negative while the point moves against the normal. An approach of -4 with restitution
        // 0.25 gives a target speed of 1 away from the surface. All the targets are computed
        // before the solve changes the velocity.
        const float approach = Vector3::Dot(body.GetPointVelocity(contact.Point), contact.Normal);
        pool.Add(Constraint(contact.Point, contact.Normal, -(approach * restitution), contact.Depth, std::nullopt));
    }

    if (pool.Count > 0) {
        // Saved before the solve, so the event reports the speed of the impact and not what is
        // left of it.
        const Vector3 velocity = body.velocity();
        const Vector3 firstAxis = pool[0].Axis;
        Solve(controller, SolverMode::VelocityAndPosition);
        const CollisionInfo info(kind, -Vector3::Dot(velocity, firstAxis), &manifold,
                                 &SequentialImpulseConstraintSolver->ValueCache());
        // The info points at the manifold and the solver's cache. Handlers should read them during
        // the call, since the friction round uses the same solver.
        if (entry.GetColliding(kind)) {
            vehicle.OnColliding(info);
        } else {
            vehicle.OnCollisionStart(info);
            entry.SetColliding(kind, true);
        }
    } else if (entry.GetColliding(kind)) {
        // The flag makes the end event fire once per contact. It carries null pointers, so
        // handlers must not follow them.
        entry.SetColliding(kind, false);
        vehicle.OnCollisionEnd(CollisionInfo(kind, 0.0f, nullptr, nullptr));
    }

    // Coulomb friction per contact, capped by that contact's own normal impulse.
    pool.Clear();
    for (int i = 0; i < manifold.ContactCount(); ++i) {
        const Contact& contact = manifold.GetContact(i);
        // Index i works because the first round added one constraint per contact, in the same
        // order. Skipping a contact there would pair friction with the wrong impulse.
        const float normalImpulse = SequentialImpulseConstraintSolver->GetTotalVelocityCorrectionImpulseApplied(i);
        // Measured after the normal solve. Removing the part along the normal leaves the sliding
        // motion: (3, -1, 0) on a floor with its normal up gives (3, 0, 0).
        const Vector3 pointVelocity = body.GetPointVelocity(contact.Point);
        const Vector3 tangent = pointVelocity - contact.Normal * Vector3::Dot(pointVelocity, contact.Normal);
        const float sliding = tangent.Magnitude();
        // The axis below is divided by this speed, so a point that does not slide is skipped, as
        // is NaN.
        if (!(sliding > std::numeric_limits<float>::denorm_min())) {
            continue;
        }
        const float limit = frictionCoefficient * normalImpulse;
        // A contact without a normal impulse gets no friction. With coefficient 0.5 and impulse
        // 200 the limit is 100.
        if (!(limit > 0.0f)) {
            continue;
        }
        // Works against the sliding direction with a target speed of 0, so friction can stop the
        // slide, up to the limit. Position is left out, as the depth of 0 and the velocity-only
        // mode show.
        pool.Add(Constraint(contact.Point, -tangent / sliding, 0.0f, 0.0f, limit));
    }
    if (pool.Count > 0) {
        Solve(controller, SolverMode::VelocityOnly);
    }
}

void PhysicsSimulation::ResolveBumpStopConstraints(const VehicleEntry& entry) {
    IPhysicsVehicle& vehicle = *entry.Vehicle();
    IPhysicsVehicleController& controller = vehicle.Controller();
    FixedSizeArray<Constraint>& pool = *mConstraintPool;

    pool.Clear();
    // Fills the shared pool, which is why the count is tested only after the call.
    BuildBumpStopConstraints(controller);
    if (pool.Count > 0) {
        Solve(controller, SolverMode::VelocityAndPosition);
    }

    CollisionManifold& manifold = entry.CollisionTracker().BumpStopManifold;
    manifold.Clear();
    // The manifold is rebuilt from the pool, so it also holds wheels whose bump timer is still
    // running after the first hit. The contact thus stays open until the last timer runs out.
    for (const Constraint& constraint : pool) {
        manifold.AddContact({constraint.Point, constraint.Axis, constraint.PositionError});
    }

    // Ends an open contact once and returns, because the code below reads the first contact.
    if (manifold.ContactCount() == 0) {
        if (entry.GetColliding(PhysicsObjectTypes::BumpStop)) {
            entry.SetColliding(PhysicsObjectTypes::BumpStop, false);
            vehicle.OnCollisionEnd(CollisionInfo(PhysicsObjectTypes::BumpStop, 0.0f, nullptr, nullptr));
        }
        return;
    }
    // Read after the solve, so the reported speed is the one that remains along the first
    // contact's normal.
    const Vector3 velocity = controller.Rigidbody().velocity();
    const CollisionInfo info(PhysicsObjectTypes::BumpStop, -Vector3::Dot(velocity, manifold.GetContact(0).Normal),
                             &manifold, &SequentialImpulseConstraintSolver->ValueCache());
    if (entry.GetColliding(PhysicsObjectTypes::BumpStop)) {
        vehicle.OnColliding(info);
    } else {
        entry.SetColliding(PhysicsObjectTypes::BumpStop, true);
        vehicle.OnCollisionStart(info);
    }
}

// Works in two passes over the wheels. The first records new or renewed hits in each wheel's bump
// stop; the second turns every running timer into a constraint, so a hit keeps pushing in later
// steps even if the wheel no longer qualifies.
void PhysicsSimulation::BuildBumpStopConstraints(IPhysicsVehicleController& controller) {
    const VehiclePhysicsSettings& settings = controller.PhysicsSettings();
    const engine::Rigidbody& body = controller.Rigidbody();
    const engine::Transform& frame = controller.transform();
    FixedSizeArray<Constraint>& pool = *mConstraintPool;

    for (IPhysicsWheel* wheel : controller.Wheels()) {
        // The engine has just moved the body, so the wheel's pose and ground hit are refreshed
        // before they are read.
        wheel->SyncToTransform();
        wheel->HitUpdate();
        // Needs ground under the wheel, a normal close enough to its up axis, and a suspension
        // length below zero, that is, travel used up.
        if (!wheel->isGrounded() || !(Vector3::Dot(wheel->up(), wheel->HitNormal()) > BumpStopMinimumUpDot) ||
            !(wheel->CalculateSuspensionLength() < 0.0f)) {
            continue;
        }
        const Vector3 normal = wheel->HitNormal();
        const Vector3 centre = wheel->Position() - wheel->inside() * wheel->rimOffset();
        // Goes from the rim-shifted centre one tyre radius against the normal, to the point of the
        // tyre that meets the ground.
        const Vector3 point = centre - normal * wheel->tireRadius();
        const float c = Vector3::Dot(normal, body.GetPointVelocity(point));
        // A point at rest or moving away from the ground starts nothing.
        if (!(c < 0.0f)) {
            continue;
        }
        BumpStop& bumpStop = wheel->bumpStop();
        float bounce = -c * settings.BumpStopBounciness;
        // A limit of 0 or less means no limit. With c = -2 and bounciness 0.5 the bounce is 1; a
        // limit of 0.8 lowers it to 0.8.
        if (settings.MaxBumpStopConstraintRestitutionSpeed > 0.0f) {
            bounce = engine::Mathf::Min(bounce, settings.MaxBumpStopConstraintRestitutionSpeed);
        }
        // Only a harder hit restarts the timer, so repeated contact during one bump does not
        // prolong it. After a bump ends the stored speed is -1, so even a bounce of 0 starts a new
        // one.
        if (bounce > bumpStop.desiredPostCollisionSpeed) {
            bumpStop.desiredPostCollisionSpeed = bounce;
            bumpStop.collisionTimer = settings.BumpStopCollisionLength;
        }
        // Kept in the car's frame so that the contact moves along with the car while the timer
        // runs.
        bumpStop.localContactPoint = frame.InverseTransformPoint(point);
        bumpStop.contactNormal = normal;
        // Negative when the ground is inside the tyre: a hit 0.30 from the centre with radius 0.35
        // gives about -0.05.
        bumpStop.contactDepth =
            engine::Mathf::Abs(Vector3::Dot(normal, wheel->HitPoint() - centre)) - wheel->tireRadius();
        wheel->SetBottomedOut(true);
    }

    const float dt = engine::Time::fixedDeltaTime();
    for (IPhysicsWheel* wheel : controller.Wheels()) {
        BumpStop& bumpStop = wheel->bumpStop();
        if (bumpStop.collisionTimer >= 0.0f) {
            const Vector3 point = frame.TransformPoint(bumpStop.localContactPoint);
            const float length = settings.BumpStopCollisionLength;
            // Builds the push up over the contact. With a length of 0.1, a timer of 0.1 gives 0,
            // 0.05 gives 0.5 and 0 gives 1. A length of 0 applies the full speed at once and
            // avoids the division.
            const float ramp = length > 0.0f ? 1.0f - engine::Mathf::Clamp01(bumpStop.collisionTimer / length) : 1.0f;
            pool.Add(Constraint(point, bumpStop.contactNormal, ramp * bumpStop.desiredPostCollisionSpeed,
                                bumpStop.contactDepth, std::nullopt));
            // The measured depth is used for one step. Later steps push by speed alone unless the
            // first pass measures a new depth.
            if (bumpStop.contactDepth < 0.0f) {
                bumpStop.contactDepth = 0.0f;
            }
            bumpStop.collisionTimer -= dt;
        }
        // Marks the bump as over, so that the next hit, however weak, counts as harder and starts
        // the timer again.
        if (bumpStop.collisionTimer < 0.0f) {
            bumpStop.desiredPostCollisionSpeed = -1.0f;
        }
    }
}

}  // namespace kiln
