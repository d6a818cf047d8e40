/*
 * Builds one cube hull from the box face table and derives world bounds by transforming that
 * hull's box, so instances store no geometry.
 */
#include "physics/BoxShape.h"

#include "core/math/TransformExtensionMethods.h"
#include "engine/scene/Transform.h"
#include "physics/AABB.h"
#include "physics/HalfEdgeMeshBuilder.h"

#include <array>

namespace kiln {

const HalfEdgeMesh& BoxShape::ConvexHull() {
    // Initialised once, even if several threads make the first call; later calls return the same
    // object, so callers may keep the reference.
    static const HalfEdgeMesh sharedConvexHull = [] {
        const std::array<engine::Vector3, 8> corners = AABB::CreateVertices(engine::Vector3(0.5f, 0.5f, 0.5f));
        HalfEdgeMeshBuilder builder;
        for (const AABB::Face& face : AABB::Faces()) {
            std::array<engine::Vector3, 4> positions;
            face.GetVerticies(corners, positions);
            builder.AddFace(positions);
        }
        return *builder.Compile();
    }();
    return sharedConvexHull;
}

engine::Bounds BoxShape::CalculateWorldBounds() const {
    return TransformExtensionMethods::TransformBounds(*transform(), ConvexHull().AABB);
}

}  // namespace kiln
