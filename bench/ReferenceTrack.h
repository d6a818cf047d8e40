#pragma once

// The reference road of the physics benchmarks, built in code so that the
// figures compare with other physics engines on exactly the same geometry.
// Header-only so that tests can check the workload they share with bench/.

#include "engine/math/Mathf.h"
#include "engine/math/Vector3.h"
#include "engine/random/Random.h"
#include "physics/AABB.h"
#include "physics/HalfEdgeMesh.h"
#include "physics/HalfEdgeMeshBuilder.h"
#include "physics/IndexedTriangleMeshBVH.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kiln::reference {

// A closed loop about 6.35 km long. Centre line in polar form over theta in
// [0, 2 pi): radius 1000 + 50 sin(4 theta), height 6 sin(3 theta) + 2 sin(11 theta).
struct ReferenceRoad {
    static constexpr int SectionCount = 6250;
    static constexpr int VerticesPerSection = 5;
    static constexpr int TriangleCount = SectionCount * (VerticesPerSection - 1) * 2;  // 50,000
    static constexpr float Width = 12.0f;
    // The two edge vertices sit this much below the centre (a crown).
    static constexpr float CrownDrop = 0.08f;

    static float Radius(float theta) { return 1000.0f + 50.0f * engine::Mathf::Sin(4.0f * theta); }
    static float Height(float theta) {
        return 6.0f * engine::Mathf::Sin(3.0f * theta) + 2.0f * engine::Mathf::Sin(11.0f * theta);
    }
    static float SectionTheta(int section) {
        return 2.0f * engine::Mathf::PI * static_cast<float>(section) / static_cast<float>(SectionCount);
    }

    static engine::Vector3 CentreLine(float theta) {
        const float r = Radius(theta);
        return {r * engine::Mathf::Cos(theta), Height(theta), r * engine::Mathf::Sin(theta)};
    }
    // d(CentreLine)/d(theta).
    static engine::Vector3 Tangent(float theta) {
        const float r = Radius(theta);
        const float dr = 200.0f * engine::Mathf::Cos(4.0f * theta);
        const float dh = 18.0f * engine::Mathf::Cos(3.0f * theta) + 22.0f * engine::Mathf::Cos(11.0f * theta);
        const float c = engine::Mathf::Cos(theta);
        const float s = engine::Mathf::Sin(theta);
        return {dr * c - r * s, dh, dr * s + r * c};
    }
    // Along increasing theta, in the horizontal plane.
    static engine::Vector3 Forward(float theta) {
        const engine::Vector3 t = Tangent(theta);
        return engine::Vector3(t.x, 0.0f, t.z).Normalized();
    }
    // cross(up, forward) is right in this frame.
    static engine::Vector3 Right(float theta) { return engine::Vector3::Cross(engine::Vector3::Up(), Forward(theta)); }

    // Absolute coordinates; the road object sits at the origin unrotated.
    std::vector<engine::Vector3> Vertices;
    // Vertex index triplets, wound so that every face normal points up.
    std::vector<int> Triangles;

    static ReferenceRoad Make() {
        ReferenceRoad road;
        road.Vertices.reserve(SectionCount * VerticesPerSection);
        for (int section = 0; section < SectionCount; ++section) {
            const float theta = SectionTheta(section);
            const engine::Vector3 centre = CentreLine(theta);
            const engine::Vector3 right = Right(theta);
            for (int k = 0; k < VerticesPerSection; ++k) {
                const float across = -0.5f * Width + Width * static_cast<float>(k) /
                                                         static_cast<float>(VerticesPerSection - 1);
                const bool edge = k == 0 || k == VerticesPerSection - 1;
                road.Vertices.push_back(centre + right * across +
                                        engine::Vector3(0.0f, edge ? -CrownDrop : 0.0f, 0.0f));
            }
        }
        road.Triangles.reserve(TriangleCount * 3);
        for (int section = 0; section < SectionCount; ++section) {
            const int next = (section + 1) % SectionCount;
            for (int k = 0; k < VerticesPerSection - 1; ++k) {
                const int a = section * VerticesPerSection + k;
                const int b = a + 1;
                const int d = next * VerticesPerSection + k;
                const int c = d + 1;
                // (a, d, c) and (a, c, b): forward then right, so the normal is up.
                road.Triangles.insert(road.Triangles.end(), {a, d, c, a, c, b});
            }
        }
        return road;
    }

