#include "physics/BvhTriangleMeshShape.h"

#include "core/math/Plane.h"
#include "core/math/TransformExtensionMethods.h"
#include "engine/scene/Transform.h"
#include "physics/Collisions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kiln {

using engine::Bounds;
using engine::Vector3;

void BvhTriangleMeshShape::PrepareQueries() {
    mPrepared.Data.reset();
    mQueryFrameStamp = 0;
    if (!BVH) {
        return;
    }
    const TransformFrame frame = TransformFrame::FromTransform(*transform());
    auto prepared = std::make_unique<Prepared>();
    prepared->Asset = BVH;
    prepared->LocalToWorld = frame.LocalToWorld;
    std::size_t triangleCount = 0;
    for (const IndexedTriangleMeshBVH::Node& node : BVH->Nodes) {
        triangleCount += node.Items.size() / 3;
    }
    prepared->Nodes.reserve(BVH->Nodes.size());
    prepared->Triangles.reserve(triangleCount);
    prepared->RayTriangles.reserve(triangleCount);
    const std::vector<Vector3>& vertices = BVH->Vertices;
    for (const IndexedTriangleMeshBVH::Node& node : BVH->Nodes) {
        PreparedNode& out = prepared->Nodes.emplace_back();
        out.Min = node.AABB.Min();
        out.Max = node.AABB.Max();
        out.EscapeIndex = node.EscapeIndex;
        const std::size_t first = prepared->Triangles.size();
        for (std::size_t i = 0; i + 2 < node.Items.size(); i += 3) {
            // Exactly what a query works out from the hierarchy on the way.
            PreparedMeshTriangle& triangle = prepared->Triangles.emplace_back();
            triangle.V1 = frame.TransformPoint(vertices[static_cast<std::size_t>(node.Items[i])]);
            triangle.V2 = frame.TransformPoint(vertices[static_cast<std::size_t>(node.Items[i + 1])]);
            triangle.V3 = frame.TransformPoint(vertices[static_cast<std::size_t>(node.Items[i + 2])]);
            PreparedRayTriangle& ray = prepared->RayTriangles.emplace_back();
            ray.TrianglePlane = Plane::FromTriangle(triangle.V1, triangle.V2, triangle.V3);
            ray.InTriangle = PreparedTriangle(triangle.V1, triangle.V2, triangle.V3);
        }
        if (prepared->Triangles.size() > first) {
            out.Leaf = static_cast<int>(prepared->LeafStarts.size());
            prepared->LeafStarts.push_back(static_cast<int>(first));
        }
    }
    prepared->LeafStarts.push_back(static_cast<int>(prepared->Triangles.size()));
    PrepareGrid(*prepared);
    mPrepared.Data = std::move(prepared);
}

namespace {

// How far a grid cell's list reaches past the cell, and so the longest x or z
// extent a segment may have to be answered from one cell.
constexpr float kGridMargin = 0.25f;
constexpr float kMinGridCellSize = 1.5f;
constexpr float kMaxGridCellsPerAxis = 4096.0f;

}  // namespace

