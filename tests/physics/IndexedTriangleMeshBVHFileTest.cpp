/*
 * Checks that a triangle mesh bounding volume hierarchy survives saving and loading unchanged, and
 * that loader and builder refuse bad input. Loader cases mostly start from a small valid file
 * written field by field, spoil one thing and compare the error text. The field order of that
 * hand-written file has to match what Load reads, or even the valid file would be refused.
 */
#include "physics/BinaryIO.h"
#include "physics/IndexedTriangleMeshBVH.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace kiln {
namespace {

using engine::Bounds;
using engine::Vector3;

std::unique_ptr<IndexedTriangleMeshBVH> TwoQuads() {
    const std::vector<Vector3> vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {5, 0, 0}, {6, 0, 0}, {6, 0, 1}};
    // The first two triangles form a unit square; the third stands apart at x 5 to 6.
    const std::vector<int> triangles = {0, 3, 2, 0, 2, 1, 4, 6, 5};
    IndexedTriangleMeshBVHBuilder builder;
    return builder.Create(vertices, triangles);
}

TEST(IndexedTriangleMeshBVHFile, RoundTripsBitForBit) {
    const auto bvh = TwoQuads();
    const std::vector<std::uint8_t> bytes = bvh->Save();
    const auto loaded = IndexedTriangleMeshBVH::Load(bytes);
    ASSERT_EQ(loaded->Nodes.size(), bvh->Nodes.size());
    ASSERT_EQ(loaded->Vertices.size(), bvh->Vertices.size());
    for (std::size_t i = 0; i < bvh->Nodes.size(); ++i) {
        // Comparing bytes tells 0 from -0, which a float comparison would treat as equal.
        EXPECT_EQ(std::memcmp(&loaded->Nodes[i].AABB, &bvh->Nodes[i].AABB, sizeof(Bounds)), 0);
        EXPECT_EQ(loaded->Nodes[i].Items, bvh->Nodes[i].Items);
        EXPECT_EQ(loaded->Nodes[i].EscapeIndex, bvh->Nodes[i].EscapeIndex);
    }
    // Also covers the vertex positions, whose count alone was compared above.
    EXPECT_EQ(loaded->Save(), bytes);
}

// A file written field by field, so each case can break exactly one thing.
struct FileFields {
    std::string magic = "KTMB";
    std::uint32_t version = IndexedTriangleMeshBVH::FileVersion;
    std::vector<Vector3> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    struct Node {
        Bounds box;
        int escape;
        std::vector<int> items;
    };
    // One leaf holding one triangle: items are vertex indices, three to a triangle. The escape of
    // -1 is accepted, though it is no node's index.
    std::vector<Node> nodes = {{Bounds({0.5f, 0, 0.5f}, {1, 0, 1}), -1, {0, 2, 1}}};
    float vertexX = 0.0f;

    // Each list is preceded by its count, and bad values are written as they stand, so Load is the
    // one to refuse them.
    std::vector<std::uint8_t> Write() const {
        BinaryWriter w;
        w.WriteHeader(magic, version);
        w.WriteCount(vertices.size());
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            w.WriteVector3(i == 0 ? Vector3(vertexX, vertices[i].y, vertices[i].z) : vertices[i]);
        }
        w.WriteCount(nodes.size());
        for (const Node& n : nodes) {
            w.WriteBounds(n.box);
            w.WriteI32(n.escape);
            w.WriteCount(n.items.size());
            for (int item : n.items) {
                w.WriteI32(item);
            }
        }
        return w.Bytes();
    }
};

