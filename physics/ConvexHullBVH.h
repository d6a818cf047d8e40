#pragma once

#include "engine/math/Bounds.h"
#include "physics/BVHBuilder.h"
#include "physics/BoundingVolumeHierarchy.h"
#include "physics/FunctionRef.h"
#include "physics/HalfEdgeMesh.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kiln {

// The prepared collision of a composite wall, in the wall's local space: a
// hierarchy whose leaves hold indices into ConvexHulls. Shared, read-only
// data; only the query's callback slot changes while a query runs.
class ConvexHullBVH : public BoundingVolumeHierarchy<int> {
public:
    using Node = NodeBase;
    enum class Types { Quad = 0, BoxString = 1 };

    // The faces of one hull that touch a neighbouring hull and make no contacts.
    struct InternalFaceIdCollection {
        std::optional<std::vector<int>> FaceIds;
        // A linear search; false without ids.
        bool Contains(int faceId) const;
    };

    using ProcessConvexHullCallback = FunctionRef<bool(const HalfEdgeMesh&)>;

    std::vector<Node> Nodes;
    std::vector<HalfEdgeMesh> ConvexHulls;
    Types CollisionMode = Types::Quad;
    // Parallel to ConvexHulls; may be absent or shorter (a missing entry: no internal faces).
    std::optional<std::vector<InternalFaceIdCollection>> InternalFaces;

    std::span<const NodeBase> GetNodes() const override { return Nodes; }

    using BoundingVolumeHierarchy<int>::FindOverlapping;
    // Calls back once per item of every leaf the box reaches, in item order,
    // with ConvexHulls[item], until the callback answers true. A query started
    // while another runs on this asset answers false and visits nothing.
    // Always answers false.
    bool FindOverlapping(const engine::Bounds& localAABB, ProcessConvexHullCallback callback) const;

    // Our prepared-data file: magic "KCHB", version, mode, hulls, nodes,
    // internal faces, little-endian.
    static constexpr std::uint32_t FileVersion = 1;
    std::vector<std::uint8_t> Save() const;
    // Refuses (BinaryFormatError) a file that is truncated, of another kind or
    // version, or whose indices, loops, escape indices or numbers are out of range.
    static std::unique_ptr<ConvexHullBVH> Load(std::span<const std::uint8_t> bytes);

    // The first way hull breaks the half-edge invariants the contact code
    // walks (indices in range, closed face loops, mutual links), or nothing.
    static std::optional<std::string> FindHullFault(const HalfEdgeMesh& hull);

private:
    mutable const ProcessConvexHullCallback* mCurrentHullCallback = nullptr;
};

// The tool side: a hierarchy over a list of hulls, partitioned by the centres
// of their boxes.
class ConvexHullBVHBuilder : public BVHBuilder<int, ConvexHullBVH::Node> {
public:
    // Nothing without hulls. Hulls that break the half-edge invariants, an
    // internal-face list longer than the hulls or a face id outside its hull
    // are std::invalid_argument.
    std::unique_ptr<ConvexHullBVH> Create(
        std::span<const HalfEdgeMesh> convexHulls, ConvexHullBVH::Types collisionMode,
        std::optional<std::vector<ConvexHullBVH::InternalFaceIdCollection>> internalFaces);

    engine::Bounds CalculateItemsAABB(std::span<const int> items) override;
    void PartitionItems(std::span<const int> items, const Plane& partitionPlane,
                        std::array<std::vector<int>, 2>& partitionedItems) override;

    // The hulls being partitioned.
    std::span<const HalfEdgeMesh> ConvexHulls;
};

}  // namespace kiln