void BvhTriangleMeshShape::PrepareGrid(Prepared& prepared) {
    const int count = static_cast<int>(prepared.Nodes.size());
    // The walk goes from a node that meets to the next one and from one that
    // does not to its escape target; that is the pre-order walk of a tree
    // only when every node's span [i, escape) lies within its parent's.
    LargePageVector<int> parents(static_cast<std::size_t>(count), -1);
    std::vector<int> ends(static_cast<std::size_t>(count));
    std::vector<int> open;
    for (int i = 0; i < count; ++i) {
        const int escape = prepared.Nodes[static_cast<std::size_t>(i)].EscapeIndex;
        const int end = escape < 0 || escape > count ? count : escape;
        if (end <= i) {
            return;
        }
        while (!open.empty() && ends[static_cast<std::size_t>(open.back())] <= i) {
            open.pop_back();
        }
        if (!open.empty()) {
            if (end > ends[static_cast<std::size_t>(open.back())]) {
                return;
            }
            parents[static_cast<std::size_t>(i)] = open.back();
        }
        ends[static_cast<std::size_t>(i)] = end;
        open.push_back(i);
    }

    float minX = engine::Mathf::Infinity;
    float minZ = engine::Mathf::Infinity;
    float maxX = engine::Mathf::NegativeInfinity;
    float maxZ = engine::Mathf::NegativeInfinity;
    for (const PreparedNode& node : prepared.Nodes) {
        if (node.Leaf < 0) {
            continue;
        }
        minX = engine::Mathf::Min(minX, node.Min.x);
        minZ = engine::Mathf::Min(minZ, node.Min.z);
        maxX = engine::Mathf::Max(maxX, node.Max.x);
        maxZ = engine::Mathf::Max(maxZ, node.Max.z);
    }
    if (!(minX <= maxX && minZ <= maxZ) || !std::isfinite(maxX - minX) || !std::isfinite(maxZ - minZ)) {
        return;
    }
    // Each node's box cut down to every ancestor's: a segment that meets it
    // meets the node and all its ancestors (the slab test only widens with the
    // box), so the walk reaches the node without a climb through them. Node
    // boxes are grown by a few ulps each, so this box is the node's own but
    // for slivers. Parents come before their children.
    std::vector<Vector3> withinMin(static_cast<std::size_t>(count));
    std::vector<Vector3> withinMax(static_cast<std::size_t>(count));
    std::vector<char> withinNonEmpty(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        const PreparedNode& node = prepared.Nodes[static_cast<std::size_t>(i)];
        Vector3 low = node.Min;
        Vector3 high = node.Max;
        const int p = parents[static_cast<std::size_t>(i)];
        if (p >= 0) {
            const Vector3 parentLow = withinMin[static_cast<std::size_t>(p)];
            const Vector3 parentHigh = withinMax[static_cast<std::size_t>(p)];
            low = Vector3(engine::Mathf::Max(low.x, parentLow.x), engine::Mathf::Max(low.y, parentLow.y),
                          engine::Mathf::Max(low.z, parentLow.z));
            high = Vector3(engine::Mathf::Min(high.x, parentHigh.x), engine::Mathf::Min(high.y, parentHigh.y),
                           engine::Mathf::Min(high.z, parentHigh.z));
        }
        withinMin[static_cast<std::size_t>(i)] = low;
        withinMax[static_cast<std::size_t>(i)] = high;
        // An inverted box would pass the slab test wrongly: such a node climbs.
        withinNonEmpty[static_cast<std::size_t>(i)] = low.x <= high.x && low.y <= high.y && low.z <= high.z ? 1 : 0;
    }

    PreparedGrid grid;
    grid.MinX = minX - kGridMargin;
    grid.MinZ = minZ - kGridMargin;
    const float width = maxX - minX + 2.0f * kGridMargin;
    const float depth = maxZ - minZ + 2.0f * kGridMargin;
    grid.CellSize = engine::Mathf::Max(kMinGridCellSize, engine::Mathf::Max(width, depth) / kMaxGridCellsPerAxis);
    grid.CellsX = static_cast<int>(width / grid.CellSize) + 1;
    grid.CellsZ = static_cast<int>(depth / grid.CellSize) + 1;
    constexpr int B = PreparedGrid::BlockCells;
    grid.BlocksX = (grid.CellsX + B - 1) / B;
    const int blocksZ = (grid.CellsZ + B - 1) / B;
    const auto cell = [&](float value, float origin, int cells) {
        return std::clamp(static_cast<int>((value - origin) / grid.CellSize), 0, cells - 1);
    };
    // A node is listed in the cells that its triangles' boxes, widened by the
    // margin, cover (a segment can hit none of its triangles elsewhere):
    // visit(node, cell) once per such pair, nodes in walk order.
    std::vector<std::size_t> cells;
    const auto forEachCell = [&](const auto& visit) {
        for (int i = 0; i < count; ++i) {
            const PreparedNode& node = prepared.Nodes[static_cast<std::size_t>(i)];
            if (node.Leaf < 0) continue;
            cells.clear();
            const int first = prepared.LeafStarts[static_cast<std::size_t>(node.Leaf)];
            const int last = prepared.LeafStarts[static_cast<std::size_t>(node.Leaf) + 1];
            // The grid is in the asset's space: the corners as stored, not the prepared world ones.
            const std::vector<int>& items = prepared.Asset->Nodes[static_cast<std::size_t>(i)].Items;
            const std::vector<Vector3>& vertices = prepared.Asset->Vertices;
            for (int t = 0; t < last - first; ++t) {
                const std::size_t at = static_cast<std::size_t>(t) * 3;
                const Vector3 local[3] = {vertices[static_cast<std::size_t>(items[at])],
                                          vertices[static_cast<std::size_t>(items[at + 1])],
                                          vertices[static_cast<std::size_t>(items[at + 2])]};
                float lowX = engine::Mathf::Infinity, highX = engine::Mathf::NegativeInfinity;
                float lowZ = engine::Mathf::Infinity, highZ = engine::Mathf::NegativeInfinity;
                for (const Vector3& corner : local) {
                    lowX = engine::Mathf::Min(lowX, corner.x);
                    highX = engine::Mathf::Max(highX, corner.x);
                    lowZ = engine::Mathf::Min(lowZ, corner.z);
                    highZ = engine::Mathf::Max(highZ, corner.z);
                }
                // Within the node's box, which bounds its triangles in local space.
                lowX = engine::Mathf::Max(lowX, node.Min.x);
                highX = engine::Mathf::Min(highX, node.Max.x);
                lowZ = engine::Mathf::Max(lowZ, node.Min.z);
                highZ = engine::Mathf::Min(highZ, node.Max.z);
                if (!(lowX <= highX && lowZ <= highZ)) {
                    lowX = node.Min.x, highX = node.Max.x, lowZ = node.Min.z, highZ = node.Max.z;
                }
                const int x0 = cell(lowX - kGridMargin, grid.MinX, grid.CellsX);
                const int x1 = cell(highX + kGridMargin, grid.MinX, grid.CellsX);
                const int z0 = cell(lowZ - kGridMargin, grid.MinZ, grid.CellsZ);
                const int z1 = cell(highZ + kGridMargin, grid.MinZ, grid.CellsZ);
                for (int z = z0; z <= z1; ++z) {
                    for (int x = x0; x <= x1; ++x) {
                        cells.push_back(static_cast<std::size_t>(z) * static_cast<std::size_t>(grid.CellsX) +
                                        static_cast<std::size_t>(x));
                    }
                }
            }
            std::sort(cells.begin(), cells.end());
            cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
            for (const std::size_t k : cells) visit(i, node, k);
        }
    };
    // Where a cell lies in block-major storage.
    const auto slotOf = [&](std::size_t k) {
        const std::size_t x = k % static_cast<std::size_t>(grid.CellsX);
        const std::size_t z = k / static_cast<std::size_t>(grid.CellsX);
        const std::size_t block = (z / B) * static_cast<std::size_t>(grid.BlocksX) + x / B;
        return block * B * B + (z % B) * B + x % B;
    };
    struct Listing {
        std::size_t Slot;
        int Node;
    };
    std::vector<Listing> listings;
    bool fits = true;
    forEachCell([&](int i, const PreparedNode& node, std::size_t k) {
        const int n = prepared.LeafStarts[static_cast<std::size_t>(node.Leaf) + 1] -
                      prepared.LeafStarts[static_cast<std::size_t>(node.Leaf)];
        fits = fits && n <= 0xffff;
        listings.push_back({slotOf(k), i});
    });
    // A leaf too long for an entry's count: such a hierarchy walks.
    if (!fits) {
        return;
    }
    // Stable, so every cell lists its nodes in walk order.
    std::stable_sort(listings.begin(), listings.end(),
                     [](const Listing& a, const Listing& b) { return a.Slot < b.Slot; });
    const std::size_t blockCount = static_cast<std::size_t>(grid.BlocksX) * static_cast<std::size_t>(blocksZ);
    grid.Blocks.assign(blockCount, PreparedGrid::Block{});
    grid.Entries.reserve(listings.size());
    grid.Cuts.reserve(listings.size());
    for (const Listing& listing : listings) {
        const std::size_t block = listing.Slot / (B * B);
        PreparedGrid::Block& owner = grid.Blocks[block];
        int& start = owner.Cells;
        if (start < 0) {
            start = static_cast<int>(grid.Cells.size());
            for (int c = 0; c < B * B; ++c) {
                grid.Cells.push_back(
                    PreparedGrid::Cell{0, 0, engine::Mathf::Infinity, engine::Mathf::NegativeInfinity});
            }
        }
        PreparedGrid::Cell& cell = grid.Cells[static_cast<std::size_t>(start) + listing.Slot % (B * B)];
        if (cell.First == cell.End) {
            cell.First = static_cast<int>(grid.Entries.size());
        }
        const int i = listing.Node;
        const PreparedNode& node = prepared.Nodes[static_cast<std::size_t>(i)];
        const int first = prepared.LeafStarts[static_cast<std::size_t>(node.Leaf)];
        const int last = prepared.LeafStarts[static_cast<std::size_t>(node.Leaf) + 1];
        GridEntry entry;
        entry.Min = node.Min;
        entry.Max = node.Max;
        entry.First = first;
        entry.Count = static_cast<std::uint16_t>(last - first);
        GridCut cut;
        cut.Node = i;
        if (withinNonEmpty[static_cast<std::size_t>(i)] != 0) {
            cut.Min = withinMin[static_cast<std::size_t>(i)];
            cut.Max = withinMax[static_cast<std::size_t>(i)];
            const bool own = std::memcmp(&cut.Min, &node.Min, sizeof(Vector3)) == 0 &&
                             std::memcmp(&cut.Max, &node.Max, sizeof(Vector3)) == 0;
            entry.Kind = own ? GridEntry::CutIsOwn : GridEntry::Cut;
        }
        grid.Entries.push_back(entry);
        grid.Cuts.push_back(cut);
        cell.End = static_cast<int>(grid.Entries.size());
        cell.MinY = engine::Mathf::Min(cell.MinY, node.Min.y);
        cell.MaxY = engine::Mathf::Max(cell.MaxY, node.Max.y);
        owner.MinY = engine::Mathf::Min(owner.MinY, node.Min.y);
        owner.MaxY = engine::Mathf::Max(owner.MaxY, node.Max.y);
    }
    grid.CellFirsts.reserve(grid.Cells.size());
    for (const PreparedGrid::Cell& cell : grid.Cells) {
        grid.CellFirsts.push_back(cell.First);
    }
    prepared.Parents = std::move(parents);
    prepared.Grid = std::move(grid);
}

