/*
 * Checks that polygon faces turn into a consistent half-edge mesh, and that flat triangle meshes
 * become two-sided quad hulls. Faces from the box tables go through a builder, which welds near
 * corners, rejects repeated directed edges and compiles to an optional mesh. Two shared helpers
 * then walk the result: one follows loop and pair links, the other measures signed distances to
 * each face plane.
 */
#include "physics/AABB.h"
#include "physics/HalfEdgeMesh.h"
#include "physics/HalfEdgeMeshBuilder.h"
#include "physics/QuadMeshConvexHullDecomposition.h"

#include "engine/log/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <vector>

namespace kiln {
namespace {

using engine::Vector3;

// Every structural invariant the contact code walks: loops close through
// NextId/PreviousId, pairs are mutual and opposite, directions are unit.
void ExpectWellFormed(const HalfEdgeMesh& mesh, bool closed) {
    const int edgeCount = static_cast<int>(mesh.Edges.size());
    for (int i = 0; i < edgeCount; ++i) {
        const HalfEdgeMesh::HalfEdge& e = mesh.Edges[i];
        // These two checks return from the helper on failure, so a bad link is never used as an
        // index below. The calling test still carries on afterwards.
        ASSERT_GE(e.NextId, 0);
        ASSERT_LT(e.NextId, edgeCount);
        EXPECT_EQ(mesh.Edges[e.NextId].PreviousId, i);
        EXPECT_EQ(mesh.Edges[e.NextId].FaceId, e.FaceId);
        EXPECT_NEAR(e.Direction.Magnitude(), 1.0f, 1e-6f);
        const Vector3 start = mesh.Vertices[e.VertexId].Position;
        const Vector3 end = mesh.Vertices[mesh.Edges[e.NextId].VertexId].Position;
        EXPECT_EQ(e.Direction, (end - start).Normalized());
        if (closed) {
            // The two halves of an edge sit in neighbouring slots, so flipping the lowest bit
            // finds the twin: 4 pairs with 5, and 5 with 4. Open meshes skip this, since a
            // boundary edge holds -1 here.
            ASSERT_EQ(e.PairId, i ^ 1) << "half-edge " << i;
            EXPECT_EQ(mesh.Edges[e.PairId].VertexId, mesh.Edges[e.NextId].VertexId);
        }
    }
    for (std::size_t v = 0; v < mesh.Vertices.size(); ++v) {
        EXPECT_EQ(mesh.Edges[mesh.Vertices[v].HalfEdgeId].VertexId, static_cast<int>(v));
    }
}

// Each face normal points away from the hull's centre.
void ExpectOutwardNormals(const HalfEdgeMesh& mesh) {
    for (const HalfEdgeMesh::Face& f : mesh.Faces) {
        EXPECT_NEAR(f.Normal().Magnitude(), 1.0f, 1e-6f);
        EXPECT_LT(f.Plane.CalculateDistanceToPlane(mesh.Center), 0.0f);
        for (const HalfEdgeMesh::Vertex& v : mesh.Vertices) {
            // Negative distances lie behind the plane. With every vertex on or behind every face,
            // within 1e-5 for rounding, the hull is convex.
            EXPECT_LE(f.Plane.CalculateDistanceToPlane(v.Position), 1e-5f);
        }
    }
}

HalfEdgeMeshBuilder CubeBuilder(Vector3 halfExtents) {
    const std::array<Vector3, 8> corners = AABB::CreateVertices(halfExtents);
    HalfEdgeMeshBuilder builder;
    // The six faces bring 24 corners in total, which the builder welds to 8 shared vertices. The
    // builder is returned uncompiled.
    for (const AABB::Face& face : AABB::Faces()) {
        std::array<Vector3, 4> positions;
        face.GetVerticies(corners, positions);
        builder.AddFace(positions);
    }
    return builder;
}

TEST(AABBTables, FaceCornersWindOutwardAndMatchTheNormals) {
    const std::array<Vector3, 8> corners = AABB::CreateVertices(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(corners[0], Vector3(-1.0f, -2.0f, 3.0f));
    EXPECT_EQ(corners[6], Vector3(1.0f, 2.0f, -3.0f));
    for (int i = 0; i < 6; ++i) {
        const AABB::Face& face = AABB::Faces()[i];
        ASSERT_EQ(face.VertexCount(), 4);
        // The plane's normal comes from the winding of the first three corners, so a face listed
        // the other way round would give the negated normal and fail.
        const Plane plane =
            Plane::FromTriangle(corners[face.VertexIds[0]], corners[face.VertexIds[1]], corners[face.VertexIds[2]]);
        EXPECT_EQ(plane.Normal, face.Normal) << "face " << i;
        EXPECT_EQ(AABB::sNormals[i], face.Normal);
    }
    EXPECT_EQ(AABB::GetFace(AABB::FaceNames::Right).Normal, Vector3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(AABB::GetFace(AABB::FaceNames::Left).Normal, Vector3(1.0f, 0.0f, 0.0f));
    std::array<Vector3, 7> tooSmall;
    EXPECT_THROW(AABB::CreateVertices(Vector3::One(), tooSmall), std::out_of_range);
}

TEST(HalfEdgeMeshBuilder, CubeCompilesToPairedOutwardHull) {
    const std::optional<HalfEdgeMesh> cube = CubeBuilder(Vector3(0.5f, 0.5f, 0.5f)).Compile();
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->Vertices.size(), 8u);
    EXPECT_EQ(cube->Faces.size(), 6u);
    EXPECT_EQ(cube->Edges.size(), 24u);
    ExpectWellFormed(*cube, true);
    ExpectOutwardNormals(*cube);

    // Vertices in order of first appearance over the faces in table order.
    const std::array<Vector3, 8> b = AABB::CreateVertices(Vector3(0.5f, 0.5f, 0.5f));
    // The first face lists corners 0, 3, 7 and 4, so those become vertices 0 to 3; later faces add
    // just the corners not yet seen. Vertex 4 is therefore corner 2.
    const std::array<int, 8> order = {0, 3, 7, 4, 2, 6, 1, 5};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(cube->Vertices[i].Position, b[order[i]]) << i;
    }
    EXPECT_EQ(cube->Center, Vector3::Zero());
    EXPECT_EQ(cube->AABB.extents, Vector3(0.5f, 0.5f, 0.5f));
}

TEST(HalfEdgeMeshBuilder, WeldsCornersCloserThanTheEngineTolerance) {
    struct Case {
        float offset;
        int expectedVertices;
    };
    // The weld tolerance lies between the two offsets. Triangle a makes 3 vertices and b adds its
    // far corner, giving 4 when the offset corner welds to the origin and 5 when it stays
    // separate.
    for (const Case c : {Case{5e-6f, 3}, Case{2e-5f, 4}}) {
        HalfEdgeMeshBuilder builder;
        const std::array<Vector3, 3> a = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
        const std::array<Vector3, 3> b = {Vector3(1, 0, 0), Vector3(c.offset, 0, 0), Vector3(0, -1, 0)};
        builder.AddFace(a);
        EXPECT_EQ(builder.TryFindVertexIndex(Vector3(c.offset, 0, 0)), c.expectedVertices == 3 ? 0 : -1);
        builder.AddFace(b);
        EXPECT_EQ(static_cast<int>(builder.Vertices().size()), c.expectedVertices + 1) << c.offset;
    }
}

TEST(HalfEdgeMeshBuilder, DuplicateDirectedEdgeWarnsAndCompilesNothing) {
    const std::array<Vector3, 4> quad = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)};
    engine::LogCapture log;
    HalfEdgeMeshBuilder builder;
    builder.AddFace(quad);
    EXPECT_TRUE(builder.Valid());
    // Repeats the four directed edges of the first quad. A directed edge may belong to one face,
    // and the whole repeat logs a single warning although four edges clash.
    builder.AddFace(quad);
    EXPECT_FALSE(builder.Valid());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Dupilcate edge in half edge mesh"));
    EXPECT_FALSE(builder.Compile());

