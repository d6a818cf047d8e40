// Track lighting: the scene set-up at load, the per-car tunnel blend and
// lights, dynamic probes, contact shadows and ambient overrides.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/loop/Engine.h"
#include "engine/rendering/Light.h"
#include "engine/rendering/RenderSettings.h"
#include "engine/scene/LayerMask.h"
#include "tracks/TrackLighting.h"
#include "vehicles/VehicleEffects.h"
#include "vehicles/VehicleVisuals.h"

namespace kiln::test {
namespace {

using engine::SphericalHarmonicsL2;
using engine::Vector3;
using Block = engine::MaterialPropertyBlock;

// A probe of uniform grey light. The levels used, 1.0 for the scene and 0.2 for the tunnel, differ
// so that a blend shows how much of each went in.
SphericalHarmonicsL2 Ambient(float level) {
    SphericalHarmonicsL2 probe;
    probe.AddAmbientLight({level, level, level, 1.0f});
    return probe;
}

// A car with effects, visuals, a light, a body renderer and a contact shadow,
// on a track root with a lighting controller, scene and tunnel set-ups and
// both volumes.
class TrackLightingTest : public ::testing::Test {
protected:
    TrackLightingTest() {
        // The render settings are static and outlive a test, so each one starts from the defaults
        // and not from the ambient light and reflection the last one left.
        engine::RenderSettings::Reset();
        scene = std::make_unique<TrackAmbientLightingSetup>();
        scene->SetProbeCoefficients(Ambient(1.0f));
        scene->EnvironmentMapIntensity = 0.8f;
        scene->EnvironmentMap = &sceneMap;
        tunnel = std::make_unique<TrackAmbientLightingSetup>();
        tunnel->SetProbeCoefficients(Ambient(0.2f));
        tunnel->EnvironmentMapIntensity = 0.3f;
        tunnel->EnvironmentMap = &tunnelMap;
        // Written directly, without a refresh, which would replace it by a value computed from the
        // intensity of 0.3. The tests look for this 2.5 in the property blocks to know that the
        // tunnel's set-up was the source.
        tunnel->_HDRReflectionIntensity = 2.5f;

        engine::GameObject* root = engine::GameObject::Create("TrackRoot");
        lighting = root->AddComponent<TrackLighting>();
        global = engine::GameObject::Create("Global Volume")->AddComponent<engine::Volume>();
        tunnelVolume = engine::GameObject::Create("Tunnel Volume")->AddComponent<engine::Volume>();
        tunnelMesh = engine::GameObject::Create("TunnelWall")->AddComponent<engine::MeshRenderer>();

        car = engine::GameObject::Create("Car");
        // The layer matters to the dynamic probe, whose culling mask must leave out the car it is
        // attached to.
        car->SetLayer(engine::LayerMask::NameToLayer("PlayerVehicle"));
        vehicle = car->AddComponent<Vehicle>();
        effects = Child("Effects")->AddComponent<VehicleEffects>();
        // The rig the tunnel lights switch (the effects report it on only when there is one).
        effects->TunnelLightRig = Child("TunnelLights");
        effects->TunnelLightRig->SetActive(false);
        visuals = Child("Visuals")->AddComponent<VehicleVisuals>();
        visuals->Effects = effects;
        vehicle->SetVisuals(visuals);
        light = Child("Headlight")->AddComponent<engine::Light>();
        body = Child("Body")->AddComponent<engine::MeshRenderer>();
        // The box centre at a height of 0.6 is where a dynamic probe is expected, and not at the
        // car's own origin on the ground.
        body->SetBounds(engine::Bounds({0.0f, 0.6f, 0.0f}, {1.8f, 1.2f, 4.2f}));
        shadow = Child("ShadowRoot")->AddComponent<ContactShadow>();
        shadow->RaycastOrigin = car->transform();
        shadow->Shadow = Child("Blob");
        // Measured from the car's origin: at height 1 the ground is in reach, at 2.5 it is not.
        shadow->MaxShadowDistance = 2.0f;
    }

    engine::GameObject* Child(const char* name) {
        engine::GameObject* child = engine::GameObject::Create(name);
        child->transform()->SetParent(car->transform(), false);
        return child;
    }

    // Leaving out the tunnel set-up passes null, while the tunnel mesh and both volumes are still
    // handed over. One test relies on this to show that the mesh then stays without a property
    // block.
    void Initialise(bool withTunnel, bool alwaysOn = false) {
        lighting->Initialise(scene.get(), withTunnel ? tunnel.get() : nullptr, alwaysOn, {tunnelMesh}, global,
                             tunnelVolume);
    }