template <typename FirstHit>
std::optional<int> BvhTriangleMeshShape::VisitThroughGrid(const Prepared& prepared, const PreparedSegment& segment,
                                                          Vector3 localEnd, const FirstHit& firstHit, Vector3& point) {
    const PreparedGrid& grid = prepared.Grid;
    if (grid.Cells.empty()) {
        return std::nullopt;
    }
    // The segment's x-z box, over both ends as the box test and as the caller has them.
    const float minX = engine::Mathf::Min(segment.Origin.x, engine::Mathf::Min(segment.End.x, localEnd.x));
    const float maxX = engine::Mathf::Max(segment.Origin.x, engine::Mathf::Max(segment.End.x, localEnd.x));
    const float minZ = engine::Mathf::Min(segment.Origin.z, engine::Mathf::Min(segment.End.z, localEnd.z));
    const float maxZ = engine::Mathf::Max(segment.Origin.z, engine::Mathf::Max(segment.End.z, localEnd.z));
    // Any node whose box comes near the segment lists itself in the cell of
    // the box's low corner while the box is no wider than the margin; NaNs fail here too.
    if (!(maxX - minX <= kGridMargin) || !(maxZ - minZ <= kGridMargin)) {
        return std::nullopt;
    }
    const float cx = (minX - grid.MinX) / grid.CellSize;
    const float cz = (minZ - grid.MinZ) / grid.CellSize;
    if (!(cx >= 0.0f && cx < static_cast<float>(grid.CellsX) && cz >= 0.0f && cz < static_cast<float>(grid.CellsZ))) {
        return std::nullopt;
    }
    constexpr int B = PreparedGrid::BlockCells;
    const int x = static_cast<int>(cx);
    const int z = static_cast<int>(cz);
    const std::size_t blockIndex =
        static_cast<std::size_t>(z / B) * static_cast<std::size_t>(grid.BlocksX) + static_cast<std::size_t>(x / B);
    const PreparedGrid::Block& block = grid.Blocks[blockIndex];
    // A segment wholly above or below every box of the block or of the cell
    // meets none of them; the allowance covers the box test's rounding.
    const float minY = engine::Mathf::Min(segment.Origin.y, engine::Mathf::Min(segment.End.y, localEnd.y));
    const float maxY = engine::Mathf::Max(segment.Origin.y, engine::Mathf::Max(segment.End.y, localEnd.y));
    if (block.Cells < 0 || maxY < block.MinY - kGridMargin || minY > block.MaxY + kGridMargin) {
        return -1;
    }
    const std::size_t slot = static_cast<std::size_t>(block.Cells) + static_cast<std::size_t>((z % B) * B + x % B);
    const GridEntry* entries = grid.Entries.data();
#if defined(__GNUC__)
    __builtin_prefetch(entries + grid.CellFirsts[slot]);
#endif
    const PreparedGrid::Cell& cell = grid.Cells[slot];
    if (maxY < cell.MinY - kGridMargin || minY > cell.MaxY + kGridMargin) {
        return -1;
    }
    const GridCut* cuts = grid.Cuts.data();
    const PreparedNode* nodes = prepared.Nodes.data();
    const int* parents = prepared.Parents.data();
    // Where the box test does not grow with the box, the ancestors are tested.
    const bool monotone = segment.BoxTestsGrowWithBox();
    // A vertical segment meets a box only when its origin lies within the
    // box's x and z ranges (faces included), whatever the heights: most
    // entries end at that, before the full test.
    const bool vertical = segment.Direction.x == 0.0f && segment.Direction.z == 0.0f;
    const float x0 = segment.Origin.x;
    const float z0 = segment.Origin.z;
    // The boxes first, a handful of entries at a time, asking for the
    // triangles (and cut-down boxes) of those that pass while the rest are
    // tested: on random rays each is a cache miss, and this way they overlap
    // instead of following one another. They are then taken in list order.
    constexpr int kBatch = 16;
    constexpr int kPrefetchTriangles = 4;
    int batch[kBatch];
    const PreparedRayTriangle* rayTriangles = prepared.RayTriangles.data();
    int e = cell.First;
    while (e < cell.End) {
#if defined(__GNUC__)
        // Ask for the lines of this batch's entries at once rather than one
        // after another as the loop reaches them (two entries a line).
        const int batchEnd = std::min(cell.End, e + kBatch);
        for (int f = e; f < batchEnd; f += 2) {
            __builtin_prefetch(entries + f);
        }
#endif
        int n = 0;
        for (; e < cell.End && n < kBatch; ++e) {
            const GridEntry& entry = entries[e];
            if (vertical &&
                !((x0 >= entry.Min.x) & (x0 <= entry.Max.x) & (z0 >= entry.Min.z) & (z0 <= entry.Max.z))) {
                continue;
            }
            // The cut-down box lies within the node's, so a segment that misses
            // the node's box misses both.
            if (!segment.Meets(entry.Min, entry.Max)) {
                continue;
            }
#if defined(__GNUC__)
            // A triangle a line: the first few of the run.
            for (int t = 0; t < std::min<int>(entry.Count, kPrefetchTriangles); ++t) {
                __builtin_prefetch(rayTriangles + entry.First + t);
            }
            if (entry.Kind == GridEntry::Cut) {
                __builtin_prefetch(cuts + e);
            }
#endif
            batch[n++] = e;
        }
        for (int c = 0; c < n; ++c) {
            const GridEntry& entry = entries[batch[c]];
            const GridCut& cut = cuts[batch[c]];
            const bool within =
                monotone && (entry.Kind == GridEntry::CutIsOwn ||
                             (entry.Kind == GridEntry::Cut && segment.Meets(cut.Min, cut.Max)));
            const int t = firstHit(entry.First, static_cast<int>(entry.Count), point);
            if (t < 0) {
                continue;
            }
            // Whether the walk would reach the node matters only when it would stop there.
            bool reached = true;
            if (!within) {
                for (int p = parents[cut.Node]; p >= 0 && reached; p = parents[p]) {
                    reached = segment.Meets(nodes[p].Min, nodes[p].Max);
                }
            }
            if (reached) {
                return t;
            }
        }
    }
    return -1;
}

