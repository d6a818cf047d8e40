/*
 * Checks the ghost-related widgets in two ways: their static or stateless calculations are called
 * with plain numbers, and their components are built by hand and set up without a race. Tests that
 * need components create an Engine first and then the objects, and wire the view's fields
 * themselves before calling Setup. The checks then read back what a player would see, such as
 * active objects, alpha, slider position and text parameters.
 */
#include <gtest/gtest.h>

#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "data/MenuState.h"
#include "engine/ui/Slider.h"
#include "race/ui/GhostOptionsDialog.h"
#include "race/ui/GhostStatusWidget.h"
#include "race/ui/PlayerMarker.h"

namespace kiln {
namespace {

using engine::Vector3;

TEST(GhostStatusWidgetTest, EachSetUpShowsItsSegment) {
    GhostStatusWidget widget;
    EXPECT_EQ(widget.TrackGhostState(Medal::Gold, false), "GhostBasic");
    // The medal takes precedence: with one given, the flag makes no difference. Without a medal
    // the flag chooses between the two remaining segments.
    EXPECT_EQ(widget.TrackGhostState(Medal::Bronze, true), "GhostBasic");
    EXPECT_EQ(widget.TrackGhostState(Medal::None, true), "GhostWR");
    EXPECT_EQ(widget.TrackGhostState(Medal::None, false), "GhostRival");
    // A fallback legend shows "not enough players" whatever the rating.
    EXPECT_EQ(widget.PersonalBestGhostState(1500, true), "GhostNotEnoughPlayers");
    EXPECT_EQ(widget.PersonalBestGhostState(-1, true), "GhostNotEnoughPlayers");
    EXPECT_EQ(widget.PersonalBestGhostState(-1, false), "GhostPB_NA");
    // A rating of 0 is a real rating; -1 stands for having none.
    EXPECT_EQ(widget.PersonalBestGhostState(0, false), "GhostPB");
}

TEST(PlayerMarkerTest, AGhostInViewIsMarkedOverItselfAndOneOffScreenOnTheEdge) {
    // The centre of this screen is (500, 300), and the points' z is the depth in front of the
    // camera.
    const float w = 1000.0f, h = 600.0f;
    EXPECT_TRUE(PlayerMarker::OnScreen(Vector3(500, 300, 10), w, h));
    EXPECT_FALSE(PlayerMarker::OnScreen(Vector3(500, 300, -10), w, h));
    EXPECT_FALSE(PlayerMarker::OnScreen(Vector3(1200, 300, 10), w, h));
    EXPECT_FALSE(PlayerMarker::OnScreen(Vector3(0, 300, 10), w, h));  // the edge itself is off screen

    // Beyond the right edge: 0.95 of the half width right of the centre, pointing right.
    PlayerMarker::EdgePlacement right = PlayerMarker::PlaceOnEdge(Vector3(1500, 300, 10), w, h);
    // The centre plus 0.95 of the half width is 500 + 475 = 975.
    EXPECT_FLOAT_EQ(right.Position.x, 500.0f + 0.95f * 500.0f);
    EXPECT_NEAR(right.Position.y, 300.0f, 1e-3f);
    EXPECT_FLOAT_EQ(right.AngleDegrees, -90.0f);
    // Straight above: on the top band of the rectangle.
    PlayerMarker::EdgePlacement above = PlayerMarker::PlaceOnEdge(Vector3(500, 2000, 10), w, h);
    EXPECT_NEAR(above.Position.x, 500.0f, 1e-3f);
    // The same share of the half height: 300 + 285 = 585, with y growing upwards.
    EXPECT_FLOAT_EQ(above.Position.y, 300.0f + 0.95f * 300.0f);
    // Behind the camera the point is mirrored: a point "above" behind goes below.
    PlayerMarker::EdgePlacement behind = PlayerMarker::PlaceOnEdge(Vector3(500, 2000, -10), w, h);
    EXPECT_LT(behind.Position.y, 300.0f);
    // A far corner is clamped onto the rectangle's side.
    PlayerMarker::EdgePlacement corner = PlayerMarker::PlaceOnEdge(Vector3(100000, 100, 10), w, h);
    EXPECT_FLOAT_EQ(corner.Position.x, 975.0f);
    // The lower band lies at 300 - 285 = 15. Staying above it shows that the marker sits on the
    // right side and wasn't pushed down into the corner.
    EXPECT_GT(corner.Position.y, 15.0f);
}

TEST(PlayerMarkerTest, SetupShowsTheMarkersOfItsModeHidden) {
    engine::Engine engine;
    engine::GameObject* root = engine::GameObject::Create("Marker");
    auto* marker = root->AddComponent<PlayerMarker>();
    // Builds one marker part below the root and wires its two fields. Its alpha starts at 1, so
    // the 0 found later must come from Setup.
    auto make = [root](const char* name, PlayerMarker::Marker& part) {
        engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
        object->transform()->SetParent(root->transform(), false);
        // The cast holds because the object was created with a RectTransform as its transform.
        part._transform = static_cast<engine::RectTransform*>(object->transform());
        part._canvas = object->AddComponent<engine::CanvasGroup>();
        part._canvas->alpha = 1.0f;
        return object;
    };
    engine::GameObject* ahead = make("Ahead", marker->_aheadMarker);
    engine::GameObject* behind = make("Behind", marker->_behindMarker);
    engine::GameObject* ghost = engine::GameObject::Create("Ghost");
    marker->Setup(nullptr, PlayerMarker::DisplayModes::Behind, ghost->transform(), "Rival", Medal::Gold, false);
    EXPECT_FALSE(ahead->activeSelf());
    EXPECT_TRUE(behind->activeSelf());
    EXPECT_EQ(marker->_behindMarker._canvas->alpha, 0.0f);
    // The same marker is set up a second time, so the part that the first mode switched off has to
    // be switched on again.
    marker->Setup(nullptr, PlayerMarker::DisplayModes::Both, ghost->transform(), "Rival", Medal::None, true);
    EXPECT_TRUE(ahead->activeSelf());
    EXPECT_TRUE(behind->activeSelf());
}

}  // namespace
}  // namespace kiln

