// The gameplay tab's control layout and ghost settings and the information
// tab's pages, as the game places them: what the player changes is saved in
// the player's menu state, where the next session and its races read it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/MenuState.h"
#include "engine/device/SystemBrowser.h"
#include "engine/json/Json.h"
#include "engine/json/JsonObjectSerializer.h"
#include "engine/storage/Files.h"
#include "tests/engine/StorageTestSupport.h"
#include "tests/screens/MenuLaunchSupport.h"

namespace kiln::test {
namespace {

// Every launch in this fixture uses the same device id, so a later session finds the state an
// earlier one saved.
constexpr const char* DeviceId = "options-dialogs-device";

// Drops a leading UTF-8 byte order mark, three bytes long, before parsing. Searching backwards
// from position 0 can match only at the very start, so the same bytes further on stay untouched.
engine::Json ReadJson(const std::filesystem::path& file) {
    std::string text = engine::ReadFileText(file);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return engine::ParseJson(text);
}

// Gives each test its own folder in which a new player's first session has already run, so the
// test's own launch is the second one. The browser's record is static and would outlive a test,
// hence the reset on both sides.
class OptionsDialogsWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SystemBrowser::Reset();
        const MenuLaunch first = Launch(NewPlayerScript);
        // A fatal failure in SetUp keeps the test body from running, so no walk starts without a
        // stored player.
        ASSERT_TRUE(first.Passed) << first.Failure;
    }
    void TearDown() override { engine::SystemBrowser::Reset(); }

    MenuLaunch Launch(const std::string& script) const {
        MenuLaunchSettings settings;
        settings.DeviceId = DeviceId;
        return LaunchMenu(folder.Path(), script, settings);
    }

    // The player's menu state as the next session reads it from the device.
    MenuState SavedMenuState() const {
        // Takes the first regular file with "-Prefs" in its name, at any depth. Directory order is
        // unspecified, so this relies on there being one such file. A name with "-Preferences"
        // does not match, as its letters part after "-Pref".
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.find("-Prefs") != std::string::npos) {
                MenuState menu;
                engine::JsonObjectSerializer::OverwriteFromJson(ReadJson(entry.path()), menu);
                // Runs after the fields are filled, since it works on the loaded values.
                menu.OnDeserialized();
                return menu;
            }
        }
        // Marks the test as failed without leaving the function, which must still return a value;
        // the caller goes on with a default state.
        ADD_FAILURE() << "no saved menu state under " << folder.Path();
        return {};
    }

    engine::TemporaryFolder folder;
};

TEST_F(OptionsDialogsWalkTest, AnAppliedControlPresetAndChangedGhostSettingsAreSavedForTheNextRaces) {
    // The starting values are asserted first, so that the toggle being on and the index being 1
    // later can only come from the walk.
    const MenuState before = SavedMenuState();
    ASSERT_FALSE(before.GhostBrakingVisibilityOn);
    ASSERT_EQ(before.ActiveControlSchemeIndex, 0);

    // One press of NextButton moves the designer from preset 0 to preset 1, and ApplyButton keeps
    // it. The toggle is pressed once, turning it from off to on.
    const MenuLaunch walk = Launch(
        "GameModeSelect Options\n"
        "GameplayOptions ControlsButton\n"
        "ControlSchemeDesigner NextButton\n"
        "ControlSchemeDesigner ApplyButton\n"
        "GameplayOptions GhostOptionsButton\n"
        "GhostOptions GhostBrakingToggle\n"
        "GhostOptions CloseButton\n"
        "GameplayOptions CloseButton\n"
        "GameModeSelect Back\n");
    ASSERT_TRUE(walk.Passed) << walk.Failure << "\n" << ::testing::PrintToString(walk.Lines);

    const MenuState saved = SavedMenuState();
    EXPECT_TRUE(saved.GhostBrakingVisibilityOn);
    // The neighbouring ghost setting was not touched, so it must equal its value before the walk.
    EXPECT_EQ(saved.GhostVisibilityOn, before.GhostVisibilityOn);
    // The second authored preset: the brake above the accelerator on the right.
    EXPECT_EQ(saved.ActiveControlSchemeIndex, 1);
    const auto& layout = saved.ActiveControlScheme();
    // The scheme is optional, so its presence is asserted before the arrow operator reads it.
    ASSERT_TRUE(layout.has_value());
    EXPECT_FALSE(layout->AutoAccelerate);
    EXPECT_EQ(layout->Left, (UserTouchInputControlScheme::Rect{-520, -940, 200, 200}));
    // Brake and accelerator share 320 and a size of 200, and their second numbers lie 220 apart,
    // which leaves 20 between them.
    EXPECT_EQ(layout->Brake, (UserTouchInputControlScheme::Rect{320, -720, 200, 200}));
    EXPECT_EQ(layout->Accelerator, (UserTouchInputControlScheme::Rect{320, -940, 200, 200}));
}

TEST_F(OptionsDialogsWalkTest, CancellingOrLeavingTheDesignerAndOnlyLookingAtTheGhostSettingsChangeNothing) {
    // The designer is left once by CancelButton and once by Back, each time after NextButton, so
    // there is a pending choice to discard on both ways out.
    const MenuLaunch walk = Launch(
        "GameModeSelect Options\n"
        "GameplayOptions ControlsButton\n"
        "ControlSchemeDesigner NextButton\n"
        "ControlSchemeDesigner CancelButton\n"
        "GameplayOptions ControlsButton\n"
        "ControlSchemeDesigner NextButton\n"
        "ControlSchemeDesigner Back\n"
        "GameplayOptions GhostOptionsButton\n"
        "GhostOptions CloseButton\n"
        "GameplayOptions CloseButton\n"
        "GameModeSelect Back\n");
    ASSERT_TRUE(walk.Passed) << walk.Failure << "\n" << ::testing::PrintToString(walk.Lines);
    const MenuState saved = SavedMenuState();
    EXPECT_EQ(saved.ActiveControlSchemeIndex, 0);
    // Leaving without applying must not store a scheme either, so the optional stays empty.
    EXPECT_FALSE(saved.DefaultControlScheme.has_value());
    EXPECT_FALSE(saved.GhostBrakingVisibilityOn);
}

TEST_F(OptionsDialogsWalkTest, TheInformationTabOpensTheShippedPagesInTheBrowser) {
    // The expected addresses come from the shipped content, so changing them there needs no change
    // here.
    const engine::Json info =
        ReadJson(std::filesystem::path(KILN_CONTENT_DIR) / "UI" / "Options" / "InfoOptions.asset.json");
    const std::string terms = info["fields"]["TermsOfServiceURL"].get<std::string>();
    const std::string policy = info["fields"]["PrivacyPolicyURL"].get<std::string>();
    // Without this check an empty entry could still compare equal to an empty opened address
    // below.
    ASSERT_EQ(terms.rfind("https://", 0), 0u);
    ASSERT_EQ(policy.rfind("https://", 0), 0u);

    const MenuLaunch walk = Launch(
        "GameModeSelect Options\n"
        "GameplayOptions InfoTab\n"
        "InfoOptions TermsButton\n"
        "InfoOptions PrivacyButton\n"
        "InfoOptions CloseButton\n"
        "GameModeSelect Back\n");
    ASSERT_TRUE(walk.Passed) << walk.Failure << "\n" << ::testing::PrintToString(walk.Lines);
    // Compares the whole list, so the pages must open in the order pressed, once each, with
    // nothing else opened.
    EXPECT_EQ(engine::SystemBrowser::OpenedURLs(), (std::vector<std::string>{terms, policy}));
}

}  // namespace
}  // namespace kiln::test