const TransformFrame& BvhTriangleMeshShape::RefreshQueryFrame() {
    const engine::Transform& frame = *transform();
    const std::uint64_t stamp = frame.worldStamp();
    if (stamp != mQueryFrameStamp) {
        mQueryFrame = TransformFrame::FromTransform(frame);
        const Prepared* prepared = mPrepared.Data.get();
        mPreparedFitsFrame = prepared != nullptr && std::memcmp(&prepared->LocalToWorld, &mQueryFrame.LocalToWorld,
                                                                sizeof(engine::Matrix4x4)) == 0;
        mQueryFrameStamp = stamp;
    }
    return mQueryFrame;
}

const BvhTriangleMeshShape::Prepared* BvhTriangleMeshShape::CurrentPrepared() const {
    const Prepared* prepared = mPrepared.Data.get();
    if (prepared == nullptr || prepared->Asset != BVH || !mPreparedFitsFrame) {
        return nullptr;
    }
    return prepared;
}

// The walk of BoundingVolumeHierarchy over the flat nodes: the same nodes in
// the same order, so the same leaves and the same first hit.
template <typename Meets, typename Act>
void BvhTriangleMeshShape::WalkPrepared(const Prepared& prepared, const Meets& meets, const Act& act) {
    const PreparedNode* nodes = prepared.Nodes.data();
    const int* leafStarts = prepared.LeafStarts.data();
    const int count = static_cast<int>(prepared.Nodes.size());
    int i = 0;
    while (i != -1 && i < count) {
        const PreparedNode& node = nodes[i];
        // The walk goes on at the next node or at the escape target; the next
        // is usually in this cache line or the following one, the escape
        // target far away, so ask for it while this box is tested.
#if defined(__GNUC__)
        if (node.EscapeIndex > 0 && node.EscapeIndex < count) {
            __builtin_prefetch(nodes + node.EscapeIndex);
        }
#endif
        if (meets(node)) {
            if (node.Leaf >= 0 && act(leafStarts[node.Leaf], leafStarts[node.Leaf + 1] - leafStarts[node.Leaf])) {
                return;
            }
            ++i;
        } else {
            i = node.EscapeIndex;
        }
    }
}

