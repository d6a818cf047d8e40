/*
 * Builds the car body's hull by feeding box, roof and slope quads to a half-edge builder, and
 * sorts the resulting vertex indices into body parts. The sorting relies on the order in which the
 * faces are added.
 */
#include "physics/ChassisShape.h"

#include "engine/fields/FieldTable.h"
#include "physics/AABB.h"
#include "physics/HalfEdgeMeshBuilder.h"

#include <array>

namespace kiln {

using engine::Vector3;

KILN_FIELD_TABLE(ChassisShape, engine::Reflected, KILN_FIELD(ChassisSize), KILN_FIELD(RoofSize), KILN_FIELD(RoofCenter))

void ChassisShape::RefreshConvexHull() {
    const std::array<Vector3, 8> b = AABB::CreateVertices(ChassisSize * 0.5f);
    // RoofSize.y is a depth along z, not a height: the default 0.5 by 0.5 roof spans -0.25 to 0.25
    // in x and z.
    const float sx = RoofSize.x * 0.5f;
    const float sz = RoofSize.y * 0.5f;
    const Vector3 c = RoofCenter;
    const std::array<Vector3, 4> roof = {Vector3(c.x + sx, c.y, c.z + sz), Vector3(c.x + sx, c.y, c.z - sz),
                                         Vector3(c.x - sx, c.y, c.z - sz), Vector3(c.x - sx, c.y, c.z + sz)};

    HalfEdgeMeshBuilder builder;
    // Every box face but the top, each with its corners in table order.
    for (const AABB::FaceNames name : {AABB::FaceNames::Right, AABB::FaceNames::Front, AABB::FaceNames::Left,
                                       AABB::FaceNames::Bottom, AABB::FaceNames::Back}) {
        std::array<Vector3, 4> corners;
        AABB::GetFace(name).GetVerticies(b, corners);
        builder.AddFace(corners);
    }
    builder.AddFace(roof);
    // The slopes from the top edge of the box to the roof: +z, +x, -z, -x.
    const std::array<std::array<Vector3, 4>, 4> slopes = {{
        {b[3], b[2], roof[0], roof[3]},
        {b[2], b[6], roof[1], roof[0]},
        {b[6], b[7], roof[2], roof[1]},
        {b[7], b[3], roof[3], roof[2]},
    }};
    // Each slope runs its roof edge against the roof quad's direction, as roof[0] to roof[3]
    // against roof[3] to roof[0], so their half-edges can pair.
    for (const std::array<Vector3, 4>& slope : slopes) {
        builder.AddFace(slope);
    }

    std::optional<HalfEdgeMesh> hull = builder.Compile();
    // With a null hull, chassis collision detection returns early and adds no contacts.
    mConvexHull = hull ? std::make_shared<const HalfEdgeMesh>(std::move(*hull)) : nullptr;
}

// Box faces must go in before the roof, or indices 0 to 7 would no longer be box corners.
ChassisShape::VertexTypes ChassisShape::ClassifyVertex(int index) {
    switch (index) {
        case 0:
        case 3:
        case 4:
        case 6:
            return VertexTypes::Bottom;
        case 1:
        case 2:
        case 5:
        case 7:
            return VertexTypes::Side;
        default:
            return VertexTypes::Roof;
    }
}

}  // namespace kiln
