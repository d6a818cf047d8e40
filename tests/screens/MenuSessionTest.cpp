// The menu under the application's one screen manager: its root is pushed
// over the start-up's main menu, the info bar opens the training centre, a
// race from the menu and back leaves no root behind, and every track and tier
// the run prints is named by its texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/app/KilnApplication.h"
#include "frontend/HeadlessGame.h"
#include "frontend/StartupFlow.h"
#include "frontend/menu/screens/GameModeSelect.h"
#include "frontend/options/VideoDialog.h"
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

// Each of the training centre's video buttons opens the dialog of its own
// video, which plays until it is closed (by its close or continue button)
// and leaves the centre in focus again.
TEST(MenuSessionTest, EachTrainingVideoButtonPlaysItsOwnVideoUntilItsDialogCloses) {
    engine::TemporaryFolder folder;
    ASSERT_TRUE(LaunchMenu(folder.Path(), NewPlayerScript).Passed);

    struct Seen {
        std::string Url;
        bool Played = false;
        bool StoppedWhenClosed = false;
        const VideoView* View = nullptr;
    };
    std::map<std::string, Seen> seen;
    std::vector<std::string> screens;
    MenuLaunchSettings settings;
    settings.OnLine = [&](const std::string& line, HeadlessGame&, StartupFlow& flow) {
        if (!line.starts_with("screen ")) return;
        const std::string name = line.substr(7);
        if (name == "DriftTrainingVideo" || name == "BoostTrainingVideo") {
            for (UIRootViewController* root : flow.ScreenManager().RootControllers()) {
                auto* dialog = dynamic_cast<VideoDialogController*>(FindScreen(*root, name));
                const VideoView* view = dialog != nullptr ? dialog->View() : nullptr;
                if (view == nullptr || !view->_videoPlayer) continue;
                seen[name] = {view->_videoPlayer->url(), view->_videoPlayer->isPlaying() || view->IsStarting(), false,
                              view};
            }
        }
        // Back at the centre: the dialog just left has stopped its video and hidden its picture.
        if (name == "TrainingCenter" && !screens.empty() && seen.contains(screens.back())) {
            Seen& left = seen[screens.back()];
            const VideoView& view = *left.View;
            left.StoppedWhenClosed = !view._videoPlayer->isPlaying() && !view._videoPlayer->isPrepared() &&
                                     !view._videoTarget->enabled();
        }
        screens.push_back(name);
    };
    const std::string script =
        "GameModeSelect TrainingCenter\n"
        "TrainingCenter Video0Button\n"
        "DriftTrainingVideo CloseButton\n"
        "TrainingCenter Video1Button\n"
        "BoostTrainingVideo ContinueButton\n"
        "TrainingCenter CloseButton\n"
        "GameModeSelect Back\n";
    const MenuLaunch launch = LaunchMenu(folder.Path(), script, settings);
    ASSERT_TRUE(launch.Passed) << launch.Failure << "\n" << ::testing::PrintToString(launch.Lines);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen["DriftTrainingVideo"].Url.ends_with("/Videos/Training/Drift.mp4")) << seen["DriftTrainingVideo"].Url;
    EXPECT_TRUE(seen["BoostTrainingVideo"].Url.ends_with("/Videos/Training/Boost.mp4")) << seen["BoostTrainingVideo"].Url;
    for (const auto& [dialogName, dialog] : seen) {
        EXPECT_TRUE(dialog.Played) << dialogName;
        EXPECT_TRUE(dialog.StoppedWhenClosed) << dialogName;
    }
    const std::vector<std::string> expected{"TrainingCenter", "DriftTrainingVideo", "TrainingCenter",
                                            "BoostTrainingVideo", "TrainingCenter", "GameModeSelect"};
    EXPECT_NE(std::search(screens.begin(), screens.end(), expected.begin(), expected.end()), screens.end())
        << ::testing::PrintToString(screens);
}

}  // namespace
}  // namespace kiln::test
