#pragma once

#include "core/math/SpeedUnit.h"
#include "engine/math/Vector3.h"
#include "physics/BoxShape.h"
#include "physics/BvhTriangleMeshShape.h"
#include "physics/ChassisShape.h"
#include "physics/CollisionManifold.h"
#include "physics/CollisionShape.h"
#include "physics/CollisionShapeBVH.h"
#include "physics/CollisionTracker.h"
#include "physics/ConvexHullCompositeConvexHullShapeContactGenerator.h"
#include "physics/ConvexHullConvexHullCollisionAlgorithm.h"
#include "physics/ConvexHullTriangleMeshShapeContactGenerator.h"
#include "physics/FixedSizeArray.h"
#include "physics/ICollisionShape.h"
#include "physics/RaycastResult.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kiln {

// The front of the game's own contact detection: it holds the track's and the
// magnetic fields' hierarchies, finds each car's chassis contacts against the
// track (ground from triangle meshes, walls from composite walls and solid
// boxes, overlaps with trigger boxes) and answers raycasts against the track's
// triangle meshes. Every buffer is made with the manager, so queries allocate
// nothing. Main thread only; queries must not interleave.
class CollisionManager {
public:
    // The ray being cast and what it found first.
    class RaycastContext {
    public:
        engine::Vector3 Origin;
        engine::Vector3 Direction;
        float Distance = 0.0f;
        bool Hit = false;
        RaycastResult Result;
    };

    class ContactGeneratorContext {
    public:
        static constexpr int MaxIntersectingItemCount = 64;

        // Composite walls with an asset first, Quad before BoxString, then
        // everything else. A key rather than the pairwise rule, which is not
        // an ordering (two walls without assets each come "after" the other).
        struct CollisionShapeComparer {
            static int SortKey(const ICollisionShape* shape);
            // Negative: cs1 first.
            int Compare(const ICollisionShape* cs1, const ICollisionShape* cs2) const {
                return SortKey(cs1) - SortKey(cs2);
            }
        };

        // Adds the chassis's contacts and trigger overlaps against the track.
        void CalculateContacts(const CollisionShapeBVH& trackBVH, const kiln::ChassisShape& chassisShape,
                               SpeedUnit chassisSpeed, CollisionManifold& groundManifold,
                               CollisionManifold& wallManifold, FixedSizeArray<int>* chassisVerticesContactingGround,
                               FixedSizeArray<CollisionShape*>* overlappingTriggers);
        // Contacts of one candidate; true ends the contact search.
        bool ProcessShape(ICollisionShape* shape);
        // Orders Candidates[0, CandidateCount) by the comparer, keeping the walk
        // order among equals.
        void SortCandidates();

        const kiln::ChassisShape* ConvexHullShape = nullptr;
        // The chassis's world box and frame, taken once per detection.
        ConvexHullPose ChassisPose;
        SpeedUnit ChassisSpeed;
        CollisionManifold* GroundManifold = nullptr;
        CollisionManifold* WallManifold = nullptr;
        FixedSizeArray<CollisionShape*>* OverlappingTriggers = nullptr;

        ConvexHullTriangleMeshShapeContactGenerator BVHTriangleMeshContactGenerator;
        ConvexHullCompositeConvexHullShapeContactGenerator CompositeConvexHullContactGenerator;
        kiln::ConvexHullConvexHullCollisionAlgorithm ConvexHullConvexHullCollisionAlgorithm;
        std::array<ICollisionShape*, MaxIntersectingItemCount> Candidates{};
        int CandidateCount = 0;

    private:
        // Whether a box is tested as a trigger (else it is solid) at this speed.
        bool IsTriggerAtSpeed(const BoxShape& box) const;
        // Adds the box to the trigger list when it overlaps the chassis.
        void TestTrigger(BoxShape& box);
    };

    // The track's hierarchy; without one, queries find nothing.
    std::unique_ptr<CollisionShapeBVH> TrackBVH;
    std::unique_ptr<CollisionShapeBVH> MagneticFieldBVH;

