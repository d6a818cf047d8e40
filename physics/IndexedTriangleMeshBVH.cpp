/*
 * Builds a bounding hierarchy over a triangle list and converts it to and from a byte file. Create
 * checks the input, lets the generic builder split triangle numbers into nodes with the help of
 * the three overrides below, and then swaps those numbers for vertex indices. The overrides read
 * the mesh through mVertices and mTriangles, which Create sets before the build and clears after
 * it. Save writes vertices before nodes, and Load reads them back in that order, refusing
 * structure that a query could not walk.
 */
#include "physics/IndexedTriangleMeshBVH.h"

#include "physics/BinaryIO.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace kiln {
namespace {

using engine::Bounds;
using engine::Vector3;

constexpr const char* kMagic = "KTMB";
constexpr const char* kKind = "triangle mesh hierarchy";
// Box (6 floats), escape index and item count.
constexpr std::size_t kMinNodeBytes = 6 * 4 + 4 + 4;

// The box of [min, max] by centre and extents, grown by the few ulps that the
// centre-and-extents form loses, so that every point of the range tests inside
// it: a ray through a corner at the edge of a node's box must reach the node.
Bounds EnclosingBounds(Vector3 min, Vector3 max) {
    Bounds b;
    b.SetMinMax(min, max);
    for (int axis = 0; axis < 3; ++axis) {
        // Both ends are tested again after each step, since rounding can fall short on either
        // side. A step is one ulp of the extent, so a small box far from the origin may need many.
        while (b.center[axis] - b.extents[axis] > min[axis] || b.center[axis] + b.extents[axis] < max[axis]) {
            b.extents[axis] = std::nextafter(b.extents[axis], engine::Mathf::Infinity);
        }
    }
    return b;
}

}  // namespace

std::vector<std::uint8_t> IndexedTriangleMeshBVH::Save() const {
    BinaryWriter writer;
    // Load mirrors this sequence field by field; a change of layout has to be made in both, with a
    // new FileVersion.
    writer.WriteHeader(kMagic, FileVersion);
    writer.WriteCount(Vertices.size());
    for (const Vector3& v : Vertices) {
        writer.WriteVector3(v);
    }
    writer.WriteCount(Nodes.size());
    for (const Node& node : Nodes) {
        writer.WriteBounds(node.AABB);
        writer.WriteI32(node.EscapeIndex);
        writer.WriteCount(node.Items.size());
        for (int item : node.Items) {
            writer.WriteI32(item);
        }
    }
    return writer.Bytes();
}

std::unique_ptr<IndexedTriangleMeshBVH> IndexedTriangleMeshBVH::Load(std::span<const std::uint8_t> bytes) {
    BinaryReader reader(bytes, kKind);
    reader.ReadHeader(kMagic, FileVersion);
    auto bvh = std::make_unique<IndexedTriangleMeshBVH>();

    // The 12 is the encoded size of one vertex, three 4-byte floats, as kMinNodeBytes is the size
    // of a node without items.
    const int vertexCount = reader.ReadCount(12);
    bvh->Vertices.reserve(static_cast<std::size_t>(vertexCount));
    for (int i = 0; i < vertexCount; ++i) {
        bvh->Vertices.push_back(reader.ReadVector3());
    }

    const int nodeCount = reader.ReadCount(kMinNodeBytes);
    bvh->Nodes.resize(static_cast<std::size_t>(nodeCount));
    for (int i = 0; i < nodeCount; ++i) {
        Node& node = bvh->Nodes[static_cast<std::size_t>(i)];
        node.AABB = reader.ReadBounds();
        if (node.AABB.extents.x < 0.0f || node.AABB.extents.y < 0.0f || node.AABB.extents.z < 0.0f) {
            reader.Fail("node " + std::to_string(i) + " has a box with negative extents");
        }
        // Queries only ever jump forward, which is what makes every walk end.
        node.EscapeIndex = reader.ReadIndex(nodeCount, true, "node " + std::to_string(i) + " escape");
        // Node 4 may escape to 5 or later, or hold -1; an escape to 4 or 3 would send a walk round
        // in circles.
        if (node.EscapeIndex != -1 && node.EscapeIndex <= i) {
            reader.Fail("node " + std::to_string(i) + " escape index " + std::to_string(node.EscapeIndex) +
                        " does not lie after the node");
        }
        const int itemCount = reader.ReadCount(4);
        if (itemCount % 3 != 0) {
            reader.Fail("node " + std::to_string(i) + " holds " + std::to_string(itemCount) +
                        " vertex indices, not whole triangles");
        }
        node.Items.reserve(static_cast<std::size_t>(itemCount));
        for (int k = 0; k < itemCount; ++k) {
            // The vertices are already read at this point, so each index can be checked against
            // their count.
            node.Items.push_back(reader.ReadIndex(vertexCount, false, "node " + std::to_string(i) + " vertex"));
        }
    }
    reader.ExpectEnd();
    return bvh;
}

