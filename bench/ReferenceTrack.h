#pragma once

// The reference road of the physics benchmarks, built in code so that the
// figures compare with other physics engines on exactly the same geometry.
// Header-only so that tests can check the workload they share with bench/.

#include "engine/math/Mathf.h"
#include "engine/math/Vector3.h"
#include "engine/random/Random.h"
#include "physics/IndexedTriangleMeshBVH.h"

#include <cstdint>
#include <memory>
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

// A ray cast straight down, 1.0 m long.
struct DownRay {
    engine::Vector3 Origin;
    static constexpr engine::Vector3 Direction{0.0f, -1.0f, 0.0f};
    static constexpr float Length = 1.0f;
};

// Starting 0.5 m above random points of the road: every one hits.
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
