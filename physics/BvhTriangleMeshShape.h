#pragma once

#include "engine/assets/BinaryAsset.h"
#include "engine/fields/FieldTable.h"
#include "engine/math/Bounds.h"
#include "engine/math/Mathf.h"
#include "engine/math/Vector3.h"
#include "physics/CollisionShape.h"
#include "physics/Collisions.h"
#include "physics/FunctionRef.h"
#include "physics/IndexedTriangleMeshBVH.h"
#include "physics/LargePageAllocator.h"
#include "physics/RaycastResult.h"
#include "physics/TransformFrame.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace kiln {

// A road or ground surface: a prepared triangle hierarchy in the object's
// local space. The chassis collides with it when Collidable; raycasts see it
// when HitByRaycast.
class BvhTriangleMeshShape : public CollisionShape, public engine::Reflected {
    KILN_REFLECT(BvhTriangleMeshShape)

public:
    // The three corners of one triangle in world space; true stops the query.
    using ProcessTriangleCallback = FunctionRef<bool(engine::Vector3, engine::Vector3, engine::Vector3)>;

    // The first triangle that a segment crosses, for one shape; reused for
    // every ray cast on it.
    class RaycastContext {
    public:
        void Raycast(BvhTriangleMeshShape& meshShape, engine::Vector3 origin, engine::Vector3 direction,
                     float distance);
        // Two-sided: the normal is the winding's, not turned toward the ray.
        bool ProcessTriangle(engine::Vector3 v1, engine::Vector3 v2, engine::Vector3 v3);

        BvhTriangleMeshShape* MeshShape = nullptr;
        engine::Vector3 Origin;
        engine::Vector3 Direction;
        engine::Vector3 EndPoint;
        bool Hit = false;
        // Keeps the last hit when a later ray misses.
        RaycastResult Result;
    };

    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<BvhTriangleMeshShape>(*this); }

    // The box of the asset's root node; the zero box without a node.
    engine::Bounds LocalBounds() const override;
    engine::Bounds CalculateWorldBounds() const override;

    // Hands every triangle of every leaf the box reaches, in world space, to
    // the callback until it answers true. False at once without an asset;
    // otherwise what the walk answers (false).
    bool FindOverlapping(const engine::Bounds& worldAABB, ProcessTriangleCallback callback);
    // The same for the segment from origin along direction over distance.
    bool FindOverlapping(engine::Vector3 origin, engine::Vector3 direction, float distance,
                         ProcessTriangleCallback callback);
    // The hierarchy's leaf callback: each index triplet's corners into world
    // space and on to the current triangle callback; true when one stopped.
    bool ProcessTriangleIndicies(std::span<const int> indices);

    // Whether the segment hits a triangle of this mesh; result gets the
    // shape's context's result (the last hit when it misses).
    bool PerformRaycast(engine::Vector3 origin, engine::Vector3 direction, float distance, RaycastResult& result);

    // Lays the hierarchy out flat in walk order and works out, for the
    // transform as it is now, every triangle's world corners, plane and
    // in-triangle terms, so that queries read them instead of working them
    // out again (the same values, so the same answers in the same bits).
    // Queries use them while the asset and the transform's matrix stay the
    // same; otherwise they work from the hierarchy as before. The collision
    // manager prepares the track's meshes when the race is set up, so no step
    // pays for it or allocates.
    void PrepareQueries();

    BvhTriangleMeshShape* AsTriangleMesh() override { return this; }

    // Shared, read-only data owned by the asset system.
    std::shared_ptr<const IndexedTriangleMeshBVH> BVH;
    bool Collidable = true;
    bool HitByRaycast = true;
    // The prepared hierarchy file ("KTMB") a scene names; decoded and checked
    // when the shape wakes, unless BVH is set already. A broken file throws
    // from Awake (logged) and leaves the shape without a hierarchy.
    engine::Ref<engine::BinaryAsset> _triangleMeshData;

protected:
    void Awake() override;

