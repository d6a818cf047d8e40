/*
 * Works from cheap rejection to contacts: a sphere test against the first hull's faces, then both
 * hulls' face planes, then the edge pairs, and a positive separation at any stage ends the work.
 * Otherwise the greatest separation, zero or negative, picks the axis stored in the query. An edge
 * axis gives one contact; a face axis gives the sunken corners of a clipped polygon. The query's
 * indices mean something only for the same hulls in the same order, so the contact step must
 * follow the separation step with unchanged arguments.
 */
#include "physics/ConvexHullConvexHullCollisionAlgorithm.h"

#include "core/math/Vector3Utils.h"
#include "engine/math/Mathf.h"
#include "physics/Collisions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kiln {

using engine::Mathf;
using engine::Vector3;

namespace {

// The arcs of two edges on the Gauss maps must cross exactly. Snapping the
// dot products to zero below a tolerance (0.1 was the tuned value) rejects
// true Minkowski faces near a face normal: on random box pairs it reported
// boxes up to 11 cm apart as overlapping and chose axes up to 15 cm too deep.
constexpr float kMinkowskiFaceThreshold = 0.0f;

// An edge's VertexId names the vertex it starts from; its end is the start of the next half-edge.
// The position is in the hull's local space.
Vector3 VertexPosition(const HalfEdgeMesh& hull, const HalfEdgeMesh::HalfEdge& edge) {
    return hull.Vertices[static_cast<std::size_t>(edge.VertexId)].Position;
}

Vector3 FaceNormal(const HalfEdgeMesh& hull, int faceId) {
    return hull.Faces[static_cast<std::size_t>(faceId)].Normal();
}

}  // namespace

// Index1 counts into the Faces of the hull named by referenceHullIndex. If the scan found no face
// it stays -1, which CalculateFaceContacts turns away.
ConvexHullConvexHullCollisionAlgorithm::SeparationQuery
ConvexHullConvexHullCollisionAlgorithm::SeparationQuery::CreateFromFaceQuery(int referenceHullIndex,
                                                                             const FaceQuery& query) {
    SeparationQuery q;
    q.ReferenceHullIndex = referenceHullIndex;
    q.FeatureType = kiln::ConvexHullConvexHullCollisionAlgorithm::FeatureType::Face;
    q.Index1 = query.FaceIndex;
    q.Index2 = -1;
    q.Separation = query.Separation;
    return q;
}

ConvexHullConvexHullCollisionAlgorithm::SeparationQuery
ConvexHullConvexHullCollisionAlgorithm::SeparationQuery::CreateFromEdgeQuery(const EdgeQuery& query) {
    SeparationQuery q;
    // With -1 the query matches neither hull's face checks. Index1 counts into the first hull's
    // Edges and Index2 into the second's.
    q.ReferenceHullIndex = -1;
    q.FeatureType = kiln::ConvexHullConvexHullCollisionAlgorithm::FeatureType::Edge;
    q.Index1 = query.Edge1Index;
    q.Index2 = query.Edge2Index;
    q.Separation = query.Separation;
    return q;
}

// True does not promise a contact: the manifold may be full, or clipping may leave no corner below
// the reference face. The span is kept as a view, so the caller's index list must stay alive while
// later Overlap calls may read it.
bool ConvexHullConvexHullCollisionAlgorithm::Test(const HalfEdgeMesh& convexHull1,
                                                  const TransformFrame& convexHull1Transform,
                                                  const HalfEdgeMesh& convexHull2,
                                                  const TransformFrame& convexHull2Transform,
                                                  CollisionManifold& manifold,
                                                  std::span<const int> convexHull1NonCollidableFaceIndices) {
    mNonCollidableFaceIndices = convexHull1NonCollidableFaceIndices;
    if (!CalculateConvexHullAgainstConvexHullSeparation(convexHull1, convexHull1Transform, convexHull2,
                                                        convexHull2Transform, mLastSeparationQuery)) {
        return false;
    }
    CalculateConvexHullAgainstConvexHullContacts(convexHull1, convexHull1Transform, convexHull2, convexHull2Transform,
                                                 mLastSeparationQuery, manifold);
    return true;
}

bool ConvexHullConvexHullCollisionAlgorithm::Overlap(const HalfEdgeMesh& convexHull1,
                                                     const TransformFrame& convexHull1Transform,
                                                     const HalfEdgeMesh& convexHull2,
                                                     const TransformFrame& convexHull2Transform) {
    return CalculateConvexHullAgainstConvexHullSeparation(convexHull1, convexHull1Transform, convexHull2,
                                                          convexHull2Transform, mLastSeparationQuery);
}

