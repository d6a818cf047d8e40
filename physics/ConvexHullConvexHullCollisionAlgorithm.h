#pragma once

#include "engine/math/Vector3.h"
#include "physics/CollisionManifold.h"
#include "physics/HalfEdgeMesh.h"
#include "physics/TransformFrame.h"

#include <array>
#include <span>

namespace kiln {

// Whether two convex hulls under their own transforms overlap, by separating
// axes over both hulls' face normals and the edge pairs that form a face of
// the Minkowski difference, and their contact points. The first hull is the
// environment's (box or wall), the second the car's chassis; contact normals
// point from the first toward the second. One object serves one test at a
// time: it keeps the last query and its clip buffers.
class ConvexHullConvexHullCollisionAlgorithm {
public:
    static constexpr int ClipBufferSize = 8;

    struct FaceQuery {
        int FaceIndex = -1;
        float Separation = 0.0f;
    };
    struct EdgeQuery {
        int Edge1Index = -1;
        int Edge2Index = -1;
        float Separation = 0.0f;
    };
    enum class FeatureType { Face = 0, Edge = 1 };
    // A cleared query (all fields 0) reads as a face query on face 0 of the first hull.
    struct SeparationQuery {
        int ReferenceHullIndex = 0;  // 0: a face of the first hull, 1: of the second, -1: an edge pair
        kiln::ConvexHullConvexHullCollisionAlgorithm::FeatureType FeatureType = FeatureType::Face;
        int Index1 = 0;
        int Index2 = 0;
        float Separation = 0.0f;

        static SeparationQuery CreateFromFaceQuery(int referenceHullIndex, const FaceQuery& query);
        static SeparationQuery CreateFromEdgeQuery(const EdgeQuery& query);
    };

    // Overlap on every axis, and the chosen axis is not one of the first
    // hull's internal faces: adds contacts to manifold (while it has space)
    // and answers true. Touching (separation exactly 0) counts as overlap.
    bool Test(const HalfEdgeMesh& convexHull1, const TransformFrame& convexHull1Transform,
              const HalfEdgeMesh& convexHull2, const TransformFrame& convexHull2Transform, CollisionManifold& manifold,
              std::span<const int> convexHull1NonCollidableFaceIndices);
    // The separation test alone, with the internal faces left by the last Test.
    bool Overlap(const HalfEdgeMesh& convexHull1, const TransformFrame& convexHull1Transform,
                 const HalfEdgeMesh& convexHull2, const TransformFrame& convexHull2Transform);
    // The same under scene transforms.
    bool Test(const HalfEdgeMesh& convexHull1, const engine::Transform& convexHull1Transform,
              const HalfEdgeMesh& convexHull2, const engine::Transform& convexHull2Transform,
              CollisionManifold& manifold, std::span<const int> convexHull1NonCollidableFaceIndices) {
        return Test(convexHull1, TransformFrame::FromTransform(convexHull1Transform), convexHull2,
                    TransformFrame::FromTransform(convexHull2Transform), manifold, convexHull1NonCollidableFaceIndices);
    }
    bool Overlap(const HalfEdgeMesh& convexHull1, const engine::Transform& convexHull1Transform,
                 const HalfEdgeMesh& convexHull2, const engine::Transform& convexHull2Transform) {
        return Overlap(convexHull1, TransformFrame::FromTransform(convexHull1Transform), convexHull2,
                       TransformFrame::FromTransform(convexHull2Transform));
    }

    bool CalculateConvexHullAgainstConvexHullSeparation(const HalfEdgeMesh& hull1, const TransformFrame& transform1,
                                                        const HalfEdgeMesh& hull2, const TransformFrame& transform2,
                                                        SeparationQuery& query);
    // The face of hullA whose plane lies farthest from hullB's support point.
    // With stopWhenApart the scan ends at the first face that separates the
    // hulls: the answer is then positive, though not always the greatest.
    static FaceQuery CalculateFaceOverlap(const HalfEdgeMesh& hullA, const TransformFrame& transformA,
                                          const HalfEdgeMesh& hullB, const TransformFrame& transformB,
                                          bool stopWhenApart = false);
    // True when a face plane of hullA keeps a sphere round hullB's bounds wholly
    // in front, with room to spare for rounding: the face scan would then find
    // that face apart too. False says nothing.
    static bool ClearlyApartByFace(const HalfEdgeMesh& hullA, const TransformFrame& transformA,
                                   const HalfEdgeMesh& hullB, const TransformFrame& transformB);
    EdgeQuery CalculateEdgeOverlap(const HalfEdgeMesh& hull1, const TransformFrame& transform1,
                                   const HalfEdgeMesh& hull2, const TransformFrame& transform2);
    void CalculateConvexHullAgainstConvexHullContacts(const HalfEdgeMesh& hull1, const TransformFrame& transform1,
                                                      const HalfEdgeMesh& hull2, const TransformFrame& transform2,
                                                      const SeparationQuery& query, CollisionManifold& manifold);

    const SeparationQuery& LastSeparationQuery() const { return mLastSeparationQuery; }

private:
    bool IsInternalFace(int faceId) const;
    void CalculateFaceContacts(const HalfEdgeMesh& hull1, const TransformFrame& transform1, const HalfEdgeMesh& hull2,
                               const TransformFrame& transform2, const SeparationQuery& query,
                               CollisionManifold& manifold);
    static void CalculateEdgeContact(const HalfEdgeMesh& hull1, const TransformFrame& transform1,
                                     const HalfEdgeMesh& hull2, const TransformFrame& transform2,
                                     const SeparationQuery& query, CollisionManifold& manifold);

    // The second hull's world edge directions and negated face normals,
    // taken once per edge test when the hull fits (the chassis does).
    static constexpr int kCachedEdgeCount = 32;
    static constexpr int kCachedFaceCount = 32;
    std::array<engine::Vector3, kCachedEdgeCount> mWorldEdgeDirections2{};
    std::array<engine::Vector3, kCachedFaceCount> mNegatedWorldFaceNormals2{};

    std::array<engine::Vector3, ClipBufferSize> mInputVertices{};
    std::array<engine::Vector3, ClipBufferSize> mOutputVertices{};
    SeparationQuery mLastSeparationQuery;
    std::span<const int> mNonCollidableFaceIndices;
};

}  // namespace kiln