    // A failed builder stays failed.
    const std::array<Vector3, 3> other = {Vector3(5, 0, 0), Vector3(6, 0, 0), Vector3(5, 1, 0)};
    builder.AddFace(other);
    EXPECT_FALSE(builder.Compile());
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(HalfEdgeMeshBuilder, OpenQuadHasNoPairsAndTooFewCornersIsRefused) {
    const std::array<Vector3, 4> quad = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)};
    HalfEdgeMeshBuilder builder;
    builder.AddFace(quad);
    const std::optional<HalfEdgeMesh> mesh = builder.Compile();
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->Edges.size(), 4u);
    for (const HalfEdgeMesh::HalfEdge& e : mesh->Edges) {
        EXPECT_EQ(e.PairId, -1);
    }
    ExpectWellFormed(*mesh, false);

    const std::array<Vector3, 2> segment = {Vector3(0, 0, 0), Vector3(1, 0, 0)};
    EXPECT_THROW(builder.AddFace(segment), std::invalid_argument);
}

TEST(HalfEdgeMesh, SupportTakesTheFirstOfEqualMaxima) {
    EXPECT_EQ(HalfEdgeMesh().CalculateSupport(Vector3::Up()), Vector3::Zero());
    const std::optional<HalfEdgeMesh> cube = CubeBuilder(Vector3(0.5f, 0.5f, 0.5f)).Compile();
    ASSERT_TRUE(cube);
    // Four vertices tie along +y; the first in vertex order (B3) wins.
    EXPECT_EQ(cube->CalculateSupport(Vector3::Up()), Vector3(-0.5f, 0.5f, 0.5f));
    // The direction need not have unit length: this corner scores 1.5 and the next best 0.5.
    EXPECT_EQ(cube->CalculateSupport(Vector3(1, -1, -1)), Vector3(0.5f, -0.5f, -0.5f));
}

