/*
 * Turns boxes, hulls, composite walls, triangles and contacts into debug lines and wire spheres.
 * Box and hull geometry is held in local space and goes through a TransformFrame just before it is
 * drawn, while triangles and contacts are drawn at the positions given. The hull functions walk
 * the half-edge mesh by index: a half-edge gives its start vertex, and its NextId leads to the end
 * vertex.
 */
#include "physics/BVHDebugDrawer.h"

#include "physics/AABB.h"

#include "engine/scene/Transform.h"

#include <array>
#include <vector>

namespace kiln {

using engine::Debug;
using engine::Vector3;

void CollisionDebugDraw::DrawWireBox(const engine::Bounds& localBox, const TransformFrame& frame,
                                     engine::Color color) {
    // The corners come back centred on the origin, so the box centre is added while still in local
    // space and the frame then moves both together. The edge list below relies on the
    // CreateVertices order, where corner i + 4 lies behind corner i; AABB::Edges uses another
    // numbering and would draw diagonals.
    std::array<Vector3, 8> corners = AABB::CreateVertices(localBox.extents);
    for (Vector3& corner : corners) {
        corner = frame.TransformPoint(localBox.center + corner);
    }
    // Around the front face (+z), around the back face, then the four joining edges.
    static constexpr int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                          {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : kEdges) {
        Debug::DrawLine(corners[edge[0]], corners[edge[1]], color);
    }
}

void CollisionDebugDraw::DrawHullEdges(const HalfEdgeMesh& hull, const TransformFrame& frame, engine::Color color) {
    // Relies on the two halves of an edge being stored side by side, at 0 and 1, 2 and 3 and so
    // on. A cube's 24 half-edges then give 12 lines; in any other order some edges would be drawn
    // twice and others missed.
    for (std::size_t i = 0; i < hull.Edges.size(); i += 2) {
        const HalfEdgeMesh::HalfEdge& edge = hull.Edges[i];
        const HalfEdgeMesh::HalfEdge& next = hull.Edges[static_cast<std::size_t>(edge.NextId)];
        Debug::DrawLine(frame.TransformPoint(hull.Vertices[static_cast<std::size_t>(edge.VertexId)].Position),
                        frame.TransformPoint(hull.Vertices[static_cast<std::size_t>(next.VertexId)].Position), color);
    }
}

void CollisionDebugDraw::DrawHullShape(const HalfEdgeMesh& hull, const TransformFrame& frame, engine::Color color) {
    DrawHullEdges(hull, frame, color);
    // Only the centre goes through the frame; the radius is passed as it is, whatever the frame.
    Debug::DrawWireSphere(frame.TransformPoint(hull.Center), 0.05f, color);
}

void CollisionDebugDraw::DrawHullFace(const HalfEdgeMesh& hull, int faceId, const TransformFrame& frame,
                                      engine::Color color) {
    const int first = hull.Faces[static_cast<std::size_t>(faceId)].HalfEdgeId;
    int he = first;
    // Bounded by the half-edge count, so a loop that never closes still ends.
    for (std::size_t n = 0; n < hull.Edges.size(); ++n) {
        const HalfEdgeMesh::HalfEdge& edge = hull.Edges[static_cast<std::size_t>(he)];
        const HalfEdgeMesh::HalfEdge& next = hull.Edges[static_cast<std::size_t>(edge.NextId)];
        Debug::DrawLine(frame.TransformPoint(hull.Vertices[static_cast<std::size_t>(edge.VertexId)].Position),
                        frame.TransformPoint(hull.Vertices[static_cast<std::size_t>(next.VertexId)].Position), color);
        he = edge.NextId;
        if (he == first) {
            break;
        }
    }
}

void CollisionDebugDraw::DrawCompositeShape(const CompositeConvexHullShape& composite) {
    if (!composite.BVH) {
        return;
    }
    // The colours repeat after three, so faces 0 and 3 are both red. In a hull whose faces follow
    // the AABB::sNormals order, opposite faces therefore match.
    static constexpr engine::Color kNormalColours[6] = {engine::Color::Red(),  engine::Color::Green(),
                                                        engine::Color::Blue(), engine::Color::Red(),
                                                        engine::Color::Green(), engine::Color::Blue()};
    const TransformFrame frame = TransformFrame::FromTransform(*composite.transform());
    const std::vector<HalfEdgeMesh>& hulls = composite.BVH->ConvexHulls;
    for (int hullId = 0; hullId < static_cast<int>(hulls.size()); ++hullId) {
        // A negative id draws every hull, and an id past the last hull draws none.
        if (composite.DebugDrawId >= 0 && hullId != composite.DebugDrawId) {
            continue;
        }
        const HalfEdgeMesh& hull = hulls[static_cast<std::size_t>(hullId)];
        for (int faceId = 0; faceId < static_cast<int>(hull.Faces.size()); ++faceId) {
            if (composite.IsInternalFace(hullId, faceId)) {
                continue;
            }
            DrawHullFace(hull, faceId, frame, engine::Color::White());
            // The mean of the loop's corners, bounded like the loop itself.
            Vector3 sum = Vector3::Zero();
            int corners = 0;
            const int first = hull.Faces[static_cast<std::size_t>(faceId)].HalfEdgeId;
            int he = first;
            // The body runs before the test, so corners is at least 1 and the division below is
            // never by zero. For a four-cornered face the sum is scaled by 0.25, still in local
            // space, and transformed once.
            do {
                sum = sum + hull.Vertices[static_cast<std::size_t>(hull.Edges[static_cast<std::size_t>(he)].VertexId)]
                                .Position;
                ++corners;
                he = hull.Edges[static_cast<std::size_t>(he)].NextId;
            } while (he != first && corners < static_cast<int>(hull.Edges.size()));
            const Vector3 centre = frame.TransformPoint(sum * (1.0f / static_cast<float>(corners)));
            const Vector3 normal = frame.TransformDirection(hull.Faces[static_cast<std::size_t>(faceId)].Normal());
            Debug::DrawLine(centre, centre + normal,
                            faceId < 6 ? kNormalColours[faceId] : engine::Color::White());
        }
    }
}

void CollisionDebugDraw::DrawTriangle(Vector3 v1, Vector3 v2, Vector3 v3, engine::Color color) {
    Debug::DrawLine(v1, v2, color);
    Debug::DrawLine(v2, v3, color);
    Debug::DrawLine(v3, v1, color);
}

void CollisionDebugDraw::DrawContacts(const CollisionManifold& manifold, float sphereRadius) {
    for (int i = 0; i < manifold.ContactCount(); ++i) {
        const Contact& contact = manifold.GetContact(i);
        // The line runs from the point against the normal: point (0, 1, 0), normal (0, 1, 0) and
        // depth 0.25 end at (0, 0.75, 0). At depth 0 the line has no length and the sphere alone
        // marks the contact.
        Debug::DrawLine(contact.Point, contact.Point - contact.Normal * contact.Depth, engine::Color::Red());
        Debug::DrawWireSphere(contact.Point, sphereRadius, engine::Color::Red());
    }
}

}  // namespace kiln