// faceId must belong to the first hull: the list carries no hull marker, so a face number of the
// second hull could match by coincidence.
bool ConvexHullConvexHullCollisionAlgorithm::IsInternalFace(int faceId) const {
    return std::find(mNonCollidableFaceIndices.begin(), mNonCollidableFaceIndices.end(), faceId) !=
           mNonCollidableFaceIndices.end();
}

ConvexHullConvexHullCollisionAlgorithm::FaceQuery ConvexHullConvexHullCollisionAlgorithm::CalculateFaceOverlap(
    const HalfEdgeMesh& hullA, const TransformFrame& transformA, const HalfEdgeMesh& hullB,
    const TransformFrame& transformB, bool stopWhenApart) {
    FaceQuery best{-1, Mathf::NegativeInfinity};
    for (std::size_t i = 0; i < hullA.Faces.size(); ++i) {
        const Plane plane = transformA.TransformPlane(hullA.Faces[i].Plane);
        // The vertex of hullB farthest against the plane's normal lies deepest behind it. The
        // search direction goes into hullB's local space, where the vertices are stored.
        const Vector3 direction = transformB.InverseTransformDirection(-plane.Normal);
        const Vector3 support = transformB.TransformPoint(hullB.CalculateSupport(direction));
        const float separation = plane.CalculateDistanceToPlane(support);
        // The greatest separation is the shallowest overlap. For boxes of half width 1 centred at
        // x = 0 and x = 1.5, the +x face gives 0.5 - 1 = -0.5, the y and z faces -2 and the -x
        // face -3.5, so +x is kept. On a tie the lower index stays.
        if (separation > best.Separation) {
            best = {static_cast<int>(i), separation};
            if (stopWhenApart && separation > 0.0f) {
                break;
            }
        }
    }
    return best;
}

bool ConvexHullConvexHullCollisionAlgorithm::ClearlyApartByFace(const HalfEdgeMesh& hullA,
                                                                const TransformFrame& transformA,
                                                                const HalfEdgeMesh& hullB,
                                                                const TransformFrame& transformB) {
    // The Frobenius norm of the linear part bounds how far any local offset
    // can stretch, so the sphere holds every vertex of hullB whatever the scale.
    const engine::Matrix4x4& m = transformB.LocalToWorld;
    // A pure rotation sums to 3, which enlarges the radius about 1.73 times. Too large a sphere
    // only misses a rejection; too small a one could reject touching hulls.
    float stretch = 0.0f;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) stretch += m.m[row][column] * m.m[row][column];
    }
    // The box from the vertices themselves: a stored one may not match them.
    // A first vertex that is not finite leads the support scan astray: no claim then.
    if (hullB.Vertices.empty() || !std::isfinite(hullB.Vertices.front().Position.SqrMagnitude())) {
        return false;
    }
    Vector3 low = hullB.Vertices.front().Position;
    Vector3 high = low;
    for (const HalfEdgeMesh::Vertex& v : hullB.Vertices) {
        low = Vector3::Min(low, v.Position);
        high = Vector3::Max(high, v.Position);
    }
    const Vector3 centre = transformB.TransformPoint((low + high) * 0.5f);
    const float radius = ((high - low) * 0.5f).Magnitude() * Mathf::Sqrt(stretch);
    // The face scan rounds at the scale of the coordinates: a millimetre
    // per ten metres of distance from the origin, and a centimetre besides.
    const float slack = radius + 0.01f + 1e-4f * (centre.Magnitude() + radius);
    for (const HalfEdgeMesh::Face& face : hullA.Faces) {
        const Plane plane = transformA.TransformPlane(face.Plane);
        const float length = plane.Normal.Magnitude();
        // The distance grows with the normal's length, so the slack is multiplied by it. With
        // radius 1 and a centre 20 from the origin, slack is 1 + 0.01 + 0.0021 = 1.0121. A NaN
        // compares false and claims nothing.
        if (plane.CalculateDistanceToPlane(centre) > length * slack + 1e-4f * Mathf::Abs(plane.D)) {
            return true;
        }
    }
    return false;
}

