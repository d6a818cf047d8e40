/*
 * Collects contacts between one chassis hull and the hulls of a composite wall. Reset sets the
 * chassis shape and the manifold, after which Calculate can run for one wall after another. Each
 * run walks the wall's hierarchy with the chassis box in wall space, and CalculateContacts tests
 * the hulls it is handed. LastShapeCollided answers for the latest wall only.
 */
#include "physics/ConvexHullCompositeConvexHullShapeContactGenerator.h"

#include "core/math/TransformExtensionMethods.h"
#include "engine/scene/Transform.h"

namespace kiln {

void ConvexHullCompositeConvexHullShapeContactGenerator::Reset(const kiln::ConvexHullShape& convexHullShape,
                                                               CollisionManifold& manifold) {
    // Only the addresses are kept, so both objects must outlive the Calculate calls that follow.
    // Contacts already in the manifold are left alone.
    ConvexHullShape = &convexHullShape;
    Manifold = &manifold;
    LastShapeCollided = false;
}

void ConvexHullCompositeConvexHullShapeContactGenerator::Calculate(
    const kiln::CompositeConvexHullShape& compositeConvexHullShape) {
    // The pose is taken from the chassis shape, so without one there is nothing to pass on.
    if (ConvexHullShape == nullptr) {
        LastShapeCollided = false;
        CompositeConvexHullShape = &compositeConvexHullShape;
        return;
    }
    Calculate(compositeConvexHullShape, ConvexHullPose::Of(*ConvexHullShape));
}

void ConvexHullCompositeConvexHullShapeContactGenerator::Calculate(
    const kiln::CompositeConvexHullShape& compositeConvexHullShape, const ConvexHullPose& chassisPose) {
    // Cleared ahead of the early return, so a wall that cannot be tested counts as not hit instead
    // of keeping the previous wall's answer.
    LastShapeCollided = false;
    CompositeConvexHullShape = &compositeConvexHullShape;
    if (!compositeConvexHullShape.BVH || ConvexHullShape == nullptr || ConvexHullShape->ConvexHull() == nullptr ||
        Manifold == nullptr) {
        return;
    }
    const engine::Transform& wall = *compositeConvexHullShape.transform();
    const engine::Bounds localBox = TransformExtensionMethods::InverseTransformBounds(wall, chassisPose.WorldBounds);
    // Both poses are fixed for the walk: take them once.
    mWallFrame = TransformFrame::FromTransform(wall);
    mChassisFrame = chassisPose.Frame;
    // A lambda over index spans selects the inherited walk, which leaves the asset's hull-callback
    // slot free and supplies the index needed to find a hull's internal faces.
    compositeConvexHullShape.BVH->FindOverlapping(
        localBox, [this](std::span<const int> items) { return CalculateContacts(items); });
}

bool ConvexHullCompositeConvexHullShapeContactGenerator::CalculateContacts(std::span<const int> convexHullIndices) {
    const ConvexHullBVH& bvh = *CompositeConvexHullShape->BVH;
    const HalfEdgeMesh& chassis = *ConvexHullShape->ConvexHull();
    for (const int item : convexHullIndices) {
        std::span<const int> internalFaces;
        if (bvh.InternalFaces && static_cast<std::size_t>(item) < bvh.InternalFaces->size()) {
            const auto& ids = (*bvh.InternalFaces)[static_cast<std::size_t>(item)].FaceIds;
            if (ids) {
                internalFaces = *ids;
            }
        }
        // The wall hull and its frame go first, the chassis second. The flag is only raised here,
        // so one touching hull is enough.
        if (CollisionAlgorithm.Test(bvh.ConvexHulls[static_cast<std::size_t>(item)], mWallFrame, chassis, mChassisFrame,
                                    *Manifold, internalFaces)) {
            LastShapeCollided = true;
        }
    }
    // False keeps the walk going, so hulls in later leaves are tested too.
    return false;
}

}  // namespace kiln
