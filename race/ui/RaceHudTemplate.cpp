/*
 * Builds a complete race HUD in code and returns pointers to its main parts. MakeRect makes the
 * placed objects, MakeButton and MakeText add components on top of it, and AddHudStates gives an
 * object a player with timed but empty segments. CreateRaceHud works in order: canvas and input,
 * touch buttons, HUD elements, then the root's own segments and the RaceView that ties buttons and
 * elements together. The root stays inactive until that wiring is done.
 */
#include "race/ui/RaceHudTemplate.h"

#include <array>
#include <memory>

#include "engine/animation/Sequence.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Screen.h"
#include "race/ui/PlayerMarker.h"

namespace kiln {

namespace {

// Both anchors get the same point, so size is the real size of the rect and position is the offset
// of its centre from that point of the parent. For SteerLeft, anchor {0, 0}, position {120, 120}
// and size {200, 200} give a square from 20 to 220 on both axes; SteerRight at x 340 starts at
// 240, which leaves a gap of 20.
engine::GameObject* MakeRect(const char* name, engine::Transform* parent, engine::Vector2 anchor,
                             engine::Vector2 position, engine::Vector2 size) {
    engine::GameObject* object = engine::GameObject::Create<engine::RectTransform>(name);
    object->transform()->SetParent(parent, false);
    auto* rect = static_cast<engine::RectTransform*>(object->transform());
    rect->SetAnchorMin(anchor);
    rect->SetAnchorMax(anchor);
    rect->SetPivot({0.5f, 0.5f});
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(position);
    return object;
}

// The TouchButton sits on the container, with the touch area and the picture as separate children,
// so the picture can move or fade without shifting the area that takes touches.
TouchButton* MakeButton(const char* name, engine::Transform* parent, engine::Vector2 anchor, engine::Vector2 position,
                        engine::Vector2 size) {
    engine::GameObject* container = MakeRect(name, parent, anchor, position, size);
    engine::GameObject* area = MakeRect("TouchArea", container->transform(), {0.5f, 0.5f}, {}, size);
    auto* areaRect = static_cast<engine::RectTransform*>(area->transform());
    // Stretches the area over the container, so that it follows a later change of the container's
    // size. With the anchors apart, the size delta is added to the parent's size and must go to 0:
    // left at 200, it would make the area of a 200 wide button 400 wide.
    areaRect->SetAnchorMin({0.0f, 0.0f});
    areaRect->SetAnchorMax({1.0f, 1.0f});
    areaRect->SetSizeDelta({0.0f, 0.0f});
    engine::GameObject* image = MakeRect("Image", container->transform(), {0.5f, 0.5f}, {}, size);
    auto* picture = image->AddComponent<engine::Image>();
    picture->SetColor({1.0f, 1.0f, 1.0f, 0.2f});
    auto* button = container->AddComponent<TouchButton>();
    button->_touchArea = areaRect;
    button->_imageContainer = static_cast<engine::RectTransform*>(image->transform());
    button->_buttonImage = picture;
    button->_playablesController = &AddHudStates(*container, {"State_Idle", "State_Pressed", "State_NonInteractive",
                                                              "State_Disabled", "State_Attention",
                                                              "Transition_Reminder"});
    return button;
}

// The format goes in as plain text, not as a string id, and its {0} slots stay open for the code
// that later supplies the values.
LocalisedText* MakeText(const char* name, engine::Transform* parent, engine::Vector2 anchor, engine::Vector2 position,
                        const char* format) {
    engine::GameObject* object = MakeRect(name, parent, anchor, position, {300.0f, 60.0f});
    auto* text = object->AddComponent<LocalisedText>();
    text->SetLocalisedText(format);
    return text;
}

}  // namespace

// Adds a new controller on each call, so further segments for the same object belong on the
// controller it already has. Each state gets its own SequenceAsset, with a length and nothing
// else. The object owns the controller, so the reference lasts no longer than the object.
PlayablesController& AddHudStates(engine::GameObject& object, std::initializer_list<const char*> states,
                                  double length) {
    auto* controller = object.AddComponent<PlayablesController>();
    for (const char* state : states) {
        auto asset = std::make_shared<engine::SequenceAsset>();
        asset->SetDuration(length);
        controller->_playables.push_back({state, engine::DirectorWrapMode::Hold, std::move(asset)});
    }
    return *controller;
}

engine::Vector2 RaceHud::CentreOf(const TouchButton& button) {
    std::array<engine::Vector3, 4> corners;
    // Corners 0 and 2 lie diagonally opposite, so their average is the centre: {20, 20} and {220,
    // 220} give {120, 120}. The button must have its _touchArea set.
    button._touchArea->GetWorldCorners(corners);
    return {(corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f};
}

RaceHud CreateRaceHud(engine::Transform* parent) {
    RaceHud hud;
    hud.Root = engine::GameObject::Create<engine::RectTransform>("RaceHUD");
    if (parent != nullptr) hud.Root->transform()->SetParent(parent, false);
    // Inactive while it is built, so that no component goes live with its references still unset;
    // the SetActive(true) at the end starts them together.
    hud.Root->SetActive(false);
    hud.Root->AddComponent<engine::Canvas>();
    hud.Root->AddComponent<engine::GraphicRaycaster>();
    hud.Root->AddComponent<engine::InputModule>();
    engine::Transform* root = hud.Root->transform();

    auto* buttons = hud.Root->AddComponent<TouchButtonsInputBinding>();
    const engine::Vector2 lowerLeft{0.0f, 0.0f}, lowerRight{1.0f, 0.0f}, top{0.5f, 1.0f};
    buttons->_steerLeftButton = MakeButton("SteerLeft", root, lowerLeft, {120.0f, 120.0f}, {200.0f, 200.0f});
    buttons->_steerRightButton = MakeButton("SteerRight", root, lowerLeft, {340.0f, 120.0f}, {200.0f, 200.0f});
    buttons->_brakeButton = MakeButton("Brake", root, lowerRight, {-340.0f, 120.0f}, {200.0f, 200.0f});
    buttons->_acceleratorButton = MakeButton("Accelerator", root, lowerRight, {-120.0f, 120.0f}, {200.0f, 200.0f});
    buttons->_restartButton = MakeButton("Restart", root, top, {-200.0f, -60.0f}, {100.0f, 100.0f});
    // MakeButton puts the TouchButton on the container, so the button's own transform is the
    // container. The cast holds because MakeRect creates its objects with a RectTransform.
    auto container = [](const engine::Ref<TouchButton>& button) {
        return static_cast<engine::RectTransform*>(button->transform());
    };
    buttons->_steerLeftButtonContainer = container(buttons->_steerLeftButton);
    buttons->_steerRightButtonContainer = container(buttons->_steerRightButton);
    buttons->_brakeButtonContainer = container(buttons->_brakeButton);
    buttons->_acceleratorButtonContainer = container(buttons->_acceleratorButton);
    hud.Buttons = buttons;

    engine::GameObject* elementsObject = MakeRect("HUDElements", root, {0.5f, 0.5f}, {}, {0.0f, 0.0f});
    auto* elements = elementsObject->AddComponent<RaceHUDElements>();
    engine::Transform* panel = elementsObject->transform();
    elements->SpeedText = MakeText("Speed", panel, lowerRight, {-200.0f, 300.0f}, "{0} km/h");
    engine::GameObject* timeObject = MakeRect("CurrentTime", panel, top, {0.0f, -60.0f}, {300.0f, 60.0f});
    auto* raceTime = timeObject->AddComponent<TimeText>();
    raceTime->_digits = ArrayTimer::Digit::Minutes | ArrayTimer::Digit::Seconds | ArrayTimer::Digit::Millis;
    // Clears the text around each part, which leaves the digits and separators. The seconds then
    // get a point as both singular and plural separator, so the layout does not change at 1
    // second.
    for (ArrayTimer::DigitPresentation* digits :
         {&raceTime->_minutesPresentation, &raceTime->_secondsPresentation, &raceTime->_millisPresentation}) {
        digits->Prefix.clear();
        digits->Postfix.clear();
    }
    raceTime->_secondsPresentation.Seperator = raceTime->_secondsPresentation.PluralSeperator = ".";
    elements->CurrentTime = raceTime;
    engine::GameObject* checkpointObject = MakeRect("Checkpoints", panel, top, {200.0f, -60.0f}, {300.0f, 60.0f});
    auto* checkpoints = checkpointObject->AddComponent<CheckpointWidget>();
    checkpoints->_playablesController = &AddHudStates(*checkpointObject, {"State_Idle", "State_Activate", "State_Failed",
                                                                          "State_Inactive"});
    hud.CheckpointsText = MakeText("Count", checkpointObject->transform(), {0.5f, 0.5f}, {}, "{0}/{1}");
    checkpoints->_checkpointsText = hud.CheckpointsText;
    elements->CheckpointWidget = checkpoints;
    engine::GameObject* offTrackObject = MakeRect("OffTrack", panel, {0.5f, 0.5f}, {0.0f, 100.0f}, {400.0f, 80.0f});
    auto* offTrack = offTrackObject->AddComponent<OffTrackWidget>();
    offTrack->_playablesController = &AddHudStates(*offTrackObject, {"State_Out", "Transition_In", "Transition_Out"});
    // The slot {0:0.0} shows one decimal: 2.3 seconds left reads "Back on track: 2.3 s".
    hud.OffTrackText = MakeText("Remaining", offTrackObject->transform(), {0.5f, 0.5f}, {}, "Back on track: {0:0.0} s");
    offTrack->_timeRemainingText = hud.OffTrackText;
    elements->OffTrackWidget = offTrack;
    engine::GameObject* pause = MakeRect("Pause", panel, top, {-300.0f, -60.0f}, {80.0f, 80.0f});
    pause->AddComponent<engine::Image>();
    elements->PauseButton = pause->AddComponent<engine::Button>();
    elements->FPSIndicator = MakeRect("FPS", panel, top, {300.0f, -60.0f}, {40.0f, 40.0f})->AddComponent<FPSTrackerIndicator>();
    elements->GhostMarker = MakeRect("GhostMarker", panel, {0.5f, 0.5f}, {}, {60.0f, 60.0f});
    // The marker over a ghost car, and its arrow on the screen's edge.
    auto* ghostMarker = elements->GhostMarker->AddComponent<PlayerMarker>();
    ghostMarker->_canvasTransform = static_cast<engine::RectTransform*>(hud.Root->transform());
    engine::GameObject* ahead = MakeRect("Ahead", elements->GhostMarker->transform(), {0.5f, 0.5f}, {}, {60.0f, 60.0f});
    ghostMarker->_aheadMarker._transform = static_cast<engine::RectTransform*>(ahead->transform());
    ghostMarker->_aheadMarker._name = MakeText("Name", ahead->transform(), {0.5f, 0.5f}, {0.0f, 40.0f}, "{0}");
    engine::GameObject* behind = MakeRect("Behind", elements->GhostMarker->transform(), {0.5f, 0.5f}, {}, {60.0f, 60.0f});
    ghostMarker->_behindMarker._transform = static_cast<engine::RectTransform*>(behind->transform());
    // Both icons have the same place and size, so they cover each other if shown together.
    elements->RestartIcon = MakeRect("RestartIcon", panel, top, {-200.0f, -60.0f}, {60.0f, 60.0f})->AddComponent<engine::Image>();
    elements->FinishIcon = MakeRect("FinishIcon", panel, top, {-200.0f, -60.0f}, {60.0f, 60.0f})->AddComponent<engine::Image>();
    hud.Elements = elements;

    AddHudStates(*hud.Root, {"Idle", "Show", "Go", "Finished"});
    // The countdown needs a length of 3.0, not the 0.25 the other four share, so it is appended by
    // hand. The buttons' controllers sit on child objects, so this lookup on the root finds the
    // one just added.
    auto* animation = hud.Root->GetComponent<PlayablesController>();
    auto countdown = std::make_shared<engine::SequenceAsset>();
    countdown->SetDuration(kHudCountdownLength);
    animation->_playables.push_back({"Countdown", engine::DirectorWrapMode::Hold, std::move(countdown)});
    auto* view = hud.Root->AddComponent<RaceView>();
    view->TouchButtonsInput = buttons;
    view->_hudElements = elements;
    hud.View = view;
    hud.Root->SetActive(true);
    // The struct holds plain pointers into the tree and frees nothing; they are dead once the root
    // is destroyed.
    return hud;
}

}  // namespace kiln
