// The scripted menu walk of the game's second launch through the daily race
// landing the game places behind the menu's exit, with the running race's preview.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/Files.h"
#include "tests/engine/StorageTestSupport.h"
#include "tests/screens/MenuLaunchSupport.h"

namespace kiln::test {
namespace {

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(EventsMenuWalkTest, TheWalkOpensTheRealEventScreensAndComesBack) {
    engine::TemporaryFolder folder;
    const MenuLaunch first = LaunchMenu(folder.Path(), NewPlayerScript);
    ASSERT_TRUE(first.Passed) << first.Failure;

    const MenuLaunch second = LaunchMenu(folder.Path(), MenuWalkScript());
    ASSERT_TRUE(second.Passed) << second.Failure << "\n" << ::testing::PrintToString(second.Lines);
    // A placeholder offers no event button: the landing is the real one.
    // The challenges stay locked for this new player, and the league table is a root screen left by
    // the device's back key, which the walk does not press: the walk goes to the daily race only.
    for (const char* press : {"press GameModeSelect DailyRaceButton", "press DailyRace DailyRaceButton",
                              "press DailyRaceTrackInfo Back", "press DailyRace Home"}) {
        EXPECT_TRUE(Has(second.Lines, press)) << press;
    }
}

// The profile's medals page is the authored one: its rating toggle takes the
// press, and the choice is kept in the player's saved menu state.
TEST(EventsMenuWalkTest, TheProfilesMedalsPageTogglesTheRatings) {
    engine::TemporaryFolder folder;
    ASSERT_TRUE(LaunchMenu(folder.Path(), NewPlayerScript).Passed);
    const MenuLaunch walk = LaunchMenu(folder.Path(),
                                       "GameModeSelect Profile\n"
                                       "PlayerMedals SkillRatingToggle\n"
                                       "PlayerMedals Back\n"
                                       "GameModeSelect Back\n");
    ASSERT_TRUE(walk.Passed) << walk.Failure << "\n" << ::testing::PrintToString(walk.Lines);
    bool saved = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
        if (entry.path().filename().string().ends_with("-Prefs.json")) {
            saved = saved || engine::ReadFileText(entry.path()).find("\"ShowTrackSkillRating\": true") != std::string::npos ||
                    engine::ReadFileText(entry.path()).find("\"ShowTrackSkillRating\":true") != std::string::npos;
        }
    }
    EXPECT_TRUE(saved);
}

}  // namespace
}  // namespace kiln::test
