/*
 * Builds, stores and queries the hull hierarchy of a wall. Create checks the hulls and
 * internal-face ids, has the base builder arrange hull indices into nodes, then copies the hulls
 * into the result. Save and Load mirror each other field by field, and Load applies the same hull
 * and face-id rules as Create. Node items are positions in ConvexHulls, and internal-face lists
 * line up with it by position, so the hull order must stay fixed once the nodes exist.
 */
#include "physics/ConvexHullBVH.h"

#include "physics/BinaryIO.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kiln {
namespace {

using engine::Bounds;
using engine::Vector3;

constexpr const char* kMagic = "KCHB";
constexpr const char* kKind = "convex hull hierarchy";
// Stored size of one element: three floats and one index make 16 bytes for a vertex, and in the
// same way an edge takes 32 and a face 20. ReadHull passes these to ReadCount, so they must change
// together with the fields written by WriteHull.
constexpr std::size_t kVertexBytes = 12 + 4;
constexpr std::size_t kEdgeBytes = 12 + 5 * 4;
constexpr std::size_t kFaceBytes = 12 + 4 + 4;
// Box (6 floats), escape index and item count.
constexpr std::size_t kMinNodeBytes = 6 * 4 + 4 + 4;

// Negative indices are ruled out before the cast to an unsigned type. With a count of 6, indices 0
// to 5 pass while -1 and 6 fail; a count of 0 accepts nothing.
bool InRange(int index, std::size_t count) { return index >= 0 && static_cast<std::size_t>(index) < count; }

// Returns the first problem as text, or nothing when the lists are usable. Fewer lists than hulls
// is fine, but more would make the loop below index past the hulls, so that is refused first.
std::optional<std::string> FindInternalFacesFault(
    std::span<const HalfEdgeMesh> hulls,
    const std::optional<std::vector<ConvexHullBVH::InternalFaceIdCollection>>& internalFaces) {
    if (!internalFaces) {
        return std::nullopt;
    }
    if (internalFaces->size() > hulls.size()) {
        return std::to_string(internalFaces->size()) + " internal-face lists for " + std::to_string(hulls.size()) +
               " hulls";
    }
    for (std::size_t k = 0; k < internalFaces->size(); ++k) {
        const auto& ids = (*internalFaces)[k].FaceIds;
        if (!ids) {
            continue;
        }
        for (const int id : *ids) {
            // Ids are bounded by the faces of their own hull: a hull with 6 faces takes 0 to 5,
            // and id 6 is reported.
            if (!InRange(id, hulls[k].Faces.size())) {
                return "internal face " + std::to_string(id) + " of hull " + std::to_string(k) + " outside its " +
                       std::to_string(hulls[k].Faces.size()) + " faces";
            }
        }
    }
    return std::nullopt;
}

// The order of fields here is the file format. ReadHull must read the same fields in the same
// order, and a change to them calls for a new FileVersion, or files already saved would be
// misread.
void WriteHull(BinaryWriter& writer, const HalfEdgeMesh& hull) {
    writer.WriteCount(hull.Vertices.size());
    for (const HalfEdgeMesh::Vertex& v : hull.Vertices) {
        writer.WriteVector3(v.Position);
        writer.WriteI32(v.HalfEdgeId);
    }
    writer.WriteCount(hull.Edges.size());
    for (const HalfEdgeMesh::HalfEdge& e : hull.Edges) {
        writer.WriteVector3(e.Direction);
        writer.WriteI32(e.FaceId);
        writer.WriteI32(e.VertexId);
        writer.WriteI32(e.NextId);
        writer.WriteI32(e.PreviousId);
        writer.WriteI32(e.PairId);
    }
    writer.WriteCount(hull.Faces.size());
    for (const HalfEdgeMesh::Face& f : hull.Faces) {
        writer.WriteVector3(f.Plane.Normal);
        writer.WriteF32(f.Plane.D);
        writer.WriteI32(f.HalfEdgeId);
    }
    writer.WriteVector3(hull.Center);
    writer.WriteBounds(hull.AABB);
}

// Read as stored, then checked whole by FindHullFault.
HalfEdgeMesh ReadHull(BinaryReader& reader, int hullIndex) {
    HalfEdgeMesh hull;
    const int vertexCount = reader.ReadCount(kVertexBytes);
    hull.Vertices.resize(static_cast<std::size_t>(vertexCount));
    for (HalfEdgeMesh::Vertex& v : hull.Vertices) {
        v.Position = reader.ReadVector3();
        v.HalfEdgeId = reader.ReadI32();
    }
    const int edgeCount = reader.ReadCount(kEdgeBytes);
    hull.Edges.resize(static_cast<std::size_t>(edgeCount));
    for (HalfEdgeMesh::HalfEdge& e : hull.Edges) {
        e.Direction = reader.ReadVector3();
        e.FaceId = reader.ReadI32();
        e.VertexId = reader.ReadI32();
        e.NextId = reader.ReadI32();
        e.PreviousId = reader.ReadI32();
        e.PairId = reader.ReadI32();
    }
    const int faceCount = reader.ReadCount(kFaceBytes);
    hull.Faces.resize(static_cast<std::size_t>(faceCount));
    for (HalfEdgeMesh::Face& f : hull.Faces) {
        f.Plane.Normal = reader.ReadVector3();
        f.Plane.D = reader.ReadF32();
        f.HalfEdgeId = reader.ReadI32();
    }
    hull.Center = reader.ReadVector3();
    hull.AABB = reader.ReadBounds();
    // Links may point to elements that come later in the data, so they can be checked only once
    // all three arrays are filled.
    if (const std::optional<std::string> fault = ConvexHullBVH::FindHullFault(hull)) {
        reader.Fail("hull " + std::to_string(hullIndex) + ": " + *fault);
    }
    return hull;
}

}  // namespace