    std::unique_ptr<IndexedTriangleMeshBVH> BuildBVH() const {
        IndexedTriangleMeshBVHBuilder builder;
        builder.MaxAllowedDepth = 24.0f;
        return builder.Create(Vertices, Triangles);
    }

    // A uniformly drawn point of the road surface.
    engine::Vector3 RandomPoint(engine::Random& random) const {
        const int t = random.Next(TriangleCount);
        float u = random.NextSingle();
        float v = random.NextSingle();
        if (u + v > 1.0f) {
            u = 1.0f - u;
            v = 1.0f - v;
        }
        const engine::Vector3 a = Vertices[static_cast<std::size_t>(Triangles[static_cast<std::size_t>(t) * 3])];
        const engine::Vector3 b = Vertices[static_cast<std::size_t>(Triangles[static_cast<std::size_t>(t) * 3 + 1])];
        const engine::Vector3 c = Vertices[static_cast<std::size_t>(Triangles[static_cast<std::size_t>(t) * 3 + 2])];
        return a + (b - a) * u + (c - a) * v;
    }
};

// The walls: 250 convex hulls along each road edge, each spanning 25
// cross-sections so that neighbours touch end to end. A hull's 8 points are,
// at both of its ends, the road edge and a point 0.5 m further out, each
// 0.3 m below and 1.0 m above the road surface there.
struct ReferenceWalls {
    static constexpr int HullsPerSide = 250;
    static constexpr int SectionsPerHull = ReferenceRoad::SectionCount / HullsPerSide;  // 25
    static constexpr float Thickness = 0.5f;
    static constexpr float Below = 0.3f;
    static constexpr float Above = 1.0f;

    // The points in the corner order of a box (x along the road, y up, z
    // across: outward on the left wall, inward on the right one, so that the
    // box stays right-handed): 0 (-x,-y,+z), 1 (+x,-y,+z), 2 (+x,+y,+z),
    // 3 (-x,+y,+z), 4 (-x,-y,-z), 5 (+x,-y,-z), 6 (+x,+y,-z), 7 (-x,+y,-z).
    static std::array<engine::Vector3, 8> HullPoints(const ReferenceRoad& road, int hull, bool left) {
        static constexpr float Signs[8][3] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
                                              {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}};
        std::array<engine::Vector3, 8> points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const int section =
                (hull * SectionsPerHull + (Signs[i][0] > 0.0f ? SectionsPerHull : 0)) % ReferenceRoad::SectionCount;
            const float theta = ReferenceRoad::SectionTheta(section);
            const int edgeVertex = left ? 0 : ReferenceRoad::VerticesPerSection - 1;
            const engine::Vector3 edge =
                road.Vertices[static_cast<std::size_t>(section * ReferenceRoad::VerticesPerSection + edgeVertex)];
            // The left edge lies at -right, so outward is -right there and +right on the right.
            const engine::Vector3 outward = ReferenceRoad::Right(theta) * (left ? -1.0f : 1.0f);
            const bool outer = left ? Signs[i][2] > 0.0f : Signs[i][2] < 0.0f;
            const engine::Vector3 base = outer ? edge + outward * Thickness : edge;
            points[i] = base + engine::Vector3(0.0f, Signs[i][1] > 0.0f ? Above : -Below, 0.0f);
        }
        return points;
    }

    // The hull of HullPoints as our half-edge mesh, faces as a box has them.
    static HalfEdgeMesh HullMesh(const ReferenceRoad& road, int hull, bool left) {
        const std::array<engine::Vector3, 8> corners = HullPoints(road, hull, left);
        HalfEdgeMeshBuilder builder;
        for (int face = 0; face < 6; ++face) {
            std::array<engine::Vector3, 4> points;
            AABB::GetFace(static_cast<AABB::FaceNames>(face)).GetVerticies(corners, points);
            builder.AddFace(points);
        }
        std::optional<HalfEdgeMesh> mesh = builder.Compile();
        if (!mesh) throw std::runtime_error("wall hull " + std::to_string(hull) + " did not build");
        return std::move(*mesh);
    }
};