Bounds BvhTriangleMeshShape::LocalBounds() const { return BVH && !BVH->Nodes.empty() ? BVH->Nodes[0].AABB : Bounds(); }

Bounds BvhTriangleMeshShape::CalculateWorldBounds() const {
    return BVH && !BVH->Nodes.empty() ? TransformExtensionMethods::TransformBounds(*transform(), BVH->Nodes[0].AABB)
                                      : Bounds();
}

bool BvhTriangleMeshShape::FindOverlapping(const Bounds& worldAABB, ProcessTriangleCallback callback) {
    if (!BVH) {
        return false;
    }
    const engine::Transform& frame = *transform();
    RefreshQueryFrame();
    if (const Prepared* prepared = CurrentPrepared()) {
        const Bounds localAABB = TransformExtensionMethods::InverseTransformBounds(frame, worldAABB);
        const Vector3 queryMin = localAABB.Min();
        const Vector3 queryMax = localAABB.Max();
        const PreparedMeshTriangle* triangles = prepared->Triangles.data();
        // Bounds::Intersects on the node's box and the query's.
        WalkPrepared(
            *prepared,
            [&](const PreparedNode& node) {
                const Vector3 min = node.Min;
                const Vector3 max = node.Max;
                return min.x <= queryMax.x && max.x >= queryMin.x && min.y <= queryMax.y && max.y >= queryMin.y &&
                       min.z <= queryMax.z && max.z >= queryMin.z;
            },
            [&](int first, int n) {
                for (int t = first; t < first + n; ++t) {
                    if (callback(triangles[t].V1, triangles[t].V2, triangles[t].V3)) {
                        return true;
                    }
                }
                return false;
            });
        return false;
    }
    mCurrentTriangleCallback = &callback;
    const bool stopped =
        BVH->FindOverlapping(TransformExtensionMethods::InverseTransformBounds(frame, worldAABB),
                             [this](std::span<const int> indices) { return ProcessTriangleIndicies(indices); });
    mCurrentTriangleCallback = nullptr;
    return stopped;
}

