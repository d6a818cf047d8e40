/*
 * Answers box and overlap queries for the wall from its shared hierarchy asset. Node 0 supplies
 * the local box, which is carried to world space on demand; overlap queries go the other way,
 * bringing the world box into local space, where the node boxes are stored. No result is cached
 * here, so a moved transform needs no refresh.
 */
#include "physics/CompositeConvexHullShape.h"

#include "core/math/TransformExtensionMethods.h"
#include "engine/scene/Transform.h"

namespace kiln {

engine::Bounds CompositeConvexHullShape::LocalBounds() const {
    return BVH && !BVH->Nodes.empty() ? BVH->Nodes[0].AABB : engine::Bounds();
}

engine::Bounds CompositeConvexHullShape::CalculateWorldBounds() const {
    // A wall without its asset contributes nothing, not even a box at its position.
    return BVH && !BVH->Nodes.empty() ? TransformExtensionMethods::TransformBounds(*transform(), BVH->Nodes[0].AABB)
                                      : engine::Bounds();
}

bool CompositeConvexHullShape::IsInternalFace(int convexHullId, int faceId) const {
    // The tests run left to right, so the list's size is read only once the asset and the optional
    // are known to exist.
    if (!BVH || !BVH->InternalFaces || convexHullId < 0 ||
        static_cast<std::size_t>(convexHullId) >= BVH->InternalFaces->size()) {
        return false;
    }
    return (*BVH->InternalFaces)[static_cast<std::size_t>(convexHullId)].Contains(faceId);
}

bool CompositeConvexHullShape::FindOverlapping(const engine::Bounds& worldAABB,
                                               ConvexHullBVH::ProcessConvexHullCallback callback) const {
    if (!BVH) {
        return false;
    }
    return BVH->FindOverlapping(TransformExtensionMethods::InverseTransformBounds(*transform(), worldAABB), callback);
}

}  // namespace kiln