// The cars' inputs of the workload: full throttle, and steering from a
// pure-pursuit law aiming at the centre-line point 8 m + 0.6 s x speed ahead.
struct PurePursuit {
    static constexpr float BaseLookAhead = 8.0f;
    static constexpr float LookAheadTime = 0.6f;

    // The centre-line point to aim at from position, at speed (m/s).
    static engine::Vector3 Target(engine::Vector3 position, float speed) {
        const float theta = engine::Mathf::Atan2(position.z, position.x);
        const float lookAhead = BaseLookAhead + LookAheadTime * engine::Mathf::Abs(speed);
        return ReferenceRoad::CentreLine(theta + lookAhead / ReferenceRoad::Tangent(theta).Magnitude());
    }

    // The curvature (1/m, positive toward +x) of the arc from the car through
    // the target, given in the car's own frame (x right, z forward).
    static float Curvature(engine::Vector3 localTarget) {
        const float distanceSquared = localTarget.x * localTarget.x + localTarget.z * localTarget.z;
        if (!(distanceSquared > 0.0f)) return 0.0f;
        return 2.0f * localTarget.x / distanceSquared;
    }

    // The front wheels' angle in radians (positive toward +x) that puts the
    // rear axle on that arc: the input of a car steered by its wheels' angle.
    static float WheelAngle(engine::Vector3 localTarget, float wheelBase) {
        return engine::Mathf::Atan(wheelBase * Curvature(localTarget));
    }
};

// A ray cast straight down, 1.0 m long.
struct DownRay {
    engine::Vector3 Origin;
    static constexpr engine::Vector3 Direction{0.0f, -1.0f, 0.0f};
    static constexpr float Length = 1.0f;
};

// Starting 0.5 m above random points of the road. All but two of the million
// hit: those two points, drawn on an edge triangle next to the road's outer
// edge, round 10 to 20 micrometres beyond that edge at these kilometre-sized
// coordinates, so no triangle lies under them and the exact in-triangle test
// rightly misses (a test with an edge tolerance counts them as hits).
inline std::vector<DownRay> MakeHitRays(const ReferenceRoad& road, int count, std::int32_t seed) {
    engine::Random random(seed);
    std::vector<DownRay> rays(static_cast<std::size_t>(count));
    for (DownRay& ray : rays) {
        ray.Origin = road.RandomPoint(random) + engine::Vector3(0.0f, 0.5f, 0.0f);
    }
    return rays;
}

// Starting 3 m above random points of the road: every one ends 2 m short.
inline std::vector<DownRay> MakeNearMissRays(const ReferenceRoad& road, int count, std::int32_t seed) {
    engine::Random random(seed);
    std::vector<DownRay> rays(static_cast<std::size_t>(count));
    for (DownRay& ray : rays) {
        ray.Origin = road.RandomPoint(random) + engine::Vector3(0.0f, 3.0f, 0.0f);
    }
    return rays;
}

// One car's four wheel probes, the car moving 0.4 m along the centre line
// every four rays: wheels 0.75 m either side and 1.3 m ahead and behind, each
// probe starting 0.5 m above the centre-line height.
inline std::vector<DownRay> MakeWheelRays(int count) {
    std::vector<DownRay> rays;
    rays.reserve(static_cast<std::size_t>(count));
    float theta = 0.0f;
    const float offsets[4][2] = {{-0.75f, 1.3f}, {0.75f, 1.3f}, {-0.75f, -1.3f}, {0.75f, -1.3f}};
    while (static_cast<int>(rays.size()) < count) {
        const engine::Vector3 centre = ReferenceRoad::CentreLine(theta);
        const engine::Vector3 forward = ReferenceRoad::Forward(theta);
        const engine::Vector3 right = ReferenceRoad::Right(theta);
        for (int w = 0; w < 4 && static_cast<int>(rays.size()) < count; ++w) {
            DownRay ray;
            ray.Origin = centre + right * offsets[w][0] + forward * offsets[w][1] + engine::Vector3(0.0f, 0.5f, 0.0f);
            rays.push_back(ray);
        }
        theta += 0.4f / ReferenceRoad::Tangent(theta).Magnitude();
        if (theta >= 2.0f * engine::Mathf::PI) {
            theta -= 2.0f * engine::Mathf::PI;
        }
    }
    return rays;
}

}  // namespace kiln::reference