std::unique_ptr<IndexedTriangleMeshBVH> IndexedTriangleMeshBVHBuilder::Create(std::span<const Vector3> vertices,
                                                                              std::span<const int> triangles) {
    if (triangles.size() % 3 != 0) {
        throw std::invalid_argument("IndexedTriangleMeshBVHBuilder: " + std::to_string(triangles.size()) +
                                    " indices are not whole triangles");
    }
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (triangles[i] < 0 || static_cast<std::size_t>(triangles[i]) >= vertices.size()) {
            throw std::invalid_argument("IndexedTriangleMeshBVHBuilder: index " + std::to_string(triangles[i]) +
                                        " at " + std::to_string(i) + " outside the " +
                                        std::to_string(vertices.size()) + " vertices");
        }
    }
    // Borrowed views of the caller's arrays, needed by the overrides while CreateBVHNodes runs.
    // They are reset before returning, so the builder does not keep pointing at memory it does not
    // own.
    mVertices = vertices;
    mTriangles = triangles;

    // During the build an item is a triangle number, not a vertex index.
    std::vector<int> items(triangles.size() / 3);
    for (std::size_t t = 0; t < items.size(); ++t) {
        items[t] = static_cast<int>(t);
    }
    auto bvh = std::make_unique<IndexedTriangleMeshBVH>();
    bvh->Nodes = CreateBVHNodes(items);
    // Replaces triangle numbers by their corners: with triangles 0, 1, 2, 2, 1, 3, a node holding
    // item 1 reads from offset 3 and ends up with 2, 1, 3. A node without items keeps an empty
    // list.
    for (IndexedTriangleMeshBVH::Node& node : bvh->Nodes) {
        std::vector<int> indices;
        indices.reserve(node.Items.size() * 3);
        for (int t : node.Items) {
            for (int corner = 0; corner < 3; ++corner) {
                indices.push_back(triangles[static_cast<std::size_t>(t) * 3 + static_cast<std::size_t>(corner)]);
            }
        }
        node.Items = std::move(indices);
    }
    // Copies all vertices in their given order, so the indices stay valid and the hierarchy does
    // not depend on the caller's arrays.
    bvh->Vertices.assign(vertices.begin(), vertices.end());
    mVertices = {};
    mTriangles = {};
    return bvh;
}

Bounds IndexedTriangleMeshBVHBuilder::CalculateItemsAABB(std::span<const int> items) {
    if (items.empty()) {
        return Bounds();
    }
    // Starts from a real corner, because a start at zero would pull the origin into the box.
    Vector3 min = mVertices[static_cast<std::size_t>(mTriangles[static_cast<std::size_t>(items[0]) * 3])];
    Vector3 max = min;
    for (int t : items) {
        for (int corner = 0; corner < 3; ++corner) {
            const Vector3 v =
                mVertices[static_cast<std::size_t>(mTriangles[static_cast<std::size_t>(t) * 3 +
                                                              static_cast<std::size_t>(corner)])];
            min = Vector3::Min(min, v);
            max = Vector3::Max(max, v);
        }
    }
    return EnclosingBounds(min, max);
}

// For a road of size 10 by 1 by 100 the area is 2 * (10 + 100 + 1000) = 2220. Halving the length
// gives 1120 per half, halving the height 2110, so cutting along the road yields the smaller
// boxes.
float IndexedTriangleMeshBVHBuilder::CalculateSurfaceArea(const Bounds& aabb, int /*splitAxis*/) {
    const Vector3 size = aabb.Size();
    return 2.0f * (size.x * size.y + size.y * size.z + size.z * size.x);
}

// Sorts each triangle by the centre of its own box, so one that crosses the plane still lands in
// exactly one list. Back goes to list 1 and any other side to list 0. The lists are appended to,
// not cleared, and one may receive nothing.
void IndexedTriangleMeshBVHBuilder::PartitionItems(std::span<const int> items, const Plane& partitionPlane,
                                                   std::array<std::vector<int>, 2>& partitionedItems) {
    for (int t : items) {
        const Bounds b = CalculateItemsAABB(std::span<const int>(&t, 1));
        partitionedItems[partitionPlane.CalculatePointSide(b.center) == Plane::Side::Back ? 1 : 0].push_back(t);
    }
}

}  // namespace kiln