ConvexHullConvexHullCollisionAlgorithm::EdgeQuery ConvexHullConvexHullCollisionAlgorithm::CalculateEdgeOverlap(
    const HalfEdgeMesh& hull1, const TransformFrame& transform1, const HalfEdgeMesh& hull2,
    const TransformFrame& transform2) {
    // The inner loop needs the second hull's directions and normals in world
    // space for every edge pair; take them once when they fit the buffers.
    const bool cached = hull2.Edges.size() <= 2 * static_cast<std::size_t>(kCachedEdgeCount) &&
                        hull2.Faces.size() <= static_cast<std::size_t>(kCachedFaceCount);
    if (cached) {
        for (std::size_t f = 0; f < hull2.Faces.size(); ++f) {
            // Negated because the Minkowski difference holds the second hull mirrored.
            mNegatedWorldFaceNormals2[f] = -transform2.TransformDirection(hull2.Faces[f].Normal());
        }
        for (std::size_t j = 0; j < hull2.Edges.size(); j += 2) {
            mWorldEdgeDirections2[j / 2] = transform2.TransformDirection(hull2.Edges[j].Direction);
        }
    }
    const auto direction2 = [&](std::size_t j) {
        return cached ? mWorldEdgeDirections2[j / 2] : transform2.TransformDirection(hull2.Edges[j].Direction);
    };
    const auto negatedNormal2 = [&](int faceId) {
        return cached ? mNegatedWorldFaceNormals2[static_cast<std::size_t>(faceId)]
                      : -transform2.TransformDirection(FaceNormal(hull2, faceId));
    };

    EdgeQuery best{-1, -1, Mathf::NegativeInfinity};
    const Vector3 center1 = transform1.TransformPoint(hull1.Center);
    // Steps of two take one half-edge of each pair, which relies on both halves lying side by side
    // in Edges; the j / 2 cache slots rest on the same layout.
    for (std::size_t i = 0; i < hull1.Edges.size(); i += 2) {
        const HalfEdgeMesh::HalfEdge& edge1 = hull1.Edges[i];
        // An open edge bounds one face only: it has no arc on the Gauss map.
        if (edge1.PairId < 0) {
            continue;
        }
        const Vector3 d1 = transform1.TransformDirection(edge1.Direction);
        const Vector3 a = transform1.TransformDirection(FaceNormal(hull1, edge1.FaceId));
        const Vector3 b = transform1.TransformDirection(FaceNormal(hull1, hull1.Edges[edge1.PairId].FaceId));
        const Vector3 p1 = transform1.TransformPoint(VertexPosition(hull1, edge1));
        for (std::size_t j = 0; j < hull2.Edges.size(); j += 2) {
            const HalfEdgeMesh::HalfEdge& edge2 = hull2.Edges[j];
            if (edge2.PairId < 0) {
                continue;
            }
            const Vector3 d2 = direction2(j);
            // Parallel edges have no usable cross product for an axis, so such pairs are left to
            // the face tests.
            if (Vector3Utils::AreParallel(d1, d2, 0.9999f)) {
                continue;
            }
            const Vector3 c = negatedNormal2(edge2.FaceId);
            const Vector3 d = negatedNormal2(hull2.Edges[edge2.PairId].FaceId);
            // A pair whose arcs do not cross gives an axis that does not support both hulls, and
            // its distance could pass for a gap that is not there.
            if (!Collisions::IsMinkowskiFace(d1, d2, a, b, c, d, kMinkowskiFaceThreshold)) {
                continue;
            }
            const Vector3 p2 = transform2.TransformPoint(VertexPosition(hull2, edge2));
            // The start points stand for whole edges, since all points of an edge lie equally far
            // along an axis perpendicular to it. The centre is passed because a cross product
            // alone does not tell which way is outward.
            const float separation = Collisions::DistanceBetweenEdges(d1, p1, d2, p2, center1);
            if (separation > best.Separation) {
                best = {static_cast<int>(i), static_cast<int>(j), separation};
            }
        }
    }
    return best;
}