bool ConvexHullBVH::InternalFaceIdCollection::Contains(int faceId) const {
    return FaceIds && std::find(FaceIds->begin(), FaceIds->end(), faceId) != FaceIds->end();
}

// Adapts the inherited walk, which hands out item indices leaf by leaf, to a callback that takes
// the hulls themselves.
bool ConvexHullBVH::FindOverlapping(const Bounds& localAABB, ProcessConvexHullCallback callback) const {
    // A filled slot means a walk is under way, for instance when a callback queries the same asset
    // again. Overwriting it would send the rest of the outer walk to the inner callback.
    if (mCurrentHullCallback != nullptr) {
        return false;
    }
    // The slot is freed however the walk ends, so a callback that throws
    // does not leave the asset refusing every later query.
    struct SlotGuard {
        const ProcessConvexHullCallback*& slot;
        ~SlotGuard() { slot = nullptr; }
    } guard{mCurrentHullCallback};
    // The slot points at this call's own parameter, so the pointer is good only until the function
    // returns; the guard clears it before then.
    mCurrentHullCallback = &callback;
    FindOverlapping(localAABB, [this](std::span<const int> items) {
        for (const int item : items) {
            if ((*mCurrentHullCallback)(ConvexHulls[static_cast<std::size_t>(item)])) {
                return true;
            }
        }
        return false;
    });
    return false;
}

// Checks links only, not positions, directions or planes, and a hull with no elements passes. The
// passes depend on their order: the edge pass proves each NextId in range before the face pass
// follows it.
std::optional<std::string> ConvexHullBVH::FindHullFault(const HalfEdgeMesh& hull) {
    const std::size_t vertexCount = hull.Vertices.size();
    const std::size_t edgeCount = hull.Edges.size();
    const std::size_t faceCount = hull.Faces.size();
    for (std::size_t v = 0; v < vertexCount; ++v) {
        if (!InRange(hull.Vertices[v].HalfEdgeId, edgeCount)) {
            return "vertex " + std::to_string(v) + " half-edge index out of range";
        }
    }
    for (std::size_t i = 0; i < edgeCount; ++i) {
        const HalfEdgeMesh::HalfEdge& e = hull.Edges[i];
        const std::string name = "half-edge " + std::to_string(i);
        // Only PairId may be -1, for a half-edge without a pair; the other four must name existing
        // elements.
        if (!InRange(e.FaceId, faceCount) || !InRange(e.VertexId, vertexCount) || !InRange(e.NextId, edgeCount) ||
            !InRange(e.PreviousId, edgeCount) || (e.PairId != -1 && !InRange(e.PairId, edgeCount))) {
            return name + " has an index out of range";
        }
        // If half-edge 2 has NextId 5, half-edge 5 must have PreviousId 2. As this holds for each
        // half-edge, no two can share the same next, so the links form closed rings.
        if (hull.Edges[static_cast<std::size_t>(e.NextId)].PreviousId != static_cast<int>(i)) {
            return name + " is not the previous of its next";
        }
        if (e.PairId != -1 && hull.Edges[static_cast<std::size_t>(e.PairId)].PairId != static_cast<int>(i)) {
            return name + " is not the pair of its pair";
        }
    }
    for (std::size_t f = 0; f < faceCount; ++f) {
        const int first = hull.Faces[f].HalfEdgeId;
        if (!InRange(first, edgeCount)) {
            return "face " + std::to_string(f) + " half-edge index out of range";
        }
        // The loop must come back to its first half-edge, staying on the face.
        int he = first;
        std::size_t steps = 0;
        do {
            // A half-edge of another face ends the walk at once. A triangle closes after three
            // steps; more steps than the hull has half-edges would mean the loop never meets its
            // start.
            if (hull.Edges[static_cast<std::size_t>(he)].FaceId != static_cast<int>(f) || ++steps > edgeCount) {
                return "face " + std::to_string(f) + " loop does not close on the face";
            }
            he = hull.Edges[static_cast<std::size_t>(he)].NextId;
        } while (he != first);
    }
    return std::nullopt;
}

