/*
 * Checks how Singleton finds, makes and gives up its one instance of a component type. The first
 * request takes a component already in the scene, copies a template with the type's name, or makes
 * a new object named after the type. Destroying the instance or quitting the application makes
 * later requests return null with a warning. That state outlasts a single test, so the tests must
 * not share component types.
 */
#include "core/app/Singleton.h"

#include <gtest/gtest.h>

#include "engine/log/LogCapture.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "tests/support/AssetTestTypes.h"

namespace kiln::test {
namespace {

// Each test uses a type of its own: an instance, once gone, stays gone for the run.
template <int N>
class Counter : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Counter>(*this); }
};

// Named after the built-in template "Widget" of the asset fixtures.
class Widget : public engine::Component {
public:
    std::unique_ptr<engine::Component> Clone() const override { return std::make_unique<Widget>(*this); }
};

using SingletonTest = AssetTest;

TEST_F(SingletonTest, MadeOnceKeptAcrossLoadsAndGoneForGoodOnceDestroyed) {
    Counter<1>* first = Singleton<Counter<1>>::Instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gameObject()->name(), "Counter<1> (Singleton)");
    EXPECT_EQ(Singleton<Counter<1>>::Instance(), first);
    // A Single load replaces the current scene, so the unchanged pointer below shows that the
    // instance is not tied to it.
    engine::SceneManager::CreateScene("Next", engine::LoadSceneMode::Single);
    Frame();
    EXPECT_EQ(Singleton<Counter<1>>::Instance(), first);

    engine::Object::DestroyImmediate(first->gameObject());
    EXPECT_EQ(Singleton<Counter<1>>::Instance(), nullptr);
    EXPECT_TRUE(Warned("[Singleton] Instance 'Counter<1>' already destroyed. Returning null."));
}

TEST_F(SingletonTest, TheScenesOwnComponentIsTakenAndNothingIsMadeAfterTheQuit) {
    auto* existing = engine::GameObject::Create("Holder")->AddComponent<Counter<2>>();
    EXPECT_EQ(Singleton<Counter<2>>::Instance(), existing);
    EXPECT_EQ(existing->gameObject()->name(), "Holder");

    engine.SendApplicationQuit();
    // Counter<3> was not requested before the quit, yet it gets the same null and warning as a
    // destroyed instance.
    EXPECT_EQ(Singleton<Counter<3>>::Instance(), nullptr);
    EXPECT_TRUE(Warned("[Singleton] Instance 'Counter<3>' already destroyed. Returning null."));
}

TEST_F(SingletonTest, ATemplateNamedAfterTheTypeIsCopied) {
    Widget* widget = Singleton<Widget>::Instance();
    ASSERT_NE(widget, nullptr);
    engine::GameObject* object = widget->gameObject();
    EXPECT_EQ(object->name(), "Widget (Singleton)");
    EXPECT_EQ(object->tag(), "Player");  // from the template
    EXPECT_GE(object->transform()->childCount(), 1);
}

}  // namespace
}  // namespace kiln::test
