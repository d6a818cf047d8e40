/*
 * Checks buttons and toggles whose states are shown by animation clips. Each test puts a
 * controller with short named clips on an object, adds the widget, then sends pointer events or
 * state changes and steps frames to see which clip is active. Timing decides most results: a state
 * change waits in a queue while a clip plays, a long press sets the clip's time itself, and a
 * toggle refuses clicks until its clip has ended. The frame counts are therefore chosen to outlast
 * a clip or to stop inside it.
 */
#include <gtest/gtest.h>

#include "engine/animation/Sequence.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "ui/widgets/Buttons.h"

#include <memory>
#include <string>
#include <vector>

namespace kiln {
namespace {

class ButtonsTest : public ::testing::Test {
protected:
    // A controller on the object holding whole-sequence segments of the given lengths.
    static PlayablesController* Controller(engine::GameObject* object,
                                           std::vector<std::pair<const char*, double>> clips) {
        auto* controller = object->AddComponent<PlayablesController>();
        for (const auto& [name, length] : clips) {
            auto sequence = std::make_shared<engine::SequenceAsset>();
            sequence->SetDuration(length);
            // With Hold, a finished clip stays active at its end pose, so ActiveClipName can still
            // be checked after it ends.
            controller->_playables.push_back({name, engine::DirectorWrapMode::Hold, sequence});
        }
        // Comes after the list is filled, so the controller loads every clip.
        controller->Load();
        return controller;
    }
    // Ten frames make one second at the default step, which is how the counts in the tests relate
    // to clip lengths.
    void Frames(int count, float dt = 0.1f) {
        for (int i = 0; i < count; ++i) {
            engine.RunFrame(dt, dt, 0);
        }
    }

    // Declared before the engine and so destroyed after it, which keeps the capture in place while
    // the engine shuts down.
    engine::LogCapture capture;
    engine::Engine engine;
};

TEST_F(ButtonsTest, LongPressScrubsThePressedClipAndFiresOnce) {
    engine::GameObject* object = engine::GameObject::Create("Buy");
    PlayablesController* animation =
        Controller(object, {{"Idle", 0.2}, {"Pressed", 0.4}, {"Highlighted", 0.2}, {"Selected", 0.2}});
    auto* button = object->AddComponent<PlayablesButton>();
    int longPresses = 0;
    int clicks = 0;
    button->AddLongPressListener([&] { ++longPresses; });
    button->onClick.AddListener([&] { ++clicks; });
    Frames(5);
    EXPECT_EQ(animation->ActiveClipName(), "Idle");

    engine::PointerEventData data;
    button->OnPointerDown(data);
    Frames(10);  // 1 s of the 2 s press
    EXPECT_EQ(animation->ActiveClipName(), "Pressed");
    // Pressed is only 0.4 s long and would be over by now if it simply played. Its time follows
    // the press instead: 1 s of 2 s is half, so the clip stands at 0.2 s.
    EXPECT_NEAR(animation->Director().time(), 0.2, 0.011);  // half the pressed clip
    EXPECT_NEAR(button->LongPressPercentageComplete(), 0.5f, 0.051f);
    EXPECT_EQ(longPresses, 0);
    // Now 2.2 s in total, past the 2 s threshold.
    Frames(12);
    EXPECT_EQ(longPresses, 1);
    Frames(5);
    EXPECT_EQ(longPresses, 1);  // once per press

    button->OnPointerUp(data);
    button->OnPointerClick(data);
    EXPECT_EQ(clicks, 1);  // the click still follows
}

TEST_F(ButtonsTest, StateClipsQueueBehindAPlayingClipAndSetsSwitchByName) {
    engine::GameObject* object = engine::GameObject::Create("Item");
    PlayablesController* animation = Controller(
        object, {{"Idle", 1.0}, {"Pressed", 1.0}, {"Disabled", 1.0}, {"Equipped_Idle", 1.0}, {"Equipped_Disabled", 1.0}});
    auto* button = object->AddComponent<PlayablesButton>();
    // The set brings its own idle and disabled clips but reuses the Pressed clip.
    button->_buttonStates.push_back({"Equipped", "Equipped_Idle", "Pressed", "Equipped_Disabled", "", ""});
    Frames(1);
    EXPECT_EQ(animation->ActiveClipName(), "Idle");

    button->SetState(engine::SelectionState::Pressed, false);  // Idle still plays: queued
    EXPECT_EQ(button->QueuedAnimation(), "Pressed");
    // The queue holds a single name, so the latest request wins and Pressed is never shown.
    button->SetState(engine::SelectionState::Disabled, false);  // replaces the queued clip
    EXPECT_EQ(button->QueuedAnimation(), "Disabled");
    // 1.2 s outlasts the 1 s Idle clip, after which the queued clip starts and the queue empties.
    Frames(12);
    EXPECT_EQ(animation->ActiveClipName(), "Disabled");
    EXPECT_TRUE(button->QueuedAnimation().empty());

    Frames(12);
    // Nothing is playing any more, so the new set's clip starts at once. It is the idle clip
    // although Disabled was shown last, because the button itself is still interactable.
    button->SetActiveState("Equipped");
    EXPECT_EQ(button->ActiveState(), "Equipped");
    EXPECT_EQ(animation->ActiveClipName(), "Equipped_Idle");
    Frames(12);
    button->SetActiveState("Nothing");  // no match: the set stays, its idle clip is requested again
    EXPECT_EQ(button->ActiveState(), "Equipped");

    Frames(12);
    button->SetInteractable(false);
    Frames(12);
    // The same call as before, but the button is no longer interactable, so the set's disabled
    // clip is chosen.
    button->SetActiveState("Equipped");
    EXPECT_EQ(animation->ActiveClipName(), "Equipped_Disabled");
}

TEST_F(ButtonsTest, AnimatedToggleIgnoresClicksWhileItsClipPlays) {
    engine::GameObject* object = engine::GameObject::Create("Toggle");
    PlayablesController* animation = Controller(object, {{"On", 0.5}, {"Off", 0.5}});
    auto* button = object->AddComponent<engine::Button>();
    auto toggleOwned = std::make_unique<AnimatedToggle>();
    toggleOwned->_button = button;
    toggleOwned->_playablesController = animation;
    toggleOwned->_state1 = "On";
    toggleOwned->_state2 = "Off";
    std::vector<bool> reported;
    toggleOwned->OnToggled = [&](bool on) { reported.push_back(on); };
    // Fully wired before it joins the object, which takes ownership; the cast gives back a
    // borrowed pointer.
    auto* toggle = static_cast<AnimatedToggle*>(object->AddComponent(std::move(toggleOwned)));

    // Setting the initial state doesn't call OnToggled: the list checked below holds only the
    // results of clicks.
    toggle->SetInitialState(false);
    EXPECT_EQ(animation->ActiveClipName(), "Off");
    EXPECT_TRUE(animation->IsFinished());  // shown at its end pose
    const double shownAt = animation->Director().time();
    toggle->SetInitialState(false);  // already shown: not restarted
    EXPECT_EQ(animation->Director().time(), shownAt);

    button->onClick.Invoke();
    // Dropped, not queued: one report is made and the toggle stays on.
    button->onClick.Invoke();  // while "On" plays
    EXPECT_EQ(reported, (std::vector<bool>{true}));
    EXPECT_TRUE(toggle->Toggled());
    // 0.8 s outlasts the 0.5 s clip, so the next click is accepted.
    Frames(8);
    button->onClick.Invoke();
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
    EXPECT_EQ(animation->ActiveClipName(), "Off");
}

}  // namespace
}  // namespace kiln
