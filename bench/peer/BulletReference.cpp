/*
 * Drives the reference car, ghosts and rays through the Bullet physics library on the reference
 * road and returns step and ray times. For steps, MeasureBullet builds a fresh scene per run,
 * warms it up, times each world step alone, and does the whole run twice to compare the final
 * states. For rays it builds one more scene without ghosts and casts each set three times. In a
 * step run PrepareStep has to come before each Step: it steers the car, places the ghosts and
 * follows the lap progress outside the timed part.
 */
#include "bench/peer/BulletReference.h"

#include <btBulletDynamicsCommon.h>

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace kiln::reference {

namespace {

using Clock = std::chrono::steady_clock;

btVector3 ToBullet(engine::Vector3 v) { return {v.x, v.y, v.z}; }

// The reference car's figures as the raycast vehicle takes them: the body's
// origin at the centre of mass (0.45 m above the car's root), the chassis box
// centred 0.9 m above the root, wheels at (+-0.8, 0.55, 1.35 / -1.3).
constexpr float Mass = 1200.0f;
constexpr float CentreOfMassHeight = 0.45f;
constexpr float WheelRadius = 0.35f;
constexpr float SuspensionLength = 0.3f;
constexpr float MaxSuspensionForce = 22000.0f;
// Bullet's suspension stiffness is per unit of chassis mass: the spring's
// full force at full compression.
constexpr float SuspensionStiffness = MaxSuspensionForce / SuspensionLength / Mass;
// Full throttle up to the reference car's top speed, 250 km/h: the raycast
// vehicle has no power train, so the push stops there.
constexpr float EngineForce = 3000.0f;
constexpr float TopSpeedKph = 250.0f;
constexpr float MaxSteer = 0.61f;  // 35 degrees

// Owns the Bullet world and what is registered in it. Bullet keeps plain pointers to shapes,
// bodies and motion states, and reads the road's vertex and index arrays in place, so the road
// passed in must outlive the scene.
class BulletScene {
public:
    BulletScene(const ReferenceRoad& road, int ghostCount)
        : mDispatcher(&mConfiguration), mWorld(&mDispatcher, &mBroadphase, &mSolver, &mConfiguration) {
        mWorld.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        // The track never moves: only active bodies' boxes are refreshed each step.
        mWorld.setForceUpdateAllAabbs(false);

        // The strides are three ints per triangle and one Vector3 per vertex, which needs btScalar
        // to be float. The casts are there because Bullet takes non-const pointers. The road must
        // have at least one vertex, since the first one's address is taken.
        mMesh = std::make_unique<btTriangleIndexVertexArray>(
            ReferenceRoad::TriangleCount, const_cast<int*>(road.Triangles.data()), 3 * static_cast<int>(sizeof(int)),
            static_cast<int>(road.Vertices.size()), const_cast<btScalar*>(&road.Vertices[0].x),
            static_cast<int>(sizeof(engine::Vector3)));
        mRoadShape = std::make_unique<btBvhTriangleMeshShape>(mMesh.get(), true);
        AddStatic(mRoadShape.get());

        for (int side = 0; side < 2; ++side) {
            for (int hull = 0; hull < ReferenceWalls::HullsPerSide; ++hull) {
                const std::array<engine::Vector3, 8> points = ReferenceWalls::HullPoints(road, hull, side == 0);
                auto shape = std::make_unique<btConvexHullShape>(&points[0].x, 8, static_cast<int>(sizeof(engine::Vector3)));
                // Bullet would otherwise add its default collision margin around the points and
                // move the wall's surface outwards.
                shape->setMargin(0.0f);
                AddStatic(shape.get());
                mHullShapes.push_back(std::move(shape));
            }
        }

        // The chassis.
        mChassisBox = std::make_unique<btBoxShape>(btVector3(0.9f, 0.6f, 2.1f));
        // A Bullet body's origin is its centre of mass, so the box sits in a compound to be held
        // off it: 0.9 - 0.45 = 0.45 m up.
        mChassisShape = std::make_unique<btCompoundShape>();
        btTransform boxOffset;
        boxOffset.setIdentity();
        boxOffset.setOrigin(btVector3(0.0f, 0.9f - CentreOfMassHeight, 0.0f));
        mChassisShape->addChildShape(boxOffset, mChassisBox.get());
        btVector3 inertia(0.0f, 0.0f, 0.0f);
        // For the 1.8 x 1.2 x 4.2 m box at 1200 kg this gives about 1908, 2088 and 468 kg m2 about
        // x, y and z.
        mChassisBox->calculateLocalInertia(Mass, inertia);
        mChassis = std::make_unique<btRigidBody>(Mass, nullptr, mChassisShape.get(), inertia);
        // The body has no motion state, so its pose is set directly. It starts with the car's root
        // 5 cm above the road.
        mChassis->setWorldTransform(Pose(0.0f, CentreOfMassHeight + 0.05f));
        // Bullet would otherwise put a slow or resting body to sleep and stop simulating it.
        mChassis->setActivationState(DISABLE_DEACTIVATION);
        mWorld.addRigidBody(mChassis.get());

        mRaycaster = std::make_unique<btDefaultVehicleRaycaster>(&mWorld);
        btRaycastVehicle::btVehicleTuning tuning;
        tuning.m_suspensionStiffness = SuspensionStiffness;
        tuning.m_suspensionCompression = 2.3f;
        tuning.m_suspensionDamping = 4.4f;
        // Bullet takes this travel in centimetres, so 0.3 m becomes 30.
        tuning.m_maxSuspensionTravelCm = SuspensionLength * 100.0f;
        tuning.m_frictionSlip = 1.5f;
        tuning.m_maxSuspensionForce = MaxSuspensionForce;
        mVehicle = std::make_unique<btRaycastVehicle>(tuning, mChassis.get(), mRaycaster.get());
        // Right is x, up is y and forward is z, matching the columns of Pose and the wheel
        // positions below.
        mVehicle->setCoordinateSystem(0, 1, 2);
        const float wheelHeight = 0.55f - CentreOfMassHeight;
        // Front wheels come first. PrepareStep depends on this order: it steers wheels 0 and 1 and
        // drives wheels 2 and 3.
        const float wheels[4][2] = {{-0.8f, 1.35f}, {0.8f, 1.35f}, {-0.8f, -1.3f}, {0.8f, -1.3f}};
        for (int i = 0; i < 4; ++i) {
            // A wheel hanging at rest length reaches 0.55 - 0.3 - 0.35 = -0.10 m from the car's
            // root, so with the root 5 cm up the springs already start pressed by about 5 cm.
            mVehicle->addWheel(btVector3(wheels[i][0], wheelHeight, wheels[i][1]), btVector3(0.0f, -1.0f, 0.0f),
                               btVector3(-1.0f, 0.0f, 0.0f), SuspensionLength, WheelRadius, tuning, i < 2);
        }
        // Registers the vehicle as an action of the world, so that stepSimulation updates its
        // suspension and wheel forces.
        mWorld.addVehicle(mVehicle.get());

        // Ghosts: kinematic chassis boxes whose poses are set before each step.
        for (int i = 0; i < ghostCount; ++i) {
            Ghost ghost;
            ghost.Theta = GhostTheta(i, 0.0f, true);
            ghost.Motion = std::make_unique<btDefaultMotionState>(Pose(ghost.Theta, CentreOfMassHeight + 0.05f));
            ghost.Body = std::make_unique<btRigidBody>(0.0f, ghost.Motion.get(), mChassisShape.get());
            // Bullet reads a kinematic body's pose from its motion state in each step, which is
            // how the poses written by PrepareStep arrive. A sleeping body would be passed over,
            // hence the activation state on the next line.
            ghost.Body->setCollisionFlags(ghost.Body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            ghost.Body->setActivationState(DISABLE_DEACTIVATION);
            // Ghosts touch nothing, as ours do not: no pairs, and rays pass through them.
            mWorld.addRigidBody(ghost.Body.get(), btBroadphaseProxy::KinematicFilter, 0);
            // Moving the struct moves only the owning pointers. The body and motion state keep
            // their addresses, so the world's pointers stay good when the vector grows.
            mGhosts.push_back(std::move(ghost));
        }
    }

    // The bodies and the vehicle are declared after the world and so are destroyed before it. They
    // are taken out here first, or the world's destructor would reach freed bodies.
    ~BulletScene() {
        for (Ghost& ghost : mGhosts) mWorld.removeRigidBody(ghost.Body.get());
        mWorld.removeVehicle(mVehicle.get());
        mWorld.removeRigidBody(mChassis.get());
        for (auto& body : mStatics) mWorld.removeRigidBody(body.get());
    }

    // Works from the pose the last step left. Call it once per step, since each call also moves
    // the ghosts on and adds to the lap angle.
    void PrepareStep() {
        const btTransform& frame = mChassis->getWorldTransform();
        const btVector3 origin = frame.getOrigin();
        const float speed = mChassis->getLinearVelocity().length();
        const engine::Vector3 target = PurePursuit::Target({origin.x(), origin.y(), origin.z()}, speed);
        // Into the chassis's own frame, where x is sideways and z ahead, as the steering angle is
        // worked out from there.
        const btVector3 local = frame.inverse() * ToBullet(target);
        const float steer = std::clamp(PurePursuit::WheelAngle({local.x(), local.y(), local.z()}, WheelBase), -MaxSteer, MaxSteer);
        mVehicle->setSteeringValue(steer, 0);
        mVehicle->setSteeringValue(steer, 1);
        // Each rear wheel gets the full force, 6000 N together, at 249 km/h and none from 250 km/h
        // on.
        const float force = mVehicle->getCurrentSpeedKmHour() < TopSpeedKph ? EngineForce : 0.0f;
        mVehicle->applyEngineForce(force, 2);
        mVehicle->applyEngineForce(force, 3);
        for (std::size_t i = 0; i < mGhosts.size(); ++i) {
            Ghost& ghost = mGhosts[i];
            ghost.Theta = GhostTheta(static_cast<int>(i), ghost.Theta, false);
            ghost.Motion->setWorldTransform(Pose(ghost.Theta, CentreOfMassHeight + 0.05f));
        }
        const float theta = std::atan2(origin.z(), origin.x());
        // atan2 jumps by a full turn at the half circle, so the step is brought back into -PI to
        // PI. Going from 3.10 to -3.10 gives -6.20, which becomes about 0.08 forward. This holds
        // while the car covers less than half a lap per step.
        float advance = theta - mLastTheta;
        if (advance < -engine::Mathf::PI) advance += 2.0f * engine::Mathf::PI;
        if (advance > engine::Mathf::PI) advance -= 2.0f * engine::Mathf::PI;
        mTheta += advance;
        mLastTheta = theta;
    }

    // One fixed step of 1/120 s, no sub-steps.
    void Step() { mWorld.stepSimulation(FixedStep, 0); }

    // Goes through the whole world, so a wall or the chassis can be hit as well as the road.
    // Bullet takes two end points, not a direction and length.
    bool Raycast(const DownRay& ray) {
        const btVector3 from = ToBullet(ray.Origin);
        const btVector3 to = ToBullet(ray.Origin + DownRay::Direction * DownRay::Length);
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        mWorld.rayTest(from, to, callback);
        return callback.hasHit();
    }

    // The road's mesh shape alone (it sits at the origin, so world and local
    // coordinates agree): the nearest triangle, as the world's closest-hit test.
    bool RaycastMeshOnly(const DownRay& ray) {
        struct Nearest : btTriangleRaycastCallback {
            using btTriangleRaycastCallback::btTriangleRaycastCallback;
            btScalar reportHit(const btVector3&, btScalar hitFraction, int, int) override {
                Hit = true;
                return hitFraction;  // only nearer triangles are reported from here on
            }
            // Needed beside the fraction because the cast itself returns nothing.
            bool Hit = false;
        };
        const btVector3 from = ToBullet(ray.Origin);
        const btVector3 to = ToBullet(ray.Origin + DownRay::Direction * DownRay::Length);
        Nearest callback(from, to);
        mRoadShape->performRaycast(&callback, from, to);
        return callback.Hit;
    }

    void Finish(StepFigures& figures) const {
        StateHasher hasher;
        const btTransform& frame = mChassis->getWorldTransform();
        const btVector3 p = frame.getOrigin();
        const btQuaternion q = frame.getRotation();
        const btVector3 v = mChassis->getLinearVelocity();
        const btVector3 w = mChassis->getAngularVelocity();
        // Thirteen floats: position, rotation, velocity and spin. Two runs compare equal only if
        // these agree after the last step.
        const float state[] = {p.x(), p.y(), p.z(), q.x(), q.y(), q.z(), q.w(), v.x(), v.y(), v.z(), w.x(), w.y(), w.z()};
        hasher.Add(state, static_cast<int>(std::size(state)));
        figures.StateHash = hasher.Value();
        figures.EndSpeedKph = mVehicle->getCurrentSpeedKmHour();
        // Distance from the vertical axis less the road's radius at the same angle: at 103 m out
        // where the radius is 100 m, the offset is 3 m to the outside.
        figures.EndOffset = std::sqrt(p.x() * p.x() + p.z() * p.z()) - ReferenceRoad::Radius(std::atan2(p.z(), p.x()));
        // Counts the warm-up too, but not the movement of the very last step, as the angle is only
        // brought up to date in PrepareStep.
        figures.Laps = mTheta / (2.0f * engine::Mathf::PI);
    }

private:
    // Body points at Motion, so it is declared after it and destroyed first.
    struct Ghost {
        std::unique_ptr<btDefaultMotionState> Motion;
        std::unique_ptr<btRigidBody> Body;
        float Theta = 0.0f;
    };

    // On the centre line at theta, facing along increasing theta, height above it.
    static btTransform Pose(float theta, float height) {
        // The up column is fixed at world up, so the basis is a proper rotation only while forward
        // and right are level unit vectors at right angles.
        const engine::Vector3 forward = ReferenceRoad::Forward(theta);
        const engine::Vector3 right = ReferenceRoad::Right(theta);
        // Columns right, up, forward.
        const btMatrix3x3 basis(right.x, 0.0f, forward.x, right.y, 1.0f, forward.y, right.z, 0.0f, forward.z);
        return btTransform(basis, ToBullet(ReferenceRoad::CentreLine(theta) + engine::Vector3(0.0f, height, 0.0f)));
    }

    // Static rigid bodies (mass 0): the vehicle's wheel rays only stand on rigid bodies.
    void AddStatic(btCollisionShape* shape) {
        // With no motion state the body stays at the identity pose, so the shape's points are
        // taken as world coordinates.
        auto body = std::make_unique<btRigidBody>(0.0f, nullptr, shape);
        mWorld.addRigidBody(body.get());
        mStatics.push_back(std::move(body));
    }

    // The world is built from the four members above it, so they have to be declared first and
    // outlive it.
    btDefaultCollisionConfiguration mConfiguration;
    btCollisionDispatcher mDispatcher;
    btDbvtBroadphase mBroadphase;
    btSequentialImpulseConstraintSolver mSolver;
    btDiscreteDynamicsWorld mWorld;
    std::unique_ptr<btTriangleIndexVertexArray> mMesh;
    std::unique_ptr<btBvhTriangleMeshShape> mRoadShape;
    std::vector<std::unique_ptr<btConvexHullShape>> mHullShapes;
    std::vector<std::unique_ptr<btRigidBody>> mStatics;
    std::unique_ptr<btBoxShape> mChassisBox;
    std::unique_ptr<btCompoundShape> mChassisShape;
    std::unique_ptr<btRigidBody> mChassis;
    std::unique_ptr<btDefaultVehicleRaycaster> mRaycaster;
    std::unique_ptr<btRaycastVehicle> mVehicle;
    std::vector<Ghost> mGhosts;
    // The angle covered since the start, not wrapped, so it grows past a full turn. mLastTheta is
    // the last wrapped angle; its 0 matches the starting pose.
    float mTheta = 0.0f;
    float mLastTheta = 0.0f;
};

// Takes a copy, so sorting leaves the caller's step order alone. For 1,000 values, 0.99 picks
// index 990, and 1.0 gives 1,000, which is held to 999, the largest. The list must not be empty:
// size() - 1 would wrap round.
double Percentile(std::vector<long long> values, double p) {
    std::sort(values.begin(), values.end());
    const std::size_t index =
        std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return static_cast<double>(values[index]);
}

StepFigures MeasureSteps(const ReferenceRoad& road, int ghostCount) {
    BulletScene scene(road, ghostCount);
    for (int i = 0; i < WarmUpSteps; ++i) {
        scene.PrepareStep();
        scene.Step();
    }
    std::vector<long long> times(TimedSteps);
    for (int i = 0; i < TimedSteps; ++i) {
        scene.PrepareStep();
        const Clock::time_point start = Clock::now();
        scene.Step();
        times[static_cast<std::size_t>(i)] =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    }
    StepFigures figures;
    // Sums the first LapSteps timed steps in the order they ran, so LapSteps must not exceed
    // TimedSteps.
    for (int i = 0; i < LapSteps; ++i) figures.LapNs += static_cast<double>(times[static_cast<std::size_t>(i)]);
    figures.MedianNs = Percentile(times, 0.5);
    figures.P99Ns = Percentile(times, 0.99);
    figures.WorstNs = Percentile(times, 1.0);
    scene.Finish(figures);
    return figures;
}

// Each run has its own scene, so equal hashes mean the simulation repeated bit for bit. The run
// with the lower median is kept whole, and the flag is set last because the assignment would
// overwrite it.
StepFigures MeasureTwice(const ReferenceRoad& road, int ghostCount) {
    StepFigures first = MeasureSteps(road, ghostCount);
    const StepFigures second = MeasureSteps(road, ghostCount);
    const bool same = first.StateHash == second.StateHash;
    if (second.MedianNs < first.MedianNs) first = second;
    first.SameBits = same;
    return first;
}

// The set must not be empty, as the time is divided by its size. The hit count kept is that of the
// last repeat.
RayFigures MeasureRays(BulletScene& scene, const std::vector<DownRay>& rays, bool meshOnly = false) {
    std::vector<double> perRay;
    RayFigures figures;
    for (int repeat = 0; repeat < 3; ++repeat) {
        int hits = 0;
        const Clock::time_point start = Clock::now();
        for (const DownRay& ray : rays) hits += (meshOnly ? scene.RaycastMeshOnly(ray) : scene.Raycast(ray)) ? 1 : 0;
        const double ns =
            static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
        perRay.push_back(ns / static_cast<double>(rays.size()));
        figures.HitCount = hits;
    }
    std::sort(perRay.begin(), perRay.end());
    // The middle of the three repeats: 52, 47 and 49 ns sort to 47, 49, 52 and give 49.
    figures.NsPerRay = perRay[1];
    return figures;
}

}  // namespace

ReferenceFigures MeasureBullet(const ReferenceRoad& road, const RaySets& rays, bool steps) {
    ReferenceFigures figures;
    if (steps) {
        figures.OneCar = MeasureTwice(road, 0);
        figures.WithGhosts = MeasureTwice(road, GhostCount);
    }
    // An empty hit set skips all ray timing, whatever the other sets hold, and leaves those
    // figures at their defaults.
    if (rays.Hits.empty()) return figures;
    // This scene is never stepped, so the chassis stays at its starting pose for all the casts.
    BulletScene scene(road, 0);
    figures.Hit = MeasureRays(scene, rays.Hits);
    figures.NearMiss = MeasureRays(scene, rays.NearMisses);
    figures.Wheel = MeasureRays(scene, rays.Wheels);
    figures.MeshOnlyHit = MeasureRays(scene, rays.Hits, true);
    figures.MeshOnlyNearMiss = MeasureRays(scene, rays.NearMisses, true);
    return figures;
}

}  // namespace kiln::reference
