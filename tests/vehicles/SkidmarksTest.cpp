#include <gtest/gtest.h>

#include "engine/rendering/MeshRenderer.h"
#include "tests/engine/SceneTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/Skidmarks.h"

namespace kiln {
namespace {

using engine::Color;
using engine::Vector3;

class SkidmarksTest : public engine::test::SceneTest {
protected:
    Skidmarks* Make(int materials) {
        engine::GameObject* object = engine::GameObject::Create("Skidmarks");
        object->SetActive(false);
        object->AddComponent<engine::MeshRenderer>();
        auto* marks = object->AddComponent<Skidmarks>();
        for (int i = 0; i < materials; ++i) marks->_materials.emplace_back("mat_skid_" + std::to_string(i));
        object->SetActive(true);
        return marks;
    }
    // A strip along +z, one mark per metre.
    int Lay(Skidmarks& marks, int count, int last = -1, float z0 = 0.0f, int material = 0) {
        for (int i = 0; i < count; ++i) {
            last = marks.AddSkidMark({0.0f, 0.0f, z0 + static_cast<float>(i)}, Vector3::Up(), Color::Black(), 1.0f,
                                     material, 0.2f, false, last);
        }
        return last;
    }
};

TEST_F(SkidmarksTest, AStripJoinsSectionsAndItsFirstQuadHasNoArea) {
    Skidmarks* marks = Make(4);
    const int first = marks->AddSkidMark({0, 0, 0}, Vector3::Up(), Color::Black(), 0.5f, 2, 0.2f, false, -1);
    const int second = marks->AddSkidMark({0, 0, 1}, Vector3::Up(), Color::Black(), 0.5f, 2, 0.2f, false, first);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    const auto& a = marks->GetSection(first);
    const auto& b = marks->GetSection(second);
    test::ExpectNear(b.Position, {0.0f, 0.02f, 1.0f});
    EXPECT_EQ(b.LastIndex, 0);
    EXPECT_EQ(b.Intensity, static_cast<std::uint8_t>(0.5f * 255.0f));
    // Moving +z with up as normal: the left edge lies at +x (cross(forward, up) = left in this frame).
    test::ExpectNear(b.PositionLeft, b.Position + Vector3::Cross(Vector3::Forward(), Vector3::Up()) * 0.2f);
    // The start takes the new section's edges, so the strip's first quad has no area.
    test::ExpectNear(a.PositionLeft, b.PositionLeft);
    test::ExpectNear(a.PositionRight, b.PositionRight);
    EXPECT_EQ(a.MaterialIndex, 2);

    marks->UploadMesh();
    const auto& mesh = marks->Mesh();
    EXPECT_EQ(mesh.subMeshCount(), 4);
    const std::vector<int>& block = mesh.GetTriangles(2);
    EXPECT_EQ(std::vector<int>(block.begin() + 6, block.begin() + 12), (std::vector<int>{4, 6, 5, 6, 7, 5}));
    for (int other : {0, 1, 3}) {
        const std::vector<int>& zeros = mesh.GetTriangles(other);
        EXPECT_EQ(std::vector<int>(zeros.begin() + 6, zeros.begin() + 12), std::vector<int>(6, 0)) << other;
    }
    EXPECT_EQ(mesh.uv[4].x, 0.0f);
    EXPECT_EQ(mesh.uv[5].x, 1.0f);
    EXPECT_EQ(mesh.colors[6].a, static_cast<std::uint8_t>(0.5f * 255.0f));
    EXPECT_EQ(mesh.bounds().Size().x, 10000.0f);
    EXPECT_FALSE(marks->MeshChanged());
}

TEST_F(SkidmarksTest, SpacingRingOverwriteAndFlip) {
    Skidmarks* marks = Make(1);
    // Closer than 0.5 m to the last mark: nothing added, the last index comes back...
    const int start = Lay(*marks, 2);
    EXPECT_EQ(marks->AddSkidMark({0, 0, 1.3f}, Vector3::Up(), Color::Black(), 1, 0, 0.2f, false, start), start);
    // ...except behind index 0, which skips the test.
    marks->Clear();
    const int zero = marks->AddSkidMark({0, 0, 0}, Vector3::Up(), Color::Black(), 1, 0, 0.2f, false, -1);
    EXPECT_EQ(zero, 0);
    EXPECT_EQ(marks->AddSkidMark({0, 0, 0.1f}, Vector3::Up(), Color::Black(), 1, 0, 0.2f, false, zero), 1);

    // The 1025th mark overwrites the first; a strip joined to the overwritten slot keeps joining to it.
    marks->Clear();
    const int last = Lay(*marks, 1025);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(marks->RingIndex(), 1);
    test::ExpectNear(marks->GetSection(0).Position, {0.0f, 0.02f, 1024.0f});
    EXPECT_EQ(marks->GetSection(0).LastIndex, 1023);

    // One block for fewer than two materials; u swapped behind a flipped section.
    marks->Clear();
    const int a = marks->AddSkidMark({0, 0, 0}, Vector3::Up(), Color::White(), 1, 3, 0.2f, true, -1);
    marks->AddSkidMark({0, 0, 1}, Vector3::Up(), Color::White(), 1, 3, 0.2f, true, a);
    marks->UploadMesh();
    EXPECT_EQ(marks->Mesh().subMeshCount(), 1);
    EXPECT_EQ(marks->Mesh().uv[4].x, 1.0f);
    EXPECT_EQ(marks->Mesh().uv[5].x, 0.0f);
}

TEST_F(SkidmarksTest, ClearZeroesEverySectionAndTheMesh) {
    Skidmarks* marks = Make(2);
    Lay(*marks, 10, -1, 0.0f, 1);
    marks->Clear();
    EXPECT_EQ(marks->RingIndex(), 0);
    EXPECT_EQ(marks->GetSection(3).LastIndex, 0);
    EXPECT_EQ(marks->GetSection(3).Intensity, 0);
    for (int block = 0; block < 2; ++block) {
        for (int index : marks->Mesh().GetTriangles(block)) ASSERT_EQ(index, 0);
    }
    for (const Vector3& v : marks->Mesh().vertices) ASSERT_EQ(v, Vector3::Zero());
    // The renderer got the material list.
    EXPECT_EQ(marks->gameObject()->GetComponent<engine::MeshRenderer>()->materials().size(), 2u);
}

}  // namespace
}  // namespace kiln
