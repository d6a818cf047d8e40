#include "physics/CollisionManager.h"

#include "core/log/Logger.h"
#include "engine/loop/Time.h"
#include "engine/math/Mathf.h"
#include "engine/scene/Transform.h"
#include "engine/text/CultureInfo.h"
#include "engine/text/Format.h"
#include "physics/CompositeConvexHullShape.h"

#include <cstring>
#include <span>
#include <string>

namespace kiln {

using engine::Vector3;

namespace {

// Builds one hierarchy and logs "<what>: <seconds>, <count>".
std::unique_ptr<CollisionShapeBVH> TimedBuild(CollisionShapeBVHBuilder& builder,
                                              std::span<ICollisionShape* const> shapes, const char* what) {
    const double start = engine::Time::realtimeSinceStartup();
    std::unique_ptr<CollisionShapeBVH> bvh = builder.Create(shapes);
    const double elapsed = engine::Time::realtimeSinceStartup() - start;
    const engine::CultureInfo& culture = engine::CultureInfo::InvariantCulture();
    Logger::Log(std::string(what) + engine::Format(culture, "{0}", elapsed) + ", " +
                engine::Format(culture, "{0}", static_cast<int>(shapes.size())));
    return bvh;
}

}  // namespace

void CollisionManager::SetEnvironmentCollision(std::span<ICollisionShape* const> collisionShapes,
                                               std::span<ICollisionShape* const> magneticFields) {
    CollisionShapeBVHBuilder builder;
    builder.MaxAllowedDepth = 24.0f;
    TrackBVH = TimedBuild(builder, collisionShapes, "bvhBuilder.Create(trackCollisionShapes): ");
    Logger::Log(engine::Format(engine::CultureInfo::InvariantCulture(), "TrackBVH: MaxDepth: {0}, MaxNodeItems: {1}",
                               builder.MaxDepth, builder.MaxNodeItems));
    MagneticFieldBVH = TimedBuild(builder, magneticFields, "bvhBuilder.Create(magneticFields): ");
    PrepareRayNodes();
    // The track's meshes stay put during the race: their queries read prepared data from here on.
    for (ICollisionShape* shape : collisionShapes) {
        if (BvhTriangleMeshShape* mesh = shape != nullptr ? shape->AsTriangleMesh() : nullptr) {
            mesh->PrepareQueries();
        }
    }
}

void CollisionManager::PerformChassisCollisionDetection(const ChassisShape& chassisShape, SpeedUnit chassisSpeed,
                                                        CollisionTracker& collisionTracker) {
    PerformChassisCollisionDetection(chassisShape, chassisSpeed, collisionTracker.GroundManifold,
                                     collisionTracker.WallManifold, &collisionTracker.CollidingChassisVertices,
                                     &collisionTracker.OverlappingTriggers);
}

void CollisionManager::PerformChassisCollisionDetection(const ChassisShape& chassisShape, SpeedUnit chassisSpeed,
                                                        CollisionManifold& groundCollisionManifold,
                                                        CollisionManifold& wallCollisionManifold,
                                                        FixedSizeArray<int>* chassisVerticesContactingGround,
                                                        FixedSizeArray<CollisionShape*>* overlappingTriggers) {
    if (!TrackBVH || chassisShape.ConvexHull() == nullptr) {
        return;
    }
    mContactGeneratorContext.CalculateContacts(*TrackBVH, chassisShape, chassisSpeed, groundCollisionManifold,
                                               wallCollisionManifold, chassisVerticesContactingGround,
                                               overlappingTriggers);
}

void CollisionManager::BeginStepRays() {
    mRayStep = ++mLastRayStep;
    mRememberedCount = 0;
}

void CollisionManager::EndStepRays() { mRayStep = 0; }

bool CollisionManager::Raycast(Vector3 origin, Vector3 direction, float distance, RaycastResult& result) {
    if (mRayStep == 0) {
        return CastRay(origin, direction, distance, result);
    }
    // Bitwise keys: a ray that differs in any bit is cast afresh.
    std::uint32_t bits[7];
    std::memcpy(&bits[0], &origin, sizeof(Vector3));
    std::memcpy(&bits[3], &direction, sizeof(Vector3));
    std::memcpy(&bits[6], &distance, sizeof(float));
    std::uint32_t hash = 2166136261u;
    for (std::uint32_t word : bits) {
        hash = (hash ^ word) * 16777619u;
    }
    // Slots of earlier steps count as empty; nothing is removed within a
    // step, so the first empty slot ends the search.
    std::size_t index = (hash ^ (hash >> 16)) & (RememberedRaySlots - 1);
    while (mRememberedRays[index].Step == mRayStep) {
        const RememberedRay& slot = mRememberedRays[index];
        if (std::memcmp(&slot.Origin, &origin, sizeof(Vector3)) == 0 &&
            std::memcmp(&slot.Direction, &direction, sizeof(Vector3)) == 0 &&
            std::memcmp(&slot.Distance, &distance, sizeof(float)) == 0) {
            result = slot.Result;
            return slot.Hit;
        }
        index = (index + 1) & (RememberedRaySlots - 1);
    }
    const bool hit = CastRay(origin, direction, distance, result);
    if (mRememberedCount < RememberedRayCapacity) {
        RememberedRay& slot = mRememberedRays[index];
        slot.Hit = hit;
        slot.Origin = origin;
        slot.Direction = direction;
        slot.Distance = distance;
        slot.Result = result;
        slot.Step = mRayStep;
        ++mRememberedCount;
    }
    return hit;
}

namespace {

// Where each node's subtree ends in a depth-first array with escape indices:
// the escape target, or the end for -1.
std::vector<int> SubtreeEnds(const std::vector<CollisionManager::RayNode>& nodes) {
    const int count = static_cast<int>(nodes.size());
    std::vector<int> ends(nodes.size());
    for (int i = 0; i < count; ++i) {
        const int escape = nodes[static_cast<std::size_t>(i)].EscapeIndex;
        ends[static_cast<std::size_t>(i)] = escape < 0 ? count : escape;
    }
    return ends;
}

// Whether every subtree lies within its parent's, as a builder's depth-first
// order gives.
bool IsNested(const std::vector<int>& ends) {
    std::vector<int> open;
    for (int i = 0; i < static_cast<int>(ends.size()); ++i) {
        while (!open.empty() && open.back() <= i) open.pop_back();
        const int end = ends[static_cast<std::size_t>(i)];
        if (!(end > i && (open.empty() || end <= open.back()))) return false;
        open.push_back(end);
    }
    return true;
}

// The kept nodes of a nested array, in order; a kept node's escape becomes
// the first kept node at or after its subtree's end.
std::vector<CollisionManager::RayNode> KeepNodes(const std::vector<CollisionManager::RayNode>& nodes,
                                                 const std::vector<int>& ends, const std::vector<bool>& kept) {
    const int count = static_cast<int>(nodes.size());
    std::vector<int> newIndex(nodes.size(), -1);
    int keptCount = 0;
    for (int i = 0; i < count; ++i) {
        if (kept[static_cast<std::size_t>(i)]) newIndex[static_cast<std::size_t>(i)] = keptCount++;
    }
    std::vector<int> nextKept(nodes.size() + 1, -1);
    for (int i = count - 1; i >= 0; --i) {
        nextKept[static_cast<std::size_t>(i)] =
            kept[static_cast<std::size_t>(i)] ? newIndex[static_cast<std::size_t>(i)] : nextKept[static_cast<std::size_t>(i) + 1];
    }
    std::vector<CollisionManager::RayNode> out;
    out.reserve(static_cast<std::size_t>(keptCount));
    for (int i = 0; i < count; ++i) {
        if (!kept[static_cast<std::size_t>(i)]) continue;
        CollisionManager::RayNode node = nodes[static_cast<std::size_t>(i)];
        node.EscapeIndex = nextKept[static_cast<std::size_t>(ends[static_cast<std::size_t>(i)])];
        out.push_back(node);
    }
    return out;
}

bool Contains(const CollisionManager::RayNode& outer, const CollisionManager::RayNode& inner) {
    return outer.Min.x <= inner.Min.x && outer.Min.y <= inner.Min.y && outer.Min.z <= inner.Min.z &&
           outer.Max.x >= inner.Max.x && outer.Max.y >= inner.Max.y && outer.Max.z >= inner.Max.z;
}

}  // namespace

void CollisionManager::PrepareRayNodes() {
    mRayNodes.clear();
    mContainedRayNodes.clear();
    mRayMeshes.clear();
    mRayNodesFor = TrackBVH.get();
    if (!TrackBVH) {
        return;
    }
    std::vector<RayNode> all;
    for (const CollisionShapeBVH::Node& node : TrackBVH->GetNodes()) {
        RayNode& out = all.emplace_back();
        out.Min = node.AABB.Min();
        out.Max = node.AABB.Max();
        out.EscapeIndex = node.EscapeIndex;
        out.FirstMesh = static_cast<int>(mRayMeshes.size());
        for (ICollisionShape* shape : node.Items) {
            if (BvhTriangleMeshShape* mesh = shape->AsTriangleMesh()) {
                mRayMeshes.push_back(mesh);
            }
        }
        out.MeshCount = static_cast<int>(mRayMeshes.size()) - out.FirstMesh;
    }
    const std::vector<int> ends = SubtreeEnds(all);
    // Only properly nested subtrees can be left out; any other hierarchy
    // keeps every node.
    if (!IsNested(ends)) {
        mRayNodes = std::move(all);
        mContainedRayNodes = mRayNodes;
        return;
    }
    // The walk tries no mesh inside a subtree that holds none and comes out
    // of it at the subtree's end whatever its boxes answer, so such subtrees
    // (the walls' and the triggers', most of a track) are left out: the same
    // meshes tried in the same order.
    const int count = static_cast<int>(all.size());
    std::vector<int> meshesBefore(all.size() + 1, 0);
    for (int i = 0; i < count; ++i) {
        meshesBefore[static_cast<std::size_t>(i) + 1] =
            meshesBefore[static_cast<std::size_t>(i)] + all[static_cast<std::size_t>(i)].MeshCount;
    }
    std::vector<bool> holdsMesh(all.size());
    for (int i = 0; i < count; ++i) {
        holdsMesh[static_cast<std::size_t>(i)] =
            meshesBefore[static_cast<std::size_t>(ends[static_cast<std::size_t>(i)])] > meshesBefore[static_cast<std::size_t>(i)];
    }
    mRayNodes = KeepNodes(all, ends, holdsMesh);

    // A node with no mesh of its own, one child left and a box holding the
    // child's answers as the child does for a segment whose box tests grow
    // with the box (CastRay checks that): the child is met only when it is,
    // and both lead to the same place when missed. Such nodes are left out of
    // the second list.
    const std::vector<int> keptEnds = SubtreeEnds(mRayNodes);
    const int keptCount = static_cast<int>(mRayNodes.size());
    std::vector<bool> needed(mRayNodes.size(), true);
    for (int i = 0; i < keptCount; ++i) {
        const RayNode& node = mRayNodes[static_cast<std::size_t>(i)];
        const int end = keptEnds[static_cast<std::size_t>(i)];
        if (node.MeshCount != 0 || i + 1 >= end || keptEnds[static_cast<std::size_t>(i) + 1] != end) continue;
        needed[static_cast<std::size_t>(i)] = !Contains(node, mRayNodes[static_cast<std::size_t>(i) + 1]);
    }
    mContainedRayNodes = KeepNodes(mRayNodes, keptEnds, needed);
}

bool CollisionManager::CastRay(Vector3 origin, Vector3 direction, float distance, RaycastResult& result) {
    ++mRaysCast;
    mRaycastContext.Origin = origin;
    mRaycastContext.Direction = direction;
    mRaycastContext.Distance = distance;
    mRaycastContext.Hit = false;
    mRaycastContext.Result = RaycastResult();
    if (mRayNodesFor != TrackBVH.get()) {
        PrepareRayNodes();
    }
    // The hierarchy's segment walk (BoundingVolumeHierarchy::FindOverlapping):
    // the same nodes in the same order, each leaf's meshes in item order.
    const PreparedSegment segment(origin, direction, distance);
    const std::vector<RayNode>& list = segment.BoxTestsGrowWithBox() ? mContainedRayNodes : mRayNodes;
    const RayNode* nodes = list.data();
    BvhTriangleMeshShape* const* meshes = mRayMeshes.data();
    const int count = static_cast<int>(list.size());
    int i = 0;
    while (i != -1 && i < count && !mRaycastContext.Hit) {
        const RayNode& node = nodes[i];
        if (!segment.Meets(node.Min, node.Max)) {
            i = node.EscapeIndex;
            continue;
        }
        for (int m = node.FirstMesh; m < node.FirstMesh + node.MeshCount; ++m) {
            BvhTriangleMeshShape* mesh = meshes[m];
            if (mesh->HitByRaycast && mesh->PerformRaycast(origin, direction, distance, mRaycastContext.Result)) {
                mRaycastContext.Hit = true;
                break;
            }
        }
        ++i;
    }
    // A mesh that misses leaves its own last hit in the record; callers get a
    // cleared result with every miss.
    if (!mRaycastContext.Hit) {
        mRaycastContext.Result = RaycastResult();
    }
    result = mRaycastContext.Result;
    return mRaycastContext.Hit;
}

int CollisionManager::ContactGeneratorContext::CollisionShapeComparer::SortKey(const ICollisionShape* shape) {
    const CompositeConvexHullShape* composite = shape != nullptr ? shape->AsCompositeConvexHull() : nullptr;
    if (composite != nullptr && composite->BVH) {
        return static_cast<int>(composite->BVH->CollisionMode);
    }
    return static_cast<int>(ConvexHullBVH::Types::BoxString) + 1;
}

void CollisionManager::ContactGeneratorContext::CalculateContacts(
    const CollisionShapeBVH& trackBVH, const kiln::ChassisShape& chassisShape, SpeedUnit chassisSpeed,
    CollisionManifold& groundManifold, CollisionManifold& wallManifold,
    FixedSizeArray<int>* chassisVerticesContactingGround, FixedSizeArray<CollisionShape*>* overlappingTriggers) {
    ConvexHullShape = &chassisShape;
    // Nothing moves the chassis while its contacts are gathered.
    ChassisPose = ConvexHullPose::Of(chassisShape);
    ChassisSpeed = chassisSpeed;
    GroundManifold = &groundManifold;
    WallManifold = &wallManifold;
    OverlappingTriggers = overlappingTriggers;
    BVHTriangleMeshContactGenerator.Reset(chassisShape, groundManifold, chassisVerticesContactingGround);
    CompositeConvexHullContactGenerator.Reset(chassisShape, wallManifold);
    CandidateCount = 0;

    trackBVH.FindOverlapping(ChassisPose.WorldBounds, std::span<ICollisionShape*>(Candidates),
                             CandidateCount);
    SortCandidates();

    // Contacts stop at the first candidate that answers true (a full ground
    // manifold, or a Quad wall hit face on). Trigger boxes are still tested
    // after that, so a car scraping a wall or resting on a dense mesh never
    // misses a checkpoint or the finish.
    bool contactsDone = false;
    for (int i = 0; i < CandidateCount; ++i) {
        ICollisionShape* shape = Candidates[static_cast<std::size_t>(i)];
        if (!contactsDone) {
            contactsDone = ProcessShape(shape);
            continue;
        }
        BoxShape* box = shape != nullptr ? shape->AsBox() : nullptr;
        if (box != nullptr && box->isActiveAndEnabled() && IsTriggerAtSpeed(*box)) {
            TestTrigger(*box);
        }
    }
}

bool CollisionManager::ContactGeneratorContext::ProcessShape(ICollisionShape* shape) {
    if (shape == nullptr) {
        return false;
    }
    if (BvhTriangleMeshShape* mesh = shape->AsTriangleMesh()) {
        if (mesh->isActiveAndEnabled() && mesh->Collidable) {
            BVHTriangleMeshContactGenerator.Calculate(*mesh, ChassisPose);
        }
    } else if (CompositeConvexHullShape* composite = shape->AsCompositeConvexHull()) {
        if (composite->isActiveAndEnabled()) {
            CompositeConvexHullContactGenerator.Calculate(*composite, ChassisPose);
            if (composite->BVH && composite->BVH->CollisionMode == ConvexHullBVH::Types::Quad &&
                CompositeConvexHullContactGenerator.LastShapeCollided &&
                CompositeConvexHullContactGenerator.CollisionAlgorithm.LastSeparationQuery().FeatureType ==
                    kiln::ConvexHullConvexHullCollisionAlgorithm::FeatureType::Face) {
                return true;
            }
        }
    } else if (BoxShape* box = shape->AsBox()) {
        if (box->isActiveAndEnabled()) {
            if (IsTriggerAtSpeed(*box)) {
                TestTrigger(*box);
            } else {
                ConvexHullConvexHullCollisionAlgorithm.Test(BoxShape::ConvexHull(),
                                                            TransformFrame::FromTransform(*box->transform()),
                                                            *ConvexHullShape->ConvexHull(), ChassisPose.Frame,
                                                            *WallManifold, {});
            }
        }
    }
    return !GroundManifold->HasSpace();
}

bool CollisionManager::ContactGeneratorContext::IsTriggerAtSpeed(const BoxShape& box) const {
    return box.Trigger && engine::Mathf::Abs(ChassisSpeed.AsKPH()) >= box.MinimumTriggerSpeedKPH;
}

void CollisionManager::ContactGeneratorContext::TestTrigger(BoxShape& box) {
    if (OverlappingTriggers == nullptr || OverlappingTriggers->Full()) {
        return;
    }
    if (ConvexHullConvexHullCollisionAlgorithm.Overlap(BoxShape::ConvexHull(), TransformFrame::FromTransform(*box.transform()),
                                                       *ConvexHullShape->ConvexHull(), ChassisPose.Frame)) {
        OverlappingTriggers->Add(&box);
    }
}

// Stable, in place and without allocation (std::stable_sort may take a
// buffer), over at most 64 entries; each key is worked out once.
void CollisionManager::ContactGeneratorContext::SortCandidates() {
    std::array<int, MaxIntersectingItemCount> keys;
    for (int i = 0; i < CandidateCount; ++i) {
        keys[static_cast<std::size_t>(i)] = CollisionShapeComparer::SortKey(Candidates[static_cast<std::size_t>(i)]);
    }
    for (int i = 1; i < CandidateCount; ++i) {
        ICollisionShape* shape = Candidates[static_cast<std::size_t>(i)];
        const int key = keys[static_cast<std::size_t>(i)];
        int j = i - 1;
        while (j >= 0 && key < keys[static_cast<std::size_t>(j)]) {
            Candidates[static_cast<std::size_t>(j + 1)] = Candidates[static_cast<std::size_t>(j)];
            keys[static_cast<std::size_t>(j + 1)] = keys[static_cast<std::size_t>(j)];
            --j;
        }
        Candidates[static_cast<std::size_t>(j + 1)] = shape;
        keys[static_cast<std::size_t>(j + 1)] = key;
    }
}

}  // namespace kiln