namespace kiln {
namespace {

TEST(GhostOptionsDialogTest, TheSliderStandsForOneSecondAndItsTextShowsHundredths) {
    EXPECT_EQ(GhostOptionsDialogController::OffsetMillisForSlider(20.0f, 20.0f), 1000);
    EXPECT_EQ(GhostOptionsDialogController::OffsetMillisForSlider(10.0f, 20.0f), 500);
    // 0.39 / 20 * 1000 is 19.5, and the fraction is dropped rather than rounded.
    EXPECT_EQ(GhostOptionsDialogController::OffsetMillisForSlider(0.39f, 20.0f), 19);  // truncated

    engine::Engine engine;
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>("GhostOptions");
    // Kept inactive until the view's fields are set, so that activation finds them in place.
    object->SetActive(false);
    auto* slider = object->AddComponent<engine::Slider>();
    slider->SetRange(0.0f, 20.0f);
    auto* text = object->AddComponent<LocalisedText>();
    engine::GameObject* panel = engine::GameObject::Create("Warning");
    auto* view = object->AddComponent<GhostOptionsDialogView>();
    view->GhostOffsetSlider = slider;
    view->_ghostOffsetValueText = text;
    view->_offsetWarningPanel = panel;
    object->SetActive(true);

    // A stored 500 ms: the slider in the middle, "0.50", no warning until it moves.
    view->Setup(true, false, false, true, 500, true);
    // 500 of 1000 ms is half of the slider's range of 20.
    EXPECT_EQ(slider->value(), 10.0f);
    ASSERT_TRUE(text->Parameters());
    // The text parameter is in seconds, so 500 ms becomes 0.5.
    EXPECT_FLOAT_EQ((*text->Parameters())[0], 0.5f);
    // Setup moves the slider to 10 itself, and that must not count as a change by the player.
    EXPECT_FALSE(panel->activeSelf());
    // Moving the slider has to reach the view by itself; nothing else is called before the text
    // and the warning are checked.
    slider->SetValue(20.0f);
    EXPECT_FLOAT_EQ((*text->Parameters())[0], 1.0f);
    EXPECT_TRUE(panel->activeSelf());
}

TEST(GhostOptionsDialogTest, OnlyAChangeMarksTheMenuStateForSaving) {
    MenuState menu;
    GhostOptionsDialogController controller;
    controller.MenuStateSource = &menu;
    EXPECT_FALSE(controller.MenuStateDirty());
    // The toggle writes straight into the menu state. The dirty flag just tells that there is
    // something to save.
    controller.OnBrakingMarkersToggled(true);
    EXPECT_TRUE(menu.GhostBrakingVisibilityOn);
    EXPECT_TRUE(controller.MenuStateDirty());
    controller.OnVisibilityToggled(false);
    EXPECT_FALSE(menu.GhostVisibilityOn);
}

}  // namespace
}  // namespace kiln
