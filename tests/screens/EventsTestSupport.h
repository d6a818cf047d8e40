#pragma once

// Widgets of the event screens built in code, over a running engine, with
// animation players whose clips are named after the states they play.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/Sequence.h"
#include "engine/log/LogCapture.h"
#include "engine/loop/Engine.h"
#include "engine/scene/GameObject.h"
#include "ui/sequences/PlayablesController.h"

namespace kiln::test {

class EventsWidgetTest : public ::testing::Test {
protected:
    // A player on `object` with one held clip per name.
    static PlayablesController* Player(engine::GameObject* object, const std::vector<std::string>& clips) {
        auto* controller = object->AddComponent<PlayablesController>();
        for (const std::string& name : clips) {
            auto sequence = std::make_shared<engine::SequenceAsset>();
            sequence->SetDuration(0.2);
            controller->_playables.push_back({name, engine::DirectorWrapMode::Hold, sequence});
        }
        controller->Load();
        return controller;
    }
    static std::shared_ptr<const engine::Sprite> Sprite(const std::string& name) {
        return std::make_shared<const engine::Sprite>(engine::Sprite{name});
    }
    static std::string SpriteName(const std::shared_ptr<const engine::Sprite>& sprite) {
        return sprite ? sprite->name : std::string("none");
    }
    void Frames(int count, float dt = 0.1f) {
        for (int i = 0; i < count; ++i) engine.RunFrame(dt, dt, 0);
    }

    engine::LogCapture capture;
    engine::Engine engine;
};

}  // namespace kiln::test