TEST(QuadMeshConvexHullDecomposition, PairsRightTrianglesOnTheirLongEdge) {
    const std::vector<Vector3> vertices = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 1), Vector3(0, 0, 1)};
    struct Case {
        std::vector<int> triangles;
        std::size_t hulls;
    };
    // Triangles 0 1 2 and 0 2 3 share the diagonal from 0 to 2, the long edge of both, and merge
    // into one hull. Input without a pair gives an empty list, not a missing result.
    const Case cases[] = {
        {{0, 1, 2, 0, 2, 3}, 1},  // a square: one two-sided quad
        {{0, 1, 2}, 0},           // a lone triangle
        {{}, 0},
    };
    for (const Case& c : cases) {
        const auto hulls = QuadMeshConvexHullDecomposition::Perform(vertices, c.triangles);
        ASSERT_TRUE(hulls);
        ASSERT_EQ(hulls->size(), c.hulls);
        for (const HalfEdgeMesh& hull : *hulls) {
            EXPECT_EQ(hull.Vertices.size(), 4u);
            EXPECT_EQ(hull.Faces.size(), 2u);
            EXPECT_EQ(hull.Edges.size(), 8u);
            // Front and back carry four half-edges each, paired with one another, so even a flat
            // hull counts as closed. ExpectOutwardNormals would not hold here, as the centre lies
            // in both planes.
            ExpectWellFormed(hull, true);
            EXPECT_EQ(hull.Faces[0].Normal(), -hull.Faces[1].Normal());
        }
    }

    const std::vector<int> ragged = {0, 1, 2, 3};
    EXPECT_THROW(QuadMeshConvexHullDecomposition::Perform(vertices, ragged), std::invalid_argument);
    const std::vector<int> outside = {0, 1, 4};
    EXPECT_THROW(QuadMeshConvexHullDecomposition::Perform(vertices, outside), std::invalid_argument);
}

TEST(QuadMeshConvexHullDecomposition, Steps) {
    const std::array<Vector3, 3> t = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 1)};
    // Edge i runs from corner i to the next, wrapping round: edge 2 joins (1, 0, 1) to the origin
    // and has length 1.41, against 1 for the other two.
    EXPECT_EQ(QuadMeshConvexHullDecomposition::FindRightAngleTriangleLongEdgeIndex(t), 2);
    const std::array<Vector3, 3> equilateralish = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    EXPECT_EQ(QuadMeshConvexHullDecomposition::FindRightAngleTriangleLongEdgeIndex(equilateralish), 1);

    const Vector3 a(0, 0, 0), b(1, 0, 1), nudge(0.005f, 0, 0);
    // Edges match in either direction when both ends are within the tolerance. Here each end is
    // 0.005 off; three nudges make 0.015 and fail.
    EXPECT_TRUE(QuadMeshConvexHullDecomposition::CompareEdges(a, b, b + nudge, a - nudge, 0.01f));
    EXPECT_TRUE(QuadMeshConvexHullDecomposition::CompareEdges(a, b, a, b, 0.01f));
    EXPECT_FALSE(QuadMeshConvexHullDecomposition::CompareEdges(a, b, a, b + nudge * 3.0f, 0.01f));
    EXPECT_FALSE(QuadMeshConvexHullDecomposition::CompareEdges(a, b, a, a, 0.01f));

    const std::vector<Vector3> reversed = QuadMeshConvexHullDecomposition::BuildFaceOtherSide(t);
    EXPECT_EQ(reversed, (std::vector<Vector3>{t[2], t[1], t[0]}));
}

}  // namespace
}  // namespace kiln
