// Lens flares: visibility and fading, the sprite line through the screen
// centre, the sprite quads and colours, and re-registration on tier changes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/rendering/Graphics.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/Screen.h"
#include "tracks/LensFlareManager.h"

namespace kiln::test {
namespace {

using engine::Vector2;
using engine::Vector3;

// Sets up a camera at the origin looking along +z, a flare asset with one sprite, and a manager
// whose line-of-sight test is answered by the blocked flag. Members are initialised in the order
// of declaration, so the engine exists before the constructor creates objects in it.
class LensFlareTest : public ::testing::Test {
protected:
    LensFlareTest() {
        // The size is fixed because the tests work in pixels: the screen centre comes out at (500,
        // 300).
        engine::Screen::SetResolution(1000, 600);
        engine::Graphics::Reset();
        engine::Graphics::SetRecording(true);
        engine::GameObject* eye = engine::GameObject::Create("Camera");
        // The manager is never handed this camera, yet its draw calls are expected to name it. The
        // tag is what marks it as the main one.
        eye->SetTag("MainCamera");
        camera = eye->AddComponent<engine::Camera>();
        sprite = std::make_unique<engine::Texture2D>("flare", engine::RgbaImage{64, 32, std::vector<std::uint8_t>(64 * 32 * 4)});
        asset = std::make_unique<LensFlareAsset>();
        asset->flareSprite = sprite.get();
        manager = engine::GameObject::Create("LensFlares")->AddComponent<LensFlareManager>();
        // With frames of 0.1 s, a fade of 0.5 s moves the scale by 0.1 / 0.5 = 0.2 a frame.
        manager->fadeoutTime = 0.5f;
        // Takes the place of a physics raycast. The lambda reads blocked at the time of the call,
        // so a test can raise or remove the wall between two frames.
        manager->Initialise([this](Vector3, Vector3, float, RaycastResult&) { return blocked; });
    }
    // Screen and Graphics hold static state that would carry over into the next test.
    ~LensFlareTest() override {
        engine::Graphics::Reset();
        engine::Screen::Reset();
    }

    // The lamp gets its flare asset before it is registered. The source holds a plain pointer to
    // that asset, which the fixture owns, and the tests fill in the sprite blocks before they call
    // this.
    LensFlareLightSource* AddLamp(Vector3 position) {
        engine::GameObject* lamp = engine::GameObject::Create("Lamp");
        lamp->transform()->SetPosition(position);
        lamp->AddComponent<engine::Light>()->color = {1.0f, 0.5f, 0.25f, 1.0f};
        auto* source = lamp->AddComponent<LensFlareLightSource>();
        source->asset = asset.get();
        manager->AddLight(*source);
        return source;
    }
    // Takes a quarter of the 64 x 32 texture, 32 x 16 pixels. The offset places the sprite on the
    // line through the screen centre: 1 at the light, 0 at the centre, -1 mirrored.
    LensFlareAsset::SpriteData Block(float offset) {
        LensFlareAsset::SpriteData data;
        data.block = {0.0f, 0.0f, 0.5f, 0.5f};
        data.offset = offset;
        return data;
    }
    // Clearing first leaves the draw calls of this one frame in the list, so the tests can count
    // them directly.
    void Frame() {
        engine::Graphics::ClearDrawCalls();
        engine.RunFrame(0.1f);
    }

