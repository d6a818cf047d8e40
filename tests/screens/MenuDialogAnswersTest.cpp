// Dialogs the menu pushes over a screen give that screen their answer when
// they close, through the real screen manager and the dialogs' authored views
// (their buttons taken by a click at their centre): a paint bought in the
// customisation screen is charged once and put on, and ending a session on a
// track with a challenge still open asks first, a cancel staying on the medal
// line and a confirm ending the session.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/json/Json.h"
#include "service/ServiceStore.h"
#include "tests/engine/StorageTestSupport.h"
#include "tests/screens/MenuLaunchSupport.h"

namespace kiln::test {
namespace {

class MenuDialogAnswersTest : public ::testing::Test {
protected:
    engine::TemporaryFolder folder;
    std::string playerId;

    MenuLaunch Launch(const std::string& script) {
        MenuLaunch launch = LaunchMenu(folder.Path(), script);
        if (const std::string id = LaunchedPlayerId(launch); !id.empty()) playerId = id;
        return launch;
    }

    template <typename TRead>
    auto Read(TRead read) {
        return ReadService(folder.Path(), read);
    }
    std::int64_t Balance() {
        return Read([this](backend::ServiceStore::Transaction& tx) {
            return backend::FindBalance(tx, playerId, "EC").value_or(-1);
        });
    }
    int Owned(const std::string& itemId) {
        return Read([&](backend::ServiceStore::Transaction& tx) {
            int count = 0;
            for (const backend::ItemInstance& item : backend::ReadInventory(tx, playerId)) count += item.ItemId == itemId;
            return count;
        });
    }
    engine::Json Look() {
        return Read([this](backend::ServiceStore::Transaction& tx) {
            const auto records = backend::ReadUserData(tx, playerId, backend::UserDataKind::ReadOnly,
                                                       std::vector<std::string>{"VisualCustomisationState"}, true);
            const auto found = records.find("VisualCustomisationState");
            return found != records.end() ? engine::ParseJson(found->second.Value) : engine::Json::object();
        });
    }
};

TEST_F(MenuDialogAnswersTest, APaintBoughtInTheCustomisationScreenIsChargedOnceAndPutOn) {
    ASSERT_TRUE(Launch(NewPlayerScript).Passed);
    const std::int64_t before = Balance();
    ASSERT_GE(before, 300) << "a new player's starting balance buys the paint";
    const MenuLaunch walk = Launch(
        "GameModeSelect GarageButton\n"
        "Garage MetroButton\n"
        "CarSelect CustomiseButton\n"
        "CustomisationBody SecondButton\n"
        "CustomisationBody paint_silver_metallic\n"
        "CustomisationBody PurchaseButton\n"
        "PurchaseItemConfirmDialog ConfirmButton\n"
        "ConfirmEquipDialog ConfirmButton\n"
        "CustomisationBody Back\n"
        "CarSelect Home\n"
        "GameModeSelect Back\n");
    ASSERT_TRUE(walk.Passed) << walk.Failure << "\n" << ::testing::PrintToString(walk.Lines);
    EXPECT_EQ(Balance(), before - 300);
    EXPECT_EQ(Owned("paint_silver_metallic"), 1);
    const engine::Json look = Look();
    ASSERT_TRUE(look.contains("VehicleSetupData")) << look.dump();
    EXPECT_EQ(look.at("VehicleSetupData").at("reference_muscle").at("BodyPaint"), "paint_silver_metallic") << look.dump();
}

TEST_F(MenuDialogAnswersTest, EndingASessionWithAChallengeOpenOnTheTrackAsksFirst) {
    ASSERT_TRUE(Launch(NewPlayerScript).Passed);
    // The first track's bronze opens the second, where the first challenge
    // (three finishes) stays open after one.
    const MenuLaunch walk = Launch(
        "GameModeSelect CampaignButton\n"
        "RegionSelect Region0Tier0\n"
        "TrackSelect Track0\n"
        "CampaignTrackInfo RaceButton\n"
        "PreRace RaceButton\n"
        "ResultsDisplay ContinueButton\n"
        "RewardSummary ClaimButton\n"
        "ProgressionLine EndSessionButton\n"
        "TrackSelect Track1\n"
        "CampaignTrackInfo RaceButton\n"
        "PreRace RaceButton\n"
        "ResultsDisplay ContinueButton\n"
        "LevelUpRewardSplash ContinueButton\n"
        "RewardSummary ClaimButton\n"
        "ProgressionLine EndSessionButton\n"
        "EndSessionConfirm CancelButton\n"
        "ProgressionLine EndSessionButton\n"
        "EndSessionConfirm ConfirmButton\n"
        "TrackSelect Home\n"
        "GameModeSelect Back\n");
    ASSERT_TRUE(walk.Passed) << walk.Failure << "\n" << ::testing::PrintToString(walk.Lines);
    const std::size_t cancel = FindLine(walk.Lines, "press EndSessionConfirm CancelButton");
    const std::size_t confirm = FindLine(walk.Lines, "press EndSessionConfirm ConfirmButton");
    ASSERT_NE(cancel, std::string::npos);
    ASSERT_NE(confirm, std::string::npos);
    // Only the confirm ends the session on the second track.
    const std::size_t ended = FindLine(walk.Lines, "back to the menu: result Complete, level 2,", cancel);
    ASSERT_NE(ended, std::string::npos) << ::testing::PrintToString(walk.Lines);
    EXPECT_GT(ended, confirm);
    EXPECT_NE(walk.Lines[ended].find("usa_easy_02 best"), std::string::npos) << walk.Lines[ended];
}

}  // namespace
}  // namespace kiln::test