    // Builds both hierarchies over the shapes' world boxes as they are now
    // (either list may be empty) and logs the build times and statistics.
    void SetEnvironmentCollision(std::span<ICollisionShape* const> collisionShapes,
                                 std::span<ICollisionShape* const> magneticFields);

    void PerformChassisCollisionDetection(const ChassisShape& chassisShape, SpeedUnit chassisSpeed,
                                          CollisionTracker& collisionTracker);
    // Only adds: the caller clears the containers first. The vertex and
    // trigger lists may be null.
    void PerformChassisCollisionDetection(const ChassisShape& chassisShape, SpeedUnit chassisSpeed,
                                          CollisionManifold& groundCollisionManifold,
                                          CollisionManifold& wallCollisionManifold,
                                          FixedSizeArray<int>* chassisVerticesContactingGround,
                                          FixedSizeArray<CollisionShape*>* overlappingTriggers);

    // The first triangle-mesh hit of the segment from origin along direction (a
    // unit vector) over distance, in the hierarchy's walk order, not the
    // nearest. A miss answers false with a cleared result.
    bool Raycast(engine::Vector3 origin, engine::Vector3 direction, float distance, RaycastResult& result);

    // While a physics step runs the track stands still, so a ray cast again
    // with the same origin, direction and distance (bit for bit) gets the
    // answer it got before without walking the track again: a car's wheels
    // probe the same way up to three times in one step (bump stops, a ghost's
    // visual update, the step update). The physics driver opens this around
    // the cars' work of each step; outside it every ray is cast.
    void BeginStepRays();
    void EndStepRays();

    // How many rays have walked the track so far (repeats answered from the
    // step's memory are not counted).
    std::uint64_t RaysCast() const { return mRaysCast; }

    // The step's memory holds this many different rays; past that, rays are
    // cast without being remembered.
    static constexpr std::size_t RememberedRayCapacity = 96;

private:
    struct RememberedRay {
        engine::Vector3 Origin;
        engine::Vector3 Direction;
        float Distance = 0.0f;
        std::uint64_t Step = 0;  // 0: empty
        bool Hit = false;
        RaycastResult Result;
    };
    // Open addressing at most three quarters full, so that every repeat is
    // found and a search ends soon at a slot of an earlier step.
    static constexpr std::size_t RememberedRaySlots = 128;
    static_assert((RememberedRaySlots & (RememberedRaySlots - 1)) == 0, "a power of two");
    static_assert(RememberedRayCapacity < RememberedRaySlots, "a free slot ends every search");
    bool CastRay(engine::Vector3 origin, engine::Vector3 direction, float distance, RaycastResult& result);

public:
    // The track hierarchy's nodes as rays walk them, with each leaf's
    // triangle meshes picked out once and the subtrees without a mesh left
    // out, so that a ray neither calls back per leaf, asks every shape what
    // it is nor tests the walls' boxes; a second list also leaves out the
    // nodes whose one remaining child's box lies within theirs, for the rays
    // whose box tests grow with the box. SetEnvironmentCollision makes them
    // with the hierarchy; a ray finding another hierarchy in TrackBVH makes
    // them again first.
    struct RayNode {
        engine::Vector3 Min;
        engine::Vector3 Max;
        int EscapeIndex = -1;
        // The leaf's meshes are RayMeshes[FirstMesh, FirstMesh + MeshCount).
        int FirstMesh = 0;
        int MeshCount = 0;
    };

private:
    void PrepareRayNodes();
    std::vector<RayNode> mRayNodes;
    std::vector<RayNode> mContainedRayNodes;
    std::vector<BvhTriangleMeshShape*> mRayMeshes;
    const CollisionShapeBVH* mRayNodesFor = nullptr;

    RaycastContext mRaycastContext;
    std::array<RememberedRay, RememberedRaySlots> mRememberedRays{};
    // The step whose rays are remembered; 0 outside steps.
    std::uint64_t mRayStep = 0;
    std::uint64_t mLastRayStep = 0;
    std::size_t mRememberedCount = 0;
    std::uint64_t mRaysCast = 0;
    ContactGeneratorContext mContactGeneratorContext;
};

}  // namespace kiln