    engine::LogCapture capture;
    engine::Engine engine;
    engine::Camera* camera = nullptr;
    std::unique_ptr<engine::Texture2D> sprite;
    std::unique_ptr<LensFlareAsset> asset;
    LensFlareManager* manager = nullptr;
    bool blocked = false;
};

TEST_F(LensFlareTest, AFlareFadesInWhileSeenAndOutBehindAWallThenStops) {
    asset->spriteBlocks = {Block(1.0f)};
    AddLamp({2.0f, 1.0f, 50.0f});
    // Five steps of 0.2 reach 1; the repeated last value checks that the scale stops there.
    const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f};
    for (float scale : expected) {
        Frame();
        EXPECT_NEAR(manager->FlareDatas()[0].fadeoutScale, scale, 1e-5f);
        EXPECT_EQ(manager->FlareDatas()[0].fadeState, 1);
    }
    EXPECT_EQ(engine::Graphics::drawCalls().size(), 1u);
    blocked = true;
    // The fade out starts from the full scale, so its first frame already shows 0.8.
    for (float scale : {0.8f, 0.6f, 0.4f, 0.2f, 0.0f}) {
        Frame();
        EXPECT_NEAR(manager->FlareDatas()[0].fadeoutScale, scale, 1e-5f);
        EXPECT_EQ(manager->FlareDatas()[0].fadeState, 2);
    }
    // Hidden at 0: the state stays and nothing is drawn.
    Frame();
    // Compared exactly, unlike the steps before: the scale has to be held at 0, with neither a
    // rounding remainder nor a further step to -0.2.
    EXPECT_EQ(manager->FlareDatas()[0].fadeoutScale, 0.0f);
    EXPECT_EQ(manager->FlareDatas()[0].fadeState, 2);
    EXPECT_TRUE(engine::Graphics::drawCalls().empty());
}

TEST_F(LensFlareTest, ALightBarelyInFrontOfTheCameraPlaneIsNotSeen) {
    asset->spriteBlocks = {Block(1.0f)};
    // The lamp is straight ahead and nothing blocks it, so its distance of 0.2 is the one reason
    // to hide it. A visible lamp would have reached a scale of 0.2 after this frame.
    AddLamp({0.0f, 0.0f, 0.2f});
    Frame();
    EXPECT_EQ(manager->FlareDatas()[0].fadeoutScale, 0.0f);
    EXPECT_TRUE(engine::Graphics::drawCalls().empty());
}

TEST_F(LensFlareTest, SpritesSitOnTheLineFromTheLightThroughTheCentre) {
    asset->spriteBlocks = {Block(1.0f), Block(0.0f), Block(-1.0f)};
    AddLamp({10.0f, 5.0f, 50.0f});
    Frame();
    const FlareState& state = manager->FlareDatas()[0];
    const Vector2 half = manager->HalfScreen();
    EXPECT_EQ(half, Vector2(500.0f, 300.0f));
    // Each sprite belongs at centre + (light - centre) * offset. For a light at (600, 350) the
    // offsets 1, 0 and -1 give (600, 350), (500, 300) and (400, 250).
    const Vector2 light(state.sourceCoordinate.x, state.sourceCoordinate.y);
    EXPECT_EQ(Vector2(state.flareWorldPosCenter[0].x, state.flareWorldPosCenter[0].y), light);
    EXPECT_EQ(Vector2(state.flareWorldPosCenter[1].x, state.flareWorldPosCenter[1].y), half);
    EXPECT_EQ(Vector2(state.flareWorldPosCenter[2].x, state.flareWorldPosCenter[2].y), half * 2.0f - light);
    const engine::Mesh* mesh = manager->FlareMesh(0);
    ASSERT_NE(mesh, nullptr);
    // Three sprites of four corners share one mesh, so each quad's indices are those of the first
    // plus 4 or 8, and a single draw call covers the whole flare.
    EXPECT_EQ(mesh->vertices().size(), 12u);
    EXPECT_EQ(mesh->GetTriangles(0), (std::vector<int>{0, 3, 1, 0, 2, 3, 4, 7, 5, 4, 6, 7, 8, 11, 9, 8, 10, 11}));
    ASSERT_EQ(engine::Graphics::drawCalls().size(), 1u);
    const auto& call = engine::Graphics::drawCalls().front();
    EXPECT_EQ(call.camera, camera);
    // The mesh is drawn 0.1 in front of the camera, and its vertices are relative to that point.
    EXPECT_EQ(call.position, Vector3(0.0f, 0.0f, 0.1f));
    EXPECT_EQ(call.properties.GetTexture("_BaseMap"), sprite.get());
}

TEST_F(LensFlareTest, DistanceFadingAndATurnedWideCellDrawnSquare) {
    LensFlareAsset::SpriteData far = Block(1.5f);
    far.fadeWithDistance = true;
    LensFlareAsset::SpriteData turned = Block(0.5f);
    turned.useRotation = true;
    turned.block = {0.0f, 0.0f, 0.5f, 0.25f};  // 32 x 8 pixels
    asset->spriteBlocks = {far, turned};
    AddLamp({5.0f, 5.0f, 50.0f});
    // Five frames bring the fade scale to 1. What alpha is still missing after that is due to the
    // distance fading.
    for (int i = 0; i < 5; ++i) Frame();
    const engine::Mesh& mesh = *manager->FlareMesh(0);
    // Vertices 0 to 3 belong to the fading sprite, 4 to 7 to the turned one.
    EXPECT_EQ(mesh.colors()[0].a, 0.0f);
    EXPECT_GT(mesh.colors()[4].a, 0.99f);
    // The turned sprite's corners in screen space: all at one distance from its centre.
    const Vector3 origin = camera->transform()->position() + camera->transform()->forward() * 0.1f;
    const Vector3 centre = manager->FlareDatas()[0].flareWorldPosCenter[1];
    // A negative radius means not measured yet; the first corner sets the value that the others
    // are held to.
    float radius = -1.0f;
    for (int v = 4; v < 8; ++v) {
        const Vector3 screen = camera->WorldToScreenPoint(mesh.vertices()[v] + origin);
        const float r = Vector2(screen.x - centre.x, screen.y - centre.y).Magnitude();
        if (radius < 0.0f) radius = r;
        EXPECT_NEAR(r, radius, 1e-2f);
    }
    // Half of 32 x 8 pixels is 16 x 4, so a corner lies sqrt(256 + 16), about 16.5 pixels, from
    // the centre. A rectangle keeps this at any angle, while stretching or skewing would change
    // it.
    EXPECT_NEAR(radius, std::sqrt(16.0f * 16.0f + 4.0f * 4.0f), 1e-2f);
}

TEST_F(LensFlareTest, ReRegisteringKeepsOneEntryPerLightAndAnEleventhIsRefused) {
    asset->spriteBlocks = {Block(1.0f)};
    std::vector<LensFlareLightSource*> lamps;
    for (int i = 0; i < 6; ++i) lamps.push_back(AddLamp({static_cast<float>(i), 0.0f, 40.0f}));
    // Each pass stands for a change of quality tier: all lights are dropped and the same six
    // registered again. Entries left behind would raise the counts to 12.
    for (int tier = 0; tier < 2; ++tier) {
        manager->RemoveAllLights();
        for (LensFlareLightSource* lamp : lamps) manager->AddLight(*lamp);
        EXPECT_EQ(manager->Lights().size(), 6u);
        EXPECT_EQ(manager->FlareDatas().size(), 6u);
        ASSERT_NE(manager->FlareMesh(5), nullptr);
        // An index past the last flare gives null.
        EXPECT_EQ(manager->FlareMesh(6), nullptr);
    }
    // Five more lamps follow the first six. Four of them fill the manager to ten, and the last is
    // turned away with a warning.
    for (int i = 6; i < 11; ++i) AddLamp({static_cast<float>(i), 0.0f, 40.0f});
    EXPECT_EQ(manager->Lights().size(), 10u);
    EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "Lens Flare : no room for the light Lamp (at most 10 lights)"));
    Frame();  // the ten draw without overflowing a buffer
    EXPECT_EQ(engine::Graphics::drawCalls().size(), 10u);
}

}  // namespace
}  // namespace kiln::test
