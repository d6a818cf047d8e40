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
#include "frontend/menu/screens/GameModeSelect.h"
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
    "CampaignTrackInfo RaceButton\n"
    "PreRace RaceButton\n"
    "ResultsDisplay ContinueButton\n"
    "RewardSummary ClaimButton\n"
    "ProgressionLine EndSessionButton\n"
    "TrackSelect Home\n"
    "GameModeSelect Back\n";

UIViewController* FindScreen(UIViewController& screen, const std::string& name) {
    if (screen.name() == name) return &screen;
    for (int stack = 0; stack < screen.Children().Count(); ++stack) {
        if (UIViewController* top = screen.Children()[stack].Peek()) {
            if (UIViewController* found = FindScreen(*top, name)) return found;
        }
    }
    return nullptr;
}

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
    // A new player's landing introduces the league with its first-run hint.
    std::string leagueHint = "no landing";
    settings.OnLine = [&](const std::string& line, HeadlessGame& game, StartupFlow& flow) {
        if (line == "screen GameModeSelect" && leagueHint == "no landing") {
            leagueHint = "no hint";
            for (UIRootViewController* root : flow.ScreenManager().RootControllers()) {
                auto* landing = dynamic_cast<GameModeSelectController*>(FindScreen(*root, "GameModeSelect"));
                auto* hint = landing != nullptr ? dynamic_cast<FirstRunHintOverlayController*>(
                                                      landing->_ftueOverlayController.Get())
                                                : nullptr;
                if (hint == nullptr || !hint->_viewObject) continue;
                auto* text = hint->_viewObject->GetComponentInChildren<LocalisedText>(true);
                leagueHint = text == nullptr || hint->Localisation == nullptr
                                 ? "no text"
                                 : hint->Localisation->GetLocalisedText(text->StringId(), true);
            }
        }
        if (line != "screen GameModeSelect" && line != "screen PreRace" && line != "screen TrackSelect") return;
        oneManager = oneManager && game.Context().Application->_screenManager.get() == &flow.ScreenManager();
        roots.emplace_back();
        for (const UIRootViewController* root : flow.ScreenManager().RootControllers()) roots.back().push_back(TopOf(root));
    };
    const MenuLaunch launch = LaunchMenu(folder.Path(), CampaignRaceScript, settings);
    ASSERT_TRUE(launch.Passed) << launch.Failure << "\n" << ::testing::PrintToString(launch.Lines);
    EXPECT_TRUE(oneManager);
    EXPECT_FALSE(leagueHint.empty());
    for (const char* wrong : {"no landing", "no hint", "no text", "#[XXX_"}) {
        EXPECT_EQ(leagueHint.find(wrong), std::string::npos) << leagueHint;
    }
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