bool BvhTriangleMeshShape::FindOverlapping(Vector3 origin, Vector3 direction, float distance,
                                           ProcessTriangleCallback callback) {
    if (!BVH) {
        return false;
    }
    RefreshQueryFrame();
    const Vector3 localOrigin = mQueryFrame.InverseTransformPoint(origin);
    const Vector3 localEnd = mQueryFrame.InverseTransformPoint(origin + direction * distance);
    const Vector3 localSegment = localEnd - localOrigin;
    if (const Prepared* prepared = CurrentPrepared()) {
        const PreparedSegment segment(localOrigin, localSegment.Normalized(), localSegment.Magnitude());
        const PreparedMeshTriangle* triangles = prepared->Triangles.data();
        WalkPrepared(
            *prepared, [&](const PreparedNode& node) { return segment.Meets(node.Min, node.Max); },
            [&](int first, int n) {
                for (int t = first; t < first + n; ++t) {
                    if (callback(triangles[t].V1, triangles[t].V2, triangles[t].V3)) {
                        return true;
                    }
                }
                return false;
            });
        return false;
    }
    mCurrentTriangleCallback = &callback;
    const bool stopped =
        BVH->FindOverlapping(localOrigin, localSegment.Normalized(), localSegment.Magnitude(),
                             [this](std::span<const int> indices) { return ProcessTriangleIndicies(indices); });
    mCurrentTriangleCallback = nullptr;
    return stopped;
}

