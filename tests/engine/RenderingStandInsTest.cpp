// The rendering stand-ins' own rules: mesh checks and combining, the camera's
// projection both ways, SH probes, materials' property tables and binary
// assets from the content folder.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/assets/AssetSystem.h"
#include "engine/loop/Engine.h"
#include "engine/rendering/Camera.h"
#include "engine/rendering/Material.h"
#include "engine/rendering/Mesh.h"
#include "engine/rendering/SphericalHarmonicsL2.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/LayerMask.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Screen.h"

namespace engine {
namespace {

TEST(Mesh, TrianglesAreCheckedAndCombiningCarriesEveryInstance) {
    Mesh mesh({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {});
    // Three distinct refusals: an index count that is no multiple of three, an index past the last
    // vertex (valid here: 0 to 2), and a submesh beyond the single one present, which throws a
    // different type.
    EXPECT_THROW(mesh.SetTriangles(std::vector<int>{0, 1}, 0), std::invalid_argument);
    EXPECT_THROW(mesh.SetTriangles(std::vector<int>{0, 1, 3}, 0), std::invalid_argument);
    EXPECT_THROW(mesh.SetTriangles(std::vector<int>{0, 1, 2}, 1), std::out_of_range);
    mesh.SetTriangles(std::vector<int>{0, 2, 1}, 0);
    EXPECT_EQ(mesh.bounds().Max(), Vector3(1, 0, 1));

    // Both parts use the same source mesh; only the second one's matrix moves it, by 10 along x.
    const CombineInstance parts[] = {{&mesh, 0, Matrix4x4::Identity()},
                                     {&mesh, 0, Matrix4x4::Translate({10, 0, 0})}};
    Mesh merged;
    merged.CombineMeshes(parts, true, true);
    EXPECT_EQ(merged.subMeshCount(), 1);
    // The second copy's vertices start at 3, so its indices 0, 2, 1 become 3, 5, 4. Vertex 4 is
    // source vertex 1 moved from x = 1 to 11.
    EXPECT_EQ(merged.triangles(), (std::vector<int>{0, 2, 1, 3, 5, 4}));
    EXPECT_EQ(merged.vertices()[4], Vector3(11, 0, 0));
    Mesh separate;
    // Unmerged, each instance gets its own submesh, yet its indices still address the joined
    // vertex array. With the last flag false the matrices are ignored, so vertex 4 stays at x = 1.
    separate.CombineMeshes(parts, false, false);
    EXPECT_EQ(separate.subMeshCount(), 2);
    EXPECT_EQ(separate.GetTriangles(1), (std::vector<int>{3, 5, 4}));
    EXPECT_EQ(separate.vertices()[4], Vector3(1, 0, 0));
}

TEST(Camera, ScreenPointsRoundTripAndTheMainCameraIsTheTaggedOne) {
    Engine engine;
    Screen::SetResolution(800, 400);
    GameObject* untagged = GameObject::Create("Other");
    untagged->AddComponent<Camera>();
    // A camera without the tag does not count, even when it is the only one.
    EXPECT_EQ(Camera::main(), nullptr);
    GameObject* eye = GameObject::Create("Eye");
    eye->SetTag("MainCamera");
    auto* camera = eye->AddComponent<Camera>();
    eye->transform()->SetPosition({1, 2, 3});
    eye->transform()->SetRotation(Quaternion::Euler(10, 30, 0));
    EXPECT_EQ(Camera::main(), camera);
    const Vector3 ahead = eye->transform()->TransformPoint({0, 0, 20});
    // A point straight ahead lands in the middle of the 800 x 400 screen, and z carries its
    // distance along the view direction.
    const Vector3 centre = camera->WorldToScreenPoint(ahead);
    EXPECT_NEAR(centre.x, 400.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 200.0f, 1e-3f);
    EXPECT_NEAR(centre.z, 20.0f, 1e-4f);
    for (bool ortho : {false, true}) {
        camera->orthographic = ortho;
        const Vector3 p = eye->transform()->TransformPoint({3, -1, 12});
        const Vector3 back = camera->ScreenToWorldPoint(camera->WorldToScreenPoint(p));
        EXPECT_LT((back - p).Magnitude(), 1e-3f) << ortho;
    }
    // The top edge of the view at distance d is d tan(30 deg) up.
    camera->orthographic = false;
    // 0.5235988 is 30 degrees in radians, so the point lies about 5.77 up at distance 10 and must
    // map to y = 400, as screen y grows upward.
    const Vector3 top = camera->WorldToScreenPoint(eye->transform()->TransformPoint({0, 10.0f * std::tan(0.5235988f), 10}));
    EXPECT_NEAR(top.y, 400.0f, 1e-2f);
    Screen::Reset();
}

TEST(SphericalHarmonicsL2, AnAmbientColourReadsBackInEveryDirection) {
    SphericalHarmonicsL2 probe;
    probe.AddAmbientLight({0.2f, 0.4f, 0.6f, 1.0f});
    // Ambient light has no direction, so two axes and a slanted unit vector must read the same.
    for (Vector3 d : {Vector3::Up(), Vector3::Left(), Vector3(0.6f, 0.0f, 0.8f)}) {
        const Color c = probe.Evaluate(d);
        EXPECT_NEAR(c.r, 0.2f, 1e-5f);
        EXPECT_NEAR(c.b, 0.6f, 1e-5f);
    }
    SphericalHarmonicsL2 sun;
    sun.AddDirectionalLight(Vector3::Up(), Color::White(), 1.0f);
    EXPECT_GT(sun.Evaluate(Vector3::Up()).r, sun.Evaluate(Vector3::Down()).r);
    // Halving is exact in binary floating point, so exact equality can be asked for here.
    EXPECT_EQ(probe * 0.5f + probe * 0.5f, probe);
}

TEST(Material, PropertiesKeywordsAndTheWriteLog) {
    Material m("paint", "Skidvane/Lit");
    EXPECT_FALSE(m.HasProperty("_Metallic"));
    EXPECT_EQ(m.GetFloat("_Metallic"), 0.0f);
    m.SetRecording(true);
    m.SetFloat("_Metallic", 0.5f);
    m.SetInt("_ZWrite", 1);
    m.EnableKeyword("_CLEAR_COAT");
    m.EnableKeyword("_CLEAR_COAT");
    m.DisableKeyword("_SPECULAR_SETUP");
    EXPECT_TRUE(m.HasProperty("_Metallic"));
    EXPECT_EQ(m.GetFloat("_ZWrite"), 1.0f);
    EXPECT_EQ(m.shaderKeywords(), std::vector<std::string>{"_CLEAR_COAT"});
    // The log counts calls, not effects: the repeated enable and the disable of a keyword that was
    // never on are both entries, giving 2 + 2 + 1 = 5.
    ASSERT_EQ(m.writes().size(), 5u);
    EXPECT_EQ(m.writes()[0].name, "_Metallic");
    EXPECT_EQ(m.writes()[4].kind, Material::Write::Kind::DisableKeyword);
    EXPECT_TRUE(m.GetShaderPassEnabled("ShadowCaster"));
}

TEST(LayerMask, TheGamesLayersHaveFixedNumbers) {
    EXPECT_EQ(LayerMask::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(LayerMask::NameToLayer("PlayerVehicle"), 8);
    EXPECT_EQ(LayerMask::NameToLayer("nope"), -1);
    // Default is bit 0 and GhostVehicle bit 9, giving 513; the unknown name adds no bit.
    EXPECT_EQ(LayerMask::GetMask({"Default", "GhostVehicle", "nope"}), 1 | (1 << 9));
    EXPECT_EQ(LayerMask::LayerToName(10), "Track");
}

TEST(BinaryAsset, ABytesFileLoadsAsItsBytesAndDecodesOnce) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "kiln-binary-asset-test";
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "Data");
    // The explicit length is needed because the data starts with a zero byte, at which a plain C
    // string would end. The temporary stream closes at the end of the statement, so the bytes are
    // written out before the load.
    std::ofstream(root / "Data" / "blob.bytes", std::ios::binary) << std::string("\x00\x01\xff", 3);
    Engine engine;
    AssetSystem assets(root);
    auto handle = assets.LoadAssetAsync<BinaryAsset>("Data/blob");
    handle.WaitForCompletion();
    ASSERT_NE(handle.Result(), nullptr);
    EXPECT_EQ(handle.Result()->Bytes().size(), 3u);
    int decodes = 0;
    // Counts its runs, so the second Decoded<int> call shows that the first result is kept. The
    // byte 0xff must read as 255, unsigned.
    auto decode = [&](std::span<const std::uint8_t> bytes) {
        ++decodes;
        return std::make_unique<int>(bytes[2]);
    };
    EXPECT_EQ(*handle.Result()->Decoded<int>(decode), 255);
    EXPECT_EQ(*handle.Result()->Decoded<int>(decode), 255);
    EXPECT_EQ(decodes, 1);
    handle.Release();
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace engine
