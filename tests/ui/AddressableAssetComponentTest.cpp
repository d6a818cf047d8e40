/*
 * Checks how an image widget loads its sprite by address and gives the reference back. Each test
 * builds an icon, starts the load and then either runs frames or destroys the object. The asset
 * system's reference count shows who still holds the sprite. A load takes its reference when it
 * starts, so every path, including destruction halfway through, has to bring the count back to
 * zero.
 */
#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/widgets/AddressableAssetComponent.h"

#include <memory>

namespace kiln {
namespace {

class AddressableAssetComponentTest : public test::AssetTest {
protected:
    // The address and load mode are set before the component joins the object, which then owns it;
    // the returned pointer is only borrowed. Each call also points image at the newest icon, so
    // check one icon's sprite before making the next.
    AddressableAssetImage* Make(const char* address, bool synchronous = false) {
        engine::GameObject* object = engine::GameObject::Create("Icon");
        image = object->AddComponent<engine::Image>();
        auto component = std::make_unique<AddressableAssetImage>();
        component->_reference = engine::AssetReference(address);
        component->_synchronousLoad = synchronous;
        return static_cast<AddressableAssetImage*>(object->AddComponent(std::move(component)));
    }
    engine::Image* image = nullptr;
};

TEST_F(AddressableAssetComponentTest, LoadsTheSpriteOnceAndReleasesItWhenDestroyed) {
    AddressableAssetImage* icon = Make("gem");
    icon->Load();
    EXPECT_EQ(image->sprite(), nullptr);  // completes on a later frame
    Frame(3);
    ASSERT_NE(image->sprite(), nullptr);
    EXPECT_EQ(image->sprite()->name, "gem");

    icon->Load();
    EXPECT_EQ(Reports().size(), 1u);  // the handle is already valid: the first load stands

    EXPECT_EQ(assetSystem->ReferenceCount("gem"), 1);
    engine::Object::DestroyImmediate(icon->gameObject());
    EXPECT_EQ(assetSystem->ReferenceCount("gem"), 0);
}

TEST_F(AddressableAssetComponentTest, SynchronousLoadAndDestructionWhileLoading) {
    AddressableAssetImage* now = Make("coin", true);
    now->Load();
    ASSERT_NE(image->sprite(), nullptr);
    EXPECT_EQ(image->sprite()->name, "coin");

    assetSystem->SetLoadDelay("star", 5);
    AddressableAssetImage* late = Make("star");
    late->Load();
    // The reference is counted as soon as the load starts, not when it completes.
    EXPECT_EQ(assetSystem->ReferenceCount("star"), 1);
    engine::Object::DestroyImmediate(late->gameObject());
    EXPECT_TRUE(Warned("Attempting to release asset before load completed."));
    // Destruction can't release a load still in flight, so it warns and leaves the count at 1.
    EXPECT_EQ(assetSystem->ReferenceCount("star"), 1);
    Frame(8);  // the completion finds the object gone and releases
    EXPECT_EQ(assetSystem->ReferenceCount("star"), 0);
}

}  // namespace
}  // namespace kiln
