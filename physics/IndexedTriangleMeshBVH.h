#pragma once

#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"
#include "physics/BVHBuilder.h"
#include "physics/BoundingVolumeHierarchy.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kiln {

// The prepared hierarchy of a road or ground mesh, in the mesh's local space:
// leaves hold vertex indices into Vertices, three per triangle.
class IndexedTriangleMeshBVH : public BoundingVolumeHierarchy<int> {
public:
    using Node = NodeBase;

    std::vector<Node> Nodes;
    std::vector<engine::Vector3> Vertices;

    std::span<const NodeBase> GetNodes() const override { return Nodes; }

    // Our prepared-data file: magic "KTMB", version, vertices, then nodes.
    static constexpr std::uint32_t FileVersion = 1;
    std::vector<std::uint8_t> Save() const;
    // Refuses (BinaryFormatError) a file that is truncated, of another kind or
    // version, or whose indices, escape indices or numbers are out of range.
    static std::unique_ptr<IndexedTriangleMeshBVH> Load(std::span<const std::uint8_t> bytes);
};

// The tool side: builds the hierarchy of a triangle list with the generic
// builder, one item per triangle, then stores each leaf's triangles as vertex
// index triplets in their item order.
class IndexedTriangleMeshBVHBuilder : public BVHBuilder<int, IndexedTriangleMeshBVH::Node> {
public:
    // triangles: vertex index triplets. Throws std::invalid_argument for an
    // index outside vertices or a count that is not a multiple of three.
    std::unique_ptr<IndexedTriangleMeshBVH> Create(std::span<const engine::Vector3> vertices,
                                                   std::span<const int> triangles);

    engine::Bounds CalculateItemsAABB(std::span<const int> items) override;
    // The box's whole surface, the same on every axis. The footprint measure
    // of the shape hierarchies compares x by y for a split on y against x by z
    // for the others, which on a road (wide and nearly flat) always splits on
    // height: every node then spans the road's width and a wheel ray meets
    // hundreds of them.
    float CalculateSurfaceArea(const engine::Bounds& aabb, int splitAxis) override;
    void PartitionItems(std::span<const int> items, const Plane& partitionPlane,
                        std::array<std::vector<int>, 2>& partitionedItems) override;

private:
    std::span<const engine::Vector3> mVertices;
    std::span<const int> mTriangles;
};

}  // namespace kiln
