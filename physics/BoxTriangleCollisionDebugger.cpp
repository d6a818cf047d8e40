/*
 * Each Update reads the collider and the three corner transforms, runs the contact test into the
 * fixed Contacts array and draws the outcome. The optional second half shows entries of the AABB
 * tables: it makes one set of eight corners, moves them into world space, and lets the face and
 * edge views look them up by vertex id.
 */
#include "physics/BoxTriangleCollisionDebugger.h"

#include "engine/debug/Debug.h"
#include "engine/math/Mathf.h"
#include "physics/BVHDebugDrawer.h"
#include "physics/Collisions.h"
#include "physics/TransformFrame.h"

namespace kiln {

using engine::Color;
using engine::Debug;
using engine::Vector3;

namespace {

// A box face's outline, from the face table, with corners in frame.
void DrawFaceOutline(const AABB::Face& face, const std::array<Vector3, 8>& corners, Color color) {
    const int n = face.VertexCount();
    for (int i = 0; i < n; ++i) {
        // The modulo closes the outline: with 4 vertices, the last line runs from entry 3 back to
        // entry 0.
        Debug::DrawLine(corners[static_cast<std::size_t>(face.VertexIds[static_cast<std::size_t>(i)])],
                        corners[static_cast<std::size_t>(face.VertexIds[static_cast<std::size_t>((i + 1) % n)])],
                        color);
    }
}

}  // namespace

void BoxTriangleCollisionDebugger::Update() {
    engine::BoxCollider* box = Box.Get();
    engine::Transform* t1 = V1.Get();
    engine::Transform* t2 = V2.Get();
    engine::Transform* t3 = V3.Get();
    if (box == nullptr || t1 == nullptr || t2 == nullptr || t3 == nullptr) {
        return;
    }
    const Vector3 v1 = t1->position();
    const Vector3 v2 = t2->position();
    const Vector3 v3 = t3->position();
    if (DoDrawTriangle) {
        CollisionDebugDraw::DrawTriangle(v1, v2, v3, Color::White());
        const Vector3 centroid = (v1 + v2 + v3) * (1.0f / 3.0f);
        // The normal's side follows the corner order, so swapping two corners flips the blue ray.
        Debug::DrawRay(centroid, Vector3::Cross(v2 - v1, v3 - v1).Normalized(), Color::Blue());
    }

    // The array is reused between frames; only the first ContactCount entries belong to the
    // current one.
    ContactCount = 0;
    Collisions::TestBoxAgainstTriangle(*box, v1, v2, v3, Contacts, ContactCount);
    for (int i = 0; i < ContactCount; ++i) {
        const Contact& contact = Contacts[static_cast<std::size_t>(i)];
        // The line runs from the contact point against the normal for the depth: a point at y = 1
        // with an upward normal and depth 0.2 ends at y = 0.8.
        Debug::DrawLine(contact.Point, contact.Point - contact.Normal * contact.Depth, Color::Red());
    }

    if (!DoDrawDebugFace && !DoDrawDebugEdge) {
        return;
    }
    // The tables' box of half extents 1, in the collider's frame.
    const TransformFrame frame = TransformFrame::FromTransform(*box->transform());
    // Half extents of 1 put the corners at +-1, a cube twice as wide as the hull BoxShape shares.
    std::array<Vector3, 8> corners = AABB::CreateVertices(Vector3::One());
    for (Vector3& corner : corners) {
        corner = frame.TransformPoint(corner);
    }
    if (DoDrawDebugFace) {
        const AABB::Face& face = AABB::GetFace(DebugFace);
        DrawFaceOutline(face, corners, Color::White());
        Vector3 centre = Vector3::Zero();
        for (const int id : face.VertexIds) {
            centre = centre + corners[static_cast<std::size_t>(id)];
        }
        centre = centre * (1.0f / static_cast<float>(face.VertexCount()));
        Debug::DrawRay(centre, frame.TransformDirection(face.Normal), Color::Blue());
    }
    // The clamped value is written back to the field and keeps the table lookup in range: with 12
    // edges, 15 becomes 11 and -3 becomes 0.
    DebugEdgeIndex = engine::Mathf::Clamp(DebugEdgeIndex, 0, static_cast<int>(AABB::Edges.size()) - 1);
    if (DoDrawDebugEdge) {
        const AABB::Edge& edge = AABB::Edges[static_cast<std::size_t>(DebugEdgeIndex)];
        Debug::DrawLine(corners[static_cast<std::size_t>(edge.Vertex1Id)],
                        corners[static_cast<std::size_t>(edge.Vertex2Id)], Color::White());
        // Green marks the edge's Face1 and yellow its Face2, so the two table entries can be told
        // apart on screen.
        DrawFaceOutline(AABB::GetFace(edge.Face1), corners, Color::Green());
        DrawFaceOutline(AABB::GetFace(edge.Face2), corners, CollisionDebugDraw::Yellow());
    }
}

}  // namespace kiln
