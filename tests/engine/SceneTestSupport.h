#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/loop/Engine.h"
#include "engine/log/LogCapture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

namespace engine::test {

// A running engine, the lines it reports, and a shared log that probes write
// to, for the duration of one test.
class SceneTest : public ::testing::Test {
protected:
    // Error and exception lines written to the engine log.
    std::vector<std::string> Reports() const {
        std::vector<std::string> lines;
        for (const LogLine& line : mCapture.Lines()) {
            if (line.Type == LogType::Error || line.Type == LogType::Exception) {
                lines.push_back(line.Message);
            }
        }
        return lines;
    }

    // No fixed steps unless asked, so that logs show only what a test is about.
    void Frame(float dt = 0.02f) { engine.RunFrame(dt, dt, 0); }
    void Frame(float dt, int fixedSteps) { engine.RunFrame(dt, dt, fixedSteps); }

    // Declared before the engine, which writes to them while it shuts down.
    std::vector<std::string> log;
    std::vector<std::string> unread;  // for probes whose hooks a test does not check

private:
    LogCapture mCapture;

protected:
    Engine engine;
};

// Writes "<name>.<Hook>" to a log for every life-cycle hook; optional actions
// run inside chosen hooks.
class Probe : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Probe>(*this); }

    std::vector<std::string>* log = nullptr;
    std::string label;
    std::function<void(Probe&)> onAwake;
    std::function<void(Probe&)> onUpdate;
    std::function<void(Probe&)> onDestroy;

protected:
    void Awake() override {
        Write("Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override { Write("OnEnable"); }
    void Start() override { Write("Start"); }
    void FixedUpdate() override { Write("FixedUpdate"); }
    void Update() override {
        Write("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Write("LateUpdate"); }
    void OnDisable() override { Write("OnDisable"); }
    void OnDestroy() override {
        Write("OnDestroy");
        if (onDestroy) onDestroy(*this);
    }
    void OnApplicationPause(bool paused) override { Write(paused ? "Pause(true)" : "Pause(false)"); }
    void OnApplicationFocus(bool focused) override { Write(focused ? "Focus(true)" : "Focus(false)"); }
    void OnApplicationQuit() override { Write("Quit"); }

private:
    void Write(const char* hook) {
        if (log != nullptr) {
            log->push_back((label.empty() ? gameObject()->name() : label) + "." + hook);
        }
    }
};

// Adds a probe writing to `log`; for an inactive object set it inactive first.
inline Probe* AddProbe(GameObject* object, std::vector<std::string>& log, std::string label = {}) {
    auto probe = std::make_unique<Probe>();
    probe->log = &log;
    probe->label = std::move(label);
    return static_cast<Probe*>(object->AddComponent(std::move(probe)));
}

inline GameObject* Child(GameObject* parent, const std::string& name) {
    GameObject* child = GameObject::Create(name);
    child->transform()->SetParent(parent->transform(), false);
    return child;
}

}  // namespace engine::test
