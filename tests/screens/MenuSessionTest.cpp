// The menu under the application's one screen manager: its root is pushed
// over the start-up's main menu, the info bar opens the training centre, a
// race from the menu and back leaves no root behind, and every track and tier
// the run prints is named by its texts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/KilnApplication.h"
#include "frontend/HeadlessGame.h"
#include "frontend/StartupFlow.h"
#include "tests/engine/StorageTestSupport.h"
#include "tests/screens/MenuLaunchSupport.h"
#include "ui/screens/UIScreenManager.h"

namespace kiln::test {
namespace {

// The training centre from the info bar and closed; one campaign race and
// back; the menu is left by its back key.
constexpr const char* CampaignRaceScript =
    "GameModeSelect TrainingCenter\n"
    "TrainingCenter CloseButton\n"
    "GameModeSelect CampaignButton\n"
    "RegionSelect Region0Tier0\n"
    "TrackSelect Track0\n"
    "CampaignPreviewRace RaceButton\n"
    "PreRace RaceButton\n"
    "ResultsDisplay ContinueButton\n"
    "RewardSummary ClaimButton\n"
    "ProgressionLine EndSessionButton\n"
    "TrackSelect Home\n"
    "GameModeSelect Back\n";

std::string TopOf(const UIRootViewController* root) {
    if (root == nullptr || root->Children().Count() == 0 || root->Children()[0].Peek() == nullptr) return "none";
    return root->Children()[0].Peek()->name();
}

TEST(MenuSessionTest, OneScreenManagerHoldsTheStartUpTheMenuAndTheRaceAndNamesTracksByTheirTexts) {
    engine::TemporaryFolder folder;
    ASSERT_TRUE(LaunchMenu(folder.Path(), NewPlayerScript).Passed);

    MenuLaunchSettings settings;
    bool oneManager = true;
    std::vector<std::vector<std::string>> roots;
    settings.OnLine = [&](const std::string& line, HeadlessGame& game, StartupFlow& flow) {
        if (line != "screen GameModeSelect" && line != "screen PreRace" && line != "screen TrackSelect") return;
        oneManager = oneManager && game.Context().Application->_screenManager.get() == &flow.ScreenManager();
        roots.emplace_back();
        for (const UIRootViewController* root : flow.ScreenManager().RootControllers()) roots.back().push_back(TopOf(root));
    };
    const MenuLaunch launch = LaunchMenu(folder.Path(), CampaignRaceScript, settings);
    ASSERT_TRUE(launch.Passed) << launch.Failure << "\n" << ::testing::PrintToString(launch.Lines);
    EXPECT_TRUE(oneManager);
    // The menu root over the start-up's main menu (at the landing, back from
    // the training centre, at the track grid); the race in its place, and the
    // menu root back there after it (on the track grid, then the landing), with
    // no root left behind.
    const std::vector<std::string> menu{"MainMenu", "MenuRoot"};
    EXPECT_EQ(roots, (std::vector<std::vector<std::string>>{menu, menu, menu, {"MainMenu", "RaceRoot"}, menu, menu}));

    const std::size_t results = FindLine(launch.Lines, "race: results: ");
    ASSERT_NE(results, std::string::npos) << ::testing::PrintToString(launch.Lines);
    for (const std::string& line : launch.Lines) {
        if (line.find("race: ") == std::string::npos) continue;
        for (const char* id : {"#[XXX_", "TIER_", "REGION_"}) EXPECT_EQ(line.find(id), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace kiln::test
