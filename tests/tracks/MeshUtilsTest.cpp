// Material set-up for the own lit shader, levels of detail, shadow tiers and
// mesh combining.

#include <gtest/gtest.h>

#include <array>

#include "engine/loop/Engine.h"
#include "engine/rendering/MeshFilter.h"
#include "engine/rendering/QualitySettings.h"
#include "engine/rendering/VideoPlayer.h"
#include "engine/scene/GameObject.h"
#include "tracks/MeshUtils.h"
#include "vehicles/Vehicle.h"

namespace kiln::test {
namespace {

using engine::Material;
using Surface = MeshUtils::SurfaceType;
using Blend = MeshUtils::BlendMode;

// Builds a material whose own properties the set-up reads when no argument overrides them. The
// depth offset starts at 0 so that the write of 1 can be seen later.
Material LitMaterial(float surface, float blend, float alphaClip, float queueOffset) {
    Material m("paint", MeshUtils::SkidvanLitShaderName);
    m.SetFloat("_SurfaceType", surface);
    m.SetFloat("_BlendMode", blend);
    m.SetFloat("_AlphaClip", alphaClip);
    m.SetFloat("_QueueOffset", queueOffset);
    m.SetFloat("_DepthOffset", 0.0f);
    return m;
}

TEST(MeshUtils, SetupMaterialBlendModeFollowsTheSurfaceAndBlendTable) {
    // An empty optional leaves the choice to the material's own property. The queue is a base plus
    // the material's _QueueOffset, and on transparent surfaces plus the argument as well: 2450 + 7
    // = 2457 for the cutout, where the argument 5 has no effect, 3000 + 0 + 10 = 3010 for the fade
    // and 3000 + 2 + 1 = 3003 for the additive row. In the fade row the arguments replace an
    // opaque surface type, and the explicit true keeps depth writes on, which the other
    // transparent rows have off.
    const struct {
        const char* name;
        Material material;
        std::optional<Surface> surface;
        std::optional<Blend> blend;
        std::optional<bool> zwrite;
        int offset;
        int queue, src, dst, zWrite;
        const char* renderType;
        bool shadows, premultiply, alphaTest;
    } cases[] = {
        {"cutout ignores the offset argument", LitMaterial(0, 0, 1, 7), {}, {}, {}, 5, 2457, 1, 0, 1, "TransparentCutout", true, false, true},
        {"opaque", LitMaterial(0, 0, 0, 0), {}, {}, {}, 5, 2000, 1, 0, 1, "Opaque", true, false, false},
        {"opaque in the transparent queue", LitMaterial(2, 0, 0, 3), {}, {}, {}, 0, 3003, 1, 0, 0, "Opaque", true, false, false},
        {"the visuals' fade", LitMaterial(0, 2, 0, 0), Surface::Transparent, Blend::Alpha, true, 10, 3010, 5, 10, 1, "Transparent", false, false, false},
        {"premultiply", LitMaterial(1, 1, 0, 0), {}, {}, {}, 0, 3000, 1, 10, 0, "Transparent", false, true, false},
        {"additive", LitMaterial(1, 2, 0, 2), {}, {}, false, 1, 3003, 5, 1, 0, "Transparent", false, false, false},
    };
    // Copied by value, because the set-up writes into the material and the table is const.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        MeshUtils::SetupMaterialBlendMode(c.material, c.surface, c.blend, c.zwrite, c.offset, 1.0f);
        EXPECT_EQ(c.material.renderQueue(), c.queue);
        EXPECT_EQ(c.material.GetInt("_SrcBlend"), c.src);
        EXPECT_EQ(c.material.GetInt("_DstBlend"), c.dst);
        EXPECT_EQ(c.material.GetInt("_ZWrite"), c.zWrite);
        EXPECT_EQ(c.material.GetTag("RenderType"), c.renderType);
        // Shadow casting follows the kind of surface, not the queue: the opaque material in the
        // transparent queue keeps its shadow pass.
        EXPECT_EQ(c.material.GetShaderPassEnabled("ShadowCaster"), c.shadows);
        EXPECT_EQ(c.material.IsKeywordEnabled("_ALPHAPREMULTIPLY_ON"), c.premultiply);
        EXPECT_EQ(c.material.IsKeywordEnabled("_ALPHATEST_ON"), c.alphaTest);
        EXPECT_EQ(c.material.GetFloat("_DepthOffset"), 1.0f);
    }
}

TEST(MeshUtils, MultiplyLeavesTheModulateKeywordOnAndOtherShadersAreLeftAlone) {
    Material m = LitMaterial(1, 3, 0, 0);
    MeshUtils::SetupMaterialBlendMode(m, {}, {}, {}, 0, {});
    EXPECT_TRUE(m.IsKeywordEnabled("_ALPHAMODULATE_ON"));
    // The second set-up runs on the same material. The blend argument wins over the material's
    // mode 3 and the source factor becomes that of alpha blending, while the keyword set by the
    // first run is expected to remain.
    MeshUtils::SetupMaterialBlendMode(m, {}, Blend::Alpha, {}, 0, {});
    EXPECT_TRUE(m.IsKeywordEnabled("_ALPHAMODULATE_ON"));
    EXPECT_EQ(m.GetInt("_SrcBlend"), 5);

    Material other("glass", "Other/Shader");
    other.SetFloat("_AlphaClip", 1.0f);
    // Recording starts after the test's own SetFloat, so an empty list of writes means that the
    // set-up has not touched the material.
    other.SetRecording(true);
    MeshUtils::SetupMaterialBlendMode(other, Surface::Transparent, {}, true, 0, 1.0f);
    // A material without a shader has to be passed over as well; its queue stays at the value that
    // leaves the choice to the shader.
    Material none("none");
    MeshUtils::SetupMaterialBlendMode(none, Surface::Transparent, {}, true, 0, 1.0f);
    EXPECT_TRUE(other.writes().empty());
    EXPECT_EQ(none.renderQueue(), Material::kShaderRenderQueue);
}

TEST(MeshUtils, TheVisibleLevelIsTheFirstWhoseHeightTheGroupReaches) {
    engine::Engine engine;
    // The level-of-detail bias is static. It is reset before the first measurement and again after
    // the one that changes it.
    engine::QualitySettings::Reset();
    auto* camera = engine::GameObject::Create("Camera")->AddComponent<engine::Camera>();
    auto* group = engine::GameObject::Create("Car")->AddComponent<engine::LODGroup>();
    group->size = 4.0f;
    // The numbers are the lowest relative screen heights at which each level is still shown, in
    // falling order.
    group->SetLODs({{0.5f, {}}, {0.1f, {}}, {0.01f, {}}});
    // Moves the group along the view axis of a camera at the origin, so the argument is the
    // distance itself.
    auto at = [&](float z) {
        group->transform()->SetPosition({0.0f, 0.0f, z});
        return MeshUtils::GetVisibleLOD(*group, camera);
    };
    // Height = 2 / (tan(30 deg) * d).
    EXPECT_EQ(at(5.0f), 0);
    // At distance 20 the height is 2 / (0.577 * 20) = 0.173: below 0.5 but not below 0.1, hence
    // level 1. Distance 5 gives 0.693 and distance 100 gives 0.035.
    EXPECT_EQ(at(20.0f), 1);
    EXPECT_EQ(at(100.0f), 2);
    EXPECT_EQ(at(1000.0f), 2);  // past the last transition: the last level
    // The bias multiplies the height: 0.173 * 10 = 1.73 passes the first threshold, so the same
    // distance now shows level 0.
    engine::QualitySettings::SetLodBias(10.0f);
    EXPECT_EQ(at(20.0f), 0);
    engine::QualitySettings::Reset();
    EXPECT_NEAR(MeshUtils::DistanceToRelativeHeight(*camera, 10.0f, 2.0f), 1.0f / (0.57735f * 10.0f), 1e-4f);
    camera->orthographic = true;
    camera->orthographicSize = 4.0f;
    // An orthographic view ignores the distance: half the size over the orthographic size, 1 / 4.
    EXPECT_FLOAT_EQ(MeshUtils::DistanceToRelativeHeight(*camera, 10.0f, 2.0f), 0.25f);
    group->transform()->SetLocalScale({1.0f, -3.0f, 2.0f});
    // The largest scale counts, by its absolute value: 4 * 3 = 12.
    EXPECT_FLOAT_EQ(MeshUtils::GetWorldSpaceSize(*group), 12.0f);
    EXPECT_EQ(MeshUtils::GetMaxLOD(*group), 2);
}

TEST(SceneTiering, ShadowsFollowTheCulledLayersAndVideosTheSwitch) {
    engine::Engine engine;
    engine::GameObject* sceneObject = engine::GameObject::Create("Prop");
    // The layer number is the index into the culled array below, where true turns the shadows of
    // that layer's renderers off.
    sceneObject->SetLayer(3);
    auto* sceneRenderer = sceneObject->AddComponent<engine::MeshRenderer>();
    auto* video = engine::GameObject::Create("Screen")->AddComponent<engine::VideoPlayer>();
    engine::GameObject* car = engine::GameObject::Create("Car");
    auto* vehicle = car->AddComponent<Vehicle>();
    engine::GameObject* body = engine::GameObject::Create("Body");
    body->transform()->SetParent(car->transform());
    body->SetLayer(8);
    body->SetActive(false);  // inactive renderers count too
    auto* carRenderer = body->AddComponent<engine::MeshRenderer>();

    auto* tiering = engine::GameObject::Create("RaceComponents")->AddComponent<SceneTiering>();
    // Scene renderers are handed over in a list. The video player is not registered anywhere, so
    // the tiering has to find it itself.
    tiering->BaseSceneRenderers = {sceneRenderer};
    std::array<bool, 32> culled{};
    culled[3] = true;
    culled[8] = true;
    // Adding a vehicle applies the culled layers to its renderers at once; the check that follows
    // comes before any call of ApplyTiering.
    tiering->AddVehicle(*vehicle, culled);
    EXPECT_EQ(carRenderer->shadowCastingMode, engine::ShadowCastingMode::Off);
    // The first argument is the switch for videos, the second decides the shadows; the two work
    // independently.
    tiering->ApplyTiering(false, culled);
    EXPECT_EQ(sceneRenderer->shadowCastingMode, engine::ShadowCastingMode::Off);
    EXPECT_FALSE(video->enabled());
    std::array<bool, 32> none{};
    // Shadows have to come back when a layer is no longer culled, so turning them off must not be
    // final.
    tiering->ApplyTiering(true, none);
    EXPECT_EQ(sceneRenderer->shadowCastingMode, engine::ShadowCastingMode::On);
    EXPECT_EQ(carRenderer->shadowCastingMode, engine::ShadowCastingMode::On);
    EXPECT_TRUE(video->enabled());
    tiering->RemoveVehicle(*vehicle);
    tiering->RemoveVehicle(*vehicle);  // no entry: nothing
    EXPECT_TRUE(tiering->Vehicles().empty());
    // Layer 8 is culled again, but the removed vehicle is no longer the tiering's concern and
    // keeps the shadows it had.
    tiering->ApplyTiering(true, culled);
    EXPECT_EQ(carRenderer->shadowCastingMode, engine::ShadowCastingMode::On);
}

TEST(MeshCombiner, ChildrenMergeIntoOneMeshWhereTheyWereWithTheFirstMaterial) {
    engine::Engine engine;
    engine::GameObject* root = engine::GameObject::Create("Dressing");
    // The root is moved and turned so that a mix-up of local and world space would misplace the
    // merged corners. With an identity transform it would go unnoticed.
    root->transform()->SetPosition({100.0f, 0.0f, 0.0f});
    root->transform()->SetRotation(engine::Quaternion::Euler(0.0f, 90.0f, 0.0f));
    // Both children share this mesh, so the merged indices of the second copy have to be raised by
    // 3, the vertex count of the first.
    auto triangle = std::make_shared<engine::Mesh>(std::vector<engine::Vector3>{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
                                                   std::vector<int>{0, 1, 2});
    std::vector<engine::Vector3> worldCorners;
    for (int i = 0; i < 2; ++i) {
        engine::GameObject* child = engine::GameObject::Create("Piece");
        // The false keeps the child's local placement, so it follows the root's position and turn.
        child->transform()->SetParent(root->transform(), false);
        child->transform()->SetLocalPosition({0.0f, 0.0f, 10.0f * static_cast<float>(i)});
        child->AddComponent<engine::MeshFilter>()->SetSharedMesh(triangle);
        child->AddComponent<engine::MeshRenderer>()->materials().emplace_back(i == 0 ? "first" : "second");
        // Recorded before the merge, as the reference that the combined mesh is compared with.
        for (const engine::Vector3& v : triangle->vertices()) worldCorners.push_back(child->transform()->TransformPoint(v));
    }
    root->AddComponent<MeshCombiner>()->Combine();
    const auto* filter = root->GetComponent<engine::MeshFilter>();
    // The root had neither filter nor renderer before; Combine adds both.
    ASSERT_TRUE(filter != nullptr && filter->sharedMesh());
    const engine::Mesh& mesh = *filter->sharedMesh();
    EXPECT_EQ(mesh.subMeshCount(), 1);
    EXPECT_EQ(mesh.triangles(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(mesh.vertices().size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        // The merged vertices are in the root's local space. Taken back to world space they must
        // match the recorded corners, first child first.
        EXPECT_LT((root->transform()->TransformPoint(mesh.vertices()[i]) - worldCorners[i]).Magnitude(), 1e-4f) << i;
    }
    const auto* renderer = root->GetComponent<engine::MeshRenderer>();
    ASSERT_EQ(renderer->materials().size(), 1u);
    EXPECT_EQ(renderer->materials().front().name(), "first");
    for (int i = 0; i < root->transform()->childCount(); ++i) {
        // The children are switched off but kept; left active, they would be drawn on top of the
        // merged mesh.
        EXPECT_FALSE(root->transform()->GetChild(i)->gameObject()->activeSelf());
    }

    // Nothing to combine: an empty mesh and no material.
    engine::GameObject* empty = engine::GameObject::Create("Empty");
    empty->AddComponent<MeshCombiner>()->Combine();
    // The filter still gets a mesh, an empty one rather than null, and the renderer is added too.
    EXPECT_TRUE(empty->GetComponent<engine::MeshFilter>()->sharedMesh()->vertices().empty());
    EXPECT_TRUE(empty->GetComponent<engine::MeshRenderer>()->materials().empty());
}

}  // namespace
}  // namespace kiln::test