bool BvhTriangleMeshShape::ProcessTriangleIndicies(std::span<const int> indices) {
    if (mCurrentTriangleCallback == nullptr || !BVH) {
        return false;
    }
    const std::vector<Vector3>& vertices = BVH->Vertices;
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const Vector3 v1 = mQueryFrame.TransformPoint(vertices[static_cast<std::size_t>(indices[i])]);
        const Vector3 v2 = mQueryFrame.TransformPoint(vertices[static_cast<std::size_t>(indices[i + 1])]);
        const Vector3 v3 = mQueryFrame.TransformPoint(vertices[static_cast<std::size_t>(indices[i + 2])]);
        if ((*mCurrentTriangleCallback)(v1, v2, v3)) {
            return true;
        }
    }
    return false;
}

bool BvhTriangleMeshShape::PerformRaycast(Vector3 origin, Vector3 direction, float distance, RaycastResult& result) {
    mRaycastContext.Raycast(*this, origin, direction, distance);
    result = mRaycastContext.Result;
    return mRaycastContext.Hit;
}

void BvhTriangleMeshShape::RaycastContext::Raycast(BvhTriangleMeshShape& meshShape, Vector3 origin,
                                                   Vector3 direction, float distance) {
    MeshShape = &meshShape;
    Origin = origin;
    Direction = direction;
    EndPoint = origin + direction * distance;
    Hit = false;
    if (meshShape.BVH) {
        meshShape.RefreshQueryFrame();
        if (const Prepared* prepared = meshShape.CurrentPrepared()) {
            // FindOverlapping's walk with ProcessTriangle on the prepared planes
            // and in-triangle terms.
            const TransformFrame& frame = meshShape.mQueryFrame;
            const Vector3 localOrigin = frame.InverseTransformPoint(origin);
            const Vector3 localEnd = frame.InverseTransformPoint(origin + direction * distance);
            const Vector3 localSegment = localEnd - localOrigin;
            const PreparedSegment segment(localOrigin, localSegment.Normalized(), localSegment.Magnitude());
            const PreparedRayTriangle* triangles = prepared->RayTriangles.data();
            // The first of a leaf's triangles the segment crosses, or -1.
            const auto firstHit = [&](int first, int n, Vector3& point) {
                for (int t = first; t < first + n; ++t) {
                    const PreparedRayTriangle& triangle = triangles[t];
                    if (Collisions::TestLineAgainstPlane(Origin, EndPoint, triangle.TrianglePlane, point) &&
                        triangle.InTriangle.Contains(point)) {
                        return t;
                    }
                }
                return -1;
            };
            Vector3 point;
            const auto take = [&](int t) {
                Result = RaycastResult(MeshShape, point, Vector3::Dot(point - Origin, Direction),
                                       triangles[t].TrianglePlane.Normal);
                Hit = true;
            };
            if (const std::optional<int> t = VisitThroughGrid(*prepared, segment, localEnd, firstHit, point)) {
                if (*t >= 0) take(*t);
            } else {
                WalkPrepared(
                    *prepared, [&](const PreparedNode& node) { return segment.Meets(node.Min, node.Max); },
                    [&](int first, int n) {
                        const int hit = firstHit(first, n, point);
                        if (hit < 0) return false;
                        take(hit);
                        return true;
                    });
            }
            return;
        }
    }
    meshShape.FindOverlapping(origin, direction, distance,
                              [this](Vector3 v1, Vector3 v2, Vector3 v3) { return ProcessTriangle(v1, v2, v3); });
}

bool BvhTriangleMeshShape::RaycastContext::ProcessTriangle(Vector3 v1, Vector3 v2, Vector3 v3) {
    const Plane plane = Plane::FromTriangle(v1, v2, v3);
    Vector3 point;
    if (!Collisions::TestLineAgainstPlane(Origin, EndPoint, plane, point)) {
        return false;
    }
    if (!Collisions::TestPointInTriangle(point, v1, v2, v3)) {
        return false;
    }
    Result = RaycastResult(MeshShape, point, Vector3::Dot(point - Origin, Direction), plane.Normal);
    Hit = true;
    return true;
}

}  // namespace kiln