    // A flat ground at y = 0 for the contact shadows.
    static bool Ground(Vector3 origin, Vector3 direction, float distance, RaycastResult& hit) {
        // Written as a negated comparison so that a NaN is refused too, along with rays that rise
        // or run level. It also keeps the division below from dividing by zero.
        if (!(direction.y < 0.0f)) return false;
        // From y = 1 straight down this gives 1. It is a distance only for a direction of unit
        // length. An origin below the ground gives a negative value and so no hit.
        const float t = -origin.y / direction.y;
        if (t < 0.0f || t > distance) return false;
        hit = RaycastResult(nullptr, origin + direction * t, t, Vector3::Up());
        return true;
    }

    // Declared first, so that the engine exists before the constructor body creates its objects
    // and is destroyed after the set-ups and cubemaps. The raw pointers below own nothing.
    engine::Engine engine;
    engine::Cubemap sceneMap{"Sky"};
    engine::Cubemap tunnelMap{"Tunnel"};
    std::unique_ptr<TrackAmbientLightingSetup> scene;
    std::unique_ptr<TrackAmbientLightingSetup> tunnel;
    TrackLighting* lighting = nullptr;
    engine::Volume* global = nullptr;
    engine::Volume* tunnelVolume = nullptr;
    engine::MeshRenderer* tunnelMesh = nullptr;
    engine::GameObject* car = nullptr;
    Vehicle* vehicle = nullptr;
    VehicleEffects* effects = nullptr;
    VehicleVisuals* visuals = nullptr;
    engine::Light* light = nullptr;
    engine::MeshRenderer* body = nullptr;
    ContactShadow* shadow = nullptr;
};

TEST_F(TrackLightingTest, LoadingTheRaceSetsTheSceneLightingTheTunnelMeshesAndTheVolumes) {
    Initialise(true);
    // Both volumes are put in a wrong state first, so the checks below show that loading resets
    // them and does not merely leave the defaults.
    global->weight = 0.3f;
    tunnelVolume->SetEnabled(false);
    lighting->OnRaceLoaded({});
    EXPECT_EQ(engine::RenderSettings::ambientProbe(), Ambient(1.0f));
    // A custom reflection takes effect only in Custom mode, so the mode and the cubemap have to be
    // set together.
    EXPECT_EQ(engine::RenderSettings::defaultReflectionMode(), engine::DefaultReflectionMode::Custom);
    EXPECT_EQ(engine::RenderSettings::customReflection(), &sceneMap);
    EXPECT_FLOAT_EQ(engine::RenderSettings::reflectionIntensity(), 0.8f);
    const Block* block = tunnelMesh->propertyBlock();
    ASSERT_NE(block, nullptr);
    // The tunnel's light goes into the renderer's property block, not into the global settings, so
    // the walls keep it while the rest of the scene uses the scene's probe.
    EXPECT_EQ(*block->shCoefficients(), Ambient(0.2f));
    EXPECT_EQ(block->GetTexture(Block::kReflectionCubemapProperty), &tunnelMap);
    EXPECT_EQ(block->GetVector(Block::kReflectionCubemapHDRProperty).x, 2.5f);
    EXPECT_EQ(global->weight, 1.0f);
    EXPECT_TRUE(tunnelVolume->enabled());
    // The tunnel volume is enabled but weighs nothing, so a later weight is enough to fade it in.
    EXPECT_EQ(tunnelVolume->weight, 0.0f);
    // Without a weight source the volumes keep the weights of the load.
    lighting->FrameUpdate();
    EXPECT_EQ(global->weight, 1.0f);
    // From here the two weights are complements that add up to 1: a tunnel weight of 0.25 leaves
    // 0.75 for the global volume.
    lighting->PostEffectWeightSource = effects;
    effects->SetTunnelLightingWeight(0.25f);
    lighting->FrameUpdate();
    EXPECT_FLOAT_EQ(global->weight, 0.75f);
    EXPECT_FLOAT_EQ(tunnelVolume->weight, 0.25f);
    lighting->SetPostEffectsEnabled(false);
    EXPECT_FALSE(global->enabled());
    EXPECT_FALSE(tunnelVolume->enabled());
}

TEST_F(TrackLightingTest, AStaticCarTakesTheTunnelCubemapAndLightsOnlyAboveNineTenths) {
    Initialise(true);
    lighting->OnRaceLoaded({});
    // The second argument switches the car's real lights. False turns the headlight component off,
    // and the tunnel lights and driving lights of the visuals are then driven separately by the
    // tunnel weight.
    lighting->AddVehicle(*vehicle, false, TrackLighting::ReflectionModes::Static, {});
    EXPECT_FALSE(light->enabled());
    EXPECT_EQ(body->reflectionProbeUsage, engine::ReflectionProbeUsage::Simple);
    EXPECT_EQ(body->probeAnchor.Get(), nullptr);

    // Exactly at the threshold. The comparison is strict, so 0.9 still gives neither cubemap nor
    // lights and 0.91 gives both, while the ambient light has been blending all along.
    effects->SetTunnelLightingWeight(0.9f);
    lighting->FrameUpdate();
    const Block* block = body->propertyBlock();
    ASSERT_NE(block, nullptr);
    // The comparison is exact, so the scene's share is written as 1.0f - 0.9f. In float that is
    // not the same number as 0.1f, and a term moved or rounded elsewhere in the blend would fail
    // here.
    EXPECT_EQ(*block->shCoefficients(), Ambient(0.2f) * 0.9f + Ambient(1.0f) * (1.0f - 0.9f));
    EXPECT_FALSE(block->HasTexture(Block::kReflectionCubemapProperty));
    EXPECT_FALSE(effects->TunnelLightsEnabled());
    EXPECT_FALSE(visuals->DrivingLightsOn);

    effects->SetTunnelLightingWeight(0.91f);
    lighting->FrameUpdate();
    block = body->propertyBlock();
    EXPECT_EQ(block->GetTexture(Block::kReflectionCubemapProperty), &tunnelMap);
    EXPECT_EQ(block->GetVector(Block::kReflectionCubemapHDRProperty).x, 2.5f);
    EXPECT_TRUE(effects->TunnelLightsEnabled());
    EXPECT_TRUE(visuals->DrivingLightsOn);

    // Every frame starts from an empty block: back out, no cubemap override.
    effects->SetTunnelLightingWeight(0.0f);
    lighting->FrameUpdate();
    EXPECT_FALSE(body->propertyBlock()->HasTexture(Block::kReflectionCubemapProperty));
    EXPECT_FALSE(visuals->DrivingLightsOn);
}

TEST_F(TrackLightingTest, AlwaysOnDrivingLightsStayOnOutsideTunnels) {
    Initialise(true, true);
    lighting->OnRaceLoaded({});
    lighting->AddVehicle(*vehicle, true, TrackLighting::ReflectionModes::Static, {});
    EXPECT_TRUE(light->enabled());
    // No tunnel weight has been set, so the lights come from the always-on flag alone.
    lighting->FrameUpdate();
    EXPECT_TRUE(effects->TunnelLightsEnabled());
    EXPECT_TRUE(visuals->DrivingLightsOn);
}

TEST_F(TrackLightingTest, ADynamicCarGetsItsOwnProbeWhoseIntensityFollowsTheWeight) {
    Initialise(true);
    lighting->OnRaceLoaded({});
    // The mask names both vehicle layers on purpose. The probe sits inside the car, and the check
    // below expects those layers removed so that the car does not appear in its own reflection.
    const int mask = engine::LayerMask::GetMask({"Default", "PlayerVehicle", "GhostVehicle", "Track"});
    lighting->AddVehicle(*vehicle, true, TrackLighting::ReflectionModes::Dynamic, {mask, 300.0f, 40.0f});
    // The reference points into the lighting's list and holds only until cars are removed, so the
    // later steps use the probe itself.
    const TrackLighting::VehicleEntry& entry = lighting->Vehicles().front();
    engine::ReflectionProbe* probe = entry.ReflectionProbe.Get();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->gameObject()->name(), "DynamicReflectionProbe");
    EXPECT_EQ(probe->transform()->parent(), car->transform());
    EXPECT_EQ(probe->cullingMask, engine::LayerMask::GetMask({"Default", "Track"}));
    // Every frame and without slicing, so the whole cubemap is drawn in one frame and does not lag
    // behind a moving car.
    EXPECT_EQ(probe->refreshMode, engine::ReflectionProbe::RefreshMode::EveryFrame);
    EXPECT_EQ(probe->timeSlicingMode, engine::ReflectionProbe::TimeSlicingMode::NoTimeSlicing);
    EXPECT_EQ(probe->farClipPlane, 300.0f);
    EXPECT_EQ(probe->shadowDistance, 40.0f);
    EXPECT_EQ(probe->transform()->position(), Vector3(0.0f, 0.6f, 0.0f));  // the renderers' box centre
    // The anchor makes the body sample this probe. A static car has none.
    EXPECT_EQ(body->probeAnchor.Get(), probe->transform());

