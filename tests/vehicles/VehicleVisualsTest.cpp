/*
 * Tests what a car shows in each display mode, when its wheels change to their moving variant, how
 * its brakes heat up and how it fades as a player comes near. The fixture builds a small car with
 * four wheel locators and one fading material, and loads the visuals with the fixture's
 * controller. Tests then set speed or distance and call the update methods directly, so each
 * result belongs to one known update. The function that switches material blending is static, so
 * it is replaced for each test and removed afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/rendering/LODGroup.h"
#include "engine/rendering/MeshRenderer.h"
#include "tests/vehicles/CarFixture.h"
#include "vehicles/VehicleVisuals.h"

namespace kiln {
namespace {

using Modes = VehicleVisuals::DisplayModes;
using Fade = VehicleVisuals::FadeoutTypes;

class VehicleVisualsTest : public test::CarFixture {
protected:
    VehicleVisualsTest() {
        // The car is inactive while it is put together, so activation finds the locators, curve
        // and renderer already in place.
        car->SetActive(false);
        visuals = car->AddComponent<VehicleVisuals>();
        for (int i = 0; i < 4; ++i) {
            engine::GameObject* locator = engine::GameObject::Create("Locator");
            locator->transform()->SetParent(car->transform(), false);
            visuals->_wheelLocators.emplace_back(locator);
        }
        driver = engine::GameObject::Create("Driver");
        playerOnly = engine::GameObject::Create("PlayerOnly");
        visuals->DriverObjects = {driver};
        visuals->PlayerOnlyObjects = {playerOnly};
        // Both tangents equal the slope of 1 per 10 m, which makes the curve a straight line: a
        // distance of 5 gives an alpha of 0.5.
        visuals->FadeoutAlphaForDistanceLookup = engine::AnimationCurve(
            {engine::Keyframe(0.0f, 0.0f, 0.1f, 0.1f), engine::Keyframe(10.0f, 1.0f, 0.1f, 0.1f)});
        // One level of detail with a fading material.
        engine::GameObject* lodObject = engine::GameObject::Create("Lod");
        lodObject->transform()->SetParent(car->transform(), false);
        renderer = lodObject->AddComponent<engine::MeshRenderer>();
        renderer->materials().emplace_back("mat_paint_primary");
        renderer->materials()[0].SetFloat("_Alpha", 1.0f);
        auto* group = lodObject->AddComponent<engine::LODGroup>();
        engine::LOD lod;
        lod.renderers.emplace_back(renderer);
        group->SetLODs({lod});
        car->SetActive(true);
        // This replaces the real blend change with a note of the requested state, true for
        // transparent, in the order of the requests.
        VehicleVisuals::SetMaterialBlendModeSetup(
            [this](engine::Material&, const VehicleVisuals::BlendSetup& setup) { setups.push_back(setup.transparent); });
        visuals->OnVehicleLoaded(*controller);
    }
    // The static function captures this fixture and would otherwise point to a destroyed object.
    ~VehicleVisualsTest() override { VehicleVisuals::SetMaterialBlendModeSetup(nullptr); }

    WheelVisuals* MakeWheel() {
        engine::GameObject* rims = engine::GameObject::Create("Rims");
        auto* wheel = rims->AddComponent<WheelVisuals>();
        wheel->Static = {engine::GameObject::Create("Static")};
        wheel->Moving = {engine::GameObject::Create("Moving")};
        return wheel;
    }

    VehicleVisuals* visuals = nullptr;
    engine::GameObject* driver = nullptr;
    engine::GameObject* playerOnly = nullptr;
    engine::MeshRenderer* renderer = nullptr;
    std::vector<bool> setups;
};

TEST_F(VehicleVisualsTest, DisplayModesShowTheirParts) {
    struct Case {
        Modes mode;
        bool driverShown;
        bool playerOnlyShown;
    };
    // The modes run one after another on the same car, so each must also show again what the last
    // one hid. Going from Ghost to Preview flips both parts.
    for (const Case& c : {Case{Modes::Player, true, true}, Case{Modes::Ghost, true, false},
                          Case{Modes::Preview, false, true}, Case{Modes::MarketingGhost, true, true}}) {
        visuals->SetDisplayMode(c.mode);
        EXPECT_EQ(driver->activeSelf(), c.driverShown) << static_cast<int>(c.mode);
        EXPECT_EQ(playerOnly->activeSelf(), c.playerOnlyShown) << static_cast<int>(c.mode);
        EXPECT_EQ(visuals->DisplayMode(), c.mode);
    }
}

TEST_F(VehicleVisualsTest, WheelVariantsSwitchAt65AndNeverInPreview) {
    WheelVisuals* wheel = MakeWheel();
    visuals->SetWheelVisuals(0, wheel);
    EXPECT_EQ(wheel->transform()->parent(), visuals->_wheelLocators[0]->transform());
    struct Case {
        Modes mode;
        float kph;
        bool moving;
    };
    // 64 and 65 kph lie on either side of the limit, which itself counts as moving. The preview
    // row comes right after a moving one, so the wheels must actually switch back at 90 kph.
    for (const Case& c : {Case{Modes::Player, 64.0f, false}, Case{Modes::Player, 65.0f, true},
                          Case{Modes::Ghost, 90.0f, true}, Case{Modes::Preview, 90.0f, false}}) {
        visuals->SetDisplayMode(c.mode);
        Move(c.kph);
        visuals->UpdateMeshes();
        EXPECT_EQ(wheel->Moving[0]->activeSelf(), c.moving) << c.kph;
        EXPECT_EQ(wheel->Static[0]->activeSelf(), !c.moving) << c.kph;
    }
    engine::LogCapture capture;
    // Index 4 is one past the last locator. The visuals log a message and return, where
    // Vehicle::SetWheelVisual throws, and the wheel in slot 0 is left alone.
    visuals->SetWheelVisuals(4, wheel);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0].Message, "Trying to see wheel visuals for wheel 4 on vehicle mesh with 4 wheels locators");
    EXPECT_EQ(visuals->GetWheelVisuals(0), wheel);
}

TEST_F(VehicleVisualsTest, BrakesHeatOnlyAboveTheFirstSpeed) {
    controller->BrakePosition = 1.0f;
    // The steps let the controller take up the full brake position. The assertion stops the test
    // if it does not, since the heat checks would then mean nothing.
    for (int step = 0; step < 60; ++step) controller->PreTransformUpdateFixedUpdate();
    ASSERT_TRUE(controller->Braking());
    // This sets the frame time that the heat filter uses, matching the 0.02 stepped by hand below.
    Frame(0.02f);
    // Both t values fit (kph - 75) / 125: 1 / 125 = 0.008 here and 5 / 125 = 0.04 at 80. Heat is
    // still zero at the first, so heating needs more than a t just above zero.
    Move(76.0f);  // t = 0.008
    visuals->UpdateMeshes();
    EXPECT_EQ(visuals->BrakeHeat(), 0.0f);
    Move(80.0f);  // t = 0.04: aims at 1 over 2 - 0.04 * 1.75 = 1.93 s
    visuals->UpdateMeshes();
    EXPECT_GT(visuals->BrakeHeat(), 0.0f);
    // The comparison takes a single step from rest, which matches only if the update at 76 kph
    // left the heat filter at zero.
    FloatSmoothDampFilter expected(0.0f);
    expected.SetTargetWithDesiredTime(1.0f, 1.93f);
    expected.Step(0.02f);
    EXPECT_NEAR(visuals->BrakeHeat(), expected.Value, 1e-5f);
}

TEST_F(VehicleVisualsTest, FadeOutByAlphaOrActivation) {
    engine::GameObject* player = engine::GameObject::Create("Player");
    visuals->EnableProximityFadeout(player->transform(), Fade::Alpha);
    visuals->EnableProximityFadeout(player->transform(), Fade::Alpha);
    EXPECT_EQ(setups, std::vector<bool>{true});  // made transparent once
    // The second call with the same player and type must not request the blend change again. At 5
    // m the curve gives 0.5, which has to reach both the material and Alpha.
    player->transform()->SetPosition({0.0f, 0.0f, 5.0f});
    visuals->UpdateFadeout();
    EXPECT_NEAR(renderer->materials()[0].GetFloat("_Alpha"), 0.5f, 1e-4f);
    EXPECT_NEAR(visuals->Alpha(), 0.5f, 1e-4f);

    // Changing the type first ends the alpha fade, so the material goes back to opaque. Activation
    // works on the whole object and asks for no blend change of its own.
    visuals->EnableProximityFadeout(player->transform(), Fade::Activation);
    EXPECT_EQ(setups, (std::vector<bool>{true, false}));  // restored first
    player->transform()->SetPosition({0.0f, 0.0f, 3.0f});
    visuals->UpdateFadeout();
    EXPECT_FALSE(car->activeSelf());  // hidden at exactly 3 m
    player->transform()->SetPosition({0.0f, 0.0f, 3.01f});
    // The car has switched its own object off by now, so this update runs on an inactive object
    // and must still be able to bring it back.
    visuals->UpdateFadeout();
    EXPECT_TRUE(car->activeSelf());
    // Disabling clears the type and drops the player's transform, so no pointer to the player is
    // kept.
    visuals->DisableProximityFadeout();
    EXPECT_EQ(visuals->FadeoutType(), Fade::None);
    EXPECT_EQ(visuals->FadeoutTransform(), nullptr);
}

}  // namespace
}  // namespace kiln