// Hulls go out before nodes and internal faces because Load checks hull indices and face ids
// against the hulls it has already read.
std::vector<std::uint8_t> ConvexHullBVH::Save() const {
    BinaryWriter writer;
    writer.WriteHeader(kMagic, FileVersion);
    writer.WriteI32(static_cast<std::int32_t>(CollisionMode));
    writer.WriteCount(ConvexHulls.size());
    for (const HalfEdgeMesh& hull : ConvexHulls) {
        WriteHull(writer, hull);
    }
    writer.WriteCount(Nodes.size());
    for (const Node& node : Nodes) {
        writer.WriteBounds(node.AABB);
        writer.WriteI32(node.EscapeIndex);
        writer.WriteCount(node.Items.size());
        for (const int item : node.Items) {
            writer.WriteI32(item);
        }
    }
    // -1 stands for an absent list or absent ids.
    writer.WriteI32(InternalFaces ? static_cast<std::int32_t>(InternalFaces->size()) : -1);
    if (InternalFaces) {
        for (const InternalFaceIdCollection& collection : *InternalFaces) {
            writer.WriteI32(collection.FaceIds ? static_cast<std::int32_t>(collection.FaceIds->size()) : -1);
            if (collection.FaceIds) {
                for (const int id : *collection.FaceIds) {
                    writer.WriteI32(id);
                }
            }
        }
    }
    return writer.Bytes();
}

// Gives back a complete hierarchy or leaves by exception; in that case the unique_ptr frees the
// partly filled one.
std::unique_ptr<ConvexHullBVH> ConvexHullBVH::Load(std::span<const std::uint8_t> bytes) {
    BinaryReader reader(bytes, kKind);
    reader.ReadHeader(kMagic, FileVersion);
    auto bvh = std::make_unique<ConvexHullBVH>();

    const std::int32_t mode = reader.ReadI32();
    // The raw number is compared with the known modes before the cast, so CollisionMode cannot end
    // up outside the enum.
    if (mode != static_cast<std::int32_t>(Types::Quad) && mode != static_cast<std::int32_t>(Types::BoxString)) {
        reader.Fail("unknown collision mode " + std::to_string(mode));
    }
    bvh->CollisionMode = static_cast<Types>(mode);

    // Hulls vary in length, so 12 is only a lower bound for each; the centre alone takes that
    // much.
    const int hullCount = reader.ReadCount(12);
    bvh->ConvexHulls.reserve(static_cast<std::size_t>(hullCount));
    for (int k = 0; k < hullCount; ++k) {
        bvh->ConvexHulls.push_back(ReadHull(reader, k));
    }

    const int nodeCount = reader.ReadCount(kMinNodeBytes);
    bvh->Nodes.resize(static_cast<std::size_t>(nodeCount));
    for (int i = 0; i < nodeCount; ++i) {
        Node& node = bvh->Nodes[static_cast<std::size_t>(i)];
        const std::string name = "node " + std::to_string(i);
        node.AABB = reader.ReadBounds();
        if (node.AABB.extents.x < 0.0f || node.AABB.extents.y < 0.0f || node.AABB.extents.z < 0.0f) {
            reader.Fail(name + " has a box with negative extents");
        }
        // Queries only ever jump forward, which is what makes every walk end.
        node.EscapeIndex = reader.ReadIndex(nodeCount, true, name + " escape");
        // Node 3 may escape to 4 or beyond, or to -1, but not to itself or back to 2, which would
        // let a walk go round forever.
        if (node.EscapeIndex != -1 && node.EscapeIndex <= i) {
            reader.Fail(name + " escape index " + std::to_string(node.EscapeIndex) + " does not lie after the node");
        }
        const int itemCount = reader.ReadCount(4);
        node.Items.reserve(static_cast<std::size_t>(itemCount));
        for (int k = 0; k < itemCount; ++k) {
            // Queries index ConvexHulls with these items directly, so each must name one of the
            // hulls read above.
            node.Items.push_back(reader.ReadIndex(hullCount, false, name + " hull"));
        }
    }

    const std::int32_t listCount = reader.ReadI32();
    // At most one list per hull is accepted, since list k is matched with hull k below.
    if (listCount < -1 || listCount > hullCount) {
        reader.Fail("internal-face list count " + std::to_string(listCount) + " outside [-1, " +
                    std::to_string(hullCount) + "]");
    }
    // A count of 0 gives a present but empty collection, while -1 leaves the optional unset, so
    // the difference survives saving and loading.
    if (listCount >= 0) {
        bvh->InternalFaces.emplace(static_cast<std::size_t>(listCount));
        for (int k = 0; k < listCount; ++k) {
            const std::int32_t idCount = reader.ReadI32();
            if (idCount < -1) {
                reader.Fail("internal-face count " + std::to_string(idCount) + " of hull " + std::to_string(k) +
                            " is invalid");
            }
            if (idCount < 0) {
                continue;
            }
            auto& ids = (*bvh->InternalFaces)[static_cast<std::size_t>(k)].FaceIds.emplace();
            const int faceCount = static_cast<int>(bvh->ConvexHulls[static_cast<std::size_t>(k)].Faces.size());
            // Nothing is reserved from idCount, unlike the counts that came through ReadCount; the
            // list grows only as ids are read.
            for (int n = 0; n < idCount; ++n) {
                ids.push_back(reader.ReadIndex(faceCount, false, "hull " + std::to_string(k) + " internal face"));
            }
        }
    }
    reader.ExpectEnd();
    return bvh;
}

