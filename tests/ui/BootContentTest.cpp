/*
 * Boots the game's real content and checks the first screen and the application behind it. The
 * bootstrapper puts up the loading view as soon as it is activated, and the application finishes
 * initialising over the following frames. View components are authored switched off, so a hook
 * passed to the bootstrapper turns them on. The second test runs that hook alone on a small
 * hierarchy.
 */
#include <gtest/gtest.h>

#include "core/app/Bootstrapper.h"
#include "core/app/KilnApplication.h"
#include "engine/device/Device.h"
#include "engine/scene/GameObject.h"
#include "tests/support/AssetTestTypes.h"
#include "ui/sequences/PlayablesController.h"
#include "ui/views/UIView.h"
#include "ui/views/UIViewComponent.h"

namespace kiln {
namespace {

// The game's own templates under content/, booted the way app/kiln boots them.
class BootContentTest : public test::AssetTest {
protected:
    // The component types are registered before a test body runs, so the templates can create them
    // by the time the bootstrapper loads one.
    BootContentTest() : AssetTest(KILN_CONTENT_DIR) {
        RegisterApplicationComponents();
        RegisterUIViewComponents();
        RegisterPlayablesComponents();
        engine::Device::SetDeviceUniqueIdentifier("boot-test");
    }
    // The log filter and the device identifier are static and outlive the fixture, so both are put
    // back for the next test.
    ~BootContentTest() override {
        engine::Log::SetFilter(engine::LogType::Info);
        engine::Device::SetDeviceUniqueIdentifier(std::nullopt);
    }
};

TEST_F(BootContentTest, TheSplashShowsWithItsViewComponentsOnAndTheApplicationStarts) {
    engine::GameObject* object = engine::GameObject::Create("Bootstrapper");
    object->SetActive(false);
    auto* bootstrapper = object->AddComponent<Bootstrapper>();
    // The hook must be in place before activation, because the loading view is created there,
    // without a frame in between.
    bootstrapper->_enableViewComponents = EnableViewComponents;
    object->SetActive(true);

    engine::GameObject* splash = bootstrapper->InitialLoadingView();
    ASSERT_NE(splash, nullptr);
    EXPECT_NE(splash->GetComponent<UIView>(), nullptr);
    auto* spinner = splash->GetComponentInChildren<PlayablesController>();
    ASSERT_NE(spinner, nullptr);  // authored switched off
    EXPECT_TRUE(spinner->ComponentEnabled());

    Frame(4);
    ASSERT_NE(bootstrapper->Application(), nullptr);
    EXPECT_TRUE(bootstrapper->Application()->IsInitialized());
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

TEST_F(BootContentTest, OnlyActiveObjectsHaveTheirViewComponentsEnabled) {
    engine::GameObject* root = engine::GameObject::Create("Root");
    engine::GameObject* hidden = engine::GameObject::Create("Hidden");
    hidden->transform()->SetParent(root->transform());
    auto* shown = root->AddComponent<PlayablesController>();
    auto* inactive = hidden->AddComponent<PlayablesController>();
    // Both start switched off, so the enabled one can only have been turned on by the call below.
    shown->DisableComponent();
    inactive->DisableComponent();
    hidden->SetActive(false);
    EnableViewComponents(*root);
    EXPECT_TRUE(shown->ComponentEnabled());
    EXPECT_FALSE(inactive->ComponentEnabled());
}

}  // namespace
}  // namespace kiln
