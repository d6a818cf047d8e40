/*
 * Plays one scripted scene twice from a fresh engine and demands the same 64-bit hash from both
 * runs. The script mixes motion, spawning, destruction, uneven frame lengths and a time scale
 * change. RunScript then folds the transforms, names and charges into the hash in query order, so
 * a change in object order shows up as well as a change in a value. The engine of the first run is
 * gone before the second starts.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "engine/loop/Engine.h"
#include "engine/loop/Time.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace engine::test {
namespace {

class Mover : public Component {
public:
    std::unique_ptr<Component> Clone() const override { return std::make_unique<Mover>(*this); }

    Vector3 velocity{1.0f, 0.0f, 0.5f};
    float spin = 45.0f;
    float charge = 0.0f;
    Ref<Transform> target;

protected:
    // Each step feeds charge back into itself, so one missed or extra fixed step alters the values
    // that follow.
    void FixedUpdate() override { charge += std::sin(charge + Time::fixedDeltaTime()) * 0.5f + 0.01f; }
    void Update() override {
        Transform* t = transform();
        t->SetPosition(t->position() + velocity * Time::deltaTime());
        t->SetRotation(t->rotation() * Quaternion::Euler(0.0f, spin * Time::deltaTime(), charge));
        if (Transform* other = target.Get()) {
            // The pull is not scaled by the frame time, so the path also depends on the number of
            // frames.
            velocity = velocity + (other->position() - t->position()) * 0.01f;
        }
    }
};

// Alternates two kinds of wait, so it resumes from both timed and fixed-step waits. Copy i flies
// at 1 + i * 0.25 times the speed it copied, 3.75 times for i = 11, and i = 2, 5, 8 and 11 are
// destroyed again.
Routine Spawner(Mover* original, int count) {
    for (int i = 0; i < count; ++i) {
        co_await WaitForSeconds{0.1f};
        Mover* copy = Object::Instantiate(original, nullptr);
        copy->velocity = copy->velocity * (1.0f + static_cast<float>(i) * 0.25f);
        copy->gameObject()->SetName("spawn" + std::to_string(i));
        if (i % 3 == 2) {
            Object::Destroy(copy->gameObject());
        }
        co_await WaitForFixedUpdate{};
    }
}

// Takes the low byte first: 0x01020304 goes in as 04, 03, 02, 01. The multiply after each byte
// makes the order count.
std::uint64_t Mix(std::uint64_t hash, std::uint32_t bits) {
    for (int i = 0; i < 4; ++i) {
        hash ^= (bits >> (8 * i)) & 0xffu;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::uint64_t RunScript() {
    Engine engine;
    Time::SetFixedDeltaTime(1.0f / 120.0f);
    GameObject* anchor = GameObject::Create("anchor");
    anchor->transform()->SetPosition({3.0f, 1.0f, -2.0f});
    GameObject* root = GameObject::Create("mover");
    Mover* mover = root->AddComponent<Mover>();
    mover->target = anchor->transform();
    GameObject* child = GameObject::Create("child");
    child->transform()->SetParent(root->transform(), false);
    child->transform()->SetLocalScale({1.0f, 2.0f, 0.5f});
    child->AddComponent<Mover>()->velocity = {0.0f, 0.2f, 0.0f};
    mover->StartRoutine(Spawner(mover, 12));

    for (int frame = 0; frame < 240; ++frame) {
        if (frame == 100) Time::SetTimeScale(0.5f);
        if (frame == 160) Time::SetTimeScale(1.0f);
        // Fixed steps last 1/120 s, so at full scale a frame is worth two steps and each seventh
        // one four.
        const float dt = (frame % 7 == 0) ? 1.0f / 30.0f : 1.0f / 60.0f;
        engine.RunFrame(dt, static_cast<double>(dt));
    }

    std::uint64_t hash = 14695981039346656037ull;
    for (Transform* t : Object::FindObjectsOfType<Transform>(true)) {
        const Vector3 p = t->position();
        const Quaternion q = t->rotation();
        for (float value : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) {
            // Hashing the bits tells apart floats that compare equal, such as 0.0 and -0.0.
            hash = Mix(hash, std::bit_cast<std::uint32_t>(value));
        }
        for (char ch : t->gameObject()->name()) {
            hash = Mix(hash, static_cast<std::uint32_t>(ch));
        }
        if (const Mover* m = t->GetComponent<Mover>()) {
            hash = Mix(hash, std::bit_cast<std::uint32_t>(m->charge));
        }
    }
    // The script did run: two movers, twelve copies of both, four copies destroyed.
    const std::size_t movers = Object::FindObjectsOfType<Mover>().size();
    // 2 originals + 12 * 2 copied - 4 * 2 destroyed = 18, since each copy brings its child's Mover
    // along.
    EXPECT_EQ(movers, 18u);
    EXPECT_NE(root->transform()->position(), Vector3(0.0f, 0.0f, 0.0f));
    return Mix(hash, static_cast<std::uint32_t>(movers));
}

TEST(SceneDeterminismTest, TwoRunsOfTheSameScriptGiveTheSameBits) {
    const std::uint64_t first = RunScript();
    const std::uint64_t second = RunScript();
    EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace engine::test