// The checks come first, so a refused call leaves the builder as it was. The result owns copies of
// the hulls and takes over internalFaces, so the caller's span need only last for the call.
std::unique_ptr<ConvexHullBVH> ConvexHullBVHBuilder::Create(
    std::span<const HalfEdgeMesh> convexHulls, ConvexHullBVH::Types collisionMode,
    std::optional<std::vector<ConvexHullBVH::InternalFaceIdCollection>> internalFaces) {
    if (convexHulls.empty()) {
        return nullptr;
    }
    for (std::size_t k = 0; k < convexHulls.size(); ++k) {
        if (const std::optional<std::string> fault = ConvexHullBVH::FindHullFault(convexHulls[k])) {
            throw std::invalid_argument("ConvexHullBVHBuilder: hull " + std::to_string(k) + ": " + *fault);
        }
    }
    if (const std::optional<std::string> fault = FindInternalFacesFault(convexHulls, internalFaces)) {
        throw std::invalid_argument("ConvexHullBVHBuilder: " + *fault);
    }

    // The builder's nodes hold bare indices, and CalculateItemsAABB and PartitionItems look the
    // hulls up through this member. It must be set before CreateBVHNodes, and it is emptied
    // afterwards because the span does not own the caller's hulls.
    ConvexHulls = convexHulls;
    std::vector<int> items(convexHulls.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i] = static_cast<int>(i);
    }
    std::vector<ConvexHullBVH::Node> nodes = CreateBVHNodes(items);
    ConvexHulls = {};
    if (nodes.empty()) {
        return nullptr;
    }
    auto bvh = std::make_unique<ConvexHullBVH>();
    bvh->Nodes = std::move(nodes);
    // Copied in input order, because the items in the nodes are indices into exactly this
    // sequence.
    bvh->ConvexHulls.assign(convexHulls.begin(), convexHulls.end());
    bvh->CollisionMode = collisionMode;
    bvh->InternalFaces = std::move(internalFaces);
    return bvh;
}

// Starts from the first hull's box, not from a default one, which would pull the origin into the
// result. Boxes spanning 4 to 6 and 8 to 10 on an axis give 4 to 10; starting from the zero box
// would give 0 to 10.
Bounds ConvexHullBVHBuilder::CalculateItemsAABB(std::span<const int> items) {
    if (items.empty()) {
        return Bounds();
    }
    Bounds box = ConvexHulls[static_cast<std::size_t>(items[0])].AABB;
    for (const int item : items.subspan(1)) {
        box.Encapsulate(ConvexHulls[static_cast<std::size_t>(item)].AABB);
    }
    return box;
}

// Sorts by box centre, so a hull that straddles the plane goes wholly to one side and no item is
// doubled. A signed distance of -0.5 goes to list 1, while 0 and 2 go to list 0. One list gains
// nothing when all centres lie on the same side.
void ConvexHullBVHBuilder::PartitionItems(std::span<const int> items, const Plane& partitionPlane,
                                          std::array<std::vector<int>, 2>& partitionedItems) {
    for (const int item : items) {
        const Vector3 centre = ConvexHulls[static_cast<std::size_t>(item)].AABB.center;
        partitionedItems[partitionPlane.CalculateDistanceToPlane(centre) < 0.0f ? 1 : 0].push_back(item);
    }
}

}  // namespace kiln