bool ConvexHullConvexHullCollisionAlgorithm::CalculateConvexHullAgainstConvexHullSeparation(
    const HalfEdgeMesh& hull1, const TransformFrame& transform1, const HalfEdgeMesh& hull2,
    const TransformFrame& transform2, SeparationQuery& query) {
    // Cleared first, so a call that ends early leaves no answer from the previous pair. A
    // rejection for an internal face comes later and leaves the chosen axis in place.
    query = SeparationQuery{};
    // A hull without faces (a failed build) overlaps nothing.
    if (hull1.Faces.empty() || hull2.Faces.empty()) {
        // Without this check the scan of an empty hull would keep negative infinity, which is not
        // positive, and the pair would count as overlapping.
        return false;
    }
    // Apart on any face axis is all that matters: stop the scans there.
    if (ClearlyApartByFace(hull1, transform1, hull2, transform2)) {
        return false;
    }
    // Stopping early costs no accuracy: a positive value ends the method, and any other means that
    // every face was scanned, so it is the true maximum.
    const FaceQuery f1 = CalculateFaceOverlap(hull1, transform1, hull2, transform2, true);
    if (f1.Separation > 0.0f) {
        return false;
    }
    const FaceQuery f2 = CalculateFaceOverlap(hull2, transform2, hull1, transform1, true);
    if (f2.Separation > 0.0f) {
        return false;
    }
    // Hulls can overlap on every face axis and still be apart where two edges cross. This scan
    // comes last because its work grows with the product of the edge counts.
    const EdgeQuery e = CalculateEdgeOverlap(hull1, transform1, hull2, transform2);
    if (e.Separation > 0.0f) {
        return false;
    }

    // Separations of -0.05, -0.02 and -0.03 for f1, f2 and e choose the second hull's face. The
    // first hull's face wins its ties, but an edge pair equal to f2 and above f1 is taken before
    // f2.
    if (f1.Separation >= f2.Separation && f1.Separation >= e.Separation) {
        query = SeparationQuery::CreateFromFaceQuery(0, f1);
    } else if (f2.Separation > f1.Separation && f2.Separation > e.Separation) {
        query = SeparationQuery::CreateFromFaceQuery(1, f2);
    } else {
        query = SeparationQuery::CreateFromEdgeQuery(e);
    }

    // Faces of the first hull that touch a neighbouring hull produce no contacts.
    if (query.FeatureType == FeatureType::Face) {
        if (query.ReferenceHullIndex == 0 && IsInternalFace(query.Index1)) {
            return false;
        }
    } else if (query.Index1 >= 0) {
        // One internal face beside the edge is enough to drop the pair. PairId can index Edges
        // here because CalculateEdgeOverlap skips open edges.
        const HalfEdgeMesh::HalfEdge& edge = hull1.Edges[static_cast<std::size_t>(query.Index1)];
        if (IsInternalFace(edge.FaceId) || IsInternalFace(hull1.Edges[static_cast<std::size_t>(edge.PairId)].FaceId)) {
            return false;
        }
    }
    return true;
}

void ConvexHullConvexHullCollisionAlgorithm::CalculateConvexHullAgainstConvexHullContacts(
    const HalfEdgeMesh& hull1, const TransformFrame& transform1, const HalfEdgeMesh& hull2,
    const TransformFrame& transform2, const SeparationQuery& query, CollisionManifold& manifold) {
    if (query.FeatureType == FeatureType::Edge) {
        CalculateEdgeContact(hull1, transform1, hull2, transform2, query, manifold);
    } else {
        CalculateFaceContacts(hull1, transform1, hull2, transform2, query, manifold);
    }
}

void ConvexHullConvexHullCollisionAlgorithm::CalculateEdgeContact(
    const HalfEdgeMesh& hull1, const TransformFrame& transform1, const HalfEdgeMesh& hull2,
    const TransformFrame& transform2, const SeparationQuery& query, CollisionManifold& manifold) {
    if (query.Index1 < 0 || query.Index2 < 0 || !manifold.HasSpace()) {
        return;
    }
    const HalfEdgeMesh::HalfEdge& edge1 = hull1.Edges[static_cast<std::size_t>(query.Index1)];
    const HalfEdgeMesh::HalfEdge& edge2 = hull2.Edges[static_cast<std::size_t>(query.Index2)];
    const Vector3 start1 = transform1.TransformPoint(VertexPosition(hull1, edge1));
    const Vector3 end1 = transform1.TransformPoint(VertexPosition(hull1, hull1.Edges[edge1.NextId]));
    const Vector3 start2 = transform2.TransformPoint(VertexPosition(hull2, edge2));
    const Vector3 end2 = transform2.TransformPoint(VertexPosition(hull2, hull2.Edges[edge2.NextId]));
    Vector3 c1;
    Vector3 c2;
    Collisions::ClosestPointsOnTwoLineSegments(start1, end1, start2, end2, c1, c2);
    // In an overlap the first hull's edge has passed beyond the second's, so c1 - c2 points from
    // the first hull toward the second. Closest points 0.03 apart give a depth of -0.03, placed at
    // the chassis's point c2.
    manifold.AddContact({c2, (c1 - c2).Normalized(), -Vector3::Distance(c1, c2)});
}

