/*
 * Builds the reference road once and holds it to fixed figures: its triangle and vertex counts,
 * upward faces, a closed loop, the length and steepest grade along the centre line, and the shape
 * of one cross-section.
 */
#include "bench/ReferenceTrack.h"

#include "core/math/Plane.h"

#include <gtest/gtest.h>

namespace kiln {
namespace {

using engine::Vector3;
using reference::ReferenceRoad;

TEST(ReferenceRoad, KeepsTheWorkloadNumbers) {
    const ReferenceRoad road = ReferenceRoad::Make();
    ASSERT_EQ(road.Triangles.size(), 50000u * 3u);
    ASSERT_EQ(road.Vertices.size(), 6250u * 5u);

    // Every face points up, and the last sections join the first (a closed loop).
    bool joinsFirstSection = false;
    for (std::size_t t = 0; t < road.Triangles.size(); t += 3) {
        const Vector3 a = road.Vertices[static_cast<std::size_t>(road.Triangles[t])];
        const Vector3 b = road.Vertices[static_cast<std::size_t>(road.Triangles[t + 1])];
        const Vector3 c = road.Vertices[static_cast<std::size_t>(road.Triangles[t + 2])];
        ASSERT_GT(Plane::FromTriangle(a, b, c).Normal.y, 0.99f) << "triangle " << t / 3;
        // Vertices are stored five to a section, so an index below 5 lies in section 0; from 49996
        // on, only the last four triangles are looked at.
        if (t / 3 >= 49996 && road.Triangles[t + 1] < 5) {
            joinsFirstSection = true;
        }
    }
    EXPECT_TRUE(joinsFirstSection);

    float length = 0.0f;
    float steepest = 0.0f;
    for (int s = 0; s < ReferenceRoad::SectionCount; ++s) {
        const Vector3 here = road.Vertices[static_cast<std::size_t>(s * 5 + 2)];
        // Vertex 2 of the five is the centre one; the modulo takes the last section's neighbour to
        // section 0, so the closing step counts too.
        const Vector3 next = road.Vertices[static_cast<std::size_t>(((s + 1) % ReferenceRoad::SectionCount) * 5 + 2)];
        const float step = Vector3::Distance(here, next);
        EXPECT_NEAR(step, 1.0f, 0.1f);
        length += step;
        steepest = engine::Mathf::Max(steepest, engine::Mathf::Abs(next.y - here.y) / step);
    }
    // 6350 m over 6250 steps is a mean of 1.016 m, within the tolerance asked of each step.
    EXPECT_NEAR(length, 6350.0f, 10.0f);
    EXPECT_NEAR(steepest, 0.039f, 0.002f);

    // 12 m across, the edges 8 cm below the centre.
    const Vector3 left = road.Vertices[0];
    const Vector3 centre = road.Vertices[2];
    const Vector3 right = road.Vertices[4];
    EXPECT_NEAR(Vector3::Distance(Vector3(left.x, 0, left.z), Vector3(right.x, 0, right.z)), 12.0f, 1e-3f);
    EXPECT_NEAR(centre.y - left.y, 0.08f, 1e-5f);
    EXPECT_NEAR(centre.y - right.y, 0.08f, 1e-5f);
}

}  // namespace
}  // namespace kiln