    for (float w : {0.0f, 0.5f, 1.0f}) {
        effects->SetTunnelLightingWeight(w);
        lighting->FrameUpdate();
        // A straight blend from the scene's 0.8 to the tunnel's 0.3; a weight of 0.5 gives 0.55.
        EXPECT_NEAR(probe->intensity, 0.8f + (0.3f - 0.8f) * w, 1e-6f);
        // Even at full weight there is no cubemap override, unlike for a static car: it would take
        // the place of what the car's own probe has captured.
        EXPECT_FALSE(body->propertyBlock()->HasTexture(Block::kReflectionCubemapProperty));
    }
    // A tier change removes and re-adds every car: one entry, the old probe gone.
    const engine::Ref<engine::ReflectionProbe> old = probe;
    lighting->RemoveAllDynamicObjects();
    lighting->AddVehicle(*vehicle, true, TrackLighting::ReflectionModes::Dynamic, {mask, 300.0f, 40.0f});
    engine.RunFrame(0.016f);
    EXPECT_EQ(lighting->Vehicles().size(), 1u);
    EXPECT_EQ(old.Get(), nullptr);
    lighting->RemoveDynamicObject(*vehicle);
    lighting->RemoveDynamicObject(*vehicle);  // no entry: nothing
    EXPECT_TRUE(lighting->Vehicles().empty());
}

TEST_F(TrackLightingTest, WithoutATunnelSetUpCarsKeepTheirLightsButShadowsStillWork) {
    Initialise(false);
    lighting->OnRaceLoaded(&TrackLightingTest::Ground);
    lighting->AddVehicle(*vehicle, false, TrackLighting::ReflectionModes::Static, {});
    // Switched on by hand, because without a tunnel set-up the frame update is expected to leave
    // the effects as it finds them. With one, it would set them from the tunnel weight.
    effects->SetTunnelLightsEnabled(true);
    car->transform()->SetPosition({5.0f, 1.0f, 3.0f});
    lighting->FrameUpdate();
    EXPECT_TRUE(effects->TunnelLightsEnabled());
    EXPECT_FALSE(body->HasPropertyBlock());
    EXPECT_FALSE(tunnelMesh->HasPropertyBlock());
    EXPECT_TRUE(shadow->Shadow->activeSelf());
    // The shadow takes the hit point straight below the car, so it follows x and z and lies at the
    // ground's height.
    EXPECT_EQ(shadow->Shadow->transform()->position(), Vector3(5.0f, 0.0f, 3.0f));
    // Farther from the ground than the shadow reaches: hidden.
    car->transform()->SetPosition({5.0f, 2.5f, 3.0f});
    lighting->FrameUpdate();
    EXPECT_FALSE(shadow->Shadow->activeSelf());
    // No raycast (the builder's preview): hidden.
    car->transform()->SetPosition({5.0f, 1.0f, 3.0f});
    // Loading again replaces the ground raycast by an empty one. The car is back at height 1,
    // where the ground was in reach above.
    lighting->OnRaceLoaded({});
    lighting->FrameUpdate();
    EXPECT_FALSE(shadow->Shadow->activeSelf());
}

TEST_F(TrackLightingTest, AlignmentFailsWhenTheGroundFacesAlongTheCar) {
    // The forward direction is laid onto the ground, which leaves nothing usable when the normal
    // points nearly along it. The two close cases put the limit on the absolute dot product
    // between 0.979 and 0.981. A NaN in the normal makes the dot product NaN even though forward
    // has no x part, and that must count as a failure.
    const struct {
        Vector3 normal;
        bool aligned;
    } cases[] = {
        {{0.0f, 1.0f, 0.0f}, true},
        {Vector3(0.0f, 0.21f, -1.0f).Normalized(), true},   // |dot| about 0.979
        {Vector3(0.0f, 0.2f, 1.0f).Normalized(), false},    // about 0.981
        {{0.0f, 0.0f, -1.0f}, false},
        {{std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f}, false},
    };
    for (const auto& c : cases) {
        // A position no alignment here produces. A refused alignment must leave the transform
        // untouched, so finding the shadow still there means nothing was written.
        shadow->Shadow->transform()->SetPosition({9.0f, 9.0f, 9.0f});
        EXPECT_EQ(shadow->TryAlign({1.0f, 0.0f, 2.0f}, c.normal, {0.0f, 0.0f, 1.0f}), c.aligned);
        EXPECT_EQ(shadow->Shadow->transform()->position() == Vector3(9.0f, 9.0f, 9.0f), !c.aligned);
    }
    shadow->GroundOffset = 0.05f;
    ASSERT_TRUE(shadow->TryAlign({1.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.0f}, Vector3(1.0f, 0.5f, 1.0f).Normalized()));
    // The offset lifts the shadow off the ground, here straight up because the normal is, which
    // gives y = 0.05.
    EXPECT_EQ(shadow->Shadow->transform()->position(), Vector3(1.0f, 0.05f, 2.0f));
    // The climb of the car's direction is taken out: (1, 0.5, 1) laid onto level ground leaves (1,
    // 0, 1), so the shadow stays flat while the car is pitched.
    EXPECT_EQ(shadow->Shadow->transform()->forward(), Vector3(1.0f, 0.0f, 1.0f).Normalized());
}

TEST(TrackAmbientLightingSetup, TheHDRIntensityIsThePolynomialOfTheSceneIntensity) {
    TrackAmbientLightingSetup setup;
    // The value before a refresh is a stored default, and the computed one differs from it by
    // about 0.000004. The tolerance of 0.000002 below is small enough to tell them apart, so it
    // should not be widened.
    EXPECT_FLOAT_EQ(setup.GetHDRReflectionIntensity(), 4.594794f);
    setup.RefreshHDRReflectionIntensity();
    EXPECT_NEAR(setup.GetHDRReflectionIntensity(), 4.594798f, 2e-6f);
    setup.EnvironmentMapIntensity = 0.0f;
    setup.RefreshHDRReflectionIntensity();
    // Compared exactly: with an intensity of zero the polynomial has no constant part left over.
    EXPECT_EQ(setup.GetHDRReflectionIntensity(), 0.0f);
}

TEST(AmbientLightOverride, BlendsItsOwnLightWithTheScenesByTheBlendAmount) {
    engine::Engine engine;
    engine::RenderSettings::Reset();
    engine::RenderSettings::SetAmbientProbe(Ambient(0.5f));
    engine::RenderSettings::SetAmbientIntensity(2.0f);
    engine::GameObject* prop = engine::GameObject::Create("Prop");
    auto* renderer = prop->AddComponent<engine::MeshRenderer>();
    // A legal name, since override is special only after a member function's declarator.
    auto* override = prop->AddComponent<AmbientLightOverride>();
    override->AmbientColor = {0.1f, 0.2f, 0.3f, 1.0f};
    // The direction has length 2 while the expected probe uses length 1, so the component has to
    // normalise it, or the light would not match.
    override->DirectionalLights.push_back({{0.0f, -2.0f, 0.0f}, engine::Color::White(), 0.5f});
    SphericalHarmonicsL2 own;
    own.AddAmbientLight(override->AmbientColor);
    own.AddDirectionalLight({0.0f, -1.0f, 0.0f}, engine::Color::White(), 0.5f);

    engine.RunFrame(0.016f);
    // The default blend amount is 0, which gives the component's own light in full. The term times
    // zero stays in so that the expected value takes the same float steps as the blend.
    EXPECT_EQ(override->OutputProbe(), own * 1.0f + Ambient(0.5f) * 0.0f);
    EXPECT_EQ(*renderer->propertyBlock()->shCoefficients(), override->OutputProbe());

    override->EnvironmentBlendAmount = 1.0f;
    engine.RunFrame(0.016f);
    // a²(0.1(a − 1) + 1) with a = 2: 4.4.
    EXPECT_EQ(override->OutputProbe(), own * 0.0f + Ambient(0.5f) * (2.0f * (2.0f * ((2.0f - 1.0f) * 0.1f + 1.0f)) * 1.0f));
    override->SetEnabled(false);
    // Disabling takes the property block away, so the renderer falls back to the scene's light and
    // does not keep the last blend.
    EXPECT_FALSE(renderer->HasPropertyBlock());
    // This test has no fixture, so it resets the static settings itself, or its ambient intensity
    // of 2 would reach whatever test runs next.
    engine::RenderSettings::Reset();
}

}  // namespace
}  // namespace kiln::test