private:
    // The hierarchy in walk order: a leaf's triangles are a run of Triangles,
    // in the order of its index triplets.
    // 32 bytes on a 32-byte boundary: a node never straddles two cache lines,
    // and a line holds a node and its first child. Random rays miss the
    // cache on most nodes they visit, so this is most of a ray's cost.
    struct alignas(32) PreparedNode {
        engine::Vector3 Min;
        engine::Vector3 Max;
        int EscapeIndex = -1;
        // -1 for a node without triangles; else k, whose triangles are
        // [LeafStarts[k], LeafStarts[k + 1]).
        int Leaf = -1;
    };
    // World corners, for the box and segment queries.
    struct PreparedMeshTriangle {
        engine::Vector3 V1;
        engine::Vector3 V2;
        engine::Vector3 V3;
    };
    // What a ray tests of the same triangle, apart: one cache line each.
    struct alignas(64) PreparedRayTriangle {
        Plane TrianglePlane;
        PreparedTriangle InTriangle;
    };
    // A node with triangles as a grid cell lists it, in 32 bytes so that a
    // cell's list is few cache lines: the node's box, its run of triangles
    // and what its cut-down box (GridCut) is. Most entries a segment meets
    // nothing of end at the one box test.
    struct alignas(32) GridEntry {
        enum Kinds : std::uint8_t {
            Climb = 0,     // the cut-down box is empty: the walk's reach is checked by climbing
            Cut = 1,       // the cut-down box is smaller than the node's
            CutIsOwn = 2,  // the cut-down box is the node's own box, bit for bit
        };
        engine::Vector3 Min;
        engine::Vector3 Max;
        int First = 0;
        std::uint16_t Count = 0;
        std::uint8_t Kind = Climb;
    };
    // The rest of an entry, read only once the segment meets its box: the
    // node's box cut down to every ancestor's (a segment meeting that one
    // meets them all, so the walk reaches the node) and the node itself.
    struct GridCut {
        engine::Vector3 Min;
        engine::Vector3 Max;
        int Node = 0;
    };
    // Short segments find the nodes with triangles near them from a grid over
    // the local x-z plane instead of walking the hierarchy from its root. The
    // walk's answer is the first such node, in walk order, that the walk
    // reaches (its box and every ancestor's meet the segment) and whose
    // triangles are hit; a cell lists its nodes in walk order and each is
    // checked for exactly that, so the answer is the same triangle. Cells
    // come in square blocks of BlockCells a side, stored only where a node
    // is listed, so the cells can be small without a large table.
    struct PreparedGrid {
        static constexpr int BlockCells = 4;
        float MinX = 0.0f;
        float MinZ = 0.0f;
        float CellSize = 1.0f;
        int CellsX = 0;
        int CellsZ = 0;
        int BlocksX = 0;
        // A cell's entries are [First, End); MinY and MaxY bound their boxes.
        struct Cell {
            int First = 0;
            int End = 0;
            float MinY = 0.0f;
            float MaxY = 0.0f;
        };
        // Per block (row-major): where its cells start in Cells, or -1 when
        // no cell of it lists a node; MinY and MaxY bound its cells' boxes.
        struct Block {
            int Cells = -1;
            float MinY = engine::Mathf::Infinity;
            float MaxY = engine::Mathf::NegativeInfinity;
        };
        LargePageVector<Block> Blocks;
        // A block's cells row-major, BlockCells x BlockCells of them.
        LargePageVector<Cell> Cells;
        // Each cell's First again, a quarter of the size: it stays in cache
        // where the cells do not, so a ray asks for its cell's entries while
        // the cell itself is still on its way.
        LargePageVector<int> CellFirsts;
        LargePageVector<GridEntry> Entries;
        LargePageVector<GridCut> Cuts;  // one per entry
    };
    struct Prepared {
        std::shared_ptr<const IndexedTriangleMeshBVH> Asset;
        engine::Matrix4x4 LocalToWorld;
        LargePageVector<PreparedNode> Nodes;
        std::vector<int> LeafStarts;
        LargePageVector<PreparedMeshTriangle> Triangles;
        LargePageVector<PreparedRayTriangle> RayTriangles;
        // Each node's parent in the walk's tree (-1 for the root); empty, and
        // no grid, when the escape indices do not nest as a tree.
        LargePageVector<int> Parents;
        PreparedGrid Grid;
    };
    // Not copied with the shape: a copy prepares its own.
    struct PreparedSlot {
        PreparedSlot() = default;
        PreparedSlot(const PreparedSlot&) {}
        PreparedSlot& operator=(const PreparedSlot&) {
            Data.reset();
            return *this;
        }
        std::unique_ptr<const Prepared> Data;
    };

    // Brings mQueryFrame up to the transform, working it out again only
    // after the world pose changed.
    const TransformFrame& RefreshQueryFrame();
    // The prepared data when it fits the asset and mQueryFrame, else null.
    const Prepared* CurrentPrepared() const;
    // The walk of the hierarchy over the prepared nodes: meets(node) picks
    // the nodes, act(first, count) takes a leaf's triangles and answers true to stop.
    template <typename Meets, typename Act>
    static void WalkPrepared(const Prepared& prepared, const Meets& meets, const Act& act);
    // Builds Parents and Grid from the nodes and triangles.
    static void PrepareGrid(Prepared& prepared);
    // The walk's answer for a segment through the grid: firstHit(first, count,
    // point) gives the first triangle of a node's run that the segment hits
    // (or -1), without side effects; the answer is the first such hit on a node
    // the walk would reach, in walk order, -1 for none. Nothing when the
    // segment is too long or lies off the grid, so the caller walks instead.
    template <typename FirstHit>
    static std::optional<int> VisitThroughGrid(const Prepared& prepared, const PreparedSegment& segment,
                                               engine::Vector3 localEnd, const FirstHit& firstHit,
                                               engine::Vector3& point);

    PreparedSlot mPrepared;
    // Set only while a query runs.
    const ProcessTriangleCallback* mCurrentTriangleCallback = nullptr;
    TransformFrame mQueryFrame;
    // The transform's world stamp mQueryFrame was taken under (0: none), and
    // whether the prepared matrix was the frame's then.
    std::uint64_t mQueryFrameStamp = 0;
    bool mPreparedFitsFrame = false;
    RaycastContext mRaycastContext;
};

}  // namespace kiln
