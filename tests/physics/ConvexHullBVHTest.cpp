/*
 * Builds hull hierarchies over rows of flat quads and checks their queries, their file format and
 * their refusal of bad data. Most tests start from Wall, which also attaches lists of internal
 * faces. The query test walks the hulls with a callback and shows that a hierarchy runs one query
 * at a time. The file tests save a hierarchy, intact or with one field damaged, and load the bytes
 * back; damage must end in a BinaryFormatError, while the builder answers bad input with
 * std::invalid_argument.
 */
#include "physics/BinaryIO.h"
#include "physics/ConvexHullBVH.h"
#include "physics/QuadMeshConvexHullDecomposition.h"

#include "engine/math/Mathf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiln {
namespace {

using engine::Bounds;
using engine::Vector3;

// A wall of `count` unit quads in a row along x, each a two-sided hull.
std::vector<HalfEdgeMesh> QuadRow(int count) {
    // Each column adds its bottom vertex and then its top one, so column i owns vertices 2i and 2i
    // + 1.
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    for (int i = 0; i <= count; ++i) {
        vertices.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
        vertices.emplace_back(static_cast<float>(i), 1.0f, 0.0f);
    }
    for (int i = 0; i < count; ++i) {
        // Quad 2 takes vertices 4, 5, 7, 6 around its outline, cut along the diagonal from 4 to 7.
        const int a = 2 * i, b = 2 * i + 1, c = 2 * i + 3, d = 2 * i + 2;
        triangles.insert(triangles.end(), {a, b, c, a, c, d});
    }
    return *QuadMeshConvexHullDecomposition::Perform(vertices, triangles);
}

// Gives two internal-face lists, the first without ids and the second naming face 1. A two-sided
// quad has faces 0 and 1 only, so 1 is the highest id a list may hold.
std::unique_ptr<ConvexHullBVH> Wall(int count) {
    std::vector<ConvexHullBVH::InternalFaceIdCollection> internal(2);
    internal[1].FaceIds = std::vector<int>{1};
    return ConvexHullBVHBuilder().Create(QuadRow(count), ConvexHullBVH::Types::BoxString, internal);
}

TEST(ConvexHullBVH, BuildsAndWalksHullsInLeafOrder) {
    // No hulls gives a null result, not an empty hierarchy, so callers have to check for it.
    EXPECT_EQ(ConvexHullBVHBuilder().Create({}, ConvexHullBVH::Types::Quad, std::nullopt), nullptr);

    const std::unique_ptr<ConvexHullBVH> bvh = Wall(8);
    ASSERT_TRUE(bvh);
    EXPECT_EQ(bvh->ConvexHulls.size(), 8u);
    EXPECT_GT(bvh->Nodes.size(), 1u);
    EXPECT_EQ(bvh->CollisionMode, ConvexHullBVH::Types::BoxString);
    EXPECT_TRUE((*bvh->InternalFaces)[1].Contains(1));
    EXPECT_FALSE((*bvh->InternalFaces)[0].Contains(1));

    // A box over quads 2 to 4 (touching counts) visits exactly those.
    std::vector<float> visited;
    // The second vector is the full size, so the box spans x from 2.5 to 4.5 and cuts the quads
    // that start at 2, 3 and 4.
    const bool answer = bvh->FindOverlapping(Bounds(Vector3(3.5f, 0.5f, 0.0f), Vector3(2.0f, 0.5f, 0.5f)),
                                             [&](const HalfEdgeMesh& hull) {
                                                 visited.push_back(hull.AABB.center.x);
                                                 return false;
                                             });
    EXPECT_FALSE(answer);
    // Sorting leaves the visiting order out of the check.
    std::sort(visited.begin(), visited.end());
    EXPECT_EQ(visited, (std::vector<float>{2.5f, 3.5f, 4.5f}));

    // True from the callback ends the walk; a query started inside another visits nothing.
    int calls = 0;
    int nestedCalls = 0;
    bvh->FindOverlapping(Bounds(Vector3(4.0f, 0.5f, 0.0f), Vector3(100.0f, 1.0f, 1.0f)), [&](const HalfEdgeMesh&) {
        ++calls;
        // The inner callback would return true on its first call, so a false answer here also
        // shows that it was never reached.
        const bool nested = bvh->FindOverlapping(Bounds(Vector3::Zero(), Vector3(100, 100, 100)),
                                                 [&](const HalfEdgeMesh&) { return ++nestedCalls > 0; });
        EXPECT_FALSE(nested);
        return true;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(nestedCalls, 0);
    // The slot is free again afterwards.
    bvh->FindOverlapping(Bounds(Vector3(0.5f, 0.5f, 0.0f), Vector3::One()), [&](const HalfEdgeMesh&) {
        ++calls;
        return false;
    });
    // The count stood at 1 after the stopped walk, so anything higher comes from the query just
    // made.
    EXPECT_GT(calls, 1);

    // A callback that throws frees the slot too.
    EXPECT_THROW(bvh->FindOverlapping(Bounds(Vector3(0.5f, 0.5f, 0.0f), Vector3::One()),
                                      [](const HalfEdgeMesh&) -> bool { throw std::runtime_error("callback"); }),
                 std::runtime_error);
    int after = 0;
    bvh->FindOverlapping(Bounds(Vector3(0.5f, 0.5f, 0.0f), Vector3::One()), [&](const HalfEdgeMesh&) {
        ++after;
        return false;
    });
    EXPECT_GT(after, 0);
}

TEST(ConvexHullBVH, FileRoundTripsExactly) {
    const std::unique_ptr<ConvexHullBVH> bvh = Wall(5);
    const std::vector<std::uint8_t> bytes = bvh->Save();
    const std::unique_ptr<ConvexHullBVH> loaded = ConvexHullBVH::Load(bytes);
    ASSERT_TRUE(loaded);
    // Saving again must give the same bytes, which covers every stored field at once; the checks
    // below help to locate a difference.
    EXPECT_EQ(loaded->Save(), bytes);
    EXPECT_EQ(loaded->CollisionMode, bvh->CollisionMode);
    // Stops here on a mismatch, because the loop indexes both node lists by one count.
    ASSERT_EQ(loaded->Nodes.size(), bvh->Nodes.size());
    for (std::size_t i = 0; i < bvh->Nodes.size(); ++i) {
        EXPECT_EQ(loaded->Nodes[i].Items, bvh->Nodes[i].Items);
        EXPECT_EQ(loaded->Nodes[i].EscapeIndex, bvh->Nodes[i].EscapeIndex);
    }
    ASSERT_TRUE(loaded->InternalFaces);
    // A list without ids comes back without ids, not as an empty list.
    EXPECT_FALSE((*loaded->InternalFaces)[0].FaceIds);
    EXPECT_TRUE((*loaded->InternalFaces)[1].Contains(1));

    // Absent internal faces stay absent.
    const auto plain = ConvexHullBVHBuilder().Create(QuadRow(2), ConvexHullBVH::Types::Quad, std::nullopt);
    EXPECT_FALSE(ConvexHullBVH::Load(plain->Save())->InternalFaces);
}

TEST(ConvexHullBVH, BadFilesAreRefusedWithTheReason) {
    // Each case damages one field of a good hierarchy and gives a piece of the message that Load
    // must then report.
    struct Case {
        const char* name;
        std::function<void(ConvexHullBVH&)> corrupt;
        const char* reason;
    };
    // The bad indices sit at or beyond the ends of their ranges. A two-sided quad has 8
    // half-edges, 0 to 7, so a next index of 8 is the first invalid one, and face id 2 is the
    // first past its two faces.
    const Case cases[] = {
        {"item index", [](ConvexHullBVH& b) { b.Nodes.back().Items.push_back(99); }, "node"},
        {"negative item", [](ConvexHullBVH& b) { b.Nodes.back().Items[0] = -1; }, "hull index -1 out of range"},
        {"escape backwards", [](ConvexHullBVH& b) { b.Nodes.back().EscapeIndex = 0; }, "does not lie after"},
        {"next half-edge", [](ConvexHullBVH& b) { b.ConvexHulls[1].Edges[3].NextId = 8; }, "hull 1: half-edge 3"},
        {"open loop", [](ConvexHullBVH& b) { b.ConvexHulls[0].Edges[0].FaceId = 1; }, "hull 0"},
        {"pair", [](ConvexHullBVH& b) { b.ConvexHulls[0].Edges[0].PairId = 2; }, "pair"},
        {"vertex", [](ConvexHullBVH& b) { b.ConvexHulls[2].Vertices[0].HalfEdgeId = 100; }, "vertex 0"},
        {"face", [](ConvexHullBVH& b) { b.ConvexHulls[2].Faces[1].HalfEdgeId = -3; }, "face 1"},
        {"internal face", [](ConvexHullBVH& b) { (*b.InternalFaces)[1].FaceIds->push_back(2); }, "internal face"},
        {"too many lists", [](ConvexHullBVH& b) { b.InternalFaces->resize(9); }, "internal-face list count"},
        {"mode", [](ConvexHullBVH& b) { b.CollisionMode = static_cast<ConvexHullBVH::Types>(7); }, "mode"},
        {"not finite", [](ConvexHullBVH& b) { b.ConvexHulls[0].Center.y = engine::Mathf::Infinity; }, "not finite"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so damage from one never reaches the next.
        std::unique_ptr<ConvexHullBVH> bvh = Wall(5);
        c.corrupt(*bvh);
        try {
            ConvexHullBVH::Load(bvh->Save());
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const BinaryFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("convex hull hierarchy"), std::string::npos) << e.what();
        }
    }

    const std::vector<std::uint8_t> good = Wall(5)->Save();
    // Every truncation is refused.
    for (std::size_t length = 0; length < good.size(); ++length) {
        EXPECT_THROW(ConvexHullBVH::Load(std::span(good).first(length)), BinaryFormatError) << length;
    }
    std::vector<std::uint8_t> longer = good;
    // Extra bytes at the end are refused as well: the data has to fill the file exactly.
    longer.push_back(0);
    EXPECT_THROW(ConvexHullBVH::Load(longer), BinaryFormatError);

    std::vector<std::uint8_t> version = good;
    // The version follows the four magic bytes with its low byte first, so this turns version 1
    // into 2.
    version[4] = 2;
    try {
        ConvexHullBVH::Load(version);
        ADD_FAILURE() << "version 2 accepted";
    } catch (const BinaryFormatError& e) {
        EXPECT_NE(std::string(e.what()).find("unsupported version 2, expected 1"), std::string::npos) << e.what();
    }
    std::vector<std::uint8_t> magic = good;
    magic[0] = 'X';
    EXPECT_THROW(ConvexHullBVH::Load(magic), BinaryFormatError);

    // A huge count cannot make the loader reserve memory it will never fill.
    BinaryWriter writer;
    writer.WriteHeader("KCHB", 1);
    writer.WriteI32(0);
    // The file ends right after this count, the largest a signed 32-bit number can hold, so the
    // loader has to notice that the data is missing.
    writer.WriteI32(0x7fffffff);
    EXPECT_THROW(ConvexHullBVH::Load(writer.Bytes()), BinaryFormatError);
}

TEST(ConvexHullBVH, BuilderRefusesBrokenHulls) {
    std::vector<HalfEdgeMesh> hulls = QuadRow(2);
    // Each of these hulls has only 8 half-edges.
    hulls[1].Edges[0].NextId = 42;
    EXPECT_THROW(ConvexHullBVHBuilder().Create(hulls, ConvexHullBVH::Types::Quad, std::nullopt), std::invalid_argument);
    std::vector<ConvexHullBVH::InternalFaceIdCollection> internal(1);
    // Face 5 does not exist on a two-sided quad; the builder checks the lists as well as the
    // hulls.
    internal[0].FaceIds = std::vector<int>{5};
    EXPECT_THROW(ConvexHullBVHBuilder().Create(QuadRow(2), ConvexHullBVH::Types::Quad, internal),
                 std::invalid_argument);
}

}  // namespace
}  // namespace kiln