TEST(IndexedTriangleMeshBVHFile, RefusesBadFilesWithAClearError) {
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>()> make;
        const char* message;
    };
    // Cutting 3 bytes leaves the last 4-byte item incomplete. With a single node, escape 1 is
    // already out of range, and with three vertices so is index 3.
    const Case cases[] = {
        {"wrong magic", [] { FileFields f; f.magic = "KCHB"; return f.Write(); }, "wrong magic"},
        {"newer version", [] { FileFields f; f.version = 2; return f.Write(); }, "unsupported version 2"},
        {"truncated", [] { auto b = FileFields().Write(); b.resize(b.size() - 3); return b; }, "truncated"},
        {"header only", [] { auto b = FileFields().Write(); b.resize(8); return b; }, "truncated"},
        {"vertex index out of range",
         [] { FileFields f; f.nodes[0].items = {0, 1, 3}; return f.Write(); }, "vertex index 3 out of range"},
        {"negative vertex index",
         [] { FileFields f; f.nodes[0].items = {0, -1, 2}; return f.Write(); }, "vertex index -1 out of range"},
        {"not whole triangles", [] { FileFields f; f.nodes[0].items = {0, 1}; return f.Write(); }, "not whole triangles"},
        {"escape beyond the nodes", [] { FileFields f; f.nodes[0].escape = 1; return f.Write(); }, "escape index 1 out of range"},
        {"escape pointing back",
         [] {
             FileFields f;
             // This node has index 1, so its escape of 0 names a real node but lies behind it.
             // Escapes have to lead forward, or a walk following them could circle without end.
             f.nodes.push_back({Bounds(), 0, {}});
             f.nodes[0].escape = -1;
             return f.Write();
         },
         "does not lie after the node"},
        {"not a number", [] { FileFields f; f.vertexX = std::numeric_limits<float>::quiet_NaN(); return f.Write(); }, "not finite"},
        {"negative extents",
         [] { FileFields f; f.nodes[0].box.extents = {-1, 0, 1}; return f.Write(); }, "negative extents"},
        {"huge count", [] {
             BinaryWriter w;
             w.WriteHeader("KTMB", 1);
             // Stands where the vertex count belongs, with nothing after it. At 12 bytes a vertex
             // it claims about 25.8 GB, which the file cannot hold.
             w.WriteI32(std::numeric_limits<std::int32_t>::max());
             return w.Bytes();
         }, "exceeds what the file holds"},
        {"trailing bytes", [] { auto b = FileFields().Write(); b.push_back(0); return b; }, "unexpected data after the end"},
    };
    // Shows that the unspoiled file loads, so a refusal below comes from the one change made.
    ASSERT_NO_THROW(IndexedTriangleMeshBVH::Load(FileFields().Write()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built outside the try, so an error while writing is not mistaken for a refusal by Load.
        const std::vector<std::uint8_t> bytes = c.make();
        try {
            IndexedTriangleMeshBVH::Load(bytes);
            ADD_FAILURE() << "loaded";
        } catch (const BinaryFormatError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("triangle mesh hierarchy"), std::string::npos) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
}

TEST(IndexedTriangleMeshBVHBuilder, RefusesBadTriangleLists) {
    const std::vector<Vector3> vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    IndexedTriangleMeshBVHBuilder builder;
    EXPECT_THROW(builder.Create(vertices, std::vector<int>{0, 1}), std::invalid_argument);
    EXPECT_THROW(builder.Create(vertices, std::vector<int>{0, 1, 3}), std::invalid_argument);
    const auto bvh = builder.Create(vertices, std::vector<int>{0, 2, 1});
    ASSERT_EQ(bvh->Nodes.size(), 1u);
    EXPECT_EQ(bvh->Nodes[0].Items, (std::vector<int>{0, 2, 1}));
}

TEST(IndexedTriangleMeshBVHBuilder, NodeBoxesHoldTheirCornersExactly) {
    // Far from the origin, the centre-and-extents form would round a box's
    // faces inwards past the vertices that made them.
    const std::vector<Vector3> vertices = {
        {1000.123f, 3.3f, -977.77f}, {1001.987f, 3.1f, -977.01f}, {1000.5f, 2.9f, -976.33f}};
    IndexedTriangleMeshBVHBuilder builder;
    const auto bvh = builder.Create(vertices, std::vector<int>{0, 1, 2});
    // Each vertex lies on a face of the box, so there is no slack. Floats near 1000 are about
    // 0.00006 apart, and one such step inwards would leave a corner outside.
    for (const Vector3& v : vertices) {
        EXPECT_TRUE(bvh->Nodes[0].AABB.Contains(v));
    }
}

}  // namespace
}  // namespace kiln