void ConvexHullConvexHullCollisionAlgorithm::CalculateFaceContacts(
    const HalfEdgeMesh& hull1, const TransformFrame& transform1, const HalfEdgeMesh& hull2,
    const TransformFrame& transform2, const SeparationQuery& query, CollisionManifold& manifold) {
    const bool referenceIsHull2 = query.ReferenceHullIndex == 1;
    const HalfEdgeMesh& reference = referenceIsHull2 ? hull2 : hull1;
    const TransformFrame& referenceTransform = referenceIsHull2 ? transform2 : transform1;
    const HalfEdgeMesh& incident = referenceIsHull2 ? hull1 : hull2;
    const TransformFrame& incidentTransform = referenceIsHull2 ? transform1 : transform2;
    if (query.Index1 < 0 || static_cast<std::size_t>(query.Index1) >= reference.Faces.size()) {
        return;
    }
    const HalfEdgeMesh::Face& referenceFace = reference.Faces[static_cast<std::size_t>(query.Index1)];
    const Vector3 referenceNormal = referenceTransform.TransformDirection(referenceFace.Normal());

    // The incident face is the one most anti-parallel to the reference normal.
    int incidentFaceId = -1;
    float minDot = Mathf::Infinity;
    for (std::size_t f = 0; f < incident.Faces.size(); ++f) {
        const float d = Vector3::Dot(incidentTransform.TransformDirection(incident.Faces[f].Normal()), referenceNormal);
        if (d < minDot) {
            minDot = d;
            incidentFaceId = static_cast<int>(f);
        }
    }
    // A reference face of the first hull was checked during separation. When the first hull is the
    // incident one, its face is known only now and needs its own check.
    if (incidentFaceId < 0 || (referenceIsHull2 && IsInternalFace(incidentFaceId))) {
        return;
    }

    // The incident polygon in the reference hull's local space. A face with
    // more corners than the buffer holds keeps its first ClipBufferSize
    // corners: a convex sub-polygon, so its contacts stay on the face.
    const HalfEdgeMesh::Face& incidentFace = incident.Faces[static_cast<std::size_t>(incidentFaceId)];
    int count = 0;
    int he = incidentFace.HalfEdgeId;
    do {
        const HalfEdgeMesh::HalfEdge& edge = incident.Edges[static_cast<std::size_t>(he)];
        mInputVertices[static_cast<std::size_t>(count++)] =
            referenceTransform.InverseTransformPoint(incidentTransform.TransformPoint(VertexPosition(incident, edge)));
        he = edge.NextId;
    } while (he != incidentFace.HalfEdgeId && count < ClipBufferSize);

    // Clip by the reference face's side planes, whose normals point into the face.
    std::span<Vector3> input(mInputVertices);
    std::span<Vector3> output(mOutputVertices);
    he = referenceFace.HalfEdgeId;
    // Bounds the walk should the NextId links never lead back to the first half-edge.
    std::size_t steps = 0;
    do {
        const HalfEdgeMesh::HalfEdge& edge = reference.Edges[static_cast<std::size_t>(he)];
        // A face normal of (0, 0, 1) and an edge along (1, 0, 0) give (0, 1, 0). Each cut adds at
        // most one corner to a convex polygon, so four corners cut by four sides come to 8 at
        // most.
        const Vector3 normal = Vector3::Cross(referenceFace.Normal(), edge.Direction);
        const Plane sidePlane = Plane::FromNormal(normal, Vector3::Dot(normal, VertexPosition(reference, edge)));
        int outputCount = 0;
        Collisions::Clip(input, count, sidePlane, output, outputCount);
        // Only the spans trade places: each cut reads the result of the one before, and the final
        // polygon ends up in input.
        std::swap(input, output);
        count = outputCount;
        he = edge.NextId;
    } while (he != referenceFace.HalfEdgeId && ++steps < reference.Edges.size());

    const Plane worldReferencePlane = referenceTransform.TransformPlane(referenceFace.Plane);
    for (int i = 0; i < count; ++i) {
        const Vector3 point = input[static_cast<std::size_t>(i)];
        if (referenceFace.Plane.CalculateDistanceToPlane(point) >= 0.0f || !manifold.HasSpace()) {
            continue;
        }
        const Vector3 worldPoint = referenceTransform.TransformPoint(point);
        const float depth = worldReferencePlane.CalculateDistanceToPlane(worldPoint);
        Contact contact{worldPoint, referenceNormal, depth};
        // depth is negative, so subtracting it moves the point outward: at -0.02 the point moves
        // 0.02 along the chassis normal, up to the face.
        if (referenceIsHull2) {
            // Onto the chassis face, with the normal again from the first hull toward the second.
            contact.Point = worldPoint - referenceNormal * depth;
            contact.Normal = -referenceNormal;
        }
        manifold.AddContact(contact);
    }
}

}  // namespace kiln
