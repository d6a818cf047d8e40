/*
 * Applies shear and corner-offset effects to a 200 x 100 image centred on its origin and compares
 * the resulting vertices with hand-calculated ones. Most checks go through a mesh rebuild, which
 * runs the attached effect; the others call ModifyMesh directly on a vertex list.
 */
#include <gtest/gtest.h>

#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RectTransform.h"
#include "engine/ui/Graphic.h"
#include "tests/support/AllocationCounter.h"
#include "ui/widgets/MeshEffects.h"

namespace kiln {
namespace {

class MeshEffectsTest : public ::testing::Test {
protected:
    MeshEffectsTest() {
        object = engine::GameObject::Create<engine::RectTransform>("Banner");
        static_cast<engine::RectTransform*>(object->transform())->SetSizeDelta({200.0f, 100.0f});
        image = object->AddComponent<engine::Image>();
    }
    // Corners after the rebuild: bottom-left, top-left, top-right, bottom-right.
    engine::Vector3 Corner(int index) {
        engine::RebuildGraphicMesh(*image, vertices);
        return vertices.Vertices()[static_cast<std::size_t>(index)].position;
    }

    engine::Engine engine;
    engine::GameObject* object = nullptr;
    engine::Image* image = nullptr;
    engine::UIVertexList vertices;
};

TEST_F(MeshEffectsTest, ShearMovesTheEdgesByMode) {
    auto* shear = object->AddComponent<ShearImage>();
    // The tangent of 45 degrees is 1, so an edge 50 above or below the centre shifts sideways by
    // 50.
    shear->SetAngle(45.0f);
    EXPECT_NEAR(Corner(1).x, -100.0f + 50.0f, 1e-3f);  // top edge right
    EXPECT_NEAR(Corner(0).x, -100.0f - 50.0f, 1e-3f);  // bottom edge left

    shear->SetMode(ShearImage::TransformationMode::Shrink);
    EXPECT_NEAR(Corner(0).x, -100.0f, 1e-3f);          // bottom-left stays
    EXPECT_NEAR(Corner(1).x, -100.0f + 100.0f, 1e-3f);  // top-left moves by h·t
    EXPECT_NEAR(Corner(3).x, 100.0f - 100.0f, 1e-3f);

    const int dirty = image->verticesDirtyCount();
    shear->SetMode(ShearImage::TransformationMode::Shrink);
    EXPECT_EQ(image->verticesDirtyCount(), dirty);  // unchanged mode: no rebuild
    // The angle is limited to 89 because the tangent grows without bound towards 90.
    shear->SetAngle(120.0f);
    EXPECT_EQ(shear->Angle(), 89.0f);
}

TEST_F(MeshEffectsTest, CornerOffsetsBlendBilinearly) {
    auto* offsets = object->AddComponent<OffsetBasedImageTransformer>();
    EXPECT_EQ(Corner(2), engine::Vector3(100.0f, 50.0f, 0.0f));  // all zero: unchanged
    offsets->SetOffsetUpperLeft({40.0f, 20.0f});
    // At the centre the upper-left corner weighs 0.5 x 0.5 = 0.25, which turns (40, 20) into (10,
    // 5). At the corner itself the full offset applies.
    EXPECT_EQ(offsets->GetOffset({0.5f, 0.5f}), engine::Vector2(10.0f, 5.0f));  // a quarter at the centre
    EXPECT_EQ(Corner(1), engine::Vector3(-60.0f, 70.0f, 0.0f));

    std::size_t allocations = 0;
    {
        test::AllocationCounter counter;
        // The list still holds the mesh from the last Corner call, so the effect has vertices to
        // work on.
        offsets->ModifyMesh(vertices);
        allocations = counter.Count();
    }
    EXPECT_EQ(allocations, 0u);
}

TEST_F(MeshEffectsTest, ProceduralShearCorrectsShapeData) {
    auto* shear = object->AddComponent<ShearProceduralUIImage>();
    shear->SetAngle(30.0f);
    shear->SetMode(ShearImage::TransformationMode::Expand);
    engine::UIVertexList list;
    engine::UIVertex vertex;
    vertex.position = {-100.0f, -50.0f, 0.0f};
    // The effect reads the shape's width and height from uv1 and must correct them along with the
    // positions.
    vertex.uv1 = {200.0f, 100.0f, 0.0f, 0.0f};
    vertex.uv3 = {1.0f, 0.0f, 0.0f, 0.0f};
    list.AddVert(vertex);
    shear->ModifyMesh(list);
    const float t = std::tan(30.0f * 0.017453292f);
    // This gives about (200 + 57.7) x 0.866 = 223.2. The height of 100 remains the smaller side,
    // so the expected uv3.x is 1.
    const float width = (200.0f + 100.0f * t) * std::cos(30.0f * 0.017453292f);
    list.PopulateUIVertex(vertex, 0);
    EXPECT_NEAR(vertex.uv1.x, width, 1e-3f);
    EXPECT_NEAR(vertex.uv3.x, 100.0f / std::min(width, 100.0f), 1e-5f);
}

}  // namespace
}  // namespace kiln
