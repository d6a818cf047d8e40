// The menu's options and profile as the game itself places them, walked by
// the second launch's script; and the menu's own exits back to the landing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/json/Json.h"
#include "engine/storage/Files.h"
#include "tests/engine/StorageTestSupport.h"
#include "tests/screens/MenuLaunchSupport.h"

namespace kiln::test {
namespace {

constexpr const char* DeviceId = "options-walk-device";


MenuLaunch Launch(const std::filesystem::path& folder, const std::string& script) {
    MenuLaunchSettings settings;
    settings.DeviceId = DeviceId;
    return LaunchMenu(folder, script, settings);
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class OptionsWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        const MenuLaunch first = Launch(folder.Path(), NewPlayerScript);
        ASSERT_TRUE(first.Passed) << first.Failure;
    }

    engine::Json DeviceSettings() const {
        std::string text = engine::ReadFileText(folder.Path() / (std::string(DeviceId) + "-Preferences.json"));
        if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
        return engine::ParseJson(text);
    }

    engine::TemporaryFolder folder;
};

TEST_F(OptionsWalkTest, TheWalkChangesAGameplayOptionThatIsSavedAndVisitsEveryTabAndTheProfile) {
    const std::string script = MenuWalkScript();
    ASSERT_NE(DeviceSettings().value("Units", 0), 1) << "a new device starts metric";

    const MenuLaunch walk = Launch(folder.Path(), script);
    ASSERT_TRUE(walk.Passed) << walk.Failure << "\n" << ::testing::PrintToString(walk.Lines);
    for (const char* press : {"press GameplayOptions UnitsToggle", "press SocialOptions InfoTab",
                              "press InfoOptions SyncTab", "press SyncOptions CloseButton", "press PlayerMedals Back"}) {
        EXPECT_TRUE(Has(walk.Lines, press)) << press;
    }
    const engine::Json saved = DeviceSettings();
    EXPECT_EQ(saved.value("Units", 0), 1);
    EXPECT_TRUE(saved.value("HasSetPreferredUnits", false));
}

// A screen the root snaps to is alone in the content stack: back from it
// returns to the landing, as Home does; the locked track's notice closes
// with its own button; back over a screen pushed over an options tab closes
// that screen, not the options.
TEST_F(OptionsWalkTest, BackLeavesOneScreenAtATime) {
    const MenuLaunch walk = Launch(folder.Path(),
                             "GameModeSelect CampaignButton\n"
                             "RegionSelect Back\n"
                             "GameModeSelect CampaignButton\n"
                             "RegionSelect Region0Tier0\n"
                             "TrackSelect Track3\n"
                             "TrackUnavailable OkButton\n"
                             "TrackSelect Back\n"
                             "RegionSelect Back\n"
                             "GameModeSelect Options\n"
                             "GameplayOptions InfoTab\n"
                             "InfoOptions CreditsButton\n"
                             "Credits Back\n"
                             "InfoOptions CloseButton\n"
                             "GameModeSelect Back\n");
    ASSERT_TRUE(walk.Passed) << walk.Failure << "\n" << ::testing::PrintToString(walk.Lines);
    EXPECT_TRUE(Has(walk.Lines, "press TrackUnavailable OkButton"));
    EXPECT_TRUE(Has(walk.Lines, "press GameModeSelect Back"));
}

// The account tab sits inside the options screen: its confirmed log-out
// still reaches the menu root, which leaves for the log-out screen.
TEST_F(OptionsWalkTest, AConfirmedLogOutOnTheAccountTabLeavesTheMenu) {
    const MenuLaunch walk = Launch(folder.Path(),
                             "GameModeSelect Options\n"
                             "GameplayOptions SocialTab\n"
                             "SocialOptions LogOutButton\n"
                             "LogOutConfirmDialog ConfirmButton\n");
    // The script ends where the signed-out game asks for a log-in again.
    EXPECT_TRUE(Has(walk.Lines, "screen LogOutConfirmDialog")) << ::testing::PrintToString(walk.Lines);
    EXPECT_TRUE(Has(walk.Lines, "screen LogOut")) << walk.Failure;
}

}  // namespace
}  // namespace kiln::test
